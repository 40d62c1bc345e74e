#!/usr/bin/env python3
"""Writes the image files the image loaders' tests read, into the folder given.

TGA (pixel (x, y) of a W x H picture is (17x + 3y, 5x + 29y, 11x + 7y, 255 - 13x) mod 256):
  t2_24_bottom.tga / t2_24_top.tga   type 2, 24 bits, 5 x 3, rows bottom-up / top-down
  t2_32_top.tga                      type 2, 32 bits, 5 x 3, top-down
  t3_8.tga                           type 3, 8 bits, 4 x 2 grey x * 40 + y
  t10_32_cross.tga                   type 10, 32 bits, 3 x 2 bottom-up: one run packet of 4 pixels
                                     covering the bottom row and the first pixel above, then raw ones
  t11_8.tga                          type 11, 8 bits, 4 x 1 grey: a run of 4 of value 77 (refused)
  t2_16.tga, t3_16.tga               16-bit headers the loader refuses
  t2_4x4_short.tga / t2_4x4_exact.tga 4 x 4, 32 bits with 63 / 64 bytes of pixels
  sky.tga and sky.jpg                both present; "sky" loads the TGA
JPEG (with PIL): colour.jpg 16 x 8 and grey.jpg 8 x 8, and beside each its RGBA decode by PIL
  (colour.rgba, grey.rgba).
Cube faces: cube_forward ... cube_down 8 x 8, except cube_left which is 8 x 4.
DDS: dxt1.dds dxt3.dds dxt5.dds rxgb.dds 16 x 16 with mip-maps, dxt1_nomips.dds, rgb24.dds,
  rgba32.dds, a8.dds (8 x 8, no mip-maps), and truncated_<name> of each without its last byte.
"""
import struct
import sys
from pathlib import Path


def colour(x, y):
    return ((17 * x + 3 * y) & 255, (5 * x + 29 * y) & 255, (11 * x + 7 * y) & 255, (255 - 13 * x) & 255)


def tga(kind, bits, width, height, top_first, body):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, bits,
                       0x20 if top_first else 0) + body


def raw_rows(width, height, bits, top_first):
    rows = range(height) if top_first else range(height - 1, -1, -1)
    out = bytearray()
    for y in rows:
        for x in range(width):
            r, g, b, a = colour(x, y)
            out += bytes((b, g, r, a) if bits == 32 else (b, g, r))
    return bytes(out)


def dds(width, height, levels, pf_flags, code=b"\0\0\0\0", bits=0, block=0, masks=(0, 0, 0, 0)):
    compressed = block != 0
    flags = 0x1007 | (0x80000 if compressed else 0x8) | (0x20000 if levels > 1 else 0)
    pitch = ((width + 3) // 4) * ((height + 3) // 4) * block if compressed else (((width * bits + 31) >> 3) & ~3)
    head = bytearray(128)
    struct.pack_into("<4sIIIIIII", head, 0, b"DDS ", 124, flags, height, width, pitch, 0, levels if levels > 1 else 0)
    struct.pack_into("<II4sIIIII", head, 76, 32, pf_flags, code, bits, *masks)
    struct.pack_into("<I", head, 108, 0x401008 if levels > 1 else 0x1000)
    data = bytearray()
    w, h = width, height
    for level in range(levels):
        size = ((w + 3) // 4) * ((h + 3) // 4) * block if compressed else bits // 8 * w * h
        data += bytes((level * 31 + i) & 255 for i in range(size))
        w, h = max(1, w // 2), max(1, h // 2)
    return bytes(head + data)


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    files = {
        "t2_24_bottom.tga": tga(2, 24, 5, 3, False, raw_rows(5, 3, 24, False)),
        "t2_24_top.tga": tga(2, 24, 5, 3, True, raw_rows(5, 3, 24, True)),
        "t2_32_top.tga": tga(2, 32, 5, 3, True, raw_rows(5, 3, 32, True)),
        "t3_8.tga": tga(3, 8, 4, 2, True, bytes(x * 40 + y for y in range(2) for x in range(4))),
        # run of 4 (header 0x83) of blue 10, green 20, red 30, alpha 40, then 2 raw pixels
        "t10_32_cross.tga": tga(10, 32, 3, 2, False, bytes((0x83, 10, 20, 30, 40, 0x01, 1, 2, 3, 4, 5, 6, 7, 8))),
        "t11_8.tga": tga(11, 8, 4, 1, True, bytes((0x83, 77))),
        "t2_16.tga": tga(2, 16, 2, 2, True, bytes(8)),
        "t3_16.tga": tga(3, 16, 2, 2, True, bytes(8)),
        "t2_4x4_short.tga": tga(2, 32, 4, 4, True, bytes(63)),
        "t2_4x4_exact.tga": tga(2, 32, 4, 4, True, bytes(64)),
        "sky.tga": tga(2, 32, 2, 2, True, bytes((1, 2, 3, 4)) * 4),
    }
    for face in ("forward", "back", "left", "right", "up", "down"):
        height = 4 if face == "left" else 8
        files["cube_%s.tga" % face] = tga(2, 32, 8, height, True, raw_rows(8, height, 32, True))
    rgb = (0xFF0000, 0xFF00, 0xFF, 0)
    dds_files = {
        "dxt1.dds": dds(16, 16, 5, 0x4, b"DXT1", block=8),
        "dxt3.dds": dds(16, 16, 5, 0x4, b"DXT3", block=16),
        "dxt5.dds": dds(16, 16, 5, 0x4, b"DXT5", block=16),
        "rxgb.dds": dds(16, 16, 5, 0x4, b"RXGB", block=16),
        "dxt1_nomips.dds": dds(16, 16, 1, 0x4, b"DXT1", block=8),
        "rgb24.dds": dds(8, 8, 1, 0x40, bits=24, masks=rgb),
        "rgba32.dds": dds(8, 8, 1, 0x41, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "a8.dds": dds(8, 8, 1, 0x0, bits=8),
    }
    for name, data in dds_files.items():
        files[name] = data
        files["truncated_" + name] = data[:-1]
    for name, data in files.items():
        (out / name).write_bytes(data)
    try:
        from PIL import Image
    except ImportError:
        return 0
    picture = Image.new("RGB", (16, 8))
    picture.putdata([colour(x, y)[:3] for y in range(8) for x in range(16)])
    picture.save(out / "colour.jpg", "JPEG", quality=90)
    Image.new("L", (8, 8), 100).save(out / "grey.jpg", "JPEG")
    Image.new("RGB", (4, 4), (9, 9, 9)).save(out / "sky.jpg", "JPEG")
    for name in ("colour", "grey"):
        (out / (name + ".rgba")).write_bytes(Image.open(out / (name + ".jpg")).convert("RGBA").tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
