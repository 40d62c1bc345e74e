"""A flag carried through mp/twobases in "Arena CTF" by the test's own client, a marine who spawns
at the marine base on the corridor's axis: it runs to the Vornak flag at the far end and takes it,
runs back past "ap_b" (refused: "ap_a" is not yet the marines') and captures "ap_a" with it."""

import unittest

from netcase import MatchCase, drive

RUN = 0x02


def command(forward=0, buttons=0):
    # (buttons, forward, right, up, pitch, yaw, roll)
    return (buttons, forward, 0, 0, 0, 0, 0)


class FlagCarry(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "Arena CTF", "+set", "si_map", "mp/twobases", "+set", "si_warmup", "0")
    server_timeout = 90

    def test_a_marine_takes_the_vornak_flag_back_to_the_first_point(self):
        conn = self.join(5201, "alpha", "Marine")
        self.assertTrue(conn.pump(5, until=lambda: "alpha joined the Marine team." in self.server.text()),
                        self.server.text()[-2000:])
        drive(conn, 1.0, command())
        captured = "Assault point ap_a captured by marines!"
        # To the far wall (past the Vornak flag), then back until the capture.
        drive(conn, 11.0, command(127, RUN))
        done = drive(conn, 11.0, command(-127, RUN), until=lambda: captured in self.server.text())
        text = self.server.text()
        self.assertTrue(done, text[-3000:])
        self.assertNotIn("Assault point ap_b captured", text)
        self.assertNotIn("ERROR", text)


if __name__ == "__main__":
    unittest.main()
