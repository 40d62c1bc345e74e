"""A hit shows its side on the victim's HUD: two players of a deathmatch on the default map, the one
turned to the other and machinegunning it; while the hits land the victim's view shows a red mark
beside its crosshair, where the same view before showed none. The shooter's handicap makes each
bullet take 3 health, so the victim lives through seconds of hits."""

import os
import time
import unittest

from fake_server import PROGRAM
from test_client_kill_notices import duel_facing
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels

# The four marks' ring around the crosshair at the view's centre.
MARKS_BOX = (286, 206, 354, 274)


def red(shot):
    """The ring's strong red pixels, the marks' colour."""
    return sum(1 for r, g, b in pixels(shot, MARKS_BOX).values() if r >= 150 and g <= 90 and b <= 90)


class HitMarksTest(unittest.TestCase):
    def test_a_hit_flashes_a_mark_beside_the_victims_crosshair(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        alpha, bravo = duel_facing(self, handicaps=("30", "100"))
        before = red(take_screenshot(self, bravo, 1))

        # Shots until one shows a mark, while the victim lives: a loaded client raises the weapon
        # and draws the hits late.
        alpha.command("DoButton + _attack")
        seen = []
        try:
            number = 2
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and "bravo was machinegunned" not in alpha.text():
                seen.append(red(take_screenshot(self, bravo, number)))
                number += 1
                if seen[-1] > before + 40:
                    break
        finally:
            alpha.command("DoButton - _attack")
        self.assertTrue(seen and seen[-1] > before + 40, (before, seen, alpha.text()[-1500:]))


if __name__ == "__main__":
    unittest.main()
