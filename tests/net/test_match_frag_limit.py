"""A deathmatch on mp/duel ended by its frag limit of 1: two clients of the test count down into
the game; after the map restart of game on the first to join takes the lightning gun and holds the
beam on the other standing across the corridor; its first frag makes it the leader, both clients
get the kill line with both scores, and the review follows the grace time. The lightning gun comes
from the lightning fight's mod: it is the one weapon of the default data that deals damage."""

import math
import os
import sys
import tempfile
import unittest

import test_lightning_fight as fight
from netcase import ConnectCase
from orvan_client import SERVER_REL_GAME
from test_player_snapshot import decode

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_duel_map  # noqa: E402

# Every spot of the duel map: a deathmatch chooses among the team spots too.
DUEL_SPOTS = [tuple(float(c) for c in origin.split()) for _, origin, _ in make_duel_map.DEATHMATCH_SPOTS] + \
    [tuple(float(c) for c in origin.split()) for _, _, origin, _ in make_duel_map.TEAM_SPOTS]
GAMEMSG_MATCH_STATE = 21
GAMEON, GAMEREVIEW = 3, 5


def match_states(conn):
    """(state, next state) of every match state message the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() >= 8 and r.read_u8() == GAMEMSG_MATCH_STATE:
            r.read_u8()
            out.append((r.read_u8(), r.read_u8()))
    return out


def latest(f, first=0):
    """The fighter's newest record that reads through against its frozen base (one written in
    the frame of the map restart may not), or None."""
    f.records(len(f.conn.snapshots))  # reads the base once it came
    if f.base is None:
        return None
    for snap in reversed(f.conn.snapshots[first:]):
        number = f.conn.client_num
        if number in snap["entities"] and snap["sequence"] > f.frozen.sequence:
            values = decode(snap, number, f.base, [f.base["defBits"]])
            if values is not None:
                return values
    return None


class FragLimit(ConnectCase):
    server_args = ConnectCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_countDown", "4",
        "+set", "si_fragLimit", "1", "+set", "fs_game", fight.MOD)
    server_timeout = 60

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_fraglimit_")
        fight.write_mod(home.name)
        return home

    @staticmethod
    def at_spot(values):
        """The duel spot the record stands at (5 above it, or fallen onto the floor), or None."""
        origin = fight.origin_of(values)
        for x, y, z in DUEL_SPOTS:
            if abs(origin[0] - x) < 1e-3 and abs(origin[1] - y) < 1e-3 and 0.0 <= origin[2] <= z + 5.0 + 1e-3:
                return x, y, z
        return None

    impulse = fight.LightningFightTest.impulse
    drive = fight.LightningFightTest.drive

    def in_play(self, f, first):
        v = latest(f, first)
        return v is not None and self.at_spot(v) is not None and v["health"] == 100 and v["hasWeapon"] == 1

    def test_the_first_frag_reaches_the_limit_and_the_kill_line_carries_both_scores(self):
        a = fight.Fighter(self, self.connection(6201))
        b = fight.Fighter(self, self.connection(6202, client=self.new_client()))
        self.enter(a.conn)
        self.enter(b.conn)
        self.assertEqual((a.conn.client_num, b.conn.client_num), (0, 1))
        both = [a, b]
        # Nobody needs to be ready: two players count down into the game.
        self.assertTrue(self.drive(both, 20, lambda: (GAMEON, 0) in match_states(a.conn)),
                        "%r\n%s" % (match_states(a.conn), self.server.text()[-2000:]))
        restarted = self.server.text().rindex("Game Map Restart")

        # Both come back from the restart at a spot with a weapon in hand; alpha takes the
        # lightning gun.
        first_a, first_b = len(a.conn.snapshots), len(b.conn.snapshots)
        self.assertTrue(self.drive(both, 4, lambda: self.in_play(a, first_a) and self.in_play(b, first_b)),
                        "not both in play after the restart:\n" + self.server.text()[-2000:])
        first = len(a.conn.snapshots)
        self.impulse(a.conn, latest(a)["spawnId"], fight.LIGHTNING_SLOT)

        def holds_it():
            v = latest(a, first)
            return v is not None and v["idealWeapon"] == fight.LIGHTNING_SLOT and v["hasWeapon"] == 1

        self.assertTrue(self.drive(both, 3, holds_it), "alpha never took the lightning gun")
        # Face bravo: the view is the command's angles plus the record's delta angles.
        mine, theirs = latest(a), latest(b)
        here, there = fight.origin_of(mine), fight.origin_of(theirs)
        yaw = math.degrees(math.atan2(there[1] - here[1], there[0] - here[0]))
        a.cmd = (fight.BUTTON_ATTACK, 0, 0, 0, fight.command_angle(-fight.float_of(mine["angle0"])),
                 fight.command_angle(yaw - fight.float_of(mine["angle1"])), 0)

        leader = "enter FragLimit timeout, player 0 is leader"
        self.assertTrue(self.drive(both, 10, lambda: leader in self.server.text()),
                        "%r\n%s" % (a.kill_lines(), self.server.text()[-3000:]))
        a.cmd = (0,) + a.cmd[1:]
        self.assertNotIn("NULL viewmodel", self.server.text()[restarted:])
        # Both clients hear of the frag with both scores: alpha 1, bravo 0, by the lightning gun.
        self.assertTrue(self.drive(both, 2, lambda: a.kill_lines() and b.kill_lines()), self.server.text()[-2000:])
        for f in both:
            self.assertEqual(f.kill_lines()[0], (0, 1, 1, 0, fight.LIGHTNING_SLOT))
        # The grace time passes with the lead kept: the review.
        self.assertTrue(self.drive(both, 4, lambda: GAMEREVIEW in [s for s, _ in match_states(a.conn)]),
                        "%r\n%s" % (match_states(a.conn), self.server.text()[-2000:]))


if __name__ == "__main__":
    unittest.main()
