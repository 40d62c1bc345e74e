"""A team deathmatch on mp/boxroom with two clients of the test, alpha a marine and bravo a
vornak, played by the time limit: the server console kills each once, so each kill line carries
its victim's lowered score and the teams are tied at the one-minute limit; sudden death follows,
and once bravo dies again the marines lead, and the review comes 2000 ms later."""

import time
import unittest

import netcase
from netcase import MatchCase, game_messages

GAMEMSG_MATCH_STATE = 21
GAMEON, SUDDENDEATH, GAMEREVIEW = 3, 4, 5


def states(conn):
    """The match states the connection was told of, in order (a change of the next state alone
    repeats the state, and counts once)."""
    out = []
    for r in game_messages(conn, GAMEMSG_MATCH_STATE):
        r.read_u8()
        state = r.read_u8()
        if not out or out[-1] != state:
            out.append(state)
    return out


def kill_lines(conn):
    """(attacker, victim, victim's score) of every kill line."""
    return [(attacker, victim, score) for attacker, _, victim, score, _ in netcase.kill_lines(conn)]


class TeamDeathmatch(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "Team DM", "+set", "si_map", "mp/boxroom", "+set", "si_warmup", "0",
        "+set", "si_timeLimit", "1", "+set", "si_fragLimit", "10", "+set", "g_gameReviewPause", "2")
    server_timeout = 120

    def kill(self, conns, victim):
        seen = len(kill_lines(conns[0]))
        self.server.command("kill %d" % victim.client_num)
        self.assertTrue(self.pump_all(conns, 5, until=lambda: len(kill_lines(conns[0])) > seen),
                        self.server.text()[-2000:])
        return kill_lines(conns[0])[-1]

    def test_a_tie_at_the_time_limit_goes_to_sudden_death_and_the_leading_team_wins(self):
        spawned = time.monotonic()
        alpha = self.join(6201, "alpha", "Marine")
        bravo = self.join(6202, "bravo", "Vornak")
        both = [alpha, bravo]
        self.pump_all(both, 3.0)

        self.assertEqual(self.kill(both, alpha)[1:], (alpha.client_num, -1))
        self.pump_all(both, 2.0)   # the respawn
        self.assertEqual(self.kill(both, bravo)[1:], (bravo.client_num, -1))
        self.assertNotIn(GAMEREVIEW, states(alpha))

        # Both teams at -1 when the minute is up.
        left = 75 - (time.monotonic() - spawned)
        self.assertTrue(self.pump_all(both, left, until=lambda: SUDDENDEATH in states(alpha)),
                        "%r\n%s" % (states(alpha), self.server.text()[-2000:]))
        self.assertNotIn(GAMEREVIEW, states(alpha))
        self.pump_all(both, 3.0)   # sudden death puts the players back in play
        self.assertEqual(self.kill(both, bravo)[1:], (bravo.client_num, -2))
        self.assertTrue(self.server.wait_for("enter sudden death FragLeader timeout, team 0 is leader", 5),
                        self.server.text()[-2000:])
        ended = time.monotonic()
        self.assertTrue(self.pump_all(both, 6, until=lambda: all(GAMEREVIEW in states(c) for c in both)),
                        "%r\n%s" % (states(bravo), self.server.text()[-2000:]))
        self.assertGreaterEqual(time.monotonic() - ended, 1.0)
        for conn in both:
            self.assertEqual(states(conn)[-2:], [SUDDENDEATH, GAMEREVIEW])


if __name__ == "__main__":
    unittest.main()
