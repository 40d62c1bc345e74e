"""The ban list of a running server: a kick with "ban" drops the client, refuses its GUID from
then on and leaves "banlist.txt" under the save path when the server quits; the list goes to a
client that asks only after its address passed "verifyRconPass", and only to that client."""

import os
import resource
import signal
import struct
import sys
import tempfile
import time
import types
import unittest

from netcase import PROGRAM, ConnectCase, declaration_checksum, drop_reasons
from orvan_client import (CLIENT_REL_USER_INFO, PRINT_GAME_REFUSAL, SERVER_REL_GAME, BitWriter, Client, Connection,
                          Server, parse_print)

BANNED = "BANNEDGUID1"
CLIENT_REL_GAME = 3
GAMEMSG_BAN_LIST = 30


def ban_lists(conn):
    """The (name, GUID) pairs of every ban list the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() >= 8 and r.read_u8() == GAMEMSG_BAN_LIST:
            pairs = []
            while r.bits_left() >= 8:
                pairs.append((r.read_string(), r.read_string()))
            out.append(pairs)
    return out


def ask_ban_list(conn):
    w = BitWriter()
    w.write_u8(CLIENT_REL_GAME)
    w.write_u8(GAMEMSG_BAN_LIST)
    conn.channel.queue_reliable(w.bytes())


def read_ban_file(data):
    """(name, GUID) pairs of the file's length-prefixed strings."""
    strings, at = [], 0
    while at + 4 <= len(data):
        (n,) = struct.unpack_from("<i", data, at)
        strings.append(data[at + 4:at + 4 + n].decode("latin-1"))
        at += 4 + n
    return list(zip(strings[0::2], strings[1::2])), at == len(data)


class KickBan(ConnectCase):

    def test_kick_ban_refuses_the_guid_and_saves_the_list(self):
        conn = self.connection(4001, guid=BANNED)
        self.enter(conn)
        self.server.command("kick %d ban" % conn.client_num)
        self.assertTrue(conn.pump(5, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
        self.assertEqual(drop_reasons(conn), [(conn.client_num, "#str_107239")])

        # The GUID is refused for good, in any letter case; another GUID still gets in.
        again = self.connection(4002, client=self.new_client(), guid=BANNED.lower())
        answer = again.handshake()
        self.assertIsNotNone(answer, "no answer to connect")
        self.assertEqual(answer[0], "print")
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 3, "#str_107239"))
        other = self.connection(4003, client=self.new_client(), guid="OTHERGUID01")
        self.assertEqual(other.handshake()[0], "connectResponse")

        # The list is written when the game shuts down.
        self.server.command("quit")
        deadline = time.monotonic() + 15
        while self.server.running() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(self.server.running())
        found = [os.path.join(folder, "banlist.txt") for folder, _, files in os.walk(self.server.home.name)
                 if "banlist.txt" in files]
        self.assertEqual(len(found), 1, self.server.text()[-2000:])
        with open(found[0], "rb") as f:
            entries, whole = read_ban_file(f.read())
        self.assertTrue(whole)
        self.assertEqual(len(entries), 1)
        self.assertEqual(entries[0][1], BANNED)
        self.assertNotEqual(entries[0][0], "")


def ban_file_of(server):
    found = [os.path.join(folder, "banlist.txt") for folder, _, files in os.walk(server.home.name)
             if "banlist.txt" in files]
    if len(found) != 1:
        raise AssertionError("%d ban files:\n%s" % (len(found), server.text()[-2000:]))
    with open(found[0], "rb") as f:
        return read_ban_file(f.read())


def wait_quit(test, server):
    server.command("quit")
    test.assertEqual(server.proc.wait(30), 0, server.text()[-2000:])


class GuidsForTheOperator(ConnectCase):
    """The operator reads the GUID a ban holds, and lifts it by that GUID."""
    GUID = "7C1EI1KHVK7"   # begins with a digit: the console cuts it into "7" and "C1EI1KHVK7"

    def test_the_guid_is_shown_logged_and_lifts_the_ban(self):
        conn = self.connection(4101, guid=self.GUID)
        self.enter(conn)
        self.assertIn("GUID %s" % self.GUID, self.output_of("listClients"))
        text = self.output_of("kick %d ban" % conn.client_num)
        self.assertIn("client %d banned: GUID %s" % (conn.client_num, self.GUID), text)
        self.assertTrue(conn.pump(5, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
        answer = self.connection(4102, client=self.new_client(), guid=self.GUID).handshake()
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 3, "#str_107239"))
        self.assertTrue(self.server.wait_for("Rejecting client %s from IP localhost:" % self.GUID, 5),
                        self.server.text()[-2000:])
        self.assertIn("removed %s from the ban list" % self.GUID,
                      self.output_of("removeClientFromBanList " + self.GUID))
        self.assertIn("%s is not on the ban list" % self.GUID, self.output_of("removeClientFromBanList " + self.GUID))
        answer = self.connection(4103, client=self.new_client(), guid=self.GUID).handshake()
        self.assertEqual(answer[0], "connectResponse", self.server.text()[-2000:])


class TwoServersOnOneSavePath(ConnectCase):
    """Two servers share a save path, as the README sets them up: neither loses the other's bans."""

    def test_each_server_keeps_the_others_bans(self):
        # The second server's end must not take the shared home away.
        shared = types.SimpleNamespace(name=self.server.home.name, cleanup=lambda: None)
        second = Server(PROGRAM, extra=self.server_args, home=shared)
        self.addCleanup(second.close)
        self.assertTrue(second.wait_spawned(), second.text()[-2000:])

        # The second reads the list before the first bans anyone.
        clients = [Client(second.port), Client(second.port)]
        for client in clients:
            self.addCleanup(client.close)
        # It answers queries once its map starts (a connect is refused until the map is up).
        deadline = time.monotonic() + 60
        while clients[0].get_info(1, timeout=0.5) is None and time.monotonic() < deadline:
            pass
        theirs = Connection(clients[0], 4201, self.checksum, guid="SECONDSERV1")
        self.enter(theirs, second)
        mine = self.connection(4202, guid="FIRSTSERVR1")
        self.enter(mine)
        self.server.command("kick %d ban" % mine.client_num)
        self.assertTrue(mine.pump(5, until=lambda: drop_reasons(mine)), self.server.text()[-2000:])
        second.command("kick %d ban" % theirs.client_num)
        self.assertTrue(theirs.pump(5, until=lambda: drop_reasons(theirs)), second.text()[-2000:])

        # The first server's ban holds on the second too.
        answer = Connection(clients[1], 4203, self.checksum, guid="FIRSTSERVR1").handshake()
        self.assertIsNotNone(answer, second.text()[-2000:])
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 3, "#str_107239"), second.text()[-2000:])
        wait_quit(self, second)
        wait_quit(self, self.server)
        entries, whole = ban_file_of(self.server)
        self.assertTrue(whole)
        self.assertEqual(sorted(guid for _, guid in entries), ["FIRSTSERVR1", "SECONDSERV1"])


def ban_field(text):
    data = text.encode("latin-1")
    return struct.pack("<i", len(data)) + data


class BansWhenTheDiskFails(unittest.TestCase):
    """A server that cannot finish writing the ban file, because the disk fills or because it is
    killed part way, leaves every earlier ban in the file."""
    EARLIER = 2000

    def serve(self, ignore_signal, limited=True):
        """A server whose files may grow only a little past the ban file it starts with (unless
        not limited)."""
        home = tempfile.TemporaryDirectory(prefix="orvan_fullban_")
        folder = os.path.join(home.name, "orvan", "ruvu")
        os.makedirs(folder)
        self.path = os.path.join(folder, "banlist.txt")
        with open(self.path, "wb") as f:
            for i in range(self.EARLIER):
                f.write(ban_field("early%d" % i) + ban_field("EARLY%06d" % i))
        limit = os.path.getsize(self.path) + 10 if limited else resource.RLIM_INFINITY
        # RLIMIT_FSIZE stops a write past the limit: with SIGXFSZ ignored the write fails as on a
        # full disk; by default the signal ends the process in the middle of its write.
        wrapper = os.path.join(home.name, "limited.py")
        with open(wrapper, "w") as f:
            f.write("#!%s\nimport os, resource, signal, sys\n" % sys.executable)
            f.write("resource.setrlimit(resource.RLIMIT_FSIZE, (%d, %d))\n" % (limit, limit))
            # Python itself starts with the signal ignored, and an exec keeps that.
            f.write("signal.signal(signal.SIGXFSZ, signal.%s)\n" % ("SIG_IGN" if ignore_signal else "SIG_DFL"))
            f.write("os.execv(%r, [%r] + sys.argv[1:])\n" % (PROGRAM, PROGRAM))
        os.chmod(wrapper, 0o755)
        server = Server(wrapper, extra=("+set", "developer", "1"), home=home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        checksum = declaration_checksum(server)
        client = Client(server.port)
        self.addCleanup(client.close)
        deadline = time.monotonic() + 60
        while client.get_info(1, timeout=0.5) is None and time.monotonic() < deadline:
            pass
        conn = Connection(client, 4301, checksum, guid="LATEGUID001")
        self.assertEqual(conn.handshake()[0], "connectResponse", server.text()[-2000:])
        self.assertTrue(conn.pump(10, until=lambda: len(conn.snapshots) >= 3), server.text()[-2000:])
        return server, checksum, conn

    def assertEarlierBansKept(self):
        with open(self.path, "rb") as f:
            entries, whole = read_ban_file(f.read())
        self.assertTrue(whole)
        self.assertEqual(len(entries), self.EARLIER)
        self.assertEqual(entries[-1], ("early%d" % (self.EARLIER - 1), "EARLY%06d" % (self.EARLIER - 1)))

    def test_a_full_disk_keeps_the_earlier_bans_and_the_operator_is_told(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        server, checksum, conn = self.serve(ignore_signal=True)
        server.command("kick %d ban" % conn.client_num)
        self.assertTrue(server.wait_for("couldn't save the ban list (banlist.txt): %d bans hold only until the "
                                        "server stops" % (self.EARLIER + 1), 20), server.text()[-2000:])
        # The ban holds while the server runs.
        again = Client(server.port)
        self.addCleanup(again.close)
        answer = Connection(again, 4302, checksum, guid="LATEGUID001").handshake()
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 3, "#str_107239"))
        server.proc.send_signal(signal.SIGKILL)
        server.proc.wait(10)
        self.assertEarlierBansKept()

    def test_a_server_killed_while_it_saves_keeps_the_earlier_bans(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        # The server ignores the file-size signal (a full disk must not end it), so it is killed
        # outright as soon as its new ban file begins to appear beside the old one.
        server, _, conn = self.serve(ignore_signal=True, limited=False)
        folder = os.path.dirname(self.path)
        server.command("kick %d ban" % conn.client_num)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if any(name.startswith("banlist.txt.") for name in os.listdir(folder)):
                break
            if server.wait_for("banned", 0.001):
                break
        server.proc.send_signal(signal.SIGKILL)
        server.proc.wait(10)
        with open(self.path, "rb") as f:
            entries, whole = read_ban_file(f.read())
        self.assertTrue(whole)
        guids = set(guid for _, guid in entries)
        self.assertTrue(all("EARLY%06d" % i in guids for i in range(self.EARLIER)))


class BanListRequests(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "net_serverRemoteConsolePassword", "secret")

    def test_the_list_goes_only_to_a_verified_sender(self):
        cheat = self.connection(5001, client=self.new_client(), guid="CHEATGUID01")
        self.enter(cheat)
        self.server.command("kick %d ban" % cheat.client_num)
        self.assertTrue(cheat.pump(5, until=lambda: drop_reasons(cheat)))

        a = self.connection(5002)
        self.enter(a)
        b = self.connection(5003, client=self.new_client(), guid="BYSTANDER01")
        self.enter(b)

        ask_ban_list(a)
        a.pump(1.0)
        b.pump(0.3)
        self.assertEqual(ban_lists(a), [])
        self.assertTrue(self.server.wait_for("has not passed verifyRconPass", 2), self.server.text()[-2000:])

        self.client.rcon("secret", "verifyRconPass")
        self.assertTrue(a.pump(3, until=lambda: any(c == "print" for c, _ in a.oob)))
        ask_ban_list(a)
        self.assertTrue(a.pump(3, until=lambda: ban_lists(a)), self.server.text()[-2000:])
        self.assertEqual(len(ban_lists(a)), 1)
        self.assertEqual([guid for _, guid in ban_lists(a)[0]], ["CHEATGUID01"])
        b.pump(0.5)
        self.assertEqual(ban_lists(b), [])


class BanWithoutGuid(ConnectCase):
    """A client that sends no GUID is banned by its address; the ban is lifted by its key once the
    player has left."""
    KEY = "ip:7F000001"   # 127.0.0.1, where every test client sends from

    def refused(self, client_id, guid):
        answer = self.connection(client_id, client=self.new_client(), guid=guid).handshake()
        self.assertIsNotNone(answer, "no answer to connect")
        return answer[0] == "print" and parse_print(answer[1]) == (PRINT_GAME_REFUSAL, 3, "#str_107239")

    def test_the_address_is_banned_and_the_ban_lifted_by_its_key(self):
        conn = self.connection(6001, guid="")
        self.enter(conn)
        text = self.output_of("kick %d ban" % conn.client_num)
        self.assertIn("client %d has no GUID: banning its address localhost:" % conn.client_num, text)
        self.assertTrue(conn.pump(5, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
        self.assertEqual(drop_reasons(conn), [(conn.client_num, "#str_107239")])

        # No GUID, a new GUID, or the key's own form claimed as a GUID: the address is kept out.
        for client_id, guid in ((6002, ""), (6003, "FRESHGUID01"), (6004, self.KEY)):
            self.assertTrue(self.refused(client_id, guid), (guid, self.server.text()[-2000:]))

        text = self.output_of("removeClientFromBanList " + self.KEY)
        self.assertIn("removed %s from the ban list" % self.KEY, text)
        answer = self.connection(6005, client=self.new_client(), guid="").handshake()
        self.assertEqual(answer[0], "connectResponse", self.server.text()[-2000:])

        # Banned again, the entry is written with the player's name under its key.
        again = self.connection(6006, client=self.new_client(), guid="")
        self.enter(again)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "Nameless")])
        again.channel.queue_reliable(w.bytes())
        again.pump(1.5)
        self.server.command("kick %d ban" % again.client_num)
        self.assertTrue(again.pump(5, until=lambda: drop_reasons(again)), self.server.text()[-2000:])
        self.server.command("quit")
        deadline = time.monotonic() + 15
        while self.server.running() and time.monotonic() < deadline:
            time.sleep(0.05)
        found = [os.path.join(folder, "banlist.txt") for folder, _, files in os.walk(self.server.home.name)
                 if "banlist.txt" in files]
        self.assertEqual(len(found), 1, self.server.text()[-2000:])
        with open(found[0], "rb") as f:
            entries, whole = read_ban_file(f.read())
        self.assertTrue(whole)
        self.assertEqual(entries, [("Nameless", self.KEY)])


class BansOutliveAKill(ConnectCase):
    """A server that is killed never reaches its shutdown: every ban and every lifted ban is on
    disk as soon as the operator gave it."""

    def test_the_file_holds_each_change_before_the_process_ends(self):
        for client_id, guid in ((7001, "KEPTGUID001"), (7002, "LIFTEDGUID1")):
            conn = self.connection(client_id, client=self.new_client(), guid=guid)
            self.enter(conn)
            self.server.command("kick %d ban" % conn.client_num)
            self.assertTrue(conn.pump(5, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
        self.assertIn("removed LIFTEDGUID1 from the ban list", self.output_of("removeClientFromBanList LIFTEDGUID1"))

        self.server.proc.kill()
        self.server.proc.wait(10)
        found = [os.path.join(folder, "banlist.txt") for folder, _, files in os.walk(self.server.home.name)
                 if "banlist.txt" in files]
        self.assertEqual(len(found), 1, self.server.text()[-2000:])
        with open(found[0], "rb") as f:
            entries, whole = read_ban_file(f.read())
        self.assertTrue(whole)
        self.assertEqual([guid for _, guid in entries], ["KEPTGUID001"])


class BanOfAnEmptySlot(ConnectCase):
    """"kick N ban" bans the player of slot N, present or just gone; a slot freed since holds the
    GUID of its last player, who must not be banned by a command that names nobody."""
    server_args = ConnectCase.server_args + ("+set", "net_serverZombieTimeout", "1")

    def slot_listed(self, slot):
        return any(line.split()[:1] == [str(slot)] for line in self.output_of("listClients").splitlines())

    def test_only_a_present_or_just_gone_player_is_banned(self):
        for client_id, guid, freed, banned in ((8001, "GONEGUID001", True, False),
                                               (8002, "LEFTGUID001", False, True)):
            with self.subTest(guid=guid):
                conn = self.connection(client_id, client=self.new_client(), guid=guid)
                self.enter(conn)
                self.server.command("kick %d" % conn.client_num)
                self.assertTrue(conn.pump(5, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
                deadline = time.monotonic() + 10
                while freed and self.slot_listed(conn.client_num) and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(self.slot_listed(conn.client_num), not freed)
                text = self.output_of("kick %d ban" % conn.client_num)
                self.assertEqual("GUID %s banned" % guid in text, banned, text)
                if not banned:
                    self.assertIn("client %d is not connected\n" % conn.client_num, text)
                answer = self.connection(client_id + 10, client=self.new_client(), guid=guid).handshake()
                self.assertIsNotNone(answer, "no answer to connect")
                self.assertEqual(answer[0], "print" if banned else "connectResponse",
                                 (guid, self.server.text()[-2000:]))


class BansOnAPureServer(ConnectCase):
    """A pure server reads no loose text files through its search path; its ban list is read all
    the same, so a ban outlives a restart and the next ban keeps the ones before it."""
    server_args = ConnectCase.server_args + ("+set", "si_pure", "1")

    def refused(self, client_id, guid):
        answer = self.pure_connect(self.connection(client_id, client=self.new_client(), guid=guid))
        self.assertIsNotNone(answer, "no answer to connect")
        return answer[0] == "print" and parse_print(answer[1]) == (PRINT_GAME_REFUSAL, 3, "#str_107239")

    def pure_connect(self, conn):
        """The handshake, answering the server's pak list with the same list as a client with
        those paks does; the last answer."""
        answer = conn.handshake()
        if answer is not None and answer[0] == "pureServer":
            answer = conn.answer_pure_list(answer)
        return answer

    def ban(self, client_id, guid):
        # A loaded server just restarted may still answer with a refusal: asked again until in,
        # from the same port, as the server keeps a client's challenge by its address.
        client = self.new_client()
        deadline = time.monotonic() + 30
        while True:
            conn = self.connection(client_id, client=client, guid=guid)
            answer = self.pure_connect(conn)
            if (answer is not None and answer[0] == "connectResponse") or time.monotonic() > deadline:
                break
            time.sleep(0.5)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        self.assertEqual(answer[0], "connectResponse", self.server.text()[-2000:])
        self.server.command("kick %d ban" % conn.client_num)
        # A ban is written at once.
        deadline = time.monotonic() + 10
        while guid not in self.ban_file() and time.monotonic() < deadline:
            time.sleep(0.05)

    def ban_file(self):
        found = [os.path.join(folder, "banlist.txt") for folder, _, files in os.walk(self.server.home.name)
                 if "banlist.txt" in files]
        if not found:
            return []
        self.assertEqual(len(found), 1, self.server.text()[-2000:])
        with open(found[0], "rb") as f:
            entries, whole = read_ban_file(f.read())
        self.assertTrue(whole)
        return [guid for _, guid in entries]

    def test_a_ban_outlives_the_restart_and_the_next_ban_keeps_it(self):
        self.ban(9201, "FIRSTGUID01")
        self.assertEqual(self.ban_file(), ["FIRSTGUID01"])
        first = self.server
        first.command("quit")
        deadline = time.monotonic() + 15
        while first.running() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(first.running())
        first.watchdog.cancel()
        first.reader.join(2)

        # The same save path, a new process.
        from orvan_client import Server
        from netcase import PROGRAM
        self.__class__.server = Server(PROGRAM, extra=self.server_args, home=first.home)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-2000:])
        self.client = self.new_client()
        self.assertTrue(self.refused(9202, "FIRSTGUID01"), self.server.text()[-2000:])
        self.ban(9203, "SECONDGUID1")
        self.assertEqual(self.ban_file(), ["FIRSTGUID01", "SECONDGUID1"])
        # Lifted by its GUID on a pure server too.
        self.assertIn("removed FIRSTGUID01 from the ban list", self.output_of("removeClientFromBanList FIRSTGUID01"))
        self.assertEqual(self.ban_file(), ["SECONDGUID1"])
        self.assertFalse(self.refused(9205, "FIRSTGUID01"))
