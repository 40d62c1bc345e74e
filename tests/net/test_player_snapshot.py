"""A joined client reads its own player's first record field by field in the published order and
widths (the physics record first, then the player's), followed by its private block, and nothing
is left over; a second client reads the same player's record with no private block. Against that
first record as its base, the client reads its player walking at 80 units a second on forward 127
without the run button, and rising on an up move. The server prints no value overflow. A record
written against a base from before its player held a weapon reads against the base's bits by
place."""

import itertools
import os
import struct
import tempfile
import time
import unittest

from netcase import ConnectCase
from orvan_client import (BitReader, _bit_text, _bytes_of_bit_text, _read_records, _skip_bits, framings, next_check,
                          parse_snapshot, to_signed)

AHEAD = 12  # frames each command message covers

# The box room's deathmatch spots, 1 unit above its floor.
SPOTS = [(-128.0, 0.0), (128.0, 0.0), (0.0, -128.0), (0.0, 128.0),
         (-192.0, -192.0), (-192.0, 192.0), (192.0, -192.0), (192.0, 192.0)]


def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]


# The public record after the framing, in order: (name, kind, width). "plain" fields travel as
# they stand, "zero" fields as a delta against 0, "origin" fields as a delta against the matching
# origin component; the weapon's clip follows only when "hasWeapon" is 1.
PHYSICS = ([("origin%d" % i, "plain", 32) for i in range(3)] +
           [("velocity%d" % i, "zero", 32) for i in range(3)] +
           [("local%d" % i, "origin", 32) for i in range(3)] +
           [("push%d" % i, "zero", 32) for i in range(3)] +
           [("stepRise", "zero", 32), ("moveType", "plain", 3), ("moveFlags", "plain", 8),
            ("moveTimer", "zero", 32), ("slideTimer", "zero", 32)])
PLAYER = ([("bind", "plain", 24)] + [("angle%d" % i, "zero", 32) for i in range(3)] +
          [("health", "plain", -16), ("armor", "plain", 8), ("damageDef", "plain", "defs"),
           ("damageDir", "plain", 9), ("damageLocation", "plain", -16), ("idealWeapon", "plain", -5),
           ("weapons", "plain", 16), ("viewWeapon", "plain", 32), ("worldWeapon", "plain", 32),
           ("followed", "plain", 6), ("noWeapon", "plain", 1), ("lagged", "plain", 1),
           ("chatting", "plain", 1), ("joined", "plain", 32), ("killer", "plain", 8),
           ("hasWeapon", "plain", 1), ("clip", "plain", -7), ("inBuyZone", "plain", 1),
           ("cash", "plain", 32)])
PRIVATE = ([("hit", "plain", 1), ("armorHit", "plain", 1), ("bobCycle", "zero", 8),
            ("stepUpTime", "zero", 32), ("stepUpDelta", "zero", 32), ("weapons", "plain", -16),
            ("armor", "plain", 8), ("powerups", "plain", -16)] +
           [("ammo%d" % i, "plain", 9) for i in range(16)] +
           [("powerupEnd%d" % i, "plain", 32) for i in range(16)])


class Fields:
    """Reads one record as the delta message writes it. Against a base each field has a change
    bit first, and an unchanged field keeps the base's value at the same place: the writer walks
    the base's bits alongside the record, field by field, whatever the fields meant when the base
    was written. A record whose layout changed since its base (the clip that comes only with a
    weapon) so compares the fields after the change with the base's bits that now lie there.

    The base is the bit text ("0"/"1", least significant bit first) of the earlier record's plain
    forms, filled to whole bytes, as the writer keeps it; each record read gives its own."""

    def __init__(self, data, start, base_bits):
        self.r = BitReader(data)
        _skip_bits(self.r, start)
        self.base = base_bits
        self.at = 0  # place in the base
        self.plain = []  # the new base's plain forms

    def bits(self, n):
        v = self.r.read_bits(abs(n))
        if v == -1:
            raise EOFError
        return to_signed(v, -n) if n < 0 else v

    def base_value(self, n):
        """The base's next field of that width; a base too short for it gives -1 and stays put."""
        w = abs(n)
        if self.at + w > len(self.base):
            return -1
        v = int(self.base[self.at:self.at + w][::-1], 2)
        self.at += w
        return to_signed(v, w) if n < 0 else v

    def field(self, kind, n, values, origin=None):
        """kind: "plain" travels as it stands, "zero" as a delta against 0, "origin" as a delta
        against the origin component already read (origin names it)."""
        if self.base is not None:
            old = self.base_value(n)
            if self.bits(1) == 0:
                return self.keep(old, n)
        if kind == "plain":
            return self.keep(self.bits(n), n)
        old = 0 if kind == "zero" else values[origin]
        return self.keep(self.bits(n) if self.bits(1) else old, n)

    def keep(self, value, n):
        w = abs(n)
        self.plain.append(format(value & ((1 << w) - 1), "0%db" % w)[::-1])
        return value

    def record(self, spec, values, def_bits):
        for name, kind, n in spec:
            if name == "clip" and not values["hasWeapon"]:
                continue
            values[name] = self.field(kind, def_bits if n == "defs" else n, values, "origin" + name[-1])
        return values

    def new_base(self):
        stream = "".join(self.plain)
        return stream + "0" * (-len(stream) % 8)

    def pos(self):
        return self.r.bits_read()


def decode(snap, number, base=None, widths=range(2, 17)):
    """The player's record (with "private" holding its block or None), read against the base (a
    record decoded earlier), for the width of the definition fields that reads the body through to
    its end exactly. A body can hold its own check value by chance, and a whole record's many zero
    bits hold a check value with many zero bits in many places: the cut is then taken where the
    fields end, if the check value lies there and the records after it read through. When the
    snapshot's first cut of its records puts no body of the player's in place, the other cuts are
    tried."""
    values = decode_body(snap, snap["bodies"].get(number), base, widths, ends_of(snap, snap["entities"], number))
    if values is not None:
        return values
    for entities, bodies in itertools.islice(framings(snap), 1, 64):
        values = decode_body(snap, bodies.get(number), base, widths, ends_of(snap, entities, number))
        if values is not None:
            return values
    return None


def ends_of(snap, entities, number):
    """Whether a record of the player's, in that cut of the snapshot's records, may end at a
    place: its check value lies there and the records after it read through to a valid tail."""
    if "recordsAt" not in snap or number not in entities:
        return None
    check = snap["recordsAt"][1]
    for n in entities[:entities.index(number) + 1]:
        check = next_check(check)
    bits = _bit_text(snap["data"])
    pattern = format(check, "032b")[::-1]

    def ends(pos):
        if bits[pos:pos + 32] != pattern:
            return False
        rest = _read_records(snap["data"], pos + 32, check, bits, tourney=snap.get("tourney", False),
                             base_bits=snap.get("baseBits"), unbased=snap.get("unbased", False))
        return next(rest, None) is not None
    return ends


def decode_body(snap, body, base, widths, ends=None):
    if body is None:
        return None
    start, length = body
    for def_bits in widths:
        f = Fields(snap["data"], start, base["baseBits"] if base is not None else None)
        try:
            values = {}
            values["spawnId"] = f.field("plain", 20, values)
            values["defIndex"] = f.field("plain", -def_bits, values)
            f.record(PHYSICS + PLAYER, values, def_bits)
            values["private"] = None
            values["privateFlag"] = f.field("plain", 1, values)
            if values["privateFlag"]:
                values["private"] = f.record(PRIVATE, {}, def_bits)
        except EOFError:
            continue
        if (f.pos() == start + length or ends is not None and ends(f.pos())) and plausible(values):
            values["defBits"] = def_bits
            values["baseBits"] = f.new_base()
            return values
    return None


def plausible(values):
    """A wrong width can read a body through to its end by chance; the right one gives values
    within their ranges (cash is whole credits, far below 2^24)."""
    return (-999 <= values["health"] <= 999 and -1 <= values["idealWeapon"] < 16 and
            (values["followed"] <= 32 or values["followed"] == 63) and
            (values["killer"] < 32 or values["killer"] == 255) and values["cash"] < 1 << 24)


def kept(snap, number, base=None):
    """A record that does not read, for the failure's message: the whole datagram is written to a
    file of its own (under the temporary folder, kept after the test) and its path, the record's
    place and the datagram's hex are returned, with the base's bits when it was read against one."""
    fd, path = tempfile.mkstemp(prefix="orvan_record_%d_" % snap.get("sequence", 0), suffix=".bin")
    with os.fdopen(fd, "wb") as out:
        out.write(bytes(snap["data"]))
    text = ("datagram kept in %s: sequence %r, records %r at %r, bodies %r, player %d; hex %s"
            % (path, snap.get("sequence"), snap.get("entities"), snap.get("recordsAt"), snap.get("bodies"),
               number, bytes(snap["data"]).hex()))
    if base is not None:
        text += "; base of %d bits %s" % (len(base["baseBits"]), base["baseBits"])
    return text


def decode_first(snap, number):
    values = decode(snap, number)
    if values is None:
        return None
    player = dict(values)
    player["origin"] = [float_of(values["origin%d" % i]) for i in range(3)]
    player["deltaViewAngles"] = [float_of(values["angle%d" % i]) for i in range(3)]
    return player, values["private"]


class FrozenAck:
    """Holds a connection's acknowledgement at the first snapshot that holds the player, so that
    every later record of it is written against that one base, which the test has read."""

    def __init__(self, conn):
        self.conn = conn
        self.sequence = None
        self.handle = conn.handle
        conn.handle = self.wrapped

    def wrapped(self, packet):
        self.handle(packet)
        number = self.conn.client_num
        if self.sequence is None and self.conn.snapshots and number in self.conn.snapshots[-1]["entities"]:
            self.sequence = self.conn.snapshots[-1]["sequence"]
        if self.sequence is not None:
            self.conn.snapshot_ack = self.sequence


# Two records of one player as the built server wrote them (bits least significant first): a
# spectator that joined with 1024 credits, whole, and the same player in play holding the
# gauntlet, written against it. The gauntlet's clip (0) travels unchanged: the writer compared it
# with the base's bits at its place, the buy zone bit and the low cash bits, all zero.
SPECTATOR_RECORD = (1137, bytes.fromhex(
    "0f0090080000d0300000d0100000b6100002e0ff014001001a6164000000000000000f000000000000000000"
    "00000c0000fe01200000081e0000000000602003000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000"))
ARMED_RECORD = (531, bytes.fromhex(
    "0400001a0a0000345c477211889b9999846b000060208840930000000c060000c0000007430059000200b640"
    "0400001380000060e8030001c4900c0000000400000000"))


class RecordLayoutChangeTest(unittest.TestCase):
    """A record whose base came from before its player held a weapon: the base is read by place,
    so the clip that now comes takes the base's bits that lie there, and the fields after it the
    bits after those."""

    def test_the_armed_record_reads_against_the_spectators(self):
        length, data = SPECTATOR_RECORD
        base = decode_body({"data": data}, (0, length), None, range(2, 17))
        self.assertIsNotNone(base)
        self.assertEqual((base["hasWeapon"], base["cash"], base["defBits"]), (0, 1024, 10))
        length, data = ARMED_RECORD
        armed = decode_body({"data": data}, (0, length), base, [base["defBits"]])
        self.assertIsNotNone(armed, "the armed record does not read through against the spectator's")
        self.assertEqual((armed["hasWeapon"], armed["clip"], armed["inBuyZone"], armed["cash"]), (1, 0, 0, 1024))
        # At the spot (192, -192) facing 135 degrees, full health, the starting ammunition.
        self.assertEqual([float_of(armed["origin%d" % i]) for i in range(2)], [192.0, -192.0])
        self.assertEqual(float_of(armed["angle1"]), 135.0)
        self.assertEqual(armed["health"], 100)
        self.assertEqual([armed["private"]["ammo%d" % i] for i in range(4)], [0, 24, 100, 0])


# A snapshot the built server wrote to its joined client 0, as the test client's channel gives it
# (its game init id starts at bit 200): the player's whole record, then two short records. Its
# check values sit at bits 360 and 408 and after each record, at 1628, 1702 and 1776.
FIRST_SNAPSHOT = bytes.fromhex(
    "000000000d000b000000061200f0000009e0040000010000007105000003010000005c000000c00500001040"
    "fa3c0e000000000d72000000f00000890000000d0300000d030000fa800000c0400000fe1f000400a0114206"
    "000000000000f000c0021000d002110000009a0000e03f00fa000040f0000000000000031900000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000a0d60700c002100070d0f81300400b4400"
    "4045c87f0000ff3f000000e0ff0f000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000200000000000000000000000000002")


def with_checks(data, first):
    """The snapshot with its check values continuing from first."""
    bits = list(_bit_text(data))
    check = first
    for pos in (360, 408, 1628, 1702, 1776):
        bits[pos:pos + 32] = format(check, "032b")[::-1]
        check = next_check(check)
    return _bytes_of_bit_text("".join(bits))


def parsed(data):
    r = BitReader(data)
    _skip_bits(r, 200)
    init_id = r.read_i32()
    r.read_u8()
    return parse_snapshot(r, init_id, tourney=False, unbased=True)


class ZeroCheckTest(unittest.TestCase):
    """The check value after the player's record is 0: the record's runs of zero bits (its private
    block ends in 512) hold it at hundreds of places, and the first cut of the records, without
    the PVS to tell a stray record number, ends the body at the first of them."""

    def test_the_record_reads_to_where_its_fields_end(self):
        first = next(c for c in range(32768) if next_check(next_check(c)) == 0)
        snap = parsed(with_checks(FIRST_SNAPSHOT, first))
        # The snapshot's PVS names the records' entities: its cut is the true one.
        self.assertEqual((snap["entities"], snap["bodies"][0][1]), ([0, 44, 45], 1176))
        raw = dict(snap, basePvs=None)
        entities, bodies = next(framings(raw))
        raw.update(entities=entities, bodies=bodies)
        self.assertLess(bodies[0][1], 1176)
        self.assertIsNone(decode_body(raw, bodies[0], None, range(2, 17)))
        values = decode_body(raw, bodies[0], None, range(2, 17), ends_of(raw, entities, 0))
        self.assertIsNotNone(values)
        self.assertEqual((values["health"], values["idealWeapon"], values["defBits"]), (100, 0, 10))
        self.assertEqual([float_of(values["origin%d" % i]) for i in range(2)], [-192.0, -192.0])
        self.assertEqual([values["private"]["ammo%d" % i] for i in range(4)], [0, 24, 100, 0])
        # And as read from the first cut, and from the snapshot as the scenarios read it.
        self.assertEqual(decode(raw, 0)["baseBits"], values["baseBits"])
        self.assertEqual(decode(snap, 0)["baseBits"], values["baseBits"])
        # The snapshot as written reads the same.
        self.assertEqual(decode(parsed(FIRST_SNAPSHOT), 0)["baseBits"], values["baseBits"])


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
        if decoded is None:
            self.fail("no width reads the record through: " + kept(snap, me))
        player, own = decoded
        # At a spawn spot, healthy, unbound and holding no weapon object.
        self.assertTrue(any(abs(player["origin"][0] - x) < 1e-3 and abs(player["origin"][1] - y) < 1e-3
                            for x, y in SPOTS), player["origin"])
        self.assertEqual(player["health"], 100)
        self.assertEqual(player["bind"] & 0xFFF, 4095)
        # The first weapon slot asked for; a free view follows itself.
        self.assertEqual(player["idealWeapon"], 0)
        self.assertEqual(player["followed"], me)
        self.assertEqual(player["killer"], 255)
        # Facing the spot's way: with the command's angles at zero the delta is the spot's yaw.
        self.assertEqual(player["deltaViewAngles"][0], 0.0)
        self.assertEqual(player["deltaViewAngles"][2], 0.0)
        self.assertIn(round(player["deltaViewAngles"][1]), (0, 45, 90, 135, 180, -45, -90, -135, -180))
        self.assertIsNotNone(own, "its own record carries no private block")
        self.assertEqual(own["hit"], 0)
        # The definition's starting ammunition: 24 shells (type 1) and 100 bullets (type 2).
        self.assertEqual([own["ammo%d" % i] for i in range(16)], [0, 24, 100] + [0] * 13)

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


    def drive(self, conn, seconds, cmd):
        """Sends the command for the frames from the last snapshot's on, for a while."""
        first = len(conn.snapshots)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + AHEAD, [cmd] * AHEAD))
            conn.pump(0.02, send_every=None)
        return conn.snapshots[first:]

    def test_walking_and_jumping_read_against_the_first_record(self):
        conn = self.connection(5203)
        frozen = FrozenAck(conn)
        self.enter(conn)
        me = conn.client_num
        self.drive(conn, 1.0, (0, 0, 0, 0, 0, 0, 0))
        self.assertIsNotNone(frozen.sequence, "its player was never sent")
        first = next(s for s in conn.snapshots if s["sequence"] == frozen.sequence)
        base = decode(first, me)
        if base is None:
            self.fail("the first record does not read through: " + kept(first, me))

        def read(snaps):
            out = []
            for snap in snaps:
                if me in snap["entities"]:
                    values = decode(snap, me, base, [base["defBits"]])
                    if values is None and snap["sequence"] > frozen.sequence:
                        # Until the server has the acknowledgement a record comes whole.
                        values = decode(snap, me, None, [base["defBits"]])
                    if values is None:
                        self.fail("a record that does not read through: " + kept(snap, me, base))
                    out.append(values)
            return out

        walked = read(self.drive(conn, 1.2, (0, 127, 0, 0, 0, 0, 0)))
        self.assertGreater(len(walked), 3)
        last = walked[-1]
        speed = (float_of(last["velocity0"]) ** 2 + float_of(last["velocity1"]) ** 2) ** 0.5
        self.assertAlmostEqual(speed, 80.0, delta=0.5)
        # Forward is the way its spot faces; the first record may be its spectator's, so the
        # walk is measured from the first record of the walk.
        start = walked[0]
        moved = ((float_of(last["origin0"]) - float_of(start["origin0"])) ** 2 +
                 (float_of(last["origin1"]) - float_of(start["origin1"])) ** 2) ** 0.5
        self.assertGreater(moved, 40.0)
        self.assertIsNotNone(last["private"])

        lifted = read(self.drive(conn, 0.4, (0, 0, 0, 127, 0, 0, 0)))
        self.assertTrue(lifted)
        self.assertGreater(max(float_of(v["origin2"]) for v in lifted), float_of(last["origin2"]) + 10.0)
        self.assertNotIn("value overflow", self.server.text())


if __name__ == "__main__":
    unittest.main()
