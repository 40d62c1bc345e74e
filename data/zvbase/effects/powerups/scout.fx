// What a carried powerup shows on its holder.

effects/powerups/scout
{
	length	0.5
	particles	{ duration 0.5 count 4 spread 20 size 4 1 color 0.3 1 0.4 fade 0.2 }
}
