"""The ban list of a running server: a kick with "ban" drops the client, refuses its GUID from
then on and leaves "banlist.txt" under the save path when the server quits."""

import os
import struct
import time

from netcase import ConnectCase, drop_reasons
from orvan_client import PRINT_GAME_REFUSAL, parse_print

BANNED = "BANNEDGUID1"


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
