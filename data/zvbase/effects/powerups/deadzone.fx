// What a carried powerup shows on its holder.

effects/powerups/deadzone
{
	length	0.5
	sprite	{ duration 0.5 size 40 color 0.5 0.8 0.4 }
}
