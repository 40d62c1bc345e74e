// A vehicle's effect: its gun, its hover pads' dust, crashing and its wreck.

effects/vehicles/crash
{
	particles	{ duration 0.4 count 10 spread 40 size 4 1 color 1 0.8 0.4 fade 0.2 material effects/sprites/spark }
}
