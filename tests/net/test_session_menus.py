"""The session's console commands on the running server: the precache file, the developer GUIs
with and without a map, tab completion, impulses, GUI events and the bounded hitch."""

import os
import time
import unittest

from netcase import ServerCase


class SessionCommands(ServerCase):

    server_args = ("+set", "net_allowCheats", "1")

    def find_saved(self, name):
        for folder, _, files in os.walk(self.server.home.name):
            if name in files:
                return os.path.join(folder, name)
        return None

    def test_write_precache_lists_what_is_in_use(self):
        self.assertIn("USAGE: writePrecache <execFile>", self.output_of("writePrecache"))
        printed = self.output_of("writePrecache pc")
        path = self.find_saved("pc.cfg")
        self.assertIsNotNone(path, printed)
        with open(path, encoding="latin-1") as f:
            lines = [line.rstrip("\r\n") for line in f if line.strip()]
        touches = [line for line in lines if line.startswith("touch ")]
        self.assertTrue(touches, lines[:20])
        for line in touches[:20]:
            self.assertIn(line, printed)   # each also printed
        self.assertTrue(any(line.startswith("touchGui ") for line in lines), lines[-20:])
        # A name that leaves the save path writes nothing.
        self.output_of("writePrecache ../outside")
        self.assertIsNone(self.find_saved("outside.cfg"))

    def test_tab_complete_and_small_commands(self):
        printed = self.output_of("tabComplete writePre x")
        self.assertIn("Console Input: ", printed)
        self.assertIn("TabComplete_f() - Usage", self.output_of("tabComplete"))
        # The map to spawn completes from the maps folder, as si_map does.
        self.assertIn("Console Input: spawnServer mp/boxroom.map", self.output_of("tabComplete spawnServer mp/box"))
        # Nothing to see from outside, but nothing breaks either.
        for command in ("DoImpulse _impulse12", "DoImpulse nonsense", "GuiEvent something", "DoButton + attack",
                        "DoButton - attack"):
            self.assertNotIn("Unknown command", self.output_of(command))
        self.assertTrue(self.server.running())

    def test_the_default_keys_reach_every_match_menu(self):
        # A new player opens the scoreboard, both chat lines and the buy menu, and answers a
        # vote, from the keyboard; Escape, wired into the engine, opens the match menu.
        printed = self.output_of("listBinds")
        for key, command in (("TAB", "_showScores"), ("t", "clientMessageMode"), ("y", "clientMessageMode 1"),
                             ("b", "buyMenu"), ("F1", "_impulse28"), ("F2", "_impulse29")):
            self.assertRegex(printed, r'(?im)^%s\s+"%s"' % (key, command), printed[-1500:])

    def test_hitch_stalls_and_is_bounded(self):
        start = time.monotonic()
        mark = len(self.server.text())
        self.output_of("hitch 250")
        self.assertGreaterEqual(time.monotonic() - start, 0.24)
        # The server frame after the stall says it came late, by the clock's step of at most 100 ms.
        deadline = time.monotonic() + 20
        while "hitch (100 msec)" not in self.server.text()[mark:] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("hitch (100 msec)", self.server.text()[mark:], self.server.text()[-2000:])
        start = time.monotonic()
        self.output_of("hitch 99999999", seconds=20)
        took = time.monotonic() - start
        self.assertGreaterEqual(took, 9.5)
        self.assertLess(took, 15.0)
        self.assertIsNotNone(self.client.get_info(3), self.server.text()[-2000:])


class SessionCommandsWithoutAMap(ServerCase):
    # A running map is kept when a mistyped one is asked for, and a dedicated server whose start
    # map is missing ends: this one lets its map go.

    def test_developer_guis_need_a_map(self):
        self.server.command("disconnect")
        self.assertTrue(self.server.wait_for("Game Map Shutdown", 20), self.server.text()[-2000:])
        for command in ("editCVars", "spawnGUI", "viewNotes"):
            self.assertIn("No map loaded!", self.output_of(command), command)
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
