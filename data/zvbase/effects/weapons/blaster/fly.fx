// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/blaster/fly
{
	length	0.2
	sprite	{ duration 0.2 size 10 color 1 0.6 0.15 }
	light	{ duration 0.2 size 100 color 1 0.5 0.1 }
}
