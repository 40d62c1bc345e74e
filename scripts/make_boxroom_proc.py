#!/usr/bin/env python3
"""Writes the compiled-map file (".proc") of the default box room: empty render sections and a
"nodes" area tree whose one area is the room's inner space, so the collision build drops the
outer faces of the walls. Its CRC is the map's geometry CRC, computed as the map reader does.
Usage: make_boxroom_proc.py OUTPUT.proc"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boxroom_map as boxroom  # noqa: E402


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def string_crc(text):
    """Each character, sign-extended, shifted by its position modulo 4, as the map reader's."""
    crc = 0
    for k, byte in enumerate(text.encode("latin-1")):
        c = byte - 256 if byte >= 128 else byte
        crc ^= (c & 0xFFFFFFFF) << (k & 3)
        crc &= 0xFFFFFFFF
    return crc


def geometry_crc():
    """The XOR of every brush side's plane bits and material CRC; the world has no model key."""
    crc = 0
    for brush in boxroom.room_brushes():
        for line in brush:
            line = line.strip()
            if not line.startswith("( "):
                continue
            plane = [float(v) for v in line[2:line.index(" )")].split()]
            material = line[line.index('"') + 1:line.rindex('"')]
            for value in plane:
                crc ^= float_bits(value)
            crc ^= string_crc(material)
    return crc


def area_tree():
    """One node per inner face of the room, each plane facing into the room: in front the next
    node (the last one's front is area 0, written -1), behind the solid void (0)."""
    h, z = boxroom.HALF_WIDTH, boxroom.HEIGHT
    planes = [(0, 0, 1, 0), (0, 0, -1, z), (1, 0, 0, h), (-1, 0, 0, h), (0, 1, 0, h), (0, -1, 0, h)]
    lines = ["nodes {", "/* numNodes = */ %d" % len(planes)]
    for i, plane in enumerate(planes):
        front = i + 1 if i + 1 < len(planes) else -1
        lines.append("/* node %d */ ( %s ) %d 0" % (i, " ".join(boxroom.number(v) for v in plane), front))
    lines.append("}")
    return lines


def proc_text():
    """The file's text; every map built on the room's brushes shares it."""
    lines = ['PROC "4"', "", "%u" % geometry_crc(), ""]
    lines += area_tree()
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "w", newline="\n") as out:
        out.write(proc_text())


if __name__ == "__main__":
    main()
