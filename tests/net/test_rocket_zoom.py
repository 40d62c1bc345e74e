"""The rocket launcher on a deathmatch server: a mod's player definition carries it in slot 7 with
rockets; client A selects it by impulse 7, turns away from client B and fires while holding zoom
(button 2). B's snapshots carry the rocket as a new entity while it flies, A's clip count in its
private block falls by the shot, the server keeps running through the zoom and its release, and
the gauntlet's slot 0 stays selectable."""

import math
import os
import re
import tempfile
import unittest

import test_lightning_fight as fight
from orvan_client import to_signed

MOD = "rocketzoom"
ROCKET_SLOT = 7
ROCKETS = 3  # the "ammo_rockets" type
ROCKETS_GIVEN = 20
BUTTON_ATTACK = 1
BUTTON_ZOOM = 4


def write_mod(home):
    """The default player with the rocket launcher and rockets added (and the cells the fight's
    helpers look for)."""
    root = os.path.join(home, "orvan", MOD, "def")
    os.makedirs(root)
    with open(os.path.join(fight.DEFS, "player.def"), encoding="latin-1") as f:
        text = f.read()
    text = text.replace("weapon_machinegun,weapon_shotgun\"",
                        "weapon_machinegun,weapon_shotgun,weapon_rocketlauncher\"", 1)
    text = text.replace("\t\"def_weapon2\"\t\"weapon_shotgun\"\n",
                        "\t\"def_weapon2\"\t\"weapon_shotgun\"\n"
                        "\t\"def_weapon%d\"\t\"weapon_rocketlauncher\"\n"
                        "\t\"weapon%d_best\"\t\"1\"\n\t\"weapon%d_cycle\"\t\"1\"\n"
                        "\t\"ammo_rockets\"\t\"%d\"\n"
                        "\t\"ammo_cells\"\t\"%d\"\n" % ((ROCKET_SLOT,) * 3 + (ROCKETS_GIVEN, fight.CELLS_GIVEN)), 1)
    assert "weapon_rocketlauncher" in text, "the player definition changed its form"
    with open(os.path.join(root, "player.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)


class RocketZoomTest(fight.LightningFightTest):
    server_args = fight.ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "net_allowCheats", "1",
                                                   "+set", "fs_game", MOD)
    test_the_beam_kills_the_other_player_who_respawns = None

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_rz_")
        write_mod(home.name)
        return home

    def test_a_rocket_fired_while_zoomed_flies_in_the_other_players_snapshots(self):
        a, b, both = self.armed_and_facing((5801, 5802), ROCKET_SLOT)
        a.cmd = a.cmd[:5] + (to_signed(a.cmd[5] + 32768, 16), 0)
        self.drive(both, 0.5)
        known = set()
        for snap in b.conn.snapshots:
            known.update(snap["entities"])
        first_b = len(b.conn.snapshots)
        rockets_before = a.latest()["private"]["ammo%d" % ROCKETS]
        self.assertEqual(rockets_before, ROCKETS_GIVEN)

        def new_numbers(snaps):
            return {n for snap in snaps for n in snap["entities"] if n not in known and n >= 32}

        # Zoom held from before the shot: the rocket is guided from its first frame.
        a.cmd = (BUTTON_ZOOM,) + a.cmd[1:]
        self.drive(both, 0.3)
        a.cmd = (BUTTON_ZOOM | BUTTON_ATTACK,) + a.cmd[1:]
        self.assertTrue(self.drive(both, 3.0, lambda: new_numbers(b.conn.snapshots[first_b:])),
                        "no rocket in B's snapshots:\n" + self.server.text()[-2000:])
        a.cmd = (BUTTON_ZOOM,) + a.cmd[1:]
        self.drive(both, 0.6)
        a.cmd = (0,) + a.cmd[1:]
        self.drive(both, 0.6)
        self.assertLess(a.latest()["private"]["ammo%d" % ROCKETS], rockets_before)
        self.assertTrue(self.server.running(), self.server.text()[-2000:])
        self.assertNotIn("value overflow", self.server.text())
        self.assertNotIn("Invalid weapon class", self.server.text())



class RocketAtOwnFeetTest(fight.LightningFightTest):
    """A rocket fired straight down at its shooter's feet: the blast (100, radius 150, knockback 80)
    reaches it at no distance and with the shooter's half share, so it costs 50 health, and the
    knockback of 80 x 0.5 at a match's self-push of 2 throws it up at 400 units a second (the
    blast's impulse on an actor from a projectile is not taken), to about 100 units under the
    match's gravity of 800. Fired at the other player, its direct hit of 100 is all that player
    takes, and the shooter, out of the blast's reach, nothing."""
    server_args = RocketZoomTest.server_args
    server_home = RocketZoomTest.server_home
    test_the_beam_kills_the_other_player_who_respawns = None

    def test_a_rocket_at_the_feet_costs_half_and_throws_the_shooter_up(self):
        a, b, both = self.armed_and_facing((5821, 5822), ROCKET_SLOT)
        self.server.command("set g_debugDamage 1")
        start = len(self.server.text())
        # Straight down: the view is the command's pitch plus the record's delta pitch.
        a.cmd = (0, 0, 0, 0, fight.command_angle(89 - fight.float_of(a.latest()["angle0"])), a.cmd[5], 0)
        self.drive(both, 0.5)
        first = len(a.conn.snapshots)
        a.cmd = (BUTTON_ATTACK,) + a.cmd[1:]
        self.drive(both, 0.15)
        a.cmd = (0,) + a.cmd[1:]
        mine = "client:%d " % a.conn.client_num
        self.assertTrue(self.drive(both, 3.0, lambda: mine in self.server.text()[start:]), self.server.text()[-2000:])
        self.drive(both, 1.5)
        self.assertEqual(re.findall(r"client:\d+ health:\d+ damage:\d+ armor:\d+", self.server.text()[start:]),
                         [mine + "health:100 damage:50 armor:0"])
        records = a.records(first)
        heights = [fight.origin_of(v)[2] for v in records]
        self.assertGreater(max(heights), 90.0, heights)
        self.assertLess(max(heights), 105.0, heights)
        self.assertEqual(records[-1]["health"], 50)
        self.assertLess(heights[-1], 1.0)


    def test_a_rocket_on_the_other_player_deals_its_direct_hit_once(self):
        a, b, both = self.armed_and_facing((5831, 5832), ROCKET_SLOT)
        stood = [fight.origin_of(f.latest()) for f in both]
        rockets = a.latest()["private"]["ammo%d" % ROCKETS]
        self.server.command("set g_debugDamage 1")
        start = len(self.server.text())
        a.cmd = (BUTTON_ATTACK,) + a.cmd[1:]
        self.drive(both, 0.15)
        a.cmd = (0,) + a.cmd[1:]
        self.assertTrue(self.drive(both, 4.0, lambda: a.kill_lines() and b.kill_lines()), self.server.text()[-2000:])
        self.drive(both, 0.5)
        # The hit player takes the direct 100 alone (the blast passes over it). The shooter takes
        # nothing of the blast's 150 when they stand farther apart than that and the bodies
        # (the box room's inner spots are 181 apart, where its share reaches the shooter).
        hits = re.findall(r"client:(\d+) (health:\d+ damage:\d+ armor:\d+)", self.server.text()[start:])
        why = "standing at %r, %d rocket(s) fired:\n%s" % (
            stood, rockets - a.latest()["private"]["ammo%d" % ROCKETS], self.server.text()[start:][-3000:])
        self.assertEqual([line for client, line in hits if int(client) == b.conn.client_num],
                         ["health:100 damage:100 armor:0"], why)
        self.assertEqual({int(client) for client, _ in hits} - {a.conn.client_num, b.conn.client_num}, set(), why)
        if math.dist(stood[0][:2], stood[1][:2]) > 150.0 + 64.0:
            self.assertEqual(len(hits), 1, why)
        for f in both:
            self.assertEqual(f.kill_lines(), [(a.conn.client_num, 1, b.conn.client_num, 0, ROCKET_SLOT)])


if __name__ == "__main__":
    unittest.main()
