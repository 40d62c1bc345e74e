// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/darkmatter/core
{
	length	0.3
	sprite	{ duration 0.3 size 6 color 0.5 0.2 1 }
}
