"""The match overlay's team scores: in a team deathmatch the clock's bar shows the marines' score at
its left end in light blue and the Vornak's at its right end in red; a deathmatch has no teams and
shows neither. The players themselves wear their team's colour."""

import os
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import colour_pixels, screenshot_until, serve_and_join, shot_checked, take_screenshot

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYERS_MTR = os.path.join(HERE, "..", "..", "data", "zvbase", "materials", "players.mtr")
MOD = "teamskins"
# The suits' unlit tints in the mod's copy of the players' materials: the default suits are
# textured and lit, and under the box room's lamp a far or half-seen player's suit reads too dark
# or too pale to tell its team by. The skins still choose which of these a player wears.
SUIT_TINTS = {"skin": (0.6, 0.6, 0.6), "marine": (0.25, 0.5, 0.85), "vornak": (0.85, 0.3, 0.2)}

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
                def scores(shot):
                    return (colour_pixels(shot, 640, 480, *MARINE_BOX, MARINE_BLUE, slack=40),
                            colour_pixels(shot, 640, 480, *VORNAK_BOX, VORNAK_RED, slack=40))

                if shown:
                    # A loaded client draws its first frames of the match late.
                    shot, _ = screenshot_until(self, client, 1, lambda d: min(scores(d)) > 10)
                else:
                    shot = take_screenshot(self, client, 1)
                marine, vornak = scores(shot)
                if shown:
                    self.assertGreater(marine, 10)
                    self.assertGreater(vornak, 10)
                else:
                    self.assertEqual((marine, vornak), (0, 0))
                client.close()


def tinted_pixels(data, width, height, top, bottom, channel):
    """How many pixels of rows top..bottom (counted from the top) of a bottom-up 24-bit TGA have
    the channel (0 red, 2 blue) well above both others."""
    pixels = data[18:]
    count = 0
    for y in range(top, bottom):
        row = (height - 1 - y) * width * 3
        for x in range(width):
            rgb = tuple(reversed(pixels[row + x * 3:row + x * 3 + 3]))
            if all(rgb[channel] > rgb[k] + 50 for k in range(3) if k != channel):
                count += 1
    return count


def write_mod(home):
    with open(PLAYERS_MTR, encoding="latin-1") as f:
        players = f.read()
    for suit, (red, green, blue) in SUIT_TINTS.items():
        name = "models/players/boxroom/" + suit + "\n{"
        assert name in players, "the players' materials changed their form"
        players = players.replace(name, name + "\n\t{\n\t\tmap\t_white\n\t\tred\t%g\n\t\tgreen\t%g\n\t\tblue\t%g\n"
                                  "\t}\n}\nmodels/players/boxroom/unused_%s\n{" % (red, green, blue, suit), 1)
    folder = os.path.join(home, "orvan", MOD, "materials")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "players.mtr"), "w", encoding="latin-1", newline="\n") as out:
        out.write(players)


class TeamSkinsTest(unittest.TestCase):
    def test_each_player_sees_the_other_team_in_its_colour(self):
        # Two players of the box room join the two teams; their spawn spots in the room's corners
        # face its middle, so each sees the other somewhere across the room.
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        homes = []
        for prefix in ("orvan_server_", "orvan_client_", "orvan_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            self.addCleanup(home.cleanup)
            write_mod(home.name)
            homes.append(home)
        mod = ("+set", "fs_game", MOD, "+set", "si_pure", "0")
        server = Server(PROGRAM, extra=mod + ("+set", "si_gameType", "Team DM", "+set", "si_warmup", "0"),
                        home=homes[0])
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        clients = []
        for home in homes[1:]:
            client = ClientProgram(PROGRAM, list(mod) + ["+connect", "127.0.0.1:%d" % server.port], home=home)
            self.addCleanup(client.close)
            self.assertTrue(client.wait_for("Map: mp/boxroom", 30), client.text()[-2000:])
            clients.append(client)
        first, second = clients
        self.assertTrue(server.wait_for("joined the Vornak team", 30), server.text()[-2000:])
        self.assertTrue(server.wait_for("joined the Marine team", 30), server.text()[-2000:])
        # Below the clock's bar, whose score digits hold the two colours, and above the chat lines.
        views = {}
        def tints(shot):
            return (tinted_pixels(shot, 640, 480, 40, 380, 0), tinted_pixels(shot, 640, 480, 40, 380, 2))

        numbers = {first: 1, second: 1}

        def coloured():
            return (sorted(min(v) for v in views.values()) == [0, 0] and
                    sorted(v.index(max(v)) for v in views.values()) == [0, 1])

        # Until the other player is drawn in its team's colour on both screens: a loaded client
        # shows it, and learns its team, a while after joining.
        deadline = time.monotonic() + 90
        while True:
            for client in (first, second):
                shot, numbers[client] = shot_checked(self, client, numbers[client],
                                                     lambda d: self.assertGreater(max(tints(d)), 100, tints(d)))
                views[client] = tints(shot)
            if coloured() or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        # The Vornak's red on one screen, the marines' blue on the other; never both on one.
        self.assertEqual(sorted(min(v) for v in views.values()), [0, 0], views)
        self.assertEqual(sorted(max(v) > 100 for v in views.values()), [True, True], views)
        self.assertEqual(sorted(v.index(max(v)) for v in views.values()), [0, 1], views)


if __name__ == "__main__":
    unittest.main()
