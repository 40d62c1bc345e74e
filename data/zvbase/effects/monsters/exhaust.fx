// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/exhaust
{
	length	0.3
	sprite	{ duration 0.3 size 12 color 0.8 0.5 0.2 offset -10 0 0 }
}
