// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/rail_impact
{
	sprite		{ duration 0.4 size 10 36 color 0.4 0.8 1 fade 0.3 }
	particles	{ duration 0.5 count 12 spread 32 size 3 1 color 0.5 0.8 1 fade 0.3 material effects/sprites/spark }
}
