"""Two clients in the box room: the one that looks at the other sees textured walls (many distinct
colours, not one grey ramp) and the other player's body in more than one colour (its blue suit
and its dark gear); killed, that body falls as a ragdoll, out of its standing pose within a
second."""

import math
import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_kill_notices import turn_to, view_of
from test_client_screenshot import band_colours, take_screenshot
from test_client_view_model import pixels

# The view about the horizon, under the HUD's clock and above the panels' lower edge: walls.
WALL_BAND = (150, 230)
# The middle of the view, where the other player stands once the viewer faces it.
MIDDLE = (220, 120, 420, 360)


def differing(a, b, box, slack=24):
    """The pixels of the box whose colour differs between the two screenshots."""
    pa, pb = pixels(a, box), pixels(b, box)
    return {p: pa[p] for p in pa if max(abs(u - v) for u, v in zip(pa[p], pb[p])) > slack}


class PlayerBodiesTest(unittest.TestCase):
    def test_the_other_player_is_a_coloured_body_that_falls_when_killed(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # getviewpos, which tells where each player stands, is a cheat command.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "net_allowCheats", "1"), timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        clients = {}
        for name in ("alpha", "bravo"):
            # A slow turn: a loaded client's frame holds a button for several tics at once.
            clients[name] = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "in_yawspeed", "50",
                                                    "+set", "net_verbose", "1",
                                                    "+connect", "127.0.0.1:%d" % server.port], timeout=200)
            self.addCleanup(clients[name].close)
            self.assertTrue(clients[name].wait_for("Map: mp/boxroom", 60), clients[name].text()[-2000:])
            # In the game, its player spawned, once its first snapshot came.
            self.assertTrue(clients[name].wait_for("received first snapshot", 60), clients[name].text()[-2000:])
        alpha, bravo = clients["alpha"], clients["bravo"]
        # Kept: a player that has just spawned may still be dropping to the floor, and nothing
        # printed shows that both stand where the views below are taken.
        time.sleep(3.0)
        here, there = view_of(self, alpha), view_of(self, bravo)
        turn_to(self, alpha, math.degrees(math.atan2(there[1] - here[1], there[0] - here[0])))
        standing = take_screenshot(self, alpha, 1)

        # Textured walls: hundreds of colours, some of them not grey.
        walls = band_colours(standing, 640, 480, *WALL_BAND)
        self.assertGreaterEqual(len(walls), 200, walls.most_common(5))
        tinted = [c for c in walls if max(c) - min(c) > 24]
        self.assertTrue(tinted, walls.most_common(5))

        mark = len(alpha.text())
        bravo.command("kill")
        self.assertTrue(alpha.wait_for("bravo", 15) and "bravo" in alpha.text()[mark:], alpha.text()[-2000:])
        # A second after the death, and two more a second apart: a loaded client's frames, and so
        # the figure's fall, may run behind the wall clock.
        fallen = []
        for number in (2, 3, 4):
            time.sleep(1.0)
            fallen.append(take_screenshot(self, alpha, number))
        # The body goes with its client: the same view without it.
        bravo.close()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and "bravo" not in server.text().split("client 1 connected.")[-1]:
            time.sleep(0.2)
        time.sleep(2.0)
        empty = take_screenshot(self, alpha, 5)

        body = differing(standing, empty, MIDDLE)
        self.assertGreaterEqual(len(body), 40, len(body))
        # The blue suit and the dark gear: two colours at least, within the columns the suit
        # spans (its shadow on the wall beside it is dark too). A deathmatch player wears the
        # default player model, whose skin is the marines' suit; a client that started as a
        # dedicated server and turned client on "+connect" drew the dedicated server's grey
        # stand-in image in its place.
        suit = [c for c in body.values() if c[2] > c[0] + 30]
        columns = [x for (x, _), c in body.items() if c[2] > c[0] + 30]
        self.assertTrue(columns, sorted(body.values())[::max(1, len(body) // 20)])
        gear = [c for (x, _), c in body.items()
                if min(columns) <= x <= max(columns) and abs(c[2] - c[0]) < 16 and max(c) < 120]
        self.assertGreater(len(suit), 10, sorted(body.values())[::max(1, len(body) // 20)])
        self.assertGreater(len(gear), 4, sorted(body.values())[::max(1, len(body) // 20)])
        # Its upper half no longer stands where it stood a second after the death.
        rows = sorted(y for _, y in body)
        top = rows[0] + (rows[-1] - rows[0]) // 2
        upper = [p for p in body if p[1] <= top]
        stays = []
        for shot in fallen:
            still = differing(shot, empty, MIDDLE)
            stays.append(len([p for p in upper if p in still]))
            if stays[-1] < len(upper) // 2:
                break
        self.assertLess(stays[-1], len(upper) // 2, (stays, len(upper)))


if __name__ == "__main__":
    unittest.main()
