"""The client's own coders against known byte images, so scenario failures point at the server."""

import random
import unittest

from orvan_client import (BitReader, BitWriter, Channel, framings, next_check, parse_snapshot, zero_run_compress,
                          zero_run_decompress)


class Codec(unittest.TestCase):

    def test_bits_pack_least_significant_first(self):
        w = BitWriter()
        w.write_bits(5, 3)
        w.write_bits(0xAB, 8)
        self.assertEqual(w.bytes(), b"\x5d\x05")
        r = BitReader(w.bytes())
        self.assertEqual((r.read_bits(3), r.read_bits(8)), (5, 0xAB))
        self.assertEqual(r.read_bits(8), -1)  # 5 bits left: nothing consumed
        self.assertEqual(r.read_bits(5), 0)
        w = BitWriter()
        w.write_bits(-1, -5)
        self.assertEqual((BitReader(w.bytes()).read_bits(-5), BitReader(w.bytes()).read_bits(5)), (-1, 31))

    def test_zero_runs(self):
        packed = zero_run_compress(b"\x41\x00\x00\x00\x42", 8)
        self.assertEqual(packed, b"\x41\x00\x02\x42\x00\xff")
        self.assertEqual(zero_run_decompress(packed, 5, 8), b"\x41\x00\x00\x00\x42")
        rng = random.Random(3)
        for n in list(range(40)) + [1299, 4000]:
            data = bytes(rng.choice((0, 0, 0, 1, 9, 255)) for _ in range(n))
            self.assertEqual(zero_run_decompress(zero_run_compress(data), n), data, n)

    def test_a_body_holding_the_next_check_value_gives_a_second_cut(self):
        """Records are cut at their check values; the first body holds the next check value by
        chance, so reading on from there also reaches a valid tail, through a record whose number
        is the body's next 12 bits. Both cuts are offered, earliest first, unless the false one
        repeats a number."""
        first = 1234
        after_first, after_second = next_check(first), next_check(next_check(first))
        for stray, cuts in ((7, [[5, 7], [5, 9]]), (5, [[5, 9]])):
            w = BitWriter()
            w.write_bits(5, 12)
            w.write_bits(0xFFFFF, 20)
            w.write_bits(after_first, 32)  # inside the body
            w.write_bits(stray, 12)
            w.write_bits(after_first, 32)  # the body's end
            w.write_bits(9, 12)
            w.write_bits(0x3FF, 10)
            w.write_bits(after_second, 32)
            w.write_bits(4095, 12)
            for _ in range(152):  # no PVS word, game word or match field changed
                w.write_bits(0, 1)
            w.write_u8(32)
            snap = {"data": w.bytes(), "recordsAt": (0, first)}
            with self.subTest(stray=stray):
                self.assertEqual([entities for entities, _ in framings(snap)], cuts)
                self.assertEqual(dict(list(framings(snap))[-1][1]), {5: (12, 20 + 32 + 12), 9: (12 + 64 + 32 + 12, 10)})
            # With the base's PVS known (5 and 9 in view, the stray 7 not), the true cut comes
            # first, and a snapshot parsed against that PVS keeps it: record 9 is not lost.
            with self.subTest(stray=stray, pvs=True):
                in_view = {0: (1 << 5) | (1 << 9)}
                self.assertEqual([entities for entities, _ in framings(dict(snap, basePvs=in_view))][0], [5, 9])
                header = BitWriter()
                for value in (3, 140, 2400):
                    header.write_i32(value)
                header.write_u8(0)
                header.write_bits(0, 16)
                before = next(c for c in range(32768) if next_check(c) == first)
                header.write_i32(before)
                header.write_bits(0, 16)  # no unreliable messages
                header.write_i32(first)
                whole = header.bytes() + w.bytes()
                for base_pvs, kept, pvs in ((in_view, [5, 9], in_view), (None, cuts[0], None)):
                    parsed = parse_snapshot(BitReader(whole), 1, tourney=False, base_pvs=base_pvs)
                    self.assertEqual((parsed["entities"], parsed["pvs"]), (kept, pvs))

    def test_channel_messages_read_back(self):
        sender, receiver = Channel(5), Channel(6)
        sender.queue_reliable(b"reliable one")
        for size, pieces in ((10, 1), (1291, 1), (1292, 1), (9000, 7)):
            data = bytes(rng_byte(i) for i in range(size))
            packets = sender.packets(data)
            self.assertEqual(len(packets), pieces, size)
            results = [receiver.process(p) for p in packets]
            self.assertTrue(all(r is None for r in results[:-1]))
            sequence, body = results[-1]
            self.assertEqual(body.rest(), data)
        self.assertEqual(receiver.take_reliable(), [b"reliable one"])


def rng_byte(i):
    return (i * 37) & 0xFF if i % 3 else 0


if __name__ == "__main__":
    unittest.main()
