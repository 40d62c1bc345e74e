"""A whole deathmatch on mp/duel as its clients see the scores: alpha (0) and bravo (1) warm up,
count down four seconds and play, both at nothing; bravo's death by the console costs him one
frag, which the kill line and the snapshots of both clients carry; the one-minute time limit finds alpha ahead, so the review follows with
the scores kept; after the review pause the map cycle takes both to mp/boxroom, where they
start again from nothing. In a flag game a suicide costs a team point, not a frag."""

import unittest

from netcase import MatchCase, game_messages, kill_lines

GAMEMSG_MATCH_STATE = 21
WARMUP, COUNTDOWN, GAMEON, SUDDENDEATH, GAMEREVIEW = 1, 2, 3, 4, 5


def states(conn):
    out = []
    for r in game_messages(conn, GAMEMSG_MATCH_STATE):
        r.read_u8()
        out.append(r.read_u8())
    return out


def frags(conn):
    """{client: frags} as the connection holds them from the snapshots, or None."""
    if conn.match is None:
        return None
    return {n: p["frags"] for n, p in conn.match["players"].items()}


class MatchScores(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_countDown", "4",
        "+set", "si_timeLimit", "1", "+set", "g_gameReviewPause", "2",
        "+set", "si_mapCycle", "mp/duel; mp/boxroom")
    server_timeout = 150

    def test_the_scores_the_clients_receive_follow_the_match_to_the_next_map(self):
        alpha = self.join(6401, "alpha")
        bravo = self.join(6402, "bravo")
        both = [alpha, bravo]
        self.assertEqual((alpha.client_num, bravo.client_num), (0, 1))
        in_both = lambda want: lambda: all(frags(c) == want for c in both)
        # Two players count down into the game on their own.
        self.assertTrue(self.pump_all(both, 25, until=lambda: GAMEON in states(alpha) and in_both({0: 0, 1: 0})()),
                        "%r %r\n%s" % (states(alpha), [frags(c) for c in both], self.server.text()[-2000:]))
        self.assertEqual(sorted(set(states(alpha))), [WARMUP, COUNTDOWN, GAMEON])

        # Bravo's death by the console: his own frag, told to both with the score it left him.
        lines_before = [len(kill_lines(c)) for c in both]
        self.pump_all(both, 1.0)
        self.server.command("kill 1")
        self.assertTrue(self.pump_all(both, 5, until=in_both({0: 0, 1: -1})),
                        "%r\n%s" % ([frags(c) for c in both], self.server.text()[-2000:]))
        # The method is the weapon in hand, or "other" while none is up yet.
        for conn, before in zip(both, lines_before):
            self.assertEqual([line[:4] for line in kill_lines(conn)[before:]], [(1, -1, 1, -1)])

        # The minute ends with alpha ahead: the review, no sudden death, the scores as they were.
        self.assertTrue(self.pump_all(both, 80, until=lambda: GAMEREVIEW in states(bravo)),
                        "%r\n%s" % (states(bravo), self.server.text()[-2000:]))
        self.assertNotIn(SUDDENDEATH, states(bravo))
        self.pump_all(both, 0.5)
        self.assertEqual([frags(c) for c in both], [{0: 0, 1: -1}] * 2)

        # The cycle's next map: both arrive and start from nothing.
        arrived = lambda: all(any(info.get("si_map") == "mp/boxroom" for _, _, info in c.game_inits) for c in both)
        self.assertTrue(self.pump_all(both, 30, until=arrived),
                        "%r\n%s" % ([c.game_inits for c in both], self.server.text()[-3000:]))
        first = [len(c.snapshots) for c in both]

        def fresh():
            for conn, start in zip(both, first):
                found = [s["resolvedMatch"] for s in conn.snapshots[start:] if s.get("resolvedMatch")]
                if not found or {n: p["frags"] for n, p in found[-1]["players"].items()} != {0: 0, 1: 0}:
                    return False
            return True
        self.assertTrue(self.pump_all(both, 15, until=fresh),
                        "%r\n%s" % ([frags(c) for c in both], self.server.text()[-2000:]))
        self.assertEqual(self.server.text().count("Map: mp/boxroom"), 1)
        self.assertTrue(self.server.running())



class FlagGameSuicide(MatchCase):
    """In a flag game a suicide costs the player one of its own team points and no frag, and the
    team's captures stay as they were."""
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "CTF", "+set", "si_map", "mp/twobases", "+set", "si_warmup", "0")

    def test_a_suicide_costs_a_team_point_and_no_frag(self):
        alpha = self.join(6411, "alpha", "Marine")
        bravo = self.join(6412, "bravo", "Vornak")
        both = [alpha, bravo]

        def scores(conn):
            if conn.match is None:
                return None
            return ({n: (p["frags"], p["teamFrags"]) for n, p in conn.match["players"].items()},
                    conn.match["teamScore"])
        level = ({0: (0, 0), 1: (0, 0)}, [0, 0])
        self.assertTrue(self.pump_all(both, 10, until=lambda: all(scores(c) == level for c in both)),
                        "%r\n%s" % ([scores(c) for c in both], self.server.text()[-2000:]))
        self.pump_all(both, 1.0)
        self.server.command("kill 1")
        after = ({0: (0, 0), 1: (0, -1)}, [0, 0])
        self.assertTrue(self.pump_all(both, 5, until=lambda: all(scores(c) == after for c in both)),
                        "%r\n%s" % ([scores(c) for c in both], self.server.text()[-2000:]))
        for conn in both:
            # The kill line carries frags: bravo's stay at 0.
            self.assertEqual([line[:4] for line in kill_lines(conn)], [(1, 0, 1, 0)])

if __name__ == "__main__":
    unittest.main()
