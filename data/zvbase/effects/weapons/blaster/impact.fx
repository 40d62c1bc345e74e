// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/blaster/impact
{
	sprite		{ duration 0.25 size 8 28 color 1 0.6 0.2 fade 0.2 }
	particles	{ duration 0.35 count 8 spread 24 size 3 1 color 1 0.7 0.3 fade 0.2 material effects/sprites/spark }
}
