"""A player's air on the running server, on the generated vacuum map served from a mod folder:
room B is the map's vacuum and a separator keeps its doorway shut for air. A player standing in
room A keeps its health; walked into B it runs out of air ("pm_air" 60 updates here) and then
takes "damage_noair" every "delay" seconds, each hit printed with g_debugDamage 1; back in A the
air returns and the damage stops."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import test_player_in_play as in_play
from netcase import ConnectCase

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER_VIEW_DEFS = os.path.join(HERE, "..", "..", "data", "zvbase", "def", "playerview.def")
MOD = "airmaps"
ROOM_A = (-128.0, 0.0)
ROOM_B = (528.0, 0.0)


def no_air_damage():
    """The definition's (damage, delay in ms)."""
    with open(PLAYER_VIEW_DEFS, encoding="latin-1") as f:
        text = f.read()
    body = re.search(r"entityDef\s+damage_noair\s*\{([^}]*)\}", text).group(1)
    damage = int(re.search(r"\"damage\"\s*\"(-?\d+)\"", body).group(1))
    delay = float(re.search(r"\"delay\"\s*\"([0-9.]+)\"", body).group(1))
    return damage, int(round(delay * 1000))


class PlayerAirTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", MOD,
                                             "+set", "si_map", "test/vacuum", "+set", "pm_air", "60",
                                             "+set", "net_allowCheats", "1")
    server_timeout = 120

    join = in_play.PlayerInPlayTest.join
    update = in_play.PlayerInPlayTest.update
    now = in_play.PlayerInPlayTest.now
    wait = in_play.PlayerInPlayTest.wait
    frame = in_play.PlayerInPlayTest.frame
    drive = in_play.PlayerInPlayTest.drive
    command = in_play.PlayerInPlayTest.command
    stand = in_play.PlayerInPlayTest.stand
    walk_to = in_play.PlayerInPlayTest.walk_to

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_air_")
        subprocess.run([sys.executable, in_play.GENERATOR, os.path.join(home.name, "orvan", MOD), "--grid", "1"],
                       check=True, timeout=60)
        return home

    def hits(self):
        return re.findall(r"client:%d health:(-?\d+) damage:(-?\d+) armor:(-?\d+)" % self.me, self.server.text())

    def drops(self, states):
        """(game time, health) where the health fell."""
        return [(b.time, b.health) for a, b in zip(states, states[1:]) if b.health < a.health]

    def test_the_airless_room_hurts_until_the_player_leaves_it(self):
        damage, delay = no_air_damage()
        self.join()
        self.server.command("set g_debugDamage 1")
        self.assertAlmostEqual(self.now().origin[0], ROOM_A[0], delta=1.0)

        # In room A, behind the shut doorway, the air lasts: no hit in well over the 60 updates.
        standing = self.stand(2.5)
        self.assertEqual(self.drops(standing), [])
        self.assertEqual(self.hits(), [])

        # Into room B: the air runs out and a hit follows every delay.
        inside = self.drive(0.1, lambda s: self.command(s, None))
        self.walk_to(*ROOM_B, seconds=20.0)
        inside += self.stand(1.0 + 2.2 * delay / 1000.0)
        drops = self.drops(inside)
        self.assertGreaterEqual(len(drops), 2, (drops, self.server.text()[-2000:]))
        for (t0, h0), (t1, h1) in zip(drops, drops[1:]):
            self.assertEqual(h0 - h1, damage, drops)
            # Read from the snapshots that carry the change: a loaded machine may skip some.
            self.assertAlmostEqual(t1 - t0, delay, delta=250, msg=drops)
        hits = self.hits()
        self.assertGreaterEqual(len(hits), len(drops), hits)
        self.assertTrue(all(int(d) == damage for _, d, _ in hits), hits)

        # Back in room A the air comes back and the hits stop.
        self.walk_to(*ROOM_A, seconds=20.0)
        settled = len(self.hits())
        back = self.stand(1.5 * delay / 1000.0)
        self.assertEqual(self.drops(back), [])
        self.assertEqual(len(self.hits()), settled)
        self.assertGreater(self.now().health, 0)


if __name__ == "__main__":
    unittest.main()
