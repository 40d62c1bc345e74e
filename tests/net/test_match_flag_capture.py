"""A flag captured on mp/twobases in "CTF" with a capture limit of one, by the test's own client, a
marine who spawns at the marine base. The map has assault points, so the flag is captured only once
the marines hold the chain: three times the marine runs to the Vornak flag at the far end, takes
it and runs home, and the flag it carries takes "ap_a", then "ap_b", then scores at the marines'
own flag. That capture is the marines' one point, which the client reads in its snapshots, and the
limit ends the match: the capture-limit event names the marines and the review follows."""

import unittest

from netcase import MatchCase, drive, game_messages

RUN = 0x02
GAMEMSG_PRINT_EVENT = 4
GAMEMSG_MATCH_STATE = 21
CAPTURE_LIMIT_EVENT = 12
GAMEREVIEW = 5


def command(forward=0, buttons=0):
    # (buttons, forward, right, up, pitch, yaw, roll)
    return (buttons, forward, 0, 0, 0, 0, 0)


def events(conn):
    return [(r.read_u8(), r.read_u8(), r.read_u8()) for r in game_messages(conn, GAMEMSG_PRINT_EVENT)]


def states(conn):
    out = []
    for r in game_messages(conn, GAMEMSG_MATCH_STATE):
        r.read_u8()
        out.append(r.read_u8())
    return out


class FlagCapture(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "CTF", "+set", "si_map", "mp/twobases", "+set", "si_warmup", "0",
        "+set", "si_captureLimit", "1", "+set", "g_gameReviewPause", "30")
    server_timeout = 150

    def test_a_capture_scores_for_the_team_and_ends_the_match_at_the_limit(self):
        conn = self.join(5211, "alpha", "Marine")
        self.assertTrue(conn.pump(5, until=lambda: "alpha joined the Marine team." in self.server.text()),
                        self.server.text()[-2000:])
        drive(conn, 1.0, command())
        self.assertEqual(conn.match["teamScore"], [0, 0])
        # Each leg: to the far wall (past the Vornak flag), then home until the carried flag has
        # done what it can there.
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
        # The marines (team 0), no second parameter (-1 goes as 255).
        self.assertIn((CAPTURE_LIMIT_EVENT, 0, 255), events(conn))
        self.assertNotIn("ERROR", self.server.text())


if __name__ == "__main__":
    unittest.main()
