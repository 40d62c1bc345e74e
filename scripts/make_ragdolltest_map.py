#!/usr/bin/env python3
"""Writes the ragdoll test map source and its compiled-map file (".proc"): the closed hall with a
stair of 8-unit steps, the test character as a generic figure ("ragdoll_1") 64 units above the
floor, a chain of 4 links fixed at its top ("chain_fixed") and one that drops ("chain_drop").
Usage: make_ragdolltest_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

STEP_HEIGHT = 8
STEP_DEPTH = 32
STEPS = 6
# The stair climbs along +x from here, 192 wide.
STAIR_X = 256
STAIR_Y = (160, 352)


def stair_brushes():
    """Step k is a block from the floor to (k + 1) x 8, so the stair is solid underneath."""
    lo_y, hi_y = STAIR_Y
    return [mapgen.box_brush((STAIR_X + STEP_DEPTH * k, lo_y, 0),
                             (STAIR_X + STEP_DEPTH * (k + 1), hi_y, STEP_HEIGHT * (k + 1)),
                             "textures/boxroom/floor", mapgen.HALL_SCALE) for k in range(STEPS)]


def brushes():
    return mapgen.hall_brushes() + stair_brushes()


def entities():
    return [
        [("classname", "worldspawn"), ("message", "ragdoll test")],
        [("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-768 -768 1"), ("angle", "45")],
        [("classname", "ragdolltest_figure"), ("name", "ragdoll_1"), ("origin", "0 0 64"), ("angle", "90")],
        [("classname", "ragdolltest_chain"), ("name", "chain_fixed"), ("origin", "-256 0 320"), ("links", "4")],
        [("classname", "ragdolltest_chain"), ("name", "chain_drop"), ("origin", "-256 256 200"), ("links", "4"),
         ("drop", "1")],
        mapgen.hall_lamp(),
    ]


def proc_text():
    return mapgen.one_area_proc_text(brushes(), mapgen.HALL_HALF, mapgen.HALL_HALF, mapgen.HALL_HEIGHT,
                                     mapgen.HALL_MATERIALS)


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
