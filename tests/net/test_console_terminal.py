"""The dedicated server's console on a terminal (a pseudo-terminal here): keys act as they are
pressed, Tab completes the typed word at once, the up arrow brings back the lines typed before,
and the terminal gets its own settings back when the server quits and when a signal ends it."""

import os
import pty
import select
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from netcase import PROGRAM
from orvan_client import free_udp_port

UP = b"\x1b[A"


class TerminalServer:
    """The server with a pseudo-terminal as its stdin and stdout."""

    def __init__(self, timeout=60):
        self.master, self.slave = pty.openpty()
        self.cooked = termios.tcgetattr(self.slave)
        self.home = tempfile.TemporaryDirectory(prefix="orvan_tty_")
        self.port = free_udp_port()
        self.proc = subprocess.Popen(
            [PROGRAM, "+set", "net_ip", "127.0.0.1", "+set", "net_port", str(self.port), "+set", "si_pure", "0",
             "+spawnServer"], stdin=self.slave, stdout=self.slave, stderr=self.slave,
            env=dict(os.environ, XDG_DATA_HOME=self.home.name), cwd=os.path.dirname(PROGRAM),
            start_new_session=True)
        self.output = b""
        self.deadline = time.monotonic() + timeout

    def read(self, seconds=0.05):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.output += os.read(self.master, 65536)
            except OSError:
                pass

    def wait_for(self, needle, seconds=30, start=0):
        deadline = min(time.monotonic() + seconds, self.deadline)
        while time.monotonic() < deadline:
            if needle in self.output[start:]:
                return True
            self.read()
        return needle in self.output[start:]

    def type(self, data):
        os.write(self.master, data)

    def lflag(self):
        return termios.tcgetattr(self.slave)[3]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
        self.home.cleanup()


class ConsoleTerminal(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")

    def start(self):
        server = TerminalServer()
        self.addCleanup(server.close)
        self.assertTrue(server.wait_for(b"Server spawned on port %d." % server.port), server.output[-2000:])
        self.assertTrue(server.wait_for(b"msec to load mp/"), server.output[-2000:])
        # Raw mode: no line discipline echo or line editing while the server runs.
        self.assertEqual(server.lflag() & (termios.ICANON | termios.ECHO), 0)
        return server

    def test_tab_completes_at_once_and_the_up_arrow_repeats_a_line(self):
        server = self.start()
        mark = len(server.output)
        # No line end: the completion comes from the key press alone.
        server.type(b"serverInf\t")
        self.assertTrue(server.wait_for(b"serverInfo", 10, mark), server.output[mark:])
        self.assertNotIn(b"]serverInf", server.output[mark:])
        server.type(b"\x7f" * 20)

        mark = len(server.output)
        server.type(b"echo first_line\r")
        self.assertTrue(server.wait_for(b"]echo first_line", 10, mark), server.output[mark:])
        server.type(b"echo second_line\r")
        self.assertTrue(server.wait_for(b"]echo second_line", 10, mark), server.output[mark:])
        mark = len(server.output)
        # Two lines back is the first, which runs again.
        server.type(UP + UP + b"\r")
        self.assertTrue(server.wait_for(b"]echo first_line", 10, mark), server.output[mark:])

        server.type(b"quit\r")
        server.proc.wait(30)
        self.assertEqual(server.proc.returncode, 0)
        self.assertEqual(server.lflag() & (termios.ICANON | termios.ECHO), server.cooked[3] & (termios.ICANON | termios.ECHO))

    def test_a_signal_gives_the_terminal_back(self):
        for number in (signal.SIGTERM, signal.SIGQUIT):
            with self.subTest(signal=number):
                server = self.start()
                os.kill(server.proc.pid, number)
                server.proc.wait(30)
                self.assertEqual(server.lflag() & (termios.ICANON | termios.ECHO),
                                 server.cooked[3] & (termios.ICANON | termios.ECHO))


if __name__ == "__main__":
    unittest.main()
