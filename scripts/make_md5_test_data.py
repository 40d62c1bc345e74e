#!/usr/bin/env python3
"""Writes the test character and its map into a game folder: a 24-joint biped md5mesh (a box of
triangles per joint), its md5anim clips (idle, walk, run, fire, pain1, pain2, death, a one-frame
af_pose, a clip with no animated components and one with only x root motion), the "model"
declaration with its channels, anims, options and a frame command of every kind, an inheriting
definition, an entity definition using it, a script with the function its "call" commands run,
the 15-body ragdoll declaration (af/testchar.af), the viseme file of its face
(lipsync/testchar.viseme), the walker's and drop pod's model over the same mesh with the gait's
anims,
and the box room with one animated entity cycling "walk".
Usage: make_md5_test_data.py OUT"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boxroom_map as boxroom  # noqa: E402
import make_boxroom_proc as boxroom_proc  # noqa: E402
import mapgen  # noqa: E402

MODEL_DIR = "models/md5/testchar"
MESH = MODEL_DIR + "/testchar.md5mesh"
RATE = 24

# The biped: name, parent, model-space position. Every joint's rest axis is the identity, so a
# joint's offset from its parent is the difference of the two positions.
JOINTS = [
    ("origin", -1, (0, 0, 0)),
    ("Hips", 0, (0, 0, 40)),
    ("Spine", 1, (0, 0, 46)),
    ("Spine1", 2, (0, 0, 52)),
    ("Chest", 3, (0, 0, 58)),
    ("Neck", 4, (0, 0, 64)),
    ("Head", 5, (0, 0, 70)),
    ("Eyelids", 6, (3, 0, 72)),
    ("LClavicle", 4, (0, 4, 62)),
    ("LUpperArm", 8, (0, 9, 62)),
    ("LForearm", 9, (0, 19, 62)),
    ("LHand", 10, (0, 28, 62)),
    ("RClavicle", 4, (0, -4, 62)),
    ("RUpperArm", 12, (0, -9, 62)),
    ("RForearm", 13, (0, -19, 62)),
    ("RHand", 14, (0, -28, 62)),
    ("LThigh", 1, (0, 5, 38)),
    ("LCalf", 16, (0, 5, 20)),
    ("LFoot", 17, (0, 5, 3)),
    ("LToe", 18, (5, 5, 1)),
    ("RThigh", 1, (0, -5, 38)),
    ("RCalf", 20, (0, -5, 20)),
    ("RFoot", 21, (0, -5, 3)),
    ("RToe", 22, (5, -5, 1)),
]
JOINT_INDEX = {name: i for i, (name, _, _) in enumerate(JOINTS)}
BOX_HALF = 1.5   # half the edge of each joint's box

# Component bits of a joint in a clip.
TX, TY, TZ, QX, QY, QZ = 1, 2, 4, 8, 16, 32


def num(value):
    return mapgen.number(round(value, 6))


def local_offset(index):
    _, parent, pos = JOINTS[index]
    if parent < 0:
        return pos
    ppos = JOINTS[parent][2]
    return tuple(pos[k] - ppos[k] for k in range(3))


# ---- The mesh --------------------------------------------------------------------------------

def mesh_text():
    lines = ["MD5Version 10", 'commandline "make_md5_test_data.py"', "",
             "numJoints %d" % len(JOINTS), "numMeshes 1", "", "joints {"]
    for name, parent, pos in JOINTS:
        lines.append('\t"%s"\t%d ( %s ) ( 0 0 0 )' % (name, parent, " ".join(num(v) for v in pos)))
    lines += ["}", "", "mesh {", '\tshader "models/md5/testchar/skin"']
    verts, tris, weights = [], [], []
    # Eight weights per joint, one at each corner of its box, fully weighted to the joint; each
    # face has vertices of its own over them with the whole texture square. Vertices shared by
    # faces at right angles gave some faces a texture direction of no length, so their tangents
    # were undefined and the lit boxes drawn black.
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    square = [(0, 0), (1, 0), (1, 1), (0, 1)]
    for j in range(len(JOINTS)):
        first_weight = len(weights)
        for c in range(8):
            weights.append((j, tuple(BOX_HALF if (c >> k) & 1 else -BOX_HALF for k in range(3))))
        for face in faces:
            base = len(verts)
            for corner, (s, t) in zip(face, square):
                verts.append((s, t, first_weight + corner))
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


# ---- The clips -------------------------------------------------------------------------------

def clip_text(num_frames, channels):
    """A clip of the biped: channels maps a joint name to (bits, function(frame) -> values)."""
    hierarchy, first = [], 0
    animated = []
    for i, (name, parent, _) in enumerate(JOINTS):
        bits, values = channels.get(name, (0, None))
        count = bin(bits).count("1")
        hierarchy.append('\t"%s"\t%d %d %d' % (name, parent, bits, first if count else 0))
        if count:
            animated.append((i, bits, values))
        first += count
    lines = ["MD5Version 10", 'commandline "make_md5_test_data.py"', "",
             "numFrames %d" % num_frames, "numJoints %d" % len(JOINTS), "frameRate %d" % RATE,
             "numAnimatedComponents %d" % first, "", "hierarchy {"] + hierarchy + ["}", "", "bounds {"]
    for f in range(num_frames):
        root_x = 0.0
        bits, values = channels.get("origin", (0, None))
        if bits & TX:
            root_x = values(f)[0]
        lines.append("\t( %s -32 0 ) ( %s 32 76 )" % (num(root_x - 32), num(root_x + 32)))
    lines += ["}", "", "baseframe {"]
    for i in range(len(JOINTS)):
        lines.append("\t( %s ) ( 0 0 0 )" % " ".join(num(v) for v in local_offset(i)))
    lines.append("}")
    for f in range(num_frames):
        row = []
        for _, bits, values in animated:
            row += [num(v) for v in values(f)]
        lines += ["", "frame %d {" % f, "\t" + " ".join(row), "}"]
    lines.append("")
    return "\n".join(lines)


def swing(amplitude_deg, frames, phase=0.0):
    """One quaternion component (sin of half the angle) of a swing that repeats each cycle."""
    def value(f):
        angle = math.radians(amplitude_deg) * math.sin(2 * math.pi * f / (frames - 1) + phase)
        return math.sin(angle / 2)
    return value


def root_forward(distance, frames):
    """The root's x at each frame: distance covered evenly over the clip."""
    return lambda f: [distance * f / (frames - 1)]


def clips():
    """Name -> clip text."""
    walk_frames, run_frames = 25, 17
    walk = {
        "origin": (TX, root_forward(48, walk_frames)),
        "LThigh": (QY, lambda f: [swing(25, walk_frames)(f)]),
        "RThigh": (QY, lambda f: [swing(25, walk_frames, math.pi)(f)]),
        "LUpperArm": (QY, lambda f: [swing(15, walk_frames, math.pi)(f)]),
        "RUpperArm": (QY, lambda f: [swing(15, walk_frames)(f)]),
    }
    run = {
        "origin": (TX, root_forward(96, run_frames)),
        "LThigh": (QY, lambda f: [swing(40, run_frames)(f)]),
        "RThigh": (QY, lambda f: [swing(40, run_frames, math.pi)(f)]),
        "Spine": (QY, lambda f: [math.sin(math.radians(10) / 2)]),
    }
    idle = {"Chest": (QX, lambda f: [swing(3, 33)(f)])}
    fire = {"RUpperArm": (QY | QZ, lambda f: [math.sin(math.radians(-45) / 2),
                                               math.sin(math.radians(5 * math.sin(f)) / 2)])}
    pain1 = {"Spine": (QY, lambda f: [math.sin(math.radians(-20 * math.sin(math.pi * f / 8)) / 2)])}
    pain2 = {"Spine": (QZ, lambda f: [math.sin(math.radians(20 * math.sin(math.pi * f / 8)) / 2)])}
    death = {"Hips": (TZ | QX, lambda f: [-36.0 * f / 20, math.sin(math.radians(-90 * f / 20) / 2)])}
    return {
        "idle": clip_text(33, idle),
        "walk": clip_text(walk_frames, walk),
        "run": clip_text(run_frames, run),
        "fire": clip_text(9, fire),
        "pain1": clip_text(9, pain1),
        "pain2": clip_text(9, pain2),
        "death": clip_text(21, death),
        "af_pose": clip_text(1, {}),
        # The two special clips: nothing animated, and only the root moving on x.
        "still": clip_text(5, {}),
        "slide": clip_text(11, {"origin": (TX, root_forward(20, 11))}),
    }


# ---- The declarations ------------------------------------------------------------------------

def anim_path(name):
    return "%s/%s.md5anim" % (MODEL_DIR, name)


# The anims the walker's gait and the drop pod play, and the clip each one uses.
VEHICLE_ANIMS = [("idle_offline", "still"), ("start", "still"), ("stop", "still"),
                 ("forward_start", "still"), ("forward", "walk"), ("forward_stop_leftmid", "still"),
                 ("forward_stop_left", "still"), ("forward_stop_right", "still"), ("backward_start", "still"),
                 ("backward", "walk"), ("backward_stop_leftmid", "still"), ("backward_stop_left", "still"),
                 ("backward_stop_right", "still"), ("turn_left", "still"), ("turn_right", "still"),
                 ("open", "slide")]


def vehicle_anims_text():
    return "".join("\tanim %s\t\t%s\n" % (name, anim_path(clip)) for name, clip in VEHICLE_ANIMS)


# The walk cycle's commands are the ones a running map can carry; the other kinds sit on anims
# nothing plays by itself. Together they use every keyword once at least.
def def_text():
    return """// The test character: a 24-joint biped, its channels and anims, and a frame command of
// every kind. Made by scripts/make_md5_test_data.py.

model testchar {
	mesh			%(mesh)s
	channel torso		( *Spine -*Neck )
	channel legs		( origin Hips *LThigh *RThigh )
	channel head		( *Neck -Eyelids )
	channel eyelids		( Eyelids )

	anim af_pose		%(af_pose)s
	anim idle		%(idle)s {
		prevent_idle_override
		frame 10		enableBlinking
		frame 20		disableBlinking
		frame 25		enableAutoBlink
		frame 30		disableAutoBlink
	}
	anim walk		%(walk)s {
		anim_turn
		frame 1			call testchar_step
		frame 1			footstep
		frame 7			leftfoot
		frame 7			sound_body snd_footstep
		frame 19		rightfoot
		frame 19		sound_body snd_footstep
	}
	anim run		%(run)s {
		random_cycle_start
		rate 1.25
		frame 1, 9		footstep
		frame 5			object_call testchar_step
		frame 9			event enableClip
		frame 10		enableClip
		frame 12		eventArgs stopAnim 0 4
		frame 13		enableEyeFocus
		frame 14		disableEyeFocus
		frame 15		enableWalkIK
		frame 16		disableWalkIK
	}
	anim fire		%(fire)s {
		ai_no_turn
		frame 2			muzzle_flash RHand
		frame 2			fx fx_muzzle RHand
		frame 2			fx testchar_shot RHand LHand
		frame 2			sound_weapon snd_fire
		frame 3			ai_attack base RHand
		frame 4			ai_attack_melee melee
		frame 5			direct_damage damage_testchar_punch
		// No shader of this name: warned about once, and the default shader plays.
		frame 6			sound testchar_click
		frame 6			sound_item snd_item
		frame 7			sound_global snd_global
		frame 8			sound_chatter snd_chatter
	}
	anim pain1		%(pain1)s {
		ai_no_look
		frame 1			sound_voice snd_pain
		frame 2			ai_disablePain
		frame 3			ai_enablePain
		frame 4			ai_disableDamage
		frame 5			ai_enableDamage
		frame 6			ai_lockEnemyOrigin
		frame 7			speak snd_pain_talk
		frame 8			speak_random snd_pain_random
	}
	anim pain2		%(pain2)s {
		ai_look_head_only
		frame 1			sound_voice2 snd_pain2
		frame 2			skin skins/testchar/bloody
		frame 3			skin none
		frame 4			attachment_hide helmet
		frame 5			attachment_show helmet
		frame 6			trigger testchar_door
		frame 7			guievent pain
	}
	anim death		%(death)s {
		frame 2			disableGravity
		frame 3			enableGravity
		frame 4			disableClip
		frame 5			jump
		frame 6			enableLegIK 0
		frame 7			disableLegIK 1
		frame 8			sound_body2 snd_fall
		frame 9			sound_body3 snd_land
		frame 10		recordDemo demos/testchar_death
		frame 11		recordDemo
		frame 12		aviGame testchar_death
		frame 13		aviGame
	}
	anim still		%(still)s
	anim slide		%(slide)s {
		sync_cycle
	}
}

// The walker's and drop pod's model: the test character with the gait's anims, each stop and
// turn the still clip, walking forward and backward the walk, and the pod's opening the slide.
model testchar_vehicle {
	inherit			testchar
%(vehicle_anims)s}

// Inherits everything and overrides the walk with the run's clip.
model testchar_fast {
	inherit			testchar
	anim walk		%(run)s {
		frame 1			footstep
	}
}

entityDef damage_testchar_punch {
	"damage"		"5"
}

// The AI character on the test model: a hitscan and a projectile attack, a melee blow, the
// ranged, melee and evade actions, and voice lines.
entityDef damage_testchar_shot {
	"damage"		"4"
}

entityDef testchar_shot {
	"def_damage"		"damage_testchar_shot"
	"hitscan"		"1"
}

entityDef testchar_rocket {
	"spawnclass"		"hxProjectile"
	"def_projectile"	"testchar_rocket"
	"velocity"		"600 0 0"
}

entityDef testchar_melee {
	"damage"		"10"
	"kickDir"		"1 0 0"
}

entityDef monster_testchar {
	"editor_usage"		"The test character as an AI that shoots at the player."
	"spawnclass"		"hxAI"
	"model"			"testchar"
	"team"			"1"
	"health"		"100"
	"mins"			"-16 -16 0"
	"maxs"			"16 16 76"
	"def_attack_base"	"testchar_shot"
	"def_attack_rocket"	"testchar_rocket"
	"def_attack_melee"	"testchar_melee"
	"attack_base_accuracy"	"0"
	"attack_base_hitscan"	"1"
	"action_rangedAttack"	"1"
	"action_rangedAttack_anim"	"fire"
	"action_rangedAttack_rate"	"1"
	"action_meleeAttack"	"1"
	"action_meleeAttack_anim"	"fire"
	"action_evadeLeft"	"1"
	"action_evadeLeft_anim"	"slide"
	"awareRange"		"1024"
	"lipsync_chatter_idle1"	"testchar_click"
	"lipsync_rush1"		"testchar_click"
}

entityDef testchar_spawner {
	"spawnclass"		"wzSpawner"
}

entityDef testchar_tether {
	"spawnclass"		"wzAITetherRadius"
}

entityDef testchar {
	"editor_usage"		"The test character, cycling an anim."
	"spawnclass"		"hxAnimated"
	"model"			"testchar"
	"anim"			"walk"
	"start_anim"		"walk"
	"snd_footstep"		"testchar_step"
	"mins"			"-16 -16 0"
	"maxs"			"16 16 76"
}
""" % dict(mesh=MESH, vehicle_anims=vehicle_anims_text(), **{name: anim_path(name) for name in clips()})


SCRIPT = """// The function the test character's "call" frame commands run.

void testchar_step() {
	sys.println("testchar step");
}
"""


# ---- The map ---------------------------------------------------------------------------------

def map_lines():
    ents = [[("classname", "worldspawn"), ("message", "animation test")],
            [("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-128 0 1"),
             ("angle", "0")],
            [("classname", "testchar"), ("name", "testchar_1"), ("origin", "64 0 0"), ("angle", "180"),
             ("anim", "walk"), ("cycle", "-1")],
            [("classname", "light"), ("name", "light_1"), ("origin", "0 0 192"),
             ("light_radius", "320 320 320")]]
    return mapgen.map_lines(ents, boxroom.room_brushes())


# The AI map: the box room, the AI facing the spawn spot 400 units away, a spawner naming the AI's
# definition and a tether.
def ai_map_lines():
    ents = [[("classname", "worldspawn"), ("message", "AI test")],
            [("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-128 0 1"),
             ("angle", "0")],
            [("classname", "monster_testchar"), ("name", "testchar_ai"), ("origin", "272 0 1"),
             ("angle", "180")],
            [("classname", "testchar_spawner"), ("name", "spawner_1"), ("origin", "0 96 0"),
             ("def_spawn", "monster_testchar")],
            [("classname", "testchar_tether"), ("name", "tether_1"), ("origin", "272 0 0"),
             ("radius", "128")],
            [("classname", "light"), ("name", "light_1"), ("origin", "0 0 192"),
             ("light_radius", "320 320 320")]]
    return mapgen.map_lines(ents, boxroom.room_brushes())


# The ragdoll (af/testchar.af): 15 boxes on the biped's joints, numbers in model space with the
# feet on z = 0. The game's tests build the same figure in code (tests/support/AFFigures.h).
# Body: name, joint, centre, half extents, the joints it moves. The pelvis is the base body: a
# figure loads only with its first body on "origin" (it drives the first child, Hips), and every
# joint belongs to one body, as the default "*origin" would give each body the whole skeleton.
AF_DENSITY = 0.1
AF_BODIES = [
    ("pelvis", "origin", (0, 0, 40), (3, 6, 3), "origin Hips"),
    ("waist", "Spine", (0, 0, 45.5), (2.5, 5.5, 2), "Spine"),
    ("spine", "Spine1", (0, 0, 50), (2.5, 6, 2), "Spine1"),
    ("chest", "Chest", (0, 0, 56.75), (3, 7, 4.25), "Chest LClavicle RClavicle"),
    ("head", "Head", (0, 0, 68), (3.5, 3, 4), "*Neck"),
    ("luparm", "LUpperArm", (0, 13.5, 60), (1.5, 5, 1.5), "LUpperArm"),
    ("lloarm", "LForearm", (0, 23.5, 60), (1.25, 4.5, 1.25), "*LForearm"),
    ("ruparm", "RUpperArm", (0, -13.5, 60), (1.5, 5, 1.5), "RUpperArm"),
    ("rloarm", "RForearm", (0, -23.5, 60), (1.25, 4.5, 1.25), "*RForearm"),
    ("lthigh", "LThigh", (0, 5, 29), (2, 2, 8), "LThigh"),
    ("lcalf", "LCalf", (0, 5, 12), (1.75, 1.75, 7.5), "LCalf"),
    ("lfoot", "LFoot", (2, 5, 2), (4, 2, 1.5), "*LFoot"),
    ("rthigh", "RThigh", (0, -5, 29), (2, 2, 8), "RThigh"),
    ("rcalf", "RCalf", (0, -5, 12), (1.75, 1.75, 7.5), "RCalf"),
    ("rfoot", "RFoot", (2, -5, 2), (4, 2, 1.5), "*RFoot"),
]
# Joints in declaration text after the body names and anchor; the torso's pyramids are rolled so
# their base axis points forward; hinge limits turn the axis' normal (-x for the knees' y axis, x
# for the elbows' z axis) by the first and third angle.
AF_JOINTS = [
    ("ballAndSocketJoint", "waist", "waist", "pelvis", (0, 0, 43.25),
     "pyramidlimit ( 0, 0, 1 ), 60, 40, 90, ( 0, 0, 1 )"),
    ("ballAndSocketJoint", "spine", "spine", "waist", (0, 0, 47.75),
     "pyramidlimit ( 0, 0, 1 ), 60, 40, 90, ( 0, 0, 1 )"),
    ("ballAndSocketJoint", "chest", "chest", "spine", (0, 0, 52.25), "conelimit ( 0, 0, 1 ), 60, ( 0, 0, 1 )"),
    ("universalJoint", "neck", "head", "chest", (0, 0, 62.5),
     "shafts ( 0, 0, 1 ), ( 0, 0, -1 )\n\t\tconelimit ( 0, 0, 1 ), 70"),
    ("ballAndSocketJoint", "lshoulder", "luparm", "chest", (0, 8, 60), "conelimit ( 0, 1, 0 ), 160, ( 0, 1, 0 )"),
    ("ballAndSocketJoint", "rshoulder", "ruparm", "chest", (0, -8, 60), "conelimit ( 0, -1, 0 ), 160, ( 0, -1, 0 )"),
    ("hinge", "lelbow", "lloarm", "luparm", (0, 18.75, 60), "axis ( 0, 0, 1 )\n\t\tlimit 45, 100, 90"),
    ("hinge", "relbow", "rloarm", "ruparm", (0, -18.75, 60), "axis ( 0, 0, 1 )\n\t\tlimit -45, 100, -90"),
    ("ballAndSocketJoint", "lhip", "lthigh", "pelvis", (0, 5, 37),
     "pyramidlimit ( 0, 0, -1 ), 120, 60, 90, ( 0, 0, -1 )"),
    ("ballAndSocketJoint", "rhip", "rthigh", "pelvis", (0, -5, 37),
     "pyramidlimit ( 0, 0, -1 ), 120, 60, 90, ( 0, 0, -1 )"),
    ("hinge", "lknee", "lcalf", "lthigh", (0, 5, 20.25), "axis ( 0, 1, 0 )\n\t\tlimit -45, 100, -90"),
    ("hinge", "rknee", "rcalf", "rthigh", (0, -5, 20.25), "axis ( 0, 1, 0 )\n\t\tlimit -45, 100, -90"),
    ("ballAndSocketJoint", "lankle", "lfoot", "lcalf", (0, 5, 4), "conelimit ( 1, 0, 0 ), 60, ( 1, 0, 0 )"),
    ("ballAndSocketJoint", "rankle", "rfoot", "rcalf", (0, -5, 4), "conelimit ( 1, 0, 0 ), 60, ( 1, 0, 0 )"),
]


def vec(v):
    return "( %s, %s, %s )" % tuple(num(c) for c in v)


def af_text():
    lines = ["// The test character's ragdoll.", "", "articulatedFigure testchar {", "\tsettings {",
             '\t\tmodel "testchar"', "\t\tfriction 0.005, 0.005, 0.8, 0.5", "\t\tsuspendSpeed 10, 15, 20, 20",
             "\t\tnoMoveTime 1", "\t\tnoMoveTranslation 10", "\t\tnoMoveRotation 10", "\t\tcontents corpse",
             "\t\tclipMask solid, corpse", "\t\tselfCollision 1", "\t}"]
    for name, joint, centre, half, contained in AF_BODIES:
        lines += ["", '\tbody "%s" {' % name, '\t\tjoint "%s"' % joint, "\t\tmod orientation",
                  "\t\tmodel box( %s, %s )" % (vec([-h for h in half]), vec(half)), "\t\torigin %s" % vec(centre),
                  "\t\tdensity %s" % num(AF_DENSITY), '\t\tcontainedJoints "%s"' % contained, "\t}"]
    for kind, name, body1, body2, anchor, rest in AF_JOINTS:
        lines += ["", '\t%s "%s" {' % (kind, name), '\t\tbody1 "%s"' % body1, '\t\tbody2 "%s"' % body2,
                  "\t\tanchor %s" % vec(anchor), "\t\t" + rest, "\t}"]
    lines += ["}", ""]
    return "\n".join(lines)


# The face's mouth shapes: a phoneme, the frame of a "lipsync" anim, the blend time in ms and the
# intensity the entry stands for (80 strong, 10 soft).
VISEMES = [("AA", 1, 60, 80), ("AA", 5, 100, 10), ("EH", 2, 60, 80), ("EH", 6, 100, 10),
           ("m", 3, 40, 80), ("m", 7, 80, 10), ("p", 4, 40, 80), ("p", 8, 80, 10), ("z", 0, 0, 10)]


def viseme_text():
    lines = ["// The test character's mouth shapes. Made by scripts/make_md5_test_data.py.", "", "visemes {"]
    lines += ["\t%s, %d, %d, %d" % v for v in VISEMES]
    return "\n".join(lines + ["}"]) + "\n"


def write(out, relative, text):
    path = os.path.join(out, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    write(out, MESH, mesh_text())
    for name, text in clips().items():
        write(out, anim_path(name), text)
    write(out, "def/testchar.def", def_text())
    write(out, "af/testchar.af", af_text())
    write(out, "scripts/testchar.script", SCRIPT)
    write(out, "lipsync/testchar.viseme", viseme_text())
    os.makedirs(os.path.join(out, "maps"), exist_ok=True)
    mapgen.write_lines(os.path.join(out, "maps/animtest.map"), map_lines())
    write(out, "maps/animtest.proc", boxroom_proc.proc_text())
    mapgen.write_lines(os.path.join(out, "maps/aitest.map"), ai_map_lines())
    write(out, "maps/aitest.proc", boxroom_proc.proc_text())


if __name__ == "__main__":
    main()
