#!/usr/bin/env python3
"""Writes the oddments map source and its compiled-map file (".proc"): one closed room of the small
map entities: an explosion ("explode_1", radius 128) beside the damagable "dmg_10"; the crates
"crate_6" and "crate_7", 150 apart, joined by "spring_1" (rest length 100); the beams "beam_1" to
"beam_2"; radio chatter ("radio_1", 1 s) and a tremor ("quake_1", one shot) that remove their
victims through removers; a shaking model ("shake_1"); a debug jump point, a text, an activator
inside the trigger "multi_2" that removes "victim_13"; a navigation portal, a checkpoint save, a
liquid, and phantom objects ("phantom_1") over two more crates.
Usage: make_oddments_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SMALL = [("mins", "-8 -8 -8"), ("maxs", "8 8 8")]
CRATE = [("mins", "-16 -16 -16"), ("maxs", "16 16 16")]


def brushes():
    return mapgen.hall_brushes()


def victim(name, origin):
    return [("classname", "func_static"), ("name", name), ("origin", origin), ("solid", "0")] + SMALL


def remover(name, origin, target):
    return [("classname", "target_remove"), ("name", name), ("origin", origin), ("target", target)]


def entities():
    ents = [[("classname", "worldspawn"), ("message", "oddments")]]
    ents.append(mapgen.location("Oddments Hall", "0 0 64"))
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-768 -768 1"),
                 ("angle", "45")])
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_2"), ("origin", "768 -768 1"),
                 ("angle", "135")])
    ents.extend(mapgen.hall_spawn_spots())
    # The explosion reaches the damagable 80 units away.
    ents.append([("classname", "func_explosion"), ("name", "explode_1"), ("origin", "-600 600 64"),
                 ("def_damage", "damage_explosion")])
    ents.append([("classname", "func_damagable"), ("name", "dmg_10"), ("origin", "-600 680 64"),
                 ("health", "100"), ("mins", "-24 -24 -24"), ("maxs", "24 24 24")])
    # Two crates 150 apart on a spring 100 long.
    ents.append([("classname", "func_moveable"), ("name", "crate_6"), ("origin", "-300 200 17")] + CRATE)
    ents.append([("classname", "func_moveable"), ("name", "crate_7"), ("origin", "-150 200 17")] + CRATE)
    ents.append([("classname", "func_spring"), ("name", "spring_1"), ("origin", "-225 200 64"),
                 ("ent1", "crate_6"), ("ent2", "crate_7"), ("restlength", "100"), ("constant", "10000")])
    ents.append([("classname", "func_beam"), ("name", "beam_1"), ("origin", "0 600 200"), ("width", "4"),
                 ("target", "beam_2")])
    ents.append([("classname", "func_beam"), ("name", "beam_2"), ("origin", "200 600 200")])
    ents.append([("classname", "func_radiochatter"), ("name", "radio_1"), ("origin", "400 600 300"),
                 ("time", "1"), ("target", "remover_11")])
    ents.append(remover("remover_11", "400 560 300", "victim_11"))
    ents.append(victim("victim_11", "400 500 16"))
    ents.append([("classname", "func_shaking"), ("name", "shake_1"), ("origin", "600 200 64"),
                 ("shake", "5 5 5"), ("period", "1")] + SMALL)
    # A tremor that waits for its activation and goes after its one shot.
    ents.append([("classname", "func_earthorvan"), ("name", "quake_1"), ("origin", "600 600 300"),
                 ("triggered", "1"), ("wait", "0"), ("target", "remover_12")])
    ents.append(remover("remover_12", "600 560 300", "victim_12"))
    ents.append(victim("victim_12", "600 500 16"))
    ents.append([("classname", "debug_jumppoint"), ("name", "jumppoint_1"), ("origin", "0 0 64"), ("angle", "90")])
    ents.append([("classname", "text"), ("name", "text_1"), ("origin", "0 -200 64"), ("text", "oddments")])
    # The activator sits inside the trigger and sets it off in its first frame.
    ents.append([("classname", "trigger_multiple"), ("name", "multi_2"), ("origin", "-600 -300 32"),
                 ("mins", "-32 -32 -32"), ("maxs", "32 32 32"), ("noClient", "1"), ("target", "remover_13")])
    ents.append([("classname", "func_activator"), ("name", "activator_1"), ("origin", "-600 -300 32")])
    ents.append(remover("remover_13", "-600 -360 300", "victim_13"))
    ents.append(victim("victim_13", "-600 -420 16"))
    ents.append([("classname", "func_aas_portal"), ("name", "aasportal_1"), ("origin", "-300 -300 32"),
                 ("mins", "-16 -16 -32"), ("maxs", "16 16 32")])
    ents.append([("classname", "func_savegame"), ("name", "savegame_1"), ("origin", "-300 -600 32")])
    ents.append([("classname", "func_liquid"), ("name", "liquid_1"), ("origin", "300 -600 16"),
                 ("mins", "-32 -32 -16"), ("maxs", "32 32 16")])
    ents.append([("classname", "func_phantom_objects"), ("name", "phantom_1"), ("origin", "300 -300 64"),
                 ("target", "crate_8"), ("target2", "crate_9")])
    ents.append([("classname", "func_moveable"), ("name", "crate_8"), ("origin", "250 -300 17")] + CRATE)
    ents.append([("classname", "func_moveable"), ("name", "crate_9"), ("origin", "350 -300 17")] + CRATE)
    ents.append(mapgen.hall_lamp())
    return ents


def proc_text():
    return mapgen.hall_proc_text()


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
