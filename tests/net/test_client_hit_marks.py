"""A hit shows its side on the victim's HUD: two players of a deathmatch on the default map, the one
turned to the other and machinegunning it; while the hits land the victim's view shows a red mark
beside its crosshair, where the same view before showed none. The shooter's handicap makes each
bullet take 3 health, so the victim lives through seconds of hits."""

import math
import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_kill_notices import turn_to, view_of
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
        # getviewpos, which tells where each player stands, is a cheat command.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "net_allowCheats", "1"), timeout=150)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        clients = {}
        for name, handicap in (("alpha", "30"), ("bravo", "100")):
            # A slow turn: a loaded client's frame holds a button for several tics at once.
            clients[name] = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "in_yawspeed", "50",
                                                    "+set", "net_verbose", "1", "+set", "ui_handicap", handicap,
                                                    "+connect", "127.0.0.1:%d" % server.port], timeout=150)
            self.addCleanup(clients[name].close)
            self.assertTrue(clients[name].wait_for("Map: mp/boxroom", 60), clients[name].text()[-2000:])
            self.assertTrue(clients[name].wait_for("received first snapshot", 60), clients[name].text()[-2000:])
        alpha, bravo = clients["alpha"], clients["bravo"]
        here, there = view_of(self, alpha), view_of(self, bravo)
        turn_to(self, alpha, math.degrees(math.atan2(there[1] - here[1], there[0] - here[0])))
        alpha.command("DoImpulse _impulse14")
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
