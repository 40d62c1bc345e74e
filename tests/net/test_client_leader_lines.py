"""A deathmatch's leader lines as a player sees them: alone on the default map the player leads,
and the overlay left of the clock bar shows his place, name and frags in the leaders' green; in
a team deathmatch the same corner stays clear of them."""

import unittest

from test_client_screenshot import colour_pixels, screenshot_until, serve_and_join, take_screenshot

LEADER_GREEN = (77, 255, 77)
LEADERS_BOX = (8, 6, 192, 22)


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


if __name__ == "__main__":
    unittest.main()
