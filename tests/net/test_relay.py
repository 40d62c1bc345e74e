"""A server with its relay on 127.0.0.1: the relay's info and handshake, viewers that watch,
chat among themselves, are kicked, send what they may not, and the relay's port choice."""

import re
import socket
import time
import unittest

from netcase import PROGRAM, declaration_checksum
from orvan_client import (CLIENT_REL_DISCONNECT, CLIENT_REL_GAME, CLIENT_REL_REQUEST_USER_INFO,
                          CLIENT_REL_USER_INFO, PRINT_GAME_REFUSAL,
                          PRINT_REMOTE_CONSOLE, SERVER_REL_CLIENT_DROPPED, SERVER_REL_ENTER_GAME,
                          SERVER_REL_GAME, SERVER_REL_USER_INFO, SERVER_UNREL_GAME_INIT,
                          SERVER_UNREL_SNAPSHOT, BitWriter, Client, Connection,
                          Server, free_udp_port, lang_text, oob, parse_oob, parse_print,
                          parse_server_info)

GAMEMSG_CHAT_LINE = 2


class RelayServer(Server):
    """A server that spawns its relay on its own port."""

    def __init__(self, program, relay_port=None, extra=()):
        self.relay_port = free_udp_port() if relay_port is None else relay_port
        super().__init__(program, extra=("+set", "net_spawnRepeater", "1",
                                         "+set", "net_repeaterPort", str(self.relay_port)) + tuple(extra))

    def wait_relay(self, seconds=30):
        return self.wait_for("Repeater spawned on port %d." % self.relay_port, seconds)


class RelayCase(unittest.TestCase):
    extra = ("+set", "ri_maxViewers", "4", "+set", "developer", "1")

    @classmethod
    def setUpClass(cls):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        cls.server = RelayServer(PROGRAM, extra=cls.extra)
        if not cls.server.wait_relay():
            text = cls.server.text()
            cls.server.close()
            raise AssertionError("relay did not spawn:\n" + text[-3000:])
        cls.checksum = declaration_checksum(cls.server)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def viewer(self, client_id, **kw):
        client = Client(self.server.relay_port)
        self.addCleanup(client.close)
        conn = Connection(client, client_id, self.checksum, **kw)
        self.addCleanup(self.leave, conn)
        return conn

    @staticmethod
    def leave(conn):
        """A connected viewer says goodbye, so the next test finds its slot free."""
        if getattr(conn, "channel", None) is None:
            return
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        conn.channel.queue_reliable(w.bytes())
        conn.pump(0.3)

    def watch(self, conn):
        """Connects a viewer and pumps it until it is in game and has snapshots."""
        answer = conn.handshake()
        self.assertIsNotNone(answer, "no answer to connect")
        self.assertEqual(answer[0], "connectResponse",
                         parse_print(answer[1]) if answer[0] == "print" else answer)
        self.assertEqual(conn.client_num, 32)
        self.assertTrue(conn.pump(8, until=lambda: conn.reliables(SERVER_REL_ENTER_GAME) and
                                  len(conn.snapshots) >= 2), self.server.text()[-2000:])

    def wait_line(self, needle, seconds=5):
        self.assertTrue(self.server.wait_for(needle, seconds), needle + "\n" + self.server.text()[-2000:])


class RelayQueries(RelayCase):

    def test_get_info_answers_with_the_relay_info(self):
        answer = Client(self.server.relay_port)
        self.addCleanup(answer.close)
        got = answer.get_info(challenge=77)
        self.assertIsNotNone(got)
        command, r = got
        self.assertEqual(command, "infoResponse")
        self.assertEqual(r.read_i32(), 77)
        info = parse_server_info(r)
        self.assertEqual(info["protocol"], 0x00020056)
        self.assertEqual(info["serverInfo"].get("si_tv"), "1")
        self.assertEqual(info["serverInfo"].get("ri_maxViewers"), "4")
        self.assertEqual(info["port"], self.server.relay_port)
        self.assertEqual(info["end"], 32)

    def test_remote_console_takes_the_servers_safe_form(self):
        client = Client(self.server.relay_port)
        self.addCleanup(client.close)
        # No password configured: nothing runs.
        client.rcon("", "listViewers")
        self.assertEqual(parse_print(client.receive_oob()[1]), (PRINT_REMOTE_CONSOLE, None, "#str_104846"))
        self.server.command("set net_serverRemoteConsolePassword Secret")
        time.sleep(0.3)
        # The password is compared exactly: another case is wrong.
        client.rcon("secret", "listViewers")
        self.assertEqual(parse_print(client.receive_oob()[1]), (PRINT_REMOTE_CONSOLE, None, "#str_104847"))
        client.rcon("Secret", "listRelayInfo")
        kind, _, text = parse_print(client.receive_oob()[1])
        self.assertEqual(kind, PRINT_REMOTE_CONSOLE)
        self.assertIn("relaying locally.", text)
        # Two more failures shut the address out: then even the right password gets no answer.
        # They come from another port of the host, as a forger of the admin's address could send
        # them: the port that gave the right password is still answered.
        guesser = Client(self.server.relay_port)
        self.addCleanup(guesser.close)
        for _ in range(2):
            guesser.rcon("wrong", "listViewers")
            self.assertIsNotNone(guesser.receive_oob())
        guesser.rcon("Secret", "listRelayInfo")
        self.assertIsNone(guesser.receive_oob(0.5))
        client.rcon("Secret", "listRelayInfo")
        self.assertIsNotNone(client.receive_oob())
        self.server.command("set net_serverRemoteConsolePassword \"\"")

    def test_challenges_are_limited_per_address(self):
        client = Client(self.server.relay_port)
        self.addCleanup(client.close)
        # The pause is the second the limit counts over: the challenges of the tests before are
        # out of it.
        time.sleep(1.1)
        answers = 0
        for i in range(20):
            client.send(oob("challenge", ("i32", 500 + i), ("u8", 0)))
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            if client.receive_oob(0.1) is not None:
                answers += 1
        self.assertGreater(answers, 0)
        self.assertLessEqual(answers, 8)


class Viewers(RelayCase):

    def test_a_viewer_watches_is_listed_and_kicked(self):
        conn = self.viewer(3001)
        self.watch(conn)
        self.assertEqual(conn.game_inits, [])   # the connect answer carried the game init
        snaps = conn.snapshots
        self.assertEqual([s["sequence"] for s in snaps], list(range(1, len(snaps) + 1)))
        conn.pump(1.0)
        self.assertLess(snaps[0]["gameFrame"], conn.snapshots[-1]["gameFrame"])
        self.server.command("listViewers")
        self.wait_line(" 0  in game   ")
        self.server.command("kickViewer 0")
        self.assertTrue(conn.pump(3, until=lambda: conn.reliables(SERVER_REL_CLIENT_DROPPED)))
        drop = conn.reliables(SERVER_REL_CLIENT_DROPPED)[0]
        self.assertEqual((drop.read_i32(), drop.read_string()), (32, "#str_107134"))
        self.wait_line("viewer 0 " + lang_text("#str_107134"))

    def test_a_kick_of_an_empty_slot_says_so(self):
        for line in ("kickViewer 3", "kickViewer 3 ban"):
            with self.subTest(line=line):
                start = len(self.server.text())
                self.server.command(line)
                self.server.command("echo kicked_" + line[-1])
                deadline = time.monotonic() + 10
                while "kicked_" + line[-1] not in self.server.text()[start:] and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertIn("viewer 3 is not connected", self.server.text()[start:])

    def test_a_banned_viewer_cannot_come_back(self):
        conn = self.viewer(3010, guid="BANNEDGUID1")
        self.watch(conn)
        self.server.command("listViewers")
        self.wait_line(" 0  in game   ")
        self.server.command("kickViewer 0 ban")
        self.assertTrue(conn.pump(3, until=lambda: conn.reliables(SERVER_REL_CLIENT_DROPPED)))
        drop = conn.reliables(SERVER_REL_CLIENT_DROPPED)[0]
        self.assertEqual((drop.read_i32(), drop.read_string()), (32, "#str_107239"))
        time.sleep(2.1)   # past the reconnect spacing
        again = self.viewer(3011, guid="bannedguid1")
        answer = again.handshake()
        self.assertIsNotNone(answer)
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 3, "#str_107239"))

    def test_a_viewer_sending_user_commands_is_dropped(self):
        conn = self.viewer(3002)
        self.watch(conn)
        conn.send(conn.usercmds(conn.snapshots[-1]["gameFrame"], [(0, 0, 0, 0, 0, 0, 0)]))
        self.assertTrue(conn.pump(3, send_every=None, until=lambda: conn.reliables(SERVER_REL_CLIENT_DROPPED)))
        drop = conn.reliables(SERVER_REL_CLIENT_DROPPED)[0]
        self.assertEqual((drop.read_i32(), drop.read_string()), (32, "Sent usercmd to repeater"))

    def test_viewer_chat_reaches_viewers_never_players(self):
        player_client = Client(self.server.port)
        self.addCleanup(player_client.close)
        player = Connection(player_client, 3100, self.checksum)
        self.assertEqual(player.handshake()[0], "connectResponse")
        self.assertTrue(player.pump(5, until=lambda: len(player.snapshots) >= 2))
        talker = self.viewer(3003)
        listener = self.viewer(3004)
        self.watch(talker)
        self.watch(listener)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "Watcher")])
        talker.channel.queue_reliable(w.bytes())
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_CHAT_LINE + 1)   # team chat: to viewers as plain chat all the same
        w.write_string("SPOOFED-NAME")    # the relay names the viewer by its user info
        w.write_string("hello there")
        w.write_string("")
        talker.channel.queue_reliable(w.bytes())

        def chat_lines(conn):
            lines = []
            for r in conn.reliables(SERVER_REL_GAME):
                flag, target, number = r.read_u8(), r.read_bits(8), r.read_u8()
                if number == GAMEMSG_CHAT_LINE:
                    lines.append((flag, target, r.read_string(), r.read_string(), r.read_string()))
            return lines

        stop = time.monotonic() + 3
        while time.monotonic() < stop and not (chat_lines(listener) and chat_lines(talker)):
            talker.pump(0.05)
            listener.pump(0.05)
            player.pump(0.05)
        expected = (0, 255, "^0Watcher^c777 (viewer)", "^c777hello there", "")
        self.assertIn(expected, chat_lines(listener))
        self.assertIn(expected, chat_lines(talker))
        player.pump(0.5)
        for n, r in player.reliable:
            self.assertNotIn(b"hello there", bytes(r.data))

    def test_user_info_requests_name_a_player(self):
        conn = self.viewer(3005)
        self.watch(conn)
        before = len(conn.reliables(SERVER_REL_USER_INFO))
        for wanted in (40, 200, 3):
            w = BitWriter()
            w.write_u8(CLIENT_REL_REQUEST_USER_INFO)
            w.write_u8(wanted)
            conn.channel.queue_reliable(w.bytes())
        conn.pump(1.0)
        infos = conn.reliables(SERVER_REL_USER_INFO)[before:]
        self.assertEqual([r.read_u8() for r in infos], [3])
        self.wait_line("user info asked for client 40")
        self.wait_line("user info asked for client 200")

    def test_lowering_max_viewers_drops_the_viewers_above(self):
        kept = self.viewer(3006)
        self.watch(kept)
        self.server.command("listViewers")
        time.sleep(0.3)
        gone = self.viewer(3007)
        self.watch(gone)
        self.server.command("ri_maxViewers 1")
        self.assertTrue(gone.pump(3, until=lambda: gone.reliables(SERVER_REL_CLIENT_DROPPED)), self.server.text()[-1500:])
        drop = gone.reliables(SERVER_REL_CLIENT_DROPPED)[0]
        self.assertEqual((drop.read_i32(), drop.read_string()), (32, "#str_123000"))
        # The viewer that stays keeps its channel: its snapshots go on in sequence.
        count = len(kept.snapshots)
        self.assertTrue(kept.pump(3, until=lambda: len(kept.snapshots) >= count + 3))
        seq = [s["sequence"] for s in kept.snapshots]
        self.assertEqual(seq, list(range(1, len(seq) + 1)))
        self.server.command("ri_maxViewers 4")
        time.sleep(0.3)


class BanOfAnEmptyViewerSlot(RelayCase):
    """A freed viewer slot keeps the GUID of its last viewer, who must not be banned by a
    "kickViewer N ban" that names nobody."""
    extra = RelayCase.extra + ("+set", "net_serverZombieTimeout", "1")

    def test_the_last_viewer_of_a_free_slot_is_not_banned(self):
        conn = self.viewer(3300, guid="GONEVIEWER1")
        self.watch(conn)
        self.leave(conn)
        conn.channel = None
        deadline = time.monotonic() + 10
        listed = True
        while listed and time.monotonic() < deadline:
            start = len(self.server.text())
            self.server.command("listViewers")
            time.sleep(0.3)
            listed = " 0  " in self.server.text()[start:]
        self.assertFalse(listed, self.server.text()[-2000:])
        self.server.command("kickViewer 0 ban")
        time.sleep(0.3)
        again = self.viewer(3301, guid="GONEVIEWER1")
        answer = again.handshake()
        self.assertIsNotNone(answer)
        self.assertEqual(answer[0], "connectResponse", parse_print(answer[1]) if answer[0] == "print" else answer)
        self.wait_line("viewer 0 is not connected")


class NoViewerSlots(RelayCase):
    extra = ("+set", "ri_maxViewers", "0")

    def test_viewers_are_refused(self):
        conn = self.viewer(3200)
        answer = conn.handshake()
        self.assertIsNotNone(answer)
        self.assertEqual(answer[0], "print")
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 2, "#str_123000"))


class FullRelay(RelayCase):
    """A full relay refuses a newcomer, not a viewer of its own coming back to its slot."""
    extra = ("+set", "ri_maxViewers", "2", "+set", "developer", "1")

    def test_a_viewer_reconnecting_to_a_full_relay_gets_its_slot_back(self):
        watching = [self.viewer(3250 + i) for i in range(2)]
        for conn in watching:
            self.watch(conn)
        newcomer = self.viewer(3260)
        answer = newcomer.handshake()
        self.assertIsNotNone(answer)
        self.assertEqual((answer[0], parse_print(answer[1])), ("print", (PRINT_GAME_REFUSAL, 2, "#str_123000")))
        # Past the reconnect spacing, from its own port with a new id.
        watching[1].pump(2.2)
        again = Connection(watching[1].client, 3270, self.checksum)
        self.addCleanup(self.leave, again)
        answer = again.handshake()
        self.assertIsNotNone(answer)
        self.assertEqual(answer[0], "connectResponse", parse_print(answer[1]) if answer[0] == "print" else answer)
        answer = newcomer.handshake()
        self.assertEqual((answer[0], parse_print(answer[1])), ("print", (PRINT_GAME_REFUSAL, 2, "#str_123000")))


class SelfDeclaredRelays(RelayCase):
    extra = ("+set", "ri_maxViewers", "3", "+set", "ri_privateViewers", "1",
             "+set", "g_privateViewerPassword", "priv", "+set", "developer", "1")

    def test_a_relay_without_the_relay_password_is_an_ordinary_viewer(self):
        # No relay password set: self-declared relays take the two public slots like anybody.
        first = self.viewer(3300, relay=1)
        self.watch(first)
        second = self.viewer(3301, relay=1)
        self.watch(second)
        self.wait_line("viewer 1 connected.")
        self.assertNotIn("connected (repeater).", self.server.text())
        third = self.viewer(3302, relay=1)
        answer = third.handshake()
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 2, "#str_107141"))
        self.server.command("listRelayInfo")
        self.wait_line("0 relays connected")
        # With the relay password set, a relay must give it, and then needs no public slot.
        self.server.command("set g_repeaterPassword relaypw")
        time.sleep(0.3)
        wrong = self.viewer(3303, relay=1, private_password="nope")
        answer = wrong.handshake()
        self.assertEqual(parse_print(answer[1]), (PRINT_GAME_REFUSAL, 1, "#str_107143"))
        relay = self.viewer(3304, relay=1, private_password="relaypw")
        self.watch(relay)
        self.wait_line("viewer 2 connected (repeater).")
        self.server.command("listRelayInfo")
        self.wait_line("1 relays connected")
        self.server.command("set g_repeaterPassword \"\"")


class ProgramViewer(RelayCase):
    """The built program as a viewer of the relay."""

    def test_the_program_watches_as_client_32(self):
        from fake_server import ClientProgram
        viewer = ClientProgram(PROGRAM, ["+set", "net_verbose", "1",
                                         "+connect", "127.0.0.1:%d" % self.server.relay_port])
        self.addCleanup(viewer.close)
        self.assertTrue(viewer.wait_for("received connect response", 30), viewer.text()[-3000:])
        self.assertTrue(viewer.wait_for("received first snapshot", 30), viewer.text()[-3000:])
        self.wait_line("viewer 0 connected.", 10)
        # Listed again until the viewer is in the game.
        deadline = time.monotonic() + 30
        while True:
            self.server.command("listViewers")
            if self.server.wait_for(" 0  in game   ", 2) or time.monotonic() > deadline:
                break
        self.wait_line(" 0  in game   ")
        # A viewer's program follows the match and never sends user commands.
        self.assertNotIn("Sent usercmd to repeater", self.server.text())
        self.assertNotIn("Sent usercmd to repeater", viewer.text())
        viewer.command("disconnect")
        self.wait_line("viewer 0 " + lang_text("#str_107138"), 10)


class ChainedRelay(RelayCase):
    """A second program relays the first relay's match to viewers of its own."""

    def chain(self, *extra):
        from fake_server import ClientProgram
        port = free_udp_port()
        chained = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "1", "+set", "net_spawnRepeater", "2",
                                          "+set", "net_repeaterPort", str(port), "+set", "ri_maxViewers", "2"] +
                                list(extra) + ["+connect", "127.0.0.1:%d" % self.server.relay_port])
        self.addCleanup(chained.close)
        self.assertTrue(chained.wait_for("Repeater spawned on port %d." % port, 30), chained.text()[-3000:])
        self.assertTrue(chained.wait_for("received connect response", 30), chained.text()[-3000:])
        client = Client(port)
        self.addCleanup(client.close)
        conn = Connection(client, 3400 + port % 100, self.checksum)
        self.addCleanup(self.leave, conn)
        deadline = time.monotonic() + 10
        answer = conn.handshake()
        while (answer is None or answer[0] != "connectResponse") and time.monotonic() < deadline:
            time.sleep(0.5)
            answer = conn.handshake()
        self.assertEqual(answer[0], "connectResponse", chained.text()[-2000:])
        self.assertEqual(conn.client_num, 32)
        return chained, conn

    def test_a_relay_behind_a_relay_passes_the_match_on(self):
        chained, conn = self.chain()
        self.assertTrue(conn.pump(8, until=lambda: len(conn.snapshots) >= 10), chained.text()[-2000:])
        frames = [s["gameFrame"] for s in conn.snapshots]
        self.assertEqual(frames, sorted(frames))
        self.assertLess(frames[0], frames[-1])
        chained.command("listRelayInfo")
        self.assertTrue(chained.wait_for("relaying from: localhost:%d (relay port)" % self.server.relay_port, 5),
                        chained.text()[-2000:])

    def test_a_delayed_relay_shows_the_match_late_and_answers_pings_at_once(self):
        chained, late = self.chain("+set", "net_clientRepeaterDelay", "2", "+set", "net_verbose", "2")
        direct = self.viewer(3499)
        self.watch(direct)
        # Both watch at once: the delayed relay's game time stays about 2 s behind. Only the
        # snapshot headers are read, so the test keeps pace with both.
        newest = {}
        stop = time.monotonic() + 6
        while time.monotonic() < stop:
            for conn in (late, direct):
                conn.send()
                for _ in range(200):
                    packet = conn.client.receive(0.002)
                    if packet is None:
                        break
                    result = conn.channel.process(packet) if parse_oob(packet) is None else None
                    if result is None:
                        continue
                    conn.last_sequence, body = result
                    conn.channel.take_reliable()
                    init_id = body.read_i32()
                    kind = body.read_u8()
                    if kind == SERVER_UNREL_GAME_INIT:
                        # A game state newer than the one at connect: answered under its id, or
                        # the relay ignores the viewer and sends it no snapshot.
                        conn.game_init_id = init_id
                    elif kind == SERVER_UNREL_SNAPSHOT:
                        conn.snapshot_ack = body.read_i32()
                        body.read_i32()
                        newest[id(conn)] = body.read_i32()
            time.sleep(0.03)
        self.assertIn(id(late), newest, chained.text()[-2000:])
        lag = newest[id(direct)] - newest[id(late)]
        self.assertGreater(lag, 1500, lag)
        self.assertLess(lag, 3000, lag)
        # Pings of the first relay were answered as they came, not 2 s later.
        pings = chained.timed_lines("received ping message from server")
        answers = chained.timed_lines("sending ping response to server")
        self.assertTrue(pings and answers, chained.text()[-2000:])
        self.assertLess(answers[0][0] - pings[0][0], 0.5)


class PureChainedRelay(RelayCase):
    """A relay in its own program, fed from a pure server, admits its viewers: it runs no game
    frame of its own, so its client frame is the one that counts."""
    extra = RelayCase.extra + ("+set", "si_pure", "1")

    def test_a_relay_of_a_pure_server_admits_a_viewer(self):
        from fake_server import ClientProgram
        port = free_udp_port()
        chained = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "1", "+set", "net_spawnRepeater", "2",
                                          "+set", "net_repeaterPort", str(port), "+set", "ri_maxViewers", "2",
                                          "+connect", "127.0.0.1:%d" % self.server.relay_port])
        self.addCleanup(chained.close)
        self.assertTrue(chained.wait_for("received connect response", 30), chained.text()[-3000:])
        client = Client(port)
        self.addCleanup(client.close)
        conn = Connection(client, 3490, self.checksum)
        self.addCleanup(self.leave, conn)
        # The relay is pure as its source is: an ordinary viewer answers the pak list it is sent
        # with the same list, then connects again.
        deadline = time.monotonic() + 60
        answer = conn.handshake()
        while (answer is None or answer[0] != "connectResponse") and time.monotonic() < deadline:
            if answer is not None and answer[0] == "pureServer":
                answer = conn.answer_pure_list(answer)
                continue
            # A relay still starting its map says so ("#str_107139"); a loaded one may take a while,
            # and one that never admits fails below with that answer.
            time.sleep(0.5)
            answer = conn.handshake()
        self.assertIsNotNone(answer, chained.text()[-2000:])
        self.assertEqual(answer[0], "connectResponse",
                         (parse_print(answer[1]) if answer[0] == "print" else answer, chained.text()[-2000:]))
        self.assertTrue(conn.pump(8, until=lambda: len(conn.snapshots) >= 3), chained.text()[-2000:])


class PortChoice(unittest.TestCase):

    def test_a_taken_first_port_moves_the_relay_on(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(taken.close)
        try:
            taken.bind(("0.0.0.0", 28104))
        except OSError:
            raise unittest.SkipTest("port 28104 is in use")
        server = RelayServer(PROGRAM, relay_port=0, extra=("+set", "ri_maxViewers", "1"))
        self.addCleanup(server.close)
        # The next port up, or a later one when another program on this machine holds that too.
        self.assertTrue(server.wait_for("Repeater spawned on port ", 30), server.text()[-2000:])
        spawned = re.search(r"Repeater spawned on port (\d+)\.", server.text())
        self.assertIsNotNone(spawned, server.text()[-2000:])
        self.assertIn(int(spawned.group(1)), range(28105, 28108), server.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
