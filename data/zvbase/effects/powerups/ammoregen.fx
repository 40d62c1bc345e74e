// What a carried powerup shows on its holder.

effects/powerups/ammoregen
{
	length	0.5
	sprite	{ duration 0.5 size 30 color 1 0.6 0.2 }
}
