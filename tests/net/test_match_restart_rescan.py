"""A map restart to a new map or game type set at the console: it loads them, whether or not
"rescanSI" (which votes and restarts run too) handed the new values to the game before the
restart, rather than restart the running map in place; and the running map never plays the new
game type meanwhile. DeadZone on mp/twobases after a deathmatch on mp/arena would otherwise look
for DeadZone spots on the arena and drop the server's map."""

import time
import unittest

from netcase import ConnectCase

# (map, game type, rescanned first) in turn, each a change of the running map, game type or both.
STEPS = [("mp/arena", "DM", False), ("mp/twobases", "DeadZone", False), ("mp/duel", "Team DM", True),
         ("mp/duel", "DM", True), ("mp/arena", "DM", True), ("mp/twobases", "DeadZone", True)]


class RestartAfterRescan(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "si_map", "mp/boxroom",
                                             "+set", "si_warmup", "0")
    server_timeout = 280

    def test_a_restart_loads_the_map_and_game_type_asked_for(self):
        conn = self.connection(5301)
        self.enter(conn)
        for map_name, game_type, rescan in STEPS:
            loads = self.server.text().count("Map: %s\n" % map_name)
            inits = len(conn.game_inits)
            self.output_of('si_gameType "%s"' % game_type)
            self.output_of("si_map %s" % map_name)
            if rescan:
                self.output_of("rescanSI")
            self.server.command("serverMapRestart")

            def loaded():
                return (self.server.text().count("Map: %s\n" % map_name) > loads and
                        any(info.get("si_map") == map_name and info.get("si_gameType") == game_type
                            for _, _, info in conn.game_inits[inits:]))
            deadline = time.monotonic() + 40
            while time.monotonic() < deadline and not loaded() and self.server.running():
                conn.pump(0.1)
            text = self.server.text()
            self.assertTrue(loaded(), "%s %s %s:\n%s" % (map_name, game_type, rescan, text[-3000:]))
            self.assertNotIn("ERROR:", text)
            conn.pump(1)
        self.assertTrue(self.server.running())
        self.assertIn('"si_map" is:"mp/twobases"', self.output_of("si_map"))


if __name__ == "__main__":
    unittest.main()
