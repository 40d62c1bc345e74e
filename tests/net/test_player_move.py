"""Players move on the server from their user commands: in the box room a joined player falls onto
the floor from its spot and stands, and a standing player's record is left out of the snapshots
(nothing changed); forward with the run button puts it in nearly every snapshot, releasing it stops
the player within a second, held forward it reaches a wall and stops there, and another client
sees its record exactly while it moves. Records are found by their check values."""

import struct
import time
import unittest

from netcase import ConnectCase
from orvan_client import BitReader, _skip_bits

RUN = 0x02
AHEAD = 12  # frames each command message covers


# The box room's deathmatch and team spots, 1 unit above its floor.
SPOTS = [(-128.0, 0.0), (128.0, 0.0), (0.0, -128.0), (0.0, 128.0),
         (-192.0, -192.0), (-192.0, 192.0), (192.0, -192.0), (192.0, 192.0)]


def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]


def first_origin(snap, number):
    """The origin in a player's first record (no base): after its 20-bit spawn identifier and
    its definition index, whose width the client does not know, so the one that puts the player
    above a spawn spot is taken."""
    start, _ = snap["bodies"][number]
    for width in range(1, 17):
        r = BitReader(snap["data"])
        _skip_bits(r, start + 20 + width)
        origin = [float_of(r.read_bits(32)) for _ in range(3)]
        if any(abs(origin[0] - x) < 1e-3 and abs(origin[1] - y) < 1e-3 for x, y in SPOTS):
            return origin
    return None


def command(forward=0, buttons=0, right=0):
    # (buttons, forward, right, up, pitch, yaw, roll): looking along +x, right is -y.
    return (buttons, forward, right, 0, 0, 0, 0)


class PlayerMoveTest(ConnectCase):
    # A deathmatch, whose spawn spots the players start at.
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM")

    def drive(self, conn, seconds, cmd, others=()):
        """Sends the command for a while, reading every connection; the snapshots conn received
        meanwhile. Each message covers the frames from the last snapshot's on, so that the server
        has the command for the frames it runs next."""
        first = len(conn.snapshots)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + AHEAD, [cmd] * AHEAD))
            conn.pump(0.02, send_every=None)
            for other in others:
                other.pump(0.02)
        return conn.snapshots[first:]

    def present(self, snaps, number):
        return [number in s["entities"] for s in snaps]

    def test_a_player_falls_walks_stops_and_is_seen(self):
        conn = self.connection(5101)
        self.enter(conn)
        me = conn.client_num

        # It falls the unit from its spot, stands, and is then left out.
        settle = self.drive(conn, 1.5, command())
        self.assertTrue(any(self.present(conn.snapshots, me)), "never sent")
        first = next(s for s in conn.snapshots if me in s["entities"])
        origin = first_origin(first, me)
        self.assertIsNotNone(origin)
        # Placed 5 units above its spot (which is 1 above the floor), falling to the floor a
        # quarter unit up, where sweeps stop.
        self.assertGreaterEqual(origin[2], 0.25 - 1e-3)
        self.assertLessEqual(origin[2], 6.0 + 1e-3)
        self.assertFalse(any(self.present(settle[-10:], me)), self.present(settle, me))

        # Running towards the middle and back so that no wall is reached: in nearly every snapshot.
        inward = -127 if origin[0] > 0 else 127
        run = self.drive(conn, 0.6, command(inward, RUN)) + self.drive(conn, 0.6, command(-inward, RUN))
        run = run[3:]
        seen = self.present(run, me)
        self.assertGreater(len(run), 6)
        self.assertGreaterEqual(sum(seen), 0.8 * len(seen), seen)

        # Released, it stops within a second.
        stop = self.drive(conn, 1.5, command())
        times = [s["gameTime"] for s in stop]
        late = [me in s["entities"] for s, t in zip(stop, times) if t - times[0] >= 1000]
        self.assertTrue(late)
        self.assertFalse(any(late), late)

        # Held forward it reaches the wall and stops there, the command still held.
        wall = self.drive(conn, 5.0, command(127, RUN))
        self.assertTrue(any(self.present(wall[:10], me)))
        self.assertFalse(any(self.present(wall[-10:], me)), self.present(wall, me))

        # A second client sees the first one's record while it moves along the wall towards the
        # middle, and not once it stands. No spawn spot is that near the wall, so the second
        # client's player is never in the way.
        watcher = self.connection(5102, client=self.new_client())
        self.enter(watcher)
        self.drive(conn, 1.0, command(), others=(watcher,))
        before = len(watcher.snapshots)
        self.drive(conn, 1.0, command(buttons=RUN, right=127 if origin[1] > 0 else -127), others=(watcher,))
        moving = watcher.snapshots[before:][3:]
        self.assertTrue(moving)
        self.assertGreaterEqual(sum(self.present(moving, me)), 0.7 * len(moving), self.present(moving, me))
        before = len(watcher.snapshots)
        self.drive(conn, 2.0, command(), others=(watcher,))
        standing = watcher.snapshots[before:]
        self.assertTrue(standing)
        self.assertFalse(any(self.present(standing[-10:], me)), self.present(standing, me))


if __name__ == "__main__":
    unittest.main()
