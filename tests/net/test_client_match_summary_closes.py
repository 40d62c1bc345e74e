"""A time limit ends a deathmatch and each client shows the end-of-match summary; once the review
is over and the next match starts, the summary is gone from the screen."""

import itertools
import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import bright_pixels, colour_pixels, take_screenshot

GOLD = (255, 217, 77)
PROGRAM_SECONDS = 400


def summary_shown(data):
    # The summary's gold title and its white rows of players.
    return (colour_pixels(data, 640, 480, 200, 66, 440, 96, GOLD, slack=20) > 200 and
            bright_pixels(data, 640, 480, 100, 136, 300, 166) >= 60)


class MatchSummaryClosesTest(unittest.TestCase):
    def test_the_summary_closes_when_the_next_match_starts(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # Long time-outs: a loaded client drawing its first summary went silent for a minute.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_countDown", "1",
                                        "+set", "si_timeLimit", "1", "+set", "si_warmup", "1",
                                        "+set", "g_gameReviewPause", "40",
                                        "+set", "net_serverClientTimeout", "300"),
                        timeout=PROGRAM_SECONDS)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        clients = []
        for name in ("alpha", "bravo"):
            client = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "net_clientServerTimeout", "300",
                                             "+connect", "127.0.0.1:%d" % server.port], timeout=PROGRAM_SECONDS)
            self.addCleanup(client.close)
            self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
            clients.append(client)
        alpha = clients[0]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            server.command("serverForceReady")
            if server.wait_for("Game Map Restart", 2):
                break
        self.assertIn("Game Map Restart", server.text(), server.text()[-2000:])
        # Bravo's suicide leaves alpha the leader when the minute is up: no sudden death.
        deadline = time.monotonic() + 60
        time.sleep(2.0)
        while time.monotonic() < deadline and "bravo killed bravo" not in alpha.text():
            clients[1].command("kill")
            alpha.wait_for("bravo killed bravo", 5)
        self.assertIn("bravo killed bravo", alpha.text(), alpha.text()[-2000:])
        self.assertTrue(server.wait_for("Calculating stats for client", 90), server.text()[-2000:])
        restarts = server.text().count("Game Map Restart")

        number = 1
        shown = False
        deadline = time.monotonic() + 35
        while not shown and time.monotonic() < deadline:
            shown = summary_shown(take_screenshot(self, alpha, number))
            number += 1
        self.assertTrue(shown, alpha.text()[-1500:])

        # The review's end restarts the map into the next match's warmup.
        deadline = time.monotonic() + 120
        while server.text().count("Game Map Restart") <= restarts and time.monotonic() < deadline:
            server.wait_for("Game Map Restart", 2)
        self.assertGreater(server.text().count("Game Map Restart"), restarts, server.text()[-2000:])
        # Shots until the summary is gone, for a minute; left up, it stays in every one of them.
        found = []
        deadline = time.monotonic() + 60
        for number in itertools.count(number):
            data = take_screenshot(self, alpha, number)
            found.append((colour_pixels(data, 640, 480, 200, 66, 440, 96, GOLD, slack=20),
                          bright_pixels(data, 640, 480, 100, 136, 300, 166)))
            if not summary_shown(data) or time.monotonic() > deadline:
                break
            time.sleep(1.0)
        self.assertFalse(summary_shown(data), (found, alpha.text()[-1500:]))
        self.assertTrue(alpha.running(), alpha.text()[-1500:])


if __name__ == "__main__":
    unittest.main()
