#!/usr/bin/env python3
"""Writes the test maps, each with its compiled-map file (".proc": areas, the portals between
them and the area tree) and the entity definitions they use, into the game folder OUT:
  maps/pvs/joined  two rooms joined by a doorway, a networked marker in each (sync_a, sync_b);
  maps/pvs/apart   two rooms with no way between them; every spawn spot is in room A, which also
                   holds the origin; a networked marker in each (sync_a, sync_b), and one in room B
                   bound to sync_a (bound_b);
  maps/pvs/u       rooms A and C joined to the long room B through doorways in B's top wall;
  maps/pvs/ring    rooms A, B, C, D around a square, joined A-B, B-C and C-D (D beside A, no door);
  maps/pvs/grid    N x N rooms (16 unless given), each joined to its neighbours;
  maps/test/movement  one room to walk in: a 12-unit and a 24-unit step, a ramp, a ledge too high
                   to step onto, and a spawn spot facing the room's east wall along a free lane;
                   through its north doorway a balcony over a deep room, with a shelf 100 units
                   below it and the floor 320 units below the shelf;
  maps/test/vacuum  two joined rooms: room B holds the map's vacuum, its doorway to room A shut
                   for air by a vacuum separator; a spawn spot in A faces B along the doorway's
                   lane;
  maps/test/cameras   one room with an animated camera of two cycles whose stop fires a marker, a
                   security camera on the inline brush model "*1" and a camera whose definition
                   names one animation twice; its script drives and watches them;
  maps/test/oldcamera, maps/test/latecamera, maps/test/twoskies  one room each with a camera
                   that ends the map: an md5camera file of version 9, a frame command past the
                   last frame, a second portal-sky camera.
Rooms are the box room's size, laid out on a grid of cells; area n is the n-th room of a map.
Usage: make_test_maps.py OUT [--grid N]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boxroom_map as boxroom  # noqa: E402
import mapgen  # noqa: E402

SIZE = 2 * boxroom.HALF_WIDTH     # inner width of a cell's room
HEIGHT = boxroom.HEIGHT
HALF_WALL = boxroom.WALL // 2     # each room has half of the wall it shares
PITCH = SIZE + boxroom.WALL       # from one cell's centre to the next
DOOR_HALF_WIDTH = 64
DOOR_HEIGHT = 160

DEFINITIONS = """// Entity definitions that the test maps place beside those of the base game.

entityDef pvs_sync
{
\t"editor_color"\t"0 1 1"
\t"editor_usage"\t"A marker in a test room; with networkSync it is sent to the clients that see its room."
\t"spawnclass"\t"hxStaticEntity"
}

entityDef test_camera_anim
{
\t"editor_usage"\t"An animated camera of the camera test maps."
\t"spawnclass"\t"hxCameraAnim"
}

entityDef test_security_camera
{
\t"editor_usage"\t"A security camera of the camera test maps; its model is an inline brush model."
\t"spawnclass"\t"hxSecurityCamera"
}

entityDef test_portal_sky
{
\t"editor_usage"\t"A portal-sky camera of the camera test maps."
\t"spawnclass"\t"wzCameraPortalSky"
}
"""


class Layout:
    """Rooms over rectangles of cells (area n is the n-th room) and doorways between neighbouring
    cells of two rooms."""

    def __init__(self):
        self.rooms = []      # (name, (i0, j0), (i1, j1))
        self.doors = []      # (room a, room b, cell of a, cell of b)
        self.floors = []     # the floor height of each room

    def room(self, name, first, last=None, floor=0):
        """floor: the height of the room's floor; a room below 0 is entered high in its wall."""
        self.rooms.append((name, first, last if last is not None else first))
        self.floors.append(floor)
        return len(self.rooms) - 1

    def door(self, a, b, cell_a, cell_b):
        self.doors.append((a, b, cell_a, cell_b))

    def inner(self, room):
        _, (i0, j0), (i1, j1) = self.rooms[room]
        half = SIZE // 2
        floor = self.floors[room]
        return (i0 * PITCH - half, j0 * PITCH - half, floor), (i1 * PITCH + half, j1 * PITCH + half, HEIGHT)

    def region(self, room):
        lo, hi = self.inner(room)
        return ((lo[0] - HALF_WALL, lo[1] - HALF_WALL, lo[2] - HALF_WALL),
                (hi[0] + HALF_WALL, hi[1] + HALF_WALL, HEIGHT + HALF_WALL))

    def centre(self, room):
        lo, hi = self.inner(room)
        return ((lo[0] + hi[0]) // 2, (lo[1] + hi[1]) // 2)

    def door_geometry(self, door):
        """(axis across the wall, the wall's middle, the doorway's centre along the wall, whether
        room a is on the low side)."""
        _, _, (ia, ja), (ib, jb) = door
        if abs(ia - ib) + abs(ja - jb) != 1:
            raise ValueError("a door joins neighbouring cells")
        axis = 0 if ia != ib else 1
        low = min(ia, ib) if axis == 0 else min(ja, jb)
        middle = low * PITCH + SIZE // 2 + HALF_WALL
        along = ja * PITCH if axis == 0 else ia * PITCH
        a_low = (ia < ib) if axis == 0 else (ja < jb)
        return axis, middle, along, a_low

    def portals(self):
        out = []
        for door in self.doors:
            axis, middle, along, a_low = self.door_geometry(door)
            points = []
            for u, z in ((-DOOR_HALF_WIDTH, 0), (DOOR_HALF_WIDTH, 0), (DOOR_HALF_WIDTH, DOOR_HEIGHT),
                         (-DOOR_HALF_WIDTH, DOOR_HEIGHT)):
                p = [0, 0, z]
                p[axis] = middle
                p[1 - axis] = along + u
                points.append(p)
            normal = [0, 0, 0]
            normal[axis] = -1 if a_low else 1   # into room a
            out.append((door[0], door[1], mapgen.oriented(points, normal)))
        return out

    def openings(self, room, axis, high_side):
        """The doorways in one wall of a room, as (from, to) along the wall."""
        found = []
        for door in self.doors:
            if room not in (door[0], door[1]):
                continue
            door_axis, _, along, a_low = self.door_geometry(door)
            room_low = a_low if room == door[0] else not a_low
            if door_axis == axis and room_low == high_side:
                found.append((along - DOOR_HALF_WIDTH, along + DOOR_HALF_WIDTH))
        return sorted(found)

    def brushes(self):
        out = []
        for room in range(len(self.rooms)):
            lo, hi = self.inner(room)
            w = HALF_WALL
            out.append(boxroom.box_brush((lo[0] - w, lo[1] - w, lo[2] - w), (hi[0] + w, hi[1] + w, lo[2]),
                                         boxroom.MATERIALS["floor"]))
            out.append(boxroom.box_brush((lo[0] - w, lo[1] - w, HEIGHT), (hi[0] + w, hi[1] + w, HEIGHT + w),
                                         boxroom.MATERIALS["ceiling"]))
            for axis in range(2):
                for high_side in (False, True):
                    # The x walls reach over the corners, the y walls fit between them.
                    u_axis = 1 - axis
                    start = lo[u_axis] - (w if axis == 0 else 0)
                    end = hi[u_axis] + (w if axis == 0 else 0)
                    across = (hi[axis], hi[axis] + w) if high_side else (lo[axis] - w, lo[axis])
                    for u0, u1, z0, z1 in self.wall_pieces(start, end, self.openings(room, axis, high_side),
                                                           lo[2]):
                        pmin = [0, 0, z0]
                        pmax = [0, 0, z1]
                        pmin[axis], pmax[axis] = across
                        pmin[u_axis], pmax[u_axis] = u0, u1
                        out.append(boxroom.box_brush(tuple(pmin), tuple(pmax), boxroom.MATERIALS["wall"]))
        return out

    @staticmethod
    def wall_pieces(start, end, openings, floor=0):
        """(from, to, bottom, top) pieces of a wall: whole between the doorways, above them over
        them, and below them down to a floor that lies lower than the doorways' sill at 0."""
        pieces = []
        at = start
        for u0, u1 in openings:
            if u0 > at:
                pieces.append((at, u0, floor, HEIGHT))
            if floor < 0:
                pieces.append((u0, u1, floor, 0))
            pieces.append((u0, u1, DOOR_HEIGHT, HEIGHT))
            at = u1
        if end > at:
            pieces.append((at, end, floor, HEIGHT))
        return pieces


def spot(name, x, y, angle):
    return [("classname", "info_player_deathmatch"), ("name", name), ("origin", "%d %d 1" % (x, y)),
            ("angle", str(angle))]


def sync_marker(name, x, y):
    return [("classname", "pvs_sync"), ("name", name), ("origin", "%d %d 32" % (x, y)), ("networkSync", "1")]


def spots_in(layout, room, prefix, count):
    x, y = layout.centre(room)
    offsets = [(-128, 0, 0), (128, 0, 180), (0, -128, 90), (0, 128, 270)]
    return [spot("%s_%d" % (prefix, k + 1), x + dx, y + dy, angle) for k, (dx, dy, angle) in enumerate(offsets[:count])]


def write_map(out_folder, name, message, layout, ents, extra_brushes=(), kind="pvs", entity_brushes=None):
    """entity_brushes: the brushes of inline models, by the entity's index in ents (from 0)."""
    folder = os.path.join(out_folder, "maps", kind)
    os.makedirs(folder, exist_ok=True)
    brushes = layout.brushes() + list(extra_brushes)
    world = [("classname", "worldspawn"), ("message", message)]
    owned = {k + 1: v for k, v in (entity_brushes or {}).items()}
    mapgen.write_lines(os.path.join(folder, name + ".map"), mapgen.map_lines([world] + ents, brushes, owned))
    crc = mapgen.geometry_crc(brushes)
    for index, own in owned.items():
        crc ^= mapgen.model_geometry_crc(own, dict(ents[index - 1]).get("model", ""))
    regions = [layout.region(room) for room in range(len(layout.rooms))]
    sections = [mapgen.portals_lines(len(layout.rooms), layout.portals()), mapgen.area_tree(regions)]
    mapgen.write_lines(os.path.join(folder, name + ".proc"), mapgen.proc_lines(crc, sections))


def ramp_brush(x0, x1, y0, y1, rise, material):
    """A wedge over [x0, x1] x [y0, y1] rising from the floor at x0 to rise at x1."""
    length = x1 - x0
    planes = [(0, 0, -1, 0), (1, 0, 0, -x1), (0, -1, 0, y0), (0, 1, 0, -y1),
              (-rise, 0, length, rise * x0)]   # the slope: length z - rise (x - x0) = 0
    lines = ["{", " brushDef3", " {"]
    scale = mapgen.number(boxroom.SCALE)
    for plane in planes:
        size = (plane[0] ** 2 + plane[1] ** 2 + plane[2] ** 2) ** 0.5
        text = " ".join(mapgen.number(v / size) for v in plane)
        lines.append('  ( %s ) ( ( %s 0 0 ) ( 0 %s 0 ) ) "%s"' % (text, scale, scale, material))
    lines += [" }", "}"]
    return lines


def movement_map(out):
    """The room to walk in; its pieces lie off the spawn spot's lane (y -160). Through the
    doorway in its north wall (x -64 to 64) a balcony at the walking height leads into a deep
    room: off the balcony's west edge a shelf lies 100 units down, and off the shelf's north
    edge the deep room's floor another 320."""
    layout = Layout()
    a = layout.room("A", (0, 0))
    b = layout.room("B", (0, 1), floor=-DEEP_FLOOR)
    layout.door(a, b, (0, 0), (0, 1))
    floor = boxroom.MATERIALS["floor"]
    b_y0 = layout.inner(b)[0][1]
    pieces = [
        boxroom.box_brush((0, -64, 0), (256, 0, 12), floor),       # the 12-unit step
        boxroom.box_brush((0, 32, 0), (256, 96, 24), floor),       # the 24-unit step
        boxroom.box_brush((-256, 160, 0), (-64, 256, 32), floor),  # the ledge
        ramp_brush(32, 224, 160, 256, 48, floor),                  # the ramp
        # the balcony, level with the doorway's sill
        boxroom.box_brush((-64, b_y0, -DEEP_FLOOR), (64, b_y0 + 128, 0), floor),
        # the shelf, the 100-unit drop below the balcony; the 320-unit ledge above the floor
        boxroom.box_brush((-256, b_y0, -DEEP_FLOOR), (-64, b_y0 + 256, -SHELF_DROP), floor),
    ]
    ents = [spot("spawn_1", -200, -160, 0)]
    write_map(out, "movement", "movement test room", layout, ents, pieces, kind="test")


# The movement map's deep room: its floor below the walking height, and the shelf's drop.
SHELF_DROP = 100
LEDGE_HEIGHT = 320
DEEP_FLOOR = SHELF_DROP + LEDGE_HEIGHT


def vacuum_map(out):
    layout, a, b = two_rooms(True)
    ax, ay = layout.centre(a)
    bx, by = layout.centre(b)
    _, middle, along, _ = layout.door_geometry(layout.doors[0])
    ents = [spot("spawn_1", ax - 128, ay, 0),
            [("classname", "info_vacuumSeparator"), ("name", "separator"), ("origin", "%d %d 64" % (middle, along))],
            [("classname", "info_vacuum"), ("name", "vacuum"), ("origin", "%d %d 64" % (bx, by))]]
    write_map(out, "vacuum", "an airless room beside a room with air", layout, ents, kind="test")


def two_rooms(joined):
    layout = Layout()
    a = layout.room("A", (0, 0))
    b = layout.room("B", (1, 0) if joined else (2, 0))
    if joined:
        layout.door(a, b, (0, 0), (1, 0))
    return layout, a, b


def main():
    args = sys.argv[1:]
    grid = 16
    if len(args) == 3 and args[1] == "--grid":
        grid = int(args[2])
        args = args[:1]
    if len(args) != 1 or grid < 1:
        sys.exit(__doc__)
    out = args[0]

    layout, a, b = two_rooms(True)
    ents = spots_in(layout, a, "spawn_a", 2) + spots_in(layout, b, "spawn_b", 2)
    ents += [sync_marker("sync_a", *layout.centre(a)), sync_marker("sync_b", *layout.centre(b))]
    write_map(out, "joined", "two joined rooms", layout, ents)

    layout, a, b = two_rooms(False)
    ents = spots_in(layout, a, "spawn_a", 4)
    ents += [sync_marker("sync_a", 64, 64), sync_marker("sync_b", *layout.centre(b))]
    bx, by = layout.centre(b)
    ents += [sync_marker("bound_b", bx + 64, by) + [("bind", "sync_a")]]
    write_map(out, "apart", "two rooms apart", layout, ents)

    layout = Layout()
    a = layout.room("A", (-1, 1))
    b = layout.room("B", (-1, 0), (1, 0))
    c = layout.room("C", (1, 1))
    layout.door(a, b, (-1, 1), (-1, 0))
    layout.door(c, b, (1, 1), (1, 0))
    write_map(out, "u", "rooms A and C above the long room B", layout, spots_in(layout, b, "spawn_b", 2))

    layout = Layout()
    rooms = [layout.room(name, cell) for name, cell in (("A", (0, 0)), ("B", (1, 0)), ("C", (1, 1)), ("D", (0, 1)))]
    for k in range(3):
        layout.door(rooms[k], rooms[k + 1], layout.rooms[rooms[k]][1], layout.rooms[rooms[k + 1]][1])
    write_map(out, "ring", "four rooms around a square, open between A-B, B-C and C-D", layout,
              spots_in(layout, rooms[0], "spawn_a", 2))

    layout = Layout()
    for j in range(grid):
        for i in range(grid):
            layout.room("%d_%d" % (i, j), (i, j))
    for j in range(grid):
        for i in range(grid):
            if i + 1 < grid:
                layout.door(j * grid + i, j * grid + i + 1, (i, j), (i + 1, j))
            if j + 1 < grid:
                layout.door(j * grid + i, (j + 1) * grid + i, (i, j), (i, j + 1))
    write_map(out, "grid", "%d x %d rooms" % (grid, grid), layout, spots_in(layout, 0, "spawn", 4))

    movement_map(out)
    vacuum_map(out)
    camera_maps(out)

    folder = os.path.join(out, "def")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "pvs_test_maps.def"), "w", newline="\n") as f:
        f.write(DEFINITIONS)
    write_cameras(out)


def camera_file(frames, rate, cuts, version=10):
    """An md5camera text: frame i at (16 i, 4 i, 96) turning about z, fov 90 - i / 2."""
    lines = ["MD5Version %d" % version, 'commandline "made by make_test_maps.py"',
             "numFrames %d" % frames, "frameRate %d" % rate, "numCuts %d" % len(cuts), "cuts {"]
    lines += ["\t%d" % c for c in cuts]
    lines += ["}", "camera {"]
    lines += ["\t( %d %d 96 ) ( 0 0 %.4f ) %.1f" % (16 * i, 4 * i, 0.01 * i, 90 - i / 2) for i in range(frames)]
    lines += ["}"]
    return "\n".join(lines) + "\n"


# The cameras of the test maps: a 30-frame path at 24 frames a second with a cut at 10, a
# definition that names one animation twice, one reading a file of version 9 and one with a
# command at the last frame.
CAMERA_DEFINITIONS = """camera test_path {
\tanim path1 cameras/path {
\t\tframe 1 trigger path_marker
\t}
}

camera test_duplicate {
\tanim path1 cameras/path
\tanim path1 cameras/path
}

camera test_old_version {
\tanim old1 cameras/old
}

camera test_late_command {
\tanim path1 cameras/path {
\t\tframe 30 trigger path_marker
\t}
}
"""


def write_cameras(out):
    folder = os.path.join(out, "cameras")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "path.md5camera"), "w", newline="\n") as f:
        f.write(camera_file(30, 24, [10]))
    with open(os.path.join(folder, "old.md5camera"), "w", newline="\n") as f:
        f.write(camera_file(30, 24, [10], version=9))
    with open(os.path.join(out, "def", "test_cameras.def"), "w", newline="\n") as f:
        f.write(CAMERA_DEFINITIONS)


# The camera room's script: "cams: " lines for the scenario test. One thread starts the animated
# camera and reports what it answers, one waits on the marker its stop fires, and one follows
# the security camera's yaw and counts its thinks.
CAMERA_SCRIPT = r"""
float markerRuns;
float mapStart;

void onMarker() {
    markerRuns = markerRuns + 1;
    sys.println("cams: marker fired " + markerRuns + " at " + (sys.getTime() - mapStart));
}

void listen() {
    sys.onSignal(2, $cinema_marker, "onMarker");
    sys.wait(20);
}

void cinema() {
    sys.waitFrame();
    thread listen();
    sys.waitFrame();
    sys.setcvar("g_debugCinematic", "1");
    sys.println("cams: cinema start at " + (sys.getTime() - mapStart));
    $cinema.start();
    sys.println("cams: cinema isActive " + $cinema.isActive());
    sys.wait(4);
    sys.println("cams: cinema isActive after " + $cinema.isActive());
}

void sweep() {
    vector angles;
    float yaw;
    float lowest;
    float lowAt;
    float backAt;
    float frames;

    lowest = 360;
    lowAt = -1;
    backAt = -1;
    for (frames = 0; frames < 400; frames++) {
        angles = $seccam.getAngles();
        yaw = angles_y;
        if (backAt < 0 && yaw < lowest) {
            lowest = yaw;
        }
        if (lowAt < 0) {
            if (yaw <= 2) {
                lowAt = sys.getTime() - mapStart;
            }
        } else if (backAt < 0) {
            if (yaw >= 88) {
                backAt = sys.getTime() - mapStart;
            }
        }
        if (frames == 220) {
            sys.println("cams: sweep low " + lowAt + " back " + backAt + " lowest " + lowest);
        }
        sys.waitFrame();
    }
    sys.println("cams: sweep thinks " + frames);
}

void main() {
    mapStart = sys.getTime();
    thread cinema();
    thread sweep();
}
"""


def camera_maps(out):
    """The camera room, and the rooms whose one camera ends the map."""
    layout = Layout()
    layout.room("A", (0, 0))
    box = boxroom.box_brush((-8, -208, 120), (8, -192, 136), boxroom.MATERIALS["wall"])
    ents = [
        spot("spawn_1", -128, 0, 0),
        [("classname", "test_camera_anim"), ("name", "cinema"), ("origin", "0 0 96"), ("camera", "test_path"),
         ("cycle", "2"), ("target", "cinema_marker")],
        [("classname", "pvs_sync"), ("name", "cinema_marker"), ("origin", "64 64 32")],
        [("classname", "test_security_camera"), ("name", "seccam"), ("model", "*1"), ("origin", "0 -200 128"),
         ("angle", "90"), ("sweepAngle", "90"), ("sweepSpeed", "1"), ("sweepWait", "0.5")],
        [("classname", "test_camera_anim"), ("name", "twice"), ("origin", "0 64 96"), ("camera", "test_duplicate")],
    ]
    write_map(out, "cameras", "camera test room", layout, ents, kind="test", entity_brushes={3: [box]})
    with open(os.path.join(out, "maps", "test", "cameras.script"), "w", newline="\n") as f:
        f.write(CAMERA_SCRIPT)

    ending = {
        "oldcamera": [[("classname", "test_camera_anim"), ("name", "old"), ("origin", "0 0 96"),
                       ("camera", "test_old_version")]],
        "latecamera": [[("classname", "test_camera_anim"), ("name", "late"), ("origin", "0 0 96"),
                        ("camera", "test_late_command")]],
        "twoskies": [[("classname", "test_portal_sky"), ("name", "sky_1"), ("origin", "0 0 200")],
                     [("classname", "test_portal_sky"), ("name", "sky_2"), ("origin", "0 64 200")]],
    }
    for name, cameras in ending.items():
        write_map(out, name, "camera test room: " + name, layout, [spot("spawn_1", -128, 0, 0)] + cameras,
                  kind="test")


if __name__ == "__main__":
    main()
