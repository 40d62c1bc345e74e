"""Splash weapons in a deathmatch: a mod's player carries the grenade launcher and the rocket
launcher with their ammunition. Client A lobs grenades at client B, at whichever two spawn spots
they stand (384 or 543 units apart), so that one strikes B in flight: B takes the blast's full
damage with g_debugDamage 1 and dies, and the kill line credits A with one frag by the
grenade launcher's slot. A, looking at the floor at its feet, fires one rocket: the blast hurts A
by half its damage and throws A upwards, and A's clip and ammunition lose one round each. Fired
at the ceiling until its clip is empty, the rocket launcher loads its rockets again one by one, in
time with its reload rate, from the rounds A carries. A client program watching the match prints
the grenade's obituary from its player definition, naming both players."""

import math
import os
import re
import tempfile
import time
import unittest

from fake_server import ClientProgram
from fightcase import FightCase
from netcase import PROGRAM
from orvan_client import CLIENT_REL_USER_INFO, BitWriter
import test_player_spawn as spawn
from test_lightning_fight import DEFS
from test_player_snapshot import float_of

MOD = "splashfight"
GRENADE_SLOT = 6
ROCKET_SLOT = 7
ROCKETS = 3  # the "ammo_rockets" type
GIVEN = 20
# The match's gravity ("g_mp_gravity", set on the server) and the standing player's box and eyes.
GRAVITY = 800.0
BOX_HALF_WIDTH = 16.0
BOX_HEIGHT = 77.0
EYE_HEIGHT = 68.0


def block(file_name, name):
    with open(os.path.join(DEFS, file_name), encoding="latin-1") as f:
        return re.search(r"entityDef %s\s*\{([^}]*)\}" % re.escape(name), f.read()).group(1)


def key_of(text, key):
    return re.search(r"\"%s\"\s*\"([^\"]*)\"" % re.escape(key), text).group(1)


def write_mod(home):
    """The default player with the two launchers and their rounds added."""
    root = os.path.join(home, "orvan", MOD, "def")
    os.makedirs(root)
    with open(os.path.join(DEFS, "player.def"), encoding="latin-1") as f:
        text = f.read()
    text = text.replace("weapon_machinegun,weapon_shotgun\"",
                        "weapon_machinegun,weapon_shotgun,weapon_grenadelauncher,weapon_rocketlauncher\"", 1)
    text = text.replace("\t\"ammo_shells\"\t\"24\"\n",
                        "\t\"ammo_shells\"\t\"24\"\n\t\"ammo_grenades\"\t\"%d\"\n\t\"ammo_rockets\"\t\"%d\"\n"
                        % (GIVEN, GIVEN), 1)
    assert "weapon_grenadelauncher" in text and "ammo_rockets" in text, "the player definition changed its form"
    with open(os.path.join(root, "player.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)


def clip_trail(fighter, first):
    """(sequence, game frame, commands the server duplicated, clip, rockets carried) of each of
    the fighter's records from snapshot first on, "base" where the snapshot left the record out:
    enough to tell a rocket fired (one carried less) from a clip set back (none)."""
    number = fighter.conn.client_num
    return [(snap["sequence"], snap["gameFrame"], snap["duplicates"], v["clip"], v["private"]["ammo%d" % ROCKETS])
            + (() if number in snap["entities"] else ("base",))
            for snap, v in spawn.PlayerSpawnTest.records(fighter, fighter.conn, first)]


def lob(here, there):
    """The pitch (negative: up) at which a grenade from A's eyes falls onto the middle of B's box
    before it reaches the floor, on the lower of the two arcs. Fired level, a grenade meets the
    floor short of B and bounces on; from spots 543 units apart it rolls to a stop and bursts on
    its fuse short of B."""
    speed = float(key_of(block("weapons_classes.def", "projectile_grenade"), "speed"))
    # From the front of A's box to the middle of B's.
    reach = math.hypot(there[0] - here[0], there[1] - here[1]) - BOX_HALF_WIDTH
    rise = (there[2] + BOX_HEIGHT / 2.0) - (here[2] + EYE_HEIGHT)
    # reach tan(t) - g reach^2 (1 + tan(t)^2) / (2 v^2) = rise, for tan(t).
    a = GRAVITY * reach * reach / (2.0 * speed * speed)
    slope = (reach - math.sqrt(reach * reach - 4.0 * a * (a + rise))) / (2.0 * a)
    return -math.degrees(math.atan(slope))


class WeaponSplashTest(FightCase):
    # No warmup: its end restarts the map, and every player with it, in the middle of a test.
    server_args = FightCase.server_args + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                           "+set", "net_allowCheats", "1", "+set", "fs_game", MOD,
                                           "+set", "g_mp_gravity", "%g" % GRAVITY)
    server_timeout = 120

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_splash_")
        write_mod(home.name)
        return home

    def armed(self, ids, slot, pitch=0.0, names=()):
        """Two fighters in play, A holding the weapon of the slot, facing B and looking down by
        pitch; each fighter named by names plays under that name."""
        infos = []
        for name in names:
            w = BitWriter()
            w.write_u8(CLIENT_REL_USER_INFO)
            w.write_i32(0)
            w.write_dict([("ui_name", name), ("ui_spectate", "Play")])
            infos.append(w.bytes())
        return self.armed_and_facing(ids, slot, pitch=pitch, user_infos=infos, settle=0.6)

    def hits_on(self, client_num, start):
        return [(int(h), int(d), int(ar)) for h, d, ar in
                re.findall(r"client:%d health:(-?\d+) damage:(-?\d+) armor:(-?\d+)" % client_num,
                           self.server.text()[start:])]

    def test_a_grenade_kills_the_player_it_strikes(self):
        a, b, both = self.armed((5801, 5802), GRENADE_SLOT, pitch=lob)
        self.server.command("set g_debugDamage 1")
        self.drive(both, 0.2)
        start = len(self.server.text())
        first_b = len(b.conn.snapshots)
        self.assertTrue(self.fire(a, both, 6.0, lambda: any(v["health"] <= 0 for v in b.records(first_b))),
                        "B never died: %r\n%s" % ([v["health"] for v in b.records(first_b)][-5:],
                                                  self.server.text()[-2500:]))
        blast = int(key_of(block("weapons_classes.def", "damage_grenade_splash_mp"), "damage"))
        hits = self.hits_on(b.conn.client_num, start)
        self.assertTrue(hits and hits[0] == (100, blast, 0), hits)
        self.assertTrue(self.drive(both, 2.0, lambda: a.kill_lines()), "no kill line")
        attacker, attacker_score, victim, _, method = a.kill_lines()[-1]
        self.assertEqual((attacker, victim, method), (a.conn.client_num, b.conn.client_num, GRENADE_SLOT))
        self.assertEqual(attacker_score, 1)

    def test_a_rocket_at_the_feet_hurts_and_lifts_its_owner(self):
        a, b, both = self.armed((5803, 5804), ROCKET_SLOT, pitch=85.0)
        self.server.command("set g_debugDamage 1")
        self.drive(both, 0.2)
        before = a.latest()
        start = len(self.server.text())
        first_a = len(a.conn.snapshots)
        self.assertTrue(self.fire(a, both, 3.0, lambda: self.hits_on(a.conn.client_num, start)),
                        "the rocket never hurt A:\n" + self.server.text()[-2500:])
        self.drive(both, 0.5)
        splash = int(key_of(block("weapons_rocket.def", "damage_rocket_splash"), "damage"))
        hits = self.hits_on(a.conn.client_num, start)
        self.assertEqual(len(hits), 1, hits)
        # Half the blast, less the little distance from the burst to A's box.
        self.assertLessEqual(hits[0][1], splash // 2, hits)
        self.assertGreater(hits[0][1], splash // 2 - 10, hits)
        self.assertEqual(b.latest()["health"], 100)
        self.assertTrue(any(float_of(v["velocity2"]) > 100.0 for v in a.records(first_a)),
                        [float_of(v["velocity2"]) for v in a.records(first_a)][:20])
        after = a.latest()
        self.assertEqual(after["private"]["ammo%d" % ROCKETS], before["private"]["ammo%d" % ROCKETS] - 1)
        self.assertEqual(after["clip"], before["clip"] - 1)

    def test_the_rocket_launcher_loads_again_once_its_clip_is_empty(self):
        a, b, both = self.armed((5805, 5806), ROCKET_SLOT, pitch=-60.0)
        clip_size = int(key_of(block("weapons.def", "weapon_rocketlauncher"), "clipSize"))
        reload_rate = float(key_of(block("weapons.def", "weapon_rocketlauncher"), "reloadRate"))
        self.assertEqual(a.latest()["clip"], clip_size)
        first_a = len(a.conn.snapshots)
        self.assertTrue(self.fire(a, both, 8.0, lambda: a.latest()["clip"] == 0),
                        [v["clip"] for v in a.records(first_a)][-10:])
        carried = a.latest()["private"]["ammo%d" % ROCKETS]
        self.assertEqual(carried, GIVEN - clip_size)
        # One rocket a reload, a few frames' grace for a loaded machine.
        self.assertTrue(self.drive(both, clip_size * reload_rate + 3.0, lambda: a.latest()["clip"] == clip_size),
                        "the clip never filled again: %r" % [(v["clip"], v["health"], v["private"]["ammo%d" % ROCKETS])
                                                             for v in a.records(first_a)][-10:])
        clips = [v["clip"] for v in a.records(first_a)]
        emptied = clips.index(0)
        # Loaded one by one, never past the clip, never emptying the rounds carried.
        loaded = [c for i, c in enumerate(clips[emptied:]) if i == 0 or c != clips[emptied + i - 1]]
        self.assertEqual(loaded, list(range(0, clip_size + 1)),
                         "%r: %r" % (loaded, clip_trail(a, first_a)[max(emptied - 2, 0):]))
        self.assertEqual(a.latest()["private"]["ammo%d" % ROCKETS], carried)
        self.assertGreater(a.latest()["health"], 0)


class WeaponObituaryTest(WeaponSplashTest):
    test_a_grenade_kills_the_player_it_strikes = None
    test_a_rocket_at_the_feet_hurts_and_lifts_its_owner = None
    test_the_rocket_launcher_loads_again_once_its_clip_is_empty = None

    def test_a_watching_client_prints_the_grenades_obituary(self):
        home = tempfile.TemporaryDirectory(prefix="orvan_splash_client_")
        self.addCleanup(home.cleanup)
        write_mod(home.name)
        watcher = ClientProgram(PROGRAM, ["+set", "fs_game", MOD, "+set", "ui_name", "watcher",
                                                "+connect", "127.0.0.1:%d" % self.server.port], home=home, timeout=200)
        self.addCleanup(watcher.close)
        self.assertTrue(watcher.wait_for("------------ Processing events", 90), watcher.text()[-2000:])
        a, b, both = self.armed((5807, 5808), GRENADE_SLOT, pitch=lob, names=("alpha", "bravo"))
        first_b = len(b.conn.snapshots)
        self.assertTrue(self.fire(a, both, 6.0, lambda: any(v["health"] <= 0 for v in b.records(first_b))),
                        "B never died:\n" + self.server.text()[-2000:])
        with open(os.path.join(DEFS, "player.def"), encoding="latin-1") as f:
            text = key_of(f.read(), "w%02d_text" % GRENADE_SLOT)
        line = text.replace("%s", "bravo", 1).replace("%s", "alpha", 1)
        deadline = time.monotonic() + 10.0
        while time.monotonic() < deadline and line not in watcher.text():
            self.drive(both, 0.2)
        self.assertIn(line, watcher.text(), watcher.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
