// A vehicle's effect: its gun, its hover pads' dust, crashing and its wreck.

effects/vehicles/muzzleflash
{
	sprite	{ duration 0.07 size 16 26 color 1 0.8 0.4 fade 0.04 offset 8 0 0 }
	light	{ duration 0.07 size 180 color 1 0.75 0.4 }
}
