#!/usr/bin/env python3
"""Writes the switchyard map source and its compiled-map file (".proc"): one closed room whose
entities react: a count trigger ("count_1", count 3) that removes "victim_1"; a timer ("timer_1",
off) counting twice into "count_2" to remove "victim_2"; a multi trigger ("multi_1") that opens
"door_3"; a damagable ("dmg_1", health 10) that removes "victim_3"; a teleporter ("tele_in",
any toucher) onto "tele_out"; a small mover "victim_4"; a jump pad onto "jump_dest"; a hurt
trigger; a buy zone and a control zone. Triggers and targets carry box volumes ("mins"/"maxs").
Usage: make_switchyard_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

VOLUME = [("mins", "-32 -32 -32"), ("maxs", "32 32 32")]
SMALL = [("mins", "-8 -8 -8"), ("maxs", "8 8 8")]
DOOR_BOX = [("mins", "-32 -4 -48"), ("maxs", "32 4 48")]


def brushes():
    return mapgen.hall_brushes()


def entities():
    ents = [[("classname", "worldspawn"), ("message", "switchyard")]]
    ents.append(mapgen.location("Switchyard", "0 0 64"))
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-768 -768 1"),
                 ("angle", "45")])
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_2"), ("origin", "768 -768 1"),
                 ("angle", "135")])
    ents.extend(mapgen.hall_spawn_spots())
    # Counting: three activations remove victim_1.
    ents.append([("classname", "trigger_count"), ("name", "count_1"), ("origin", "-600 600 600"),
                 ("count", "3"), ("target", "remover_1")])
    ents.append([("classname", "target_remove"), ("name", "remover_1"), ("origin", "-600 560 600"),
                 ("target", "victim_1")])
    ents.append([("classname", "func_static"), ("name", "victim_1"), ("origin", "-600 500 16")] + SMALL)
    # The timer feeds a count of two that removes victim_2.
    ents.append([("classname", "trigger_timer"), ("name", "timer_1"), ("origin", "-400 600 600"),
                 ("wait", "1"), ("random", "0.5"), ("target", "count_2")])
    ents.append([("classname", "trigger_count"), ("name", "count_2"), ("origin", "-400 560 600"),
                 ("count", "2"), ("target", "remover_2")])
    ents.append([("classname", "target_remove"), ("name", "remover_2"), ("origin", "-400 520 600"),
                 ("target", "victim_2")])
    ents.append([("classname", "func_static"), ("name", "victim_2"), ("origin", "-400 500 16")] + SMALL)
    # A multi trigger opens a door.
    ents.append([("classname", "trigger_multiple"), ("name", "multi_1"), ("origin", "-200 600 300"),
                 ("target", "door_3")] + VOLUME)
    ents.append([("classname", "func_door"), ("name", "door_3"), ("origin", "-200 400 48"),
                 ("angle", "0"), ("lip", "8"), ("wait", "-1")] + DOOR_BOX)
    # A damagable that removes victim_3 when it breaks.
    ents.append([("classname", "func_damagable"), ("name", "dmg_1"), ("origin", "0 600 16"),
                 ("health", "10"), ("target", "remover_3")] + SMALL)
    ents.append([("classname", "target_remove"), ("name", "remover_3"), ("origin", "0 560 600"),
                 ("target", "victim_3")])
    ents.append([("classname", "func_static"), ("name", "victim_3"), ("origin", "0 500 16")] + SMALL)
    # A teleporter any toucher passes, onto tele_out.
    ents.append([("classname", "trigger_multiple"), ("name", "tele_in"), ("origin", "300 0 32"),
                 ("anyTouch", "1"), ("target", "tele_out")] + VOLUME)
    ents.append([("classname", "info_player_teleport"), ("name", "tele_out"), ("origin", "600 600 1"),
                 ("angle", "90")])
    ents.append([("classname", "func_mover"), ("name", "victim_4"), ("origin", "200 -300 16"),
                 ("mins", "-16 -16 -16"), ("maxs", "16 16 16")])
    # A jump pad that throws onto a point above and aside.
    ents.append([("classname", "trigger_jumppad"), ("name", "jump_1"), ("origin", "-300 -300 16"),
                 ("target", "jump_dest"), ("mins", "-32 -32 -16"), ("maxs", "32 32 16")])
    ents.append([("classname", "target_null"), ("name", "jump_dest"), ("origin", "-300 -700 100")])
    ents.append([("classname", "trigger_hurt"), ("name", "hurt_1"), ("origin", "0 -300 32")] + VOLUME)
    ents.append([("classname", "trigger_buyzone"), ("name", "buy_1"), ("origin", "-700 -300 32"),
                 ("buyZone", "3")] + VOLUME)
    ents.append([("classname", "trigger_controlzone"), ("name", "zone_1"), ("origin", "700 -300 64"),
                 ("controlZone", "3"), ("requiresDeadZonePowerup", "0"),
                 ("mins", "-64 -64 -64"), ("maxs", "64 64 64")])
    ents.append(mapgen.hall_lamp())
    return ents


def proc_text():
    return mapgen.hall_proc_text()


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
