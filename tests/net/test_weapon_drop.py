"""Weapons dropped in a deathmatch: A, holding the shotgun, throws it by hand (the drop weapon game
message); the shotgun leaves A's weapons with its shells, A's hand goes on to the next weapon,
and the item lies ahead of A, where A walks over it and has the shotgun back with the item's
shells. Killed holding the shotgun, A leaves it by the body for B, who runs lanes over the ground
around it, steered from every snapshot, and takes the item's shells while the item lies there.

Players stay in the room after their case unless they leave: a case's players leave at its end, and
B leaves before A throws. Standing where the throw flew or landed, a player took the item, or
stopped it and A, before A reached it; spawn spots are random, so this was a matter of luck."""

import math
import re
import time
import unittest

from fightcase import FightCase, command_angle, origin_of
from netcase import drop_reasons
from orvan_client import CLIENT_REL_DISCONNECT, CLIENT_REL_GAME, BitWriter
from test_player_snapshot import float_of
from test_weapon_splash import block, key_of

GAMEMSG_DROP_WEAPON = 6
SHOTGUN_SLOT = 2
SHELLS = 1  # the "ammo_shells" type
TAKEN_ITEM_LIFE = 5000  # ms of game time a taken item stays before it goes
BUTTON_RUN = 0x02
# The box room's floor reaches 256 units from its middle; a player's centre stays 16 from a wall.
INNER_HALF_WIDTH = 232.0
# A player takes an item whose box (16 each way) meets its own (16 each way): lanes 48 apart
# leave no gap.
SWEEP_REACH = 112
LANE_SPACING = 48
FORWARD = 127
DROPPED_WEAPON_LIFE = 20000  # ms of game time a dropped weapon lies before it goes
# Wall time the sweeps may take, for a server whose game time stops.
SWEEP_SECONDS = 40.0
# B heads for the point this far along its leg from where its latest record puts it: aimed at
# the leg's end itself, a record that lags behind the player made it circle the end.
LOOK_AHEAD = 40.0
# Time a leg may take before B gives it up (a body in the way): three times its run, and more.
LEG_SLACK = 3.0
LEG_EXTRA_SECONDS = 2.0
RUN_SPEED = 160.0  # units a second, forward with the run button


class WeaponDropTest(FightCase):
    # No warmup: its end restarts the map, and every player with it, in the middle of a test.
    server_args = FightCase.server_args + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                           "+set", "net_allowCheats", "1")
    server_timeout = 120

    def setUp(self):
        super().setUp()
        self.fighters = []

    def tearDown(self):
        # Left standing, a case's players would be in the way of the next case's.
        for fighter in list(self.fighters):
            self.leave(fighter, check=False)
        super().tearDown()

    def armed(self, ids):
        a, b, both = self.armed_and_facing(ids, SHOTGUN_SLOT)
        self.fighters = [a, b]
        return a, b, both

    def leave(self, fighter, check=True):
        """The fighter's client leaves the game, and its player the room."""
        self.fighters.remove(fighter)
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        w.write_string("disconnect")
        fighter.conn.channel.queue_reliable(w.bytes())
        gone = fighter.conn.pump(5, until=lambda: drop_reasons(fighter.conn))
        if check:
            self.assertTrue(gone, self.server.text()[-2000:])

    def item_shells(self):
        return int(key_of(block("items.def", "item_weapon_shotgun"), "inv_start_ammo_shells"))

    def dropped_items(self):
        return re.findall(r"item_weapon_shotgun\s+hxItem\s", self.output_of("listEntities"))

    def check_removed_after_taking(self, fighters, taker, before):
        """A taken item goes a few seconds of game time later and never comes back. Each case
        waits for it: an item of the other case going in the middle of a case's count spoilt it."""
        taken_at = taker.conn.snapshots[-1]["gameTime"]
        self.drive(fighters, 20.0, lambda: taker.conn.snapshots[-1]["gameTime"] >= taken_at + TAKEN_ITEM_LIFE + 500)
        self.assertEqual(len(self.dropped_items()), before, self.output_of("listEntities"))

    def face(self, fighter, target, forward=0, buttons=0):
        """The fighter's command that looks level at the point and moves at it by forward."""
        mine = fighter.latest()
        here = origin_of(mine)
        yaw = math.degrees(math.atan2(target[1] - here[1], target[0] - here[0]))
        fighter.cmd = (buttons, forward, 0, 0, command_angle(-float_of(mine["angle0"])),
                       command_angle(yaw - float_of(mine["angle1"])), 0)

    def run_route(self, fighters, runner, route, until, deadline):
        """The runner runs the legs between the route's points in turn, steered every frame from
        its latest record; a leg is done once the runner is level with its end or past it. True
        once until holds; the route is given up at the deadline (of the monotonic clock)."""
        for start, end in zip(route, route[1:]):
            dx, dy = end[0] - start[0], end[1] - start[1]
            length = math.hypot(dx, dy)
            if length < 1.0:
                continue
            leg_deadline = min(deadline, time.monotonic() + LEG_SLACK * length / RUN_SPEED + LEG_EXTRA_SECONDS)
            while time.monotonic() < leg_deadline:
                here = origin_of(runner.latest())
                along = ((here[0] - start[0]) * dx + (here[1] - start[1]) * dy) / length
                if along >= length:
                    break
                ahead = min(max(along, 0.0) + LOOK_AHEAD, length)
                self.face(runner, (start[0] + dx * ahead / length, start[1] + dy * ahead / length),
                          FORWARD, BUTTON_RUN)
                if self.drive(fighters, 0.02, until):
                    return True
        return until()

    def test_a_weapon_thrown_by_hand_leaves_the_inventory_and_is_taken_back(self):
        a, b, _ = self.armed((5901, 5902))
        # A throws towards where B stood.
        self.leave(b)
        alone = [a]
        before = len(self.dropped_items())
        first = len(a.conn.snapshots)
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_DROP_WEAPON)
        a.conn.channel.queue_reliable(w.bytes())

        def thrown():
            v = a.latest()
            return v["weapons"] & (1 << SHOTGUN_SLOT) == 0 and v["idealWeapon"] != SHOTGUN_SLOT

        self.assertTrue(self.drive(alone, 4.0, thrown),
                        [(v["weapons"], v["idealWeapon"]) for v in a.records(first)][-5:])
        self.assertEqual(a.latest()["private"]["ammo%d" % SHELLS], 0)
        self.assertEqual(len(self.dropped_items()), before + 1, self.output_of("listEntities"))
        # It flew ahead of A, out of A's reach, and lies touchable after half a second of game
        # time, which a loaded machine's server runs behind the clock.
        thrown_at = a.conn.snapshots[-1]["gameTime"]
        self.assertTrue(self.drive(alone, 10.0, lambda: a.conn.snapshots[-1]["gameTime"] >= thrown_at + 1000))
        self.assertEqual(a.latest()["weapons"] & (1 << SHOTGUN_SLOT), 0)

        # A runs on the way it faced over the item.
        a.cmd = (0, FORWARD) + a.cmd[2:]

        def taken_back():
            v = a.latest()
            return v["weapons"] & (1 << SHOTGUN_SLOT) != 0

        self.assertTrue(self.drive(alone, 10.0, taken_back),
                        "A never took it back:\n" + self.server.text()[-2000:])
        a.cmd = (0, 0) + a.cmd[2:]
        self.drive(alone, 0.3)
        self.assertEqual(a.latest()["private"]["ammo%d" % SHELLS], self.item_shells())
        self.check_removed_after_taking(alone, a, before)

    def test_a_weapon_dropped_at_death_is_taken_by_the_other_player(self):
        a, b, both = self.armed((5903, 5904))
        died_at = origin_of(a.latest())
        shells = b.latest()["private"]["ammo%d" % SHELLS]
        before = len(self.dropped_items())
        first = len(a.conn.snapshots)
        # The item goes no earlier than this: it drops at the death, which comes after.
        gone_at = a.conn.snapshots[-1]["gameTime"] + DROPPED_WEAPON_LIFE
        self.server.command("kill %d" % a.conn.client_num)
        self.assertTrue(self.drive(both, 3.0, lambda: any(v["health"] <= 0 for v in a.records(first))),
                        self.server.text()[-2000:])
        self.assertEqual(len(self.dropped_items()), before + 1, self.output_of("listEntities"))

        # The toss throws it up to about a hundred units from the body, and it slides on: B runs
        # lanes over the square around the place, as far as the walls let it, sweep after sweep
        # (each between the last one's lanes) for as long as the item lies there.
        def took():
            return b.latest()["private"]["ammo%d" % SHELLS] > shells

        def inside(v):
            return max(-INNER_HALF_WIDTH, min(INNER_HALF_WIDTH, v))

        ends = (inside(died_at[0] - SWEEP_REACH), inside(died_at[0] + SWEEP_REACH))
        deadline = time.monotonic() + SWEEP_SECONDS
        sweeps = 0
        while not took() and b.conn.snapshots[-1]["gameTime"] < gone_at and time.monotonic() < deadline:
            shift = (sweeps % 2) * LANE_SPACING // 2
            lanes = sorted({inside(died_at[1] + dy)
                            for dy in range(-SWEEP_REACH + shift, SWEEP_REACH + 1, LANE_SPACING)})
            route = [origin_of(b.latest())[:2]]
            for i, y in enumerate(lanes):
                route += [(ends[i % 2], y), (ends[1 - i % 2], y)]
            self.run_route(both, b, route, took, deadline)
            sweeps += 1
        b.cmd = (0, 0) + b.cmd[2:]
        self.drive(both, 0.3)
        self.assertTrue(took(), "B never took the shotgun:\n" + self.server.text()[-2000:])
        self.assertEqual(b.latest()["private"]["ammo%d" % SHELLS], shells + self.item_shells())
        self.check_removed_after_taking(both, b, before)


if __name__ == "__main__":
    unittest.main()
