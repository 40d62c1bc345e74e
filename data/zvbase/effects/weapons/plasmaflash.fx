// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/plasmaflash
{
	sprite	{ duration 0.09 size 12 20 color 0.4 0.6 1 fade 0.05 offset 6 0 0 }
	light	{ duration 0.09 size 140 color 0.35 0.5 1 }
}
