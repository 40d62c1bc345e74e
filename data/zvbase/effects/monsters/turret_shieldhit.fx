// A marker the clients are told of when a turret's shield is hit, with nothing to draw yet.

effects/monsters/turret_shieldhit
{
}
