"""A flag whose carrier leaves the match lies where he left it for the next player: in "CTF" on
mp/twobases a marine runs to the far end past the Vornak flag, takes it and disconnects there;
the flag he drops stays on the floor (it does not sink out of the world), and a marine who joins
after him sweeps the far end of the corridor, takes it up before it would go home by itself, and
brings it back to capture the first assault point with it."""

import unittest

import test_lightning_fight as fight
from netcase import MatchCase, drive
from orvan_client import CLIENT_REL_DISCONNECT, CLIENT_REL_USER_INFO, BitWriter

RUN = 0x02
CAPTURED = "Assault point ap_a captured by marines!"


def command(forward=0, buttons=0):
    # (buttons, forward, right, up, pitch, yaw, roll)
    return (buttons, forward, 0, 0, 0, 0, 0)


def strafe(right):
    return (RUN, 0, right, 0, 0, 0, 0)


class FlagDrop(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "CTF", "+set", "si_map", "mp/twobases", "+set", "si_warmup", "0")
    server_timeout = 90

    def test_the_flag_of_a_carrier_who_leaves_is_taken_up_by_the_next_marine(self):
        alpha = self.join(5301, "alpha", "Marine")
        drive(alpha, 1.0, command())
        # Past the Vornak flag to the far wall: the flag goes with him.
        drive(alpha, 9.0, command(127, RUN))
        left = len(self.server.text())
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        alpha.channel.queue_reliable(w.bytes())
        self.assertTrue(alpha.pump(2, until=lambda: "alpha disconnected" in self.server.text()),
                        self.server.text()[-2000:])

        bravo = fight.Fighter(self, self.connection(5302, client=self.new_client()))
        self.enter(bravo.conn)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "bravo"), ("ui_team", "Marine"), ("ui_spectate", "Play")])
        bravo.conn.channel.queue_reliable(w.bytes())
        drive(bravo.conn, 1.0, command())
        self.assertIsNotNone(bravo.latest(), self.server.text()[-2000:])

        def at(test):
            return lambda: test(fight.origin_of(bravo.latest()))

        # The flag was tossed from alpha's body near the far wall: up the axis to the wall, back
        # along one side and out again along the other covers where it can lie. The base flag
        # stays hidden while the dropped copy is out (30 s before it goes home), so only the copy
        # can make the capture.
        legs = [(command(127, RUN), lambda o: o[0] > 740),
                (strafe(127), lambda o: o[1] < -40),
                (command(-127, RUN), lambda o: o[0] < 560),
                (strafe(-127), lambda o: o[1] > 40),
                (command(127, RUN), lambda o: o[0] > 740),
                (strafe(127), lambda o: o[1] < 20)]
        for cmd, test in legs:
            if CAPTURED in self.server.text():
                break
            drive(bravo.conn, 12.0, cmd, until=at(test))
            # Standing a moment ends the sideways slide: the way back keeps to the axis.
            drive(bravo.conn, 0.4, command())
        self.assertLess(abs(fight.origin_of(bravo.latest())[1]), 16)
        # Back down the corridor (about 1,000 units, some 7 s) to the first point.
        done = drive(bravo.conn, 20.0, command(-127, RUN), until=lambda: CAPTURED in self.server.text())
        text = self.server.text()[left:]
        self.assertNotIn("outside world bounds", text)
        self.assertTrue(done, text[-3000:])


if __name__ == "__main__":
    unittest.main()
