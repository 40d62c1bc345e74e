"""Random and truncated datagrams: the server keeps running and keeps answering."""

import random
import time
import unittest

from netcase import ConnectCase, drop_reasons
from orvan_client import SERVER_REL_ENTER_GAME, BitWriter, Client, oob

COUNT = 20000


def well_formed(rng):
    """A packet the server would read, before it is cut or damaged."""
    pick = rng.randrange(7)
    if pick == 0:
        return oob("getInfo", ("i32", rng.getrandbits(32)))
    if pick == 1:
        return oob("challenge", ("i32", rng.getrandbits(32)), ("u8", rng.randrange(3)))
    if pick == 2:
        return Client.connect_packet(None, rng.getrandbits(32), rng.randrange(0x8000),
                                     protocol=rng.choice([0x00020056, 0x00020055, rng.getrandbits(32)]))
    if pick == 3:
        return oob("rcon", ("str", "x" * rng.randrange(3000)), ("str", "status"))
    if pick == 4:
        return oob(rng.choice(["pureClient", "downloadRequest", "getInfoVerbose"]),
                   *[("i32", rng.getrandbits(32)) for _ in range(rng.randrange(200))])
    # Connected-mode packets: a channel number, a sequence, maybe a fragment header.
    w = BitWriter()
    w.write_s16(rng.randrange(-0x8000, 0x7FFF))
    w.write_bits(rng.getrandbits(32), 32)
    if pick == 5:
        w.write_s16(rng.randrange(-0x8000, 0x8000))
        w.write_s16(rng.randrange(-0x8000, 0x8000))
    w.write_data(bytes(rng.getrandbits(8) for _ in range(rng.randrange(64))))
    return w.bytes()


def damaged(rng):
    kind = rng.randrange(3)
    if kind == 0:
        return bytes(rng.getrandbits(8) for _ in range(rng.randrange(80)))
    packet = well_formed(rng)
    if kind == 1:
        return packet[:rng.randrange(len(packet) + 1)]
    packet = bytearray(packet)
    for _ in range(rng.randrange(1, 4)):
        if packet:
            packet[rng.randrange(len(packet))] = rng.getrandbits(8)
    return bytes(packet)


class Junk(ConnectCase):

    def test_junk_leaves_the_server_answering(self):
        conn = self.connection(4001, client=self.new_client())
        self.enter(conn)
        rng = random.Random(20)
        flood = self.new_client()
        for i in range(COUNT):
            flood.send(damaged(rng))
            if i % 500 == 0:
                time.sleep(0.005)  # let the server read; the kernel drops what it cannot hold
                conn.pump(0.01)
        seen = len(conn.snapshots)
        self.assertTrue(conn.pump(3, until=lambda: len(conn.snapshots) >= seen + 5), self.server.text()[-3000:])
        self.assertFalse(drop_reasons(conn))
        self.assertTrue(self.server.running(), self.server.text()[-3000:])
        time.sleep(1.1)  # past the answer limits' window
        answer = self.client.get_info(77)
        self.assertIsNotNone(answer, self.server.text()[-3000:])
        self.assertEqual(answer[0], "infoResponse")
        self.assertEqual(answer[1].read_u32(), 77)

    def test_a_client_in_game_naming_another_map_keeps_the_map(self):
        conn = self.connection(4002, client=self.new_client())
        self.enter(conn)
        # The newest sequence it claims to have seen lies past the server's game initialisation.
        w = BitWriter()
        w.write_i32(0x7FFFFFF0)
        w.write_i32(conn.game_init_id ^ 0x5A5A)
        w.write_i32(conn.snapshot_ack)
        w.write_u8(0)
        conn.send(w)
        seen = len(conn.snapshots)
        self.assertTrue(conn.pump(3, until=lambda: len(conn.snapshots) >= seen + 10), self.server.text()[-3000:])
        self.assertEqual(len(conn.reliables(SERVER_REL_ENTER_GAME)), 1)
        self.assertNotIn("ERP_DROP", self.server.text())
        self.assertFalse(drop_reasons(conn))


if __name__ == "__main__":
    unittest.main()
