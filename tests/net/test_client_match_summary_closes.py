"""A time limit ends a deathmatch and each client shows the end-of-match summary; once the review
is over and the next match starts, the summary is gone from the screen."""

import itertools
import os
import time
import unittest

from fake_server import PROGRAM
from test_client_screenshot import bright_pixels, colour_pixels, play_to_time_limit, take_screenshot

GOLD = (255, 217, 77)


def summary_shown(data):
    # The summary's gold title and its white rows of players.
    return (colour_pixels(data, 640, 480, 200, 66, 440, 96, GOLD, slack=20) > 200 and
            bright_pixels(data, 640, 480, 100, 136, 300, 166) >= 60)


class MatchSummaryClosesTest(unittest.TestCase):
    def test_the_summary_closes_when_the_next_match_starts(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        server, clients = play_to_time_limit(self, ("+set", "si_warmup", "1", "+set", "g_gameReviewPause", "40"))
        alpha = clients[0]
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
