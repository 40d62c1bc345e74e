// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/shot_impact
{
	sprite		{ duration 0.3 size 8 30 color 1 0.35 0.1 fade 0.2 }
	particles	{ duration 0.35 count 8 spread 26 size 3 1 color 1 0.4 0.1 fade 0.2 material effects/sprites/spark }
}
