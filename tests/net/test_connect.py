"""Connecting to a running server: refusals, entering the game, snapshots, reconnects, drops,
zombies and a full reliable queue."""

import time
import unittest

from netcase import PROGRAM, ConnectCase, drop_reasons
from orvan_client import (CLIENT_REL_DISCONNECT, PRINT_BAD_CHALLENGE, PRINT_GAME_REFUSAL, PRINT_PROTOCOL, PRINT_REFUSAL,
                          SERVER_REL_APPLY_SNAPSHOT, SERVER_REL_ENTER_GAME,
                          SERVER_REL_GUID_LIST, BitWriter, Client, Server, lang_text, next_check, parse_print)


class Refusals(ConnectCase):

    def test_another_protocol_is_named(self):
        answer = self.client.challenge(101)
        challenge = answer[1].read_u32()
        self.assertPrint(self.client.ask(self.client.connect_packet(challenge, 101, self.checksum,
                                                                    protocol=0x00020055)),
                         PRINT_PROTOCOL, "server uses protocol 2.86\n")

    def test_a_wrong_challenge_or_another_port_is_a_bad_challenge(self):
        challenge = self.client.challenge(102)[1].read_u32()
        self.assertPrint(self.client.ask(self.client.connect_packet(challenge ^ 1, 102, self.checksum)),
                         PRINT_BAD_CHALLENGE, "#str_104840")
        other = self.new_client()
        self.assertPrint(other.ask(other.connect_packet(challenge, 102, self.checksum)),
                         PRINT_BAD_CHALLENGE, "#str_104840")

    def test_other_declarations_are_refused(self):
        challenge = self.client.challenge(103)[1].read_u32()
        self.assertPrint(self.client.ask(self.client.connect_packet(challenge, 103, self.checksum ^ 0x55)),
                         PRINT_REFUSAL, "#str_104842")


class Connected(ConnectCase):

    def test_connect_enter_the_game_and_take_snapshots(self):
        conn = self.connection(2001)
        self.enter(conn)
        self.assertTrue(0 <= conn.client_num < 32)

        # A second connect from the same client within 2000 ms of the first is not answered.
        connected_at = time.monotonic()
        answer = self.client.challenge(2001)
        self.assertEqual(answer[0], "challengeResponse")
        self.client.send(self.client.connect_packet(answer[1].read_u32(), 2001, self.checksum))
        deadline = time.monotonic() + 0.8
        while time.monotonic() < deadline:
            p = self.client.receive(0.05)
            if p is not None:
                conn.handle(p)
        self.assertFalse([c for c, _ in conn.oob if c in ("connectResponse", "print")])
        self.assertTrue(self.server.wait_for("reconnect rejected : too soon", 2))

        self.assertIn("si_map", conn.server_info)

        # Entering the game: the server's port, then the GUIDs of every connected slot.
        enter = conn.reliables(SERVER_REL_ENTER_GAME)
        self.assertEqual(len(enter), 1)
        self.assertEqual(enter[0].read_i32(), self.server.port)
        numbers = [n for n, _ in conn.reliable]
        self.assertLess(numbers.index(SERVER_REL_ENTER_GAME), numbers.index(SERVER_REL_GUID_LIST))
        guids = []
        for r in conn.reliables(SERVER_REL_GUID_LIST):
            while r.bits_left() >= 8:
                guids.append((r.read_u8(), r.read_string()))
        self.assertIn((conn.client_num, "TESTGUID000"), guids)

        # Snapshots: numbered from 1, moving frames, the check sequence and the framing.
        snaps = conn.snapshots
        self.assertEqual([s["sequence"] for s in snaps], list(range(1, len(snaps) + 1)))
        for s in snaps:
            self.assertEqual(s["gameInitId"], conn.game_init_id)
            self.assertEqual(s["checks"][1], next_check(s["checks"][0]))
            self.assertEqual(s["end"], 32)
        self.assertLess(snaps[0]["gameFrame"], snaps[-1]["gameFrame"])
        self.assertFalse(snaps[0]["gameStateBase"])
        # Acknowledged snapshots are applied and the game-wide state goes against a base.
        self.assertTrue(conn.reliables(SERVER_REL_APPLY_SNAPSHOT))
        self.assertTrue(any(s["gameStateBase"] for s in snaps[1:]))

        # User commands keep the slot served.
        frame = snaps[-1]["gameFrame"]
        cmds = [(0, 127, 0, 0, 10, 20, 0), (1, 127, -127, 5, 10, 25, 0)]
        seen = len(snaps)
        self.assertTrue(conn.pump(2, until=lambda: len(conn.snapshots) >= seen + 5,
                                  body=lambda: conn.usercmds(frame + 2, cmds)))
        self.assertFalse(drop_reasons(conn))

        # A reliable message too long for one packet goes in fragments and is acknowledged.
        conn.channel.queue_reliable(bytes([3]) + bytes((i * 131 + 7) & 0xFF for i in range(3000)))
        self.assertTrue(conn.pump(3, until=lambda: not conn.channel.reliable_send))
        seen = len(conn.snapshots)
        self.assertTrue(conn.pump(2, until=lambda: len(conn.snapshots) >= seen + 3))

        # Once the time has passed the same client connects again and gets its slot back.
        time.sleep(max(0.0, 2.2 - (time.monotonic() - connected_at)))
        first = conn
        conn = self.connection(2001)
        self.enter(conn)
        self.assertEqual(conn.client_num, first.client_num)

        # Leaving: the drop notice comes back in band.
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        w.write_string("disconnect")
        conn.channel.queue_reliable(w.bytes())
        self.assertTrue(conn.pump(3, until=lambda: drop_reasons(conn)))
        self.assertEqual(drop_reasons(conn), [(conn.client_num, "#str_107138")])
        self.assertTrue(self.server.wait_for("client %d %s" % (conn.client_num, lang_text("#str_107138")), 2))


    def test_a_client_asking_again_from_another_port_is_let_in(self):
        # Its first challenge went out from one port; it asks again with the same id from another
        # port (a new socket, a NAT that moved it) and connects from there.
        self.assertEqual(self.client.challenge(2101)[0], "challengeResponse")
        conn = self.connection(2101, client=self.new_client())
        self.enter(conn)
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        w.write_string("disconnect")
        conn.channel.queue_reliable(w.bytes())
        self.assertTrue(conn.pump(3, until=lambda: drop_reasons(conn)))


class Timeouts(ConnectCase):
    server_args = ("+set", "developer", "1", "+set", "net_serverClientTimeout", "2",
                   "+set", "net_serverZombieTimeout", "4")

    def test_silence_drops_and_the_zombie_frees(self):
        conn = self.connection(3001)
        self.enter(conn)
        start = time.monotonic()
        # Silent from here on: only listening.
        self.assertTrue(conn.pump(6, until=lambda: drop_reasons(conn), send_every=None))
        self.assertEqual(drop_reasons(conn), [(conn.client_num, "#str_107137")])
        self.assertGreater(time.monotonic() - start, 1.5)
        # A zombie ignores its client; once freed, the server says it has no slot for it.
        conn.send()
        self.assertIsNone(self.client.receive_oob(0.3))
        disconnected = False
        deadline = time.monotonic() + 6
        while not disconnected and time.monotonic() < deadline:
            conn.send()
            answer = self.client.receive_oob(0.3)
            disconnected = answer is not None and answer[0] == "disconnect"
        self.assertTrue(disconnected)
        self.assertGreater(time.monotonic() - start, 3.5)

    def test_a_timed_out_client_connects_again_at_once_to_its_slot(self):
        conn = self.connection(3003, client=self.new_client())
        self.enter(conn)
        self.assertTrue(conn.pump(6, until=lambda: drop_reasons(conn), send_every=None))
        self.assertEqual(drop_reasons(conn), [(conn.client_num, "#str_107137")])
        # A zombie first, then in game: the same address and port take the slot back, with a new id too.
        for client_id in (3003, 3004):
            with self.subTest(client_id=client_id):
                again = self.connection(client_id, client=conn.client)
                self.enter(again)
                self.assertEqual(again.client_num, conn.client_num)
                self.assertFalse(drop_reasons(again))
                slots = [line for line in self.output_of("listClients").splitlines() if "in game" in line]
                self.assertEqual(len(slots), 1, slots)
                again.pump(2.2)   # past the reconnect spacing, still in game
        # Leaving, so that no later drop notice reaches the next test's client.
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        w.write_string("disconnect")
        again.channel.queue_reliable(w.bytes())
        self.assertTrue(again.pump(3, until=lambda: drop_reasons(again)))

    def test_a_full_reliable_queue_drops_the_client(self):
        conn = self.connection(3002, client=self.new_client())
        self.enter(conn)
        conn.channel.acknowledge = False  # nothing the server sends is ever acknowledged
        for _ in range(40):
            for _ in range(100):
                conn.channel.queue_reliable(bytes([6, conn.client_num]))
            conn.pump(0.1)
            if "client %d %s" % (conn.client_num, lang_text("#str_107136")) in self.server.text():
                break
        self.assertTrue(self.server.wait_for("client %d %s" % (conn.client_num, lang_text("#str_107136")), 3))
        self.assertTrue(self.server.running())


class FullServer(ConnectCase):
    """A full server refuses a newcomer, not a player of its own reconnecting: that player takes
    back the slot that fills the server."""
    server_args = ConnectCase.server_args + ("+set", "si_maxPlayers", "2")

    def test_a_player_reconnecting_to_a_full_server_gets_its_slot_back(self):
        players = [self.connection(8101 + i, client=self.new_client(), guid="FULLGUID%03d" % i) for i in range(2)]
        for conn in players:
            self.enter(conn)
        newcomer = self.connection(8110, client=self.new_client(), guid="NEWCOMER001")
        self.assertPrint(newcomer.handshake(), PRINT_GAME_REFUSAL, "#str_107141", 2)
        # Past the reconnect spacing: by its port with a new id, then by its id from a new port.
        time.sleep(2.2)
        again = self.connection(8120, client=players[1].client, guid="FULLGUID001")
        answer = again.handshake()
        self.assertEqual(answer[0], "connectResponse", (answer, self.server.text()[-2000:]))
        self.assertEqual(again.client_num, players[1].client_num)
        self.assertPrint(newcomer.handshake(), PRINT_GAME_REFUSAL, "#str_107141", 2)
        players[0].pump(2.2)
        moved = self.connection(8101, client=self.new_client(), guid="FULLGUID000")
        answer = moved.handshake()
        self.assertEqual(answer[0], "connectResponse", (answer, self.server.text()[-2000:]))
        self.assertEqual(moved.client_num, players[0].client_num)


class SlotsPerAddress(ConnectCase):
    """One internet host takes at most net_serverMaxClientsPerAddress slots; its own clients still
    reconnect to theirs. With net_forceInternet the test's loopback address counts as internet
    (a cheat variable: the spawn resets it unless cheats are allowed)."""
    server_args = ConnectCase.server_args + ("+set", "net_allowCheats", "1", "+set", "net_forceInternet", "1",
                                             "+set", "net_serverMaxClientsPerAddress", "2")

    def test_a_third_client_of_one_host_is_refused(self):
        first = self.connection(8001, client=self.new_client())
        second = self.connection(8002, client=self.new_client())
        for conn in (first, second):
            answer = conn.handshake()
            self.assertEqual(answer[0], "connectResponse", self.server.text()[-2000:])
        third = self.connection(8003, client=self.new_client())
        self.assertPrint(third.handshake(), PRINT_REFUSAL, "too many connections from your address")
        self.assertTrue(self.server.wait_for("connect refused, 2 clients already connected from that address", 2))
        # Asked again and again, it is refused each time, and the console shows only a few.
        for _ in range(20):
            self.assertPrint(third.connect(), PRINT_REFUSAL, "too many connections from your address")
        self.assertLessEqual(self.server.text().count("clients already connected from that address"), 8)

        # The first client, reconnecting from its port after the spacing, gets its slot back.
        time.sleep(2.2)
        again = self.connection(8004, client=first.client)
        answer = again.handshake()
        self.assertEqual(answer[0], "connectResponse", self.server.text()[-2000:])
        self.assertEqual(again.client_num, first.client_num)

        # Off: the limit holds no more.
        self.output_of("set net_serverMaxClientsPerAddress 0")
        self.assertEqual(third.handshake()[0], "connectResponse", self.server.text()[-2000:])
        self.output_of("set net_serverMaxClientsPerAddress 2")


class NoMap(unittest.TestCase):

    # A dedicated server whose start map cannot be served says why and ends with status 1: staying
    # up with no map it served nobody, and a supervisor never learnt of it.
    def ended(self, server):
        deadline = time.monotonic() + 30
        while server.running() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(server.running(), server.text()[-2000:])
        self.assertEqual(server.proc.wait(5), 1, server.text()[-2000:])
        server.reader.join(2)
        self.assertIn("cannot be served has nothing to serve", server.text())

    def test_a_server_without_its_map_ends(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        server = Server(PROGRAM, extra=("+set", "si_map", "mp/no_such_map"))
        self.addCleanup(server.close)
        self.ended(server)
        self.assertIn("Can't find map maps/mp/no_such_map.map", server.text())

    def test_a_map_name_leading_outside_is_refused(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        server = Server(PROGRAM, extra=("+set", "si_map", "../x"))
        self.addCleanup(server.close)
        self.ended(server)
        self.assertIn("Couldn't load ../x", server.text())
        self.assertNotIn("Can't find map", server.text())


class GameTypeOfTheMap(unittest.TestCase):
    # (game type, map, the operator's mend or None where the map runs); the map definitions list the
    # game types each map takes, and the check of the settings picks a map that takes the game type.
    CASES = (("CTF", "mp/arena", "set si_gameType DM"), ("CTF", "mp/arena", "verifyServerSettings"),
             ("CTF", "mp/twobases", None), ("DM", "mp/arena", None))

    def test_a_map_that_does_not_take_the_game_type_runs_no_server_until_spawned_again(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        for game_type, map_name, mend in self.CASES:
            with self.subTest(game_type=game_type, map=map_name, mend=mend):
                server = Server(PROGRAM, extra=("+set", "si_gameType", game_type, "+set", "si_map", map_name))
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned())
                client = Client(server.port)
                self.addCleanup(client.close)
                refusal = "map %s does not suit game type %s: the server runs no map" % (map_name, game_type)
                if mend is None:
                    self.assertIsNotNone(client.get_info(5, timeout=5), server.text()[-2000:])
                    self.assertNotIn("does not suit", server.text())
                    continue
                self.assertTrue(server.wait_for(refusal, 5), server.text()[-2000:])
                self.assertIn("map '%s' and gametype '%s' are not compatible" % (map_name, game_type), server.text())
                time.sleep(0.3)
                self.assertIsNone(client.get_info(5, timeout=0.5))
                answer = client.challenge(5)
                self.assertEqual((answer[0], parse_print(answer[1])), ("print", (PRINT_REFUSAL, None, "#str_104849")))
                # The mend the refusal names, and a second spawn, bring the server up.
                server.command(mend)
                server.command("spawnServer")
                # The spawn empties the port, so a query is asked again until the map is up.
                deadline = time.monotonic() + 15
                answer = None
                while answer is None and time.monotonic() < deadline:
                    answer = client.get_info(6, timeout=0.5)
                self.assertIsNotNone(answer, server.text()[-2000:])
                self.assertTrue(server.running())


if __name__ == "__main__":
    unittest.main()
