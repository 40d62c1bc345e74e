"""The weapon in hand as its player sees it: in a box room with a light just above and behind the
player, each weapon's view model shows in the lower right of the view, lit grey as the room's
light makes its 0.5 grey skin, not black; the same view without the view model ("ui_showGun" 0)
shows none of it."""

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


def gun_pixels(shown, hidden):
    """The pixels of the view with the gun that differ from the same view without it."""
    a, b = pixels(shown, GUN_BOX), pixels(hidden, GUN_BOX)
    return [a[p] for p in a if max(abs(u - v) for u, v in zip(a[p], b[p])) > 12]


class ViewModelScreenshotTest(unittest.TestCase):
    def test_each_weapon_in_hand_is_drawn_lit(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        server_home = tempfile.TemporaryDirectory(prefix="orvan_viewlit_")
        write_mod(server_home.name)
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "net_allowCheats", "1") + extra, home=server_home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_viewlit_client_")
        write_mod(client_home.name)
        client = ClientProgram(PROGRAM, list(extra) + ["+connect", "127.0.0.1:%d" % server.port],
                               home=client_home, timeout=150)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
        time.sleep(2.0)
        client.command("give all")
        time.sleep(0.5)
        shot = 0
        for weapon, impulse in WEAPONS:
            with self.subTest(weapon=weapon):
                # On a loaded machine the player may not hold its weapons yet when asked: they
                # are given and taken out again, a few times at most.
                for attempt in range(3):
                    if attempt > 0:
                        client.command("give all")
                        time.sleep(0.5)
                    client.command("DoImpulse _impulse%d" % impulse)
                    time.sleep(2.5)
                    shot += 1
                    shown = take_screenshot(self, client, shot)
                    client.command("set ui_showGun 0")
                    time.sleep(1.0)
                    shot += 1
                    hidden = take_screenshot(self, client, shot)
                    client.command("set ui_showGun 1")
                    time.sleep(0.5)
                    gun = gun_pixels(shown, hidden)
                    if len(gun) > 400:
                        break
                self.assertGreater(len(gun), 400, (weapon, len(gun)))
                # Lit, not black: most of what the gun covers is well above the dark.
                grey = sorted(max(p) for p in gun)
                self.assertGreater(grey[len(grey) // 2], 56, (weapon, grey[::max(1, len(grey) // 20)]))


if __name__ == "__main__":
    unittest.main()
