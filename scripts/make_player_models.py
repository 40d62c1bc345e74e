#!/usr/bin/env python3
"""Writes the players' body into a game folder: a 24-joint humanoid md5mesh the player's size (a
suit mesh in the team's colours and a gear mesh of helmet, gloves and boots, each limb a
tapered block on its joint), md5anim clips of every animation the player's torso and legs states
play (idle sway, walk and run cycles each way, crouch, jump, landings, fire, reload, pain, the
emotes) and a death, def/player_models.def with the "boxroom_player" model declaration (its torso
and legs channels) the player models name, and af/player.af, the articulated figure a dead
body falls as.
Usage: make_player_models.py OUT"""
import math
import os
import sys

from make_weapon_models import num, write

RATE = 24
FOLDER = "models/players/boxroom"
MESH = FOLDER + "/body.md5mesh"
MODEL = "boxroom_player"
FIGURE = "player_body"

# name, parent, model-space position; every rest axis is the identity, arms hanging at the sides.
JOINTS = [
    ("origin", -1, (0, 0, 0)),
    ("Hips", 0, (0, 0, 38)),
    ("Spine", 1, (0, 0, 44)),
    ("Spine1", 2, (0, 0, 50)),
    ("Chest", 3, (0, 0, 56)),
    ("Neck", 4, (0, 0, 63)),
    ("Head", 5, (0, 0, 66)),
    ("Eyelids", 6, (4, 0, 70)),
    ("LClavicle", 4, (0, 3, 61)),
    ("LUpperArm", 8, (0, 10, 61)),
    ("LForearm", 9, (0, 10, 49)),
    ("LHand", 10, (0, 10, 38)),
    ("RClavicle", 4, (0, -3, 61)),
    ("RUpperArm", 12, (0, -10, 61)),
    ("RForearm", 13, (0, -10, 49)),
    ("RHand", 14, (0, -10, 38)),
    ("LThigh", 1, (0, 4.5, 37)),
    ("LCalf", 16, (0, 4.5, 20)),
    ("LFoot", 17, (0, 4.5, 4)),
    ("LToe", 18, (5, 4.5, 1)),
    ("RThigh", 1, (0, -4.5, 37)),
    ("RCalf", 20, (0, -4.5, 20)),
    ("RFoot", 21, (0, -4.5, 4)),
    ("RToe", 22, (5, -4.5, 1)),
]
INDEX = {name: i for i, (name, _, _) in enumerate(JOINTS)}
SUIT = FOLDER + "/skin"
GEAR = FOLDER + "/gear"

# The blocks: joint, mesh, low and high corners in model space. Each block moves with its joint.
BLOCKS = [
    ("Hips", SUIT, (-4.5, -7.5, 34), (4.5, 7.5, 42)),
    ("Spine", SUIT, (-4, -7, 42), (4, 7, 48)),
    ("Spine1", SUIT, (-4.5, -7.5, 48), (4.5, 7.5, 54)),
    ("Chest", SUIT, (-5, -8.5, 54), (5.5, 8.5, 62)),
    ("Chest", GEAR, (-6, -4, 57), (-5, 4, 62)),
    ("Neck", SUIT, (-1.8, -1.8, 61), (1.8, 1.8, 66)),
    ("Head", GEAR, (-4, -3.5, 65), (4, 3.5, 75)),
    ("Eyelids", SUIT, (3.5, -3, 69), (4.6, 3, 72)),
    ("LClavicle", GEAR, (-3, 5, 59), (3, 12, 64)),
    ("LUpperArm", SUIT, (-2, 8, 49), (2, 12, 60)),
    ("LForearm", SUIT, (-1.8, 8.3, 39), (1.8, 11.7, 49)),
    ("LHand", GEAR, (-1.6, 8.5, 33), (1.8, 11.5, 39)),
    ("RClavicle", GEAR, (-3, -12, 59), (3, -5, 64)),
    ("RUpperArm", SUIT, (-2, -12, 49), (2, -8, 60)),
    ("RForearm", SUIT, (-1.8, -11.7, 39), (1.8, -8.3, 49)),
    ("RHand", GEAR, (-1.6, -11.5, 33), (1.8, -8.5, 39)),
    ("LThigh", SUIT, (-2.8, 1.8, 21), (2.8, 7.2, 36)),
    ("LCalf", SUIT, (-2.4, 2.2, 6), (2.4, 6.8, 21)),
    ("LFoot", GEAR, (-2.5, 2, 0), (5, 7, 7)),
    ("LToe", GEAR, (5, 2.2, 0), (8, 6.8, 3)),
    ("RThigh", SUIT, (-2.8, -7.2, 21), (2.8, -1.8, 36)),
    ("RCalf", SUIT, (-2.4, -6.8, 6), (2.4, -2.2, 21)),
    ("RFoot", GEAR, (-2.5, -7, 0), (5, -2, 7)),
    ("RToe", GEAR, (5, -6.8, 0), (8, -2.2, 3)),
]

# The corners of a block's faces, each face with its own vertices and the whole texture square,
# so every face's tangents are defined.
FACES = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]


def mesh_part(shader):
    verts, tris, weights = [], [], []
    for joint, mesh, lo, hi in BLOCKS:
        if mesh != shader:
            continue
        j = INDEX[joint]
        at = JOINTS[j][2]
        # The block's texture spreads over its size: a repeat per 24 units.
        size = [hi[k] - lo[k] for k in range(3)]
        for face in FACES:
            base = len(verts)
            corners = [tuple(hi[k] if (c >> k) & 1 else lo[k] for k in range(3)) for c in face]
            flat = next(k for k in range(3) if corners[0][k] == corners[2][k])
            u, v = [k for k in range(3) if k != flat]
            for corner, (s, t) in zip(corners, SQUARE):
                weights.append((j, tuple(corner[k] - at[k] for k in range(3))))
                verts.append((s * size[u] / 24.0, t * size[v] / 24.0, len(weights) - 1))
            tris += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    lines = ["mesh {", '\tshader "%s"' % shader, "\tnumverts %d" % len(verts)]
    lines += ["\tvert %d ( %s %s ) %d 1" % (i, num(s), num(t), w) for i, (s, t, w) in enumerate(verts)]
    lines.append("\tnumtris %d" % len(tris))
    lines += ["\ttri %d %d %d %d" % (i, a, b, c) for i, (a, b, c) in enumerate(tris)]
    lines.append("\tnumweights %d" % len(weights))
    lines += ["\tweight %d %d 1 ( %s )" % (i, j, " ".join(num(v) for v in o)) for i, (j, o) in enumerate(weights)]
    return lines + ["}", ""]


def mesh_text():
    lines = ["MD5Version 10", 'commandline "make_player_models.py"', "", "numJoints %d" % len(JOINTS),
             "numMeshes 2", "", "joints {"]
    lines += ['\t"%s"\t%d ( %s ) ( 0 0 0 )' % (n, p, " ".join(num(v) for v in pos)) for n, p, pos in JOINTS]
    lines += ["}", ""] + mesh_part(SUIT) + mesh_part(GEAR)
    return "\n".join(lines)


# ---- The clips -------------------------------------------------------------------------------

def quat(pitch=0.0, yaw=0.0, roll=0.0):
    """x, y, z of the rotation by yaw about z, then pitch about y, then roll about x (degrees)."""
    def axis(a, deg):
        h = math.radians(deg) / 2
        q = [0.0, 0.0, 0.0, math.cos(h)]
        q[a] = math.sin(h)
        return q

    def mul(a, b):
        ax, ay, az, aw = a
        bx, by, bz, bw = b
        return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz]
    q = mul(mul(axis(2, yaw), axis(1, pitch)), axis(0, roll))
    if q[3] < 0:
        q = [-c for c in q]
    return q[:3]


def local_offset(i):
    _, parent, pos = JOINTS[i]
    if parent < 0:
        return pos
    return tuple(pos[k] - JOINTS[parent][2][k] for k in range(3))


def clip_text(frames, pose):
    """A clip: pose(phase) gives {joint: (pitch, yaw, roll)} and "Hips" a translation under
    "lift" (x, y, z added to its rest offset). Phase runs 0..1 over the clip, so a cycle's last
    frame is its first again."""
    poses = [pose(f / (frames - 1) if frames > 1 else 0.0) for f in range(frames)]
    rotated = sorted({j for p in poses for j in p if j != "lift"}, key=INDEX.get)
    moves_hips = any("lift" in p for p in poses)
    hierarchy, first, columns = [], 0, []
    for i, (name, parent, _) in enumerate(JOINTS):
        bits = 0
        if name == "Hips" and moves_hips:
            bits |= 7
        if name in rotated:
            bits |= 56
        count = bin(bits).count("1")
        hierarchy.append('\t"%s"\t%d %d %d' % (name, parent, bits, first if count else 0))
        if count:
            columns.append((name, bits))
        first += count
    lines = ["MD5Version 10", 'commandline "make_player_models.py"', "", "numFrames %d" % frames,
             "numJoints %d" % len(JOINTS), "frameRate %d" % RATE, "numAnimatedComponents %d" % first, "",
             "hierarchy {"] + hierarchy + ["}", "", "bounds {"]
    lines += ["\t( -24 -24 0 ) ( 24 24 78 )"] * frames
    lines += ["}", "", "baseframe {"]
    lines += ["\t( %s ) ( 0 0 0 )" % " ".join(num(v) for v in local_offset(i)) for i in range(len(JOINTS))]
    lines.append("}")
    for f, p in enumerate(poses):
        row = []
        for name, bits in columns:
            if bits & 7:
                lift = p.get("lift", (0, 0, 0))
                rest = local_offset(INDEX[name])
                row += [num(rest[k] + lift[k]) for k in range(3)]
            if bits & 56:
                row += [num(v) for v in quat(*p.get(name, (0, 0, 0)))]
        lines += ["", "frame %d {" % f, "\t" + " ".join(row), "}"]
    lines.append("")
    return "\n".join(lines)


def wave(phase, cycles=1.0, offset=0.0):
    return math.sin(2 * math.pi * (phase * cycles + offset))


def arms_ready(extra=0.0):
    """The gun held at the hip: upper arms forward, forearms raised."""
    return {"RUpperArm": (-35 - extra, 0, 0), "RForearm": (-50, 0, 0),
            "LUpperArm": (-40 - extra, 0, 10), "LForearm": (-55, 0, 0)}


def stride(swing, knee, bob, lean, sideways=0.0, backwards=False):
    """A gait cycle: thighs opposed, knees bending on the forward swing, arms opposite the legs."""
    sign = -1.0 if backwards else 1.0

    def pose(p):
        s = wave(p)
        out = arms_ready()
        out.update({
            "LThigh": (-swing * s * sign, 0, sideways * s), "RThigh": (swing * s * sign, 0, -sideways * s),
            "LCalf": (knee * max(0.0, s), 0, 0), "RCalf": (knee * max(0.0, -s), 0, 0),
            "Spine": (lean, 0, 0), "Chest": (0, 4 * s, 0),
            "lift": (0, 0, -bob * abs(wave(p, 1, 0.25))),
        })
        return out
    return pose


def still(extra=None):
    def pose(p):
        out = arms_ready()
        out["Chest"] = (1.5 * wave(p), 0, 0)
        out["Head"] = (0, 3 * wave(p, 1, 0.2), 0)
        out.update(extra or {})
        return out
    return pose


def crouched(p, walk=0.0, backwards=False):
    s = wave(p) * walk * (-1 if backwards else 1)
    out = arms_ready()
    out.update({"LThigh": (-70 - 15 * s, 0, 0), "RThigh": (-70 + 15 * s, 0, 0),
                "LCalf": (100, 0, 0), "RCalf": (100, 0, 0), "LFoot": (-30, 0, 0), "RFoot": (-30, 0, 0),
                "Spine": (20, 0, 0), "lift": (0, 0, -16)})
    return out


def blend(a, b, t):
    """Poses a and b mixed by t (0 gives a)."""
    out = {}
    for key in set(a) | set(b):
        va, vb = a.get(key, (0, 0, 0)), b.get(key, (0, 0, 0))
        out[key] = tuple(x + (y - x) * t for x, y in zip(va, vb))
    return out


def upright(p):
    return still()(p)


def kick(amount, joint="Chest"):
    """A jolt that peaks early and settles back."""
    def pose(p):
        out = still()(0)
        k = math.sin(math.pi * p) * (1 - p)
        out.update(arms_ready(amount * k))
        out[joint] = (-amount * k, 0, 0)
        return out
    return pose


def clips():
    """name -> (frames, pose)."""
    c = {
        "idle": (48, still()),
        "aim": (12, lambda p: blend(still()(p), arms_ready(20), 1.0)),
        "walk_forward": (24, stride(25, 40, 2, 5)),
        "walk_backwards": (24, stride(20, 30, 2, -3, backwards=True)),
        "walk_left": (24, stride(10, 20, 1.5, 3, sideways=15)),
        "walk_right": (24, stride(10, 20, 1.5, 3, sideways=-15)),
        "run_forward": (24, stride(45, 70, 4, 15)),
        "run_backwards": (24, stride(35, 50, 4, -5, backwards=True)),
        "run_strafe_left": (24, stride(15, 35, 3, 8, sideways=25)),
        "run_strafe_right": (24, stride(15, 35, 3, 8, sideways=-25)),
        "crouch": (24, lambda p: crouched(p)),
        "crouch_walk": (24, lambda p: crouched(p, 1.0)),
        "crouch_walk_backward": (24, lambda p: crouched(p, 1.0, True)),
        "crouch_down": (6, lambda p: blend(upright(0), crouched(0), p)),
        "crouch_up": (6, lambda p: blend(crouched(0), upright(0), p)),
        "jump": (8, lambda p: blend(upright(0), {"LThigh": (-50, 0, 0), "RThigh": (-20, 0, 0), "LCalf": (80, 0, 0),
                                                  "RCalf": (40, 0, 0)}, p)),
        "run_jump": (8, lambda p: blend(upright(0), {"LThigh": (-70, 0, 0), "RThigh": (20, 0, 0), "LCalf": (60, 0, 0),
                                                      "RCalf": (70, 0, 0), "Spine": (15, 0, 0)}, p)),
        "fall": (24, lambda p: blend(upright(p), {"LThigh": (-30, 0, 0), "RThigh": (-15, 0, 0), "LCalf": (40, 0, 0),
                                                   "RCalf": (25, 0, 0), "LUpperArm": (0, 0, -40),
                                                   "RUpperArm": (0, 0, 40)}, 0.8)),
        "soft_land": (6, lambda p: blend(crouched(0), upright(0), 0.5 + 0.5 * p)),
        "hard_land": (10, lambda p: blend(crouched(0), upright(0), p * p)),
        "raise": (8, lambda p: blend({"RUpperArm": (10, 0, 0), "LUpperArm": (10, 0, 0)}, upright(0), p)),
        "lower": (8, lambda p: blend(upright(0), {"RUpperArm": (10, 0, 0), "LUpperArm": (10, 0, 0)}, p)),
        "startfire": (3, kick(4)),
        "fire": (5, kick(8)),
        "reload": (24, lambda p: blend(upright(0), {"LUpperArm": (-20, 0, 30), "LForearm": (-100, 0, 0),
                                                     "Head": (20, 0, 0)}, math.sin(math.pi * p))),
        "reload_start": (6, lambda p: blend(upright(0), {"LForearm": (-100, 0, 0), "Head": (20, 0, 0)}, p)),
        "reload_loop": (8, lambda p: blend(upright(0), {"LForearm": (-100 + 20 * wave(p), 0, 0), "Head": (20, 0, 0)},
                                           1.0)),
        "reload_end": (6, lambda p: blend(upright(0), {"LForearm": (-100, 0, 0), "Head": (20, 0, 0)}, 1 - p)),
        "pain": (6, kick(25, "Spine")),
        "teleport": (12, lambda p: still({"LUpperArm": (0, 0, -40 * math.sin(math.pi * p)),
                                          "RUpperArm": (0, 0, 40 * math.sin(math.pi * p))})(p)),
        "grab_a": (12, lambda p: still({"LUpperArm": (-80 * math.sin(math.pi * p), 0, 0)})(p)),
        "grab_b": (12, lambda p: still({"RUpperArm": (-80 * math.sin(math.pi * p), 0, 0)})(p)),
        "salute": (24, lambda p: still({"RUpperArm": (-60 * math.sin(math.pi * p), 0, 45 * math.sin(math.pi * p)),
                                        "RForearm": (-120 * math.sin(math.pi * p), 0, 0)})(p)),
        "cheer": (24, lambda p: still({"LUpperArm": (0, 0, -150 * math.sin(math.pi * p)),
                                       "RUpperArm": (0, 0, 150 * math.sin(math.pi * p))})(p)),
        "taunt": (24, lambda p: still({"Hips": (0, 0, 10 * wave(p, 2)), "Head": (0, 25 * wave(p, 2), 0)})(p)),
        "death": (20, lambda p: blend(upright(0), {"lift": (0, 0, -30), "Spine": (-40, 0, 0), "LCalf": (90, 0, 0),
                                                    "RCalf": (90, 0, 0)}, p)),
        "af_pose": (1, lambda p: {}),
    }
    return c


# The moving clips put a foot down twice a cycle, a cycle a second: the player model's step sounds
# are heard only through these frames.
def steps(name, frames):
    if name.startswith(("walk_", "run_", "crouch_walk")) and name != "run_jump":
        return (1, frames // 2 + 1)
    return ()


# ---- The figure ------------------------------------------------------------------------------

# Body: name, joint, low and high corners in model space, the joints it moves. The pelvis is the
# base body on "origin"; every joint belongs to one body. No two boxes overlap: bodies that start
# inside each other are pushed apart at once, and the dead body leapt up.
AF_BODIES = [
    ("pelvis", "origin", (-4.5, -7.5, 34), (4.5, 7.5, 42), "origin Hips"),
    ("waist", "Spine", (-4, -7, 42.5), (4, 7, 48), "Spine"),
    ("spine", "Spine1", (-4.5, -7.5, 48.5), (4.5, 7.5, 54), "Spine1"),
    ("chest", "Chest", (-5, -8.5, 54.5), (5.5, 8.5, 62), "Chest LClavicle RClavicle"),
    ("head", "Head", (-4, -3.5, 65), (4, 3.5, 75), "*Neck"),
    ("luparm", "LUpperArm", (-2, 9, 49.5), (2, 12.5, 60), "LUpperArm"),
    ("lloarm", "LForearm", (-1.8, 8.3, 34), (1.8, 11.7, 48.5), "*LForearm"),
    ("ruparm", "RUpperArm", (-2, -12.5, 49.5), (2, -9, 60), "RUpperArm"),
    ("rloarm", "RForearm", (-1.8, -11.7, 34), (1.8, -8.3, 48.5), "*RForearm"),
    ("lthigh", "LThigh", (-2.8, 1.8, 21.5), (2.8, 7.2, 33.5), "LThigh"),
    ("lcalf", "LCalf", (-2.4, 2.2, 6.5), (2.4, 6.8, 20.5), "LCalf"),
    ("lfoot", "LFoot", (-2.5, 2, 0), (7, 7, 5.5), "*LFoot"),
    ("rthigh", "RThigh", (-2.8, -7.2, 21.5), (2.8, -1.8, 33.5), "RThigh"),
    ("rcalf", "RCalf", (-2.4, -6.8, 6.5), (2.4, -2.2, 20.5), "RCalf"),
    ("rfoot", "RFoot", (-2.5, -7, 0), (7, -2, 5.5), "*RFoot"),
]
AF_JOINTS = [
    ("ballAndSocketJoint", "waist", "waist", "pelvis", (0, 0, 42.25),
     "pyramidlimit ( 0, 0, 1 ), 60, 40, 90, ( 0, 0, 1 )"),
    ("ballAndSocketJoint", "spine", "spine", "waist", (0, 0, 48.25),
     "pyramidlimit ( 0, 0, 1 ), 60, 40, 90, ( 0, 0, 1 )"),
    ("ballAndSocketJoint", "chest", "chest", "spine", (0, 0, 54.25), "conelimit ( 0, 0, 1 ), 60, ( 0, 0, 1 )"),
    ("universalJoint", "neck", "head", "chest", (0, 0, 63.5),
     "shafts ( 0, 0, 1 ), ( 0, 0, -1 )\n\t\tconelimit ( 0, 0, 1 ), 70"),
    ("ballAndSocketJoint", "lshoulder", "luparm", "chest", (0, 10, 60.5), "conelimit ( 0, 0, -1 ), 120, ( 0, 0, -1 )"),
    ("ballAndSocketJoint", "rshoulder", "ruparm", "chest", (0, -10, 60.5), "conelimit ( 0, 0, -1 ), 120, ( 0, 0, -1 )"),
    ("ballAndSocketJoint", "lelbow", "lloarm", "luparm", (0, 10, 49), "conelimit ( 0, 0, -1 ), 80, ( 0, 0, -1 )"),
    ("ballAndSocketJoint", "relbow", "rloarm", "ruparm", (0, -10, 49), "conelimit ( 0, 0, -1 ), 80, ( 0, 0, -1 )"),
    ("ballAndSocketJoint", "lhip", "lthigh", "pelvis", (0, 4.5, 36.5),
     "pyramidlimit ( 0, 0, -1 ), 120, 60, 90, ( 0, 0, -1 )"),
    ("ballAndSocketJoint", "rhip", "rthigh", "pelvis", (0, -4.5, 36.5),
     "pyramidlimit ( 0, 0, -1 ), 120, 60, 90, ( 0, 0, -1 )"),
    ("hinge", "lknee", "lcalf", "lthigh", (0, 4.5, 21), "axis ( 0, 1, 0 )\n\t\tlimit -45, 100, -90"),
    ("hinge", "rknee", "rcalf", "rthigh", (0, -4.5, 21), "axis ( 0, 1, 0 )\n\t\tlimit -45, 100, -90"),
    ("ballAndSocketJoint", "lankle", "lfoot", "lcalf", (0, 4.5, 5.5), "conelimit ( 1, 0, 0 ), 60, ( 1, 0, 0 )"),
    ("ballAndSocketJoint", "rankle", "rfoot", "rcalf", (0, -4.5, 5.5), "conelimit ( 1, 0, 0 ), 60, ( 1, 0, 0 )"),
]
AF_DENSITY = 0.05


def vec(v):
    return "( %s, %s, %s )" % tuple(num(c) for c in v)


def af_text():
    lines = ["// The players' figure: a dead body falls as these 15 boxes. Made by scripts/make_player_models.py.",
             "", "articulatedFigure %s {" % FIGURE, "\tsettings {", '\t\tmodel "%s"' % MODEL,
             "\t\tfriction 0.01, 0.01, 0.8, 0.5", "\t\tsuspendSpeed 20, 30, 40, 60", "\t\tnoMoveTime 1",
             "\t\tnoMoveTranslation 10", "\t\tnoMoveRotation 10", "\t\tcontents corpse",
             "\t\tclipMask solid, corpse", "\t\tselfCollision 1", "\t}"]
    for name, joint, lo, hi, contained in AF_BODIES:
        centre = [(a + b) / 2 for a, b in zip(lo, hi)]
        half = [(b - a) / 2 for a, b in zip(lo, hi)]
        lines += ["", '\tbody "%s" {' % name, '\t\tjoint "%s"' % joint, "\t\tmod orientation",
                  "\t\tmodel box( %s, %s )" % (vec([-h for h in half]), vec(half)), "\t\torigin %s" % vec(centre),
                  "\t\tdensity %s" % num(AF_DENSITY), '\t\tcontainedJoints "%s"' % contained, "\t}"]
    for kind, name, body1, body2, anchor, rest in AF_JOINTS:
        lines += ["", '\t%s "%s" {' % (kind, name), '\t\tbody1 "%s"' % body1, '\t\tbody2 "%s"' % body2,
                  "\t\tanchor %s" % vec(anchor), "\t\t" + rest, "\t}"]
    return "\n".join(lines + ["}", ""])


def main(out):
    write(os.path.join(out, MESH), mesh_text())
    decls = ["// The players' body. Made by scripts/make_player_models.py.", "",
             "model %s {" % MODEL, "\tmesh\t\t%s" % MESH,
             "\tchannel torso\t\t( *Spine )",
             "\tchannel legs\t\t( origin Hips *LThigh *RThigh )"]
    for name, (frames, pose) in sorted(clips().items()):
        clip = "%s/%s.md5anim" % (FOLDER, name)
        write(os.path.join(out, clip), clip_text(frames, pose))
        frames_down = steps(name, frames)
        if frames_down:
            decls.append("\tanim %s\t\t%s {" % (name, clip))
            decls += ["\t\tframe %d\t\tfootstep" % frame for frame in frames_down]
            decls.append("\t}")
        else:
            decls.append("\tanim %s\t\t%s" % (name, clip))
    decls += ["}", ""]
    write(os.path.join(out, "def", "player_models.def"), "\n".join(decls))
    write(os.path.join(out, "af", "player.af"), af_text())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
