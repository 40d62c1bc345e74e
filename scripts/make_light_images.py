#!/usr/bin/env python3
"""Writes the default lights' projection images as 32-bit TGAs: a round spot whose brightness
falls off with the square of the distance from its middle (point lights, seen through each
side of the light volume) and the same spot for projected lights, with a black one-texel border
so clamped coordinates outside the projection stay dark."""
import os
import struct
import sys

SIZE = 64


def spot(x, y):
    dx = (x + 0.5) / SIZE * 2.0 - 1.0
    dy = (y + 0.5) / SIZE * 2.0 - 1.0
    d = min(1.0, (dx * dx + dy * dy) ** 0.5)
    return int(round(255 * (1.0 - d) ** 2))


def write(path, border):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    pixels = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            edge = border and (x in (0, SIZE - 1) or y in (0, SIZE - 1))
            v = 0 if edge else spot(x, y)
            pixels += bytes((v, v, v, 255))
    with open(path, 'wb') as f:
        f.write(header + bytes(pixels))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, 'defaultpointlight.tga'), False)
    write(os.path.join(folder, 'defaultprojectedlight.tga'), True)


if __name__ == '__main__':
    main(sys.argv[1])
