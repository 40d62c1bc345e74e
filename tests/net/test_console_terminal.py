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

    def test_the_cursor_keys_edit_within_the_line(self):
        server = self.start()
        LEFT, RIGHT, HOME, END = b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[F"
        cases = [
            # typed, the line that runs
            (b"echo ac" + LEFT + b"b\r", b"]echo abc"),
            (b"cho xy" + HOME + b"e" + END + b"z\r", b"]echo xyz"),
            (b"echo 1" + LEFT + LEFT + RIGHT + b"2\r", b"]echo 21"),
            (b"echo gone\x15echo kept\r", b"]echo kept"),
            (b"echo pqr" + LEFT + b"\x7f\r", b"]echo pr"),
            (b"echo ab" + b"\x1b[1~" + b"\x1b[3~" + b"\x05c\r", b"]cho abc"),
        ]
        for typed, ran in cases:
            with self.subTest(typed=typed):
                mark = len(server.output)
                server.type(typed)
                self.assertTrue(server.wait_for(ran + b"\r\n", 10, mark) or server.wait_for(ran + b"\n", 1, mark),
                                server.output[mark:])
        self.assertNotIn(b"]echo gone", server.output)

    def test_a_signal_gives_the_terminal_back(self):
        for number in (signal.SIGTERM, signal.SIGQUIT):
            with self.subTest(signal=number):
                server = self.start()
                os.kill(server.proc.pid, number)
                server.proc.wait(30)
                self.assertEqual(server.lflag() & (termios.ICANON | termios.ECHO),
                                 server.cooked[3] & (termios.ICANON | termios.ECHO))


class ConsoleOnAFifo(unittest.TestCase):
    """A FIFO on stdin: each writer that opens it and closes it again is heard."""

    def test_a_second_writer_is_read(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        home = tempfile.TemporaryDirectory(prefix="orvan_fifo_")
        self.addCleanup(home.cleanup)
        fifo = os.path.join(home.name, "console")
        os.mkfifo(fifo)
        # Opened without waiting for a writer, then read as a plain blocking descriptor.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        os.set_blocking(reader, True)
        log = open(os.path.join(home.name, "out.txt"), "wb+")
        self.addCleanup(log.close)
        port = free_udp_port()
        proc = subprocess.Popen(
            [PROGRAM, "+set", "net_ip", "127.0.0.1", "+set", "net_port", str(port), "+set", "si_pure", "0",
             "+spawnServer"], stdin=reader, stdout=log, stderr=subprocess.STDOUT,
            env=dict(os.environ, XDG_DATA_HOME=home.name), cwd=os.path.dirname(PROGRAM))
        os.close(reader)

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        self.addCleanup(stop)

        def printed(needle, seconds=30):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline and proc.poll() is None:
                with open(log.name, "rb") as f:
                    if needle in f.read():
                        return True
                time.sleep(0.05)
            with open(log.name, "rb") as f:
                return needle in f.read()

        def text():
            with open(log.name, "rb") as f:
                return f.read()[-2000:]

        self.assertTrue(printed(b"Server spawned on port %d." % port), text())
        for word in (b"first_writer", b"second_writer", b"third_writer"):
            with open(fifo, "wb") as writer:
                writer.write(b"echo " + word + b"\n")
            self.assertTrue(printed(b"\n" + word), (word, text()))
        self.assertIsNone(proc.poll())


if __name__ == "__main__":
    unittest.main()
