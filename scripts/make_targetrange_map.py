#!/usr/bin/env python3
"""Writes the targetrange map source and its compiled-map file (".proc"): one closed room of
targets that change the world and the player: a key-value target ("setkv_1") and a toggling
shader-parameter target ("parm_1") on "victim_7"; a colour fade ("fade_1", white over 2 s) on the
black "victim_8"; a launcher ("launcher_1") aimed at the damagable "dmg_9" 256 units in front of
it; an end-of-level target without "nextMap"; and field-of-view, tip, boss, give, ammo-stash (three
"target_null" markers) and influence targets (a light and a static entity with "color_demonic").
Usage: make_targetrange_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

SMALL = [("mins", "-8 -8 -8"), ("maxs", "8 8 8")]


def brushes():
    return mapgen.hall_brushes()


def entities():
    ents = [[("classname", "worldspawn"), ("message", "targetrange")]]
    ents.append(mapgen.location("Target Range", "0 0 64"))
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-768 -768 1"),
                 ("angle", "45")])
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_2"), ("origin", "768 -768 1"),
                 ("angle", "135")])
    ents.extend(mapgen.hall_spawn_spots())
    # Keys and shader parameters written into victim_7.
    ents.append([("classname", "target_setkeyval"), ("name", "setkv_1"), ("origin", "-600 600 300"),
                 ("keyval1", "message;hello"), ("target", "victim_7")])
    ents.append([("classname", "target_setshaderparm"), ("name", "parm_1"), ("origin", "-600 560 300"),
                 ("shaderParm7", "1"), ("toggle", "1"), ("target", "victim_7")])
    ents.append([("classname", "func_static"), ("name", "victim_7"), ("origin", "-600 500 16"),
                 ("solid", "0")] + SMALL)
    # A black static faded to white over two seconds.
    ents.append([("classname", "target_fadeentity"), ("name", "fade_1"), ("origin", "-400 600 300"),
                 ("fadetime", "2"), ("_color", "1 1 1"), ("target", "victim_8")])
    ents.append([("classname", "func_static"), ("name", "victim_8"), ("origin", "-400 500 16"),
                 ("solid", "0"), ("_color", "0 0 0")] + SMALL)
    # The launcher fires along +y at the damagable 256 units in front.
    ents.append([("classname", "target_launchprojectile"), ("name", "launcher_1"), ("origin", "0 200 64"),
                 ("angle", "90"), ("def_projectile", "projectile_bar_rocket"), ("target", "dmg_9")])
    ents.append([("classname", "func_damagable"), ("name", "dmg_9"), ("origin", "0 456 64"),
                 ("health", "100"), ("mins", "-24 -24 -24"), ("maxs", "24 24 24")])
    # Level flow without a next map.
    ents.append([("classname", "target_endlevel"), ("name", "endlevel_1"), ("origin", "200 600 300")])
    # The player's targets, which change no one on a dedicated server.
    ents.append([("classname", "target_setfov"), ("name", "fov_1"), ("origin", "400 600 300"),
                 ("fov", "60"), ("time", "1")])
    ents.append([("classname", "target_tip"), ("name", "tip_1"), ("origin", "400 560 300"),
                 ("text_title", "Range"), ("text_tip", "Shoot the target")])
    ents.append([("classname", "target_bossbattle"), ("name", "boss_1"), ("origin", "400 520 300"),
                 ("target", "dmg_9")])
    ents.append([("classname", "target_give"), ("name", "give_1"), ("origin", "400 480 300"),
                 ("item1", "item_armor_shard")])
    ents.append([("classname", "target_ammostash"), ("name", "stash_1"), ("origin", "600 600 300"),
                 ("def_ammo1", "ammo_shells"), ("target", "mark_1"), ("target2", "mark_2"), ("target3", "mark_3")])
    for i, x in enumerate((560, 600, 640), start=1):
        ents.append([("classname", "target_null"), ("name", "mark_%d" % i), ("origin", "%d 400 16" % x)])
    # The influence gathers its two targets.
    ents.append([("classname", "target_setinfluence"), ("name", "influence_1"), ("origin", "-600 -300 300"),
                 ("targetsOnly", "1"), ("effect_lights", "1"), ("time", "1"), ("flashIn", "0.2"),
                 ("fov", "70"), ("fovTime", "0.5"), ("target", "influence_light"), ("target2", "influence_static")])
    ents.append([("classname", "light"), ("name", "influence_light"), ("origin", "-600 -300 200"),
                 ("light_radius", "300 300 300"), ("color_demonic", "1 0 0")])
    ents.append([("classname", "func_static"), ("name", "influence_static"), ("origin", "-600 -200 16"),
                 ("solid", "0"), ("color_demonic", "1 0 0")] + SMALL)
    ents.append(mapgen.hall_lamp())
    return ents


def proc_text():
    return mapgen.hall_proc_text()


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
