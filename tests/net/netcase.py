"""Shared set-up of the scenario tests: the program under test and a server per test class."""

import os
import re
import time
import unittest

from orvan_client import (CLIENT_REL_GAME, CLIENT_REL_USER_INFO, SERVER_REL_CLIENT_DROPPED, SERVER_REL_ENTER_GAME, SERVER_REL_GAME,
                          BitWriter, Client, Connection, Server, parse_print, to_signed)

PROGRAM = os.environ.get("ORVAN_PROGRAM", "")

# A map script function: the entity of that name once it exists (a player once its client is in
# the game), waited for up to 20 s; $null_entity when it never came. A script that calls it
# starts with it.
WAIT_FOR_ENTITY = r"""
entity waitForEntity(string name) {
    entity e;
    float t;
    t = sys.getTime();
    e = sys.getEntity(name);
    while (e == $null_entity && sys.getTime() - t < 20) {
        sys.waitFrame();
        e = sys.getEntity(name);
    }
    return e;
}
"""


class ServerCase(unittest.TestCase):
    """Starts one server for the class; each test gets a fresh client socket."""

    server_args = ()
    # Seconds the server may live before its watchdog ends it.
    server_timeout = 60

    @classmethod
    def server_home(cls):
        """The save-path home the server starts with (a TemporaryDirectory), or None for a new empty one."""
        return None

    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        cls.server = Server(PROGRAM, extra=cls.server_args, home=cls.server_home(), timeout=cls.server_timeout)
        if not cls.server.wait_spawned():
            text = cls.server.text()
            cls.server.close()
            raise AssertionError("server did not spawn:\n" + text[-3000:])

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.client = Client(self.server.port)

    def tearDown(self):
        self.client.close()

    def new_client(self):
        c = Client(self.server.port)
        self.addCleanup(c.close)
        return c

    def program_client(self, name, timeout=110):
        """An Orvan client program named `name`, joined to the server and in its game; its
        watchdog ends it `timeout` seconds after its start."""
        from fake_server import ClientProgram
        client = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+connect", "127.0.0.1:%d" % self.server.port],
                               timeout=timeout)
        self.addCleanup(client.close)
        # A client on a loaded machine takes a while to load its GUIs and images.
        self.assertTrue(client.wait_for("------------ Processing events", 60), client.text()[-2000:])
        return client

    def diagnose(self, *programs):
        """The last of the server's and the programs' consoles, for a failure's message."""
        return "\n----\n".join(p.text()[-2500:] for p in (self.server,) + programs)

    def output_of(self, command, seconds=10):
        """What the console printed for the command: an echoed marker after it ends the text."""
        self.__class__.marks = getattr(self.__class__, "marks", 0) + 1
        marker = "end_of_output_%d" % self.marks
        start = len(self.server.text())
        self.server.command(command)
        self.server.command("echo " + marker)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            # The marker as a line of its own (the echo may add a blank): not the typed command.
            text = "\n" + self.server.text()[start:]
            found = re.search("\n" + marker + " *\n", text)
            if found:
                return text[1:found.start() + 1]
            time.sleep(0.05)
        self.fail("no end of %r:\n%s" % (command, self.server.text()[-2000:]))

    def script_printed(self, prefix, label, seconds=15):
        """The rest of the line a map script printed after "<prefix>: <label> "."""
        pattern = re.compile(re.escape(prefix) + r": " + re.escape(label) + r" ?(.*)\n")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = pattern.search(self.server.text())
            if found:
                return found.group(1).strip()
            time.sleep(0.05)
        self.fail("the script printed no %r:\n%s" % (label, self.server.text()[-3000:]))

    def assertPrint(self, answer, kind, text, code=None):
        from orvan_client import parse_print
        self.assertIsNotNone(answer, "no answer")
        command, reader = answer
        self.assertEqual(command, "print")
        got_kind, got_code, got_text = parse_print(reader)
        self.assertEqual((got_kind, got_code, got_text), (kind, code, text))


def declaration_checksum(server, seconds=30):
    """The declaration checksum the server holds: the probe starts the engine with its settings."""
    import re
    import subprocess
    probe = os.environ.get("ORVAN_DECL_CHECKSUM", "")
    if not probe or not os.path.exists(probe):
        raise unittest.SkipTest("ORVAN_DECL_CHECKSUM does not name the checksum probe")
    from orvan_client import _die_with_parent
    run = subprocess.run([probe] + server.settings, env=server.env, cwd=os.path.dirname(probe),
                         preexec_fn=_die_with_parent,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=seconds)
    found = re.search(rb"declaration checksum 0x([0-9a-fA-F]+)", run.stdout)
    if found is None:
        raise AssertionError("the checksum probe printed no checksum:\n" + run.stdout.decode("latin-1")[-2000:])
    return int(found.group(1), 16)


def drop_reasons(conn):
    """(client number, reason) of every drop notice the connection received."""
    return [(r.read_i32(), r.read_string()) for r in conn.reliables(SERVER_REL_CLIENT_DROPPED)]


class ConnectCase(ServerCase):
    server_args = ("+set", "developer", "1")  # for the server's connection prints

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.checksum = declaration_checksum(cls.server)

    def connection(self, client_id, client=None, **kw):
        return Connection(client or self.client, client_id, self.checksum, **kw)

    def enter(self, conn, server=None):
        """Connects and waits until the slot is in game and a few snapshots came (on the class's
        server unless another is named)."""
        server = server or self.server
        answer = conn.handshake()
        said = parse_print(answer[1]) if answer is not None and answer[0] == "print" else None
        self.assertIsNotNone(answer, "no answer to connect")
        # A refusal says why, with the server's last words.
        self.assertEqual(answer[0], "connectResponse", (said or answer, server.text()[-2000:]))
        self.assertTrue(conn.pump(5, until=lambda: conn.reliables(SERVER_REL_ENTER_GAME) and
                                  len(conn.snapshots) >= 3), server.text()[-2000:])


def game_messages(conn, number):
    """Readers after the number of every game message of that number the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() >= 8 and r.read_u8() == number:
            out.append(r)
    return out


def drive(conn, seconds, cmd, until=None, ahead=12):
    """Sends one command for the frames from the last snapshot's on, for a while; True once the
    condition holds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
        conn.send(conn.usercmds(frame + ahead, [cmd] * ahead))
        conn.pump(0.02, send_every=None)
        if until is not None and until():
            return True
    return False


GAMEMSG_CHAT_LINE = 2
GAMEMSG_KILL_LINE = 20
SCORE_BITS = 11


def kill_lines(conn):
    """(attacker, attacker score, victim, victim score, method) of every kill line received; a
    score is None for the world (255)."""
    out = []
    for r in game_messages(conn, GAMEMSG_KILL_LINE):
        attacker = r.read_bits(8)
        attacker_score = to_signed(r.read_bits(SCORE_BITS), SCORE_BITS) if attacker != 255 else None
        victim = r.read_bits(8)
        victim_score = to_signed(r.read_bits(SCORE_BITS), SCORE_BITS) if victim != 255 else None
        out.append((attacker, attacker_score, victim, victim_score, r.read_bits(8)))
    return out


def server_replies(conn):
    """(text, suffix) of every chat line from "server" the connection received."""
    out = []
    for r in game_messages(conn, GAMEMSG_CHAT_LINE):
        name, text, suffix = r.read_string(), r.read_string(), r.read_string()
        if name == "server":
            out.append((text, suffix))
    return out


class MatchCase(ConnectCase):
    """Players of the test's own on a match server."""

    def join(self, client_id, name, team=None):
        """A connection in game that asked to play under name (on team, in a team game)."""
        conn = self.connection(client_id, client=self.new_client())
        self.enter(conn)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", name)] + ([("ui_team", team)] if team else []) + [("ui_spectate", "Play")])
        conn.channel.queue_reliable(w.bytes())
        return conn

    def game_message(self, conn, *fields):
        """Sends the game a reliable message of fields, each ("u8", number) or ("str", text)."""
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        for kind, value in fields:
            w.write_u8(value) if kind == "u8" else w.write_string(value)
        conn.channel.queue_reliable(w.bytes())

    def pump_all(self, conns, seconds, until=None):
        """Every connection sends and reads in turn; True once until holds (None: the whole time)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for c in conns:
                c.pump(0.05)
            if until is not None and until():
                return True
        return until is None
