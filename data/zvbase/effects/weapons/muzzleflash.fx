// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/muzzleflash
{
	sprite	{ duration 0.07 size 14 24 color 1 0.85 0.5 fade 0.04 offset 6 0 0 }
	light	{ duration 0.07 size 160 color 1 0.8 0.45 }
}
