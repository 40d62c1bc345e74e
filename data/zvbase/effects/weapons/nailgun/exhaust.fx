// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/nailgun/exhaust
{
	sprite	{ duration 0.2 size 6 12 color 0.5 0.5 0.5 fade 0.15 offset -4 0 0 }
}
