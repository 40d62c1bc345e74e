// An item's effect: coming back, or waiting to be taken.

effects/items/respawn
{
	sprite		{ duration 0.6 size 8 56 color 0.6 0.9 1 fade 0.4 }
	particles	{ duration 0.8 count 12 spread 40 size 4 1 color 0.6 0.9 1 fade 0.4 }
	light		{ duration 0.6 size 180 color 0.5 0.8 1 fade 0.4 }
}
