#!/usr/bin/env python3
"""Writes the bodies of the monsters and the vehicles into a game folder: the creature, an
md5mesh on the test character's 24-joint skeleton with a tapered block along every bone, a
hunched head and claws, in a scaled skin (models/monsters/creature.md5mesh), and the creature's
own clips (models/monsters/creature/<name>.md5anim): arms hanging at rest, a walk and a run that
swing arms and legs, an aim that raises the gun arm (with its start and end), blows, pains, a
leap and a fall, and the figure a dead one falls as (af/monster.af: the test character's 15
bodies, which its skeleton shares); per vehicle a model of its own the size of its box
(models/vehicles/<name>.ase): a hull over four wheels or pads, with a cab; and the walker, an
md5mesh on the same skeleton with a cab, legs, feet, gun pods and a sensor head
(models/vehicles/walker.md5mesh), which its gait's clips move. Materials for all go to
materials/monster_models.mtr.
Usage: make_monster_models.py OUT"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_md5_test_data import JOINTS, QX, QY, QZ, TX, TZ, af_text, clip_text  # noqa: E402  (the skeleton)
from make_weapon_models import num, write  # noqa: E402

MESH = "models/monsters/creature.md5mesh"
CLIP_DIR = "models/monsters/creature"
FIGURE = "monster_creature"
SKIN = "models/monsters/creature/skin"
CLAW = "models/monsters/creature/claw"
TESTCHAR_SKIN = "models/md5/testchar/skin"

# How thick each bone's block is (half its width), by the joint it starts at.
THICKNESS = {"Hips": 5.0, "Spine": 5.0, "Spine1": 5.5, "Chest": 6.5, "Neck": 2.0, "LClavicle": 2.5,
             "RClavicle": 2.5, "LUpperArm": 2.2, "RUpperArm": 2.2, "LForearm": 2.0, "RForearm": 2.0,
             "LThigh": 2.8, "RThigh": 2.8, "LCalf": 2.3, "RCalf": 2.3, "LFoot": 1.8, "RFoot": 1.8}
# Joints with a block of their own about them: (half extents, mesh).
ENDS = {"Head": ((4.5, 4.0, 4.0), CLAW), "LHand": ((2.5, 2.5, 1.5), CLAW), "RHand": ((2.5, 2.5, 1.5), CLAW),
        "LToe": ((2.5, 2.0, 1.0), CLAW), "RToe": ((2.5, 2.0, 1.0), CLAW), "Eyelids": ((1.0, 3.0, 0.8), CLAW)}

FACES = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
# The same faces wound the other way, as the ASE models' triangles face.
SIDES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]


def blocks():
    """(joint index, mesh, low, high) in model space: a box along each bone from a joint to its
    first child, and the end blocks."""
    out = []
    for i, (name, parent, pos) in enumerate(JOINTS):
        if name in ENDS:
            half, mesh = ENDS[name]
            out.append((i, mesh, tuple(pos[k] - half[k] for k in range(3)), tuple(pos[k] + half[k] for k in range(3))))
            continue
        child = next((c for c, (_, p, _) in enumerate(JOINTS) if p == i), None)
        if child is None or name not in THICKNESS:
            continue
        end = JOINTS[child][2]
        t = THICKNESS[name]
        lo = tuple(min(pos[k], end[k]) - t for k in range(3))
        hi = tuple(max(pos[k], end[k]) + t for k in range(3))
        out.append((i, SKIN, lo, hi))
    return out


def mesh_part(shader, parts=None):
    verts, tris, weights = [], [], []
    for j, mesh, lo, hi in (blocks() if parts is None else parts):
        if mesh != shader:
            continue
        at = JOINTS[j][2]
        for face in FACES:
            base = len(verts)
            for corner, (s, t) in zip(face, SQUARE):
                point = tuple(hi[k] if (corner >> k) & 1 else lo[k] for k in range(3))
                weights.append((j, tuple(point[k] - at[k] for k in range(3))))
                verts.append((s, t, len(weights) - 1))
            tris += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    lines = ["mesh {", '\tshader "%s"' % shader, "\tnumverts %d" % len(verts)]
    lines += ["\tvert %d ( %d %d ) %d 1" % (i, s, t, w) for i, (s, t, w) in enumerate(verts)]
    lines.append("\tnumtris %d" % len(tris))
    lines += ["\ttri %d %d %d %d" % (i, a, b, c) for i, (a, b, c) in enumerate(tris)]
    lines.append("\tnumweights %d" % len(weights))
    lines += ["\tweight %d %d 1 ( %s )" % (i, j, " ".join(num(v) for v in o)) for i, (j, o) in enumerate(weights)]
    return lines + ["}", ""]


def mesh_text():
    lines = ["MD5Version 10", 'commandline "make_monster_models.py"', "", "numJoints %d" % len(JOINTS),
             "numMeshes 2", "", "joints {"]
    lines += ['\t"%s"\t%d ( %s ) ( 0 0 0 )' % (n, p, " ".join(num(v) for v in pos)) for n, p, pos in JOINTS]
    return "\n".join(lines + ["}", ""] + mesh_part(SKIN) + mesh_part(CLAW))


# ---- The creature's clips ---------------------------------------------------------------------

def quat(axis, degrees):
    """(x, y, z, w) of a turn about a unit axis, counter-clockwise looking down the axis: a clip's
    quaternion turns its joint the other way round, so the angle is taken negated."""
    half = -math.radians(degrees) / 2
    return tuple(a * math.sin(half) for a in axis) + (math.cos(half),)


def mul(a, b):
    """The turn b, then a (both in the parent's frame)."""
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def stored(q):
    """The three components a clip keeps: its reader makes w from them, never below 0."""
    return list(q[:3]) if q[3] >= 0 else [-v for v in q[:3]]


X_AXIS, Y_AXIS, Z_AXIS = (1, 0, 0), (0, 1, 0), (0, 0, 1)
HANG = 80   # degrees an arm turns down from the rest pose, where the arms stand out sideways


def arm(side, swing=0.0, raise_=0.0, spread=0.0):
    """An upper arm hanging (side +1 left, -1 right), swung forward by swing degrees, raised
    toward the front by raise_ degrees (90 points it ahead) and spread sideways."""
    down = quat(X_AXIS, -side * (HANG - spread))
    q = mul(quat(Y_AXIS, -swing), down)
    if raise_:
        q = mul(quat(Y_AXIS, -raise_), q)
    return q


def wave(f, frames, amplitude, phase=0.0):
    return amplitude * math.sin(2 * math.pi * f / (frames - 1) + phase)


def ease(f, frames):
    """0 at the first frame to 1 at the last, smoothly."""
    t = f / (frames - 1)
    return t * t * (3 - 2 * t)


def clip(frames, pose, root=None, hips=None):
    """A clip whose joints are posed each frame by pose(f) -> {joint: quaternion}; root(f) gives
    the origin's x when it moves, hips(f) the hips' height when they drop."""
    channels = {}
    for name in pose(0):
        channels[name] = (QX | QY | QZ, (lambda n: lambda f: stored(pose(f)[n]))(name))
    if root is not None:
        channels["origin"] = (TX, lambda f: [root(f)])
    if hips is not None:
        channels["Hips"] = (TZ | QX | QY | QZ, lambda f: [hips(f)] + stored(pose(f)["Hips"]))
    return clip_text(frames, channels)


def rest(f=0, **arms):
    """The standing pose: both arms hanging, the rest of the body as built."""
    left = arms.get("left", {})
    right = arms.get("right", {})
    return {"LUpperArm": arm(1, **left), "RUpperArm": arm(-1, **right),
            "Chest": quat(X_AXIS, 0.0), "Spine": quat(Y_AXIS, 0.0),
            "LThigh": quat(Y_AXIS, 0.0), "RThigh": quat(Y_AXIS, 0.0), "Hips": quat(X_AXIS, 0.0)}


def posed(base, **turns):
    out = dict(base)
    out.update(turns)
    return out


def gait(frames, legs, arms_, lean, distance):
    def pose(f):
        return posed(rest(left={"swing": wave(f, frames, arms_, math.pi)}, right={"swing": wave(f, frames, arms_)}),
                     LThigh=quat(Y_AXIS, wave(f, frames, legs)), RThigh=quat(Y_AXIS, wave(f, frames, legs, math.pi)),
                     Spine=quat(Y_AXIS, lean))
    return clip(frames, pose, lambda f: distance * f / (frames - 1))


def aim(frames, start, end, recoil=0.0):
    """The gun arm (the right) raised from start to end of the way ahead, kicking back by recoil."""
    def pose(f):
        t = ease(f, frames) if start != end else 1.0
        kick = recoil * math.sin(math.pi * f / (frames - 1)) if recoil else 0.0
        return rest(right={"raise_": 90 * (start + (end - start) * t) - kick})
    return clip(frames, pose)


def melee(frames):
    """Both arms drawn back, then swung down ahead."""
    def pose(f):
        swing = -40 + 150 * ease(f, frames)
        return posed(rest(left={"raise_": swing}, right={"raise_": swing}),
                     Spine=quat(Y_AXIS, 15 * math.sin(math.pi * f / (frames - 1))))
    return clip(frames, pose)


def pain(frames, axis, degrees):
    def pose(f):
        bend = degrees * math.sin(math.pi * f / (frames - 1))
        return posed(rest(left={"spread": bend / 2}, right={"spread": bend / 2}), Spine=quat(axis, bend))
    return clip(frames, pose)


def death(frames):
    """The hips fall and the body tips over backwards, the arms flung out."""
    def pose(f):
        t = ease(f, frames)
        return posed(rest(left={"spread": 60 * t}, right={"spread": 60 * t}), Hips=quat(Y_AXIS, -90 * t))
    return clip(frames, pose, hips=lambda f: JOINTS[1][2][2] - 30.0 * ease(f, frames))


def leap(frames):
    def pose(f):
        return posed(rest(left={"raise_": 70}, right={"raise_": 70}),
                     LThigh=quat(Y_AXIS, -30), RThigh=quat(Y_AXIS, 20))
    return clip(frames, pose, lambda f: 40.0 * f / (frames - 1))


def creature_clips():
    """Name -> clip text."""
    return {
        "idle": clip(33, lambda f: posed(rest(left={"spread": wave(f, 33, 4)}, right={"spread": wave(f, 33, 4)}),
                                         Chest=quat(X_AXIS, wave(f, 33, 3)))),
        "stand": clip(5, lambda f: rest()),
        "walk": gait(25, 25, 25, 5, 48),
        "run": gait(17, 40, 40, 15, 96),
        "aim_start": aim(7, 0.0, 1.0),
        "aim": aim(9, 1.0, 1.0, recoil=20),
        "aim_end": aim(7, 1.0, 0.0),
        "melee": melee(9),
        "pain": pain(9, Y_AXIS, -25),
        "pain_big": pain(13, Z_AXIS, 30),
        "leap": leap(11),
        "death": death(21),
        # The pose the figure's bodies are laid out in: the mesh as built.
        "af_pose": clip_text(1, {}),
    }
# ---- The walker: an md5mesh on the same skeleton ---------------------------------------------

WALKER_MESH = "models/vehicles/walker.md5mesh"
WALKER_HULL = "models/vehicles/walker/hull"
WALKER_TRIM = "models/vehicles/walker/trim"
# The walker's parts, each a block rigid on one joint: (joint, mesh, low, high) in model space.
# A cab over the hips, thick legs down to broad feet, a gun pod on each arm and a sensor head,
# so that the gait's clips move it as one machine.
WALKER_PARTS = [
    ("Spine1", WALKER_HULL, (-14, -13, 38), (14, 13, 62)),
    ("Chest", WALKER_TRIM, (-10, -9, 62), (8, 9, 66)),
    ("Head", WALKER_TRIM, (2, -6, 64), (16, 6, 72)),
    ("LThigh", WALKER_HULL, (-5, 10, 20), (5, 18, 40)),
    ("RThigh", WALKER_HULL, (-5, -18, 20), (5, -10, 40)),
    ("LCalf", WALKER_TRIM, (-4, 11, 3), (4, 17, 22)),
    ("RCalf", WALKER_TRIM, (-4, -17, 3), (4, -11, 22)),
    ("LFoot", WALKER_HULL, (-8, 8, 0), (10, 20, 4)),
    ("RFoot", WALKER_HULL, (-8, -20, 0), (10, -8, 4)),
    ("LUpperArm", WALKER_TRIM, (-5, 13, 50), (5, 19, 60)),
    ("RUpperArm", WALKER_TRIM, (-5, -19, 50), (5, -13, 60)),
    ("LForearm", WALKER_HULL, (-4, 19, 52), (22, 25, 58)),
    ("RForearm", WALKER_HULL, (-4, -25, 52), (22, -19, 58)),
]


def walker_parts():
    index = {name: i for i, (name, _, _) in enumerate(JOINTS)}
    return [(index[j], mesh, lo, hi) for j, mesh, lo, hi in WALKER_PARTS]


def walker_mesh_text():
    lines = ["MD5Version 10", 'commandline "make_monster_models.py"', "", "numJoints %d" % len(JOINTS),
             "numMeshes 2", "", "joints {"]
    lines += ['\t"%s"\t%d ( %s ) ( 0 0 0 )' % (n, p, " ".join(num(v) for v in pos)) for n, p, pos in JOINTS]
    parts = walker_parts()
    return "\n".join(lines + ["}", ""] + mesh_part(WALKER_HULL, parts) + mesh_part(WALKER_TRIM, parts))


# ---- The vehicles: ASE models of boxes ------------------------------------------------------

# name -> (mins, maxs of its box, wheel kind, hull images, trim images)
VEHICLES = {
    "buggy": ((-48, -32, 0), (48, 32, 40), "wheels", "vehicle", "hazard"),
    "hover": ((-32, -32, 0), (32, 32, 32), "pads", "metalplate_dark", "trim"),
    "convoy": ((-48, -32, 0), (48, 32, 40), "pads", "rustymetal", "hazard"),
    "rail": ((-32, -24, 0), (32, 24, 32), "wheels", "diamondplate", "trim"),
}


def vehicle_boxes(mins, maxs, kind):
    """(low, high, material slot) of the parts: the hull above the running gear, the cab on its
    back half, and four wheels or pads at the corners."""
    (x0, y0, z0), (x1, y1, z1) = mins, maxs
    h = z1 - z0
    gear = h * 0.3
    boxes = [((x0, y0, z0 + gear), (x1, y1, z0 + h * 0.65), 0),
             ((x0 + (x1 - x0) * 0.1, y0 + 4, z0 + h * 0.65), (x0 + (x1 - x0) * 0.55, y1 - 4, z1), 1)]
    r = gear
    for cx in (x0 + r, x1 - r):
        for side in (y0, y1 - r * 0.8):
            if kind == "wheels":
                boxes.append(((cx - r, side, z0), (cx + r, side + r * 0.8, z0 + gear * 1.6), 1))
            else:
                boxes.append(((cx - r, side, z0 + gear * 0.3), (cx + r, side + r * 0.8, z0 + gear), 1))
    return boxes


def ase_text(name, boxes, materials):
    """An ASE model of the boxes, each face with its own corners and the whole texture square."""
    lines = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "make_monster_models.py"', "*MATERIAL_LIST {",
             "\t*MATERIAL_COUNT %d" % len(materials)]
    for i, material in enumerate(materials):
        # The material is named by the bitmap's path below the game folder, less its extension.
        lines += ["\t*MATERIAL %d {" % i, '\t\t*MATERIAL_NAME "%s"' % material, "\t\t*MAP_DIFFUSE {",
                  '\t\t\t*BITMAP "//orvan/zvbase/%s.tga"' % material, "\t\t}", "\t}"]
    lines.append("}")
    for b, (lo, hi, slot) in enumerate(boxes):
        verts = [tuple(hi[k] if (c >> k) & 1 else lo[k] for k in range(3)) for c in range(8)]
        size = [hi[k] - lo[k] for k in range(3)]
        lines += ["*GEOMOBJECT {", '\t*NODE_NAME "%s_%d"' % (name, b), "\t*NODE_TM {",
                  "\t\t*TM_ROW0 1.0000 0.0000 0.0000", "\t\t*TM_ROW1 0.0000 1.0000 0.0000",
                  "\t\t*TM_ROW2 0.0000 0.0000 1.0000", "\t\t*TM_ROW3 0.0000 0.0000 0.0000", "\t}",
                  "\t*MESH {", "\t\t*TIMEVALUE 0",
                  "\t\t*MESH_NUMVERTEX 24", "\t\t*MESH_NUMFACES 12", "\t\t*MESH_VERTEX_LIST {"]
        corners = []
        for face in SIDES:
            corners += [verts[c] for c in face]
        lines += ["\t\t\t*MESH_VERTEX %d\t%s" % (i, "\t".join("%.4f" % v for v in p)) for i, p in enumerate(corners)]
        lines += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
        faces = []
        for f in range(6):
            faces += [(4 * f, 4 * f + 1, 4 * f + 2), (4 * f, 4 * f + 2, 4 * f + 3)]
        lines += ["\t\t\t*MESH_FACE %d:\tA: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0"
                  % (i, a, b_, c) for i, (a, b_, c) in enumerate(faces)]
        lines += ["\t\t}", "\t\t*MESH_NUMTVERTEX 24", "\t\t*MESH_TVERTLIST {"]
        tverts = []
        for f, face in enumerate(SIDES):
            flat = next(k for k in range(3) if all(verts[c][k] == verts[face[0]][k] for c in face))
            u, v = [k for k in range(3) if k != flat]
            tverts += [(s * size[u] / 32.0, 1.0 - t * size[v] / 32.0) for s, t in SQUARE]
        lines += ["\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (i, s, t) for i, (s, t) in enumerate(tverts)]
        lines += ["\t\t}", "\t\t*MESH_NUMTVFACES 12", "\t\t*MESH_TFACELIST {"]
        lines += ["\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, a, b_, c) for i, (a, b_, c) in enumerate(faces)]
        lines += ["\t\t}", "\t}", "\t*MATERIAL_REF %d" % slot, "}"]
    return "\n".join(lines) + "\n"


def material(name, images):
    return ["%s" % name, "{", "\tmetal", "\tdiffusemap\ttextures/orvan/%s_d" % images,
            "\tbumpmap\t\ttextures/orvan/%s_local" % images, "\tspecularmap\ttextures/orvan/%s_s" % images,
            "\t{", "\t\tblend\tadd", "\t\tmap\ttextures/orvan/%s_d" % images, "\t\trgb\t0.15", "\t}", "}", ""]


def main(out):
    write(os.path.join(out, MESH), mesh_text())
    for name, text in creature_clips().items():
        write(os.path.join(out, CLIP_DIR, name + ".md5anim"), text)
    figure = af_text().replace("// The test character's ragdoll.", "// The monsters' figure. Made by scripts/make_monster_models.py.")
    figure = figure.replace("articulatedFigure testchar {", "articulatedFigure %s {" % FIGURE)
    write(os.path.join(out, "af", "monster.af"), figure.replace('model "testchar"', 'model "monster_testmodel"'))
    mtr = ["// The monsters' and vehicles' skins over the generated images. Made by",
           "// scripts/make_monster_models.py.", ""]
    # The test character's own skin too: the walker and the drop pod stand on its mesh.
    mtr += material(SKIN, "creature") + material(CLAW, "gunmetal") + material(TESTCHAR_SKIN, "vehicle")
    write(os.path.join(out, WALKER_MESH), walker_mesh_text())
    mtr += material(WALKER_HULL, "vehicle") + material(WALKER_TRIM, "hazard")
    for name, (mins, maxs, kind, hull, trim) in VEHICLES.items():
        names = ["models/vehicles/%s/hull" % name, "models/vehicles/%s/trim" % name]
        boxes = vehicle_boxes(mins, maxs, kind)
        write(os.path.join(out, "models/vehicles/%s.ase" % name), ase_text(name, boxes, names))
        mtr += material(names[0], hull) + material(names[1], trim)
    write(os.path.join(out, "materials", "monster_models.mtr"), "\n".join(mtr))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
