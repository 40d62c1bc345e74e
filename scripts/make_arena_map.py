#!/usr/bin/env python3
"""Writes the arena map source and its compiled-map file (".proc"): room A and room B joined by a
corridor; the corridor's last stretch before room B is a door cell (floor material "floor_door")
which splits the navigation clusters, and room B holds a raised platform (48 units) behind a thin
ledge lip ("floor_ledge"). Beyond room A's far wall stands a tall room for fliers: the wall has
an opening whose sill is 100 units up, too high to climb, so only a flier goes between the two;
the floors the fliers cross are "floor_fly". Floors cover exactly the walkable space, so the
navigation generator takes them as its cells. Usage: make_arena_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SCALE = 1.0 / 128.0
T = 16            # wall thickness
H = 256           # room height
CH = 160          # corridor height
PLATFORM = 48     # height of room B's platform
TALL = 512        # the tall room's height
SILL = 100        # bottom of the opening from the tall room into room A
LINTEL = 240      # top of the opening
OPENING = 64      # half the opening's width
TALL_X = -1184    # the tall room's far wall; it shares room A's wall at x -800..-784
FLOOR = "textures/boxroom/floor"
FLY = FLOOR + "_fly"
CEIL = "textures/orvan/metalplate_dark"
WALL = "textures/orvan/concrete_red"

ROOM_A = (-784, -256, -272, 256)
# (x0, y0, x1, y1, floor height, material) of every floor cell.
FLOORS = [
    ROOM_A + (0, FLOOR),                          # room A
    (-272, -64, 128, 64, 0, FLOOR),               # corridor, through room A's doorway
    (128, -64, 272, 64, 0, FLOOR + "_door"),      # door cell, through room B's doorway
    (272, -256, 512, 256, 0, FLOOR),              # room B
    (512, -256, 528, 256, PLATFORM, FLOOR + "_ledge"),
    (528, -256, 784, 256, PLATFORM, FLOOR),       # the platform
]
# With the tall room, room A is open to fliers too, and the opening's sill is a floor of its own.
TALL_FLOORS = [
    (TALL_X, -256, -800, 256, 0, FLY),            # the tall room
    (-800, -OPENING, -784, OPENING, SILL, FLY),   # the opening's sill, in room A's far wall
]


def box(lo, hi, material):
    return (lo, hi, material)


def brushes(tall_room=False):
    """The two rooms and the corridor (the monster map's too), and the tall room when asked."""
    return [mapgen.box_brush(lo, hi, material, SCALE) for lo, hi, material in boxes(tall_room)]


def drawn_faces(tall_room=False):
    """Every face of every box, facing out of it: the faces towards the open space are the ones a
    player sees, the rest face into a neighbouring box or away from every room. The floors'
    navigation variants are drawn as the plain floor."""
    faces = []
    for lo, hi, material in boxes(tall_room):
        if material.startswith(FLOOR):
            material = FLOOR
        faces += mapgen.box_faces(lo, hi, material)
    return faces


def boxes(tall_room=False):
    """The boxes (lo, hi, material) of brushes."""
    out = []
    floors = FLOORS + TALL_FLOORS if tall_room else FLOORS
    for x0, y0, x1, y1, z, material in floors:
        if tall_room and (x0, y0, x1, y1) == ROOM_A:
            material = FLY
        out.append(box((x0, y0, -T), (x1, y1, z), material))
    # Room A: x -784..-272, room B: x 272..784, both y -256..256; doorways at y -64..64.
    for x0, x1 in ((-784, -272), (272, 784)):
        out.append(box((x0, -256, H), (x1, 256, H + T), CEIL))
        out.append(box((x0 - T, -256 - T, 0), (x1 + T, -256, H), WALL))
        out.append(box((x0 - T, 256, 0), (x1 + T, 256 + T, H), WALL))
    if tall_room:
        # Room A's far wall, shared with the tall room, whole but for the opening.
        out.append(box((-784 - T, -256, 0), (-784, -OPENING, TALL), WALL))
        out.append(box((-784 - T, OPENING, 0), (-784, 256, TALL), WALL))
        out.append(box((-784 - T, -OPENING, LINTEL), (-784, OPENING, TALL), WALL))
        # The tall room: x TALL_X..-800.
        out.append(box((TALL_X, -256, TALL), (-800, 256, TALL + T), CEIL))
        out.append(box((TALL_X - T, -256 - T, 0), (-800, -256, TALL), WALL))
        out.append(box((TALL_X - T, 256, 0), (-800, 256 + T, TALL), WALL))
        out.append(box((TALL_X - T, -256, 0), (TALL_X, 256, TALL), WALL))
    else:
        out.append(box((-784 - T, -256, 0), (-784, 256, H), WALL))
    out.append(box((784, -256, 0), (784 + T, 256, H), WALL))
    for x0, x1 in ((-272 - T, -272), (272, 272 + T)):
        # The inner walls of the rooms with the doorway cut in them, whole above it.
        wx0, wx1 = (-272, -256) if x0 < 0 else (256, 272)
        out.append(box((wx0, -256, 0), (wx1, -64, H), WALL))
        out.append(box((wx0, 64, 0), (wx1, 256, H), WALL))
        out.append(box((wx0, -64, CH), (wx1, 64, H), WALL))
    # The corridor between the rooms' inner walls.
    out.append(box((-256, -64 - T, 0), (256, -64, CH), WALL))
    out.append(box((-256, 64, 0), (256, 64 + T, CH), WALL))
    out.append(box((-256, -64, CH), (256, 64, CH + T), CEIL))
    return out


SPOTS = [
    ("spawn_1", "-600 0 1", "0"),
    ("spawn_2", "-450 -128 1", "0"),
    ("spawn_3", "400 0 1", "180"),
    ("spawn_4", "650 128 49", "180"),
    # The rest by the rooms' side walls, so that a full server's players do not share a spot.
    ("spawn_5", "-650 -192 1", "0"),
    ("spawn_6", "-650 192 1", "0"),
    ("spawn_7", "400 -192 1", "180"),
    ("spawn_8", "650 -128 49", "180"),
]

# A lamp under each room's ceiling and one along the corridor. As in the box room, a volume well
# past the walls: a point light's brightness falls with the square of the distance across it, and
# one just wider than its room leaves the walls by the spawn spots all but black.
LIGHTS = [
    ("light_a", "-528 0 192", "768 768 448"),
    ("light_b", "528 0 192", "768 768 448"),
    ("light_corridor", "0 0 128", "448 192 224"),
    ("light_tall", "-992 0 384", "640 768 768"),
]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ents = [[("classname", "worldspawn"), ("message", "arena")]]
    ents.append(mapgen.location("Arena", "-528 0 64"))
    for name, origin, angle in SPOTS:
        ents.append([("classname", "info_player_deathmatch"), ("name", name), ("origin", origin),
                     ("angle", angle)])
    for name, origin, radius in LIGHTS:
        ents.append([("classname", "light"), ("name", name), ("origin", origin), ("light_radius", radius)])
    geometry = brushes(tall_room=True)
    mapgen.write_lines(sys.argv[1], mapgen.map_lines(ents, geometry))
    # One render area holding the whole inner space.
    tree = mapgen.area_tree([((TALL_X, -256, 0), (784, 256, TALL))])
    model = mapgen.area_model_lines(0, drawn_faces(tall_room=True))
    mapgen.write_lines(sys.argv[2], mapgen.proc_lines(mapgen.geometry_crc(geometry), [model, tree]))


if __name__ == "__main__":
    main()
