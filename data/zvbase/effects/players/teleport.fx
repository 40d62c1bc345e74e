// A player's effect: arriving, bleeding or torn apart.

effects/players/teleport
{
	sprite		{ duration 0.8 size 20 90 color 0.5 0.8 1 fade 0.5 offset 0 0 32 }
	particles	{ duration 1.0 count 20 spread 60 size 6 2 color 0.6 0.9 1 fade 0.5 offset 0 0 32 }
	light		{ duration 0.8 size 220 color 0.4 0.7 1 fade 0.5 offset 0 0 32 }
}
