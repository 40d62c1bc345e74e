#!/usr/bin/env python3
"""Writes the monster map source and its compiled-map file (".proc"): the arena's two rooms and
the door between them, the player's spawn spots in room A's corner off the rooms' axis, where
nothing in room B or the corridor sees them (the monsters would otherwise wait at them and kill
each player as it spawns), a grunt and a Vornak marine (near the door on the axis, within its
1000-unit attack range of the axis spots that the fighting scenarios put their players on, and
frail enough for a client's sweeping fire to kill) placed in room B, and a spawner with two
"target_null" points in room B that a timer switches on a second after the map starts. The far
room's platform also holds a gladiator and a teleport dropper, near enough to the axis to see
down the corridor; they stay hidden until a player walks from the axis spots toward the door
into a trigger. A turret and a sentry wait hidden in room A's side by the axis spots; a player who
steps sideways from the spot into a trigger there brings them out. A third argument sets the spawner's "max_active" (default 2; above 2 the
spawner has six points and as many "waves" as "max_active"): the soak's variant.
Usage: make_monsters_map.py OUTPUT.map OUTPUT.proc [MAX_ACTIVE]"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_arena_map as arena  # noqa: E402
import mapgen  # noqa: E402

# Two rows in room A's far corner on the side away from the side trigger, 60 units apart and
# facing the door: a line from room B through the corridor's 128-unit width cannot bend this far
# off the axis, and the triggers in front of the axis spots and by the side stay untouched. Eight:
# a spot for each player up to eight.
SPOTS = [("spawn_%d" % (i + 1), "%d %d 1" % (x, y), "%d" % round(math.degrees(math.atan2(-y, -272 - x))))
         for i, (x, y) in enumerate((x, y) for y in (-225, -185) for x in (-760, -700, -640, -580))]
# On the rooms' axis facing the door, so that what comes through it stands in the line of fire:
# the spots of the scenarios that fight the monsters from where they spawn.
AXIS_SPOTS = [
    ("spawn_1", "-600 0 1", "0"),
    ("spawn_2", "-700 0 1", "0"),
]


# The spawner's points in room B: the first two always, the rest for a spawner of more than two.
POINTS = ["420 -160 1", "420 160 1", "460 -80 1", "460 80 1", "340 -200 1", "340 200 1"]


def entities(max_active=2, spots=None):
    points = POINTS if max_active > 2 else POINTS[:2]
    ents = [[("classname", "worldspawn"), ("message", "monsters")]]
    ents.append(mapgen.location("Monster Pens", "-528 0 64"))
    for name, origin, angle in spots if spots is not None else SPOTS:
        ents.append([("classname", "info_player_deathmatch"), ("name", name), ("origin", origin),
                     ("angle", angle)])
    ents += [
        [("classname", "monster_grunt"), ("name", "grunt_1"), ("origin", "400 96 1"), ("angle", "180")],
        [("classname", "monster_vornak_marine"), ("name", "marine_1"), ("origin", "300 0 1"), ("angle", "180"),
         ("health", "10")],
    ]
    ents += [[("classname", "target_null"), ("name", "spawn_point_%d" % (i + 1)), ("origin", origin)]
             for i, origin in enumerate(points)]
    targets = [("target" if i == 0 else "target%d" % (i + 1), "spawn_point_%d" % (i + 1)) for i in range(len(points))]
    # Each death restarts the delay, so one spawn a pass falls behind a steady fight: the soak's
    # spawner fills every free place in a pass.
    waves = [("waves", str(max_active))] if max_active > 2 else []
    ents += [
        [("classname", "monster_spawner"), ("name", "spawner_1"), ("origin", "400 0 1")] + targets +
        [("def_spawn", "monster_grunt"), ("max_active", str(max_active)), ("delay", "3"), ("skipvisible", "0")] +
        waves,
        # Two units lower than its definition: the navigation's walker is 82 tall.
        [("classname", "monster_gladiator"), ("name", "gladiator_1"), ("origin", "720 -40 49"), ("angle", "180"),
         ("use_aas", "aas48"), ("maxs", "20 20 82"), ("hide", "1")],
        [("classname", "monster_teleport_dropper"), ("name", "dropper_1"), ("origin", "720 40 49"), ("angle", "180"),
         ("use_aas", "aas48"), ("def_spawner", "monster_teleport_dropper_spawner_arena"), ("hide", "1")],
        # In front of the axis spots, clear of a player who holds its place there (pushes from
        # the door's side drive it back, away from the trigger).
        [("classname", "trigger_multiple"), ("name", "heavy_trigger"), ("origin", "-460 0 32"),
         ("mins", "-32 -64 -32"), ("maxs", "32 64 32"), ("wait", "-1"), ("target", "gladiator_1"),
         ("target2", "dropper_1")],
        # Room A's side, off the rooms' axis that the other fights keep to: the turret ahead of the
        # trigger, low enough for a player's fire to reach, the sentry above the far side.
        [("classname", "monster_turret"), ("name", "turret_1"), ("origin", "-440 200 1"), ("angle", "180"),
         ("hide", "1")],
        [("classname", "monster_sentry"), ("name", "sentry_1"), ("origin", "-480 -180 96"), ("angle", "180"), ("use_aas", "aas48"),
         ("hide", "1")],
        [("classname", "trigger_multiple"), ("name", "side_trigger"), ("origin", "-650 176 32"),
         ("mins", "-110 -32 -32"), ("maxs", "110 32 32"), ("wait", "-1"), ("target", "turret_1"),
         ("target2", "sentry_1")],
        [("classname", "trigger_timer"), ("name", "spawner_timer"), ("origin", "0 0 64"),
         ("start_on", "1"), ("delay", "1"), ("wait", "-1"), ("random", "0"), ("target", "spawner_1")],
    ]
    return ents


def lamps():
    """The arena's lamps over its two rooms and the corridor, after every other entity so that
    theirs keep their numbers."""
    return [[("classname", "light"), ("name", name), ("origin", origin), ("light_radius", radius)]
            for name, origin, radius in arena.LIGHTS if name != "light_tall"]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    max_active = int(sys.argv[3]) if len(sys.argv) == 4 else 2
    if not 1 <= max_active <= 16:
        sys.exit("MAX_ACTIVE must be 1 to 16")
    geometry = arena.brushes()
    mapgen.write_lines(sys.argv[1], mapgen.map_lines(entities(max_active) + lamps(), geometry))
    tree = mapgen.area_tree([((-784, -256, 0), (784, 256, arena.H))])
    model = mapgen.area_model_lines(0, arena.drawn_faces())
    mapgen.write_lines(sys.argv[2], mapgen.proc_lines(mapgen.geometry_crc(geometry), [model, tree]))


if __name__ == "__main__":
    main()
