"""A server of two slots, one of them private ("si_privatePlayers" 1, "g_privatePassword"): with
the public slot taken a client without the password is told the server is full, one with it
comes in and the server info it publishes counts one private player; once that player leaves
the count is back to nothing. A private player who is alone leaves the public slot to a client
without the password, and the next such client is full again."""

import unittest

from netcase import MatchCase
from orvan_client import CLIENT_REL_DISCONNECT, PRINT_GAME_REFUSAL, BitWriter, parse_print, parse_server_info

FULL = (PRINT_GAME_REFUSAL, 2, "#str_107141")


class PrivateSlots(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_maxPlayers", "2", "+set", "si_privatePlayers", "1", "+set", "g_privatePassword", "inner")
    server_timeout = 60

    def private_count(self):
        answer = self.new_client().get_info(7)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        self.assertEqual(answer[1].read_u32(), 7)
        return parse_server_info(answer[1])["serverInfo"].get("si_numPrivatePlayers")

    def refusal(self, client_id, password=""):
        answer = self.connection(client_id, client=self.new_client(), private_password=password).handshake()
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        return parse_print(answer[1]) if answer[0] == "print" else answer[0]

    def leave(self, conn, others):
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        conn.channel.queue_reliable(w.bytes())
        self.pump_all([conn] + others, 2)

    def test_the_private_slot_takes_only_the_password(self):
        alpha = self.connection(7001, client=self.new_client())
        self.enter(alpha)
        self.assertEqual(self.private_count(), "0")
        self.assertEqual(self.refusal(7002), FULL)
        self.assertEqual(self.refusal(7003, password="outer"), FULL)

        inner = self.connection(7004, client=self.new_client(), private_password="inner")
        self.enter(inner)
        self.assertTrue(self.pump_all([alpha, inner], 3, until=lambda: self.private_count() == "1"),
                        self.server.text()[-2000:])
        self.leave(inner, [alpha])
        self.assertEqual(self.private_count(), "0", self.server.text()[-2000:])

        # Alone, the private player holds only its own slot: the public one is free again.
        self.leave(alpha, [])
        inner = self.connection(7005, client=self.new_client(), private_password="inner")
        self.enter(inner)
        self.pump_all([inner], 1)
        self.assertEqual(self.private_count(), "1")
        public = self.connection(7006, client=self.new_client())
        self.enter(public)
        self.assertEqual(self.refusal(7007), FULL)


if __name__ == "__main__":
    unittest.main()
