// What a carried flag shows on its holder.

effects/ctf/marine_flag_world
{
	length	0.5
	light	{ duration 0.5 size 140 color 0.3 0.4 1 }
	sprite	{ duration 0.5 size 30 color 0.25 0.35 1 offset 0 0 40 }
}
