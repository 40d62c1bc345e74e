"""Shared set-up of the fight scenarios: two test connections in play as fighters, the one
holding a weapon of its slot and facing the other, and the trigger held while the fight goes on."""

import math
import time

import test_player_spawn as spawn
from netcase import SCORE_BITS, ConnectCase, kill_lines  # noqa: F401  (SCORE_BITS: the fights take it from here)
from orvan_client import to_signed
from test_player_snapshot import AHEAD, FrozenAck, float_of

BUTTON_ATTACK = 1


class Fighter:
    """One client's connection with its own player's records read against the frozen first one,
    and the command it sends every frame."""

    def __init__(self, case, conn):
        self.case = case
        self.conn = conn
        self.frozen = FrozenAck(conn)
        self.base = None
        self.cmd = (0, 0, 0, 0, 0, 0, 0)

    def assertIsNotNone(self, value, msg):
        # The spawn case's record reader asks this of whoever holds the records.
        self.case.assertIsNotNone(value, msg)

    def records(self, first=0):
        """The client's own player's records from snapshot first on (the spawn case's reading)."""
        return [values for _, values in spawn.PlayerSpawnTest.records(self, self.conn, first)]

    def latest(self):
        recs = self.records(max(len(self.conn.snapshots) - 3, 0))
        return recs[-1] if recs else None

    def kill_lines(self):
        return kill_lines(self.conn)


def origin_of(values):
    return [float_of(values["origin%d" % i]) for i in range(3)]


def command_angle(degrees):
    return to_signed(int(round(degrees * 65536.0 / 360.0)), 16)


class FightCase(ConnectCase):
    """A server of its own for each class of fights; the class sets its server arguments."""

    at_spot = spawn.PlayerSpawnTest.at_spot
    impulse = spawn.PlayerSpawnTest.impulse

    def drive(self, fighters, seconds, until=None):
        """Every fighter sends its command for the frames from its last snapshot's on."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for f in fighters:
                frame = f.conn.snapshots[-1]["gameFrame"] if f.conn.snapshots else 0
                f.conn.send(f.conn.usercmds(frame + AHEAD, [f.cmd] * AHEAD))
                f.conn.pump(0.01, send_every=None)
            if until is not None and until():
                return True
        return until() if until is not None else True

    def armed_and_facing(self, ids, slot, pitch=0.0, user_infos=(), settle=0.3):
        """Two fighters in play, A holding the weapon of the slot, facing B and looking down by
        pitch (or by pitch(A's origin, B's origin), where the aim depends on where they stand).
        Each of user_infos (one a fighter, in order) is queued as its user info first."""
        a = Fighter(self, self.connection(ids[0]))
        b = Fighter(self, self.connection(ids[1], client=self.new_client()))
        self.enter(a.conn)
        self.enter(b.conn)
        both = [a, b]
        for fighter, info in zip(both, user_infos):
            fighter.conn.channel.queue_reliable(info)

        def in_play(f):
            v = f.latest()
            return v is not None and self.at_spot(v) is not None and v["health"] == 100 and v["hasWeapon"] == 1

        self.assertTrue(self.drive(both, 30.0, lambda: in_play(a) and in_play(b)),
                        "not both in play:\n" + self.server.text()[-2000:])
        self.check_in_play(a, b)

        first = len(a.conn.snapshots)
        self.impulse(a.conn, a.latest()["spawnId"], slot)

        def holds_it():
            recs = a.records(first)
            return bool(recs) and recs[-1]["idealWeapon"] == slot and recs[-1]["hasWeapon"] == 1

        self.assertTrue(self.drive(both, 20.0, holds_it),
                        "(ideal weapon, has weapon, health) %r\n%s" % (
                            [(v["idealWeapon"], v["hasWeapon"], v["health"]) for v in a.records(first)],
                            self.server.text()[-3000:]))

        # Face B: the view is the command's angles plus the record's delta angles.
        mine, theirs = a.latest(), b.latest()
        here, there = origin_of(mine), origin_of(theirs)
        yaw = math.degrees(math.atan2(there[1] - here[1], there[0] - here[0]))
        if callable(pitch):
            pitch = pitch(here, there)
        a.cmd = (0, 0, 0, 0, command_angle(pitch - float_of(mine["angle0"])),
                 command_angle(yaw - float_of(mine["angle1"])), 0)
        # The aim settles over game time, not wall time: a loaded server runs fewer frames a second.
        since = max(f.conn.snapshots[-1]["gameTime"] for f in both)
        self.drive(both, 30.0 + 20.0 * settle,
                   lambda: all(f.conn.snapshots[-1]["gameTime"] >= since + 1000.0 * settle for f in both))
        return a, b, both

    def check_in_play(self, a, b):
        """What a class checks of its two fighters once both are in play, before A arms."""

    def fire(self, shooter, fighters, seconds, until):
        """The shooter holds attack while the fighters are driven until `until` holds (at most
        seconds), then lets go; whether it held."""
        shooter.cmd = (BUTTON_ATTACK,) + shooter.cmd[1:]
        try:
            return self.drive(fighters, seconds, until)
        finally:
            shooter.cmd = (0,) + shooter.cmd[1:]
