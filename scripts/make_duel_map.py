#!/usr/bin/env python3
"""Writes the duel map source and its compiled-map file (".proc", the corridor's inner faces): one closed corridor with two
deathmatch spawn spots 384 units apart facing each other (two more off the axis), and two team spots for each team
("marine" at the west end, "vornak" at the east end). Usage: make_duel_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SCALE = 1.0 / 128.0
HALF_LENGTH = 256   # the corridor runs along x
HALF_WIDTH = 64
HEIGHT = 128
WALL = 16
FLOOR = "textures/boxroom/floor"
CEIL = "textures/boxroom/ceiling"
WALLS = "textures/boxroom/wall"

DEATHMATCH_SPOTS = [
    ("spawn_1", "-192 0 1", "0"),
    ("spawn_2", "192 0 1", "180"),
    # Two more off the axis, between each pair of team spots and the middle, so that eight
    # players find a spot each; the facing two stay first.
    ("spawn_3", "-160 40 1", "0"),
    ("spawn_4", "160 -40 1", "180"),
]
TEAM_SPOTS = [
    ("marine_1", "marine", "-224 -32 1", "0"),
    ("marine_2", "marine", "-224 32 1", "0"),
    ("vornak_1", "vornak", "224 -32 1", "180"),
    ("vornak_2", "vornak", "224 32 1", "180"),
]


def brushes():
    return mapgen.room_brushes(HALF_LENGTH, HALF_WIDTH, HEIGHT, WALL, FLOOR, CEIL, WALLS, SCALE)


def entities():
    ents = [[("classname", "worldspawn"), ("message", "duel")]]
    ents.append(mapgen.location("Duel Corridor", "0 0 64"))
    for name, origin, angle in DEATHMATCH_SPOTS:
        ents.append([("classname", "info_player_deathmatch"), ("name", name), ("origin", origin),
                     ("angle", angle)])
    for name, team, origin, angle in TEAM_SPOTS:
        ents.append([("classname", "info_player_team"), ("name", name), ("team", team),
                     ("origin", origin), ("angle", angle)])
    # The light's volume reaches well past the walls, as a point light's brightness falls with the
    # square of the distance: a tighter one leaves the walls beside a player all but black.
    ents.append([("classname", "light"), ("name", "light_1"), ("origin", "0 0 64"),
                 ("light_radius", "768 192 224")])
    ents.append(mapgen.ambient_light("ambient_1", (-HALF_LENGTH, -HALF_WIDTH, 0), (HALF_LENGTH, HALF_WIDTH, HEIGHT)))
    return ents


def proc_text():
    return mapgen.one_area_proc_text(brushes(), HALF_LENGTH, HALF_WIDTH, HEIGHT, (FLOOR, CEIL, WALLS))


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
