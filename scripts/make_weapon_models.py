#!/usr/bin/env python3
"""Writes the view models of the weapon classes into a game folder: per weapon a small md5mesh
(a box per joint, the joints its class looks up, held below and right of the view's middle) and
short md5anim clips (still poses of a few frames, one per named animation the class plays), and
def/weapon_models.def with their "model" declarations. The clip lengths set how long each animation
plays; the shooting animations start the weapon's shot sound.
Usage: make_weapon_models.py OUT"""
import os
import sys

RATE = 24
BOX_HALF = 0.5
# Where the boxes sit from the view model's origin, the eye (forward, left, up): below and right
# of the crosshair, as a gun is held. Boxes at the eye itself filled the middle of the view.
HOLD = (8.0, -4.0, -4.0)

# Common animations of every weapon and their lengths in frames.
COMMON = {"raise": 8, "putaway": 8, "idle": 25, "fire": 5, "reload": 25}

# name -> (extra joints, animations beyond or replacing the common ones)
WEAPONS = {
    "machinegun": (["flash", "eject", "flashlight"], {"fire": 3, "flashlight": 8}),
    "shotgun": (["flash", "eject"], {"fire": 12, "reload_start": 6, "reload_loop": 8, "reload_end": 6,
                                     "reload_clip": 20}),
    "blaster": (["flash", "flashlight"], {"fire": 6, "chargedfire": 8, "charging": 25, "flashlight": 8}),
    "hyperblaster": (["flash", "battery"], {"fire": 3}),
    "nailgun": (["flash", "drum", "pins", "steamRight", "steamLeft"],
                {"spinup": 8, "spindown": 8, "fire_slow": 6, "fire_fast": 6, "spinempty": 12,
                 "reload_clip1hold": 12, "reload_clip2": 12, "reload_clip1finish": 8,
                 "clasp_open": 4, "clasp_1clip": 4, "clasp_2clip": 4}),
    "railgun": (["flash"], {"fire": 20}),
    "grenadelauncher": (["flash"], {"fire": 10, "fire_empty": 10, "idle_empty": 25}),
    "napalmgun": (["flash", "cyl0", "cyl1", "cyl2", "cyl3", "cyl4"],
                  {"fire": 12, "altidle": 25, "reload_empty": 30}),
    "gauntlet": (["center"], {"lower": 8, "attack_start": 4, "attack_loop": 10, "attack_end": 4}),
    "rocketlauncher": (["flash"], {"fire": 10, "reload": 20, "reload_empty": 20, "ammo_pickup": 20,
                                   "idle_empty": 25}),
    "darkmattergun": (["flash", "core"], {"fire": 12, "reload": 30}),
    "lightninggun": (["flash", "spire_1"], {"shoot_start": 4, "shoot_loop": 6, "shoot_end": 4}),
}

# The animations that start a shot's sound ("snd_fire" of the weapon's definition) on the weapon
# channel at their first frame. The nailgun's and the lightning gun's classes start theirs.
FIRE_SOUNDS = {
    "machinegun": ("fire",), "shotgun": ("fire",), "blaster": ("fire", "chargedfire"),
    "hyperblaster": ("fire",), "railgun": ("fire",), "grenadelauncher": ("fire", "fire_empty"),
    "napalmgun": ("fire",), "rocketlauncher": ("fire",), "darkmattergun": ("fire",),
}

# Frame commands that call a state function of the weapon's class through the view weapon: the
# rocket launcher's reload animations each load one rocket a little before they end, which is the
# only way its clip grows.
FRAME_CALLS = {
    "rocketlauncher": {"reload": (15, "AddToClip"), "reload_empty": (15, "AddToClip"),
                       "ammo_pickup": (15, "AddToClip")},
}


def num(value):
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def joints_of(extra):
    """The root "barrel" at the eye (the animator keeps a root joint at the model's origin) and the
    extra joints where the gun is held, each a unit further along x, parented to the root. Each
    extra box sits on its own joint: a box held away from its joint swung round the eye when its
    class spun the joint (the gauntlet's blade crossed the whole view)."""
    joints = [("barrel", -1, (0.0, 0.0, 0.0))]
    for i, name in enumerate(extra):
        joints.append((name, 0, (HOLD[0] + float(i + 1), HOLD[1], HOLD[2])))
    return joints


def mesh_text(weapon, joints):
    lines = ["MD5Version 10", 'commandline "make_weapon_models.py"', "",
             "numJoints %d" % len(joints), "numMeshes 1", "", "joints {"]
    for name, parent, pos in joints:
        lines.append('\t"%s"\t%d ( %s ) ( 0 0 0 )' % (name, parent, " ".join(num(v) for v in pos)))
    lines += ["}", "", "mesh {", '\tshader "models/weapons/%s/skin"' % weapon]
    verts, tris, weights = [], [], []
    # Each face has corners of its own, its texture square whole across it: a corner shared by
    # faces at right angles had a texture direction of no length on two of them, which left the
    # lit boxes' tangents undefined and the boxes all but black.
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    square = [(0, 0), (1, 0), (1, 1), (0, 1)]
    for j in range(len(joints)):
        for face in faces:
            base = len(verts)
            for corner, (s, t) in zip(face, square):
                # The root's box is held away from it; the others sit on their joints.
                held = HOLD if j == 0 else (0.0, 0.0, 0.0)
                offset = tuple((BOX_HALF if (corner >> k) & 1 else -BOX_HALF) + held[k] for k in range(3))
                weights.append((j, offset))
                verts.append((s, t, len(weights) - 1))
            tris.append((base, base + 1, base + 2))
            tris.append((base, base + 2, base + 3))
    lines.append("\tnumverts %d" % len(verts))
    for i, (s, t, w) in enumerate(verts):
        lines.append("\tvert %d ( %d %d ) %d 1" % (i, s, t, w))
    lines.append("\tnumtris %d" % len(tris))
    for i, (a, b, c) in enumerate(tris):
        lines.append("\ttri %d %d %d %d" % (i, a, b, c))
    lines.append("\tnumweights %d" % len(weights))
    for i, (j, offset) in enumerate(weights):
        lines.append("\tweight %d %d 1 ( %s )" % (i, j, " ".join(num(v) for v in offset)))
    lines += ["}", ""]
    return "\n".join(lines)


def clip_text(joints, frames):
    """A still pose of that many frames: nothing animated, only its length matters."""
    lines = ["MD5Version 10", 'commandline "make_weapon_models.py"', "",
             "numFrames %d" % frames, "numJoints %d" % len(joints), "frameRate %d" % RATE,
             "numAnimatedComponents 0", "", "hierarchy {"]
    for name, parent, _ in joints:
        lines.append('\t"%s"\t%d 0 0' % (name, parent))
    lines += ["}", "", "bounds {"]
    for _ in range(frames):
        lines.append("\t( %s ) ( %s %s %s )" % (" ".join(num(h - 1) for h in HOLD), num(len(joints) + 1 + HOLD[0]),
                                                  num(1 + HOLD[1]), num(1 + HOLD[2])))
    lines += ["}", "", "baseframe {"]
    for name, parent, pos in joints:
        local = pos if parent < 0 else tuple(pos[k] - joints[parent][2][k] for k in range(3))
        lines.append("\t( %s ) ( 0 0 0 )" % " ".join(num(v) for v in local))
    lines.append("}")
    for f in range(frames):
        lines += ["", "frame %d {" % f, "}"]
    lines.append("")
    return "\n".join(lines)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main(out):
    decls = ["// The weapon classes' view models. Made by scripts/make_weapon_models.py.", ""]
    for weapon, (extra, anims) in WEAPONS.items():
        folder = "models/weapons/%s" % weapon
        joints = joints_of(extra)
        write(os.path.join(out, folder, "view.md5mesh"), mesh_text(weapon, joints))
        lengths = dict(COMMON)
        lengths.update(anims)
        decls += ["model viewmodel_%s {" % weapon, "\tmesh\t\t%s/view.md5mesh" % folder]
        for name in sorted(lengths):
            clip = "%s/%s.md5anim" % (folder, name)
            write(os.path.join(out, clip), clip_text(joints, lengths[name]))
            commands = []
            if name in FIRE_SOUNDS.get(weapon, ()):
                commands.append("\t\tframe 1\t\tsound_weapon snd_fire")
            if name in FRAME_CALLS.get(weapon, {}):
                frame, function = FRAME_CALLS[weapon][name]
                commands.append("\t\tframe %d\t\tobject_call %s" % (frame, function))
            if commands:
                decls += ["\tanim %s\t\t%s {" % (name, clip)] + commands + ["\t}"]
            else:
                decls.append("\tanim %s\t\t%s" % (name, clip))
        decls += ["}", ""]
    write(os.path.join(out, "def", "weapon_models.def"), "\n".join(decls))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
