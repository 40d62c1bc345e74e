"""A player's first start: a client with a new save folder (so full screen at 640x480) on a
display that refuses full screen, as SDL's offscreen driver does, falls back to a window and joins
the server; and what a client and a server print on the way: no notes meant for the other, no
developer reports without "developer"."""

import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server


class ClientStartTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_a_first_start_falls_back_to_a_window_and_joins(self):
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM"), timeout=150)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port], timeout=150, windowed=False)
        self.addCleanup(client.close)
        joined = client.wait_for("Map: mp/boxroom", 90)
        text = client.text()
        self.assertNotIn("Fatal Error", text, text[-3000:])
        self.assertTrue(joined, text[-3000:])
        self.assertIn("is unsupported in 32 bit", text)
        self.assertNotIn("r_videoSettingsFailed cannot be changed", text)
        # The window it runs in is what the settings now hold.
        mark = len(text)
        client.command("r_fullscreen")
        self.assertTrue(client.wait_for('"r_fullscreen" is:"0"', 30), client.text()[mark:])
        # Start-up ends with the same note on every process; a client's map load makes no pool
        # report.
        text = client.text()
        self.assertIn("Type 'help' for dedicated server info.", text)
        self.assertNotIn("dump of usage stats", text)

    def test_a_server_map_change_reports_the_statistics_pool_once_the_match_starts(self):
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM"), timeout=150)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        self.assertIn("Type 'help' for dedicated server info.", server.text())
        mark = len(server.text())
        server.command("spawnServer mp/duel")
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and "msec to load mp/duel" not in server.text()[mark:]:
            time.sleep(0.05)
        # A command runs frames after the load's, where the late frame would be reported.
        server.command("si_map")
        self.assertTrue(server.wait_for('"si_map" is:"mp/duel"', 60), server.text()[mark:][-3000:])
        text = server.text()[mark:]
        self.assertIn("msec to load mp/duel", text, text[-3000:])
        # The match's statistics start afresh with the warm-up, and say what their pool held.
        loaded = mark + text.index("msec to load mp/duel")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and "dump of usage stats" not in server.text()[loaded:]:
            time.sleep(0.05)
        self.assertIn("dump of usage stats", server.text()[loaded:], server.text()[loaded:][-3000:])


if __name__ == "__main__":
    unittest.main()
