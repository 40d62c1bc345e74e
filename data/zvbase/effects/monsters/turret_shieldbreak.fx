// A monster's effect: its shots, its guns and exhausts, its end.

effects/monsters/turret_shieldbreak
{
	sprite		{ duration 0.5 size 30 80 color 0.4 0.8 1 fade 0.4 }
	particles	{ duration 0.6 count 12 spread 60 size 5 2 color 0.5 0.9 1 fade 0.3 material effects/sprites/spark }
}
