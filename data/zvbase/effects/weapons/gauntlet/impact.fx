// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/gauntlet/impact
{
	particles	{ duration 0.3 count 8 spread 20 size 3 1 color 0.7 0.8 1 fade 0.2 material effects/sprites/spark }
}
