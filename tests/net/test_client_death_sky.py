"""A client's player who falls in the middle of the motor pool sees the sky through his tilted death view as
one sky: its faces meet without an edge, where the zenith's face once showed as a flat blue patch
beside the clouds of the faces around it. The view's upper left, all sky in the tilted view, holds
no step between neighbouring pixels that a seam would make."""

import os
import time
import unittest

import motorpool
from fake_server import PROGRAM, ClientProgram
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels

MOD = "deathsky"
# The player stands, whenever he is in play, south of the yard's middle looking north over it,
# where the walls are far and low in his view.
SCRIPT = r"""
void keep() {
    entity p;
    while (1) {
        p = sys.getEntity("player1");
        if (p) {
            if (p.getHealth() > 0 && sys.vecLength(p.getOrigin() - '0 -512 1') > 64) {
                p.setOrigin('0 -512 1');
                p.setViewAngles('0 90 0');
            }
        }
        sys.waitFrame();
    }
}

void main() {
    thread keep();
}
"""
# The view's left, under the HUD's top lines: the walls and the floor while he stands, the sky
# alone once his view has rolled to the right in death.
SKY_BOX = (0, 40, 200, 250)


def sky_like(c):
    """A colour of the dusk sky, its clouds included: tinted, where the walls and the floor are
    grey, and never the red of a falling body's pieces."""
    r, g, b = c
    return max(c) - min(c) >= 12 and g >= 0.35 * r and b >= 0.3 * r


def all_sky(shot):
    """The box holds the sky but for what a falling body may hide of it."""
    seen = list(pixels(shot, SKY_BOX).values())
    return sum(1 for c in seen if sky_like(c)) >= 0.8 * len(seen)


def largest_step(shot):
    """The largest difference of one colour channel between a sky pixel of the box and a sky
    pixel to its right or below it: the sky's image is magnified, so its own steps are small."""
    seen = {p: c for p, c in pixels(shot, SKY_BOX).items() if sky_like(c)}
    step = 0
    for (x, y), c in seen.items():
        for n in ((x + 1, y), (x, y + 1)):
            if n in seen:
                step = max(step, max(abs(a - b) for a, b in zip(c, seen[n])))
    return step


class ClientDeathSkyTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        motorpool.start_match_server(self, PROGRAM, MOD, SCRIPT, ("orvan_deathsky_", "orvan_deathsky_player_"))

    def test_the_tilted_death_view_sees_one_sky(self):
        player = ClientProgram(PROGRAM, list(self.extra) + ["+set", "ui_name", "faller", "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                               home=self.homes[1], timeout=280)
        self.addCleanup(player.close)
        self.assertTrue(player.wait_for("Map: " + motorpool.MAP, 90), player.text()[-2000:])
        self.assertTrue(self.server.wait_for("client 0 connected", 90), self.server.text()[-2000:])
        # In play first: the upright view shows the walls in the box.
        shots = 0
        shot = None
        deadline = time.monotonic() + 150
        while time.monotonic() < deadline:
            shots += 1
            shot = take_screenshot(self, player, shots)
            if len(set(shot[18::997])) > 20:
                break
        # Then dead: asked again until his view has tilted and the box is all sky without a seam.
        # A loaded machine may catch a frame still rolling, with a piece of the body at the box's
        # edge; the seam of a flat face shows in every tilted frame.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            player.command("kill")
            shots += 1
            shot = take_screenshot(self, player, shots)
            if all_sky(shot) and largest_step(shot) < 30:
                break
        self.assertTrue(all_sky(shot), shots)
        self.assertLess(largest_step(shot), 30, shots)


if __name__ == "__main__":
    unittest.main()
