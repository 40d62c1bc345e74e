// A player's effect: arriving, bleeding or torn apart.

effects/players/spawn
{
	sprite	{ duration 0.6 size 60 20 color 0.5 0.8 1 fade 0.4 offset 0 0 32 }
}
