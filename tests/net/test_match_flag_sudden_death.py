"""A CTF match on the default CTF map (mp/twobases, whose flag captures need the assault point
chain held) that reaches sudden death is still won there: the marine takes "ap_a", then "ap_b",
each with the Vornak flag, all in sudden death, and the capture at home that follows ends the
match for the marines."""

import unittest

from netcase import MatchCase, drive
from test_match_flag_capture import GAMEREVIEW, RUN, command, events, states

SUDDENDEATH = 4


class FlagSuddenDeath(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "CTF", "+set", "si_map", "mp/twobases", "+set", "si_warmup", "0",
        "+set", "si_timeLimit", "1", "+set", "si_captureLimit", "5", "+set", "g_gameReviewPause", "30")
    server_timeout = 240

    def test_a_level_match_is_won_in_sudden_death_through_the_chain(self):
        conn = self.join(5231, "alpha", "Marine")
        self.assertTrue(conn.pump(5, until=lambda: "alpha joined the Marine team." in self.server.text()),
                        self.server.text()[-2000:])
        # A minute of nobody scoring ends level.
        self.assertTrue(drive(conn, 100.0, command(), until=lambda: "Sudden death!" in self.server.text()),
                        self.server.text()[-3000:])
        self.assertEqual(conn.match["teamScore"], [0, 0])
        legs = (
            (lambda: "Assault point ap_a captured by marines!" in self.server.text(), [0, 0]),
            (lambda: "Assault point ap_b captured by marines!" in self.server.text(), [0, 0]),
            (lambda: GAMEREVIEW in states(conn), [1, 0]),
        )
        for done, score in legs:
            drive(conn, 11.0, command(127, RUN))
            self.assertTrue(drive(conn, 12.0, command(-127, RUN), until=done),
                            "%r %r\n%s" % (events(conn), states(conn), self.server.text()[-3000:]))
            drive(conn, 0.5, command())
            self.assertEqual(conn.match["teamScore"], score)
        self.assertIn(SUDDENDEATH, states(conn))
        self.assertNotIn("ERROR", self.server.text())


if __name__ == "__main__":
    unittest.main()
