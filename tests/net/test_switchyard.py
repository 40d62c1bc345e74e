"""Maps that react, on the running server, driven by the map's own script on the switchyard
map: the count trigger removes its victim on the third activation only, the timer switched on
keeps its victim at first and removes it within four seconds, the multi trigger opens its door,
the damagable removes its victim and the teleporter's destination takes the mover onto itself.
What the script prints with "println" is read from the server's console. The map comes from the
project's generator, in a mod folder of a temporary home.

Then players of the Python client, each on a server whose only spawn spot is placed for it: one
walks into the teleporter, arrives on its destination and its client gets event 5; one walking
at door_3, or at a tram gate, opens it through the door's touch box; one stands on
the jump pad and is thrown through the pad's target; one stands in the hurt trigger and loses
health once a second; and in a dead-zone match one alone in the control zone gains control time
as fast as the game runs."""

import os
import re
import shutil
import struct
import sys
import tempfile
import time
import unittest

import test_player_spawn as spawn
from netcase import ConnectCase, ServerCase, kill_lines  # noqa: F401  (test_teleport_arrival takes it from here)
from orvan_client import SERVER_REL_GAME, BitReader, _skip_bits
from test_player_snapshot import FrozenAck

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_switchyard_map  # noqa: E402  (the switchyard map)
import mapgen  # noqa: E402  (map text)

MOD = "switchyardtest"
MAP = "mp/switchyard"

SCRIPT = r"""
float present(string name) {
    if (sys.getEntity(name) == $null_entity) {
        return 0;
    }
    return 1;
}

void driver() {
    float t;
    entity w;
    sys.waitFrame();
    sys.waitFrame();
    w = sys.getEntity("spawn_1");
    $count_1.activate(w);
    $count_1.activate(w);
    sys.waitFrame();
    sys.println("yard: victim_1 after two " + present("victim_1"));
    $count_1.activate(w);
    sys.waitFrame();
    sys.waitFrame();
    sys.println("yard: victim_1 after three " + present("victim_1"));

    $timer_1.activate(w);
    sys.wait(0.1);
    sys.println("yard: victim_2 at 0.1 " + present("victim_2"));
    t = sys.getTime();
    while (present("victim_2") && sys.getTime() - t < 6) {
        sys.waitFrame();
    }
    sys.println("yard: victim_2 gone after " + (sys.getTime() - t + 0.1));

    $multi_1.activate(w);
    sys.wait(1);
    sys.println("yard: door_3 isOpen " + $door_3.isOpen());

    $dmg_1.activate(w);
    sys.waitFrame();
    sys.waitFrame();
    sys.println("yard: victim_3 after dmg_1 " + present("victim_3"));

    $tele_out.activate($victim_4);
    sys.waitFrame();
    sys.println("yard: victim_4 at " + $victim_4.getOrigin());
}

void main() {
    thread driver();
}
"""


def write_mod(home, script=SCRIPT, entities=None, defs=""):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def"):
        os.makedirs(os.path.join(root, folder))
    for name in ("triggers.def", "targets.def", "machines.def"):
        shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", name), os.path.join(root, "def", name))
    if defs:
        with open(os.path.join(root, "def", "switchyardtest.def"), "w", newline="\n") as out:
            out.write(defs)
    ents = entities if entities is not None else make_switchyard_map.entities()
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(ents, make_switchyard_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_switchyard_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(script)


def vector(text):
    return tuple(float(v) for v in text.split())


class SwitchyardCase(ServerCase):
    """One server on the switchyard map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_switchyard_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("yard", label, seconds)

    def test_1_the_count_removes_its_victim_on_the_third_activation(self):
        self.assertEqual(float(self.printed("victim_1 after two")), 1.0)
        self.assertEqual(float(self.printed("victim_1 after three")), 0.0)

    def test_2_the_timer_counts_into_a_removal(self):
        self.assertEqual(float(self.printed("victim_2 at 0.1")), 1.0)
        gone = float(self.printed("victim_2 gone after", 30))
        self.assertLessEqual(gone, 4.0)

    def test_3_the_multi_trigger_opens_its_door(self):
        self.assertEqual(float(self.printed("door_3 isOpen", 30)), 1.0)

    def test_4_the_damagable_removes_its_victim(self):
        self.assertEqual(float(self.printed("victim_3 after dmg_1", 30)), 0.0)

    def test_5_the_teleport_destination_takes_the_mover(self):
        at = vector(self.printed("victim_4 at", 30))
        for got, expected in zip(at, (600.0, 600.0, 1.0)):
            self.assertAlmostEqual(got, expected, delta=0.01)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertTrue(self.server.running())


# ---- players ----------------------------------------------------------------------------------

PLAYER_EVENT_TELEPORT = 5
GAMEMSG_ENTITY_EVENT = 18
AHEAD = 12  # frames each command message covers

# The script's watch over the first player waits for it; each case's loop follows.
WATCH = r"""
entity player;

void findPlayer() {
    player = sys.getEntity("player1");
    while (player == $null_entity) {
        sys.waitFrame();
        player = sys.getEntity("player1");
    }
}
"""

MAIN = r"""
void main() {
    thread watch();
}
"""

# Prints where the player was and is in the frame it leaves the west of the room for tele_out.
TELEPORT_WATCH = WATCH + r"""
void watch() {
    vector was;
    vector at;
    float t;
    findPlayer();
    was = player.getOrigin();
    t = sys.getTime();
    while (sys.getTime() - t < 20) {
        sys.waitFrame();
        at = player.getOrigin();
        if (was_x < 400 && at_x > 500) {
            sys.println("yard: left " + was);
            sys.println("yard: arrived " + at);
            sys.println("yard: arrived facing " + player.getViewAngles());
            sys.println("yard: arrived moving " + player.getLinearVelocity());
            return;
        }
        was = at;
    }
    sys.println("yard: arrived never");
}
""" + MAIN

# Prints the nearest the player came to jump_dest once it rose off the pad.
JUMP_WATCH = WATCH + r"""
void watch() {
    vector at;
    vector dest;
    vector best;
    float near;
    float top;
    float d;
    float t;
    float rose;
    findPlayer();
    dest = $jump_dest.getOrigin();
    near = 100000;
    top = -1000;
    rose = -1;
    t = sys.getTime();
    // Until three seconds after it first rose well off the pad.
    while (sys.getTime() - t < 30 && (rose < 0 || sys.getTime() - rose < 3)) {
        sys.waitFrame();
        at = player.getOrigin();
        if (at_z > top) {
            top = at_z;
        }
        if (rose < 0 && at_z > 40) {
            rose = sys.getTime();
        }
        d = sys.vecLength(at - dest);
        if (d < near) {
            near = d;
            best = at;
        }
    }
    sys.println("yard: jump top " + top);
    sys.println("yard: jump nearest " + near + " at " + best);
}
""" + MAIN

# Prints the first eight changes of the player's health with the game time.
HURT_WATCH = WATCH + r"""
void watch() {
    float health;
    float changes;
    float t;
    findPlayer();
    health = player.getHealth();
    changes = 0;
    t = sys.getTime();
    while (sys.getTime() - t < 30 && changes < 8) {
        sys.waitFrame();
        if (player.getHealth() != health) {
            health = player.getHealth();
            changes = changes + 1;
            sys.println("yard: health " + health + " at " + sys.getTime());
        }
    }
    sys.println("yard: health watched");
}
""" + MAIN


# Prints the player's place when the named door (or gate) first stands open, or that it never did.
OPEN_WATCH = WATCH + r"""
void watch() {
    float t;
    findPlayer();
    t = sys.getTime();
    while (sys.getTime() - t < 15) {
        sys.waitFrame();
        if ($NAME.isOpen()) {
            sys.println("yard: NAME opened for " + player.getOrigin());
            return;
        }
    }
    sys.println("yard: NAME opened never, player at " + player.getOrigin());
}
""" + MAIN


def with_spots(spots):
    """The switchyard's entities with its spawn spots replaced by the given ones."""
    ents = [e for e in make_switchyard_map.entities()
            if dict(e).get("classname") not in ("info_player_deathmatch", "info_player_team")]
    return ents + spots


def entity_events(conn, number):
    """(spawn identifier, payload bytes) of each entity event of that number the client got."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 8 or r.read_u8() != GAMEMSG_ENTITY_EVENT:
            continue
        spawn_id = r.read_u32()
        event = r.read_u8()
        r.read_i32()
        length = r.read_u8()
        payload = r.read_data(length)
        if event == number:
            out.append((spawn_id, payload))
    return out


def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]


class SwitchyardPlayerCase(ConnectCase):
    """A deathmatch on the switchyard with one spawn spot and a script watching the player."""

    script = WATCH + "void watch() {}\n" + MAIN
    spots = ()
    game_type = "DM"
    defs = ""
    server_timeout = 120

    @classmethod
    def setUpClass(cls):
        cls.server_args = ConnectCase.server_args + (
            "+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_gameType", cls.game_type,
            "+set", "si_warmup", "0", "+set", "si_map", MAP)
        super().setUpClass()

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_switchyard_player_")
        write_mod(home.name, cls.script, with_spots(list(cls.spots)), cls.defs)
        return home

    def drive(self, conn, seconds, until=None, forward=0):
        """Commands for the frames from the last snapshot's on, for a while or until."""
        deadline = time.monotonic() + seconds
        cmd = (0, forward, 0, 0, 0, 0, 0)
        while time.monotonic() < deadline:
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + AHEAD, [cmd] * AHEAD))
            conn.pump(0.02, send_every=None)
            if until is not None and until():
                return True
        return until() if until is not None else True

    def joined(self, client_id):
        conn = self.connection(client_id)
        self.enter(conn)
        return conn

    def assertServerWell(self):
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertTrue(self.server.running())


def spot(origin, angle):
    return [("classname", "info_player_deathmatch"), ("name", "only_spot"), ("origin", origin), ("angle", angle)]


class TeleporterTakesAWalkingPlayer(SwitchyardPlayerCase):
    # West of tele_in (x 268 to 332), facing it.
    spots = (spot("150 0 1", "0"),)
    script = TELEPORT_WATCH

    records = spawn.PlayerSpawnTest.records

    def test_the_player_walks_into_tele_in_arrives_on_tele_out_and_hears_event_5(self):
        conn = self.connection(6101)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        # A spectator would fly through the teleporter unannounced: it walks once in play, which
        # its record shows standing on the spot (placed above it, falling to the floor).
        def in_play():
            for _, values in self.records(conn, max(len(conn.snapshots) - 3, 0)):
                x, y, z = (float_of(values["origin%d" % i]) for i in range(3))
                if abs(x - 150.0) < 1e-3 and abs(y) < 1e-3 and 0.0 <= z <= 6.0 + 1e-3:
                    return True
            return False

        self.assertTrue(self.drive(conn, 20, until=in_play), self.server.text()[-3000:])
        self.assertTrue(self.drive(conn, 20, forward=127,
                                   until=lambda: "yard: arrived" in self.server.text()),
                        self.server.text()[-3000:])
        arrived = vector(self.printed_line("arrived"))
        left = vector(self.printed_line("left"))
        # Touching the trigger's west face: its box 32 out from 300, the player's 16.
        self.assertGreaterEqual(left[0], 300 - 32 - 16 - 1)
        self.assertLessEqual(left[0], 300 + 32)
        # On tele_out (600 600 1), pushed along its facing (+y) at most a frame or two.
        self.assertAlmostEqual(arrived[0], 600.0, delta=1.0)
        self.assertGreaterEqual(arrived[1], 600.0 - 0.01)
        self.assertLessEqual(arrived[1], 700.0)
        # It faces the way tele_out does, whatever way it walked in, and leaves along that way at
        # the default push of 50000 over the player's mass of 100.
        facing = vector(self.printed_line("arrived facing"))
        self.assertAlmostEqual(facing[0], 0.0, delta=0.01)
        self.assertAlmostEqual(facing[1], 90.0, delta=0.01)
        moving = vector(self.printed_line("arrived moving"))
        for got, want in zip(moving, (0.0, 500.0, 0.0)):
            self.assertAlmostEqual(got, want, delta=1.0)

        # The event reaches the client: its own entity number and the point it left from.
        self.assertTrue(self.drive(conn, 5, until=lambda: entity_events(conn, PLAYER_EVENT_TELEPORT)))
        events = entity_events(conn, PLAYER_EVENT_TELEPORT)
        self.assertEqual(len(events), 1, events)
        spawn_id, payload = events[0]
        r = BitReader(payload)
        self.assertEqual(r.read_bits(12), conn.client_num)
        departure = [float_of(r.read_bits(32)) for _ in range(3)]
        self.assertNotEqual(spawn_id & 0xFFF, conn.client_num)
        self.assertGreaterEqual(departure[0], 300 - 32 - 16 - 20)
        self.assertLessEqual(departure[0], 300 + 32)
        self.assertAlmostEqual(departure[1], 0.0, delta=1.0)
        self.assertServerWell()

    def printed_line(self, label):
        return self.script_printed("yard", label, 5)


class JumpPadThrowsAPlayerOntoItsTarget(SwitchyardPlayerCase):
    # On the pad.
    spots = (spot("-300 -300 1", "0"),)
    script = JUMP_WATCH

    def test_a_player_on_jump_1_passes_within_32_of_jump_dest(self):
        conn = self.joined(6201)
        self.assertTrue(self.drive(conn, 60, until=lambda: "yard: jump nearest" in self.server.text()),
                        self.server.text()[-3000:])
        top = float(self.script_printed("yard", "jump top", 5))
        found = re.search(r"yard: jump nearest (\S+) at (.*)\n", self.server.text())
        near, at = float(found.group(1)), vector(found.group(2))
        # The arc tops out at the target's height above the pad's origin, 400 units on.
        self.assertGreater(top, 60.0)
        self.assertLessEqual(near, 32.0, at)
        self.assertServerWell()


# Once the player has stood still on victim_4's top for half a second, raises the mover by 48
# and then slides it 64 along x, printing the player's and the mover's places after each move.
RIDE_WATCH = WATCH + r"""
void report(string label) {
    sys.println("yard: ride " + label + " " + player.getOrigin());
    sys.println("yard: mover " + label + " " + $victim_4.getOrigin());
}

void watch() {
    vector at;
    float still;
    float t;
    findPlayer();
    still = -1;
    t = sys.getTime();
    while (sys.getTime() - t < 20 && (still < 0 || sys.getTime() - still < 0.5)) {
        sys.waitFrame();
        at = player.getOrigin();
        if (at_z > 31 && at_z < 33 && at_x > 199 && at_x < 201 && at_y > -301 && at_y < -299) {
            if (still < 0) {
                still = sys.getTime();
            }
        } else {
            still = -1;
        }
    }
    report("start");
    $victim_4.time(1);
    $victim_4.move(-1, 48);
    sys.waitFor($victim_4);
    sys.wait(0.25);
    report("up");
    $victim_4.move(0, 64);
    sys.waitFor($victim_4);
    sys.wait(0.25);
    report("across");
}
""" + MAIN


class MoverCarriesItsRider(SwitchyardPlayerCase):
    # On victim_4's top (the mover's box reaches 16 above its origin at 200 -300 16).
    spots = (spot("200 -300 33", "0"),)
    script = RIDE_WATCH

    def test_a_player_on_victim_4_rises_and_slides_with_it(self):
        conn = self.joined(6401)
        self.assertTrue(self.drive(conn, 60, until=lambda: "yard: mover across" in self.server.text()),
                        self.server.text()[-3000:])
        ride = {label: vector(self.script_printed("yard", "ride " + label, 5)) for label in ("start", "up", "across")}
        mover = {label: vector(self.script_printed("yard", "mover " + label, 5)) for label in ("start", "up", "across")}
        # The mover goes where it was sent, and its rider keeps its place on top.
        for label, expected in (("start", (200, -300, 16)), ("up", (200, -300, 64)), ("across", (264, -300, 64))):
            for got, want in zip(mover[label], expected):
                self.assertAlmostEqual(got, want, delta=0.01, msg=label)
            offset = [r - m for r, m in zip(ride[label], mover[label])]
            for got, want in zip(offset, (0, 0, 16)):
                self.assertAlmostEqual(got, want, delta=1.0, msg="%s: %r %r" % (label, ride, mover))
        self.assertServerWell()


DEATH_BY_TELEFRAG = 17


class ASpawnOntoAPlayerTelefragsIt(SwitchyardPlayerCase):
    # One spot: the second player to come has nowhere else to appear.
    spots = (spot("-600 -600 1", "0"),)

    def test_the_second_player_on_the_only_spot_telefrags_the_first_and_scores(self):
        alpha = self.joined(6501)
        self.drive(alpha, 3)
        bravo = self.connection(6502, client=self.new_client())
        self.enter(bravo)
        both = [alpha, bravo]

        def told():
            return all(kill_lines(c) for c in both) and all(
                c.match is not None and c.match["players"].get(1, {}).get("frags") == 1 for c in both)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not told():
            for conn in both:
                frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
                conn.send(conn.usercmds(frame + AHEAD, [(0, 0, 0, 0, 0, 0, 0)] * AHEAD))
                conn.pump(0.02, send_every=None)
        self.assertTrue(told(), "%r %r\n%s" % ([kill_lines(c) for c in both], [c.match for c in both],
                                                self.server.text()[-3000:]))
        # Bravo kills alpha by arriving: a frag of its own, alpha's score untouched, method telefrag.
        for conn in both:
            self.assertEqual(kill_lines(conn), [(1, 1, 0, 0, DEATH_BY_TELEFRAG)])
            self.assertEqual({n: p["frags"] for n, p in conn.match["players"].items()}, {0: 0, 1: 1})
        self.assertIn("no spawns avaialable, spawn randomly", self.server.text())
        self.assertServerWell()


class FallFromASpot(SwitchyardPlayerCase):
    """A spot high above the floor: the player falls from it onto the floor. A match's gravity
    of 800 makes a fall of h land with delta 0.16 h against the bands of 30, 45 and 65."""
    height = 0
    expected = None

    @classmethod
    def setUpClass(cls):
        if cls is FallFromASpot:
            raise unittest.SkipTest("a base of the fall cases")
        cls.spots = (spot("-700 0 %d" % cls.height, "0"),)
        super().setUpClass()

    def healths(self, conn):
        return [v["health"] for _, v in spawn.PlayerSpawnTest.records(self, conn)]

    def test_the_landing_costs_its_band(self):
        conn = self.connection(6601)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)
        self.assertTrue(self.drive(conn, 15, until=lambda: self.expected(self.healths(conn)[-1:] or [100])),
                        "%r\n%s" % (sorted(set(self.healths(conn))), self.server.text()[-3000:]))
        self.drive(conn, 1.0)
        seen = set(self.healths(conn))
        self.assertEqual(len([h for h in seen if h != 100]), 1, seen)
        self.assertServerWell()


class SoftFall(FallFromASpot):
    height = 235   # 240 down: delta 38, "damage_softfall" (10)
    expected = staticmethod(lambda last: last == [90])


class HardFall(FallFromASpot):
    height = 335   # 340 down: delta 54, "damage_hardfall" (25)
    expected = staticmethod(lambda last: last == [75])


class FatalFall(FallFromASpot):
    height = 420   # 425 down: delta 68, "damage_fatalfall"
    expected = staticmethod(lambda last: bool(last) and last[0] <= 0)


class HurtTriggerHurtsOnceASecond(SwitchyardPlayerCase):
    # Inside hurt_1 (0 -300 32, 64 units across).
    spots = (spot("0 -300 1", "0"),)
    script = HURT_WATCH

    def test_a_player_in_hurt_1_loses_five_each_second(self):
        conn = self.joined(6301)
        self.assertTrue(self.drive(conn, 60, until=lambda: "yard: health watched" in self.server.text()),
                        self.server.text()[-3000:])
        # Each change once, in order (the console may show a line more than once).
        changes = list(dict.fromkeys((float(h), float(t)) for h, t in
                                     re.findall(r"yard: health (\S+) at (\S+)\n", self.server.text())))
        drops = [(h, t) for (was, _), (h, t) in zip(changes, changes[1:]) if h < was]
        self.assertGreaterEqual(len(drops), 4, changes)
        steps = [was - h for (was, _), (h, _) in zip(changes, changes[1:]) if h < was]
        self.assertTrue(all(step == 5.0 for step in steps), changes)
        times = [t for _, t in drops]
        for gap in (b - a for a, b in zip(times, times[1:])):
            self.assertGreaterEqual(gap, 0.95, times)
            self.assertLessEqual(gap, 1.1, times)
        self.assertServerWell()


class DoorOpensForAWalkingPlayer(SwitchyardPlayerCase):
    # South of door_3 (-200 400 48, 8 deep along y), facing it.
    spots = (spot("-200 250 1", "90"),)
    script = OPEN_WATCH.replace("NAME", "door_3")
    door = "door_3"
    face = 396.0   # the door's near face along the walk
    axis = 1

    def test_a_player_walking_at_it_opens_it_before_reaching_it(self):
        conn = self.joined(6401)
        label = self.door + " opened"
        self.assertTrue(self.drive(conn, 30, forward=127, until=lambda: "yard: " + label in self.server.text()),
                        self.server.text()[-3000:])
        at = self.script_printed("yard", label, 5)
        self.assertNotIn("never", at, self.server.text()[-3000:])
        # Opened by its touch box, before the player (16 across each way) reaches its face.
        self.assertLess(vector(at.split("for", 1)[-1])[self.axis], self.face - 16.0)
        self.assertServerWell()


class TramGateOpensForAWalkingPlayer(DoorOpensForAWalkingPlayer):
    # West of a tram gate whose doors (8 deep along x) stand at x -600; the gate hands its doors'
    # touches on to its first door.
    spots = (spot("-750 0 1", "0"), [("classname", "func_tramgate"), ("name", "tgate_1"), ("origin", "-600 0 48"),
                                      ("mins", "-8 -8 -8"), ("maxs", "8 8 8")])
    script = OPEN_WATCH.replace("NAME", "tgate_1")
    door = "tgate_1"
    face = -604.0
    axis = 0


# The match block of a snapshot written without a base: the head, the in-game mask and per
# in-game client its frags, team frags, dead-zone score and wins.
MATCH_HEAD_BITS = (1, 16, 32, 32, 16, 32, 16, 32)
MATCH_CLIENT_BITS = (11, 11, 32, 7)


def dead_zone_scores(snap):
    """{client number: dead-zone score} of a snapshot whose game state came without a base."""
    if snap.get("gameStateBase") is not False:
        return None
    bodies = snap["bodies"].values()
    end = max((start + length + 32 for start, length in bodies), default=snap["recordsAt"][0])
    r = BitReader(snap["data"])
    _skip_bits(r, end + 12)
    for _ in range(128):
        if r.read_bits(1) == 1:
            r.read_bits(32)
    for _ in range(12):
        r.read_bits(32)
    for bits in MATCH_HEAD_BITS:
        r.read_bits(bits)
    mask = 0
    for byte in range(4):
        mask |= (r.read_bits(8) & 0xFF) << (8 * byte)
    scores = {}
    for client in range(32):
        if mask & (1 << client):
            values = [r.read_bits(bits) for bits in MATCH_CLIENT_BITS]
            scores[client] = values[2] & 0xFFFFFFFF
    return scores


class ControlZoneGivesControlTime(SwitchyardPlayerCase):
    # A team spot of each side inside zone_1 (700 -300 64, 128 across); the dead zone's powerups
    # lie far from it.
    spots = tuple([("classname", "info_player_team"), ("name", "team_%s" % team), ("team", team),
                   ("origin", "700 -300 1"), ("angle", "180")] for team in ("marine", "vornak")) + tuple(
        [("classname", "powerup_deadzone"), ("name", "dz_spot_%d" % i), ("origin", "%d 800 8" % x)]
        for i, x in enumerate((-600, -500, -400, -300)))
    game_type = "DeadZone"
    defs = 'mapDef mp/switchyard {\n\t"DM"\t"1"\n\t"DeadZone"\t"1"\n\t"deadZonePowerupCount"\t"3"\n}\n'

    def test_a_player_alone_in_the_zone_gains_its_time(self):
        conn = self.connection(6401)
        # Never acknowledging a snapshot keeps every game state whole, which the reading needs.
        handle = conn.handle

        def unacknowledged(packet):
            handle(packet)
            conn.snapshot_ack = 0
        conn.handle = unacknowledged
        self.enter(conn)
        me = conn.client_num

        def score_rising():
            read = [(s["gameTime"], dead_zone_scores(s)) for s in conn.snapshots[-40:]]
            read = [(t, sc[me]) for t, sc in read if sc and me in sc]
            return len(read) >= 2 and read[-1][1] >= 2000 and read[-1][1] > read[0][1]

        self.assertTrue(self.drive(conn, 30, until=score_rising), self.server.text()[-3000:])
        read = [(s["gameTime"], dead_zone_scores(s)) for s in conn.snapshots]
        read = [(t, sc[me]) for t, sc in read if sc and me in sc and sc[me] > 0]
        (t0, s0), (t1, s1) = read[-20], read[-1]
        # One frame's time for every frame it stands there.
        self.assertGreater(t1, t0)
        self.assertAlmostEqual(s1 - s0, t1 - t0, delta=2 * 16, msg=read[-20:])
        self.assertServerWell()


if __name__ == "__main__":
    unittest.main()
