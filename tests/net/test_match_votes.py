"""Votes on a running deathmatch server with two clients: alpha proposes a frag limit of 5 (a
multi-field call), bravo sees the vote and votes yes, and 2000 ms after it passed the server's
si_fragLimit is 5; a call while a vote runs is refused to its caller alone, and a forbidden field
gets the nothing-to-vote reply."""

import time
import unittest

from netcase import MatchCase, game_messages, server_replies
from orvan_client import BitWriter

CLIENT_REL_GAME = 3
GAMEMSG_CAST_VOTE = 10
GAMEMSG_VOTE_STATUS = 12
GAMEMSG_CALL_MULTI_VOTE = 28
GAMEMSG_VOTE_DISPLAY = 29
VOTEFLAG_FRAG_LIMIT = 0x400


def server_lines(conn):
    return [text for text, _ in server_replies(conn)]


class MatchVotes(MatchCase):
    server_args = MatchCase.server_args + ("+set", "si_allowVoting", "1", "+set", "si_fragLimit", "10")

    def game(self, conn, write):
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        write(w)
        conn.channel.queue_reliable(w.bytes())

    def call_frag_limit(self, conn, limit):
        def write(w):
            w.write_u8(GAMEMSG_CALL_MULTI_VOTE)
            w.write_s16(VOTEFLAG_FRAG_LIMIT)
            w.write_s16(limit)
        self.game(conn, write)


    def test_a_frag_limit_vote_passes(self):
        alpha = self.join(6001, "alpha")
        bravo = self.join(6002, "bravo")
        both = [alpha, bravo]
        self.pump_all(both, 1.5)

        self.call_frag_limit(alpha, 5)
        shown = lambda: game_messages(bravo, GAMEMSG_VOTE_DISPLAY)
        self.assertTrue(self.pump_all(both, 3, until=shown), self.server.text()[-1500:])
        display = shown()[0]
        self.assertEqual(display.read_u8(), 0)   # alpha called it
        self.assertEqual(display.read_s16(), VOTEFLAG_FRAG_LIMIT)
        self.assertEqual(display.read_s16(), 5)

        # A second call while it runs: alpha alone hears why.
        self.call_frag_limit(alpha, 6)
        self.assertTrue(self.pump_all(both, 3, until=lambda: "#str_104273" in server_lines(alpha)))
        self.assertNotIn("#str_104273", server_lines(bravo))

        def cast(w):
            w.write_u8(GAMEMSG_CAST_VOTE)
            w.write_u8(1)
        self.game(bravo, cast)

        def carried_out():
            return [r.read_u8() for r in game_messages(bravo, GAMEMSG_VOTE_STATUS)].count(4) > 0
        started = time.monotonic()
        self.assertTrue(self.pump_all(both, 6, until=carried_out), self.server.text()[-1500:])
        self.assertGreaterEqual(time.monotonic() - started, 1.5)
        statuses = [r.read_u8() for r in game_messages(bravo, GAMEMSG_VOTE_STATUS)]
        self.assertEqual([s for s in statuses if s != 0], [2, 4])
        self.pump_all(both, 0.5)
        self.assertIn('"si_fragLimit" is:"5"', self.output_of("si_fragLimit"))

        # The frag limit forbidden: the call is told there is nothing to vote on.
        self.output_of("set si_voteFlags 1024")
        self.output_of("rescanSI")
        self.pump_all(both, 0.5)
        self.call_frag_limit(bravo, 7)
        self.assertTrue(self.pump_all(both, 3, until=lambda: "#str_104400" in server_lines(bravo)),
                        "%r\n%s" % (server_lines(bravo), self.server.text()[-1500:]))


if __name__ == "__main__":
    unittest.main()
