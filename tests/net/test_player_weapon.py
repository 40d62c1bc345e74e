"""A joined client's player comes into play holding the weapon of its first slot: the server lists
the player and its two weapon entities, and the snapshot carries the weapon-present bit with the
first slot asked for; impulse 1 sent as entity event 5 switches to the second slot, acknowledged
with message 38, and the player still holds a weapon after the switch."""

import re
import unittest

from test_player_snapshot import FrozenAck
import test_player_spawn


class PlayerWeaponTest(test_player_spawn.PlayerSpawnTest):
    # The entity listing is a cheat in a match.
    server_args = test_player_spawn.PlayerSpawnTest.server_args + ("+set", "net_allowCheats", "1")

    def entity_rows(self):
        rows = {}
        self.listing = self.output_of("listEntities")
        for line in self.listing.splitlines():
            found = re.match(r"\s*(\d+): (\S+)\s+(\S+)\s+(\S*)$", line)
            if found:
                rows[int(found.group(1))] = found.group(2, 3, 4)
        return rows

    def test_holds_the_first_weapon_and_switches_by_impulse(self):
        conn = self.connection(5401)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def armed():
            recs = self.records(conn, max(len(conn.snapshots) - 3, 0))
            return any(self.at_spot(v) and v["hasWeapon"] == 1 for _, v in recs)

        self.assertTrue(self.drive(conn, 2.0, armed), "no weapon in hand after two seconds:\n" +
                        self.server.text()[-2000:])
        _, player = next((s, v) for s, v in reversed(self.records(conn)) if v["hasWeapon"] == 1)
        self.assertEqual(player["idealWeapon"], 0)
        self.assertEqual(player["noWeapon"], 0)

        rows = self.entity_rows()
        me = conn.client_num
        self.assertEqual(rows.get(me, (None, None, None))[1], "hxPlayer", self.listing)
        name = rows[me][2]
        classes = {row[2]: row[1] for row in rows.values()}
        self.assertEqual(classes.get(name + "_weapon"), "wzViewWeapon", rows)
        self.assertEqual(classes.get(name + "_weapon_world"), "hxAnimatedEntity", rows)

        spawn_id = player["spawnId"]
        before = len(self.acks(conn))
        first = len(conn.snapshots)
        self.impulse(conn, spawn_id, 1)

        def switched():
            recs = self.records(conn, first)
            return (len(self.acks(conn)) > before and recs and recs[-1][1]["idealWeapon"] == 1 and
                    recs[-1][1]["hasWeapon"] == 1)

        self.assertTrue(self.drive(conn, 2.0, switched),
                        "impulse 1: %r" % [(v["idealWeapon"], v["hasWeapon"]) for _, v in self.records(conn, first)])
        # Both weapon entities stay with the player across the switch: no second pair is made.
        rows = self.entity_rows()
        names = [row[2] for row in rows.values()]
        self.assertEqual(names.count(name + "_weapon"), 1, rows)
        self.assertEqual(names.count(name + "_weapon_world"), 1, rows)
        self.assertNotIn("Invalid weapon class", self.server.text())

    # The cycling of the base class runs in its own scenario.
    test_joins_play_at_a_spot_and_cycles_weapons = None


if __name__ == "__main__":
    unittest.main()
