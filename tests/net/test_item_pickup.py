"""An armor shard on the running server: the box room of a test mod has a deathmatch spot with an
armor shard ("respawn" "1") lying on it. The joined client's player, standing there, takes the
shard: its armor rises by 5, and the client's snapshots carry the unreliable item event 5 whose
8 bits are its own entity number. About a second later the shard is back and the next pickup
adds 5 again. "listEntities" lists the shard as an hxItem.

A second server splits the room into two areas with no portal between them, a spot in each, the
shard on the first: of two clients, the one in the other area never hears of the pickups nor gets
the shard's state."""

import os
import re
import struct
import sys
import tempfile
import time
import unittest

import test_player_spawn as spawn
from netcase import ConnectCase
from test_player_snapshot import FrozenAck

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import mapgen  # noqa: E402  (map entities)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)

MOD = "itemtest"
UNRELIABLE_EVENT = 0
ITEM_EVENT_PICKUP = 5
GENTITYNUM_BITS = 12

ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1")],
    [("classname", "item_armor_shard"), ("name", "shard"), ("origin", "0 0 1"), ("respawn", "1")],
]


def write_box_room_mod(home, mod, entities, defs=None, proc=None):
    """A mod of the given name whose map of the same name is the box room with the entities; its
    compiled map is the box room's unless another is given, and defs go to its own .def file."""
    root = os.path.join(home, "orvan", mod)
    os.makedirs(os.path.join(root, "maps"))
    if defs is not None:
        os.makedirs(os.path.join(root, "def"))
        with open(os.path.join(root, "def", mod + ".def"), "w", newline="\n") as out:
            out.write(defs)
    lines = ["Version 3"]
    for index, pairs in enumerate([[("classname", "worldspawn")]] + entities):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    with open(os.path.join(root, "maps", mod + ".map"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    with open(os.path.join(root, "maps", mod + ".proc"), "w", newline="\n") as out:
        out.write(proc if proc is not None else make_boxroom_proc.proc_text())


def write_mod(home):
    write_box_room_mod(home, MOD, ENTITIES)


def unreliable_events(snap):
    """(spawn id, event, payload bytes) of the entity events queued in one snapshot; each queued
    message is a 16-bit little-endian length and its bytes."""
    data = snap.get("unreliable", b"")
    out = []
    pos = 0
    while pos + 2 <= len(data):
        length = data[pos] | (data[pos + 1] << 8)
        body = data[pos + 2:pos + 2 + length]
        pos += 2 + length
        if len(body) >= 6 and body[0] == UNRELIABLE_EVENT:
            out.append((struct.unpack("<I", body[1:5])[0], body[5], body[6:]))
    return out


class ItemPickupTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", MOD,
                                             "+set", "si_map", "itemtest", "+set", "net_allowCheats", "1")

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_item_")
        write_mod(home.name)
        return home

    def test_standing_on_a_shard_takes_it_again_after_its_respawn(self):
        conn = self.connection(5401)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def armors():
            return [v["armor"] for _, v in self.records(conn)]

        self.assertTrue(self.drive(conn, 8.0, lambda: any(a >= 10 for a in armors())),
                        "armor %r\n%s" % (sorted(set(armors())), self.server.text()[-2000:]))
        seen = sorted(set(armors()))
        # Each pickup adds exactly 5.
        self.assertIn(5, seen)
        self.assertIn(10, seen)
        self.assertTrue(all(a % 5 == 0 for a in seen), seen)

        pickups = [e for s in conn.snapshots for e in unreliable_events(s) if e[1] == ITEM_EVENT_PICKUP]
        self.assertGreaterEqual(len(pickups), 2, pickups)
        for _, _, payload in pickups:
            self.assertEqual(payload[:1], bytes([conn.client_num]))
        self.assertEqual(len({spawn_id for spawn_id, _, _ in pickups}), 1, pickups)

        listing = self.output_of("listEntities")
        self.assertTrue(re.search(r"item_armor_shard\s+hxItem\s", listing), listing)


HEALTH_MOD = "itemhealth"
HEALTH_ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1")],
    [("classname", "item_health_small"), ("name", "medkit"), ("origin", "0 0 1"), ("respawn", "1")],
    # Hurts once on arrival, then not for ten minutes.
    [("classname", "trigger_hurt"), ("name", "hurt"), ("origin", "0 0 32"), ("mins", "-32 -32 -32"),
     ("maxs", "32 32 32"), ("def_damage", "damage_itemhealth"), ("delay", "600")],
]
HEALTH_DEFS = """entityDef damage_itemhealth
{
	"damage"	"40"
}
"""


def write_health_mod(home):
    write_box_room_mod(home, HEALTH_MOD, HEALTH_ENTITIES, defs=HEALTH_DEFS)


class HealthItemTest(ConnectCase):
    """A small health (25, "respawn" "1") on the spot, inside a hurt trigger that deals 40 once:
    the player comes down to 60, the health takes it to 85 and, back a second later, to the
    player's limit of 100 and no further; at full health it is left where it lies."""
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", HEALTH_MOD,
                                             "+set", "si_map", HEALTH_MOD)

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_itemhealth_")
        write_health_mod(home.name)
        return home

    def test_a_health_item_heals_up_to_the_limit_and_is_left_at_full_health(self):
        conn = self.connection(5421)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def healths():
            return [v["health"] for _, v in self.records(conn)]

        self.assertTrue(self.drive(conn, 10.0, lambda: len(pickups(conn)) >= 2 and healths()[-1] == 100),
                        "health %r %r\n%s" % (sorted(set(healths())), pickups(conn), self.server.text()[-2000:]))
        # Full health: the medkit, back again, stays.
        self.drive(conn, 3.0)
        self.assertEqual(len(pickups(conn)), 2, pickups(conn))
        seen = sorted(set(healths()))
        self.assertEqual(max(seen), 100, seen)
        self.assertTrue(set(seen) <= {60, 85, 100}, seen)
        self.assertIn(85, seen)
        self.assertEqual(healths()[-1], 100)


ARMOR_MOD = "itemarmor"
ARMOR_ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1")],
    [("classname", "item_armor_small"), ("name", "vest"), ("origin", "0 0 1"), ("respawn", "0.25")],
]


def write_armor_mod(home):
    write_box_room_mod(home, ARMOR_MOD, ARMOR_ENTITIES)


class ArmorItemTest(ConnectCase):
    """A small armour (25, back every quarter second) on the spot: a match doubles the player's
    "maxarmor" of 100, so eight pickups take the player to 200 and no further; above 100 the
    armour wears off a point a second, and the next pickup tops it up to 200 again."""
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", ARMOR_MOD,
                                             "+set", "si_map", ARMOR_MOD)

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_itemarmor_")
        write_armor_mod(home.name)
        return home

    def test_armor_items_fill_a_player_to_twice_its_limit_and_top_up_what_wears_off(self):
        conn = self.connection(5431)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def armors():
            return [v["armor"] for _, v in self.records(conn)]

        self.assertTrue(self.drive(conn, 10.0, lambda: 200 in armors()),
                        "armor %r\n%s" % (sorted(set(armors())), self.server.text()[-2000:]))
        at_full = len(pickups(conn))
        # Above "maxarmor" the armour wears off a point a second, and the vest, back long since,
        # tops it up again at once (so a snapshot seldom shows the 199 between).
        self.drive(conn, 3.5)
        steps = [a for i, a in enumerate(armors()) if a != 0 and (i == 0 or a != armors()[i - 1])]
        self.assertEqual(steps[:8], list(range(25, 201, 25)))
        self.assertLessEqual(set(steps[8:]), {199, 200}, steps)
        self.assertGreaterEqual(at_full, 8)
        self.assertGreater(len(pickups(conn)), at_full, steps)


QUAD_MOD = "itemquad"
QUAD_ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1")],
    [("classname", "powerup_quad"), ("name", "quad"), ("origin", "0 0 1"), ("time", "2")],
]


def write_quad_mod(home):
    write_box_room_mod(home, QUAD_MOD, QUAD_ENTITIES)


class PowerupItemTest(ConnectCase):
    """A quad damage of two seconds ("time" "2"; it comes back only after its "respawn" of 120)
    on the spot: the player holds quad damage, kind 0, until two seconds after the pickup, and
    takes it once."""
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", QUAD_MOD,
                                             "+set", "si_map", QUAD_MOD)

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_itemquad_")
        write_quad_mod(home.name)
        return home

    def test_a_quad_lasts_its_time_and_waits_for_its_respawn(self):
        conn = self.connection(5441)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def held():
            return [(sn["gameTime"], v["private"]["powerups"] & 1, v["private"]["powerupEnd0"])
                    for sn, v in self.records(conn) if v["private"] is not None]

        self.assertTrue(self.drive(conn, 8.0, lambda: pickups(conn) and any(q for _, q, _ in held())),
                        "%r\n%s" % (held()[-5:], self.server.text()[-2000:]))
        self.assertTrue(self.drive(conn, 5.0, lambda: held()[-1][1] == 0), held()[-5:])
        self.drive(conn, 1.0)
        with_quad = [(t, end) for t, q, end in held() if q]
        # One end time, two seconds on from the snapshot that first showed the quad (which
        # follows the pickup by at most a frame or two); gone by then.
        ends = {end for _, end in with_quad}
        self.assertEqual(len(ends), 1, ends)
        end = ends.pop()
        self.assertGreater(end, with_quad[0][0])
        self.assertLessEqual(end, with_quad[0][0] + 2000)
        self.assertGreaterEqual(with_quad[-1][0], end - 200)
        self.assertTrue(all(t >= end - 16 for t, q, _ in held() if not q and t > with_quad[0][0]), held())
        self.assertEqual(len(pickups(conn)), 1, pickups(conn))


HASTE_MOD = "itemhaste"
HASTE_ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1")],
    [("classname", "powerup_haste"), ("name", "haste"), ("origin", "0 0 1")],
]
HASTE_BIT = 1 << 1


class PowerupDropTest(ConnectCase):
    """A haste on the spot: the player takes it (kind 1), and killed from the server's console
    drops it where it fell, an item of its own beside the taken one that waits for its respawn."""
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", HASTE_MOD,
                                             "+set", "si_map", HASTE_MOD, "+set", "net_allowCheats", "1")

    drive = spawn.PlayerSpawnTest.drive
    records = spawn.PlayerSpawnTest.records

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_itemhaste_")
        write_box_room_mod(home.name, HASTE_MOD, HASTE_ENTITIES)
        return home

    def test_a_killed_holder_drops_its_haste_for_anyone_to_take(self):
        conn = self.connection(5451)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def held():
            return [v["private"]["powerups"] & HASTE_BIT for _, v in self.records(conn) if v["private"] is not None]

        self.assertTrue(self.drive(conn, 8.0, lambda: any(held())), self.server.text()[-2000:])
        start = len(self.server.text())
        self.server.command("kill %d" % conn.client_num)
        self.assertTrue(self.drive(conn, 5.0, lambda: held()[-1] == 0), self.server.text()[-2000:])
        listing = self.output_of("listEntities")
        hastes = [line for line in listing.splitlines() if re.search(r"powerup_haste\s+hxItemPowerup\b", line)]
        self.assertEqual(len(hastes), 2, listing)
        self.assertNotIn("failed to drop powerup", self.server.text()[start:])


PVS_MOD = "itempvs"
QUARTER = make_boxroom_map.HALF_WIDTH // 2
PVS_ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "near"), ("origin", "%d 0 1" % -QUARTER)],
    [("classname", "info_player_deathmatch"), ("name", "far"), ("origin", "%d 0 1" % QUARTER)],
    [("classname", "item_armor_shard"), ("name", "shard"), ("origin", "%d 0 1" % -QUARTER), ("respawn", "1")],
]


def two_area_proc_text():
    """The box room's compiled map cut at x = 0 into two areas that no portal joins, so neither
    half is in the other's PVS."""
    h, z = make_boxroom_map.HALF_WIDTH, make_boxroom_map.HEIGHT
    crc = mapgen.geometry_crc(make_boxroom_map.room_brushes())
    sections = [make_boxroom_proc.area_model(), mapgen.portals_lines(2, []),
                mapgen.area_tree([((-h, -h, 0), (0, h, z)), ((0, -h, 0), (h, h, z))]),
                mapgen.named_model_lines(make_boxroom_map.PANEL_MODEL, make_boxroom_map.panel_faces())]
    return "\n".join(mapgen.proc_lines(crc, sections)) + "\n"


def write_pvs_mod(home):
    write_box_room_mod(home, PVS_MOD, PVS_ENTITIES, proc=two_area_proc_text())


def pickups(conn):
    return [e for s in conn.snapshots for e in unreliable_events(s) if e[1] == ITEM_EVENT_PICKUP]


class ItemPickupPVSTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", PVS_MOD,
                                             "+set", "si_map", PVS_MOD)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_itempvs_")
        write_pvs_mod(home.name)
        return home

    def drive(self, conns, seconds, until=None):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for conn in conns:
                frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
                conn.send(conn.usercmds(frame + spawn.AHEAD, [(0, 0, 0, 0, 0, 0, 0)] * spawn.AHEAD))
                conn.pump(0.01, send_every=None)
            if until is not None and until():
                return True
        return until() if until is not None else True

    def test_a_client_in_another_area_gets_no_pickup_event_nor_item_state(self):
        a = self.connection(5411)
        b = self.connection(5412, client=self.new_client())
        self.enter(a)
        self.enter(b)
        both = [a, b]
        # The spots are taken one each: a spot held by a player is passed over.
        self.assertTrue(self.drive(both, 8.0, lambda: any(pickups(c) for c in both)),
                        self.server.text()[-2000:])
        picker, other = (a, b) if pickups(a) else (b, a)
        # The shard comes back after a second and is taken again, still heard only in its area.
        self.assertTrue(self.drive(both, 4.0, lambda: len(pickups(picker)) >= 2), pickups(picker))
        for _, _, payload in pickups(picker):
            self.assertEqual(payload[:1], bytes([picker.client_num]))
        self.assertEqual(pickups(other), [])

        shard = pickups(picker)[0][0] & ((1 << GENTITYNUM_BITS) - 1)
        self.assertTrue(any(shard in s["entities"] for s in picker.snapshots))
        self.assertFalse(any(shard in s["entities"] for s in other.snapshots),
                         "the shard's state reached the client that cannot see it")


if __name__ == "__main__":
    unittest.main()
