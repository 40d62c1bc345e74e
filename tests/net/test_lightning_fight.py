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
import unittest

from fightcase import BUTTON_ATTACK, SCORE_BITS, FightCase, Fighter, command_angle, origin_of  # noqa: F401
from netcase import ConnectCase
from orvan_client import to_signed
from test_player_snapshot import float_of

HERE = os.path.dirname(os.path.abspath(__file__))
DEFS = os.path.join(HERE, "..", "..", "data", "zvbase", "def")
MOD = "lgfight"
LIGHTNING_SLOT = 9
DARK_MATTER_SLOT = 11
CELLS = 4  # the "ammo_cells" type
CELLS_GIVEN = 150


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


class LightningFightTest(FightCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "net_allowCheats", "1",
                                             "+set", "fs_game", MOD)
    server_timeout = 120

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_lg_")
        write_mod(home.name)
        return home

    def check_in_play(self, a, b):
        self.assertEqual(a.latest()["private"]["ammo%d" % CELLS], CELLS_GIVEN)
        self.assertLess(math.dist(origin_of(a.latest())[:2], origin_of(b.latest())[:2]), 700.0,
                        "out of the beam's reach")

    def test_the_beam_kills_the_other_player_who_respawns(self):
        a, b, both = self.armed_and_facing((5601, 5602), LIGHTNING_SLOT)

        self.server.command("set g_debugDamage 1")
        self.drive(both, 0.2)
        b_num = b.conn.client_num
        hits_before = len(re.findall(r"client:%d health:" % b_num, self.server.text()))
        first_b = len(b.conn.snapshots)

        def b_dead():
            return any(v["health"] <= 0 for v in b.records(first_b))

        self.assertTrue(self.fire(a, both, 8.0, b_dead),
                        "B never died: %r\n%s" % ([v["health"] for v in b.records(first_b)][-10:],
                                                  self.server.text()[-2500:]))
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

        def new_numbers(snaps):
            return {n for snap in snaps for n in snap["entities"] if n not in known and n >= 32}

        self.assertTrue(self.fire(a, both, 3.0, lambda: new_numbers(b.conn.snapshots[first_b:])),
                        "no ball in B's snapshots:\n" + self.server.text()[-2000:])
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
