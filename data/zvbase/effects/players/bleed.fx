// A player's effect: arriving, bleeding or torn apart.

effects/players/bleed
{
	particles	{ duration 0.4 count 5 spread 20 size 4 2 color 0.6 0.05 0.05 fade 0.2 material effects/sprites/spark }
}
