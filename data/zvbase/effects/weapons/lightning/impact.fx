// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/lightning/impact
{
	length	0.15
	sprite	{ duration 0.15 size 14 22 color 0.6 0.8 1 }
	light	{ duration 0.15 size 150 color 0.5 0.7 1 }
}
