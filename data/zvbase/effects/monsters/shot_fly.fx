// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/shot_fly
{
	length	0.2
	sprite	{ duration 0.2 size 12 color 1 0.3 0.1 }
	light	{ duration 0.2 size 110 color 1 0.3 0.1 }
}
