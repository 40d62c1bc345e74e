#!/usr/bin/env python3
"""Writes the project's pixel font "fonts/english/chain": for 12, 24 and 48 points a glyph
record file chain_<size>.fontdat (256 glyphs of nine little-endian floats, glyphScale, three
further floats and a zero word: 9236 bytes) and its atlas chain_<size>.tga (run-length coded,
white with the glyph coverage in alpha, a 16 x 16 grid of cells by character code).

The glyphs are the project's own 3 x 5 pixel shapes; lower case draws as upper case.
"""
import os
import struct
import sys

GLYPHS = {
    'A': ".#. #.# ### #.# #.#", 'B': "##. #.# ##. #.# ##.", 'C': ".## #.. #.. #.. .##",
    'D': "##. #.# #.# #.# ##.", 'E': "### #.. ##. #.. ###", 'F': "### #.. ##. #.. #..",
    'G': ".## #.. #.# #.# .##", 'H': "#.# #.# ### #.# #.#", 'I': "### .#. .#. .#. ###",
    'J': "..# ..# ..# #.# .#.", 'K': "#.# #.# ##. #.# #.#", 'L': "#.. #.. #.. #.. ###",
    'M': "#.# ### ### #.# #.#", 'N': "##. #.# #.# #.# #.#", 'O': ".#. #.# #.# #.# .#.",
    'P': "##. #.# ##. #.. #..", 'Q': ".#. #.# #.# ##. .##", 'R': "##. #.# ##. #.# #.#",
    'S': ".## #.. .#. ..# ##.", 'T': "### .#. .#. .#. .#.", 'U': "#.# #.# #.# #.# ###",
    'V': "#.# #.# #.# #.# .#.", 'W': "#.# #.# ### ### #.#", 'X': "#.# #.# .#. #.# #.#",
    'Y': "#.# #.# .#. .#. .#.", 'Z': "### ..# .#. #.. ###",
    '0': "### #.# #.# #.# ###", '1': ".#. ##. .#. .#. ###", '2': "##. ..# .#. #.. ###",
    '3': "##. ..# .#. ..# ##.", '4': "#.# #.# ### ..# ..#", '5': "### #.. ##. ..# ##.",
    '6': ".## #.. ### #.# ###", '7': "### ..# .#. .#. .#.", '8': "### #.# ### #.# ###",
    '9': "### #.# ### ..# ##.",
    '.': "... ... ... ... .#.", ',': "... ... ... .#. #..", ':': "... .#. ... .#. ...",
    ';': "... .#. ... .#. #..", '!': ".#. .#. .#. ... .#.", '?': "##. ..# .#. ... .#.",
    '-': "... ... ### ... ...", '+': "... .#. ### .#. ...", '=': "... ### ... ### ...",
    '/': "..# ..# .#. #.. #..", '\\': "#.. #.. .#. ..# ..#", '(': ".#. #.. #.. #.. .#.",
    ')': ".#. ..# ..# ..# .#.", '[': "##. #.. #.. #.. ##.", ']': ".## ..# ..# ..# .##",
    "'": ".#. .#. ... ... ...", '"': "#.# #.# ... ... ...", '_': "... ... ... ... ###",
    '<': "..# .#. #.. .#. ..#", '>': "#.. .#. ..# .#. #..", '*': "#.# .#. #.# ... ...",
    '#': "#.# ### #.# ### #.#", '%': "#.# ..# .#. #.. #.#", '&': ".#. #.# .#. #.# .##",
    '@': ".#. #.# ### #.. .##", '^': ".#. #.# ... ... ...", '~': "... ##. ..# ... ...",
    '|': ".#. .#. .#. .#. .#.", '`': "#.. .#. ... ... ...", '{': ".## .#. #.. .#. .##",
    '}': "##. .#. ..# .#. ##.", '$': ".## ##. .#. .## ##.", ' ': "... ... ... ... ...",
}
GLYPH_W, GLYPH_H = 3, 5


def shape(code):
    ch = chr(code)
    if 'a' <= ch <= 'z':
        ch = ch.upper()
    rows = GLYPHS.get(ch)
    return None if rows is None else rows.split()


def rle_tga(width, height, rgba_rows):
    """Type 10 (run-length RGB), 32 bits, rows stored top first."""
    header = bytearray(18)
    header[2] = 10
    struct.pack_into('<HH', header, 12, width, height)
    header[16] = 32
    header[17] = 0x28   # top-left origin, eight alpha bits
    out = bytearray(header)
    for row in rgba_rows:
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 128 and row[x + run] == row[x]:
                run += 1
            r, g, b, a = row[x]
            out += bytes([0x80 | (run - 1), b, g, r, a])
            x += run
    return bytes(out)


def make(size, folder):
    scale = size // 6             # atlas pixels per font pixel: 2, 4 and 8
    cell = 16 * (size // 12)      # 16, 32 and 64
    atlas = cell * 16
    rows = [[(255, 255, 255, 0)] * atlas for _ in range(atlas)]
    records = bytearray()
    for code in range(256):
        pattern = shape(code)
        if pattern is None:
            records += struct.pack('<9f', *([0.0] * 9))
            continue
        cx, cy = (code & 15) * cell, (code >> 4) * cell
        for gy in range(GLYPH_H):
            for gx in range(GLYPH_W):
                if pattern[gy][gx] == '#':
                    for py in range(scale):
                        for px in range(scale):
                            rows[cy + gy * scale + py][cx + gx * scale + px] = (255, 255, 255, 255)
        w, h = GLYPH_W * scale, GLYPH_H * scale
        records += struct.pack('<9f', w, h, (GLYPH_W + 1) * scale, 0.0, h,
                               cx / atlas, cy / atlas, (cx + w) / atlas, (cy + h) / atlas)
    # The device context measures glyph / glyphScale * scale * 48: a glyphScale of the point
    # size makes text at scale size / 48 as wide in screen units as in atlas pixels. The three
    # further floats carry the point size, the atlas size and the cell size.
    records += struct.pack('<f', float(size))
    records += struct.pack('<3f', float(size), float(atlas), float(cell))
    records += struct.pack('<I', 0)
    assert len(records) == 9236, len(records)
    base = os.path.join(folder, 'chain_%d' % size)
    with open(base + '.fontdat', 'wb') as f:
        f.write(records)
    with open(base + '.tga', 'wb') as f:
        f.write(rle_tga(atlas, atlas, rows))


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_font.py <data folder>')
    root = sys.argv[1]
    folder = os.path.join(root, 'fonts', 'english')
    os.makedirs(folder, exist_ok=True)
    for size in (12, 24, 48):
        make(size, folder)


if __name__ == '__main__':
    main()
