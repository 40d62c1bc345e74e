// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/rocket/fly
{
	length	0.25
	sprite	{ duration 0.25 size 14 color 1 0.55 0.15 offset -8 0 0 }
	light	{ duration 0.25 size 160 color 1 0.5 0.15 }
}
