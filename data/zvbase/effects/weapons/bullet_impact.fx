// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/bullet_impact
{
	sprite		{ duration 0.08 size 6 10 color 1 0.9 0.6 fade 0.05 }
	particles	{ duration 0.3 count 6 spread 18 size 2 1 color 1 0.8 0.4 fade 0.2 material effects/sprites/spark }
}
