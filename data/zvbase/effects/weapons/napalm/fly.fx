// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/napalm/fly
{
	length	0.2
	sprite	{ duration 0.2 size 18 color 1 0.45 0.05 }
	light	{ duration 0.2 size 140 color 1 0.4 0.05 }
}
