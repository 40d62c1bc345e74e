// An item's effect: coming back, or waiting to be taken.

effects/items/idle
{
	length	1.0
	sprite	{ duration 1.0 size 26 color 0.35 0.45 0.6 }
}
