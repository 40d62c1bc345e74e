"""Two players fight with the lightning gun on a deathmatch server: a mod's player definition
carries the lightning gun in slot 3 and the dark matter gun in slot 4, with cells; client A
selects the lightning gun by impulse 3, turns to face client B and holds attack. With g_debugDamage 1 the server prints each pulse's hit on B with the
definition's damage, split between armour and health; B's health falls to 0 or below, A uses
cells, the kill line credits A with one frag by the lightning gun's slot, and B, pressing attack
once dead, is back in play at a spot with full health. On another server A, turned away from B,
launches a dark matter ball: B's snapshots carry a new entity record while it flies, it bursts on
the wall well before its removal time, and its pulses never hurt A."""

import math
import os
import re
import tempfile
import time
import unittest

import test_player_spawn as spawn
from netcase import ConnectCase
from orvan_client import SERVER_REL_GAME, to_signed
from test_player_snapshot import AHEAD, FrozenAck, decode, float_of

HERE = os.path.dirname(os.path.abspath(__file__))
DEFS = os.path.join(HERE, "..", "..", "data", "zvbase", "def")
MOD = "lgfight"
LIGHTNING_SLOT = 9
DARK_MATTER_SLOT = 11
CELLS = 4  # the "ammo_cells" type
CELLS_GIVEN = 150
GAMEMSG_KILL_LINE = 20
SCORE_BITS = 11
BUTTON_ATTACK = 1


def definition_value(name, key):
    with open(os.path.join(DEFS, name), encoding="latin-1") as f:
        found = re.search(r"\"%s\"\s*\"([^\"]*)\"" % re.escape(key), f.read())
    return found.group(1) if found else None


def lightning_damage():
    with open(os.path.join(DEFS, "weapons.def"), encoding="latin-1") as f:
        text = f.read()
    block = re.search(r"entityDef damage_lightninggun_mp\s*\{([^}]*)\}", text).group(1)
    return int(re.search(r"\"damage\"\s*\"(\d+)\"", block).group(1))


def write_mod(home):
    """The default player with the lightning gun and cells added: the same file name shadows the
    base game's player definition."""
    root = os.path.join(home, "orvan", MOD, "def")
    os.makedirs(root)
    with open(os.path.join(DEFS, "player.def"), encoding="latin-1") as f:
        text = f.read()
    text = text.replace("weapon_machinegun,weapon_shotgun\"",
                        "weapon_machinegun,weapon_shotgun,weapon_lightninggun,weapon_darkmattergun\"", 1)
    text = text.replace("\t\"def_weapon2\"\t\"weapon_shotgun\"\n",
                        "\t\"def_weapon2\"\t\"weapon_shotgun\"\n"
                        "\t\"def_weapon%d\"\t\"weapon_lightninggun\"\n"
                        "\t\"weapon%d_best\"\t\"1\"\n\t\"weapon%d_cycle\"\t\"1\"\n"
                        "\t\"def_weapon%d\"\t\"weapon_darkmattergun\"\n"
                        "\t\"weapon%d_best\"\t\"1\"\n\t\"weapon%d_cycle\"\t\"1\"\n"
                        "\t\"ammo_cells\"\t\"%d\"\n" % ((LIGHTNING_SLOT,) * 3 + (DARK_MATTER_SLOT,) * 3 +
                                                        (CELLS_GIVEN,)), 1)
    assert "weapon_lightninggun" in text and "ammo_cells" in text, "the player definition changed its form"
    with open(os.path.join(root, "player.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)


class Fighter:
    """One client's connection with its own player's records read against the frozen first one,
    and the command it sends every frame."""

    def __init__(self, case, conn):
        self.case = case
        self.conn = conn
        self.frozen = FrozenAck(conn)
        self.base = None
        self.cmd = (0, 0, 0, 0, 0, 0, 0)

    def records(self, first=0):
        conn = self.conn
        if self.base is None:
            start = next((s for s in conn.snapshots if s["sequence"] == self.frozen.sequence), None)
            if start is None:
                return []
            self.base = decode(start, conn.client_num)
            self.case.assertIsNotNone(self.base, "the first record does not read through")
        out = []
        for snap in conn.snapshots[first:]:
            if conn.client_num not in snap["entities"]:
                if snap["sequence"] > self.frozen.sequence:
                    out.append(self.base)
                continue
            if snap["sequence"] <= self.frozen.sequence:
                values = decode(snap, conn.client_num)
            else:
                values = decode(snap, conn.client_num, self.base, [self.base["defBits"]])
                if values is None:
                    # Until the server has the acknowledgement a record comes whole.
                    values = decode(snap, conn.client_num, None, [self.base["defBits"]])
            self.case.assertIsNotNone(values, "a record that does not read through")
            out.append(values)
        return out

    def latest(self):
        recs = self.records(max(len(self.conn.snapshots) - 3, 0))
        return recs[-1] if recs else None

    def kill_lines(self):
        out = []
        for r in self.conn.reliables(SERVER_REL_GAME):
            if r.bits_left() < 8 or r.read_u8() != GAMEMSG_KILL_LINE:
                continue
            attacker = r.read_bits(8)
            attacker_score = to_signed(r.read_bits(SCORE_BITS), SCORE_BITS) if attacker != 255 else None
            victim = r.read_bits(8)
            victim_score = to_signed(r.read_bits(SCORE_BITS), SCORE_BITS) if victim != 255 else None
            method = r.read_bits(8)
            out.append((attacker, attacker_score, victim, victim_score, method))
        return out


def origin_of(values):
    return [float_of(values["origin%d" % i]) for i in range(3)]


def command_angle(degrees):
    return to_signed(int(round(degrees * 65536.0 / 360.0)), 16)


class LightningFightTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "net_allowCheats", "1",
                                             "+set", "fs_game", MOD)
    server_timeout = 120

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_lg_")
        write_mod(home.name)
        return home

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

    def armed_and_facing(self, ids, slot):
        """Two fighters in play, A holding the weapon of the slot and facing B."""
        a = Fighter(self, self.connection(ids[0]))
        b = Fighter(self, self.connection(ids[1], client=self.new_client()))
        self.enter(a.conn)
        self.enter(b.conn)
        both = [a, b]

        def in_play(f):
            v = f.latest()
            return v is not None and self.at_spot(v) is not None and v["health"] == 100 and v["hasWeapon"] == 1

        self.assertTrue(self.drive(both, 10.0, lambda: in_play(a) and in_play(b)),
                        "not both in play:\n" + self.server.text()[-2000:])
        self.assertEqual(a.latest()["private"]["ammo%d" % CELLS], CELLS_GIVEN)

        first = len(a.conn.snapshots)
        self.impulse(a.conn, a.latest()["spawnId"], slot)

        def holds_it():
            recs = a.records(first)
            return bool(recs) and recs[-1]["idealWeapon"] == slot and recs[-1]["hasWeapon"] == 1

        self.assertTrue(self.drive(both, 6.0, holds_it),
                        [(v["idealWeapon"], v["hasWeapon"]) for v in a.records(first)])

        # Face B: the view is the command's angles plus the record's delta angles.
        mine, theirs = a.latest(), b.latest()
        here, there = origin_of(mine), origin_of(theirs)
        yaw = math.degrees(math.atan2(there[1] - here[1], there[0] - here[0]))
        delta_yaw = float_of(mine["angle1"])
        delta_pitch = float_of(mine["angle0"])
        self.assertLess(math.dist(here[:2], there[:2]), 700.0, "out of the beam's reach")
        a.cmd = (0, 0, 0, 0, command_angle(-delta_pitch), command_angle(yaw - delta_yaw), 0)
        self.drive(both, 0.3)
        return a, b, both

    def test_the_beam_kills_the_other_player_who_respawns(self):
        a, b, both = self.armed_and_facing((5601, 5602), LIGHTNING_SLOT)

        self.server.command("set g_debugDamage 1")
        self.drive(both, 0.2)
        b_num = b.conn.client_num
        hits_before = len(re.findall(r"client:%d health:" % b_num, self.server.text()))
        first_b = len(b.conn.snapshots)
        a.cmd = (BUTTON_ATTACK,) + a.cmd[1:]

        def b_dead():
            return any(v["health"] <= 0 for v in b.records(first_b))

        self.assertTrue(self.drive(both, 8.0, b_dead),
                        "B never died: %r\n%s" % ([v["health"] for v in b.records(first_b)][-10:],
                                                  self.server.text()[-2500:]))
        a.cmd = (0,) + a.cmd[1:]
        self.drive(both, 0.3)

        # Each pulse dealt the definition's damage to B, armour taking none (B has none) and B's
        # health falling by it from 100.
        damage = lightning_damage()
        hits = [(int(h), int(d), int(ar)) for h, d, ar in
                re.findall(r"client:%d health:(-?\d+) damage:(-?\d+) armor:(-?\d+)" % b_num,
                           self.server.text())][hits_before:]
        # A pulse may still strike the body before the release: the fight is the living hits.
        hits = [hit for hit in hits if hit[0] > 0]
        self.assertGreater(len(hits), 0, self.server.text()[-2000:])
        self.assertTrue(all(d == damage and ar == 0 for _, d, ar in hits), hits)
        healths = [h for h, _, _ in hits]
        self.assertEqual(healths[0], 100, hits)
        self.assertEqual(healths, [100 - damage * i for i in range(len(hits))], hits)
        self.assertEqual(len(hits), math.ceil(100 / damage), hits)

        # A used one cell a pulse, at least.
        cells = a.latest()["private"]["ammo%d" % CELLS]
        self.assertLessEqual(cells, CELLS_GIVEN - len(hits))

        # The kill line: A killed B with the lightning gun's slot, A's score 1.
        self.assertTrue(self.drive(both, 2.0, lambda: a.kill_lines()), "no kill line")
        attacker, attacker_score, victim, _, method = a.kill_lines()[-1]
        self.assertEqual((attacker, victim, method), (a.conn.client_num, b_num, LIGHTNING_SLOT))
        self.assertEqual(attacker_score, 1)

        # B presses attack once its earliest respawn time passed and stands at a spot again.
        died = next(i for i, v in enumerate(b.records(first_b)) if v["health"] <= 0)
        delay = float(definition_value("player.def", "respawn_delay") or 0.0)
        self.drive(both, delay + 0.3)
        b.cmd = (BUTTON_ATTACK, 0, 0, 0, 0, 0, 0)

        def b_back():
            recs = b.records(first_b)[died + 1:]
            return any(v["health"] == 100 and self.at_spot(v) for v in recs)

        self.assertTrue(self.drive(both, 4.0, b_back), "B did not respawn:\n" + self.server.text()[-2000:])
        self.assertNotIn("value overflow", self.server.text())


class DarkMatterBallTest(LightningFightTest):
    test_the_beam_kills_the_other_player_who_respawns = None

    def test_the_ball_flies_in_the_other_players_snapshots_and_bursts_on_the_wall(self):
        a, b, both = self.armed_and_facing((5701, 5702), DARK_MATTER_SLOT)
        # Turned away from B, at the wall behind A.
        a.cmd = a.cmd[:5] + (to_signed(a.cmd[5] + 32768, 16), 0)
        self.drive(both, 0.5)
        # Every entity B is sent before the launch: the players, their weapons, the world's.
        known = set()
        for snap in b.conn.snapshots:
            known.update(snap["entities"])
        first_b = len(b.conn.snapshots)
        self.server.command("set g_debugDamage 1")
        self.drive(both, 0.2)
        start = len(self.server.text())
        a.cmd = (BUTTON_ATTACK,) + a.cmd[1:]

        def new_numbers(snaps):
            return {n for snap in snaps for n in snap["entities"] if n not in known and n >= 32}

        self.assertTrue(self.drive(both, 3.0, lambda: new_numbers(b.conn.snapshots[first_b:])),
                        "no ball in B's snapshots:\n" + self.server.text()[-2000:])
        a.cmd = (0,) + a.cmd[1:]
        ball = min(new_numbers(b.conn.snapshots[first_b:]))
        appeared = next(s["gameTime"] for s in b.conn.snapshots[first_b:] if ball in s["entities"])

        # At 200 units a second it reaches the room's wall well before its 6 seconds are up and
        # bursts there: no record of it for half a second.
        def gone():
            snaps = b.conn.snapshots[first_b:]
            last = max(i for i, snap in enumerate(snaps) if ball in snap["entities"])
            return snaps[-1]["gameTime"] - snaps[last]["gameTime"] > 500

        self.assertTrue(self.drive(both, 8.0, gone), "the ball never left B's snapshots")
        snaps = b.conn.snapshots[first_b:]
        last_seen = max(s["gameTime"] for s in snaps if ball in s["entities"])
        self.assertLess(last_seen - appeared, 5000, "removed at its end of time, not burst on the wall")
        # Its pulses never hurt the one who launched it.
        self.assertNotIn("client:%d health:" % a.conn.client_num, self.server.text()[start:])
        self.assertNotIn("value overflow", self.server.text())

if __name__ == "__main__":
    unittest.main()
