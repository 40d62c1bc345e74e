// What a carried powerup shows on its holder.

effects/powerups/doubler
{
	length	0.5
	sprite	{ duration 0.5 size 36 color 0.7 0.2 0.9 }
}
