// A vehicle's effect: its gun, its hover pads' dust, crashing and its wreck.

effects/vehicles/explode
{
	sprite		{ duration 0.7 size 60 200 color 1 0.55 0.2 fade 0.5 }
	particles	{ duration 1.0 count 24 spread 180 size 14 4 color 1 0.5 0.1 fade 0.5 }
	light		{ duration 0.9 size 400 color 1 0.55 0.25 fade 0.6 }
}
