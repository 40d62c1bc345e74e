"""A deathmatch on mp/duel ended by its frag limit of 1: the test's own client, the first to join,
shoots the program client standing across the corridor; its first frag makes it the leader, every
client gets the kill line with both scores, and the review follows the grace time."""

import time
import unittest

from netcase import PROGRAM, ConnectCase
from orvan_client import SERVER_REL_GAME
from test_player_snapshot import AHEAD

GAMEMSG_KILL_LINE = 20
GAMEMSG_MATCH_STATE = 21
GAMEON, GAMEREVIEW = 3, 5
SCORE_BITS = -11
BUTTON_ATTACK = 1


def match_states(conn):
    """(state, next state) of every match state message the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() >= 8 and r.read_u8() == GAMEMSG_MATCH_STATE:
            r.read_u8()
            out.append((r.read_u8(), r.read_u8()))
    return out


def kill_lines(conn):
    """(killer, killer score, victim, victim score) of every kill line the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 8 or r.read_u8() != GAMEMSG_KILL_LINE:
            continue
        killer = r.read_u8()
        killer_score = r.read_bits(SCORE_BITS) if killer < 32 else None
        victim = r.read_u8()
        victim_score = r.read_bits(SCORE_BITS) if victim < 32 else None
        out.append((killer, killer_score, victim, victim_score))
    return out


class FragLimit(ConnectCase):
    # Open: after the map restart of game on the players' weapons have no view model and fire
    # nothing ('NULL viewmodel'), so nobody scores.
    server_args = ConnectCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_countDown", "4",
        "+set", "si_fragLimit", "1")
    server_timeout = 60

    def shoot(self, conn, seconds, until):
        """Holds the trigger, looking where the player spawned facing, for a while or until."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + AHEAD, [(BUTTON_ATTACK, 0, 0, 0, 0, 0, 0)] * AHEAD))
            conn.pump(0.02, send_every=None)
            if until():
                return True
        return until()

    @unittest.expectedFailure
    def test_the_first_frag_reaches_the_limit_and_the_kill_line_carries_both_scores(self):
        alpha = self.connection(6201)
        self.enter(alpha)
        self.assertEqual(alpha.client_num, 0)
        from fake_server import ClientProgram
        bravo = ClientProgram(PROGRAM, ["+set", "ui_name", "bravo", "+connect", "127.0.0.1:%d" % self.server.port],
                              timeout=60)
        self.addCleanup(bravo.close)
        # Nobody needs to be ready: two players count down into the game.
        self.assertTrue(alpha.pump(20, until=lambda: (GAMEON, 0) in match_states(alpha)),
                        "%r\n%s" % (match_states(alpha), self.server.text()[-2000:]))
        leader = "enter FragLimit timeout, player 0 is leader"
        self.assertTrue(self.shoot(alpha, 20, until=lambda: leader in self.server.text()),
                        "%r\n%s" % (kill_lines(alpha), self.server.text()[-3000:]))
        self.assertTrue(alpha.pump(2, until=lambda: kill_lines(alpha)), self.server.text()[-2000:])
        self.assertEqual(kill_lines(alpha)[0], (0, 1, 1, 0))
        # The grace time passes with the lead kept: the review.
        self.assertTrue(alpha.pump(4, until=lambda: GAMEREVIEW in [s for s, _ in match_states(alpha)]),
                        "%r\n%s" % (match_states(alpha), self.server.text()[-2000:]))


if __name__ == "__main__":
    unittest.main()
