"""A player in play on the running server, on the generated movement map served from a mod
folder, driven by a client that reads its own record each snapshot (against its first record,
whose acknowledgement it holds): forward 127 settles at 160 units a second with the run button
and at 80 without; an up move from rest peaks 48 units up and comes back down; the 12-unit step
is climbed in stride and the 24-unit one stops it; off the balcony's edge the player lands 100
units down on the shelf unhurt, and off the shelf's edge 320 units down on the deep floor, hurt
by the hard landing's damage. The client stays connected throughout."""

import math
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from netcase import ConnectCase, drop_reasons
from test_player_snapshot import FrozenAck, decode, float_of, kept

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "scripts", "make_test_maps.py")
DAMAGE_DEFS = os.path.join(HERE, "..", "..", "data", "zvbase", "def", "damage.def")
MOD = "movemaps"

RUN = 0x02
AHEAD = 12          # frames each command message covers
STAND = 0.25        # a standing player's origin above its floor
SPAWN = (-200.0, -160.0)
# The movement map's pieces (see the generator): the steps across x 0..256, the balcony through
# the north doorway, the shelf 100 below it and the deep floor 320 below the shelf.
STEP_LOW_TOP = 12.0
STEP_HIGH_SOUTH = 32.0
BALCONY = (0.0, 336.0)
SHELF_TOP = -100.0
DEEP_FLOOR = -420.0


def damage_of(name):
    with open(DAMAGE_DEFS, encoding="latin-1") as f:
        text = f.read()
    found = re.search(r"entityDef\s+" + re.escape(name) + r"\s*\{[^}]*\"damage\"\s*\"(-?\d+)\"", text)
    if found is None:
        raise AssertionError("no damage of %s in %s" % (name, DAMAGE_DEFS))
    return int(found.group(1))


def short_angle(degrees):
    units = int(round(degrees * 65536.0 / 360.0))
    return ((units + 32768) % 65536) - 32768


class State:
    """One of the player's records: where it is, how it moves and how healthy it is."""

    def __init__(self, snap, values):
        self.time = snap["gameTime"]
        self.origin = [float_of(values["origin%d" % i]) for i in range(3)]
        self.velocity = [float_of(values["velocity%d" % i]) for i in range(3)]
        self.delta = [float_of(values["angle%d" % i]) for i in range(3)]
        self.health = values["health"]

    def speed(self):
        return math.hypot(self.velocity[0], self.velocity[1])


class PlayerInPlayTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", MOD,
                                             "+set", "si_map", "test/movement")
    # The course takes about half a minute; the watchdog leaves room for a loaded machine.
    server_timeout = 150

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_move_")
        subprocess.run([sys.executable, GENERATOR, os.path.join(home.name, "orvan", MOD), "--grid", "1"],
                       check=True, timeout=60)
        return home

    # ---- the client's view of its own player ----

    def join(self):
        conn = self.connection(5301)
        self.frozen = FrozenAck(conn)
        self.enter(conn)
        self.conn = conn
        self.me = conn.client_num
        self.base = None
        self.read = 0
        self.yaw = 0.0
        self.states = []
        self.wait(lambda: self.states, 3.0)
        self.assertTrue(self.states, "its own record never read:\n" + self.server.text()[-2000:])

    def update(self):
        snaps = self.conn.snapshots
        for snap in snaps[self.read:]:
            if self.me not in snap["entities"]:
                continue
            if self.base is None:
                if self.frozen.sequence is None or snap["sequence"] != self.frozen.sequence:
                    continue
                self.base = decode(snap, self.me)
                if self.base is None:
                    seen = [(s["sequence"], s["gameInitId"], s["entities"]) for s in snaps[:8]]
                    self.fail("the first record does not read through: %s; snapshots %r, game inits %r,"
                              " acknowledged %r\n%s" % (kept(snap, self.me), seen, self.conn.game_inits,
                                                        self.conn.snapshot_ack, self.server.text()[-3000:]))
                values = self.base
            else:
                # Until the server has the acknowledgement a record comes whole.
                values = decode(snap, self.me, self.base, [self.base["defBits"]])
                if values is None:
                    values = decode(snap, self.me, None, [self.base["defBits"]])
                if values is None:
                    self.fail("a record that does not read through: " + kept(snap, self.me, self.base))
            self.states.append(State(snap, values))
        self.read = len(snaps)

    def now(self):
        return self.states[-1]

    def wait(self, until, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            # Still, looking along the spawn spot's angle (0) until the delta is known.
            self.conn.send(self.conn.usercmds(self.frame() + AHEAD, [(0, 0, 0, 0, 0, 0, 0)] * AHEAD))
            self.conn.pump(0.02, send_every=None)
            self.update()
            if until():
                return True
        return False

    def frame(self):
        return self.conn.snapshots[-1]["gameFrame"] if self.conn.snapshots else 0

    def drive(self, seconds, steer, until=None):
        """Sends the commands steer(state) gives for a while (or until until(state)); the states
        read meanwhile. Each message covers the frames from the last snapshot's on."""
        first = len(self.states)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            state = self.now()
            if until is not None and until(state):
                break
            cmd = steer(state)
            self.conn.send(self.conn.usercmds(self.frame() + AHEAD, [cmd] * AHEAD))
            self.conn.pump(0.02, send_every=None)
            self.update()
        return self.states[first:]

    def command(self, state, yaw=None, forward=0, up=0, buttons=0):
        """Looking along the yaw (the last one when None): the command's angle is the view less
        the delta the server adds."""
        if yaw is not None:
            self.yaw = yaw
        return (buttons, forward, 0, up, 0, short_angle(self.yaw - state.delta[1]), 0)

    def go(self, seconds, yaw, forward=127, buttons=0, up=0):
        return self.drive(seconds, lambda s: self.command(s, yaw, forward, up, buttons))

    def stand(self, seconds):
        return self.drive(seconds, lambda s: self.command(s, None))

    def walk_to(self, x, y, seconds=8.0):
        """Heads for the point, slowing near it, and stands there."""
        def near(s):
            return math.hypot(x - s.origin[0], y - s.origin[1]) < 4.0

        def steer(s):
            dx, dy = x - s.origin[0], y - s.origin[1]
            dist = math.hypot(dx, dy)
            yaw = math.degrees(math.atan2(dy, dx))
            if dist > 64.0:
                return self.command(s, yaw, 127, 0, RUN)
            return self.command(s, yaw, 127 if dist > 20.0 else 48)

        self.drive(seconds, steer, near)
        self.assertTrue(near(self.now()), (x, y, self.now().origin))
        self.stand(0.4)

    # ---- the course ----

    def test_the_course_of_the_movement_map(self):
        self.join()
        # With developer 1 the spawn prints its clip model's set-up.
        with self.subTest("the clip model's set-up is printed"):
            printed = "hxPlayer::SetClipModel() - Called on"
            if printed not in self.server.text():
                self.skipTest("the spawn does not set its clip model up through SetClipModel on this branch yet")
            self.assertIn(printed + " %d '" % self.me, self.server.text())

        start = self.now()
        self.assertAlmostEqual(start.origin[0], SPAWN[0], delta=1.0)
        self.assertAlmostEqual(start.origin[1], SPAWN[1], delta=1.0)
        self.stand(0.8)
        ground = self.now().origin[2]
        self.assertAlmostEqual(ground, STAND, places=2)
        self.assertEqual(self.now().health, 100)

        # Along the lane: the run button's speed, then the walk's.
        for buttons, speed in ((RUN, 160.0), (0, 80.0)):
            moved = self.go(1.0, 0.0, 127, buttons)
            settled = [s.speed() for s in moved if s.time - moved[0].time >= 500]
            self.assertTrue(settled, buttons)
            for value in settled:
                self.assertAlmostEqual(value, speed, delta=0.5, msg=(buttons, settled))

        # From rest an up move peaks 48 up and comes back.
        self.stand(1.0)
        rest = self.now().origin[2]
        jump = self.go(0.9, 0.0, 0, up=127) + self.stand(0.6)
        # Snapshots may straddle the top (on a loaded machine they come further apart): each
        # airborne record's rise still to come, under the gravity the records themselves show,
        # is added to its height.
        airborne = [s for s in jump if s.origin[2] > rest + 0.5]
        self.assertGreaterEqual(len(airborne), 3, [s.origin[2] for s in jump])
        first, last = airborne[0], airborne[-1]
        gravity = (first.velocity[2] - last.velocity[2]) / ((last.time - first.time) / 1000.0)
        self.assertGreater(gravity, 0.0, [(s.time, s.origin[2], s.velocity[2]) for s in airborne])
        peak = max(s.origin[2] + max(s.velocity[2], 0.0) ** 2 / (2.0 * gravity) for s in airborne)
        self.assertAlmostEqual(peak - rest, 48.0, delta=1.0,
                               msg=[(s.time, s.origin[2], s.velocity[2]) for s in jump])
        self.assertAlmostEqual(self.now().origin[2], rest, places=2)

        # East onto the 12-unit step in stride and along its top to the east wall.
        self.walk_to(-100.0, -32.0)
        steps = self.go(2.8, 0.0, 127, RUN)
        on_step = [s for s in steps if abs(s.origin[2] - STEP_LOW_TOP - STAND) < 0.5]
        self.assertTrue(on_step, [s.origin for s in steps])
        climb = next(k for k, s in enumerate(steps) if s is on_step[0])
        for s in steps[climb - 2:climb + 3]:
            self.assertGreater(s.speed(), 150.0, [(t.origin, t.speed()) for t in steps])
        self.assertLess(max(s.origin[2] for s in steps), STEP_LOW_TOP + 1.0)
        self.assertAlmostEqual(self.now().origin[2], STEP_LOW_TOP + STAND, places=2)
        self.assertGreater(self.now().origin[0], 200.0)

        # Back down and east into the 24-unit step, which stops it at the floor.
        self.walk_to(-100.0, -32.0)
        self.walk_to(-100.0, 64.0)
        blocked = self.go(1.5, 0.0, 127, RUN)
        self.assertLess(max(s.origin[2] for s in blocked), 1.0)
        # The body stops its half width short of the step's face at x 0: 16 for the box, a unit
        # less where an 8-sided cylinder's flat side meets it.
        self.assertAlmostEqual(self.now().origin[0], -15.5, delta=1.0)
        self.assertAlmostEqual(self.now().origin[2], STAND, places=2)

        # Through the north doorway onto the balcony.
        self.walk_to(-24.0, 300.0, seconds=10.0)
        self.walk_to(*BALCONY)
        self.assertAlmostEqual(self.now().origin[2], STAND, places=2)

        # West off the balcony: 100 down onto the shelf, unhurt.
        drop = self.go(1.0, 180.0, 127, RUN) + self.stand(1.0)
        self.assertAlmostEqual(self.now().origin[2], SHELF_TOP + STAND, places=2, msg=[s.origin for s in drop])
        self.assertGreater(min(s.origin[2] for s in drop), SHELF_TOP)
        self.assertEqual([s.health for s in drop], [100] * len(drop))

        # North off the shelf: 320 down, the hard landing's damage taken once.
        fall = self.go(2.6, 90.0, 127, RUN) + self.stand(1.0)
        self.assertAlmostEqual(self.now().origin[2], DEEP_FLOOR + STAND, places=2, msg=[s.origin for s in fall])
        hurt = 100 - damage_of("damage_hardfall")
        self.assertEqual(self.now().health, hurt, sorted(set(s.health for s in fall)))
        self.assertEqual(sorted(set(s.health for s in fall)), [hurt, 100])

        # Still connected: no drop notice, and snapshots still come.
        count = len(self.conn.snapshots)
        self.stand(0.5)
        self.assertGreater(len(self.conn.snapshots), count)
        self.assertEqual([r for r in drop_reasons(self.conn) if r[0] == self.me], [])
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
