#!/usr/bin/env python3
"""Writes the effects' images under textures/effects/ of the stage folder given: "glow", a white
disc whose brightness falls off smoothly to black at its rim (drawn added, so black shows
nothing), and "spark", a smaller, harder one. 32-bit TGAs, bottom-up as the loader expects."""
import math
import os
import struct
import sys

SIZE = 64


def disc(path, hardness):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x08)
    pixels = bytearray()
    half = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - half, y - half) / half
            v = max(0.0, 1.0 - r) ** hardness
            c = int(round(255 * v))
            pixels += bytes((c, c, c, c))
    with open(path, 'wb') as f:
        f.write(header + bytes(pixels))


def main(stage):
    folder = os.path.join(stage, 'textures', 'effects')
    os.makedirs(folder, exist_ok=True)
    disc(os.path.join(folder, 'glow.tga'), 1.5)
    disc(os.path.join(folder, 'spark.tga'), 0.6)


if __name__ == '__main__':
    main(sys.argv[1])
