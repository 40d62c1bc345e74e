"""The match's notices reach the player's eyes: a lone player of a deathmatch with warmup waits in
the warmup, and the match overlay shows its "Warmup: get ready" in gold below the clock, where the
view of the room behind holds no gold."""

import unittest

from test_client_screenshot import colour_pixels, serve_and_join, take_screenshot

NOTICE_GOLD = (255, 217, 77)
# A line across the top, below the clock's box and the view above it.
NOTICE_BOX = (120, 64, 520, 88)


class MatchNoticeTest(unittest.TestCase):
    def test_the_warmup_notice_shows_below_the_clock(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "1"))
        shot = take_screenshot(self, client, 1)
        self.assertGreater(colour_pixels(shot, 640, 480, *NOTICE_BOX, NOTICE_GOLD, slack=40), 20)


if __name__ == "__main__":
    unittest.main()
