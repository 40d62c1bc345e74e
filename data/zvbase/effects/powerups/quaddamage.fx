// What a carried powerup shows on its holder.

effects/powerups/quaddamage
{
	length	0.5
	light	{ duration 0.5 size 120 color 0.3 0.4 1 }
	sprite	{ duration 0.5 size 40 color 0.2 0.3 0.9 }
}
