"""A deathmatch's leader lines as a player sees them: alone on the default map the player leads,
and the overlay left of the clock bar shows his place, name and frags in the leaders' green; in
a team deathmatch the same corner stays clear of them. The HUD's location line is drawn apart
from the leaders, and a client shows where it stands once it has spawned."""

import os
import re
import unittest
import zipfile

from fake_server import PROGRAM
from test_client_screenshot import colour_pixels, screenshot_until, serve_and_join, take_screenshot

LEADER_GREEN = (77, 255, 77)
LEADERS_BOX = (8, 6, 192, 22)
# The location line's grey (0.8 of white).
LOCATION_GREY = (204, 204, 204)


def window_rect(text, name):
    """(left, top, right, bottom) of the named top-level window of a GUI's text."""
    found = re.search(r"windowDef\s+%s\s*\{[^}]*?\brect\s+([-\d.]+),\s*([-\d.]+),\s*([-\d.]+),\s*([-\d.]+)"
                      % re.escape(name), text)
    x, y, w, h = (float(v) for v in found.groups())
    return x, y, x + w, y + h


def leader_pixels(data):
    return colour_pixels(data, 640, 480, *LEADERS_BOX, LEADER_GREEN, slack=40)


class LeaderLinesTest(unittest.TestCase):
    def test_the_deathmatch_leader_line_names_the_leader(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0"),
                                   client_args=("+set", "ui_name", "alpha"))
        shot, _ = screenshot_until(self, client, 1, lambda d: leader_pixels(d) > 20)
        self.assertGreater(leader_pixels(shot), 20)

    def test_a_team_game_shows_no_leader_line(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "Team DM", "+set", "si_warmup", "0"),
                                   client_args=("+set", "ui_name", "alpha"))
        shot = take_screenshot(self, client, 1)
        self.assertEqual(leader_pixels(shot), 0)

    def test_the_location_line_keeps_clear_of_the_leaders_and_a_client_shows_it(self):
        with zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM or "."), "zvbase", "pak000.pk4")) as pak:
            location = window_rect(pak.read("guis/hud.gui").decode("latin-1"), "location")
            leaders = window_rect(pak.read("guis/mphud.gui").decode("latin-1"), "leaders")
        meet = location[0] < leaders[2] and leaders[0] < location[2] and location[1] < leaders[3] and \
            leaders[1] < location[3]
        self.assertFalse(meet, (location, leaders))
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0"),
                                   client_args=("+set", "ui_name", "alpha"))
        box = tuple(int(v) for v in location)

        def named(data):
            return colour_pixels(data, 640, 480, *box, LOCATION_GREY, slack=30)
        shot, _ = screenshot_until(self, client, 1, lambda d: named(d) > 20)
        self.assertGreater(named(shot), 20)


if __name__ == "__main__":
    unittest.main()
