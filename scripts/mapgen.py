"""Shared pieces of the project's map generators: brushes and entities of a map source (".map"),
the geometry CRC the map reader computes, and the compiled-map file (".proc") with its portals
between areas and the "nodes" tree whose leaves are the areas."""
import math
import struct
import sys


def number(value):
    text = format(value, ".10g")
    return "0" if text == "-0" else text


def box_brush(lo, hi, material, scale):
    """Six planes (a b c d) with a x + b y + c z + d = 0, each normal pointing out of the box."""
    lines = ["{", " brushDef3", " {"]
    for axis in range(3):
        for sign, bound in ((1, hi[axis]), (-1, lo[axis])):
            normal = [0, 0, 0]
            normal[axis] = sign
            plane = " ".join(number(n) for n in normal + [-sign * bound])
            lines.append('  ( %s ) ( ( %s 0 0 ) ( 0 %s 0 ) ) "%s"' % (plane, number(scale), number(scale), material))
    lines += [" }", "}"]
    return lines


def entity(index, pairs, brushes=()):
    lines = ["// entity %d" % index, "{"]
    lines += ['"%s" "%s"' % pair for pair in pairs]
    for number_, brush in enumerate(brushes):
        lines.append("// primitive %d" % number_)
        lines += brush
    lines.append("}")
    return lines


def map_lines(ents, world_brushes, entity_brushes=None):
    """The map source: ents are lists of key/value pairs, the first the world, which holds the
    brushes; entity_brushes gives the brushes of other entities by their index in ents."""
    lines = ["Version 3"]
    for index, pairs in enumerate(ents):
        own = world_brushes if index == 0 else (entity_brushes or {}).get(index, ())
        lines += entity(index, pairs, own)
    return lines


def write_lines(path, lines):
    with open(path, "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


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


def geometry_crc(brushes):
    """The XOR of every brush side's plane bits and material CRC; the world has no model key."""
    crc = 0
    for brush in brushes:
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


def model_geometry_crc(brushes, model):
    """An entity's share of the geometry CRC: its brushes, and its "model" key once per brush."""
    crc = geometry_crc(brushes)
    if len(brushes) % 2 == 1:
        crc ^= string_crc(model)
    return crc


# The order a lone region's faces are written in: floor, ceiling, then the x and y sides.
FACE_ORDER = ((2, 0), (2, 1), (0, 0), (0, 1), (1, 0), (1, 1))


def _face_plane(axis, side, value):
    """The plane of a face of a region, facing into the region: (a, b, c, d)."""
    plane = [0, 0, 0, 0]
    plane[axis] = 1 if side == 0 else -1
    plane[3] = -value if side == 0 else value
    return plane


def area_tree(regions):
    """The "nodes" section for boxes (lo, hi) that may touch but not overlap; box k is area k.
    Each node keeps the front (plane value > 0) as its first child; a child is a later node, 0 for
    the solid outside every box, or -1 - area. A cell holding several boxes is split at the face
    that halves them best (two disjoint boxes always have a face inside such a cell); a cell with
    one box is closed by that box's faces inside it, in FACE_ORDER."""
    nodes = []

    def inside(value, cell_lo, cell_hi, axis):
        return cell_lo[axis] < value < cell_hi[axis]

    def build(cell_lo, cell_hi, members):
        members = [k for k in members
                   if all(regions[k][0][a] < cell_hi[a] and regions[k][1][a] > cell_lo[a] for a in range(3))]
        if not members:
            return 0
        if len(members) == 1:
            k = members[0]
            first = None
            previous = None
            for axis, side in FACE_ORDER:
                value = regions[k][side][axis]
                if not inside(value, cell_lo, cell_hi, axis):
                    continue
                nodes.append([_face_plane(axis, side, value), -1 - k, 0])
                if previous is None:
                    first = len(nodes) - 1
                else:
                    nodes[previous][1] = len(nodes) - 1
                previous = len(nodes) - 1
            return -1 - k if first is None else first
        best = None
        for axis in range(3):
            for k in members:
                for side in range(2):
                    value = regions[k][side][axis]
                    if not inside(value, cell_lo, cell_hi, axis):
                        continue
                    front = sum(1 for m in members if regions[m][1][axis] > value)
                    back = sum(1 for m in members if regions[m][0][axis] < value)
                    key = (max(front, back), axis, value)
                    if best is None or key < best[0]:
                        best = (key, axis, value)
        _, axis, value = best
        index = len(nodes)
        nodes.append([_face_plane(axis, 0, value), 0, 0])
        front_lo = list(cell_lo)
        front_lo[axis] = value
        back_hi = list(cell_hi)
        back_hi[axis] = value
        nodes[index][1] = build(front_lo, cell_hi, members)
        nodes[index][2] = build(cell_lo, back_hi, members)
        return index

    far = 1e9
    # The root is node 0, which no child can name: 0 is the solid.
    if build([-far] * 3, [far] * 3, list(range(len(regions)))) != 0 or not nodes:
        raise ValueError("a tree needs a node at its root")
    lines = ["nodes {", "/* numNodes = */ %d" % len(nodes)]
    for i, (plane, front, back) in enumerate(nodes):
        lines.append("/* node %d */ ( %s ) %d %d" % (i, " ".join(number(v) for v in plane), front, back))
    lines.append("}")
    return lines


def oriented(points, normal):
    """The points ordered so that the winding's normal, as the geometry library takes it from the
    first two points about the centre, is the given one: clockwise seen from that side."""
    centre = [sum(p[a] for p in points) / len(points) for a in range(3)]
    a = [points[0][k] - centre[k] for k in range(3)]
    b = [points[1][k] - centre[k] for k in range(3)]
    cross = [b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]]
    if sum(cross[k] * normal[k] for k in range(3)) < 0:
        points = list(reversed(points))
    return points


def portals_lines(num_areas, portals):
    """The "interAreaPortals" section: each portal (area1, area2, points), its winding facing into
    area1."""
    lines = ["interAreaPortals {", "/* numAreas = */ %d /* numIAP = */ %d" % (num_areas, len(portals)), "",
             "/* interAreaPortal format is: numPoints positiveSideArea negativeSideArea ( x y z ) ... */"]
    for i, (area1, area2, points) in enumerate(portals):
        text = " ".join("( %s )" % " ".join(number(v) for v in p) for p in points)
        lines.append("/* iap %d */ %d %d %d %s" % (i, len(points), area1, area2, text))
    lines.append("}")
    return lines


def area_model_lines(area, faces=()):
    """The "model" section of an area: "_area<n>", no sky, one surface per face; a face is
    (material, points), a convex polygon of 3-vectors facing the way its points wind
    (counter-clockwise seen from its front), written with 8-value vertices (position, s t, normal)
    and a triangle fan in the renderer's order, clockwise seen from the front."""
    return named_model_lines("_area%d" % area, faces)


def named_model_lines(name, faces=()):
    """A "model" section of any name, as area_model_lines writes it (only an area's model says
    whether it has sky); a face's points may carry their texture coordinates as two more values."""
    head = "model { /* name = */ \"%s\" /* numSurfaces = */ %d" % (name, len(faces))
    lines = [head + (" /* hasSky = */ 0" if name.startswith("_area") else "")]
    for material, points in faces:
        a = [points[1][k] - points[0][k] for k in range(3)]
        b = [points[2][k] - points[0][k] for k in range(3)]
        n = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
        length = sum(v * v for v in n) ** 0.5 or 1.0
        n = [v / length for v in n]
        lines.append("{ \"%s\" /* numVerts = */ %d /* numIndexes = */ %d" % (material, len(points), 3 * (len(points) - 2)))
        for p in points:
            st = p[3:5] if len(p) >= 5 else (0, 0)
            lines.append("( %s %s %s )" % (" ".join(number(v) for v in p[:3]), " ".join(number(v) for v in st),
                                           " ".join(number(v) for v in n)))
        lines.append(" ".join("0 %d %d" % (i + 1, i) for i in range(1, len(points) - 1)))
        lines.append("}")
    lines.append("}")
    return lines


def _section_areas(sections):
    """The area count the sections give: the portal section's, else the tree's leaves."""
    areas = 0
    for section in sections:
        if section and section[0].startswith("interAreaPortals"):
            return int(section[1].split("*/")[1].split()[0])
        if section and section[0].startswith("nodes"):
            for line in section[2:-1]:
                for child in line.split(")")[1].split():
                    if int(child) < 0:
                        areas = max(areas, -int(child))
    return max(areas, 1)


def proc_lines(crc, sections):
    """The file: the sections, after an empty model for every area whose model none of them
    gives, since each area needs its "_area<n>" model, and with a portal section when none is
    given, since without one the file is a single area whatever its tree."""
    lines = ['PROC "4"', "", "%u" % crc, ""]
    num_areas = _section_areas(sections)
    given = {line.split('"')[1] for section in sections for line in section[:1] if line.startswith("model")}
    for area in range(num_areas):
        if "_area%d" % area not in given:
            lines += area_model_lines(area)
    if not any(section and section[0].startswith("interAreaPortals") for section in sections):
        lines += portals_lines(num_areas, [])
    for section in sections:
        lines += section
    return lines


def room_brushes(half_x, half_y, height, wall, floor, ceiling, walls, scale):
    """A closed room over the open box (-half_x, -half_y, 0) to (half_x, half_y, height): the
    floor and ceiling slabs, then the walls at -x, +x, -y and +y, each `wall` thick."""
    x, y, z, t = half_x, half_y, height, wall
    return [
        box_brush((-x - t, -y - t, -t), (x + t, y + t, 0), floor, scale),
        box_brush((-x - t, -y - t, z), (x + t, y + t, z + t), ceiling, scale),
        box_brush((-x - t, -y - t, 0), (-x, y + t, z), walls, scale),
        box_brush((x, -y - t, 0), (x + t, y + t, z), walls, scale),
        box_brush((-x, -y - t, 0), (x, -y, z), walls, scale),
        box_brush((-x, y, 0), (x, y + t, z), walls, scale),
    ]


# The share of the ambient light's colour every face takes: enough that a face turned from every
# lamp shows its shape, little enough that the lamps still model the rooms.
AMBIENT_LEVEL = 0.15


def ambient_light(name, lo, hi, level=AMBIENT_LEVEL):
    """An ambient light entity filling the box lo..hi (a margin beyond it, as its volume's edge
    fades to nothing): an even light of no direction, so no face is left black."""
    centre = [(a + b) / 2 for a, b in zip(lo, hi)]
    radius = [(b - a) / 2 + 64 for a, b in zip(lo, hi)]
    return [("classname", "light"), ("name", name), ("origin", " ".join(number(v) for v in centre)),
            ("light_radius", " ".join(number(v) for v in radius)), ("texture", "lights/ambientLight"),
            ("_color", " ".join(number(level) for _ in range(3))), ("noshadows", "1")]


def room_faces(half_x, half_y, height, floor, ceiling, walls):
    """The inner faces of the open box (-half_x, -half_y, 0) to (half_x, half_y, height), each
    facing into the room: floor, ceiling, then the walls at -x, +x, -y and +y."""
    x, y, z = half_x, half_y, height
    faces = [
        (floor, [(-x, -y, 0), (x, -y, 0), (x, y, 0), (-x, y, 0)]),
        (ceiling, [(-x, -y, z), (-x, y, z), (x, y, z), (x, -y, z)]),
        (walls, [(-x, -y, 0), (-x, y, 0), (-x, y, z), (-x, -y, z)]),
        (walls, [(x, -y, 0), (x, -y, z), (x, y, z), (x, y, 0)]),
        (walls, [(-x, -y, 0), (-x, -y, z), (x, -y, z), (x, -y, 0)]),
        (walls, [(-x, y, 0), (x, y, 0), (x, y, z), (-x, y, z)]),
    ]
    return [(material, planar_texture(points)) for material, points in faces]


def planar_texture(points, scale=1.0 / 128.0):
    """The points of an axis-aligned face with texture coordinates laid flat along its two axes,
    one repeat every 128 units. The renderer takes a surface's tangents from how its texture runs:
    a face whose corners all sat at (0, 0) had none, and lit it as though the light always stood
    straight in front of it."""
    flat = next(k for k in range(3) if all(p[k] == points[0][k] for p in points))
    u, v = [k for k in range(3) if k != flat]
    return [tuple(p) + (p[u] * scale, -p[v] * scale) for p in points]


def box_faces(lo, hi, material):
    """The six faces of the box lo..hi, each facing out of it and textured flat: where boxes wall
    in an open space, the faces towards it are the ones a player sees."""
    faces = []
    for axis in range(3):
        u, v = [k for k in range(3) if k != axis]
        for side, bound in ((1, hi[axis]), (-1, lo[axis])):
            corners = []
            for a, b in ((lo[u], lo[v]), (hi[u], lo[v]), (hi[u], hi[v]), (lo[u], hi[v])):
                p = [0, 0, 0]
                p[axis], p[u], p[v] = bound, a, b
                corners.append(tuple(p))
            # Counter-clockwise seen from the side the face looks to.
            if side * (1 if (axis, u, v) in ((0, 1, 2), (2, 0, 1)) else -1) < 0:
                corners.reverse()
            faces.append((material, planar_texture(corners)))
    return faces


def one_area_proc_text(brushes, half_x, half_y, height, materials=None):
    """The ".proc" of a map that is one area over the room's open box; with the room's
    (floor, ceiling, walls) materials its area model holds the room's inner faces, so a client
    draws the room, else it is empty."""
    crc = geometry_crc(brushes)
    tree = area_tree([((-half_x, -half_y, 0), (half_x, half_y, height))])
    sections = [tree]
    if materials is not None:
        sections.insert(0, area_model_lines(0, room_faces(half_x, half_y, height, *materials)))
    return "\n".join(proc_lines(crc, sections)) + "\n"


# The closed hall of the single-room generators: 2048 x 2048 and 512 high, walls 16 thick: a
# tread-plate floor, a concrete ceiling and riveted steel walls.
HALL_HALF = 1024
HALL_HEIGHT = 512
HALL_WALL = 16
HALL_SCALE = 1.0 / 128.0
HALL_MATERIALS = ("textures/orvan/floor_plate", "textures/orvan/concrete", "textures/orvan/metalplate")

# The hall's lamp under its ceiling. As in the box room, its volume reaches three times the half
# width: a point light fades with the square of the distance across its volume, and one just
# wider than the hall left the walls and the floor by the spawn spots black.
HALL_LAMP_ORIGIN = "0 0 400"
HALL_LAMP_RADIUS = "3072 3072 1400"


def location(text, origin, name="location_1"):
    """An info_location naming the render area at origin (and the areas joined to it) for the
    HUD's location line; a map without one reads "UNIDENTIFIED" everywhere."""
    return [("classname", "info_location"), ("name", name), ("location", text), ("origin", origin)]


# Six more spawn spots round the hall's walls, 96 in from them and clear of every machine the hall
# maps place (all within 800 of the middle), so a full server's players do not share a spot.
HALL_SPAWN_RING = [(0, -928), (-928, 0), (928, 0), (-928, 928), (0, 928), (928, 928)]


def hall_spawn_spots(first=3):
    """The ring's spots, "spawn_<first>" onwards, each facing the hall's middle."""
    return [[("classname", "info_player_deathmatch"), ("name", "spawn_%d" % (first + i)),
             ("origin", "%d %d 1" % (x, y)), ("angle", "%d" % round(math.degrees(math.atan2(-y, -x))))]
            for i, (x, y) in enumerate(HALL_SPAWN_RING)]


def hall_lamp(name="light_1"):
    """The hall's lamp entity's key/value pairs."""
    return [("classname", "light"), ("name", name), ("origin", HALL_LAMP_ORIGIN), ("light_radius", HALL_LAMP_RADIUS)]


def hall_brushes():
    return room_brushes(HALL_HALF, HALL_HALF, HALL_HEIGHT, HALL_WALL, *HALL_MATERIALS, HALL_SCALE)


def hall_proc_text():
    """The hall's ".proc": its inner faces drawn, so a client sees the hall its lamp lights."""
    return one_area_proc_text(hall_brushes(), HALL_HALF, HALL_HALF, HALL_HEIGHT, HALL_MATERIALS)


def write_map_and_proc(usage, entities, brushes, proc_text):
    """The generators' command line: the ".map" path, then the ".proc" path."""
    if len(sys.argv) != 3:
        sys.exit(usage)
    write_lines(sys.argv[1], map_lines(entities, brushes))
    with open(sys.argv[2], "w", newline="\n") as out:
        out.write(proc_text)
