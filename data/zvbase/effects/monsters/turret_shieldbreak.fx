// A marker the clients are told of when a turret's shield is broken, with nothing to draw yet.

effects/monsters/turret_shieldbreak
{
}
