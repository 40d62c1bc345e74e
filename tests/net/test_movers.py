"""Movers on the running server, driven by the map's own script on the machines map: the gate's
two doors open by 56 units each way and close back exactly, a scripted mover with ramps reaches
its target after the rounded time and says so, a too-fast and an overlapping move end at once,
the lift rests below its map place, the rotater turns at its speed and the elevator climbs to
its second floor. What the script prints with "println" is read from the server's console. The
map comes from the project's generator, in a mod folder of a temporary home.

A player put on the lift's top sends it up by touching it and rides it to the top and back down.

A second Orvan joins as a client: when the server opens a slow gate, the client starts the
leader's "snd_open" and not the follower's, and half-way places door_1 exactly where the server
had it in a recent frame."""

import os
import re
import shutil
import sys
import tempfile
import time
import unittest

import test_player_spawn as spawn
from netcase import PROGRAM, WAIT_FOR_ENTITY, ConnectCase, ServerCase
from orvan_client import Server
from test_player_snapshot import FrozenAck, float_of

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_machines_map  # noqa: E402  (the machines map)
import mapgen  # noqa: E402  (map text)

MOD = "movertest"
MAP = "mp/machines"

SCRIPT = r"""
void driver() {
    float t;
    vector a;
    sys.waitFrame();
    sys.waitFrame();
    sys.println("movers: door_1 start " + $door_1.getOrigin());
    sys.println("movers: door_2 start " + $door_2.getOrigin());
    $door_1.open();
    sys.wait(1);
    sys.println("movers: door_1 open " + $door_1.getOrigin());
    sys.println("movers: door_2 open " + $door_2.getOrigin());
    sys.println("movers: door_1 isOpen " + $door_1.isOpen());
    $door_1.close();
    sys.wait(1);
    sys.println("movers: door_1 closed " + $door_1.getOrigin());
    sys.println("movers: door_2 closed " + $door_2.getOrigin());

    $mover_1.time(1);
    $mover_1.accelTime(0.25);
    $mover_1.decelTime(0.25);
    t = sys.getTime();
    $mover_1.move(-1, 64);
    sys.waitFor($mover_1);
    sys.println("movers: mover_1 took " + (sys.getTime() - t));
    sys.println("movers: mover_1 at " + $mover_1.getOrigin());

    $mover_1.accelTime(0);
    $mover_1.decelTime(0);
    $mover_1.speed(1000000);
    t = sys.getTime();
    $mover_1.move(-2, 0.5);
    sys.waitFor($mover_1);
    sys.println("movers: too fast took " + (sys.getTime() - t));
    $mover_1.time(0.032);
    $mover_1.accelTime(0.016);
    $mover_1.decelTime(1.008);
    t = sys.getTime();
    $mover_1.move(-2, 16);
    sys.waitFor($mover_1);
    sys.println("movers: overlap took " + (sys.getTime() - t));

    sys.println("movers: plat_1 at " + $plat_1.getOrigin());
    a = $rotater_1.getAngles();
    sys.wait(2);
    sys.println("movers: rotater turned " + ($rotater_1.getAngles() - a));

    $elevator_1.gotoFloor(2);
    sys.wait(6);
    sys.println("movers: elevator_1 at " + $elevator_1.getOrigin());
}

void main() {
    thread driver();
}
"""


def write_mod(home, script=SCRIPT, entities=None, sounds=""):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def", "sound"):
        os.makedirs(os.path.join(root, folder))
    shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", "machines.def"),
                os.path.join(root, "def", "machines.def"))
    if sounds:
        with open(os.path.join(root, "sound", "movertest.sndshd"), "w", newline="\n") as out:
            out.write(sounds)
    ents = entities if entities is not None else make_machines_map.entities()
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(ents, make_machines_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_machines_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(script)


def vector(text):
    return tuple(float(v) for v in text.split())


class MoverScriptCase(ServerCase):
    """One server on the machines map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "net_allowCheats", "1",
                   "+set", "g_debugMover", "1",
                   "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_movers_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("movers", label, seconds)

    def assertVectorNear(self, text, expected, tolerance=0.01):
        got = vector(text)
        for g, e in zip(got, expected):
            self.assertAlmostEqual(g, e, delta=tolerance, msg=text)

    def test_1_the_gate_opens_both_ways_and_closes_back(self):
        start1 = vector(self.printed("door_1 start"))
        start2 = vector(self.printed("door_2 start"))
        self.assertVectorNear(self.printed("door_1 open"), (start1[0] + 56, start1[1], start1[2]))
        self.assertVectorNear(self.printed("door_2 open"), (start2[0] - 56, start2[1], start2[2]))
        self.assertEqual(float(self.printed("door_1 isOpen")), 1.0)
        self.assertEqual(vector(self.printed("door_1 closed")), start1)
        self.assertVectorNear(self.printed("door_2 closed"), start2, 1e-4)

    def test_2_the_mover_takes_the_rounded_time_and_ends_on_target(self):
        took = float(self.printed("mover_1 took"))
        self.assertGreaterEqual(took, 1.024 - 0.001)
        self.assertLessEqual(took, 1.024 + 0.017)
        self.assertEqual(vector(self.printed("mover_1 at")), (0.0, -400.0, 80.0))
        self.assertIn("'mover_1' move done", self.server.text())

    def test_3_guarded_moves_end_at_once(self):
        self.assertLessEqual(float(self.printed("too fast took")), 0.2)
        self.assertLessEqual(float(self.printed("overlap took")), 0.2)

    def test_4_lift_rotater_and_elevator(self):
        self.assertEqual(vector(self.printed("plat_1 at")), (400.0, 400.0, 8.0))
        turned = vector(self.printed("rotater turned"))
        self.assertAlmostEqual(abs(turned[1]) % 360.0, 180.0, delta=15.0)
        self.assertVectorNear(self.printed("elevator_1 at", 30), (-600.0, 600.0, 136.0))
        self.assertTrue(self.server.running())


# ---- a rider ------------------------------------------------------------------------------------

def plat_rider_entities():
    """The machines map with its one spawn spot on plat_1's top where it rests (origin 8, 64 up)."""
    ents = [e for e in make_machines_map.entities() if dict(e).get("classname") != "info_player_deathmatch"]
    return ents + [[("classname", "info_player_deathmatch"), ("name", "on_plat"), ("origin", "400 400 73"),
                    ("angle", "0")]]


class PlatformLiftsItsRider(ConnectCase):
    """A player on plat_1's top, where the 128-unit platform rests 120 below its map place: its
    touch sends the platform up, the player rides to its top at 192, and after its wait of a
    second both come down again."""
    server_args = ConnectCase.server_args + ("+set", "fs_game", MOD, "+set", "si_pure", "0",
                                             "+set", "si_gameType", "DM", "+set", "si_map", MAP)

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_plat_")
        write_mod(home.name, "void main() {}\n", plat_rider_entities())
        return home

    def test_a_player_on_the_platform_rides_it_up_and_down(self):
        conn = self.connection(5931)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def places():
            return [[float_of(v["origin%d" % i]) for i in range(3)] for _, v in self.records(conn)]

        # The rider sends the platform up again as soon as it is down, so the bottom is a record
        # or two between rides: any record after the top counts, not only the newest.
        def lowest_after_top(heights):
            top = heights.index(max(heights))
            return min(heights[top:]) if top > 0 else None

        def came_down():
            heights = [p[2] for p in places()]
            if not heights or max(heights) <= 190.0:
                return False
            low = lowest_after_top(heights)
            return low is not None and low < 72.5
        self.assertTrue(self.drive(conn, 20.0, came_down),
                        "%r\n%s" % ([round(p[2]) for p in places()][::5], self.server.text()[-2000:]))
        heights = [p[2] for p in places()]
        self.assertAlmostEqual(max(heights), 192.0, delta=1.0)
        self.assertAlmostEqual(lowest_after_top(heights), 72.0, delta=1.0)
        # Carried straight up and down: never off the platform's middle.
        for x, y, _ in places():
            self.assertAlmostEqual(x, 400.0, delta=1.0)
            self.assertAlmostEqual(y, 400.0, delta=1.0)


def elevator_rider_entities():
    """The machines map with its one spawn spot inside elevator_1's cabin, at its back."""
    ents = [e for e in make_machines_map.entities() if dict(e).get("classname") != "info_player_deathmatch"]
    return ents + [[("classname", "info_player_deathmatch"), ("name", "in_cabin"), ("origin", "-600 620 9"),
                    ("angle", "270")]]


# Once the player stands in the cabin, calls the elevator to its second floor and prints where
# the player and the cabin are after six seconds.
ELEVATOR_RIDE = WAIT_FOR_ENTITY + r"""
void ride() {
    entity p;
    p = waitForEntity("player1");
    sys.wait(1);
    $elevator_1.gotoFloor(2);
    sys.wait(6);
    sys.println("movers: rider at " + p.getOrigin());
    sys.println("movers: cabin at " + $elevator_1.getOrigin());
}

void main() {
    thread ride();
}
"""


class ElevatorCarriesItsRider(ConnectCase):
    """A player standing in elevator_1's cabin when it is called to its second floor, 128 up: the
    cabin door shuts for the move (the elevator drives it; a rider cannot hold it open) and the
    cabin carries the player up."""
    server_args = PlatformLiftsItsRider.server_args + ("+set", "si_warmup", "0")

    drive = spawn.PlayerSpawnTest.drive

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_elevator_")
        write_mod(home.name, ELEVATOR_RIDE, elevator_rider_entities())
        return home

    def test_a_player_in_the_cabin_rides_it_to_the_second_floor(self):
        conn = self.connection(5941)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)
        self.assertTrue(self.drive(conn, 30.0, lambda: "movers: cabin at" in self.server.text()),
                        self.server.text()[-2000:])
        cabin = vector(self.script_printed("movers", "cabin at", 5))
        rider = vector(self.script_printed("movers", "rider at", 5))
        self.assertEqual(cabin, (-600.0, 600.0, 136.0))
        self.assertAlmostEqual(rider[0], -600.0, delta=1.0)
        self.assertAlmostEqual(rider[1], 620.0, delta=1.0)
        self.assertAlmostEqual(rider[2], 136.25, delta=0.5)


# ---- a client's view ----------------------------------------------------------------------------

# Opens the gate once the test says so and prints door_1's place with the game time each frame
# while the slow gate opens, then where it rests.
GATE_SCRIPT = r"""
void driver() {
    float t;
    while (sys.getcvar("gate_go") != "1") {
        sys.waitFrame();
    }
    $door_1.open();
    t = sys.getTime();
    while (sys.getTime() - t < 6.5) {
        sys.println("movers: door_1 at " + sys.getTime() + " " + $door_1.getOrigin());
        sys.waitFrame();
    }
    sys.println("movers: door_1 rests at " + $door_1.getOrigin());
}

// Called from the console of a client, whose game has the map's script too.
void showDoor() {
    sys.println("client: door_1 at " + sys.getTime() + " " + $door_1.getOrigin());
}

void main() {
    thread driver();
}
"""

# Each half of the gate has a sound of its own for the start of its opening.
GATE_SOUNDS = """
door_open
{
	sound/tone440.wav
}

door_open_follower
{
	sound/tone440.wav
}
"""


def gate_entities():
    """The machines map with a gate that takes over five seconds to open (10 units a second)."""
    ents = []
    for pairs in make_machines_map.entities():
        name = dict(pairs).get("name")
        if name == "door_2":
            pairs = pairs + [("snd_open", "door_open_follower")]
        if name in ("door_1", "door_2"):
            pairs = pairs + [("speed", "10")]
        ents.append(pairs)
    return ents


class GateSeenByAClient(unittest.TestCase):
    """The built program joins the server as a client of its own home with the same mod."""

    def test_the_client_hears_the_leader_only_and_places_the_door_as_the_server(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        from fake_server import ClientProgram
        homes = []
        for prefix in ("orvan_gate_", "orvan_gate_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name, GATE_SCRIPT, gate_entities(), GATE_SOUNDS)
            homes.append(home)
        server = Server(PROGRAM, home=homes[0], extra=(
            "+set", "developer", "1", "+set", "net_allowCheats", "1", "+set", "fs_game", MOD,
            "+set", "si_pure", "0", "+set", "si_map", MAP))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "net_allowCheats", "1",
                                         "+set", "fs_game", MOD, "+set", "s_showStartSound", "1",
                                         "+connect", "127.0.0.1:%d" % server.port], home=homes[1])
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events", 30), client.text()[-2000:])
        time.sleep(1.0)

        server.command("set gate_go 1")
        # The state change reaches the client in a snapshot; the leader starts its sound there.
        self.assertTrue(client.wait_for("door_open)", 10), client.text()[-3000:])
        self.assertEqual(len(client.timed_lines(",door_open)")), 1, client.text()[-3000:])
        self.assertEqual(client.timed_lines("door_open_follower"), [], client.text()[-3000:])

        # Half-way: what the client's own game holds, printed by the map script's function
        # there (the console's words lose their quotes, so the command only calls it).
        time.sleep(2.0)
        client.command("script showDoor()")
        number = r"(-?[\d.]+)"
        seen_at = re.compile(r"client: door_1 at %s %s %s %s\n" % ((number,) * 4))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not seen_at.search(client.text()):
            time.sleep(0.05)
        found = seen_at.search(client.text())
        self.assertIsNotNone(found, client.text()[-3000:])
        client_time, seen = float(found.group(1)), tuple(float(v) for v in found.group(2, 3, 4))

        self.assertTrue(server.wait_for("movers: door_1 rests at", 30), server.text()[-2000:])
        frames = {}
        for line in re.findall(r"movers: door_1 at %s %s %s %s\n" % ((number,) * 4), server.text()):
            frames[float(line[0])] = tuple(float(v) for v in line[1:])
        # Moving: the client's place is exactly one the server had in a frame. The client shows
        # the mover of its last snapshot while its own clock runs the predicted frames ahead,
        # so that frame lies a little before the client's time (a few frames more on a loaded
        # machine, where snapshots come late).
        self.assertGreater(seen[0], 32.0 + 1.0, seen)
        self.assertLess(seen[0], 32.0 + 55.0, seen)
        near = [at for t, at in frames.items() if -0.5 <= t - client_time <= 0.016 + 1e-3]
        self.assertTrue(near, (client_time, sorted(frames)[:3], sorted(frames)[-3:]))
        self.assertTrue(any(all(abs(a - b) < 0.01 for a, b in zip(at, seen)) for at in near),
                        (client_time, seen, near))

        rest = re.search(r"movers: door_1 rests at (.*)\n", server.text())
        served = vector(rest.group(1))
        self.assertAlmostEqual(served[0], 32.0 + 56.0, delta=0.01)
        self.assertTrue(server.running())
        self.assertTrue(client.running())


if __name__ == "__main__":
    unittest.main()
