#!/usr/bin/env python3
"""Writes the default deathmatch map source and its compiled-map file (".proc"): two halls, east
and west, joined by a corridor through a doorway in each; in each hall a flight of steps climbs
to a raised gallery along its far wall. The map is point-symmetric about its middle, so neither
side is the better start: the west half is the east half turned half round. Ten deathmatch spots
and four team spots for each team stand apart on both levels, with weapons, health and armour of
the shipped definitions between them. Usage: make_zvdm1_map.py OUTPUT.map OUTPUT.proc"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SCALE = 1.0 / 128.0
T = 16                # wall thickness
HALL_X0 = 320         # a hall's inner wall, towards the corridor
HALL_X1 = 1024        # its far wall
HALL_Y = 448          # half its width
HALL_H = 384
CORRIDOR_Y = 96       # half the corridor's (and the doorways') width
CORRIDOR_H = 192
GALLERY_X = 768       # the gallery's front edge
GALLERY_Z = 120
# The steps: each rise under both the player's step height (16) and the navigation's (14), so a
# player and a walking agent go up without a jump; ten of them reach the gallery.
STEP_RISE = 12
STEP_RUN = 24
STEP_COUNT = GALLERY_Z // STEP_RISE
STEPS_X = GALLERY_X - STEP_RUN * STEP_COUNT
STEPS_Y = (-HALL_Y, -288)

# Every floor material holds "floor", so the navigation generator takes these boxes as its cells.
FLOOR = "textures/orvan/floor_tiles"
CORRIDOR_FLOOR = "textures/orvan/floor_concrete"
STEPS = "textures/orvan/floor_grating"
GALLERY = "textures/orvan/floor_plate"
WALL = "textures/orvan/brick"
FAR_WALL = "textures/orvan/concrete_red"
CEILING = "textures/orvan/metalplate_dark"
CORRIDOR_CEILING = "textures/orvan/concrete"

# (name, x, y, z) of the east half's deathmatch spots; the west half's are these turned half
# round. Every two stand 140 units apart or more, so no player spawns into another.
DEATHMATCH_SPOTS = [
    ("spawn_1", 416, 352, 1),
    ("spawn_2", 416, -352, 1),
    ("spawn_3", 640, 160, 1),
    ("spawn_4", 928, 320, GALLERY_Z + 1),
    ("spawn_5", 928, -160, GALLERY_Z + 1),
]
# The Vornak start in the east hall, the marines in the west.
TEAM_SPOTS = [
    ("1", 480, 224, 1),
    ("2", 480, -224, 1),
    ("3", 704, 352, 1),
    ("4", 992, 0, GALLERY_Z + 1),
]
# (east item, west item, x, y, z), the west one at the turned position.
ITEMS = [
    ("item_weapon_rocketlauncher", "item_weapon_grenadelauncher", 960, 160, GALLERY_Z + 1),
    ("item_weapon_shotgun", "item_weapon_machinegun", 576, 0, 1),
    ("item_health_small", "item_health_small", 384, -160, 1),
    ("item_armor_shard", "item_armor_shard", 896, -384, GALLERY_Z + 1),
]
# The corridor's middle, on the axis of symmetry.
MIDDLE_ITEMS = [("item_armor_small", 0, 0, 1)]

# A lamp under each hall's ceiling and one along the corridor. As in the box room, each volume
# reaches well past the walls: a point light's brightness falls with the square of the distance
# across it, and one just wider than its room leaves the walls all but black.
HALL_LAMP = ((HALL_X0 + HALL_X1) // 2, 0, 320)
HALL_LAMP_RADIUS = "1056 1344 768"
CORRIDOR_LAMP_RADIUS = "912 288 384"


def turned(x, y):
    """A point of the east half turned half round about the middle: its place in the west half."""
    return -x, -y


def east_boxes():
    """The east hall, its gallery and steps, and the corridor's east half: (lo, hi, material)."""
    out = [
        ((0, -CORRIDOR_Y, -T), (HALL_X0, CORRIDOR_Y, 0), CORRIDOR_FLOOR),
        ((HALL_X0, -HALL_Y, -T), (STEPS_X, HALL_Y, 0), FLOOR),
        ((STEPS_X, STEPS_Y[1], -T), (GALLERY_X, HALL_Y, 0), FLOOR),
        ((GALLERY_X, -HALL_Y, -T), (HALL_X1, HALL_Y, GALLERY_Z), GALLERY),
    ]
    for i in range(STEP_COUNT):
        x = STEPS_X + STEP_RUN * i
        out.append(((x, STEPS_Y[0], -T), (x + STEP_RUN, STEPS_Y[1], STEP_RISE * (i + 1)), STEPS))
    wx = HALL_X0 - T
    out += [
        ((wx, -HALL_Y - T, HALL_H), (HALL_X1 + T, HALL_Y + T, HALL_H + T), CEILING),
        ((wx, HALL_Y, 0), (HALL_X1 + T, HALL_Y + T, HALL_H), WALL),
        ((wx, -HALL_Y - T, 0), (HALL_X1 + T, -HALL_Y, HALL_H), WALL),
        ((HALL_X1, -HALL_Y, 0), (HALL_X1 + T, HALL_Y, HALL_H), FAR_WALL),
        # The inner wall with the doorway cut in it, whole above the doorway.
        ((wx, -HALL_Y, 0), (HALL_X0, -CORRIDOR_Y, HALL_H), WALL),
        ((wx, CORRIDOR_Y, 0), (HALL_X0, HALL_Y, HALL_H), WALL),
        ((wx, -CORRIDOR_Y, CORRIDOR_H), (HALL_X0, CORRIDOR_Y, HALL_H), WALL),
        # The corridor's east half, up to the doorway.
        ((0, CORRIDOR_Y, 0), (wx, CORRIDOR_Y + T, CORRIDOR_H), WALL),
        ((0, -CORRIDOR_Y - T, 0), (wx, -CORRIDOR_Y, CORRIDOR_H), WALL),
    ]
    return out


def boxes():
    """Every box of the map: the east half, the same turned half round, and the corridor's
    ceiling. The ceiling is one box across the middle: each box and its turned copy cancel in the
    geometry checksum, which is an XOR of plane bits, and a map made only of such pairs would
    have the checksum 0, telling its stale files from fresh ones no better than any other."""
    east = east_boxes()
    west = []
    for lo, hi, material in east:
        (x0, y0), (x1, y1) = turned(hi[0], hi[1]), turned(lo[0], lo[1])
        west.append(((x0, y0, lo[2]), (x1, y1, hi[2]), material))
    wx = HALL_X0 - T
    ceiling = ((-wx, -CORRIDOR_Y - T, CORRIDOR_H), (wx, CORRIDOR_Y + T, CORRIDOR_H + T), CORRIDOR_CEILING)
    return east + west + [ceiling]


def brushes():
    return [mapgen.box_brush(lo, hi, material, SCALE) for lo, hi, material in boxes()]


def facing(x, y, z):
    """The yaw from a spot towards its hall's middle; a gallery spot looks out over its hall."""
    cx = HALL_LAMP[0] if x > 0 else -HALL_LAMP[0]
    if z > 1:
        return 180 if x > 0 else 0
    return round(math.degrees(math.atan2(-y, cx - x))) % 360


def spot(classname, name, x, y, z, extra=()):
    return [("classname", classname), ("name", name)] + list(extra) + [
        ("origin", "%d %d %d" % (x, y, z)), ("angle", "%d" % facing(x, y, z))]


def entities():
    ents = [[("classname", "worldspawn"), ("message", "zvdm1")]]
    ents.append(mapgen.location("Twin Halls", "0 0 96"))
    number = 1
    for turn in (False, True):
        for _, x, y, z in DEATHMATCH_SPOTS:
            if turn:
                x, y = turned(x, y)
            ents.append(spot("info_player_deathmatch", "spawn_%d" % number, x, y, z))
            number += 1
    for team, turn in (("vornak", False), ("marine", True)):
        for index, x, y, z in TEAM_SPOTS:
            if turn:
                x, y = turned(x, y)
            ents.append(spot("info_player_team", "%s_%s" % (team, index), x, y, z, [("team", team)]))
    number = 1
    for east, west, x, y, z in ITEMS:
        for classname, (px, py) in ((east, (x, y)), (west, turned(x, y))):
            ents.append([("classname", classname), ("name", "item_%d" % number), ("origin", "%d %d %d" % (px, py, z))])
            number += 1
    for classname, x, y, z in MIDDLE_ITEMS:
        ents.append([("classname", classname), ("name", "item_%d" % number), ("origin", "%d %d %d" % (x, y, z))])
        number += 1
    for name, (x, y) in (("light_east", HALL_LAMP[:2]), ("light_west", turned(*HALL_LAMP[:2]))):
        ents.append([("classname", "light"), ("name", name), ("origin", "%d %d %d" % (x, y, HALL_LAMP[2])),
                     ("light_radius", HALL_LAMP_RADIUS)])
    ents.append([("classname", "light"), ("name", "light_corridor"), ("origin", "0 0 160"),
                 ("light_radius", CORRIDOR_LAMP_RADIUS)])
    ents.append(mapgen.ambient_light("ambient_1", (-HALL_X1, -HALL_Y, 0), (HALL_X1, HALL_Y, HALL_H)))
    return ents


def proc_text():
    """One render area over the whole inner space, drawing every face of every box."""
    tree = mapgen.area_tree([((-HALL_X1, -HALL_Y, 0), (HALL_X1, HALL_Y, HALL_H))])
    faces = []
    for lo, hi, material in boxes():
        faces += mapgen.box_faces(lo, hi, material)
    model = mapgen.area_model_lines(0, faces)
    return "\n".join(mapgen.proc_lines(mapgen.geometry_crc(brushes()), [model, tree])) + "\n"


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
