// A vehicle's effect: its gun, its hover pads' dust, crashing and its wreck.

effects/vehicles/dust
{
	length	0.5
	particles	{ duration 0.5 count 3 spread 30 size 10 20 color 0.25 0.22 0.18 fade 0.3 }
}
