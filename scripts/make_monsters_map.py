#!/usr/bin/env python3
"""Writes the monster map source and its compiled-map file (".proc"): the arena's two rooms and
the door between them, the player's spawn spots in room A on the rooms' axis, a grunt and a Vornak marine (on
the platform, on the axis) placed in room B, and a
spawner with two "target_null" points in room B that a timer switches on a second after the map
starts. Usage: make_monsters_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_arena_map as arena  # noqa: E402
import mapgen  # noqa: E402

# Both on the rooms' axis facing the door, so that what comes through it stands in the line of fire.
SPOTS = [
    ("spawn_1", "-600 0 1", "0"),
    ("spawn_2", "-700 0 1", "0"),
]


def entities():
    ents = [[("classname", "worldspawn"), ("message", "monsters")]]
    for name, origin, angle in SPOTS:
        ents.append([("classname", "info_player_deathmatch"), ("name", name), ("origin", origin),
                     ("angle", angle)])
    ents += [
        [("classname", "monster_grunt"), ("name", "grunt_1"), ("origin", "400 96 1"), ("angle", "180")],
        [("classname", "monster_vornak_marine"), ("name", "marine_1"), ("origin", "640 0 49"), ("angle", "180")],
        [("classname", "target_null"), ("name", "spawn_point_1"), ("origin", "420 -160 1")],
        [("classname", "target_null"), ("name", "spawn_point_2"), ("origin", "420 160 1")],
        [("classname", "monster_spawner"), ("name", "spawner_1"), ("origin", "400 0 1"),
         ("target", "spawn_point_1"), ("target2", "spawn_point_2"), ("def_spawn", "monster_grunt"),
         ("max_active", "2"), ("delay", "3"), ("skipvisible", "0")],
        [("classname", "trigger_timer"), ("name", "spawner_timer"), ("origin", "0 0 64"),
         ("start_on", "1"), ("delay", "1"), ("wait", "-1"), ("random", "0"), ("target", "spawner_1")],
    ]
    return ents


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    geometry = arena.brushes()
    mapgen.write_lines(sys.argv[1], mapgen.map_lines(entities(), geometry))
    tree = mapgen.area_tree([((-784, -256, 0), (784, 256, arena.H))])
    mapgen.write_lines(sys.argv[2], mapgen.proc_lines(mapgen.geometry_crc(geometry), [tree]))


if __name__ == "__main__":
    main()
