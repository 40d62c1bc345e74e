"""The match overlay's team scores: in a team deathmatch the clock's bar shows the marines' score at
its left end in light blue and the Vornak's at its right end in red; a deathmatch has no teams and
shows neither."""

import unittest

from test_client_screenshot import colour_pixels, serve_and_join, take_screenshot

MARINE_BLUE = (115, 217, 255)
VORNAK_RED = (255, 102, 77)
# The two ends of the clock's bar.
MARINE_BOX = (202, 8, 256, 28)
VORNAK_BOX = (384, 8, 438, 28)


class TeamScoresTest(unittest.TestCase):
    def test_the_bar_shows_the_team_scores_in_team_games_only(self):
        for game_type, shown in (("DM", False), ("Team DM", True)):
            with self.subTest(game_type=game_type):
                _, client = serve_and_join(self, server_extra=("+set", "si_gameType", game_type,
                                                               "+set", "si_warmup", "0"))
                shot = take_screenshot(self, client, 1)
                marine = colour_pixels(shot, 640, 480, *MARINE_BOX, MARINE_BLUE, slack=40)
                vornak = colour_pixels(shot, 640, 480, *VORNAK_BOX, VORNAK_RED, slack=40)
                if shown:
                    self.assertGreater(marine, 10)
                    self.assertGreater(vornak, 10)
                else:
                    self.assertEqual((marine, vornak), (0, 0))
                client.close()


if __name__ == "__main__":
    unittest.main()
