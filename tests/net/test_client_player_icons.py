"""Two clients in the box room, the other player walked up close: while it types (its "ui_chat" is
set) the viewer sees the white speech bubble float above its head, gone once it stops typing; an
award icon (the console's "addIcon") shows the yellow star over it for its two seconds."""

import math
import os
import time
import unittest

from fake_server import PROGRAM
from test_client_hud import screenshot_until as shots_until_deadline
from test_client_kill_notices import duel_facing, turn_to, view_of
from test_client_screenshot import screenshot_until, take_screenshot
from test_client_view_model import pixels

# Above the horizon around the middle of the view, below the match clock: where the other
# player's head and what floats over it are seen once the viewer faces it.
ABOVE = (120, 40, 520, 240)
# The icons are drawn unlit in their images' colours; from NEAR away one covers a few hundred
# pixels, the walls' changes from shot to shot a few.
ICON_PIXELS = 20
# Close enough that the bubble is not lost in a few pixels, far enough that it stays in view.
NEAR = 220.0


def white(data):
    """The pixels above the middle that are near white."""
    return {p for p, c in pixels(data, ABOVE).items() if min(c) >= 215}


def yaw_from(a, b):
    return math.degrees(math.atan2(b[1] - a[1], b[0] - a[0]))


def yellow(data):
    """The pixels above the middle in the award star's yellow."""
    return {p for p, (r, g, b) in pixels(data, ABOVE).items() if r >= 190 and g >= 140 and b <= 110}


def near_and_facing(test):
    """A duel where bravo has walked up to alpha and alpha faces it."""
    alpha, bravo = duel_facing(test)
    # Bravo walks up to alpha, then alpha faces where it stopped.
    here = view_of(test, alpha)
    turn_to(test, bravo, yaw_from(view_of(test, bravo), here))
    bravo.command("DoButton + _forward")
    deadline = time.monotonic() + 30
    there = view_of(test, bravo)
    while time.monotonic() < deadline and math.dist(here[:2], there[:2]) > NEAR:
        time.sleep(0.1)
        there = view_of(test, bravo)
    bravo.command("DoButton - _forward")
    test.assertLessEqual(math.dist(here[:2], there[:2]), NEAR + 100, (here, there))
    # Kept: the run slows to a stop after the button is let go, and alpha turns to where it ends.
    time.sleep(0.5)
    turn_to(test, alpha, yaw_from(here, view_of(test, bravo)))
    return alpha, bravo


class PlayerIconsTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_a_typing_player_shows_the_chat_bubble_until_it_stops(self):
        alpha, bravo = near_and_facing(self)
        quiet = white(take_screenshot(self, alpha, 1))

        bravo.command("set ui_chat 1")
        shot, number = screenshot_until(self, alpha, 2,
                                        lambda data: len(white(data) - quiet) >= ICON_PIXELS, shots=8)
        bubble = white(shot) - quiet
        self.assertGreaterEqual(len(bubble), ICON_PIXELS, (len(bubble), len(quiet)))
        # Over the player, not spread over the view: the bubble's pixels gather in one patch.
        xs, ys = sorted(x for x, _ in bubble), sorted(y for _, y in bubble)
        self.assertLess(xs[-1] - xs[0], 160, (xs[0], xs[-1]))
        self.assertLess(ys[-1] - ys[0], 160, (ys[0], ys[-1]))

        bravo.command("set ui_chat 0")
        shot, _ = shots_until_deadline(self, alpha, number,
                                       lambda data: len(white(data) & bubble) < ICON_PIXELS // 4)
        self.assertLess(len(white(shot) & bubble), ICON_PIXELS // 4, len(white(shot) & bubble))

    def test_an_award_icon_shows_the_star_over_the_player_for_two_seconds(self):
        # addIcon is a cheat, which the duel's server allows.
        alpha, _ = near_and_facing(self)
        quiet = yellow(take_screenshot(self, alpha, 1))
        self.assertLess(len(quiet), ICON_PIXELS, len(quiet))
        # The icon lasts two seconds of game time: given again before each shot, so a shot that
        # a loaded client draws late still comes within them. Both clients' numbers: the
        # viewer's own icon is never drawn in its own view.
        number, star = 2, set()
        for number in range(2, 8):
            alpha.command("addIcon 0")
            alpha.command("addIcon 1")
            star = yellow(take_screenshot(self, alpha, number)) - quiet
            if len(star) >= ICON_PIXELS:
                break
        self.assertGreaterEqual(len(star), ICON_PIXELS, len(star))
        xs, ys = sorted(x for x, _ in star), sorted(y for _, y in star)
        self.assertLess(xs[-1] - xs[0], 160, (xs[0], xs[-1]))
        self.assertLess(ys[-1] - ys[0], 160, (ys[0], ys[-1]))
        # Not given again, it goes once its time is up.
        shot, _ = shots_until_deadline(self, alpha, number + 1,
                                       lambda data: len(yellow(data) & star) < ICON_PIXELS // 4)
        self.assertLess(len(yellow(shot) & star), ICON_PIXELS // 4, len(yellow(shot) & star))


if __name__ == "__main__":
    unittest.main()
