"""The match overlay warns a player whose server has gone quiet: a client of a deathmatch on the
default map, its server time-out 30 s, sees no warning while the server runs; once the server
stops answering (the test pauses it) the overlay tells, in red under the notices, that the
client waits for the server, before the client gives up at the time-out."""

import os
import signal
import time
import unittest

from test_client_screenshot import colour_pixels, serve_and_join, take_screenshot

WARNING_RED = (255, 77, 77)
WARNING_BOX = (120, 120, 520, 144)


def warning_pixels(data):
    return colour_pixels(data, 640, 480, *WARNING_BOX, WARNING_RED, slack=40)


class LagWarningTest(unittest.TestCase):
    def test_a_quiet_server_shows_the_lag_warning(self):
        server, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0"),
                                        client_args=("+set", "net_clientServerTimeout", "30"))
        self.assertEqual(warning_pixels(take_screenshot(self, client, 1)), 0)
        os.kill(server.proc.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, server.proc.pid, signal.SIGCONT)
        # Half the time-out, 15 s, passes before the warning; the client gives up at 30 s.
        stopped = time.monotonic()
        number, shot = 2, None
        while time.monotonic() - stopped < 28:
            shot = take_screenshot(self, client, number)
            number += 1
            if warning_pixels(shot) > 20:
                break
        self.assertGreater(warning_pixels(shot), 20, client.text()[-2000:])
        self.assertGreater(time.monotonic() - stopped, 14.0)


if __name__ == "__main__":
    unittest.main()
