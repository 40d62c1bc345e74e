"""A player of CTF on mp/twobases, a map whose flags score only through its assault point chain,
reads how the chain scores on the HUD: a gold line under the clock bar, which a team deathmatch on
the same map does not draw."""

import itertools
import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import bright_pixels, colour_pixels, take_screenshot

GOLD = (255, 217, 77)
# The line under the clock bar, above the match's notices.
CHAIN_BOX = (10, 36, 630, 50)


def clock_drawn(data):
    # The clock's white digits on its bar: the overlay is drawn.
    return bright_pixels(data, 640, 480, 280, 4, 360, 24) > 10


def chain_pixels(data):
    return colour_pixels(data, 640, 480, *CHAIN_BOX, GOLD, slack=40)


def shot_until(test, client, holds, seconds=90):
    """Screenshots a second apart until holds(data) is true of one or the time is up: shots of
    the loading screen come fast, and a loaded client takes a while to enter the game."""
    deadline = time.monotonic() + seconds
    for number in itertools.count(1):
        data = take_screenshot(test, client, number)
        if holds(data) or time.monotonic() > deadline:
            return data
        time.sleep(1.0)


class CtfChainHudTest(unittest.TestCase):
    def shot_of(self, game_type):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        server = Server(PROGRAM, extra=("+set", "si_gameType", game_type, "+set", "si_map", "mp/twobases",
                                        "+set", "si_warmup", "0"), timeout=240)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port], timeout=240)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/twobases", 60), client.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events", 60), client.text()[-2000:])
        return client

    def test_the_chain_line_shows_in_ctf_only(self):
        client = self.shot_of("CTF")
        # The overlay learns the chain once the player is in the game: a loaded client takes a while.
        shot = shot_until(self, client, lambda d: clock_drawn(d) and chain_pixels(d) > 100)
        self.assertGreater(chain_pixels(shot), 100, client.text()[-2000:])
        client.close()
        other = self.shot_of("Team DM")
        shot = shot_until(self, other, clock_drawn)
        self.assertTrue(clock_drawn(shot), other.text()[-2000:])
        self.assertLess(chain_pixels(shot), 10, other.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
