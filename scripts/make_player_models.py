#!/usr/bin/env python3
"""Writes the box room visitor's body into a game folder: an md5mesh of one standing box on a
"origin" joint, the player's size, and still md5anim clips for each animation the player's torso
and legs states play, and def/player_models.def with the "boxroom_player" model declaration the
player models name. The clip lengths set how long each animation plays.
Usage: make_player_models.py OUT"""
import os
import sys

from make_weapon_models import num, write

RATE = 24
FOLDER = "models/players/boxroom"
# The box stands on the origin like the player's bounds (-16 -16 0, 16 16 77), a little inside them.
LOW = (-12.0, -12.0, 0.0)
HIGH = (12.0, 12.0, 72.0)

# Every animation the player's states play, with its length in frames; the rest are one second.
LENGTHS = {"raise": 8, "lower": 8, "fire": 5, "startfire": 3, "reload_start": 6, "reload_loop": 8,
           "reload_end": 6, "jump": 8, "run_jump": 8, "soft_land": 6, "hard_land": 10, "pain": 6,
           "crouch_down": 6, "crouch_up": 6}
ANIMS = ("aim", "cheer", "crouch", "crouch_down", "crouch_up", "crouch_walk", "crouch_walk_backward", "fall",
         "fire", "grab_a", "grab_b", "hard_land", "idle", "jump", "lower", "pain", "raise", "reload",
         "reload_end", "reload_loop", "reload_start", "run_backwards", "run_forward", "run_jump",
         "run_strafe_left", "run_strafe_right", "salute", "soft_land", "startfire", "taunt", "teleport",
         "walk_backwards", "walk_forward", "walk_left", "walk_right")
# The moving clips put a foot down twice a second: the player model's "snd_footstep" is heard only
# through these frames.
STEPS = {name: (1, 13) for name in ANIMS if name.startswith(("walk_", "run_", "crouch_walk")) and name != "run_jump"}


def mesh_text():
    lines = ["MD5Version 10", 'commandline "make_player_models.py"', "", "numJoints 1", "numMeshes 1", "",
             "joints {", '\t"origin"\t-1 ( 0 0 0 ) ( 0 0 0 )', "}", "", "mesh {",
             '\tshader "%s/skin"' % FOLDER]
    # Each face has corners of its own with the whole texture square, so its tangents are defined.
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    square = [(0, 0), (1, 0), (1, 1), (0, 1)]
    verts, tris, weights = [], [], []
    for face in faces:
        base = len(verts)
        for corner, (s, t) in zip(face, square):
            weights.append(tuple(HIGH[k] if (corner >> k) & 1 else LOW[k] for k in range(3)))
            verts.append((s, t, len(weights) - 1))
        tris += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    lines.append("\tnumverts %d" % len(verts))
    lines += ["\tvert %d ( %d %d ) %d 1" % (i, s, t, w) for i, (s, t, w) in enumerate(verts)]
    lines.append("\tnumtris %d" % len(tris))
    lines += ["\ttri %d %d %d %d" % (i, a, b, c) for i, (a, b, c) in enumerate(tris)]
    lines.append("\tnumweights %d" % len(weights))
    lines += ["\tweight %d 0 1 ( %s )" % (i, " ".join(num(v) for v in w)) for i, w in enumerate(weights)]
    lines += ["}", ""]
    return "\n".join(lines)


def clip_text(frames):
    """A still pose of that many frames: nothing animated, only its length matters."""
    lines = ["MD5Version 10", 'commandline "make_player_models.py"', "", "numFrames %d" % frames,
             "numJoints 1", "frameRate %d" % RATE, "numAnimatedComponents 0", "", "hierarchy {",
             '\t"origin"\t-1 0 0', "}", "", "bounds {"]
    lines += ["\t( %s ) ( %s )" % (" ".join(num(v) for v in LOW), " ".join(num(v) for v in HIGH))] * frames
    lines += ["}", "", "baseframe {", "\t( 0 0 0 ) ( 0 0 0 )", "}"]
    for f in range(frames):
        lines += ["", "frame %d {" % f, "}"]
    lines.append("")
    return "\n".join(lines)


def main(out):
    write(os.path.join(out, FOLDER, "body.md5mesh"), mesh_text())
    decls = ["// The box room visitor's body. Made by scripts/make_player_models.py.", "",
             "model boxroom_player {", "\tmesh\t\t%s/body.md5mesh" % FOLDER]
    for name in ANIMS:
        clip = "%s/%s.md5anim" % (FOLDER, name)
        write(os.path.join(out, clip), clip_text(LENGTHS.get(name, RATE)))
        if name in STEPS:
            decls.append("\tanim %s\t\t%s {" % (name, clip))
            decls += ["\t\tframe %d\t\tfootstep" % frame for frame in STEPS[name]]
            decls.append("\t}")
        else:
            decls.append("\tanim %s\t\t%s" % (name, clip))
    decls += ["}", ""]
    write(os.path.join(out, "def", "player_models.def"), "\n".join(decls))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
