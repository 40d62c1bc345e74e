// A weapon's effect: a muzzle flash, a shot in flight or where one lands.

effects/weapons/blaster/chargedflash
{
	sprite	{ duration 0.15 size 18 30 color 1 0.5 0.1 fade 0.08 offset 6 0 0 }
	light	{ duration 0.15 size 200 color 1 0.5 0.1 }
}
