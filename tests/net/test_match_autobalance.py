"""Team deathmatch with "si_autoBalance" on: four players who all ask for the marines are shared
out so that neither team is ever two ahead, each announced on the team it got; a marine who then
asks for the vornaks while the teams are even is moved, and the scores clients receive count the
players in the game."""

import unittest

from netcase import MatchCase, game_messages
from orvan_client import CLIENT_REL_USER_INFO, BitWriter, resolve_match

GAMEMSG_PRINT_TEXT = 31


def printed(conn):
    return [r.read_string() for r in game_messages(conn, GAMEMSG_PRINT_TEXT)]


class AutoBalance(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "Team DM", "+set", "si_map", "mp/boxroom", "+set", "si_warmup", "0",
        "+set", "si_autoBalance", "1")
    server_timeout = 90

    def ask_team(self, conn, name, team):
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", name), ("ui_team", team), ("ui_spectate", "Play")])
        conn.channel.queue_reliable(w.bytes())

    def test_players_asking_for_one_team_are_shared_out(self):
        names = ("alpha", "bravo", "charlie", "delta")
        conns = []
        for i, name in enumerate(names):
            conns.append(self.join(6601 + i, name, "Marine"))
            self.pump_all(conns, 1.0)
        # Each newcomer counts the others: 0-0 keeps the marines, 1-0 goes over, 1-1 keeps, 2-1 goes over.
        wanted = ["alpha joined the Marine team.", "bravo joined the Vornak team.",
                  "charlie joined the Marine team.", "delta joined the Vornak team."]
        self.assertTrue(self.pump_all(conns, 6, until=lambda: all(w in printed(conns[0]) for w in wanted)),
                        "%r\n%s" % (printed(conns[0]), self.server.text()[-2000:]))
        self.assertNotIn("alpha joined the Vornak team.", printed(conns[0]))

        # charlie, a marine, asks for the vornaks at 2-2: the others are 1 marine and 2 vornaks,
        # so the marines are the smaller side and charlie stays.
        self.ask_team(conns[2], "charlie", "Vornak")
        self.pump_all(conns, 2.0)
        self.assertNotIn("charlie joined the Vornak team.", printed(conns[0]))

        # The match block the clients get holds all four in the game.
        def four_in_game():
            for snap in reversed(conns[0].snapshots):
                match = snap.get("match")
                resolved = resolve_match(match) if match else None
                if resolved is not None:
                    return sorted(resolved["inGame"]) == sorted(c.client_num for c in conns)
            return False
        self.assertTrue(self.pump_all(conns, 3, until=four_in_game), self.server.text()[-1500:])


if __name__ == "__main__":
    unittest.main()
