// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/napalm/impact
{
	sprite		{ duration 1.2 size 30 60 color 1 0.4 0.05 fade 0.8 }
	particles	{ duration 1.0 count 12 spread 60 size 10 4 color 1 0.35 0.05 fade 0.6 }
	light		{ duration 1.2 size 240 color 1 0.4 0.1 fade 0.8 }
}
