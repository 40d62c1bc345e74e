// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/blaster/flash
{
	sprite	{ duration 0.08 size 10 16 color 1 0.7 0.2 fade 0.04 offset 6 0 0 }
	light	{ duration 0.08 size 120 color 1 0.6 0.2 }
}
