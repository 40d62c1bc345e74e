// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/lightning/tube
{
	length	0.1
	beam	{ duration 0.1 size 6 color 0.6 0.8 1 }
}
