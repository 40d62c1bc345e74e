// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/rocket/explode
{
	sprite		{ duration 0.5 size 40 140 color 1 0.6 0.2 fade 0.35 }
	particles	{ duration 0.8 count 16 spread 130 size 12 3 color 1 0.5 0.1 fade 0.4 }
	light		{ duration 0.7 size 320 color 1 0.6 0.3 fade 0.5 }
}
