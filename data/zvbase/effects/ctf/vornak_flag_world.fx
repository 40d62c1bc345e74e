// What a carried flag shows on its holder.

effects/ctf/vornak_flag_world
{
	length	0.5
	light	{ duration 0.5 size 140 color 1 0.3 0.25 }
	sprite	{ duration 0.5 size 30 color 1 0.25 0.2 offset 0 0 40 }
}
