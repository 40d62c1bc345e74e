"""The scoreboard's column header stands over its columns in every kind of game: in a deathmatch,
a tourney, a team deathmatch and the flag games (whose rows carry a status icon before the name
and the frags after the score), each column of the player's own row starts where a header word
starts, and so does each column of a spectator's row, which has no ready column."""

import itertools
import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot

# The header bar and the band of the player's first row on a 640x480 screen: the deathmatch list
# starts right below the header, a team list below its team's title.
HEADER_ROWS = (128, 141)
DM_ROW = (146, 159)
TEAM_ROW = (162, 175)
SPECTATOR_ROW = (376, 389)
# From the name column on: the icon columns left of it are drawn empty here.
COLUMNS_FROM, COLUMNS_TO = 90, 590


def runs(data, top, bottom, lit, gap):
    """Left edges of the text runs across rows top..bottom of a bottom-up 24-bit TGA: columns that
    hold a lit pixel, split where more than gap columns hold none (wider than a letter's spacing,
    narrower than the space between two columns)."""
    width, height = 640, 480
    pixels = data[18:]
    used = []
    for x in range(COLUMNS_FROM, COLUMNS_TO):
        for y in range(top, bottom):
            at = ((height - 1 - y) * width + x) * 3
            if lit(tuple(reversed(pixels[at:at + 3]))):
                used.append(x)
                break
    starts = []
    for i, x in enumerate(used):
        if i == 0 or x - used[i - 1] > gap:
            starts.append(x)
    return starts


def header_text(rgb):
    return min(rgb) > 200


def row_text(rgb):
    return sum(rgb) > 400


class ScoreboardColumnsTest(unittest.TestCase):
    # (game type, map, the player's row, whether the player spectates)
    CASES = (
        ("DM", "mp/boxroom", DM_ROW, False),
        ("Tourney", "mp/boxroom", DM_ROW, False),
        ("Team DM", "mp/boxroom", TEAM_ROW, False),
        ("CTF", "mp/twobases", TEAM_ROW, False),
        ("DM", "mp/boxroom", SPECTATOR_ROW, True),
        ("CTF", "mp/twobases", SPECTATOR_ROW, True),
    )

    def test_each_column_starts_under_a_header_word(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        for game_type, map_name, row, spectates in self.CASES:
            with self.subTest(game_type=game_type, spectates=spectates):
                server = Server(PROGRAM, extra=("+set", "si_gameType", game_type, "+set", "si_map", map_name,
                                                "+set", "si_warmup", "0"), timeout=150)
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned(), server.text()[-3000:])
                client = ClientProgram(PROGRAM, ["+set", "ui_name", "alpha", "+set", "ui_team", "Marine",
                                                 "+set", "ui_spectate", "Spectate" if spectates else "Play",
                                                 "+set", "net_verbose", "1",
                                                 "+connect", "127.0.0.1:%d" % server.port], timeout=150)
                self.addCleanup(client.close)
                self.assertTrue(client.wait_for("Map: " + map_name, 60), client.text()[-2000:])
                # In the game once its first snapshot came.
                self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
                client.command("DoButton + _showScores")
                # The name and at least score, time and ping; a spectator's row has no score.
                least = 3 if spectates else 4
                columns, words = [], []
                # A slow client may still be drawing its row: shots until it shows, within a deadline.
                deadline = time.monotonic() + 60
                for number in itertools.count(1):
                    shot = take_screenshot(self, client, number)
                    columns = runs(shot, *row, row_text, 12)
                    words = runs(shot, *HEADER_ROWS, header_text, 6)
                    if len(columns) >= least or time.monotonic() > deadline:
                        break
                    time.sleep(0.2)
                client.command("DoButton - _showScores")
                self.assertGreaterEqual(len(columns), least, (columns, words))
                for x in columns:
                    self.assertTrue(any(abs(x - w) <= 3 for w in words), (x, columns, words))
                client.close()
                server.close()


if __name__ == "__main__":
    unittest.main()
