// What a carried powerup shows on its holder.

effects/powerups/quaddamage_crawl
{
	length	0.3
	sprite	{ duration 0.3 size 10 color 0.3 0.5 1 }
}
