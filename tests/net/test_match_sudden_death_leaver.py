"""A deathmatch on mp/duel whose one-minute time limit finds its two players level goes into sudden
death; when one of them leaves, the one left has nobody to break the tie against, and the match
ends at once in the review rather than waiting for a frag that cannot come."""

import unittest

from netcase import MatchCase
from orvan_client import CLIENT_REL_DISCONNECT, BitWriter
from test_match_team_dm import states

SUDDENDEATH, GAMEREVIEW = 4, 5


class SuddenDeathLeaver(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_warmup", "0",
        "+set", "si_timeLimit", "1", "+set", "g_gameReviewPause", "30")
    server_timeout = 120

    def test_a_player_leaving_sudden_death_ends_the_match(self):
        alpha = self.join(6501, "alpha")
        bravo = self.join(6502, "bravo")
        both = [alpha, bravo]
        self.assertTrue(self.pump_all(both, 80, until=lambda: SUDDENDEATH in states(alpha)),
                        "%r\n%s" % (states(alpha), self.server.text()[-2000:]))
        self.pump_all(both, 1.0)
        self.assertNotIn(GAMEREVIEW, states(alpha))

        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        bravo.channel.queue_reliable(w.bytes())
        self.assertTrue(self.pump_all(both, 3, until=lambda: "bravo disconnected" in self.server.text()),
                        self.server.text()[-2000:])
        self.assertTrue(self.pump_all([alpha], 3, until=lambda: GAMEREVIEW in states(alpha)),
                        "%r\n%s" % (states(alpha), self.server.text()[-2000:]))
        self.assertEqual(states(alpha)[-2:], [SUDDENDEATH, GAMEREVIEW])


if __name__ == "__main__":
    unittest.main()
