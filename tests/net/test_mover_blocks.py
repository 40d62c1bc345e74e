"""Doors that meet a player in their way, on the running server's switchyard map: door_3, made
to slide up, is closed on a player standing under it. The player's presence in its touch box
sends it back up at once; without a touch box it comes down onto his head and turns back,
leaving him unhurt, or hurt once by "damage_moverCrush" when it has "damage"; a crusher does not
turn back, kills him and closes. The map script closes the door once the player stands in the
doorway and prints where the door went and what the player kept; the Python client walks the
player there and holds him still.

A platform on the machines map lifts a player standing on it into the ceiling: it stops where he
meets it and does not turn back, holding him unhurt, or, with "damage", hurting him each blocked
frame until he dies."""

import re
import tempfile
import unittest

from netcase import ConnectCase
from test_switchyard import MAIN, WATCH, SwitchyardPlayerCase, spot, vector, write_mod
import make_switchyard_map
import test_movers as movers

# door_3 stands closed at -200 400 48 (64 across x, 8 deep along y, 96 tall); the cases make it
# slide up by 88. The player walks north at it from the south and stops in its doorway.
DOOR_WATCH = WATCH + r"""
void watch() {
    vector at;
    float t;
    float least;
    float health;
    float moved;
    vector held;
    findPlayer();
    $door_3.open();
    t = sys.getTime();
    while (sys.getTime() - t < 20) {
        sys.waitFrame();
        at = player.getOrigin();
        if ($door_3.isOpen() && at_y > 392) {
            break;
        }
    }
    sys.println("yard: in doorway " + player.getOrigin());
    sys.wait(1.5);
    health = player.getHealth();
    sys.println("yard: before close " + $door_3.getOrigin() + " health " + health);
    $door_3.close();
    least = 100000;
    at = $door_3.getOrigin();
    moved = at_z;
    held = player.getOrigin();
    t = sys.getTime();
    while (sys.getTime() - t < 3) {
        sys.waitFrame();
        at = $door_3.getOrigin();
        if (at_z < least) {
            least = at_z;
        }
        if (at_z != moved) {
            moved = at_z;
            held = player.getOrigin();
        }
    }
    sys.println("yard: door least z " + least);
    sys.println("yard: player as the door stopped " + held);
    sys.println("yard: door after " + $door_3.getOrigin() + " open " + $door_3.isOpen());
    sys.println("yard: player after " + player.getOrigin() + " health " + player.getHealth());
}
""" + MAIN


def with_door(keys):
    """The switchyard with door_3's keys changed and one spot south of the door, facing it."""
    ents = []
    for e in make_switchyard_map.entities():
        d = dict(e)
        if d.get("classname") in ("info_player_deathmatch", "info_player_team"):
            continue
        if d.get("name") == "door_3":
            e = [(k, v) for k, v in e if k not in dict(keys)] + list(keys)
        ents.append(e)
    return ents + [spot("-200 300 1", "90")]


class DoorClosingOnAPlayer(SwitchyardPlayerCase):
    """A base: door_3 slides up to open ("movedir" -1, 88 up to z 136) and is closed on the player
    standing under it; each case below adds its keys and says what follows."""
    script = DOOR_WATCH
    door_keys = ()
    least = (0.0, 0.0)   # the least height the door came down to
    stays_open = True
    hurt = False

    @classmethod
    def setUpClass(cls):
        if cls is DoorClosingOnAPlayer:
            raise unittest.SkipTest("a base of the door cases")
        super().setUpClass()

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_mover_blocks_")
        write_mod(home.name, cls.script, with_door((("movedir", "-1"),) + cls.door_keys), cls.defs)
        return home

    def test_what_the_door_does_to_the_player_under_it(self):
        conn = self.joined(6701)
        self.assertTrue(self.drive(conn, 30, forward=127, until=lambda: "yard: in doorway" in self.server.text()),
                        self.server.text()[-3000:])
        self.assertTrue(self.drive(conn, 30, until=lambda: "yard: player after" in self.server.text()),
                        self.server.text()[-3000:])
        text = self.server.text()
        before = re.search(r"yard: before close (.*) health (\S+)\n", text)
        after = re.search(r"yard: door after (.*) open (\S+)\n", text)
        player = re.search(r"yard: player after (.*) health (\S+)\n", text)
        least = float(self.script_printed("yard", "door least z", 5))
        shown = "\n".join(re.findall(r"yard: .*", text))
        self.assertAlmostEqual(vector(before.group(1))[2], 136.0, delta=0.5, msg=shown)
        self.assertGreaterEqual(least, self.least[0] - 0.5, shown)
        self.assertLessEqual(least, self.least[1] + 0.5, shown)
        self.assertAlmostEqual(vector(after.group(1))[2], 136.0 if self.stays_open else 48.0, delta=0.5, msg=shown)
        self.assertEqual(float(after.group(2)), 1.0 if self.stays_open else 0.0, shown)
        if self.hurt:
            self.assertLess(float(player.group(2)), float(before.group(2)), shown)
        else:
            self.assertEqual(float(player.group(2)), float(before.group(2)), shown)
        # Held under the door, not carried off sideways, as long as the door moved.
        held = re.search(r"yard: player as the door stopped (.*)\n", text)
        self.assertAlmostEqual(vector(held.group(1))[0], -200.0, delta=2.0, msg=shown)
        if self.stays_open:
            self.assertAlmostEqual(vector(player.group(1))[0], -200.0, delta=2.0, msg=shown)
        else:
            # The killed player falls as a figure, which settles in the closed doorway (64 across):
            # its origin may lie up to the body's half-width (16) past the doorway's edge.
            self.assertLessEqual(abs(vector(player.group(1))[0] + 200.0), 48.0, shown)
            self.assertLessEqual(abs(vector(player.group(1))[1] - 400.0), 16.0, shown)
        self.assertServerWell()


class TheTouchBoxKeepsTheDoorUp(DoorClosingOnAPlayer):
    # The player stands in the touch box, which sends the door back as he thinks: movers think
    # before players, so the door has come down by one frame's step at the most.
    least = (128.0, 136.0)


class TheDoorTurnsBackOffHisHead(DoorClosingOnAPlayer):
    # Without a touch box the door comes down onto the player's head (74 tall) and goes back up.
    door_keys = (("no_touch", "1"),)
    least = (120.0, 135.5)


class ADamagingDoorHurtsHimAndTurnsBack(DoorClosingOnAPlayer):
    # Each blocked frame deals "damage_moverCrush" scaled by "damage".
    door_keys = (("no_touch", "1"), ("damage", "2"))
    least = (120.0, 135.5)
    hurt = True


class ACrusherKillsHimAndCloses(DoorClosingOnAPlayer):
    # The dead player falls as the player body's figure (its hips about 43 up); the door closes
    # through it and the figure crumples out of the doorway's slab, staying in the doorway.
    door_keys = (("no_touch", "1"), ("crusher", "1"), ("damage", "2"))
    least = (48.0, 48.0)
    stays_open = False
    hurt = True


# ---- a platform that lifts a player into the ceiling -------------------------------------------

# plat_2, 128 across and 16 tall, is placed with its top at 488 under the hall's ceiling at 512 and
# rests 400 lower; the player stands on it there. Prints the platform's height and the player's
# health each time either changes, for eight seconds or until the player dies.
CEILING_WATCH = WATCH + r"""
void watch() {
    float t;
    float z;
    float health;
    vector at;
    findPlayer();
    at = $plat_2.getOrigin();
    z = at_z;
    health = player.getHealth();
    t = sys.getTime();
    while (sys.getTime() - t < 8 && health > 0) {
        sys.waitFrame();
        at = $plat_2.getOrigin();
        if (at_z != z || player.getHealth() != health) {
            z = at_z;
            health = player.getHealth();
            sys.println("yard: lift " + z + " health " + health);
        }
    }
    sys.println("yard: lift watched");
}
""" + MAIN


class PlatformLiftsAPlayerIntoTheCeiling(ConnectCase):
    """A base: the player's touch sends plat_2 up; at 74 tall he meets the ceiling with the
    platform's top at 438, 50 short of its place."""
    plat_keys = ()
    expect_hurt = False

    server_args = ConnectCase.server_args + ("+set", "fs_game", movers.MOD, "+set", "si_pure", "0",
                                             "+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                             "+set", "si_map", movers.MAP)
    drive = SwitchyardPlayerCase.drive

    @classmethod
    def setUpClass(cls):
        if cls is PlatformLiftsAPlayerIntoTheCeiling:
            raise unittest.SkipTest("a base of the platform cases")
        super().setUpClass()

    @classmethod
    def server_home(cls):
        ents = [e for e in movers.make_machines_map.entities() if dict(e).get("classname") != "info_player_deathmatch"]
        ents.append([("classname", "func_plat"), ("name", "plat_2"), ("origin", "700 700 480"),
                     ("mins", "-64 -64 -8"), ("maxs", "64 64 8"), ("height", "400")] + list(cls.plat_keys))
        ents.append([("classname", "info_player_deathmatch"), ("name", "on_plat_2"), ("origin", "700 700 89"),
                     ("angle", "0")])
        home = tempfile.TemporaryDirectory(prefix="orvan_plat_ceiling_")
        movers.write_mod(home.name, CEILING_WATCH, ents)
        return home

    def test_the_platform_goes_on_against_him(self):
        conn = self.connection(6901)
        self.enter(conn)
        self.assertTrue(self.drive(conn, 40, until=lambda: "yard: lift watched" in self.server.text()),
                        self.server.text()[-3000:])
        steps = list(dict.fromkeys((float(z), float(h)) for z, h in
                                   re.findall(r"yard: lift (\S+) health (\S+)\n", self.server.text())))
        heights = [z for z, _ in steps]
        self.assertTrue(heights, self.server.text()[-3000:])
        top = max(heights)
        # Stopped by the player under the ceiling, short of its place (480), and never turned back
        # while he lived.
        self.assertGreater(top, 400.0, steps)
        self.assertLess(top, 440.0, steps)
        alive = [z for z, h in steps if h > 0]
        self.assertGreaterEqual(min(alive[alive.index(max(alive)):]), top - 0.5, steps)
        healths = [h for _, h in steps]
        if self.expect_hurt:
            # Hurt once per blocked frame, "damage_moverCrush" (10) scaled by "damage", to death.
            drops = [a - b for a, b in zip([100.0] + healths, healths) if b < a]
            self.assertGreaterEqual(len(drops), 3, steps)
            self.assertLessEqual(healths[-1], 0.0, steps)
        else:
            self.assertEqual(set(healths), {100.0}, steps)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertTrue(self.server.running())


class AHarmlessPlatformHoldsHimThere(PlatformLiftsAPlayerIntoTheCeiling):
    pass


class ADamagingPlatformCrushesHim(PlatformLiftsAPlayerIntoTheCeiling):
    plat_keys = (("damage", "1"),)
    expect_hurt = True


if __name__ == "__main__":
    unittest.main()
