// A player's effect: arriving, bleeding or torn apart.

effects/players/gib
{
	particles	{ duration 0.8 count 18 spread 90 size 8 3 color 0.7 0.05 0.05 fade 0.4 material effects/sprites/spark }
}
