#!/usr/bin/env python3
"""Writes the box room floor's hit-material image: a 32-bit TGA painted in the colours of the
material types stone and wood (materials/types/boxroom.mtt), planks across the middle."""
import struct
import sys

SIZE = 16
STONE = (128, 128, 128)
WOOD = (160, 96, 32)

def main(path):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    pixels = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b = WOOD if 4 <= y < 12 else STONE
            pixels += bytes((b, g, r, 255))
    with open(path, 'wb') as f:
        f.write(header + bytes(pixels))

if __name__ == '__main__':
    main(sys.argv[1])
