#!/usr/bin/env python3
"""Writes the machines map source and its compiled-map file (".proc"): one closed hall holding a
sliding double door ("door_1" and "door_2", team "gate"), a locked door, a lift, an elevator with
its cabin and floor doors and a status panel, a scripted mover, a rotater, a bobber, a pendulum,
a conveyor and a five-knot spline path. The machines carry box clip models ("mins"/"maxs"); the rotater never goes dormant, so it
turns also while no player sees it.
Usage: make_machines_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

# A door 64 wide along x, 8 deep, 96 tall, its origin at its centre.
DOOR_BOX = [("mins", "-32 -4 -48"), ("maxs", "32 4 48")]


def brushes():
    return mapgen.hall_brushes()


def entities():
    ents = [[("classname", "worldspawn"), ("message", "machines")]]
    ents.append(mapgen.location("Machine Hall", "0 0 64"))
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-768 -768 1"),
                 ("angle", "45")])
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_2"), ("origin", "768 -768 1"),
                 ("angle", "135")])
    ents.extend(mapgen.hall_spawn_spots())
    # The gate: two halves meeting at x = 0, sliding apart.
    ents.append([("classname", "func_door"), ("name", "door_1"), ("team", "gate"), ("origin", "32 0 48"),
                 ("angle", "0"), ("lip", "8"), ("wait", "-1"), ("snd_open", "door_open")] + DOOR_BOX)
    ents.append([("classname", "func_door"), ("name", "door_2"), ("team", "gate"), ("origin", "-32 0 48"),
                 ("angle", "180"), ("lip", "8"), ("wait", "-1")] + DOOR_BOX)
    ents.append([("classname", "func_door"), ("name", "door_locked"), ("origin", "-400 0 48"),
                 ("locked", "1"), ("snd_locked", "door_locked")] + DOOR_BOX)
    ents.append([("classname", "func_plat"), ("name", "plat_1"), ("origin", "400 400 128"),
                 ("mins", "-64 -64 -64"), ("maxs", "64 64 64")])
    ents.append([("classname", "func_elevator"), ("name", "elevator_1"), ("origin", "-600 600 8"),
                 ("mins", "-64 -64 -8"), ("maxs", "64 64 0"), ("time", "2"),
                 ("floorPos_1", "-600 600 8"), ("floorPos_2", "-600 600 136"),
                 ("floorDoor_1", "edoor_1"), ("floorDoor_2", "edoor_2"), ("innerdoor", "cabin_door"),
                 ("statusGui1", "elevator_panel")])
    # The elevator opens and shuts its cabin door itself; a touch box round the door would take
    # in the whole cabin, and a rider standing in it would hold the door open so the cabin never
    # left.
    ents.append([("classname", "func_door"), ("name", "cabin_door"), ("origin", "-600 532 56"),
                 ("wait", "3"), ("no_touch", "1")] + DOOR_BOX)
    ents.append([("classname", "func_door"), ("name", "edoor_1"), ("origin", "-600 520 56"),
                 ("wait", "3")] + DOOR_BOX)
    ents.append([("classname", "func_door"), ("name", "edoor_2"), ("origin", "-600 520 184"),
                 ("wait", "3")] + DOOR_BOX)
    ents.append([("classname", "func_static"), ("name", "elevator_panel"), ("origin", "-520 520 64")])
    ents.append([("classname", "func_mover"), ("name", "mover_1"), ("origin", "0 -400 16"),
                 ("mins", "-16 -16 -16"), ("maxs", "16 16 16"), ("snd_move", "mover_move")])
    ents.append([("classname", "func_rotating"), ("name", "rotater_1"), ("origin", "400 -400 64"),
                 ("mins", "-32 -8 -8"), ("maxs", "32 8 8"), ("speed", "90"), ("start_on", "1"),
                 ("neverDormant", "1")])
    ents.append([("classname", "func_bobbing"), ("name", "bobber_1"), ("origin", "-400 -400 200"),
                 ("mins", "-16 -16 -16"), ("maxs", "16 16 16")])
    ents.append([("classname", "func_pendulum"), ("name", "pendulum_1"), ("origin", "600 0 400"),
                 ("mins", "-8 -8 -32"), ("maxs", "8 8 0")])
    ents.append([("classname", "func_conveyor"), ("name", "conveyor_1"), ("origin", "0 600 4"),
                 ("mins", "-64 -128 -4"), ("maxs", "64 128 4"), ("speed", "100"), ("moveAngle", "90")])
    ents.append([("classname", "func_splinepath"), ("name", "path_1"), ("origin", "0 -700 64"),
                 ("curve_path", "5 ( ( 0 -700 64 ) ( 100 -700 64 ) ( 200 -650 64 ) ( 300 -700 64 ) "
                                "( 400 -700 64 ) )")])
    ents.append(mapgen.hall_lamp())
    return ents


def proc_text():
    return mapgen.hall_proc_text()


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
