// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/death
{
	sprite		{ duration 0.5 size 30 100 color 1 0.55 0.2 fade 0.35 }
	particles	{ duration 0.8 count 14 spread 90 size 8 3 color 1 0.5 0.15 fade 0.4 }
	light		{ duration 0.6 size 260 color 1 0.55 0.25 fade 0.4 }
}
