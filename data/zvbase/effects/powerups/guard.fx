// What a carried powerup shows on its holder.

effects/powerups/guard
{
	length	0.5
	sprite	{ duration 0.5 size 40 color 0.6 0.6 0.6 }
}
