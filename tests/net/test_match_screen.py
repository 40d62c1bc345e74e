"""Two program clients play a deathmatch on mp/duel through its review and into the next warmup:
each client's game draws its scoreboard, HUD and, at the review, the summary, and neither prints a
warning of the match's menus (an unknown menu or a tourney GUI it does not have)."""

import time
import unittest

from netcase import ConnectCase
from test_match_cycle import Spectator

WARMUP, GAMEON, GAMEREVIEW = 1, 3, 5
MENU_WARNINGS = ("Unknown current menu", "Invalid tourneyGUI")


class MatchScreen(ConnectCase):
    server_args = ConnectCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_countDown", "2",
        "+set", "si_timeLimit", "1", "+set", "g_gameReviewPause", "2", "+set", "si_useReady", "1")
    server_timeout = 110

    def test_a_match_through_review_without_menu_warnings(self):
        alpha = self.program_client("alpha")
        self.assertTrue(self.server.wait_for("client 0 connected."), self.server.text()[-2000:])
        bravo = self.program_client("bravo")
        self.assertTrue(self.server.wait_for("client 1 connected."), self.server.text()[-2000:])
        watcher = Spectator(self, 6102)
        both = (alpha, bravo)
        self.assertIsNotNone(watcher.wait_state(WARMUP, 5), self.diagnose(*both))

        # Forced again until the match starts: a loaded client may not have entered the game yet.
        started = None
        deadline = time.monotonic() + 40
        while started is None and time.monotonic() < deadline:
            self.server.command("serverForceReady")
            started = watcher.wait_state(GAMEON, 5)
        self.assertIsNotNone(started, self.diagnose(*both))
        # Bravo's suicide leaves alpha the leader when the minute is up: the review follows.
        time.sleep(1.0)
        self.server.command("kill 1")
        review = watcher.wait_state(GAMEREVIEW, 75)
        self.assertIsNotNone(review, self.diagnose(*both))
        deadline = time.monotonic() + 8
        while time.monotonic() < deadline:
            if [s for s in list(watcher.states) if s[2] == WARMUP and s[0] > review[0]]:
                break
            time.sleep(0.05)
        else:
            self.fail(self.diagnose(*both))
        # A negative check: a few frames of the new warmup drawn, and no warning within them.
        time.sleep(0.5)
        for client in both:
            self.assertTrue(client.running(), self.diagnose(client))
            for warning in MENU_WARNINGS:
                self.assertNotIn(warning, client.text(), self.diagnose(client))


if __name__ == "__main__":
    unittest.main()
