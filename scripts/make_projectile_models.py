#!/usr/bin/env python3
"""Writes the models of the weapons' projectiles into a game folder: per projectile a small box
(models/projectiles/<name>.ase) longest along x, the way a projectile's model points along its
flight, with a material of the same name (materials/projectiles.mtr) that glows by itself, so a
shot is seen in flight in a dark corner as well as under a lamp. The chunks a gibbed player bursts
into (models/debris/<name>.ase, materials/debris.mtr) are made the same way.
Usage: make_projectile_models.py OUT"""
import os
import sys

# name -> (half extents along x, y, z; glow colour)
PROJECTILES = {
    "rocket": ((6.0, 1.5, 1.5), (1.0, 0.55, 0.2)),
    "darkmatter": ((5.0, 5.0, 5.0), (0.55, 0.3, 1.0)),
    "blaster": ((4.0, 1.0, 1.0), (1.0, 0.85, 0.3)),
    "blaster_charged": ((6.0, 2.0, 2.0), (1.0, 0.95, 0.5)),
    "hyperblaster": ((4.0, 1.0, 1.0), (0.3, 0.6, 1.0)),
    "nail": ((3.0, 0.5, 0.5), (0.9, 0.9, 0.9)),
    "grenade": ((2.5, 2.5, 2.5), (0.4, 0.9, 0.3)),
    "napalm": ((4.0, 4.0, 4.0), (1.0, 0.4, 0.1)),
}

# The pieces of a gibbed body: name -> (half extents, glow colour).
GIBS = {
    "gib1": ((5.0, 4.0, 3.0), (0.85, 0.1, 0.08)),
    "gib2": ((4.0, 4.0, 4.0), (0.75, 0.12, 0.1)),
    "gib3": ((6.0, 3.0, 2.0), (0.9, 0.2, 0.12)),
    "gib4": ((3.0, 3.0, 5.0), (0.8, 0.08, 0.06)),
}

# Two triangles a side over the eight corners (bit k of a corner's number: the sign along axis k),
# each counter-clockwise seen from outside; the reader turns them into the renderer's winding.
SIDES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
UVS = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]


def model_text(name, half, folder="models/projectiles", lift=0.0):
    """The box's model, its middle lifted that far above the model's origin; its material is the
    folder's path with the name."""
    corners = [tuple((half[k] if (i >> k) & 1 else -half[k]) + (lift if k == 2 else 0.0) for k in range(3))
               for i in range(8)]
    tris = []
    for a, b, c, d in SIDES:
        tris += [((a, 0), (b, 1), (c, 2)), ((a, 0), (c, 2), (d, 3))]
    out = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "made by make_projectile_models.py"',
           "*MATERIAL_LIST {", "\t*MATERIAL_COUNT 1", "\t*MATERIAL 0 {",
           '\t\t*MATERIAL_NAME "%s"' % name, "\t\t*MAP_DIFFUSE {",
           # The material is named by the bitmap's path below the game folder, less its extension.
           '\t\t\t*BITMAP "//orvan/zvbase/%s/%s.tga"' % (folder, name),
           "\t\t\t*UVW_U_OFFSET 0.0000", "\t\t\t*UVW_V_OFFSET 0.0000",
           "\t\t\t*UVW_U_TILING 1.0000", "\t\t\t*UVW_V_TILING 1.0000", "\t\t\t*UVW_ANGLE 0.0000",
           "\t\t}", "\t}", "}",
           "*GEOMOBJECT {", '\t*NODE_NAME "%s"' % name, "\t*NODE_TM {",
           "\t\t*TM_ROW0 1.0000 0.0000 0.0000", "\t\t*TM_ROW1 0.0000 1.0000 0.0000",
           "\t\t*TM_ROW2 0.0000 0.0000 1.0000", "\t\t*TM_ROW3 0.0000 0.0000 0.0000", "\t}",
           "\t*MESH {", "\t\t*TIMEVALUE 0",
           "\t\t*MESH_NUMVERTEX %d" % len(corners), "\t\t*MESH_NUMFACES %d" % len(tris),
           "\t\t*MESH_VERTEX_LIST {"]
    for i, (x, y, z) in enumerate(corners):
        out.append("\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (i, x, y, z))
    out += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    for i, ((a, _), (b, _), (c, _)) in enumerate(tris):
        out.append("\t\t\t*MESH_FACE %d:\tA: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0"
                   % (i, a, b, c))
    out += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(UVS), "\t\t*MESH_TVERTLIST {"]
    for i, (u, v) in enumerate(UVS):
        out.append("\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (i, u, 1.0 - v))
    out += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(tris), "\t\t*MESH_TFACELIST {"]
    for i, ((_, ta), (_, tb), (_, tc)) in enumerate(tris):
        out.append("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, ta, tb, tc))
    out += ["\t\t}", "\t}", "\t*MATERIAL_REF 0", "}", ""]
    return "\n".join(out)


def materials_text(head, folder, table):
    """A material file of glowing materials, one per entry of the table (name -> (size, colour))."""
    out = list(head) + [""]
    for name, (_, (r, g, b)) in table.items():
        out += ["%s/%s" % (folder, name), "{", "\tnoShadows", "\t{", "\t\tmap\t_white",
                "\t\tred\t%g" % r, "\t\tgreen\t%g" % g, "\t\tblue\t%g" % b, "\t}", "}", ""]
    return "\n".join(out)


def write(folder, relative, text):
    path = os.path.join(folder, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, (half, _) in PROJECTILES.items():
        write(sys.argv[1], "models/projectiles/%s.ase" % name, model_text(name, half))
    head = ["// The projectiles' models glow by themselves, each in its own colour: no light is needed to",
            "// see them. Made by make_projectile_models.py."]
    write(sys.argv[1], "materials/projectiles.mtr", materials_text(head, "models/projectiles", PROJECTILES))
    for name, (half, _) in GIBS.items():
        write(sys.argv[1], "models/debris/%s.ase" % name, model_text(name, half, folder="models/debris"))
    head = ["// The chunks of a gibbed body glow by themselves, as the projectiles do. Made by",
            "// make_projectile_models.py."]
    write(sys.argv[1], "materials/debris.mtr", materials_text(head, "models/debris", GIBS))


if __name__ == "__main__":
    main()
