"""A one-minute deathmatch on mp/duel with the statistics log and the game log on: alpha (0) and
bravo (1) join, the server forces them ready, bravo is killed by the console; alpha asks for
bravo's statistics (message 22) and gets them, the review brings everybody's (message 23), the
server prints its end-of-game pass, and both logs land under the save path."""

import os
import re
import time
import unittest

from netcase import MatchCase
from orvan_client import CLIENT_REL_USER_INFO, SERVER_REL_GAME, BitWriter

CLIENT_REL_GAME = 3
GAMEMSG_MATCH_STATE = 21
GAMEMSG_PLAYER_STATS = 22
GAMEMSG_ALL_STATS = 23
GAMEON, GAMEREVIEW = 3, 5


def read_block(r):
    """(deaths, kills, end-game awards) of a statistics block."""
    for _ in range(32):
        r.read_bits(-16)
    for _ in range(10):
        r.read_u8()
    awards = [r.read_u8() for _ in range(r.read_u8())]
    deaths = r.read_bits(10)
    kills = r.read_bits(10)
    return deaths, kills, awards


def game_messages(conn, number):
    return [r for r in conn.reliables(SERVER_REL_GAME) if r.bits_left() >= 8 and r.read_u8() == number]


def player_stats(conn):
    """{client: (deaths, kills, awards)} of every message 22 received."""
    out = {}
    for r in game_messages(conn, GAMEMSG_PLAYER_STATS):
        client = r.read_u8()
        out[client] = read_block(r)
    return out


def all_stats(conn):
    """{client: (deaths, kills, awards)} of the last message 23 received, or None."""
    messages = game_messages(conn, GAMEMSG_ALL_STATS)
    if not messages:
        return None
    r = messages[-1]
    mask = r.read_u32()
    return {i: read_block(r) for i in range(32) if mask & (1 << i)}


def match_states(conn):
    out = []
    for r in game_messages(conn, GAMEMSG_MATCH_STATE):
        r.read_u8()
        out.append(r.read_u8())
    return out


def find_file(root, relative):
    """The file of that relative path anywhere under root, or None."""
    for folder, _, files in os.walk(root):
        path = os.path.join(folder, os.path.basename(relative))
        if os.path.basename(relative) in files and path.replace(os.sep, "/").endswith(relative):
            return path
    return None


def game_logs(root, folder):
    """The numbered game logs "<user>_NNNNNN.log" in that folder anywhere under root."""
    out = []
    for where, _, files in os.walk(root):
        if where.replace(os.sep, "/").endswith(folder):
            out += [os.path.join(where, f) for f in files if re.fullmatch(r".*_\d{6}\.log", f)]
    return out


class MatchStats(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_countDown", "4",
        "+set", "si_timeLimit", "1", "+set", "com_logMPStats", "1",
        # The game log's variable is a cheat's: a multiplayer server takes it only with cheats on.
        "+set", "net_allowCheats", "1", "+set", "g_gamelog", "1")
    server_timeout = 150

    def test_statistics_at_the_review_and_in_the_logs(self):
        alpha = self.join(6301, "alpha")
        bravo = self.join(6302, "bravo")
        both = [alpha, bravo]
        self.assertEqual((alpha.client_num, bravo.client_num), (0, 1))
        self.pump_all(both, 1.5)
        self.server.command("serverForceReady")
        self.assertTrue(self.pump_all(both, 20, until=lambda: GAMEON in match_states(alpha)),
                        "%r\n%s" % (match_states(alpha), self.server.text()[-2000:]))
        self.pump_all(both, 1.0)
        self.server.command("kill 1")
        self.pump_all(both, 1.0)

        # Alpha asks for bravo's statistics.
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_PLAYER_STATS)
        w.write_u8(1)
        alpha.channel.queue_reliable(w.bytes())
        self.assertTrue(self.pump_all(both, 5, until=lambda: 1 in player_stats(alpha)), self.server.text()[-2000:])
        self.assertEqual(player_stats(alpha)[1][:2], (1, 0))

        # The time limit ends the game: everybody's statistics come with the review.
        self.assertTrue(self.pump_all(both, 75, until=lambda: all_stats(bravo) is not None and
                                      GAMEREVIEW in match_states(alpha)),
                        "%r\n%s" % (match_states(alpha), self.server.text()[-2000:]))
        stats = all_stats(bravo)
        self.assertEqual(sorted(stats), [0, 1])
        self.assertEqual(stats[1][:2], (1, 0))
        self.assertEqual(stats[0][:2], (0, 0))
        self.assertIn(GAMEREVIEW, match_states(alpha))
        text = self.server.text()
        self.assertIn("Calculating stats for client 0 (alpha)", text)
        self.assertIn("Calculating stats for client 1 (bravo)", text)

        log = find_file(self.server.home.name, "StatisticsLog.txt")
        self.assertIsNotNone(log, "no StatisticsLog.txt under the save path")
        with open(log) as f:
            report = f.read()
        for line in ("Match on map maps/mp/duel", "Statistics for alpha", "Kills: 0 Deaths: 0 Suicides: 0",
                     "Statistics for bravo", "Kills: 0 Deaths: 1 Suicides: 1"):
            self.assertIn(line, report)
        # Nobody fired: each weapon of the players is listed unused under its own name.
        for weapon in ("Gauntlet", "Machinegun", "Railgun", "Dark Matter Gun"):
            self.assertEqual(report.count("\n%s not used\n" % weapon), 2, report)
        self.assertNotIn("\n not used\n", report)

        # The map's end closes the game log with its last time and frame.
        self.server.command("quit")
        deadline = time.monotonic() + 15
        while self.server.running() and time.monotonic() < deadline:
            time.sleep(0.1)
        logs = sorted(game_logs(self.server.home.name, "logs/mp/duel"))
        self.assertTrue(logs, "no game log under the save path")
        texts = []
        for path in logs:
            with open(path, "rb") as f:
                texts.append(f.read().decode("latin-1"))
        # Each map start (the game's restart among them) gets a file of its own.
        with_damage = [t for t in texts if "player1_damage_taken" in t]
        self.assertTrue(with_damage, texts[0][:2000])
        data = with_damage[0]
        self.assertRegex(data, r"#\d+ fps\r\n")
        self.assertRegex(data, r"#\d+ player1_damage_taken\r\n")
        self.assertRegex(data, r"\n:\d+ \d+ \d+ \"[^\"]*\"")
        for text in texts:
            self.assertRegex(text, r"\r\n:\d+ \d+$")


if __name__ == "__main__":
    unittest.main()
