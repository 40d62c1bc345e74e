"""Monsters on the running server: on maps/mp/monsters a grunt and a Vornak marine stand in room B
(the marine near the door, within its attack range of the rooms' axis), a gladiator and a teleport
dropper on its platform, and a timer switches on a spawner with two
"target_null" points a second after the map starts. The spawner tops up to its "max_active" of
two grunts; "listMonsters" lists the placed four and counts the spawners' definitions (the
dropper's own spawner brings "monster_grunt_dropped"), and "listEntities" shows the two spawned
grunts beside them.

A Python client then plays there, on the map with its spawn spots moved from room A's corner (out
of the monsters' sight) onto the rooms' axis: standing there, facing the door and
holding the machinegun's attack with a small sweep, it is hurt by the monsters that come through
the door (its health falls in its snapshots, by a hit scan's damage too), its hitscans kill the
placed grunt, the marine and grunts of the spawner, and the spawner makes new grunts in place of the
killed ones. The far room's gladiator and dropper come out when a player walks toward the door from the
spawn spots: in a second fight the gladiator raises its shield against the player, and the dropper
fires its spawner's carriers from its cannons; they come to rest and its spawner brings grunts in
at them. A turret and a sentry come out when a player steps sideways from the spawn spots: both
shoot him (each shot's damage is its own), and his fire breaks through the turret's shield and
health and kills it; the client is told of every blow the shield takes and, once, of its break.
On a variant of the map holding a gladiator alone in room A, a player's
bullets aimed at its right arm, its "gun" zone, shoot its railgun off, once."""

import math
import os
import re
import struct
import sys
import time
import unittest

import test_lightning_fight as fight
from netcase import ServerCase
from orvan_client import SERVER_REL_GAME

GRUNT = re.compile(r"^ *\d+: monster_grunt +wzMonsterGrunt ", re.M)


class Monsters(ServerCase):
    server_args = ("+set", "net_allowCheats", "1", "+set", "si_map", "mp/monsters")
    server_timeout = 120

    def grunts(self):
        return len(GRUNT.findall(self.output_of("listEntities")))

    def test_the_spawner_tops_up_and_the_grunts_are_listed(self):
        deadline = time.monotonic() + 60
        count = 0
        while time.monotonic() < deadline:
            self.assertTrue(self.server.running(), self.server.text()[-3000:])
            count = self.grunts()
            if count >= 3:
                break
            time.sleep(0.5)
        self.assertEqual(count, 3, self.server.text()[-3000:])
        # Two alive: the spawner makes no third while both live. A negative check over the pause.
        time.sleep(4)
        self.assertEqual(self.grunts(), 3)

        listing = self.output_of("listMonsters")
        self.assertRegex(listing, r"\n *\d+: monster_grunt +grunt_1 +move: [01]\n")
        self.assertRegex(listing, r"\(1\)   2: monster_grunt *\n")
        self.assertRegex(listing, r"\n *\d+: monster_vornak_marine +marine_1 +move: [01]\n")
        self.assertRegex(listing, r"\n *\d+: monster_gladiator +gladiator_1 +move: [01]\n")
        self.assertRegex(listing, r"\n *\d+: monster_teleport_dropper +dropper_1 +move: [01]\n")
        # The dropper's spawner counts its definition while none of its grunts live.
        self.assertRegex(listing, r"\(1\)   1: monster_grunt_dropped *\n")
        self.assertRegex(listing, r"\n *\d+: monster_turret +turret_1 +move: [01]\n")
        self.assertRegex(listing, r"\n *\d+: monster_sentry +sentry_1 +move: [01]\n")
        self.assertIn("...6 monsters (7 unique types)", listing)
        self.assertNotIn("can't spawn at point", self.server.text())
        self.assertNotIn("could not find any valid spawn types", self.server.text())

    def test_the_area_display_prints_nothing_without_a_local_player(self):
        start = len(self.server.text())
        self.output_of("aas_test 0")
        self.output_of("aas_showAreas 1")
        # A negative check: nothing is printed within the pause.
        time.sleep(2.0)
        self.output_of("aas_showAreas 0")
        self.assertTrue(self.server.running())
        self.assertNotRegex(self.server.text()[start:], r"area \d+: ")


MACHINEGUN_SLOT = 1
BULLETS = 500
AMMO_BULLETS = 2  # the "ammo_bullets" type
def damage_of(name):
    """The "damage" of a damage definition in the default monster data."""
    with open(os.path.join(fight.DEFS, "monsters.def"), encoding="latin-1") as f:
        block = re.search(r"entityDef %s\s*\{([^}]*)\}" % name, f.read()).group(1)
    return int(re.search(r"\"damage\"\s*\"(\d+)\"", block).group(1))


# A monster's hit scan takes less than its blow: a fall of exactly that much is a shot.
SHOT_DAMAGE = damage_of("damage_monster_shot")
assert SHOT_DAMAGE != damage_of("damage_monster_melee")
MONSTER = re.compile(r"^ *\d+: (monster_grunt|monster_vornak_marine) +\S+ +(\S+)\s*$", re.M)


def segment_meets_box(a, b, lo, hi):
    """Whether the segment a-b passes through the inside of the box lo-hi (slab test)."""
    t0, t1 = 0.0, 1.0
    for k in range(3):
        d = b[k] - a[k]
        if abs(d) < 1e-9:
            if not lo[k] < a[k] < hi[k]:
                return False
            continue
        u, v = (lo[k] - a[k]) / d, (hi[k] - a[k]) / d
        t0, t1 = max(t0, min(u, v)), min(t1, max(u, v))
        if t0 >= t1:
            return False
    return True


class SpawnSpotsOutOfSight(unittest.TestCase):
    """No monster of the shipped map sees a spawn spot from where it starts: a wall stands on the
    line from the eyes of every monster in the open (and of every spawner's point) to every spot's. A player who
    spawns is not shot at once, and the monsters do not wait at the spots."""

    EYE = 64.0

    def test_every_line_from_a_monster_to_a_spawn_spot_meets_a_wall(self):
        scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
        sys.path.insert(0, scripts)
        try:
            import make_arena_map as arena
            import make_monsters_map as monsters
        finally:
            sys.path.remove(scripts)
        walls = [(lo, hi) for lo, hi, material in arena.boxes() if "floor" not in material]
        ents = [dict(e) for e in monsters.entities()]
        spots = [e for e in ents if e["classname"] == "info_player_deathmatch"]
        # The hidden ones come out only when a player walks into their triggers.
        watchers = [e for e in ents if (e["classname"].startswith("monster_") and e.get("hide") != "1") or
                    e.get("name", "").startswith("spawn_point_")]
        self.assertEqual(len(spots), 8)
        self.assertGreaterEqual(len(watchers), 5)
        for spot in spots:
            eye = [float(v) for v in spot["origin"].split()]
            eye[2] += self.EYE
            for watcher in watchers:
                start = [float(v) for v in watcher["origin"].split()]
                start[2] += self.EYE
                with self.subTest(spot=spot["name"], watcher=watcher["name"]):
                    self.assertTrue(any(segment_meets_box(start, eye, lo, hi) for lo, hi in walls))
        # The axis spots the fights use are in the line of fire: the test sees what it must.
        axis = [float(v) for v in monsters.AXIS_SPOTS[0][1].split()]
        axis[2] += self.EYE
        marine = [float(v) for v in next(e for e in ents if e.get("name") == "marine_1")["origin"].split()]
        marine[2] += self.EYE
        self.assertFalse(any(segment_meets_box(marine, axis, lo, hi) for lo, hi in walls))


def write_axis_map(root, entities_of=None):
    """The monster map under the mod folder with its players' spots on the rooms' axis, in the
    monsters' line of fire, or the entities that entities_of(the generator module) gives. The
    same name as the pak's map: its compiled map and navigation still fit the rooms."""
    scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
    sys.path.insert(0, scripts)
    try:
        import make_arena_map as arena
        import make_monsters_map as monsters
        import mapgen
        ents = entities_of(monsters) if entities_of else monsters.entities(spots=monsters.AXIS_SPOTS) + monsters.lamps()
        maps = os.path.join(root, "maps", "mp")
        os.makedirs(maps, exist_ok=True)
        mapgen.write_lines(os.path.join(maps, "monsters.map"), mapgen.map_lines(ents, arena.brushes()))
    finally:
        sys.path.remove(scripts)
    return maps


class MonstersFight(fight.LightningFightTest):
    server_args = fight.LightningFightTest.server_args + ("+set", "si_pure", "0", "+set", "si_map", "mp/monsters")
    # The fight may take its whole two and a half minutes on a loaded machine.
    server_timeout = 260

    @classmethod
    def server_home(cls):
        """The fight's mod player with bullets for a long fight: the default 100 last ten seconds;
        the players spawn on the rooms' axis, facing the door."""
        home = super().server_home()
        write_axis_map(os.path.join(home.name, "orvan", fight.MOD))
        path = os.path.join(home.name, "orvan", fight.MOD, "def", "player.def")
        with open(path, encoding="latin-1") as f:
            text = f.read()
        assert '"ammo_bullets"\t"100"' in text, "the player definition changed its form"
        with open(path, "w", encoding="latin-1", newline="\n") as out:
            out.write(text.replace('"ammo_bullets"\t"100"', '"ammo_bullets"\t"%d"' % BULLETS, 1))
        return home

    def at_spot(self, values):
        return fight.origin_of(values)

    def monsters(self):
        """The monsters' names: a killed one is listed while its body lies, 10 s."""
        return {name for _, name in MONSTER.findall(self.output_of("listEntities"))}

    def aim(self, me, yaw):
        """The command's angles that face the yaw, level, against the latest record's delta angles."""
        v = me.latest()
        if v is None:
            return
        me.cmd = (me.cmd[0], 0, 0, 0, fight.command_angle(-fight.float_of(v["angle0"])),
                  fight.command_angle(yaw - fight.float_of(v["angle1"])), 0)

    def armed(self, client_id):
        """A fighter in play holding the machinegun with its bullets, and the count of its
        snapshots so far."""
        me = fight.Fighter(self, self.connection(client_id))
        self.enter(me.conn)

        def in_play():
            v = me.latest()
            return v is not None and v["health"] > 0 and v["hasWeapon"] == 1

        self.assertTrue(self.drive([me], 5.0, in_play), self.server.text()[-2000:])
        self.impulse(me.conn, me.latest()["spawnId"], MACHINEGUN_SLOT)
        self.assertTrue(self.drive([me], 3.0, lambda: me.latest()["idealWeapon"] == MACHINEGUN_SLOT))
        self.assertGreater(me.latest()["private"]["ammo%d" % AMMO_BULLETS], 100)
        return me, len(me.conn.snapshots)

    def fight(self, me, seconds, done):
        """Holds attack (which also brings the player back after a death), sweeping 20 degrees
        either side of the door's line, until done() holds (asked every half second) or the time is up;
        then lets go. Whether done() held."""
        me.cmd = (fight.BUTTON_ATTACK,) + me.cmd[1:]
        began = time.monotonic()
        finished = False
        while not finished and time.monotonic() - began < seconds:
            for _ in range(5):
                self.aim(me, 20.0 * math.sin((time.monotonic() - began) * 2.0 * math.pi / 1.5))
                self.drive([me], 0.1)
            # Back in play after a death the player holds its first weapon again.
            latest = me.latest()
            if latest is not None and latest["health"] > 0 and latest["idealWeapon"] != MACHINEGUN_SLOT:
                self.impulse(me.conn, latest["spawnId"], MACHINEGUN_SLOT)
            finished = done()
        me.cmd = (0,) + me.cmd[1:]
        self.drive([me], 0.2)
        return finished

    def test_the_monsters_hurt_the_player_and_its_shots_kill_them(self):
        me, first = self.armed(6201)

        # The spawner's two grunts beside the placed two.
        deadline = time.monotonic() + 20.0
        while time.monotonic() < deadline and len(self.monsters()) < 4:
            self.drive([me], 0.5)
        start = self.monsters()
        self.assertEqual(len(start), 4, start)
        self.assertIn("grunt_1", start)
        self.assertIn("marine_1", start)

        # A spawned grunt's name is made of its entity number, which its replacement often takes
        # again: a name seen back after it was gone is a new grunt, as the killed are removed once
        # their bodies have lain.
        def grunts(names):
            return {n for n in names if n == "grunt_1" or re.match(r"wzMonsterGrunt_monster_grunt_\d+$", n)}

        state = {"hurt": False, "shot": False, "killed": set(), "living": start, "gone": set(), "new": set(),
                 "looked": first}

        def done():
            # The snapshots since the last look, and the last one it saw for the fall into the first:
            # on a loaded machine a look came more than a fixed count of snapshots after the last.
            records = me.records(max(first, state["looked"] - 1))
            state["looked"] = len(me.conn.snapshots)
            falls = [a["health"] - b["health"] for a, b in zip(records, records[1:]) if 0 < b["health"] < a["health"]]
            state["hurt"] = state["hurt"] or bool(falls)
            state["shot"] = state["shot"] or SHOT_DAMAGE in falls
            living = self.monsters()
            state["gone"] |= state["living"] - living
            state["new"] |= {n for n in living if n not in start or n in state["gone"]}
            state["living"] = living
            # Every monster that went: a start - living count misses a killed spawned grunt
            # whose replacement took its name before the next look.
            state["killed"] = set(state["gone"])
            return (state["shot"] and "marine_1" in state["killed"] and grunts(state["killed"]) and state["new"])

        # Long enough for a loaded machine, whose game clock runs behind the wall's, where the
        # marine has outlived 45 seconds of fire, and the last body has lain its 10 s before it goes.
        self.fight(me, 150.0, done)
        killed, living = state["killed"], state["living"]
        self.assertTrue(state["hurt"], "never hurt: %r\n%s" % ([v["health"] for v in me.records(first)][-20:],
                                                               self.server.text()[-3000:]))
        self.assertTrue(state["shot"], "never hurt by a hit scan: %r" % [v["health"] for v in me.records(first)][-40:])
        # A grunt, placed or spawned, and the marine.
        self.assertTrue(grunts(killed), (start, living))
        self.assertIn("marine_1", killed, (start, living))
        self.assertGreaterEqual(len(killed), 2, (start, living))
        # The spawner made new grunts in place of its killed ones.
        topped_up = state["new"]
        self.assertTrue(topped_up, (start, state["gone"], living))
        self.assertTrue(all(re.match(r"wzMonsterGrunt_monster_grunt_\d+$", n) for n in topped_up), topped_up)
        self.assertNotIn("wzStateThread: error reported by state", self.server.text())
        self.assertNotIn("can't spawn at point", self.server.text())

    test_the_beam_kills_the_other_player_who_respawns = None


# Inside the map's trigger in front of the spawn spots.
TRIGGER_X = -460.0


class HeavyMonstersFight(MonstersFight):
    """The far room's gladiator and teleport dropper against a player firing down the rooms' axis."""

    def test_the_gladiator_raises_its_shield_and_the_dropper_fires_its_carriers(self):
        me, _ = self.armed(6202)
        # A walk toward the door into the trigger that brings them out.
        self.aim(me, 0.0)
        me.cmd = (0, 127) + me.cmd[2:]
        walked = self.drive([me], 6.0, lambda: fight.origin_of(me.latest())[0] > TRIGGER_X)
        me.cmd = (0, 0) + me.cmd[2:]
        self.assertTrue(walked, fight.origin_of(me.latest()))
        # The shield is made the first time the gladiator raises it.
        seen = {"shield": False, "carriers": set(), "dropped": False}

        def done():
            listing = self.output_of("listEntities")
            seen["shield"] |= re.search(r"^ *\d+: monster_gladiator_shield ", listing, re.M) is not None
            seen["carriers"] |= set(re.findall(r"^ *\d+: monster_teleport_dropper_carrier +wzSpawnerProjectile +(\S+)",
                                               listing, re.M))
            # The dropper's spawner brings its grunts in at the carriers that came to rest.
            seen["dropped"] |= re.search(r"^ *\d+: monster_grunt_dropped ", listing, re.M) is not None
            return seen["shield"] and len(seen["carriers"]) >= 2 and seen["dropped"]

        finished = self.fight(me, 40.0, done)
        text = self.server.text()
        self.assertTrue(seen["shield"], "the gladiator never raised its shield\n" + text[-3000:])
        # One drop fires from the cannons of both sides.
        self.assertGreaterEqual(len(seen["carriers"]), 2, text[-3000:])
        self.assertTrue(seen["dropped"], "no grunt came at the carriers\n" + text[-3000:])
        self.assertTrue(finished)
        self.assertNotIn("wzStateThread: error reported by state", text)

    test_the_monsters_hurt_the_player_and_its_shots_kill_them = None


def shot_damage_of(name):
    """The "damage" of a damage definition in the default data's sentries and turrets."""
    with open(os.path.join(fight.DEFS, "monsters_light.def"), encoding="latin-1") as f:
        text = f.read()
    block = re.search(r"entityDef %s\s*\{([^}]*)\}" % name, text).group(1)
    return int(re.search(r"\"damage\"\s*\"(\d+)\"", block).group(1))


def turret_points():
    """The placed turret's health and shield, from the default data."""
    with open(os.path.join(fight.DEFS, "monsters_light.def"), encoding="latin-1") as f:
        block = re.search(r"entityDef monster_turret\s*\{([^}]*)\}", f.read()).group(1)
    return tuple(int(re.search(r"\"%s\"\s*\"(\d+)\"" % key, block).group(1)) for key in ("health", "shieldHealth"))


TURRET_DAMAGE = shot_damage_of("damage_turret_shot")
SENTRY_DAMAGE = shot_damage_of("damage_sentry_shot")
# Neither is a sum of the other monsters' blows (all multiples of the grunts' shot).
assert TURRET_DAMAGE % SHOT_DAMAGE and SENTRY_DAMAGE % SHOT_DAMAGE and TURRET_DAMAGE != SENTRY_DAMAGE
# Where the map puts the turret, and the trigger's band in room A's side.
TURRET_AT = (-440.0, 200.0, 1.0)
TURRET_MIDDLE = 24.0
SIDE_TRIGGER_Y = 150.0
EYE_HEIGHT = 68.0
TURRET = re.compile(r"^ *\d+: monster_turret +wzMonsterTurret +turret_1\b", re.M)
GAMEMSG_ENTITY_EVENT = 18
ENTITY_EVENT_EFFECT = 2
ENTITY_NUMBER_MASK = (1 << 12) - 1


def effects_of(conn, number):
    """The effect declaration indexes of the effect events the client got for entity number, in order."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 8 or r.read_u8() != GAMEMSG_ENTITY_EVENT:
            continue
        spawn_id = r.read_u32()
        event = r.read_u8()
        r.read_i32()  # the event time
        payload = r.read_data(r.read_u8())
        if event == ENTITY_EVENT_EFFECT and spawn_id & ENTITY_NUMBER_MASK == number and len(payload) >= 4:
            out.append(struct.unpack("<I", bytes(payload[:4]))[0])
    return out


class SentryAndTurretFight(MonstersFight):
    """Room A's turret and sentry against a player who steps into their trigger and fires at the turret.
    Each blow's damage on the server's console (g_debugDamage) tells who struck: between two records
    a grunt's blow and a sentry's add up to a fall that names neither."""

    server_args = MonstersFight.server_args + ("+set", "g_debugDamage", "1")

    def aim_at_turret(self, me):
        """Level with the turret's middle from the player's eye, against the record's delta angles."""
        v = me.latest()
        if v is None:
            return
        x, y, z = fight.origin_of(v)
        dx, dy = TURRET_AT[0] - x, TURRET_AT[1] - y
        yaw = math.degrees(math.atan2(dy, dx))
        pitch = math.degrees(math.atan2(z + EYE_HEIGHT - (TURRET_AT[2] + TURRET_MIDDLE), math.hypot(dx, dy)))
        me.cmd = (me.cmd[0], me.cmd[1], 0, 0, fight.command_angle(pitch - fight.float_of(v["angle0"])),
                  fight.command_angle(yaw - fight.float_of(v["angle1"])), 0)

    def test_the_sentry_and_the_turret_shoot_the_player_whose_fire_kills_the_turret(self):
        me, first = self.armed(6203)
        placed = TURRET.search(self.output_of("listEntities"))
        self.assertFalse(placed is None, "the turret is not placed")
        turret_number = int(placed.group(0).split(":")[0])
        # A walk sideways, facing room A's side wall, into the trigger that brings them out.
        v = me.latest()
        me.cmd = (0, 127, 0, 0, fight.command_angle(-fight.float_of(v["angle0"])),
                  fight.command_angle(90.0 - fight.float_of(v["angle1"])), 0)
        walked = self.drive([me], 6.0, lambda: fight.origin_of(me.latest())[1] > SIDE_TRIGGER_Y)
        me.cmd = (0, 0) + me.cmd[2:]
        self.assertTrue(walked, fight.origin_of(me.latest()))

        state = {"turret": False, "sentry": False, "dead": False, "falls": []}
        blows = re.compile(r"client:%d health:-?\d+ damage:(-?\d+) armor:" % me.conn.client_num)
        start = len(self.server.text())

        def look():
            records = me.records(max(first, len(me.conn.snapshots) - 80))
            falls = [a["health"] - b["health"] for a, b in zip(records, records[1:]) if 0 < b["health"] < a["health"]]
            state["falls"] = (state["falls"] + falls)[-40:]
            struck = {int(d) for d in blows.findall(self.server.text()[start:])}
            state["turret"] |= TURRET_DAMAGE in struck
            state["sentry"] |= SENTRY_DAMAGE in struck
            state["dead"] = TURRET.search(self.output_of("listEntities")) is None

        def hold(firing, seconds, done):
            """Aims at the turret, firing or not (a dead player presses attack to come back),
            until done() holds, asked every half second."""
            began = time.monotonic()
            while time.monotonic() - began < seconds:
                for _ in range(5):
                    self.aim_at_turret(me)
                    latest = me.latest()
                    alive = latest is not None and latest["health"] > 0
                    me.cmd = (fight.BUTTON_ATTACK if firing or not alive else 0,) + me.cmd[1:]
                    self.drive([me], 0.1)
                latest = me.latest()
                if latest is not None and latest["health"] > 0 and latest["idealWeapon"] != MACHINEGUN_SLOT:
                    self.impulse(me.conn, latest["spawnId"], MACHINEGUN_SLOT)
                look()
                if done():
                    return True
            return False

        # First they shoot him while he holds his fire; then his fire kills the turret.
        hold(False, 40.0, lambda: state["turret"] and state["sentry"])
        text = self.server.text()
        self.assertTrue(state["turret"], "the turret never shot the player: %r\n%s" % (state["falls"], text[-3000:]))
        self.assertTrue(state["sentry"], "the sentry never shot the player: %r\n%s" % (state["falls"], text[-3000:]))
        self.assertFalse(state["dead"], "the turret died unshot")
        health, shield = turret_points()
        hold(True, 40.0, lambda: state["dead"])
        me.cmd = (0,) + me.cmd[1:]
        text = self.server.text()
        self.assertTrue(state["dead"], "%d health and a %d shield outlived the fire\n%s" % (health, shield, text[-3000:]))
        self.assertNotIn("wzStateThread: error reported by state", text)
        # Each blow to the shield sent its hit effect; the last one sent the break, once, and
        # after it the shield sent nothing more.
        effects = effects_of(me.conn, turret_number)
        self.assertGreaterEqual(len(effects), 2, "the shield's effects never reached the client: %r" % effects)
        hit, broke = effects[0], effects[-1]
        self.assertNotEqual(hit, broke, "no break effect after the hits: %r" % effects)
        self.assertEqual(effects, [hit] * (len(effects) - 1) + [broke])

    test_the_monsters_hurt_the_player_and_its_shots_kill_them = None


# The gladiator's railgun hook, which the test's map script answers with a line.
GUN_LOST = "monsters: railgun shot off"
GUN_SCRIPT = """void gun_lost(string name) {
    sys.println("%s " + name);
}

void main() {
}
""" % GUN_LOST
# Room A's floor in front of the spawn spots, facing them; the model's right arm (the "gun" zone:
# upper arm, forearm and hand) runs 9 to 28 units to its right at 62 above its feet.
GLADIATOR_AT = (-350.0, 0.0, 1.0)
GUN_SIDE = (10.0, 19.0)
GUN_HEIGHT = (58.0, 66.0)


def gun_map_entities(monsters):
    """The monster map's (the generator module's) rooms holding only the axis spots and a
    gladiator that has no navigation, so that it stands where it is put while it turns and shoots."""
    ents = [e for e in monsters.entities(spots=monsters.AXIS_SPOTS)
            if dict(e)["classname"] in ("worldspawn", "info_player_deathmatch")]
    ents.append([("classname", "monster_gladiator"), ("name", "gladiator_1"),
                 ("origin", "%g %g %g" % GLADIATOR_AT), ("angle", "180")])
    return ents


class GladiatorGunFight(MonstersFight):
    """A player's bullets on the gladiator's "gun" zone shoot its railgun off: with the railgun's
    health at 1 here one bullet there is enough, and the gladiator's hook names it on the server's
    console. Without its shield entity the body meets every bullet; the pain reaction's debug
    lines show where they went when the check fails."""

    server_args = MonstersFight.server_args + ("+set", "si_pure", "0", "+set", "g_debugDamage", "1")

    @classmethod
    def server_home(cls):
        home = super().server_home()
        root = os.path.join(home.name, "orvan", fight.MOD)
        with open(os.path.join(fight.DEFS, "monsters.def"), encoding="latin-1") as f:
            text = f.read()
        health = '"railgunHealth"\t\t"100"\n'
        shield = '\t"def_shield"\t\t"monster_gladiator_shield"\n'
        assert text.count(health) == 1 and text.count(shield) == 1, "the gladiator's definition changed its form"
        text = text.replace(health, '"railgunHealth"\t\t"1"\n\t"script_postWeaponDestroyed"\t"gun_lost"\n')
        text = text.replace(shield, "")
        with open(os.path.join(root, "def", "monsters.def"), "w", encoding="latin-1", newline="\n") as out:
            out.write(text)
        maps = write_axis_map(root, gun_map_entities)
        with open(os.path.join(maps, "monsters.script"), "w", newline="\n") as out:
            out.write(GUN_SCRIPT)
        return home

    def aim_at_gun(self, me, t):
        """At a point of the gladiator's right arm from the player's eye, walking over the arm's
        band so that the bullets' spread and the arm's swing still find it."""
        v = me.latest()
        if v is None:
            return
        x, y, z = fight.origin_of(v)
        side = GUN_SIDE[0] + (GUN_SIDE[1] - GUN_SIDE[0]) * (0.5 + 0.5 * math.sin(t * 2.0 * math.pi / 1.3))
        height = GUN_HEIGHT[0] + (GUN_HEIGHT[1] - GUN_HEIGHT[0]) * (0.5 + 0.5 * math.sin(t * 2.0 * math.pi / 0.7))
        # Facing the player, the gladiator's right is the player's left.
        dx, dy = GLADIATOR_AT[0] - x, GLADIATOR_AT[1] + side - y
        yaw = math.degrees(math.atan2(dy, dx))
        pitch = math.degrees(math.atan2(z + EYE_HEIGHT - (GLADIATOR_AT[2] + height), math.hypot(dx, dy)))
        me.cmd = (me.cmd[0], 0, 0, 0, fight.command_angle(pitch - fight.float_of(v["angle0"])),
                  fight.command_angle(yaw - fight.float_of(v["angle1"])), 0)

    def test_a_shot_on_the_gun_zone_shoots_the_railgun_off_once(self):
        me, _ = self.armed(6204)
        self.assertIn("gladiator_1", self.output_of("listMonsters"))
        began = time.monotonic()
        me.cmd = (fight.BUTTON_ATTACK,) + me.cmd[1:]
        lost = None
        # Until the gun is lost, then on for a while: the bullets that hit it after are nothing to it.
        while (lost is None or time.monotonic() - lost < 2.0) and time.monotonic() - began < 40.0:
            for _ in range(5):
                self.aim_at_gun(me, time.monotonic() - began)
                self.drive([me], 0.1)
            # Back in play after a death the player holds its first weapon again.
            latest = me.latest()
            if latest is not None and latest["health"] > 0 and latest["idealWeapon"] != MACHINEGUN_SLOT:
                self.impulse(me.conn, latest["spawnId"], MACHINEGUN_SLOT)
            if lost is None and GUN_LOST in self.server.text():
                lost = time.monotonic()
        me.cmd = (0,) + me.cmd[1:]
        self.drive([me], 0.2)
        text = self.server.text()
        hits = re.findall(r"Damage: joint: '[^']*', zone '[^']*'.*", text)
        self.assertIn(GUN_LOST + " gladiator_1\n", text, "\n".join(hits[-40:]) + "\n" + text[-2000:])
        self.assertEqual(text.count(GUN_LOST), 1)
        self.assertNotIn("Unable to find function gun_lost", text)
        self.assertNotIn("wzStateThread: error reported by state", text)

    test_the_monsters_hurt_the_player_and_its_shots_kill_them = None
    test_the_ball_flies_in_the_other_players_snapshots_and_bursts_on_the_wall = None


if __name__ == "__main__":
    unittest.main()
