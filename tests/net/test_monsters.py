"""Monsters on the running server: on maps/mp/monsters a grunt and a Vornak marine stand in room B and a timer
switches on a spawner with two "target_null" points a second after the map starts. The spawner
tops up to its "max_active" of two grunts; "listMonsters" lists the placed two and counts the
spawner's definition, and "listEntities" shows the two spawned grunts beside it.

A Python client then plays there: standing in room A on the rooms' axis, facing the door and
holding the machinegun's attack with a small sweep, it is hurt by the monsters that come through
the door (its health falls in its snapshots), its hitscans kill the placed grunt and grunts of
the spawner, and the spawner makes new grunts in place of the killed ones."""

import math
import os
import re
import time
import unittest

import test_lightning_fight as fight
from netcase import ServerCase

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
        # Two alive: the spawner makes no third while both live.
        time.sleep(4)
        self.assertEqual(self.grunts(), 3)

        listing = self.output_of("listMonsters")
        self.assertRegex(listing, r"\n *\d+: monster_grunt +grunt_1 +move: [01]\n")
        self.assertRegex(listing, r"\(1\)   2: monster_grunt")
        self.assertRegex(listing, r"\n *\d+: monster_vornak_marine +marine_1 +move: [01]\n")
        self.assertIn("...2 monsters (2 unique types)", listing)
        self.assertNotIn("can't spawn at point", self.server.text())
        self.assertNotIn("could not find any valid spawn types", self.server.text())


MACHINEGUN_SLOT = 1
BULLETS = 500
AMMO_BULLETS = 2  # the "ammo_bullets" type
MONSTER = re.compile(r"^ *\d+: (monster_grunt|monster_vornak_marine) +\S+ +(\S+)\s*$", re.M)


class MonstersFight(fight.LightningFightTest):
    server_args = fight.LightningFightTest.server_args + ("+set", "si_map", "mp/monsters")
    server_timeout = 150

    @classmethod
    def server_home(cls):
        """The fight's mod player with bullets for a long fight: the default 100 last ten seconds."""
        home = super().server_home()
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
        """The living monsters' names: a killed one is removed at once."""
        return {name for _, name in MONSTER.findall(self.output_of("listEntities"))}

    def aim(self, me, yaw):
        """The command's angles that face the yaw, level, against the latest record's delta angles."""
        v = me.latest()
        if v is None:
            return
        me.cmd = (me.cmd[0], 0, 0, 0, fight.command_angle(-fight.float_of(v["angle0"])),
                  fight.command_angle(yaw - fight.float_of(v["angle1"])), 0)

    def test_the_monsters_hurt_the_player_and_its_shots_kill_them(self):
        me = fight.Fighter(self, self.connection(6201))
        self.enter(me.conn)

        def in_play():
            v = me.latest()
            return v is not None and v["health"] > 0 and v["hasWeapon"] == 1

        self.assertTrue(self.drive([me], 5.0, in_play), self.server.text()[-2000:])
        self.impulse(me.conn, me.latest()["spawnId"], MACHINEGUN_SLOT)
        self.assertTrue(self.drive([me], 3.0, lambda: me.latest()["idealWeapon"] == MACHINEGUN_SLOT))
        self.assertGreater(me.latest()["private"]["ammo%d" % AMMO_BULLETS], 100)
        first = len(me.conn.snapshots)

        # The spawner's two grunts beside the placed two.
        deadline = time.monotonic() + 20.0
        while time.monotonic() < deadline and len(self.monsters()) < 4:
            self.drive([me], 0.5)
        start = self.monsters()
        self.assertEqual(len(start), 4, start)
        self.assertIn("grunt_1", start)

        # Holding attack (which also brings the player back after a death), sweeping 20 degrees
        # either side of the door's line.
        me.cmd = (fight.BUTTON_ATTACK,) + me.cmd[1:]
        began = time.monotonic()
        seen = set(start)
        hurt = False
        while time.monotonic() - began < 45.0:
            for _ in range(5):
                self.aim(me, 20.0 * math.sin((time.monotonic() - began) * 2.0 * math.pi / 1.5))
                self.drive([me], 0.1)
            # Back in play after a death the player holds its first weapon again.
            latest = me.latest()
            if latest is not None and latest["health"] > 0 and latest["idealWeapon"] != MACHINEGUN_SLOT:
                self.impulse(me.conn, latest["spawnId"], MACHINEGUN_SLOT)
            # The latest snapshots only (more than the half second since the last look).
            records = me.records(max(first, len(me.conn.snapshots) - 80))
            hurt = hurt or any(0 < b["health"] < a["health"] for a, b in zip(records, records[1:]))
            living = self.monsters()
            seen |= living
            killed = start - living
            topped_up = seen - start
            if hurt and "grunt_1" in killed and len(killed) >= 2 and topped_up:
                break
        me.cmd = (0,) + me.cmd[1:]
        self.drive([me], 0.2)
        self.assertTrue(hurt, "never hurt: %r\n%s" % ([v["health"] for v in me.records(first)][-20:],
                                                       self.server.text()[-3000:]))
        self.assertIn("grunt_1", killed, (start, living))
        self.assertGreaterEqual(len(killed), 2, (start, living))
        # The spawner made new grunts in place of its killed ones.
        self.assertTrue(topped_up, (start, seen))
        self.assertTrue(all(re.match(r"wzMonsterGrunt_monster_grunt_\d+$", n) for n in topped_up), topped_up)
        self.assertNotIn("wzStateThread: error reported by state", self.server.text())
        self.assertNotIn("can't spawn at point", self.server.text())

    test_the_beam_kills_the_other_player_who_respawns = None


if __name__ == "__main__":
    unittest.main()
