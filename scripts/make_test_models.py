#!/usr/bin/env python3
"""Writes the project's imported-model test files under folder OUT:
models/test/box.ase, a closed box of 12 triangles with one material.

usage: make_test_models.py OUT
"""
import os
import sys

# A 16-unit box around the origin: eight corners, two triangles per side, each counter-clockwise
# seen from outside.
CORNERS = [(x, y, z) for z in (-8, 8) for y in (-8, 8) for x in (-8, 8)]
SIDES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
UVS = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]


def box_triangles():
    tris = []
    for a, b, c, d in SIDES:
        tris.append(((a, 0), (b, 1), (c, 2)))
        tris.append(((a, 0), (c, 2), (d, 3)))
    return tris


def box_ase():
    tris = box_triangles()
    out = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "made by make_test_models.py"',
           "*MATERIAL_LIST {", "\t*MATERIAL_COUNT 1", "\t*MATERIAL 0 {",
           '\t\t*MATERIAL_NAME "box"', "\t\t*MAP_DIFFUSE {",
           '\t\t\t*BITMAP "//orvan/zvbase/textures/test/box.tga"',
           "\t\t\t*UVW_U_OFFSET 0.0000", "\t\t\t*UVW_V_OFFSET 0.0000",
           "\t\t\t*UVW_U_TILING 1.0000", "\t\t\t*UVW_V_TILING 1.0000", "\t\t\t*UVW_ANGLE 0.0000",
           "\t\t}", "\t}", "}",
           "*GEOMOBJECT {", '\t*NODE_NAME "box"', "\t*NODE_TM {",
           "\t\t*TM_ROW0 1.0000 0.0000 0.0000", "\t\t*TM_ROW1 0.0000 1.0000 0.0000",
           "\t\t*TM_ROW2 0.0000 0.0000 1.0000", "\t\t*TM_ROW3 0.0000 0.0000 0.0000", "\t}",
           "\t*MESH {", "\t\t*TIMEVALUE 0",
           "\t\t*MESH_NUMVERTEX %d" % len(CORNERS), "\t\t*MESH_NUMFACES %d" % len(tris),
           "\t\t*MESH_VERTEX_LIST {"]
    for i, (x, y, z) in enumerate(CORNERS):
        out.append("\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (i, x, y, z))
    out.append("\t\t}")
    out.append("\t\t*MESH_FACE_LIST {")
    # The reader reverses each face's winding into the renderer's, whose front side is clockwise
    # seen from outside: the box's sides face out.
    for i, ((a, _), (b, _), (c, _)) in enumerate(tris):
        out.append("\t\t\t*MESH_FACE %d:\tA: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0"
                   % (i, a, b, c))
    out.append("\t\t}")
    out.append("\t\t*MESH_NUMTVERTEX %d" % len(UVS))
    out.append("\t\t*MESH_TVERTLIST {")
    for i, (u, v) in enumerate(UVS):
        out.append("\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (i, u, 1.0 - v))
    out.append("\t\t}")
    out.append("\t\t*MESH_NUMTVFACES %d" % len(tris))
    out.append("\t\t*MESH_TFACELIST {")
    for i, ((_, ta), (_, tb), (_, tc)) in enumerate(tris):
        out.append("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, ta, tb, tc))
    out += ["\t\t}", "\t}", "\t*MATERIAL_REF 0", "}", ""]
    return "\n".join(out)


def write(folder, relative, text):
    path = os.path.join(folder, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write(sys.argv[1], "models/test/box.ase", box_ase())
    return 0


if __name__ == "__main__":
    sys.exit(main())
