// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/nailgun/guidestart
{
	sprite	{ duration 0.3 size 4 16 color 1 0.3 0.1 fade 0.2 }
}
