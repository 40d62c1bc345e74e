"""Game messages between two clients of the built server: each player's slot and spawn
identifier reach both, and a chat line one client sends reaches every client as chat."""

import unittest

from netcase import ConnectCase, game_messages
from orvan_client import CLIENT_REL_USER_INFO, BitWriter

CLIENT_REL_GAME = 3
GAMEMSG_CLIENT_SLOT = 0
GAMEMSG_CHAT_LINE = 2


def slots(conn):
    return {(r.read_u8(), r.read_i32()) for r in game_messages(conn, GAMEMSG_CLIENT_SLOT)}


def chats(conn):
    return [(r.read_string(), r.read_string(), r.read_string()) for r in game_messages(conn, GAMEMSG_CHAT_LINE)]


class GameMessages(ConnectCase):
    def test_slots_and_chat_reach_both_clients(self):
        a = self.connection(4001)
        self.enter(a)
        b = self.connection(4002, client=self.new_client())
        self.enter(b)
        # Each side hears of both players, with the same spawn identifiers.
        self.assertTrue(a.pump(3, until=lambda: b.client_num in {n for n, _ in slots(a)}))
        self.assertTrue(b.pump(3, until=lambda: {a.client_num, b.client_num} <= {n for n, _ in slots(b)}))
        ids_a = dict(slots(a))
        ids_b = dict(slots(b))
        for n in set(ids_a) & set(ids_b):
            self.assertEqual(ids_a[n], ids_b[n])
        self.assertIn(b.client_num, ids_a)

        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "alice")])
        a.channel.queue_reliable(w.bytes())
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_CHAT_LINE)
        w.write_string("bob")
        w.write_string("hello all")
        w.write_string(" [forged]")
        a.channel.queue_reliable(w.bytes())
        # Under the name of its user info, not the one it wrote; the suffix is the server's.
        expected = ("^0alice^0", "hello all", "")
        self.assertTrue(a.pump(3, until=lambda: expected in chats(a)), self.server.text()[-2000:])
        self.assertTrue(b.pump(3, until=lambda: expected in chats(b)), self.server.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
