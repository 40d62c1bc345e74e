"""A tourney final that ends its time limit level goes into the arena's sudden death: both of its
players see the gold "SUDDEN DEATH!" notice on the HUD in place of the arena's "alpha vs. bravo"."""

import time
import unittest

from netcase import ServerCase
from test_client_screenshot import find_file

GOLD = (255, 217, 77)
# The match's notice line, below the clock.
NOTICE_BOX = (120, 64, 520, 88)


def gold_mask(data, slack=40):
    """The positions of the notice line's gold pixels: the notice's letters, as the view behind
    holds no gold."""
    left, top, right, bottom = NOTICE_BOX
    pixels = data[18:]
    found = set()
    for y in range(top, bottom):
        row = (480 - 1 - y) * 640 * 3
        for x in range(left, right):
            b, g, r = pixels[row + x * 3:row + x * 3 + 3]
            if max(abs(r - GOLD[0]), abs(g - GOLD[1]), abs(b - GOLD[2])) <= slack:
                found.add((x, y))
    return frozenset(found)


def shoot_all(test, clients, number):
    """The clients' next screenshots, asked of all at once (a notice fades while one is drawn)."""
    name = "shot%05d.tga" % number
    for client in clients:
        client.command("screenshot")
    shots = []
    for client in clients:
        test.assertTrue(client.wait_for("Wrote screenshots/" + name, 150), client.text()[-2000:])
        with open(find_file(client.home.name, name), "rb") as f:
            shots.append(f.read())
    return shots


class TourneySuddenDeathNotice(ServerCase):
    server_args = ("+set", "developer", "1", "+set", "si_gameType", "Tourney", "+set", "si_map", "mp/duel",
                   "+set", "si_countDown", "4", "+set", "si_timeLimit", "1")
    server_timeout = 300

    def test_both_players_see_the_arena_sudden_death_notice(self):
        alpha = self.program_client("alpha", timeout=300)
        self.assertTrue(self.server.wait_for("client 0 connected."), self.server.text()[-2000:])
        bravo = self.program_client("bravo", timeout=300)
        self.assertTrue(self.server.wait_for("client 1 connected."), self.server.text()[-2000:])
        both = (alpha, bravo)
        # Forced ready until the brackets are drawn: a loaded client may not have entered yet.
        deadline = time.monotonic() + 90
        while "will face" not in self.server.text() and time.monotonic() < deadline:
            self.server.command("serverForceReady")
            self.server.wait_for("will face", 5)
        self.assertRegex(self.server.text(), r"(alpha will face bravo|bravo will face alpha) in arena 0",
                         self.diagnose(*both))
        # The arena's play starts with its restart; the two names stay on the notice line.
        deadline = time.monotonic() + 60
        while self.server.text().count("Game Map Restart (instance 0)") < 1 and time.monotonic() < deadline:
            self.server.wait_for("Game Map Restart (instance 0)", 2)
        self.assertIn("Game Map Restart (instance 0)", self.server.text(), self.diagnose(*both))
        # A notice fades out within three seconds: the looser match takes its first second.
        before = [gold_mask(data, 60) for data in shoot_all(self, both, 1)]
        self.assertTrue(all(len(mask) > 20 for mask in before), [len(mask) for mask in before])

        # Nobody scores: the minute ends level and the arena goes into sudden death.
        for client in both:
            self.assertTrue(client.wait_for("Time limit reached.", 150), self.diagnose(client))
        after = [gold_mask(data, 60) for data in shoot_all(self, both, 2)]
        for was, mask in zip(before, after):
            self.assertGreater(len(mask), 20, self.diagnose(*both))
            self.assertNotEqual(mask, was, self.diagnose(*both))


if __name__ == "__main__":
    unittest.main()
