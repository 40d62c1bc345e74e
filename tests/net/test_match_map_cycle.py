"""A deathmatch on mp/duel with two players in the game: its one-minute time limit finds them
level, and the suicide of one in sudden death ends the match; after the review pause the map
cycle "si_mapCycle" takes the server on to the map after the current one, and both players get
the new map's game start."""

import time
import unittest

from netcase import ConnectCase

# A first name that is not the current map: the cycle wraps from the last name to the first.
CYCLE = "mp/boxroom; mp/duel"


class MapCycle(ConnectCase):
    server_args = ConnectCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_warmup", "0",
        "+set", "si_timeLimit", "1", "+set", "g_gameReviewPause", "1", "+set", "si_mapCycle", CYCLE)
    server_timeout = 150

    def test_the_end_of_the_match_cycles_to_the_next_map_with_its_players(self):
        players = [self.connection(5200 + i, client=self.new_client()) for i in range(2)]
        for conn in players:
            self.enter(conn)
        self.assertEqual(self.server.text().count("Map: mp/duel"), 1, self.server.text()[-2000:])

        def pump_until(done, seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline and not done():
                for conn in players:
                    conn.pump(0.1)
            return done()

        # A minute of play ends level, in sudden death; the second player's suicide settles it.
        self.assertTrue(pump_until(lambda: "Sudden death!" in self.server.text(), 80), self.server.text()[-3000:])
        self.server.command("kill 1")
        # The review, its pause, then the map change: both connections kept alive throughout.
        changed = lambda: all(any(info.get("si_map") == "mp/boxroom" for _, _, info in conn.game_inits)
                              for conn in players)
        pump_until(changed, 30)
        text = self.server.text()
        self.assertTrue(changed(), "%r\n%s" % ([c.game_inits for c in players], text[-3000:]))
        self.assertIn("Time limit reached.", text)
        self.assertLess(text.find("Time limit reached."), text.find("Map: mp/boxroom"))
        self.assertEqual(text.count("Map: mp/boxroom"), 1)
        self.assertEqual(self.output_of("si_map").count('is:"mp/boxroom"'), 1)
        self.assertTrue(self.server.running())


class DefaultMapCycleScript(ConnectCase):
    """A server with no "si_mapCycle" runs the map cycle script that the default "g_mapCycle"
    names, from the default data: found and compiled, it keeps the map, which plays again."""
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "si_map", "mp/boxroom")
    server_timeout = 90

    def test_the_default_script_is_found_and_the_map_plays_again(self):
        mark = len(self.server.text())
        self.server.command("serverNextMap")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and "Game Map Restart" not in self.server.text()[mark:]:
            time.sleep(0.1)
        text = self.server.text()[mark:]
        self.assertIn("map cycle script: 'mapcycle.scriptcfg'", text, text[-3000:])
        self.assertIn("Game Map Restart", text, text[-3000:])
        for refusal in ("not found", "Couldn't find mapcycle::cycle", "Couldn't load"):
            self.assertNotIn(refusal, text)
        self.assertEqual(self.server.text().count("Map: "), 1)
        # The help's example is the shipped file.
        self.assertIn("See mapcycle.scriptcfg", self.output_of("help"))


if __name__ == "__main__":
    unittest.main()
