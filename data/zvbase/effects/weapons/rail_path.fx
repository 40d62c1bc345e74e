// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/rail_path
{
	beam	{ duration 0.6 size 3 color 0.3 0.7 1 fade 0.5 }
}
