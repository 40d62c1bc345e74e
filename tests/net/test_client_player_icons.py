"""Two clients in the box room: while the other player types (its "ui_chat" is set) the viewer sees
the white speech bubble float above its head, and the bubble goes once it stops typing."""

import math
import os
import time
import unittest

from fake_server import PROGRAM
from test_client_kill_notices import duel_facing, turn_to, view_of
from test_client_screenshot import screenshot_until, take_screenshot
from test_client_view_model import pixels

# Above the horizon around the middle of the view, below the match clock: where the other
# player's head and what floats over it are seen once the viewer faces it.
ABOVE = (120, 40, 520, 240)
# The bubble is drawn unlit in its image's white; seen from across the room it covers a few
# dozen pixels.
BUBBLE_PIXELS = 20
# Close enough that the bubble is not lost in a few pixels, far enough that it stays in view.
NEAR = 220.0


def white(data):
    """The pixels above the middle that are near white."""
    return {p for p, c in pixels(data, ABOVE).items() if min(c) >= 215}


def yaw_from(a, b):
    return math.degrees(math.atan2(b[1] - a[1], b[0] - a[0]))


class PlayerIconsTest(unittest.TestCase):
    def test_a_typing_player_shows_the_chat_bubble_until_it_stops(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        alpha, bravo = duel_facing(self)
        # Bravo walks up to alpha, then alpha faces where it stopped.
        here = view_of(self, alpha)
        turn_to(self, bravo, yaw_from(view_of(self, bravo), here))
        bravo.command("DoButton + _forward")
        deadline = time.monotonic() + 30
        there = view_of(self, bravo)
        while time.monotonic() < deadline and math.dist(here[:2], there[:2]) > NEAR:
            time.sleep(0.1)
            there = view_of(self, bravo)
        bravo.command("DoButton - _forward")
        self.assertLessEqual(math.dist(here[:2], there[:2]), NEAR + 100, (here, there))
        time.sleep(0.5)
        turn_to(self, alpha, yaw_from(here, view_of(self, bravo)))
        quiet = white(take_screenshot(self, alpha, 1))

        bravo.command("set ui_chat 1")
        shot, number = screenshot_until(self, alpha, 2,
                                        lambda data: len(white(data) - quiet) >= BUBBLE_PIXELS, shots=8)
        bubble = white(shot) - quiet
        self.assertGreaterEqual(len(bubble), BUBBLE_PIXELS, (len(bubble), len(quiet)))
        # Over the player, not spread over the view: the bubble's pixels gather in one patch.
        xs, ys = sorted(x for x, _ in bubble), sorted(y for _, y in bubble)
        self.assertLess(xs[-1] - xs[0], 160, (xs[0], xs[-1]))
        self.assertLess(ys[-1] - ys[0], 160, (ys[0], ys[-1]))

        bravo.command("set ui_chat 0")
        shot, _ = screenshot_until(self, alpha, number,
                                   lambda data: len(white(data) & bubble) < BUBBLE_PIXELS // 4, shots=8)
        self.assertLess(len(white(shot) & bubble), BUBBLE_PIXELS // 4, len(white(shot) & bubble))


if __name__ == "__main__":
    unittest.main()
