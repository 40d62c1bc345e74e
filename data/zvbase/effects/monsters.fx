// The monsters' own effects: markers the clients are told of, with nothing to draw yet.

effects/monsters/turret_shieldhit
{
}

effects/monsters/turret_shieldbreak
{
}
