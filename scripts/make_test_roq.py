#!/usr/bin/env python3
"""Writes the RoQ videos the cinematic tests decode, into the folder given.

roq_cells.roq   64 x 48: codebooks with the count arguments 0, 0x0500 and 0x0003, VQ pictures using
                every cell code and sub-cell code, motion with and without a mean offset, audio
                chunks to pass over, and a trailing audio chunk (a file's last chunk is not decoded).
roq_key.roq     a JPEG key frame (made with PIL) before the first picture, and a 0x1030 packet.
roq_truncated.roq, roq_oversized.roq   broken copies of roq_cells.roq.
"""
import io
import random
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 64, 48


def chunk(kind, payload, arg=0):
    n = len(payload)
    return struct.pack("<HBBBBH", kind, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, 0, arg) + payload


def header(fps=30):
    return struct.pack("<HIH", 0x1084, 0xFFFFFFFF, fps)


def info(width, height):
    return chunk(0x1001, struct.pack("<HHHH", width, height, 8, 4))


def codebook(rng, book, count2, count4, arg, resend=False):
    """Entries 0 .. count2-1 of the 2x2 book (new, or sent again unchanged), then count4 4x4 entries.

    A 4x4 entry is kept as pixels by the engine but as 2x2 indices by some other decoders, so the
    4x4 entries name only 2x2 entries 5 and up, and a book that replaces entries 0-4 leaves the
    rest alone."""
    out = bytearray()
    for i in range(count2):
        if not resend:
            book[i] = bytes(rng.randrange(256) for _ in range(4)) + bytes(
                (rng.randrange(64, 192), rng.randrange(64, 192)))
        out += book[i]
    for _ in range(count4):
        out += bytes(rng.randrange(5, 256) for _ in range(4))
    return chunk(0x1002, bytes(out), arg)


def cells(width, height):
    """The 8 x 8 cells in the decoder's walk order."""
    order = []
    for by in range(0, height, 16):
        for bx in range(0, width, 16):
            for qx, qy in ((0, 0), (1, 0), (0, 1), (1, 1)):
                order.append((bx + qx * 8, by + qy * 8))
    return order


class CodeWriter:
    """Two-bit codes packed eight to a 16-bit word, each word written before the bytes after it."""

    def __init__(self):
        self.out = bytearray()
        self.word_at = None
        self.count = 0

    def code(self, value):
        if self.count == 0:
            self.word_at = len(self.out)
            self.out += b"\0\0"
            self.count = 8
        self.count -= 1
        word = struct.unpack_from("<H", self.out, self.word_at)[0] | (value << (self.count * 2))
        struct.pack_into("<H", self.out, self.word_at, word)

    def byte(self, value):
        self.out.append(value & 0xFF)


def motion_byte(rng, x, y, size, mean_x, mean_y):
    """A motion byte whose displaced block stays inside the frame."""
    for _ in range(100):
        m = rng.randrange(256)
        dx = 8 - (m >> 4) - mean_x
        dy = 8 - (m & 15) - mean_y
        if 0 <= x + dx <= WIDTH - size and 0 <= y + dy <= HEIGHT - size:
            return m
    raise RuntimeError("no motion fits")


def picture(rng, first, count4, arg=0):
    mean_x = struct.unpack("b", bytes([(arg >> 8) & 0xFF]))[0]
    mean_y = struct.unpack("b", bytes([arg & 0xFF]))[0]
    w = CodeWriter()
    for x, y in cells(WIDTH, HEIGHT):
        # The first picture has nothing to keep or move from.
        code = rng.choice((2, 3)) if first else rng.randrange(4)
        w.code(code)
        if code == 1:
            w.byte(motion_byte(rng, x, y, 8, mean_x, mean_y))
        elif code == 2:
            w.byte(rng.randrange(count4))
        elif code == 3:
            for sx, sy in ((0, 0), (4, 0), (0, 4), (4, 4)):
                sub = rng.choice((2, 3)) if first else rng.randrange(4)
                w.code(sub)
                if sub == 1:
                    w.byte(motion_byte(rng, x + sx, y + sy, 4, mean_x, mean_y))
                elif sub == 2:
                    w.byte(rng.randrange(count4))
                elif sub == 3:
                    for _ in range(4):
                        w.byte(rng.randrange(256))
    return chunk(0x1011, bytes(w.out), arg)


def audio(rng, kind=0x1020):
    return chunk(kind, bytes(rng.randrange(256) for _ in range(100)))


def cells_video(rng):
    book = [b""] * 256
    out = bytearray(header() + info(WIDTH, HEIGHT))
    out += codebook(rng, book, 256, 256, 0)
    out += picture(rng, True, 256)
    out += audio(rng)
    out += picture(rng, False, 256)
    out += codebook(rng, book, 5, 0, 0x0500)
    out += picture(rng, False, 256, 0x01FF)
    out += audio(rng, 0x1021)
    out += codebook(rng, book, 256, 3, 0x0003, resend=True)
    out += picture(rng, False, 256, 0xFE02)
    out += picture(rng, False, 256)
    out += audio(rng)
    return bytes(out)


def key_video(rng):
    from PIL import Image

    image = Image.new("RGB", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            image.putpixel((x, y), (x * 4, y * 5, 128))
    jpeg = io.BytesIO()
    image.save(jpeg, "JPEG", quality=95)
    out = bytearray(header() + info(WIDTH, HEIGHT))
    out += chunk(0x1012, jpeg.getvalue())
    out += codebook(rng, [b""] * 256, 256, 256, 0)
    inner = picture(rng, False, 256)
    out += chunk(0x1030, inner, 1)
    out += picture(rng, False, 256)
    out += audio(rng)
    return bytes(out)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder.mkdir(parents=True, exist_ok=True)
    video = cells_video(random.Random(76))
    (folder / "roq_cells.roq").write_bytes(video)
    (folder / "roq_truncated.roq").write_bytes(video[: len(video) * 2 // 3])
    oversized = bytearray(video)
    # The second chunk's size claims more than a chunk may hold.
    struct.pack_into("<BBB", oversized, 8 + 16 + 2, 0xFF, 0xFF, 0x02)
    (folder / "roq_oversized.roq").write_bytes(bytes(oversized))
    try:
        (folder / "roq_key.roq").write_bytes(key_video(random.Random(77)))
    except ImportError:
        print("PIL is missing: roq_key.roq not written", file=sys.stderr)


if __name__ == "__main__":
    main()
