"""A joined client reads its own player's first record field by field in the published order and
widths (the physics record first, then the player's), followed by its private block, and nothing
is left over; a second client reads the same player's record with no private block. The server
prints no value overflow while they play."""

import struct
import time
import unittest

from netcase import ConnectCase
from orvan_client import BitReader, _skip_bits, to_signed

# The box room's deathmatch spots, 1 unit above its floor.
SPOTS = [(-128.0, 0.0), (128.0, 0.0), (0.0, -128.0), (0.0, 128.0),
         (-192.0, -192.0), (-192.0, 192.0), (192.0, -192.0), (192.0, 192.0)]


def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]


class Fields:
    """Reads one record without a base: plain fields as they stand, delta fields as a bit that
    says whether the value differs from the old one, then the value."""

    def __init__(self, data, start):
        self.r = BitReader(data)
        _skip_bits(self.r, start)

    def bits(self, n):
        v = self.r.read_bits(abs(n))
        if v == -1:
            raise EOFError
        return to_signed(v, -n) if n < 0 else v

    def delta(self, old, n):
        return self.bits(n) if self.bits(1) else old

    def pos(self):
        return self.r.bits_read()


def read_player(f, def_bits):
    """The public record after the spawn identifier and definition index."""
    p = {}
    p["origin"] = [float_of(f.bits(32)) for _ in range(3)]
    p["velocity"] = [float_of(f.delta(0, 32)) for _ in range(3)]
    for i in range(3):
        f.delta(struct.unpack("<I", struct.pack("<f", p["origin"][i]))[0], 32)  # local origin
    for _ in range(4):
        f.delta(0, 32)  # push velocity, step rise
    p["moveType"] = f.bits(3)
    f.bits(8)  # movement flags
    for _ in range(2):
        f.delta(0, 32)  # timers
    p["bind"] = f.bits(24)
    p["deltaViewAngles"] = [float_of(f.delta(0, 32)) for _ in range(3)]
    p["health"] = f.bits(-16)
    p["armor"] = f.bits(8)
    p["damageDef"] = f.bits(def_bits)
    f.bits(9)  # damage direction
    f.bits(-16)  # damage location
    p["idealWeapon"] = f.bits(-5)
    p["weapons"] = f.bits(16)
    f.bits(32)  # view weapon entity
    f.bits(32)  # world weapon entity
    p["followed"] = f.bits(6)
    p["flags"] = [f.bits(1) for _ in range(3)]  # no weapon, lagged, chatting
    p["joined"] = f.bits(32)
    p["killer"] = f.bits(8)
    if f.bits(1):
        f.bits(-7)  # the weapon's clip
    p["inBuyZone"] = f.bits(1)
    p["cash"] = f.bits(32)
    return p


def read_private(f):
    q = {"hit": f.bits(1), "armorHit": f.bits(1), "bobCycle": f.delta(0, 8),
         "stepUpTime": f.delta(0, 32), "stepUpDelta": float_of(f.delta(0, 32)),
         "weapons": f.bits(-16), "armor": f.bits(8), "powerups": f.bits(-16)}
    q["ammo"] = [f.bits(9) for _ in range(16)]
    q["powerupEnds"] = [f.bits(32) for _ in range(16)]
    return q


def decode_first(snap, number):
    """The player's first record and its private block (None without one), for the one width of
    the definition fields that reads the body through to its end exactly."""
    start, length = snap["bodies"][number]
    for def_bits in range(2, 17):
        f = Fields(snap["data"], start)
        try:
            f.bits(20)
            f.bits(def_bits)
            player = read_player(f, def_bits)
            own = read_private(f) if f.bits(1) else None
        except EOFError:
            continue
        if f.pos() == start + length:
            return player, own
    return None


class PlayerSnapshotTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM")

    def first_record(self, conn, number, seconds=3.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for snap in conn.snapshots:
                if number in snap["entities"]:
                    return snap
            conn.pump(0.05)
        return None

    def test_own_record_and_private_block_and_a_watchers_view(self):
        conn = self.connection(5201)
        self.enter(conn)
        me = conn.client_num
        snap = self.first_record(conn, me)
        self.assertIsNotNone(snap, "its player was never sent")
        decoded = decode_first(snap, me)
        self.assertIsNotNone(decoded, "no width reads the record through")
        player, own = decoded
        # At a spawn spot, healthy, unbound, holding nothing and following nobody.
        self.assertTrue(any(abs(player["origin"][0] - x) < 1e-3 and abs(player["origin"][1] - y) < 1e-3
                            for x, y in SPOTS), player["origin"])
        self.assertEqual(player["health"], 100)
        self.assertEqual(player["bind"] & 0xFFF, 4095)
        self.assertEqual(player["idealWeapon"], -1)
        self.assertEqual(player["followed"], 63)
        self.assertEqual(player["killer"], 255)
        self.assertEqual(player["deltaViewAngles"], [0.0, 0.0, 0.0])
        self.assertIsNotNone(own, "its own record carries no private block")
        self.assertEqual(own["hit"], 0)
        self.assertEqual(len(own["ammo"]), 16)

        # A second client sees that player's record without the block.
        watcher = self.connection(5202, client=self.new_client())
        self.enter(watcher)
        seen = self.first_record(watcher, me)
        self.assertIsNotNone(seen, "the watcher never saw the player")
        other = decode_first(seen, me)
        self.assertIsNotNone(other)
        self.assertEqual(other[0]["health"], 100)
        self.assertIsNone(other[1])
        # And its own player with its block.
        mine = self.first_record(watcher, watcher.client_num)
        self.assertIsNotNone(mine)
        self.assertIsNotNone(decode_first(mine, watcher.client_num)[1])

        conn.pump(0.5)
        self.assertNotIn("value overflow", self.server.text())


if __name__ == "__main__":
    unittest.main()
