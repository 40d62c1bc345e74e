#!/usr/bin/env python3
"""Writes the view and world models of the weapon classes into a game folder: per weapon an
md5mesh of the gun's blocks (receiver, grip, sight, barrels) on a "gun" joint and a small box on
each joint its class looks up, held below and right of the view's middle (the world model in the
hand, at its joint), short md5anim clips (one per named animation the class plays: the gun comes
up, goes down, kicks back, dips to reload, sways at rest), def/weapon_models.def with their
"model" declarations and materials/weapon_models.mtr with each gun's bump-mapped skin. The clip
lengths set how long each animation plays; the shooting animations start the weapon's shot sound
and the reloading ones its reload sound.
Usage: make_weapon_models.py OUT"""
import math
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
# only way its clip grows. The nailgun's clasp opens as a clip comes out and closes once the new one
# (or its second half) is in; the napalm gun's cylinders slide to the clip's new level during the
# cycle after each shot and snap to it as the gun comes up.
FRAME_CALLS = {
    "rocketlauncher": {"reload": [(15, "AddToClip")], "reload_empty": [(15, "AddToClip")],
                       "ammo_pickup": [(15, "AddToClip")]},
    "nailgun": {"reload": [(3, "ClaspOpen"), (20, "ClaspClose")], "reload_clip1hold": [(2, "ClaspOpen")],
                "reload_clip2": [(9, "ClaspClose")], "reload_clip1finish": [(5, "ClaspClose")]},
    "napalmgun": {"reload": [(3, "MoveCylinder")], "raise": [(1, "ResetCylinder")]},
}


def num(value):
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


# Each weapon's shape: (length, width, height of its receiver, barrel length, barrel radius,
# barrels side by side, material images). Numbers in units, the gun pointing along x.
SHAPES = {
    "gauntlet": (4.0, 1.6, 1.6, 1.0, 0.5, 1, "hazard"),
    "machinegun": (4.5, 1.0, 1.4, 4.0, 0.25, 1, "metalplate"),
    "shotgun": (5.0, 1.0, 1.2, 5.0, 0.3, 2, "rustymetal"),
    "blaster": (3.0, 0.9, 1.3, 1.5, 0.35, 1, "trim"),
    "hyperblaster": (4.5, 1.2, 1.4, 3.5, 0.3, 3, "tiles_blue"),
    "nailgun": (4.5, 1.4, 1.6, 3.0, 0.3, 2, "diamondplate"),
    "railgun": (5.5, 1.0, 1.2, 6.0, 0.3, 1, "metalplate"),
    "grenadelauncher": (4.0, 1.6, 1.6, 2.5, 0.6, 1, "concrete_red"),
    "napalmgun": (4.5, 1.6, 1.6, 3.0, 0.5, 1, "rustymetal"),
    "rocketlauncher": (5.5, 1.8, 1.8, 3.0, 0.8, 1, "trim"),
    "darkmattergun": (5.0, 2.0, 2.0, 2.0, 0.7, 1, "tiles_blue"),
    "lightninggun": (4.5, 1.2, 1.4, 3.5, 0.25, 3, "metalplate"),
}


def joints_of(extra, hold=HOLD, muzzle=0.0):
    """The root "barrel" at the eye (the animator keeps a root joint at the model's origin), the
    "gun" joint where the gun is held, which the clips move, and the extra joints, each a unit
    further along x, parented to the gun. Each extra box sits on its own joint: a box held away
    from its joint swung round the eye when its class spun the joint (the gauntlet's blade crossed
    the whole view). The "flash" joint sits at the barrels' end, muzzle units ahead of the gun's
    middle, where the shot's flash shows: inside the receiver the gun's own blocks hid it."""
    joints = [("barrel", -1, (0.0, 0.0, 0.0)), ("gun", 0, tuple(hold))]
    for i, name in enumerate(extra):
        ahead = muzzle if name == "flash" and muzzle > 0.0 else float(i + 1)
        joints.append((name, 1, (hold[0] + ahead, hold[1], hold[2])))
    return joints


def muzzle_of(weapon):
    """How far ahead of the gun's middle its barrels end."""
    length, _, _, barrel, _, _, _ = SHAPES[weapon]
    return length / 2 + barrel


def gun_blocks(weapon):
    """The gun's blocks (low, high corners) around its "gun" joint: receiver, grip, sight and the
    barrels. Every block stays behind, right of and below nothing of the eye's: held at HOLD, the
    whole gun keeps to the lower right of the view."""
    length, width, height, barrel, radius, barrels, _ = SHAPES[weapon]
    blocks = [((-length / 2, -width / 2, -height / 2), (length / 2, width / 2, height / 2)),
              ((-length / 2 + 0.3, -width / 3, -height / 2 - 1.5), (-length / 2 + 1.2, width / 3, -height / 2)),
              ((-0.6, -0.2, height / 2), (0.6, 0.2, height / 2 + 0.3))]
    for b in range(barrels):
        y = (b - (barrels - 1) / 2.0) * radius * 2.2
        blocks.append(((length / 2, y - radius, -radius), (length / 2 + barrel, y + radius, radius)))
    return blocks


# The corners of a block's faces: each face has corners of its own, its texture square whole
# across it; a corner shared by faces at right angles had a texture direction of no length on two
# of them, which left the lit boxes' tangents undefined and the boxes all but black.
FACES = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]


def mesh_text(weapon, joints):
    lines = ["MD5Version 10", 'commandline "make_weapon_models.py"', "",
             "numJoints %d" % len(joints), "numMeshes 1", "", "joints {"]
    for name, parent, pos in joints:
        lines.append('\t"%s"\t%d ( %s ) ( 0 0 0 )' % (name, parent, " ".join(num(v) for v in pos)))
    lines += ["}", "", "mesh {", '\tshader "models/weapons/%s/skin"' % weapon]
    verts, tris, weights = [], [], []
    # The gun's blocks on the "gun" joint, then a small box on each extra joint.
    blocks = [(1, lo, hi) for lo, hi in gun_blocks(weapon)]
    blocks += [(j, (-BOX_HALF,) * 3, (BOX_HALF,) * 3) for j in range(2, len(joints))]
    for j, lo, hi in blocks:
        for face in FACES:
            base = len(verts)
            for corner, (s, t) in zip(face, SQUARE):
                offset = tuple(hi[k] if (corner >> k) & 1 else lo[k] for k in range(3))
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


def motion(name):
    """How a clip moves the gun: phase (0..1) -> (x, y, z offset, pitch in degrees)."""
    if name in ("raise",):
        return lambda p: (0.0, 0.0, -5.0 * (1 - p) ** 2, 30.0 * (1 - p) ** 2)
    if name in ("putaway", "lower"):
        return lambda p: (0.0, 0.0, -5.0 * p * p, 30.0 * p * p)
    if "fire" in name or "shoot" in name or "attack" in name:
        return lambda p: (-1.2 * math.sin(math.pi * p) * (1 - p) * 2, 0.0, 0.0, -6.0 * math.sin(math.pi * p) * (1 - p))
    if "reload" in name or "clip" in name or "clasp" in name or name == "ammo_pickup":
        return lambda p: (0.0, 0.0, -1.5 * math.sin(math.pi * p), 12.0 * math.sin(math.pi * p))
    if "idle" in name or name in ("charging", "flashlight"):
        return lambda p: (0.0, 0.0, 0.12 * math.sin(2 * math.pi * p), 0.0)
    return lambda p: (0.0, 0.0, 0.0, 0.0)


def clip_text(joints, frames, name="", world=False):
    """A clip of that many frames moving the "gun" joint as its name says (the world model's
    clips stand still: only their length matters there)."""
    move = (lambda p: (0.0, 0.0, 0.0, 0.0)) if world else motion(name)
    lines = ["MD5Version 10", 'commandline "make_weapon_models.py"', "",
             "numFrames %d" % frames, "numJoints %d" % len(joints), "frameRate %d" % RATE,
             "numAnimatedComponents %d" % (0 if world else 4), "", "hierarchy {"]
    for i, (name_, parent, _) in enumerate(joints):
        bits = 1 | 2 | 4 | 16 if i == 1 and not world else 0
        lines.append('\t"%s"\t%d %d 0' % (name_, parent, bits))
    lines += ["}", "", "bounds {"]
    hold = joints[1][2]
    for _ in range(frames):
        lines.append("\t( %s ) ( %s )" % (" ".join(num(h - 8) for h in hold), " ".join(num(h + 12) for h in hold)))
    lines += ["}", "", "baseframe {"]
    for name_, parent, pos in joints:
        local = pos if parent < 0 else tuple(pos[k] - joints[parent][2][k] for k in range(3))
        lines.append("\t( %s ) ( 0 0 0 )" % " ".join(num(v) for v in local))
    lines.append("}")
    for f in range(frames):
        row = ""
        if not world:
            x, y, z, pitch = move(f / (frames - 1) if frames > 1 else 0.0)
            row = "\t%s %s %s %s" % (num(hold[0] + x), num(hold[1] + y), num(hold[2] + z),
                                     num(math.sin(math.radians(pitch) / 2)))
        lines += ["", "frame %d {" % f] + ([row] if row else []) + ["}"]
    lines.append("")
    return "\n".join(lines)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main(out):
    decls = ["// The weapons' view and world models. Made by scripts/make_weapon_models.py.", ""]
    materials = ["// The weapons' skins, one per weapon over the generated images. Made by",
                 "// scripts/make_weapon_models.py.", ""]
    for weapon, (extra, anims) in WEAPONS.items():
        folder = "models/weapons/%s" % weapon
        lengths = dict(COMMON)
        lengths.update(anims)
        images = "textures/orvan/" + SHAPES[weapon][-1]
        materials += ["models/weapons/%s/skin" % weapon, "{", "\tmetal", "\tdiffusemap\t%s_d" % images,
                      "\tbumpmap\t\t%s_local" % images, "\tspecularmap\t%s_s" % images,
                      "\t{", "\t\tblend\tadd", "\t\tmap\t%s_d" % images, "\t\trgb\t0.15", "\t}", "}", ""]
        # The view model, held below and right of the eye, and the world model, held in the hand
        # at its joint's origin.
        muzzle = muzzle_of(weapon)
        for kind, joints in (("view", joints_of(extra, HOLD, muzzle)),
                             ("world", joints_of(extra, (0.0, 0.0, 0.0), muzzle))):
            world = kind == "world"
            write(os.path.join(out, folder, kind + ".md5mesh"), mesh_text(weapon, joints))
            decls += ["model %smodel_%s {" % (kind, weapon), "\tmesh\t\t%s/%s.md5mesh" % (folder, kind)]
            for name in sorted(lengths):
                clip = "%s/%s%s.md5anim" % (folder, "world_" if world else "", name)
                write(os.path.join(out, clip), clip_text(joints, lengths[name], name, world))
                commands = []
                if name in FIRE_SOUNDS.get(weapon, ()) and not world:
                    commands.append("\t\tframe 1\t\tsound_weapon snd_fire")
                # A clip going out or in: the weapon's "snd_reload", on a channel of its own so a
                # shot's sound plays on.
                if name.startswith("reload") and not world:
                    commands.append("\t\tframe 2\t\tsound_item snd_reload")
                for frame, function in ([] if world else FRAME_CALLS.get(weapon, {}).get(name, [])):
                    commands.append("\t\tframe %d\t\tobject_call %s" % (frame, function))
                if commands:
                    decls += ["\tanim %s\t\t%s {" % (name, clip)] + commands + ["\t}"]
                else:
                    decls.append("\tanim %s\t\t%s" % (name, clip))
            decls += ["}", ""]
    write(os.path.join(out, "def", "weapon_models.def"), "\n".join(decls))
    write(os.path.join(out, "materials", "weapon_models.mtr"), "\n".join(materials))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
