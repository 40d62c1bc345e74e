// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/darkmatter/impact
{
	sprite		{ duration 0.7 size 50 180 color 0.6 0.3 1 fade 0.5 }
	particles	{ duration 0.9 count 20 spread 150 size 10 4 color 0.5 0.2 1 fade 0.5 }
	light		{ duration 0.8 size 360 color 0.5 0.2 1 fade 0.6 }
}
