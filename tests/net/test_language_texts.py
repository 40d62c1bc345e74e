"""What an operator and a player read when somebody joins, chats and leaves: the texts of the
language file, never a bare "#str_" id nor a warning about an unknown one. Both programs run with
"developer" set, so such a warning would show."""

import os
import unittest

from netcase import PROGRAM, ConnectCase, drop_reasons
from orvan_client import CLIENT_REL_DISCONNECT, CLIENT_REL_GAME, BitWriter, Server, lang_text
from test_game_messages import GAMEMSG_CHAT_LINE, chats


def untranslated(text):
    """The printed lines that show an id in place of its text, or warn of an unknown one."""
    return [line for line in text.splitlines() if "#str_" in line or "Unknown string id" in line]


def chat(conn, text):
    w = BitWriter()
    w.write_u8(CLIENT_REL_GAME)
    w.write_u8(GAMEMSG_CHAT_LINE)
    w.write_string("")
    w.write_string(text)
    w.write_string("")
    conn.channel.queue_reliable(w.bytes())


def leave(conn):
    w = BitWriter()
    w.write_u8(CLIENT_REL_DISCONNECT)
    w.write_string("disconnect")
    conn.channel.queue_reliable(w.bytes())


class PlayerJoinsChatsAndLeaves(ConnectCase):

    def test_the_server_prints_texts(self):
        leaving = self.connection(4101)
        self.enter(leaving)
        staying = self.connection(4102, client=self.new_client())
        self.enter(staying)
        chat(leaving, "hello, and goodbye")
        for conn in (leaving, staying):
            self.assertTrue(conn.pump(3, until=lambda: chats(conn)), self.server.text()[-2000:])
        leave(leaving)
        self.assertTrue(leaving.pump(3, until=lambda: drop_reasons(leaving)), self.server.text()[-2000:])
        # The id travels; each end prints its own language's text.
        self.assertTrue(staying.pump(3, until=lambda: drop_reasons(staying)), self.server.text()[-2000:])
        self.assertEqual(drop_reasons(staying), [(leaving.client_num, "#str_107138")])
        printed = "client %d %s" % (leaving.client_num, lang_text("#str_107138"))
        self.assertTrue(self.server.wait_for(printed, 3), self.server.text()[-2000:])
        self.assertEqual(untranslated(self.server.text()), [])


class ProgramJoinsChatsAndLeaves(unittest.TestCase):

    def test_server_and_client_print_texts(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        from fake_server import ClientProgram
        server = Server(PROGRAM, extra=("+set", "developer", "1"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "ui_name", "Talker",
                                         "+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events", 30), client.text()[-2000:])
        client.command("say hello from the client")
        self.assertTrue(client.wait_for("hello from the client\n", 10), client.text()[-2000:])
        client.command("disconnect")
        self.assertTrue(server.wait_for("client 0 " + lang_text("#str_107138"), 10), server.text()[-2000:])
        self.assertEqual(untranslated(server.text()), [])
        self.assertEqual(untranslated(client.text()), [])


if __name__ == "__main__":
    unittest.main()
