#!/usr/bin/env python3
"""Writes the motor pool map source and its compiled-map file (".proc"): a flat closed yard with
the buggy "buggy_1" standing on the stop "stop_a", its scripted driver "driver_1", the stop
"stop_b" 512 units ahead of "stop_a" along x, and a second buggy "buggy_2" (health 200, no
shield) 256 units beyond "stop_b" on the same line, and the hover craft "hover_1" resting on the
floor with its scripted driver "driver_2" beside it; the rail car "rail_1" at the start of the
spline path "rail_path" (512 units straight along x, five knots), its driver "driver_3" and the
marker "rail_end" at the path's end, reached within 32 units; the self-driving convoy "convoy_1"
between its two path stops "convoy_a" and "convoy_b", 384 units apart along x, each the other's
next stop and reached within 32 units; the walker "walker_1" and the drop pod "pod_1"; twelve
spawn spots, one for each of the default player count, along the yard's south and east walls,
clear of the vehicles and facing the yard's middle; and the location "Motor Pool" naming the
whole yard.
Usage: make_motorpool_map.py OUTPUT.map OUTPUT.proc"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SCALE = 1.0 / 128.0
HALF = 1536
HEIGHT = 512
WALL = 16
# Open to the sky over walls of dark plates, on a concrete apron.
FLOOR = "textures/orvan/floor_concrete"
CEIL = "textures/orvan/sky"
WALLS = "textures/orvan/metalplate_dark"

STOP_A = (-512, 0, 1)
STOP_B = (STOP_A[0] + 512, 0, 1)
BUGGY_2 = (STOP_B[0] + 256, 0, 1)
HOVER_1 = (512, 512, 1)
RAIL_START = (-512, -512, 1)
RAIL_LENGTH = 512
CONVOY_A = (-192, 1024, 1)
CONVOY_B = (CONVOY_A[0] + 384, 1024, 1)
WALKER_1 = (-512, 512, 1)
POD_1 = (-1024, 512, 1)
# The first spot stays where the yard's one spot stood; the others run along the south wall and up
# the east wall, 512 apart, so that no two players of a full server share one.
SPAWNS = [(-1024, -1024)] + [(x, -1280) for x in (-1280, -768, -256, 256, 768, 1280)] + \
    [(1280, y) for y in (-768, -256, 256, 768, 1280)]


def text(point):
    return " ".join(str(v) for v in point)


def straight(start, length, knots=5):
    x0, y, z = start
    points = " ".join("( %d %d %d )" % (x0 + length * i // (knots - 1), y, z) for i in range(knots))
    return "%d ( %s )" % (knots, points)


def brushes():
    return mapgen.room_brushes(HALF, HALF, HEIGHT, WALL, FLOOR, CEIL, WALLS, SCALE)


def entities():
    ents = [[("classname", "worldspawn"), ("message", "motorpool")]]
    ents.append(mapgen.location("Motor Pool", "0 0 64"))
    for i, (x, y) in enumerate(SPAWNS):
        ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_%d" % (i + 1)),
                     ("origin", "%d %d 1" % (x, y)), ("angle", "%d" % round(math.degrees(math.atan2(-y, -x))))])
    ents.append([("classname", "target_null"), ("name", "stop_a"), ("origin", text(STOP_A))])
    ents.append([("classname", "target_null"), ("name", "stop_b"), ("origin", text(STOP_B)),
                 ("min_distance", "32")])
    ents.append([("classname", "vehicle_buggy"), ("name", "buggy_1"), ("origin", text(STOP_A)), ("angle", "0")])
    ents.append([("classname", "vehicle_driver"), ("name", "driver_1"),
                 ("origin", text((STOP_A[0], STOP_A[1] - 96, STOP_A[2])))])
    ents.append([("classname", "vehicle_buggy"), ("name", "buggy_2"), ("origin", text(BUGGY_2)), ("angle", "180"),
                 ("health", "200")])
    ents.append([("classname", "vehicle_hover"), ("name", "hover_1"), ("origin", text(HOVER_1)), ("angle", "0")])
    ents.append([("classname", "vehicle_driver"), ("name", "driver_2"),
                 ("origin", text((HOVER_1[0], HOVER_1[1] - 96, HOVER_1[2])))])
    rail_end = (RAIL_START[0] + RAIL_LENGTH, RAIL_START[1], RAIL_START[2])
    ents.append([("classname", "func_splinepath"), ("name", "rail_path"), ("origin", text(RAIL_START)),
                 ("curve_CatmullRomSpline", straight(RAIL_START, RAIL_LENGTH)), ("target", "rail_end")])
    ents.append([("classname", "target_null"), ("name", "rail_end"), ("origin", text(rail_end)),
                 ("min_distance", "32")])
    ents.append([("classname", "vehicle_rail"), ("name", "rail_1"), ("origin", text(RAIL_START)), ("angle", "0"),
                 ("spline_path", "rail_path")])
    ents.append([("classname", "vehicle_driver"), ("name", "driver_3"),
                 ("origin", text((RAIL_START[0], RAIL_START[1] - 96, RAIL_START[2])))])
    # Close stops: the default arrival radius of 200 is more than the convoy's first leg.
    ents.append([("classname", "target_vehicle_path"), ("name", "convoy_a"), ("origin", text(CONVOY_A)),
                 ("target", "convoy_b"), ("min_distance", "32")])
    ents.append([("classname", "target_vehicle_path"), ("name", "convoy_b"), ("origin", text(CONVOY_B)),
                 ("target", "convoy_a"), ("min_distance", "32")])
    ents.append([("classname", "vehicle_convoy"), ("name", "convoy_1"),
                 ("origin", text((CONVOY_A[0] - 128, CONVOY_A[1], CONVOY_A[2]))), ("angle", "0"),
                 ("target", "convoy_a")])
    ents.append([("classname", "vehicle_walker"), ("name", "walker_1"), ("origin", text(WALKER_1)), ("angle", "0")])
    ents.append([("classname", "vehicle_droppod"), ("name", "pod_1"), ("origin", text(POD_1)), ("angle", "0")])
    # Three times the half width across, as the hall's lamp.
    ents.append([("classname", "light"), ("name", "light_1"), ("origin", mapgen.HALL_LAMP_ORIGIN),
                 ("light_radius", "%d %d 1400" % (3 * HALF, 3 * HALF))])
    return ents


def proc_text():
    return mapgen.one_area_proc_text(brushes(), HALF, HALF, HEIGHT, (FLOOR, CEIL, WALLS))


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
