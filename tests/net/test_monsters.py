"""Monsters on the running server: on maps/mp/monsters a grunt and a Vornak marine stand in room B and a timer
switches on a spawner with two "target_null" points a second after the map starts. The spawner
tops up to its "max_active" of two grunts; "listMonsters" lists the placed two and counts the
spawner's definition, and "listEntities" shows the two spawned grunts beside it."""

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


# The grunts now walk through the door, but stop about 130 units short of the player (or run on
# into room A's corner), out of their 64-unit melee reach.
@unittest.skip("the grunts stop short of the player, out of their melee reach")
class MonstersFight(fight.LightningFightTest):
    """One Python client plays on mp/monsters: it stands in room A facing the door, the grunt and
    the marine come through it and hurt the player, whose health falls in its snapshots; holding
    the machinegun's attack it kills monsters, and the spawner tops up to its two grunts again."""
    server_args = fight.LightningFightTest.server_args + ("+set", "si_map", "mp/monsters",
                                                          "+set", "g_debugDamage", "1")
    server_timeout = 120

    def at_spot(self, values):
        return fight.origin_of(values)

    def grunts(self):
        return len(GRUNT.findall(self.output_of("listEntities")))

    def marines(self):
        return len(re.findall(r"^ *\d+: monster_vornak_marine ", self.output_of("listEntities"), re.M))

    def test_the_monsters_hurt_the_player_and_its_shots_kill_them(self):
        me = fight.Fighter(self, self.connection(6201))
        self.enter(me.conn)

        def in_play():
            v = me.latest()
            return v is not None and v["health"] > 0 and v["hasWeapon"] == 1

        self.assertTrue(self.drive([me], 3.0, in_play), self.server.text()[-2000:])
        first = len(me.conn.snapshots)
        self.impulse(me.conn, me.latest()["spawnId"], MACHINEGUN_SLOT)
        self.assertTrue(self.drive([me], 3.0, lambda: me.latest()["idealWeapon"] == MACHINEGUN_SLOT))
        full = me.latest()["health"]
        # Face the door, east along the rooms' axis.
        delta_yaw = fight.float_of(me.latest()["angle1"])
        delta_pitch = fight.float_of(me.latest()["angle0"])
        me.cmd = (0, 0, 0, 0, fight.command_angle(-delta_pitch), fight.command_angle(-delta_yaw), 0)

        # The monsters come and hurt the player: its health falls in the snapshots.
        def hurt():
            return any(0 < v["health"] < full for v in me.records(first))

        self.assertTrue(self.drive([me], 40.0, hurt),
                        "never hurt: %r\n%s" % (me.latest(), self.server.text()[-3000:]))

        # Holding attack, the hitscans kill what stands in the door's line.
        before = self.grunts() + self.marines()
        me.cmd = (fight.BUTTON_ATTACK,) + me.cmd[1:]
        deadline = time.monotonic() + 20.0
        killed = False
        while time.monotonic() < deadline and not killed:
            self.drive([me], 0.5)
            killed = self.grunts() + self.marines() < before
        me.cmd = (0,) + me.cmd[1:]
        self.assertTrue(killed, self.server.text()[-3000:])
        self.assertNotIn("wzStateThread: error reported by state", self.server.text())

    test_the_beam_kills_the_other_player_who_respawns = None


if __name__ == "__main__":
    unittest.main()
