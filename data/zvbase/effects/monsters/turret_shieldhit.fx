// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/turret_shieldhit
{
	sprite	{ duration 0.25 size 20 40 color 0.4 0.8 1 fade 0.2 }
}
