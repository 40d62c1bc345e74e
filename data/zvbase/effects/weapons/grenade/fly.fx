// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/grenade/fly
{
	length	0.3
	sprite	{ duration 0.3 size 6 color 0.6 1 0.3 }
}
