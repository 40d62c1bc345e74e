"""A monster's kill names the monster: a client of the built server stands still at its spawn spot
on maps/mp/monsters until the monsters that come through the door kill it, and the kill line its
console prints names the monster that did ("grunt killed alpha", "vornak marine killed alpha"),
never the world."""

import re
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server

MONSTER_KILL = re.compile(r"^(grunt|vornak marine) killed alpha$", re.M)
WORLD_KILL = re.compile(r"^world killed alpha$", re.M)


class MonsterKillLineTest(unittest.TestCase):
    def test_the_kill_line_names_the_monster(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0", "+set", "si_map",
                                        "mp/monsters"), timeout=280)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_name", "alpha", "+connect", "127.0.0.1:%d" % server.port],
                               timeout=280)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/monsters", 60), client.text()[-2000:])
        deadline = time.monotonic() + 200
        while time.monotonic() < deadline and not MONSTER_KILL.search(client.text()):
            self.assertNotRegex(client.text(), WORLD_KILL)
            time.sleep(0.5)
        self.assertRegex(client.text(), MONSTER_KILL, client.text()[-2000:])
        self.assertNotRegex(client.text(), WORLD_KILL)


if __name__ == "__main__":
    unittest.main()
