"""A player's suicide on the running server: "kill" with the client's number on the server console
deals the player "damage_suicide" (g_debugDamage 1 prints the hit with the health before it), its
record shows health 0 or below, and without pressing anything it is back in play at a spot with
full health within the player's "respawn_delay" plus 10 seconds."""

import os
import re
import time
import unittest

import test_player_spawn as spawn
from netcase import ConnectCase
from test_player_snapshot import FrozenAck

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER_DEF = os.path.join(HERE, "..", "..", "data", "zvbase", "def", "player.def")


def respawn_delay():
    with open(PLAYER_DEF, encoding="latin-1") as f:
        found = re.search(r"\"respawn_delay\"\s*\"([0-9.]+)\"", f.read())
    return float(found.group(1)) if found else 0.0


class PlayerDeathTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "net_allowCheats", "1")

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records
    at_spot = spawn.PlayerSpawnTest.at_spot

    def test_kill_on_the_console_kills_and_the_player_respawns_by_itself(self):
        conn = self.connection(5301)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def in_play():
            recs = self.records(conn, max(len(conn.snapshots) - 3, 0))
            return any(self.at_spot(v) and v["health"] == 100 for _, v in recs)

        self.assertTrue(self.drive(conn, 2.0, in_play), "never in play:\n" + self.server.text()[-2000:])

        me = conn.client_num
        first = len(conn.snapshots)
        # A debugging variable: a match lets the console set it only with cheats allowed.
        self.server.command("set g_debugDamage 1")
        self.server.command("kill %d" % me)
        self.assertTrue(self.server.wait_for("client:%d health:100 damage:" % me, 5),
                        self.server.text()[-2000:])
        printed = re.search(r"client:%d health:100 damage:(-?\d+) armor:(-?\d+)" % me, self.server.text())
        self.assertIsNotNone(printed)
        self.assertGreaterEqual(int(printed.group(1)), 100)

        def dead():
            return any(v["health"] <= 0 for _, v in self.records(conn, first))

        self.assertTrue(self.drive(conn, 3.0, dead),
                        [v["health"] for _, v in self.records(conn, first)])
        died = next(i for i, (_, v) in enumerate(self.records(conn, first)) if v["health"] <= 0)
        died_at = time.monotonic()

        def respawned():
            recs = self.records(conn, first)[died + 1:]
            return any(v["health"] == 100 and self.at_spot(v) for _, v in recs)

        limit = respawn_delay() + 10.0
        self.assertTrue(self.drive(conn, limit + 3.0, respawned),
                        "no respawn:\n" + self.server.text()[-2000:])
        # Nothing was pressed: the latest respawn time brought it back, not before the earliest.
        self.assertGreater(time.monotonic() - died_at, respawn_delay() - 0.5)
        self.assertLess(time.monotonic() - died_at, limit + 3.0)
        self.assertNotIn("Unknown damageDef", self.server.text())


if __name__ == "__main__":
    unittest.main()
