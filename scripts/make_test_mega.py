#!/usr/bin/env python3
"""Writes the pictures the mega-texture builder's tests cut into tiles, into the folder given.

mega_raw.tga      1000 x 300, type 2, 24 bits: pixel (x, y) is (x, y, x + y) as R, G, B (bytes).
mega_rle.tga      the same picture as type 10 with 32 bits (alpha 255): runs inside each row,
                  and every row ending with a raw packet, one of which runs on into the next row.
mega_rle_bad.tga  type 10 with a run that reaches a row's last pixel.
mega_rle_same.tga the picture of mega_rle.tga as type 2 with 32 bits, for comparing the two.
mega_grey.tga     1000 x 300, type 3, 8 bits: grey x.
mega_33x17.mega   the header of a file of 33 x 17 tiles, for the preview's choice of level.
"""
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 1000, 300


def tga_header(kind, bits, width=WIDTH, height=HEIGHT):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, bits, 0)


def pixel(x, y):
    return (x & 255, y & 255, (x + y) & 255)


def raw_picture():
    out = bytearray(tga_header(2, 24))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            out += bytes((b, g, r))
    return bytes(out)


def grey_picture():
    out = bytearray(tga_header(3, 8))
    for y in range(HEIGHT):
        out += bytes(x & 255 for x in range(WIDTH))
    return bytes(out)


def bgra(x, y):
    r, g, b = pixel(x, y)
    return bytes((b, g, r, 255))


def rle_pixels():
    return [[bgra(x - (x % 2) if x < 64 else x, y) for x in range(WIDTH)] for y in range(HEIGHT)]


def same_picture():
    out = bytearray(tga_header(2, 32))
    for row in rle_pixels():
        out += b"".join(row)
    return bytes(out)


def rle_picture(bad=False):
    """Pixels repeat in runs of two along the first 64 columns (so runs can code them), the rest
    of each row goes in raw packets of at most 128 pixels; the raw packet that ends row 10 takes
    the first 6 pixels of row 11 with it."""
    out = bytearray(tga_header(10, 32))
    pixels = rle_pixels()
    stream = []   # (kind, pixels) packets over the whole picture
    carry = 0
    for y in range(HEIGHT):
        row = pixels[y]
        x = carry
        while x < 64:
            stream.append(("run", [row[x]] * 2))
            x += 2
        rest = row[x:]
        carry = 0
        if y == 10:
            rest = rest + pixels[11][:6]
            carry = 6
        while rest:
            stream.append(("raw", rest[:128]))
            rest = rest[128:]
    if bad:
        # The last packet of row 0 becomes a run that reaches the row's end.
        for i, (kind, data) in enumerate(stream):
            if kind == "raw":
                start = i
                break
        total = 64
        i = start
        while total + len(stream[i][1]) < WIDTH:
            total += len(stream[i][1])
            i += 1
        stream[i] = ("run", [stream[i][1][0]] * len(stream[i][1]))
    for kind, data in stream:
        if kind == "run":
            out += bytes((0x80 | (len(data) - 1),)) + data[0]
        else:
            out += bytes((len(data) - 1,)) + b"".join(data)
    return bytes(out)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "mega_raw.tga").write_bytes(raw_picture())
    (folder / "mega_rle.tga").write_bytes(rle_picture())
    (folder / "mega_rle_bad.tga").write_bytes(rle_picture(bad=True))
    (folder / "mega_rle_same.tga").write_bytes(same_picture())
    (folder / "mega_grey.tga").write_bytes(grey_picture())
    (folder / "mega_33x17.mega").write_bytes(struct.pack("<iii", 128, 33, 17) + bytes(65536 - 12))


if __name__ == "__main__":
    main()
