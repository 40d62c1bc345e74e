#!/usr/bin/env python3
"""Writes the console's character sheet fonts/english/bigchars.tga: a 16 x 16 grid of cells by
character code, each cell 8 x 16 pixels as the console draws small characters, white with the
glyph in alpha.

The glyphs are the project's own 3 x 5 shapes of make_font.py, doubled; codes 10 and 11 are the
input line's insert and overstrike cursors."""
import os
import struct
import sys

from make_font import GLYPH_H, GLYPH_W, shape

CELL_W, CELL_H = 8, 16
SCALE = 2
# The glyph's top-left pixel inside its cell: centred across, a little above the middle.
LEFT, TOP = 1, 3


def write_tga(path, width, height, pixel):
    """Uncompressed 32-bit, rows stored top first; pixel(x, y) -> (r, g, b, a)."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    out = bytearray(header)
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            out += bytes((b, g, r, a))
    with open(path, 'wb') as f:
        f.write(bytes(out))


def covered(code, x, y):
    """Whether pixel (x, y) of the cell of a character code is part of its glyph."""
    if code == 10:
        return 1 <= x < 7 and 13 <= y < 15
    if code == 11:
        return 1 <= x < 7 and 2 <= y < 15
    rows = shape(code)
    if rows is None:
        return False
    gx, gy = (x - LEFT) // SCALE, (y - TOP) // SCALE
    if x < LEFT or y < TOP or gx >= GLYPH_W or gy >= GLYPH_H:
        return False
    return rows[gy][gx] == '#'


def sheet_pixel(x, y):
    code = (y // CELL_H) * 16 + x // CELL_W
    return (255, 255, 255, 255 if covered(code, x % CELL_W, y % CELL_H) else 0)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_console_images.py <data folder>')
    root = sys.argv[1]
    fonts = os.path.join(root, 'fonts', 'english')
    os.makedirs(fonts, exist_ok=True)
    write_tga(os.path.join(fonts, 'bigchars.tga'), 16 * CELL_W, 16 * CELL_H, sheet_pixel)


if __name__ == '__main__':
    main()
