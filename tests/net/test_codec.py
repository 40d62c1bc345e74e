"""The client's own coders against known byte images, so scenario failures point at the server."""

import random
import unittest

from orvan_client import BitReader, BitWriter, Channel, zero_run_compress, zero_run_decompress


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
