"""A joined client's player leaves the spectators within a second and stands at a deathmatch spot
(5 units above it, facing the spot's way) with full health and the first weapon slot asked for;
impulses 14 and 15 sent as entity event 5 cycle the slot asked for, each acknowledged with
message 38, and the next snapshots carry it."""

import time
import unittest

from netcase import ConnectCase
from orvan_client import CLIENT_REL_GAME, SERVER_REL_GAME, BitWriter
from test_player_snapshot import AHEAD, FrozenAck, decode, float_of, kept

GAMEMSG_ENTITY_EVENT = 18
GAMEMSG_EVENT_ACK = 38
PLAYER_EVENT_IMPULSE = 5
GENTITYNUM_BITS = 12

# The box room's spots (a deathmatch chooses among the team spots too) and the way they face.
SPOTS = [((-128.0, 0.0, 1.0), 0.0), ((128.0, 0.0, 1.0), 180.0), ((0.0, -128.0, 1.0), 90.0),
         ((0.0, 128.0, 1.0), -90.0), ((-192.0, -192.0, 1.0), 45.0), ((-192.0, 192.0, 1.0), -45.0),
         ((192.0, -192.0, 1.0), 135.0), ((192.0, 192.0, 1.0), -135.0)]


def history(conn, frozen):
    """For a record that does not read: the sequence the acknowledgement was held at and, for
    each snapshot the connection read up to then, its sequence, the snapshot the server had applied
    when it wrote it, its record numbers and body lengths, which tell whether the server could hold
    a base the reader never had."""
    rows = [(s["sequence"], s.get("applied"), s["entities"], [s["bodies"][n][1] for n in s["entities"]])
            for s in conn.snapshots[:24]]
    return "; acknowledgement held at %r; snapshots %r" % (frozen.sequence, rows)


def yaw_close(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0) < 0.01


class PlayerSpawnTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM")

    def drive(self, conn, seconds, until=None):
        """Idle commands for the frames from the last snapshot's on, for a while or until."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + AHEAD, [(0, 0, 0, 0, 0, 0, 0)] * AHEAD))
            conn.pump(0.02, send_every=None)
            if until is not None and until():
                return True
        return until() if until is not None else True

    def records(self, conn, first=0):
        """(snapshot, decoded record) of the client's own player from snapshot first on; every
        record after the acknowledged first one is written against it."""
        if self.base is None:
            start = next((s for s in conn.snapshots if s["sequence"] == self.frozen.sequence), None)
            if start is None:
                return []
            self.base = decode(start, conn.client_num)
            if self.base is None:
                self.assertIsNotNone(self.base, "the first record does not read through: " +
                                     kept(start, conn.client_num) + history(conn, self.frozen))
        out = []
        for snap in conn.snapshots[first:]:
            if conn.client_num not in snap["entities"]:
                # Against the acknowledged record, a record the same as it is left out.
                if snap["sequence"] > self.frozen.sequence:
                    out.append((snap, self.base))
                continue
            if snap["sequence"] <= self.frozen.sequence:
                values = decode(snap, conn.client_num)
            else:
                values = decode(snap, conn.client_num, self.base, [self.base["defBits"]])
                if values is None:
                    # Until the server has the acknowledgement a record comes whole.
                    values = decode(snap, conn.client_num, None, [self.base["defBits"]])
            if values is None:
                self.assertIsNotNone(values, "a record that does not read through: " +
                                     kept(snap, conn.client_num, self.base) + history(conn, self.frozen))
            out.append((snap, values))
        return out

    def impulse(self, conn, spawn_id, impulse):
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_ENTITY_EVENT)
        w.write_i32((spawn_id << GENTITYNUM_BITS) | conn.client_num)
        w.write_u8(PLAYER_EVENT_IMPULSE)
        w.write_i32(conn.snapshots[-1]["gameTime"])
        w.write_u8(1)
        w.write_u8(impulse)
        conn.channel.queue_reliable(w.bytes())

    def acks(self, conn):
        out = []
        for r in conn.reliables(SERVER_REL_GAME):
            if r.bits_left() >= 40 and r.read_u8() == GAMEMSG_EVENT_ACK:
                out.append(r.read_i32())
        return out

    def test_joins_play_at_a_spot_and_cycles_weapons(self):
        conn = self.connection(5301)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)
        entered = time.monotonic()

        def in_play():
            recs = self.records(conn, max(len(conn.snapshots) - 3, 0))
            return any(self.at_spot(values) for _, values in recs)

        self.assertTrue(self.drive(conn, 1.0, in_play), "still a spectator after a second:\n" +
                        self.server.text()[-2000:])
        self.assertLess(time.monotonic() - entered, 1.5)
        snap, player = next((s, v) for s, v in reversed(self.records(conn)) if self.at_spot(v))
        self.assertEqual(player["health"], 100)
        self.assertEqual(player["followed"], conn.client_num)
        self.assertEqual(player["idealWeapon"], 0)
        # Facing the spot's way: with the command's angles at zero the delta is the view.
        spot = self.at_spot(player)
        self.assertTrue(yaw_close(float_of(player["angle1"]), spot[1]), (float_of(player["angle1"]), spot))

        # Cycling forward and back over the four weapons of the definition (gauntlet, machinegun,
        # shotgun, blaster); each request is acknowledged and the next snapshots follow it.
        spawn_id = player["spawnId"]
        for impulse, expected in ((14, 1), (14, 2), (14, 3), (14, 0), (15, 3), (15, 2)):
            before = len(self.acks(conn))
            first = len(conn.snapshots)
            self.impulse(conn, spawn_id, impulse)

            def followed():
                recs = self.records(conn, first)
                return len(self.acks(conn)) > before and recs and recs[-1][1]["idealWeapon"] == expected

            self.assertTrue(self.drive(conn, 2.0, followed),
                            "impulse %d: %r" % (impulse, [v["idealWeapon"] for _, v in self.records(conn, first)]))
        # An impulse without a row changes nothing.
        self.impulse(conn, spawn_id, 255)
        first = len(conn.snapshots)
        self.drive(conn, 0.3)
        self.assertTrue(all(v["idealWeapon"] == 2 for _, v in self.records(conn, first)))
        self.assertNotIn("value overflow", self.server.text())

    def at_spot(self, values):
        """The spot the record stands at (5 above it, or fallen onto the floor below), or None."""
        origin = [float_of(values["origin%d" % i]) for i in range(3)]
        for (x, y, z), yaw in SPOTS:
            if abs(origin[0] - x) < 1e-3 and abs(origin[1] - y) < 1e-3 and 0.0 <= origin[2] <= z + 5.0 + 1e-3:
                return (x, y, z), yaw
        return None


if __name__ == "__main__":
    unittest.main()
