#!/usr/bin/env python3
"""Writes the two-bases map source and its compiled-map file (".proc", the corridor's inner faces): one straight closed
corridor with the marine flag at the west end, the assault points "ap_a" and "ap_b" between, and
the Vornak flag at the east end; team spawns and a buy zone at each base and a pair of
assault-point starts per point; a dead-zone trigger in the middle with its colour and sign targets and four dead-zone
powerup spots. Usage: make_twobases_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SCALE = 1.0 / 128.0
HALF_LENGTH = 768   # the corridor runs along x
HALF_WIDTH = 64
HEIGHT = 128
WALL = 16
FLOOR = "textures/orvan/floor_tiles"
CEIL = "textures/orvan/concrete"
WALLS = "textures/orvan/brick"

DEATHMATCH_SPOTS = [
    ("spawn_1", "-448 0 1", "0"),
    ("spawn_2", "448 0 1", "180"),
    # Two more beside them, off the axis, so that eight players find a spot each.
    ("spawn_3", "-448 40 1", "0"),
    ("spawn_4", "448 -40 1", "180"),
]
TEAM_SPOTS = [
    # On the corridor's axis, where the points and flags are, one behind the other.
    ("marine_1", "marine", "-736 0 1", "0"),
    ("marine_2", "marine", "-688 0 1", "0"),
    ("vornak_1", "vornak", "736 0 1", "180"),
    ("vornak_2", "vornak", "688 0 1", "180"),
]
# Name, origin, the neighbour toward the marine base and toward the Vornak base.
ASSAULT_POINTS = [
    ("ap_a", "-256 0 32", "marine_flag", "ap_b"),
    ("ap_b", "256 0 32", "ap_a", "vornak_flag"),
]
DEAD_ZONE_SPOTS = ["-128 -32 8", "-128 32 8", "128 -32 8", "128 32 8"]


def brushes():
    return mapgen.room_brushes(HALF_LENGTH, HALF_WIDTH, HEIGHT, WALL, FLOOR, CEIL, WALLS, SCALE)


def entities():
    ents = [[("classname", "worldspawn"), ("message", "twobases")]]
    ents.append(mapgen.location("Two Bases Corridor", "0 0 64"))
    for name, origin, angle in DEATHMATCH_SPOTS:
        ents.append([("classname", "info_player_deathmatch"), ("name", name), ("origin", origin),
                     ("angle", angle)])
    for name, team, origin, angle in TEAM_SPOTS:
        ents.append([("classname", "info_player_team"), ("name", name), ("team", team),
                     ("origin", origin), ("angle", angle)])
    ents.append([("classname", "mp_ctf_marine_flag"), ("name", "marine_flag"), ("team", "0"),
                 ("origin", "-640 0 1")])
    ents.append([("classname", "mp_ctf_vornak_flag"), ("name", "vornak_flag"), ("team", "1"),
                 ("origin", "640 0 1")])
    for name, origin, marine_side, vornak_side in ASSAULT_POINTS:
        x = origin.split()[0]
        ents.append([("classname", "ctf_assault_point"), ("name", name), ("origin", origin),
                     ("targetMarineAP", marine_side), ("targetVornakAP", vornak_side),
                     ("target", name + "_marine_start"), ("target2", name + "_vornak_start")])
        ents.append([("classname", "ctf_assault_player_start"), ("name", name + "_marine_start"),
                     ("team", "marine"), ("origin", "%d -48 1" % (int(x) - 64)), ("angle", "0")])
        ents.append([("classname", "ctf_assault_player_start"), ("name", name + "_vornak_start"),
                     ("team", "vornak"), ("origin", "%d 48 1" % (int(x) + 64)), ("angle", "180")])
    # Each team buys at its own base, where its players spawn (Team DM with buying).
    for name, zone, x in (("buy_marine", "1", -704), ("buy_vornak", "2", 704)):
        ents.append([("classname", "trigger_buyzone"), ("name", name), ("origin", "%d 0 64" % x),
                     ("buyZone", zone), ("mins", "-64 -64 -64"), ("maxs", "64 64 64")])
    ents.append([("classname", "trigger_deadzone"), ("name", "dz_zone"), ("origin", "0 0 64"),
                 ("mins", "-64 -64 -64"), ("maxs", "64 64 64"), ("controlZone", "3"),
                 ("colorTarget", "dz_lamp"), ("entityAffect", "dz_sign")])
    ents.append([("classname", "deadzone_display"), ("name", "dz_lamp"), ("origin", "0 -56 96")])
    ents.append([("classname", "deadzone_display"), ("name", "dz_sign"), ("origin", "0 56 96")])
    for index, origin in enumerate(DEAD_ZONE_SPOTS):
        ents.append([("classname", "powerup_deadzone"), ("name", "dz_spot_%d" % (index + 1)),
                     ("origin", origin)])
    ents.append([("classname", "light"), ("name", "light_1"), ("origin", "0 0 96"),
                 ("light_radius", "800 128 128")])
    # A lamp over each base: the middle light reaches the bases only along the corridor, and at
    # that slant the walls beside a player there take almost none of it.
    for index, x in enumerate((-512, 512)):
        ents.append([("classname", "light"), ("name", "light_%d" % (index + 2)), ("origin", "%d 0 96" % x),
                     ("light_radius", "448 192 192")])
    return ents


def proc_text():
    return mapgen.one_area_proc_text(brushes(), HALF_LENGTH, HALF_WIDTH, HEIGHT, (FLOOR, CEIL, WALLS))


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
