"""Single-kind vote calls on a team-deathmatch server from three clients over the wire: kind 9 gets
no answer, an unknown kind and a map not found are answered to their caller alone, a cast with no
vote is refused; a player who leaves mid-vote stops counting, so a frag-limit vote with one yes
and one no fails when the third player leaves, and a time-limit vote passes and is carried out
when the other voter leaves. Each client calls at most once in ten seconds."""

import time
import unittest

from netcase import MatchCase, drop_reasons, game_messages, server_replies
from orvan_client import CLIENT_REL_DISCONNECT, BitWriter

GAMEMSG_CALL_VOTE = 9
GAMEMSG_CAST_VOTE = 10
GAMEMSG_VOTE_STARTED = 11
GAMEMSG_VOTE_STATUS = 12
VOTE_TIME_LIMIT = 1
VOTE_FRAG_LIMIT = 2


class MatchVoteCalls(MatchCase):
    server_args = MatchCase.server_args + ("+set", "si_gameType", "Team DM", "+set", "si_allowVoting", "1",
                                           "+set", "si_fragLimit", "10", "+set", "si_timeLimit", "10")

    def call(self, conn, kind, value):
        self.game_message(conn, ("u8", GAMEMSG_CALL_VOTE), ("u8", kind), ("str", value))

    def cast(self, conn, yes):
        self.game_message(conn, ("u8", GAMEMSG_CAST_VOTE), ("u8", 1 if yes else 0))

    def leave(self, conn, others):
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        w.write_string("disconnect")
        conn.channel.queue_reliable(w.bytes())
        self.assertTrue(self.pump_all([conn] + others, 3, until=lambda: drop_reasons(conn)))

    def replied(self, conn, conns, reply):
        seen = len(server_replies(conn))
        self.assertTrue(self.pump_all(conns, 3, until=lambda: len(server_replies(conn)) > seen),
                        self.server.text()[-1500:])
        self.assertEqual(server_replies(conn)[-1], reply)

    def test_refused_calls_and_voters_who_leave_mid_vote(self):
        alpha = self.join(6101, "alpha", "Marine")
        bravo = self.join(6102, "bravo", "Vornak")
        charlie = self.join(6103, "charlie", "Marine")
        everybody = [alpha, bravo, charlie]
        self.pump_all(everybody, 1.5)
        called_at = time.monotonic()

        # Kind 9 is dropped without a word; refusals go to their caller alone.
        self.call(alpha, 9, "")
        self.call(bravo, 13, "")
        self.replied(bravo, everybody, ("#str_104297", "13"))
        self.cast(charlie, True)
        self.replied(charlie, everybody, ("#str_104275", ""))
        self.pump_all(everybody, 0.5)
        self.assertEqual(server_replies(alpha), [])
        self.assertEqual(server_replies(charlie), [("#str_104275", "")])
        self.assertEqual(len(server_replies(bravo)), 1)
        self.assertFalse(game_messages(alpha, GAMEMSG_VOTE_STARTED))

        def statuses(conn):
            return [s for s in (r.read_u8() for r in game_messages(conn, GAMEMSG_VOTE_STATUS)) if s != 0]

        # charlie's frag-limit call: one yes (the caller's), alpha says no; bravo, still to vote,
        # leaves, and one no of the two voters left fails it.
        self.call(charlie, VOTE_FRAG_LIMIT, "7")
        self.assertTrue(self.pump_all(everybody, 3, until=lambda: game_messages(alpha, GAMEMSG_VOTE_STARTED)),
                        self.server.text()[-1500:])
        self.assertEqual(game_messages(alpha, GAMEMSG_VOTE_STARTED)[0].read_u8(), charlie.client_num)
        self.cast(charlie, True)
        self.replied(charlie, everybody, ("#str_104274", ""))
        self.cast(alpha, False)
        self.pump_all(everybody, 1.0)
        self.assertEqual(statuses(alpha), [])
        self.leave(bravo, [alpha, charlie])
        self.assertTrue(self.pump_all([alpha, charlie], 3, until=lambda: statuses(alpha)),
                        self.server.text()[-1500:])
        self.assertEqual(statuses(alpha), [1])
        self.assertIn('"si_fragLimit" is:"10"', self.output_of("si_fragLimit"))

        # Ten seconds after its first call alpha calls a time limit; charlie leaves without
        # voting, and alpha's yes is all the votes there are.
        self.pump_all([alpha, charlie], max(0.0, 10.5 - (time.monotonic() - called_at)))
        self.call(alpha, VOTE_TIME_LIMIT, "5")
        self.assertTrue(self.pump_all([alpha, charlie], 3,
                                      until=lambda: len(game_messages(charlie, GAMEMSG_VOTE_STARTED)) == 2),
                        "%r\n%s" % (server_replies(alpha), self.server.text()[-1500:]))
        self.leave(charlie, [alpha])
        self.assertTrue(self.pump_all([alpha], 6, until=lambda: 4 in statuses(alpha)),
                        "%r\n%s" % (statuses(alpha), self.server.text()[-1500:]))
        self.assertEqual(statuses(alpha), [1, 2, 4])
        self.pump_all([alpha], 0.5)
        self.assertIn('"si_timeLimit" is:"5"', self.output_of("si_timeLimit"))


if __name__ == "__main__":
    unittest.main()
