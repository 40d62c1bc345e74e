// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/rocket/guide
{
	length	0.2
	sprite	{ duration 0.2 size 5 color 1 0.1 0.1 }
}
