// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/nailgun/guide
{
	length	0.2
	sprite	{ duration 0.2 size 4 color 1 0.2 0.1 }
}
