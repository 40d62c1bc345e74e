#!/usr/bin/env python3
"""Writes the tramline map source and its compiled-map file (".proc"): one closed hall holding two
parallel tracks of spline paths ("track_a_01", "track_a_02" and "track_b_01", "track_b_02", 512
units each, joined by their targets), a straight 512-unit "path_1" with a "target_null"
"path_1_end" at its end, a spline mover "train_1" at its start, a marine tram "tram_m" on track a,
a Vornak tram "tram_v" chasing it on track b, a tram gate "tgate_1" with two doors, the healing
station "station_1" between the two deathmatch spots, its panel's two faces 48 units ahead of
each, and the animated test character "anim_1" whose two anims each end by setting "fired" on
the marker "anim_flag" (through the key-value target "anim_seen").
Usage: make_tramline_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

TRACK_LENGTH = 512
HEIGHT = 32
PANEL_MODEL = "models/station/panel"
PANEL_MATERIAL = "textures/station/panel"
PANEL_DEPTH = 8
# A player's first spot is picked at random: whichever it is, the player faces the station.
SPAWN_1 = (-768, 700)
SPAWN_2 = (SPAWN_1[0] + 48 + PANEL_DEPTH + 48, SPAWN_1[1])


def straight(x0, y, length, z=HEIGHT, knots=5):
    points = " ".join("( %d %d %d )" % (x0 + length * i // (knots - 1), y, z) for i in range(knots))
    return "%d ( %s )" % (knots, points)


def track(letter, y):
    ents = []
    for i, x0 in enumerate((-768, -768 + TRACK_LENGTH)):
        name = "track_%s_%02d" % (letter, i + 1)
        ent = [("classname", "func_splinepath"), ("name", name), ("origin", "%d %d %d" % (x0, y, HEIGHT)),
               ("curve_CatmullRomSpline", straight(x0, y, TRACK_LENGTH))]
        if i == 0:
            ent.append(("target", "track_%s_02" % letter))
        ents.append(ent)
    return ents


def brushes():
    return mapgen.hall_brushes()


def entities():
    ents = [[("classname", "worldspawn"), ("message", "tramline"), ("numTramCarTracks", "2")]]
    ents.append(mapgen.location("Tram Station", "0 0 64"))
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_1"),
                 ("origin", "%d %d 1" % SPAWN_1), ("angle", "0")])
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_2"), ("origin", "%d %d 1" % SPAWN_2),
                 ("angle", "180")])
    ents.extend(mapgen.hall_spawn_spots())
    ents += track("a", -200)
    ents += track("b", -400)
    ents.append([("classname", "func_splinepath"), ("name", "path_1"), ("origin", "-400 300 %d" % HEIGHT),
                 ("curve_CatmullRomSpline", straight(-400, 300, TRACK_LENGTH)), ("target", "path_1_end")])
    ents.append([("classname", "target_null"), ("name", "path_1_end"),
                 ("origin", "%d 300 %d" % (-400 + TRACK_LENGTH, HEIGHT))])
    ents.append([("classname", "func_splinemover"), ("name", "train_1"), ("origin", "-400 300 %d" % HEIGHT),
                 ("mins", "-16 -16 -16"), ("maxs", "16 16 16"), ("waitForTrigger", "1")])
    ents.append([("classname", "func_tramcar_marine"), ("name", "tram_m"), ("origin", "-768 -200 %d" % HEIGHT),
                 ("mins", "-32 -16 -16"), ("maxs", "32 16 16"), ("target", "track_a_01"), ("idealTrack", "a"),
                 ("waitForTrigger", "1")])
    ents.append([("classname", "func_tramcar_vornak"), ("name", "tram_v"), ("origin", "-768 -400 %d" % HEIGHT),
                 ("mins", "-32 -16 -16"), ("maxs", "32 16 16"), ("target", "track_b_01"), ("idealTrack", "b"),
                 ("enemy", "tram_m"), ("waitForTrigger", "1")])
    ents.append([("classname", "func_tramgate"), ("name", "tgate_1"), ("origin", "600 0 48"),
                 ("mins", "-8 -8 -8"), ("maxs", "8 8 8")])
    # Straight ahead of both spots' eyes: the box is what a player's look finds, the model gives the GUI.
    ents.append([("classname", "func_healingstation"), ("name", "station_1"),
                 ("origin", "%d %d 0" % (SPAWN_1[0] + 48, SPAWN_1[1])), ("model", PANEL_MODEL),
                 ("mins", "0 -64 0"), ("maxs", "%d 64 128" % PANEL_DEPTH)])
    ents.append([("classname", "func_animate"), ("name", "anim_1"), ("origin", "300 700 1"), ("angle", "180"),
                 ("model", "testchar"), ("num_anims", "2"), ("anim1", "slide"), ("anim2", "still"),
                 ("target", "anim_seen")])
    ents.append([("classname", "target_setkeyval"), ("name", "anim_seen"), ("origin", "300 600 16"),
                 ("keyval", "fired;1"), ("target", "anim_flag")])
    ents.append([("classname", "target_null"), ("name", "anim_flag"), ("origin", "300 500 16")])
    ents.append(mapgen.hall_lamp())
    return ents


def panel_lines(two_sided=False):
    """The panel in the plane x = 0 of its entity, 128 wide along y and 128 tall, facing -x, and
    when two-sided a back face facing +x at x = PANEL_DEPTH; each face's GUI reads left to right
    as seen from its front."""
    faces = [(PANEL_MATERIAL, [(0, 64, 0, 0, 1), (0, -64, 0, 1, 1), (0, -64, 128, 1, 0), (0, 64, 128, 0, 0)])]
    if two_sided:
        x = PANEL_DEPTH
        faces.append((PANEL_MATERIAL, [(x, -64, 0, 0, 1), (x, 64, 0, 1, 1), (x, 64, 128, 1, 0), (x, -64, 128, 0, 0)]))
    return mapgen.named_model_lines(PANEL_MODEL, faces)


def proc_text():
    return mapgen.hall_proc_text() + "\n".join(panel_lines(two_sided=True)) + "\n"


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
