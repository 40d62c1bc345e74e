"""One hostile client of the built server among players: a chat flood reaches the others only
within the sender's chat budget, the server names every speaker itself and drops over-long
lines, telling their sender, and a player keeps its connection and its snapshots while another
client floods chat and user info and sends numbers at the ends of their ranges."""

import itertools
import struct
import time
import unittest

from netcase import ConnectCase, drop_reasons
from orvan_client import (CLIENT_REL_GAME, CLIENT_REL_USER_INFO, CLIENT_UNREL_PING_REPLY,
                          SERVER_REL_GAME, BitWriter, parse_server_info)

GAMEMSG_CHAT_LINE = 2
CHAT_BUDGET = 5  # lines; one more comes back each second
LIMIT_NOTICE = "#str_300001"
TOO_LONG_NOTICE = "#str_300002"


def chat(name, text):
    w = BitWriter()
    w.write_u8(CLIENT_REL_GAME)
    w.write_u8(GAMEMSG_CHAT_LINE)
    w.write_string(name)
    w.write_string(text)
    w.write_string("")
    return w.bytes()


def user_info(sequence, name):
    w = BitWriter()
    w.write_u8(CLIENT_REL_USER_INFO)
    w.write_i32(sequence)
    w.write_dict([("ui_name", name)])
    return w.bytes()


def chats(conn):
    """(name, text) of every chat line the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() >= 8 and r.read_u8() == GAMEMSG_CHAT_LINE:
            out.append((r.read_string(), r.read_string()))
    return out


def drain(conn):
    """Everything the server sent the connection so far, without waiting."""
    for _ in range(1000):
        packet = conn.client.receive(0)
        if packet is None:
            return
        conn.handle(packet)


class HostileClient(ConnectCase):
    next_id = itertools.count(4100)  # one server for the class: every connection its own id

    def players(self, *names):
        """Connections in game, each under its own name."""
        conns = []
        for name in names:
            conn = self.connection(next(self.next_id), client=self.new_client())
            self.enter(conn)
            conn.channel.queue_reliable(user_info(0, name))
            conns.append(conn)
        for conn in conns:
            self.assertTrue(conn.pump(2, until=lambda: not conn.channel.reliable_send))
        return conns

    def run_together(self, seconds, conns, each=None):
        """Every connection reads and answers for a while; each() runs about every 10 ms."""
        deadline = time.monotonic() + seconds
        next_answer = 0.0
        while time.monotonic() < deadline:
            if each is not None:
                each()
            for conn in conns:
                drain(conn)
            if time.monotonic() >= next_answer:
                for conn in conns:
                    conn.send()
                next_answer = time.monotonic() + 0.05
            time.sleep(0.01)

    def flood(self, flooder, lines=40):
        """Queues lines chat lines and sends them at once. Each is sent once: on 127.0.0.1 the
        messages arrive in order, and a flooder never waits for the server's acknowledgements."""
        for _ in range(lines):
            flooder.channel.queue_reliable(chat("flood", "x" * 100))
        flooder.send()
        flooder.channel.reliable_send = []

    def assertStillPlaying(self, *conns):
        """Each connection gets snapshots, and the server lists its player."""
        for conn in conns:
            seen = len(conn.snapshots)
            self.assertTrue(conn.pump(3, until=lambda: len(conn.snapshots) >= seen + 10),
                            self.server.text()[-3000:])
            self.assertFalse(drop_reasons(conn))
        answer = self.client.get_info(9)
        self.assertIsNotNone(answer, self.server.text()[-3000:])
        self.assertEqual(answer[1].read_u32(), 9)
        listed = {c["slot"] for c in parse_server_info(answer[1])["clients"]}
        for conn in conns:
            self.assertIn(conn.client_num, listed, self.server.text()[-3000:])

    def test_a_chat_flood_reaches_the_others_within_the_budget(self):
        alice, bob, flooder = self.players("alice", "bob", "mallory")
        start = time.monotonic()
        self.run_together(2.5, [alice, bob, flooder], each=lambda: self.flood(flooder))
        self.run_together(1.0, [alice, bob, flooder])
        elapsed = time.monotonic() - start
        self.assertStillPlaying(alice, bob)
        for conn in (alice, bob):
            flood_lines = [c for c in chats(conn) if c[0] == "^0mallory^0"]
            self.assertGreaterEqual(len(flood_lines), CHAT_BUDGET)
            self.assertLessEqual(len(flood_lines), CHAT_BUDGET + int(elapsed) + 1)
        # The flooder alone hears of the limit, once for the whole flood.
        notices = [c for c in chats(flooder) if c == ("server", LIMIT_NOTICE)]
        self.assertEqual(len(notices), 1, chats(flooder)[-10:])
        self.assertNotIn(("server", LIMIT_NOTICE), chats(alice))

    def test_the_server_names_the_speaker_and_cuts_long_names_and_lines(self):
        carol, dave = self.players("carol", "dave")
        carol.channel.queue_reliable(chat("SPOOFED-NAME", "hello"))
        carol.channel.queue_reliable(chat("N" * 127, "again"))
        # The server keeps 31 characters of a name and 127 of a line, so no line of a client's
        # is too long to relay: "^0" name "^0" and the text come to at most 162 characters.
        carol.channel.queue_reliable(user_info(1, "c" * 120))
        shown = "^0%s^0" % ("c" * 31)
        carol.channel.queue_reliable(chat("carol", "t" * 127))
        carol.channel.queue_reliable(chat("carol", "u" * 300))
        carol.channel.queue_reliable(chat("carol", "end"))
        end = (shown, "end")
        self.run_together(0.1, [carol, dave])
        self.assertTrue(dave.pump(3, until=lambda: end in chats(dave)), self.server.text()[-3000:])
        self.assertEqual(chats(dave), [("^0carol^0", "hello"), ("^0carol^0", "again"),
                                       (shown, "t" * 127), (shown, "u" * 127), end])
        self.assertNotIn("Chat line too long", self.server.text())
        self.assertTrue(carol.pump(3, until=lambda: end in chats(carol)), self.server.text()[-3000:])
        self.assertNotIn(("server", TOO_LONG_NOTICE), chats(carol))

    def test_control_characters_leave_a_name_before_others_see_it(self):
        # A newline in a name started a forged line in every console that printed it.
        frank, grace = self.players("frank", "grace")
        frank.channel.queue_reliable(user_info(1, "\x1b[2Jfr\x01ank\nserver: you are banned\r"))
        frank.channel.queue_reliable(chat("frank", "hi"))
        line = ("^0[2Jfrankserver: you are banned^0", "hi")
        self.run_together(0.1, [frank, grace])
        self.assertTrue(grace.pump(3, until=lambda: line in chats(grace)), "%r\n%s" % (
            chats(grace), self.server.text()[-2000:]))

    def test_a_player_keeps_playing_through_extreme_numbers_and_floods(self):
        erin, hostile = self.players("erin", "trent")
        seen = len(erin.snapshots)
        changes = itertools.count(1)  # the sequence of its user info; 0 went with its name

        def extremes():
            for newest, count in ((2147483647, 0), (-2147483648, 1), (-2147483648, 15), (2147483647, 15)):
                hostile.send(hostile.usercmds(newest, [(0, 9, 0, 0, 0, 0, 0)] * count, packed=count))
            for time_sent in (-2147483648, 2147483647):
                w = hostile.message(CLIENT_UNREL_PING_REPLY)
                w.write_i32(time_sent)
                hostile.send(w)
            w = BitWriter()
            w.write_i32(2147483647)  # the newest sequence it claims to have seen
            w.write_i32(hostile.game_init_id)
            w.write_i32(-2147483648)  # the snapshot it acknowledges
            w.write_u8(0)
            hostile.send(w)
            self.flood(hostile)
            # And its user info, changed without pause.
            for change in itertools.islice(changes, 40):
                hostile.channel.queue_reliable(user_info(change, "trent %d" % change))
            hostile.send()
            hostile.channel.reliable_send = []

        self.run_together(2.5, [erin, hostile], each=extremes)
        self.assertTrue(self.server.running(), self.server.text()[-3000:])
        # Snapshots kept coming during it, and keep coming.
        self.assertGreaterEqual(len(erin.snapshots), seen + 10)
        self.assertStillPlaying(erin)


class PortSpoof(ConnectCase):

    def test_another_port_of_a_players_address_does_not_take_its_stream(self):
        # The channel follows a client whose router moved it to another port; a packet with the
        # player's channel number and a later sequence from another port took its snapshots.
        conn = self.connection(4200)
        self.enter(conn)
        stranger = self.new_client()
        forged = struct.pack("<hi", conn.client_id, 0x7FFFFF00) + bytes(6)
        for i in range(20):
            stranger.send(forged)
            conn.pump(0.05)
        seen = len(conn.snapshots)
        self.assertTrue(conn.pump(3, until=lambda: len(conn.snapshots) >= seen + 10), self.server.text()[-2000:])
        streamed = []
        while True:
            packet = stranger.receive(0.2)
            if packet is None:
                break
            if packet[:2] != b"\xff\xff":
                streamed.append(packet)
        self.assertEqual(streamed, [])


if __name__ == "__main__":
    unittest.main()
