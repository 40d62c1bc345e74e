// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/grenade/explode
{
	sprite		{ duration 0.45 size 36 120 color 1 0.7 0.3 fade 0.3 }
	particles	{ duration 0.7 count 14 spread 110 size 10 3 color 1 0.6 0.2 fade 0.35 }
	light		{ duration 0.6 size 280 color 1 0.65 0.3 fade 0.4 }
}
