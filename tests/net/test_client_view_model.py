"""The weapon in hand as its player sees it: in a box room with a light just above and behind the
player, each weapon's view model shows in the lower right of the view, lit grey as the room's
light makes its 0.5 grey skin, not black; the same view without the view model ("ui_showGun" 0)
shows none of it. The mod's player carries the launchers and the lightning gun from its spawn: a
client's "give" is a cheat of its own game, which a network game's client does not run."""

import os
import sys
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)
import mapgen  # noqa: E402  (map entities)

MOD = "viewlit"
ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1"), ("angle", "0")],
    [("classname", "light"), ("name", "lamp"), ("origin", "-16 0 120"), ("light_radius", "160 160 160")],
]
# The lower right quarter of the 640x480 view, above the HUD's boxes, where a gun is held.
GUN_BOX = (320, 240, 640, 428)
# The view below the match's clock and above the HUD's boxes.
VIEW = (0, 40, 640, 428)

# (weapon, its slot's impulse).
WEAPONS = [
    ("machinegun", 1),
    ("shotgun", 2),
    ("rocketlauncher", 7),
    ("lightninggun", 9),
    ("darkmattergun", 11),
]


def write_mod(home, mod=MOD, entities=ENTITIES):
    """A mod of one map, named as the mod: the box room holding the entities."""
    root = os.path.join(home, "orvan", mod)
    os.makedirs(os.path.join(root, "maps"))
    ents = [[("classname", "worldspawn")]] + entities
    lines = ["Version 3"]
    for index, pairs in enumerate(ents):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    mapgen.write_lines(os.path.join(root, "maps", mod + ".map"), lines)
    with open(os.path.join(root, "maps", mod + ".proc"), "w", newline="\n") as out:
        out.write(make_boxroom_proc.proc_text())


HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER_DEF = os.path.join(HERE, "..", "..", "data", "zvbase", "def", "player.def")
# The weapons the default player lacks, and the ammunition they need.
ARMED = ",weapon_rocketlauncher,weapon_lightninggun,weapon_darkmattergun"
ARMED_AMMO = '\t"ammo_rockets"\t"20"\n\t"ammo_cells"\t"150"\n'


def write_armed_player(home, mod):
    """The mod's player definition: the default one carrying every weapon of the test, which the
    same file name makes it take the place of."""
    with open(PLAYER_DEF, encoding="latin-1") as f:
        text = f.read()
    spawn_weapons = '"weapon_gauntlet,weapon_blaster,weapon_machinegun,weapon_shotgun"'
    assert spawn_weapons in text, "the player definition changed its form"
    text = text.replace(spawn_weapons, spawn_weapons[:-1] + ARMED + '"\n' + ARMED_AMMO.rstrip("\n"), 1)
    root = os.path.join(home, "orvan", mod, "def")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "player.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)


def pixels(data, box):
    """(x, y) -> (r, g, b) over the box (rows counted from the top) of a bottom-up 640x480 TGA."""
    left, top, right, bottom = box
    out = {}
    for y in range(top, bottom):
        row = 18 + (480 - 1 - y) * 640 * 3
        for x in range(left, right):
            b, g, r = data[row + x * 3:row + x * 3 + 3]
            out[(x, y)] = (r, g, b)
    return out


def gun_pixels_in(shown, hidden, box):
    """The pixels of the box in the view with the gun that differ from the same view without it."""
    a, b = pixels(shown, box), pixels(hidden, box)
    return [a[p] for p in a if max(abs(u - v) for u, v in zip(a[p], b[p])) > 12]


def gun_pixels(shown, hidden):
    return gun_pixels_in(shown, hidden, GUN_BOX)


class ViewModelScreenshotTest(unittest.TestCase):
    def join(self):
        """A client in the mod's match on its own server, both closed when the test ends."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        server_home = tempfile.TemporaryDirectory(prefix="orvan_viewlit_")
        write_mod(server_home.name)
        write_armed_player(server_home.name, MOD)
        # The server lives as long as the client: its own 60 seconds ended it halfway through the
        # weapons on a loaded machine, and each weapon after showed nothing.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0") + extra,
                        home=server_home, timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_viewlit_client_")
        write_mod(client_home.name)
        write_armed_player(client_home.name, MOD)
        client = ClientProgram(PROGRAM, list(extra) + ["+connect", "127.0.0.1:%d" % server.port],
                               home=client_home, timeout=200)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
        time.sleep(2.0)
        return client

    def assert_lit(self, gun, what):
        # Lit, not black: most of what the gun covers is well above the dark.
        grey = sorted(max(p) for p in gun)
        self.assertGreater(grey[len(grey) // 2], 56, (what, grey[::max(1, len(grey) // 20)]))

    def test_the_gauntlet_held_from_the_spawn_is_drawn_and_follows_its_place(self):
        # Nothing rebuilds the gauntlet's render entity before these views (hiding the gun does,
        # so it comes last): a client that kept each render entity where it was first made showed
        # none of the gauntlet, made before the eye was placed, nor any move of it after.
        client = self.join()
        shown = take_screenshot(self, client, 1)
        client.command("set g_gunY 3")
        self.assertTrue(client.settled(), client.text()[-2000:])
        moved = take_screenshot(self, client, 2)
        client.command("set ui_showGun 0")
        self.assertTrue(client.settled(), client.text()[-2000:])
        hidden = take_screenshot(self, client, 3)
        log = "".join(client.text().splitlines(True)[-30:])
        gun = gun_pixels(shown, hidden)
        self.assertGreater(len(gun), 400, ("gauntlet", len(gun), log))
        self.assert_lit(gun, "gauntlet")
        self.assertGreater(len(gun_pixels(moved, hidden)), 400, log)
        self.assertGreater(len(gun_pixels(moved, shown)), 200, "the gauntlet stayed where it was")

    def test_the_gauntlet_stays_in_hand_while_its_blade_turns(self):
        # The blade's joint turns all the time the gauntlet is held: its box turns where it is, in
        # the gun's corner, at every moment; a box held away from its joint swung round the eye.
        client = self.join()
        client.command("set ui_showGun 0")
        self.assertTrue(client.settled(), client.text()[-2000:])
        hidden = pixels(take_screenshot(self, client, 1), VIEW)
        client.command("set ui_showGun 1")
        left, top, right, bottom = GUN_BOX
        for shot in range(2, 6):
            time.sleep(0.7)
            shown = pixels(take_screenshot(self, client, shot), VIEW)
            gun = [p for p in shown if max(abs(u - v) for u, v in zip(shown[p], hidden[p])) > 12]
            astray = [p for p in gun if not (left <= p[0] < right and top <= p[1] < bottom)]
            self.assertGreater(len(gun), 400, (shot, len(gun)))
            self.assertLess(len(astray), len(gun) // 20, (shot, len(astray), astray[::max(1, len(astray) // 10)]))

    def test_each_weapon_in_hand_is_drawn_lit(self):
        client = self.join()
        shot = 0
        for weapon, impulse in WEAPONS:
            with self.subTest(weapon=weapon):
                # On a loaded machine the weapon may not be in hand yet when the view is taken:
                # it is taken out again, a few times at most.
                for attempt in range(3):
                    client.command("DoImpulse _impulse%d" % impulse)
                    time.sleep(2.5)
                    shot += 1
                    shown = take_screenshot(self, client, shot)
                    client.command("set ui_showGun 0")
                    self.assertTrue(client.settled(), client.text()[-2000:])
                    shot += 1
                    hidden = take_screenshot(self, client, shot)
                    client.command("set ui_showGun 1")
                    self.assertTrue(client.settled(), client.text()[-2000:])
                    gun = gun_pixels(shown, hidden)
                    if len(gun) > 400:
                        break
                    # What the attempt saw, for a failure that the next attempt hides: whether the
                    # views differ anywhere (the clock at least), how bright the room's light made
                    # anything in the gun's corner, and what the client printed.
                    corner = pixels(shown, GUN_BOX).values()
                    sys.stderr.write("%s, attempt %d: %d gun pixels; whole view %d pixels apart; brightest "
                                     "in the gun's corner %d\n%s\n" % (
                                         weapon, attempt + 1, len(gun),
                                         len(gun_pixels_in(shown, hidden, (0, 0, 640, 480))),
                                         max(max(p) for p in corner),
                                         "".join(client.text().splitlines(True)[-30:])))
                self.assertGreater(len(gun), 400, (weapon, len(gun)))
                self.assert_lit(gun, weapon)


if __name__ == "__main__":
    unittest.main()
