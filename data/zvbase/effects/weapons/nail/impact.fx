// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/nail/impact
{
	particles	{ duration 0.25 count 5 spread 14 size 2 1 color 1 0.85 0.5 fade 0.15 material effects/sprites/spark }
}
