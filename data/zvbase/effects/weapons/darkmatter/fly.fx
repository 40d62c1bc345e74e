// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/darkmatter/fly
{
	length	0.3
	sprite	{ duration 0.3 size 36 color 0.5 0.2 1 }
	light	{ duration 0.3 size 220 color 0.4 0.1 1 }
}
