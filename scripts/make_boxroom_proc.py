#!/usr/bin/env python3
"""Writes the compiled-map file (".proc") of the default box room: the room's area model "_area0"
with its six inner faces, an "interAreaPortals" section of one area without portals, a
"nodes" area tree whose one area is the room's inner space, so the collision build drops the
outer faces of the walls, and the wall panels' model. Its CRC is the map's geometry CRC, computed as the map reader does.
Usage: make_boxroom_proc.py OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boxroom_map as boxroom  # noqa: E402
import mapgen  # noqa: E402


def area_tree():
    """One region, the room's inner space: each face a node facing into the room, the solid void
    behind it."""
    h, z = boxroom.HALF_WIDTH, boxroom.HEIGHT
    return mapgen.area_tree([((-h, -h, 0), (h, h, z))])


def area_model():
    """The room's inner faces, each facing into the room."""
    h, z = boxroom.HALF_WIDTH, boxroom.HEIGHT
    m = boxroom.MATERIALS
    return mapgen.area_model_lines(0, mapgen.room_faces(h, h, z, m["floor"], m["ceiling"], m["wall"]))


def proc_text():
    """The file's text; every map built on the room's brushes shares it."""
    crc = mapgen.geometry_crc(boxroom.room_brushes())
    sections = [area_model(), mapgen.portals_lines(1, []), area_tree(),
                mapgen.named_model_lines(boxroom.PANEL_MODEL, boxroom.panel_faces())]
    return "\n".join(mapgen.proc_lines(crc, sections)) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "w", newline="\n") as out:
        out.write(proc_text())


if __name__ == "__main__":
    main()
