"""Weapons dropped in a deathmatch: A, holding the shotgun, throws it by hand (the drop weapon game
message); the shotgun leaves A's weapons with its shells, A's hand goes on to the next weapon,
and the item lies ahead of A, where A walks over it and has the shotgun back with the item's
shells. Killed holding the shotgun, A leaves it by the body for B, who walks over the place and
takes the item's shells."""

import math
import re
import unittest

from fightcase import FightCase, command_angle, origin_of
from orvan_client import CLIENT_REL_GAME, BitWriter
from test_player_snapshot import float_of
from test_weapon_splash import block, key_of

GAMEMSG_DROP_WEAPON = 6
SHOTGUN_SLOT = 2
SHELLS = 1  # the "ammo_shells" type
FORWARD = 127


class WeaponDropTest(FightCase):
    # No warmup: its end restarts the map, and every player with it, in the middle of a test.
    server_args = FightCase.server_args + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                           "+set", "net_allowCheats", "1")
    server_timeout = 120

    def item_shells(self):
        return int(key_of(block("items.def", "item_weapon_shotgun"), "inv_start_ammo_shells"))

    def dropped_items(self):
        return re.findall(r"item_weapon_shotgun\s+hxItem\s", self.output_of("listEntities"))

    def face(self, fighter, target, forward=0):
        """The fighter's command that looks level at the point and runs at it by forward."""
        mine = fighter.latest()
        here = origin_of(mine)
        yaw = math.degrees(math.atan2(target[1] - here[1], target[0] - here[0]))
        fighter.cmd = (0, forward, 0, 0, command_angle(-float_of(mine["angle0"])),
                       command_angle(yaw - float_of(mine["angle1"])), 0)

    def test_a_weapon_thrown_by_hand_leaves_the_inventory_and_is_taken_back(self):
        a, b, both = self.armed_and_facing((5901, 5902), SHOTGUN_SLOT)
        # The other case's items may still lie about (a dropped weapon lasts 20 s).
        before = len(self.dropped_items())
        first = len(a.conn.snapshots)
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_DROP_WEAPON)
        a.conn.channel.queue_reliable(w.bytes())

        def thrown():
            v = a.latest()
            return v["weapons"] & (1 << SHOTGUN_SLOT) == 0 and v["idealWeapon"] != SHOTGUN_SLOT

        self.assertTrue(self.drive(both, 4.0, thrown),
                        [(v["weapons"], v["idealWeapon"]) for v in a.records(first)][-5:])
        self.assertEqual(a.latest()["private"]["ammo%d" % SHELLS], 0)
        self.assertEqual(len(self.dropped_items()), before + 1, self.output_of("listEntities"))
        # It flew ahead of A, out of A's reach, and lies touchable after half a second of game
        # time, which a loaded machine's server runs behind the clock.
        thrown_at = a.conn.snapshots[-1]["gameTime"]
        self.assertTrue(self.drive(both, 10.0, lambda: a.conn.snapshots[-1]["gameTime"] >= thrown_at + 1000))
        self.assertEqual(a.latest()["weapons"] & (1 << SHOTGUN_SLOT), 0)

        # A runs on the way it faced (towards B) over the item.
        a.cmd = (0, FORWARD) + a.cmd[2:]

        def taken_back():
            v = a.latest()
            return v["weapons"] & (1 << SHOTGUN_SLOT) != 0

        self.assertTrue(self.drive(both, 10.0, taken_back),
                        "A never took it back:\n" + self.server.text()[-2000:])
        a.cmd = (0, 0) + a.cmd[2:]
        self.drive(both, 0.3)
        self.assertEqual(a.latest()["private"]["ammo%d" % SHELLS], self.item_shells())
        # Taken, it goes after its few seconds and never comes back.
        self.drive(both, 6.0)
        self.assertLessEqual(len(self.dropped_items()), before)

    def test_a_weapon_dropped_at_death_is_taken_by_the_other_player(self):
        a, b, both = self.armed_and_facing((5903, 5904), SHOTGUN_SLOT)
        died_at = origin_of(a.latest())
        shells = b.latest()["private"]["ammo%d" % SHELLS]
        before = len(self.dropped_items())
        first = len(a.conn.snapshots)
        self.server.command("kill %d" % a.conn.client_num)
        self.assertTrue(self.drive(both, 3.0, lambda: any(v["health"] <= 0 for v in a.records(first))),
                        self.server.text()[-2000:])
        self.assertEqual(len(self.dropped_items()), before + 1, self.output_of("listEntities"))

        # The toss throws it some tens of units from the body: B runs over the place and, when
        # the item lies to one side, sweeps a square around it.
        def took():
            return b.latest()["private"]["ammo%d" % SHELLS] > shells

        legs = [(0.0, 0.0)] + [(dx * 48.0, dy * 48.0) for dx, dy in
                               ((1, 1), (-1, 1), (-1, -1), (1, -1), (1, 1), (2, 0), (0, 2), (-2, 0), (0, -2), (2, 0))]
        for dx, dy in legs:
            target = (died_at[0] + dx, died_at[1] + dy)

            def there():
                here = origin_of(b.latest())
                return took() or math.hypot(target[0] - here[0], target[1] - here[1]) < 12.0

            for _ in range(20):
                self.face(b, target, FORWARD)
                if self.drive(both, 0.15, there):
                    break
            if took():
                break
        b.cmd = (0, 0) + b.cmd[2:]
        self.drive(both, 0.3)
        self.assertTrue(took(), "B never took the shotgun:\n" + self.server.text()[-2000:])
        self.assertEqual(b.latest()["private"]["ammo%d" % SHELLS], shells + self.item_shells())


if __name__ == "__main__":
    unittest.main()
