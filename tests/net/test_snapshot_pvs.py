"""Snapshots follow the PVS: a client standing in room A of two rooms with no way between them
receives the networked entity of room A and, bound to it, one standing in room B (a bind team is
in view when any member is), never room B's own; on two joined rooms it receives both. The maps
come from the test-map generator, served from a mod folder in the server's home."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from netcase import ConnectCase
from orvan_client import BitReader, _skip_bits

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make_test_maps.py")
MOD = "pvssnap"


def spawn_id_of(snap, number):
    """The 20-bit spawn identifier that opens an entity's body in a snapshot without its base."""
    start, _ = snap["bodies"][number]
    r = BitReader(snap["data"])
    _skip_bits(r, start)
    return r.read_bits(20)


class SnapshotCase(ConnectCase):
    map_name = None

    @classmethod
    def setUpClass(cls):
        cls.server_args = ("+set", "fs_game", MOD, "+set", "net_allowCheats", "1", "+set", "si_map", cls.map_name)
        super().setUpClass()

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_snappvs_")
        subprocess.run([sys.executable, GENERATOR, os.path.join(home.name, "orvan", MOD), "--grid", "2"],
                       check=True, timeout=60)
        return home

    def numbers(self):
        """The entity numbers of the map by name, as "listEntities" prints them."""
        start = len(self.server.text())
        self.server.command("listEntities")
        self.server.command("echo end_of_entity_list")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            text = self.server.text()[start:]
            if re.search(r"\nend_of_entity_list *\n", "\n" + text):
                break
            time.sleep(0.05)
        rows = {}
        for line in text.splitlines():
            found = re.match(r"\s*(\d+): (\S+)\s+(\S+)\s+(\S*)$", line)
            if found:
                rows[found.group(4)] = int(found.group(1))
        return rows

    def received(self, seconds=3):
        """Connects, takes snapshots for a while; the connection and every entity number received."""
        conn = self.connection(4101)
        self.enter(conn)
        conn.pump(seconds, until=lambda: len(conn.snapshots) >= 20)
        seen = set()
        for snap in conn.snapshots:
            seen.update(snap["entities"])
        return conn, seen

    def assertFirstRecordsHaveSpawnIds(self, conn, numbers):
        """In the first snapshot holding it an entity's record is its number and its spawn
        identifier in 20 bits; later ones against that base repeat it with an unchanged bit."""
        for number in numbers:
            snaps = [s for s in conn.snapshots if number in s["entities"]]
            self.assertTrue(snaps, number)
            spawn_id = spawn_id_of(snaps[0], number)
            self.assertTrue(1 <= spawn_id < (1 << 20), (number, spawn_id))
            for snap in snaps[1:]:
                start, _ = snap["bodies"][number]
                r = BitReader(snap["data"])
                _skip_bits(r, start)
                first = r.read_bits(1)
                r = BitReader(snap["data"])
                _skip_bits(r, start)
                self.assertTrue(first == 0 or r.read_bits(20) == spawn_id, (number, snap["sequence"]))


class UnjoinedRooms(SnapshotCase):
    map_name = "pvs/apart"

    def test_only_room_a_and_what_is_bound_to_it_are_sent(self):
        rows = self.numbers()
        for name in ("sync_a", "sync_b", "bound_b"):
            self.assertIn(name, rows, self.server.text()[-3000:])
        conn, seen = self.received()
        self.assertIn(rows["sync_a"], seen)
        self.assertIn(rows["bound_b"], seen)
        self.assertNotIn(rows["sync_b"], seen)
        self.assertFirstRecordsHaveSpawnIds(conn, [rows["sync_a"], rows["bound_b"]])

        # The first snapshot's PVS against none: room A's map entities, the bound one of room B,
        # not room B's own.
        words = conn.snapshots[0]["pvsWords"]

        def marked(number):
            return (words.get(number >> 5, 0) >> (number & 31)) & 1 == 1

        spots = [number for name, number in rows.items() if name.startswith("spawn_a_")]
        self.assertEqual(len(spots), 4, rows)
        for number in spots + [rows["sync_a"], rows["bound_b"]]:
            self.assertTrue(marked(number), (number, words))
        self.assertFalse(marked(rows["sync_b"]), words)


class JoinedRooms(SnapshotCase):
    map_name = "pvs/joined"

    def test_both_rooms_are_sent(self):
        rows = self.numbers()
        conn, seen = self.received()
        self.assertIn(rows["sync_a"], seen)
        self.assertIn(rows["sync_b"], seen)
        self.assertFirstRecordsHaveSpawnIds(conn, [rows["sync_a"], rows["sync_b"]])


if __name__ == "__main__":
    unittest.main()
