// What a carried powerup shows on its holder.

effects/powerups/regeneration
{
	length	0.5
	sprite	{ duration 0.5 size 36 color 0.8 0.15 0.15 }
}
