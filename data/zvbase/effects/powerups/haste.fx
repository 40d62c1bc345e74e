// What a carried powerup shows on its holder.

effects/powerups/haste
{
	length	0.4
	particles	{ duration 0.4 count 4 spread 24 size 4 1 color 1 0.9 0.3 fade 0.2 }
}
