"""An AI character on the running server: on maps/aitest the test character stands 400 units
from the spawn spot facing it; once a second Orvan joins as a client, the AI turns to the player
and its ranged action plays the fire anim, whose "ai_attack" frame commands fire while the client
stays connected. "listMonsters" lists the placed AI and the spawner's definition."""

import os
import re
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from netcase import ServerCase

ATTACK = re.compile(r"^framecmd: anim=(\S+) frame=\d+ cmd=ai_attack parm=", re.M)


class AICombat(ServerCase):
    server_args = ("+set", "net_allowCheats", "1", "+set", "g_showFrameCmds", "1", "+set", "si_map", "aitest")
    server_timeout = 200

    def test_the_ai_attacks_a_joined_player_and_is_listed(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.assertNotRegex(self.server.text(), ATTACK)
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % self.server.port])
        self.addCleanup(client.close)
        self.assertTrue(self.server.wait_for("client 0 connected.", 60), self.server.text()[-3000:])
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and not ATTACK.search(self.server.text()):
            self.assertTrue(self.server.running(), self.server.text()[-3000:])
            time.sleep(0.2)
        found = ATTACK.search(self.server.text())
        self.assertIsNotNone(found, self.server.text()[-3000:])
        self.assertEqual(found.group(1), "fire")
        self.assertTrue(client.running(), client.text()[-2000:])
        self.assertNotIn("client 0 disconnected", self.server.text())

        listing = self.output_of("listMonsters")
        self.assertIn("-" * 48 + "\n", listing)
        self.assertRegex(listing, r"\n *\d+: monster_testchar +testchar_ai +move: [01]\n")
        self.assertRegex(listing, r"\(1\)   2: monster_testchar")
        self.assertIn("...1 monsters (1 unique types)", listing)


if __name__ == "__main__":
    unittest.main()
