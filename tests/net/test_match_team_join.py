"""A team deathmatch on mp/boxroom that two clients of the test join, alpha as a marine and bravo
as a vornak: each spawns before its user info comes, and each is announced on its team under its
name, once, never as a nameless player."""

import unittest

from netcase import MatchCase, game_messages

GAMEMSG_PRINT_TEXT = 31


def printed(conn):
    return [r.read_string() for r in game_messages(conn, GAMEMSG_PRINT_TEXT)]


class TeamJoin(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "Team DM", "+set", "si_map", "mp/boxroom", "+set", "si_warmup", "0",
        "+set", "si_autoBalance", "0")
    server_timeout = 60

    def test_each_join_is_announced_under_the_players_name(self):
        # (name, team asked for): the marine keeps the team it spawned on, the vornak changes it
        # when its user info comes.
        players = (("alpha", "Marine"), ("bravo", "Vornak"))
        conns = []
        for i, (name, team) in enumerate(players):
            conns.append(self.join(6501 + i, name, team))
            self.pump_all(conns, 1.0)
        wanted = ["%s joined the %s team." % player for player in players]
        self.assertTrue(self.pump_all(conns, 5, until=lambda: all(w in printed(conns[0]) for w in wanted)),
                        "%r\n%s" % (printed(conns[0]), self.server.text()[-2000:]))
        self.pump_all(conns, 1.0)
        lines = [line for line in printed(conns[0]) if "joined" in line]
        self.assertEqual(sorted(lines), sorted(wanted))
        self.assertNotIn("\n joined the", self.server.text())


if __name__ == "__main__":
    unittest.main()
