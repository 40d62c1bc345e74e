// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/muzzleflash
{
	sprite	{ duration 0.08 size 12 20 color 1 0.5 0.2 fade 0.04 offset 6 0 0 }
	light	{ duration 0.08 size 140 color 1 0.5 0.2 }
}
