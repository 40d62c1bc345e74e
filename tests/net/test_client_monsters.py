"""A player sees and hears the monsters that fight it: on maps/mp/monsters a client of the built
server, standing in room A facing the door, sees the monsters come (the mod paints the monsters
green, so their pixels are the monster's), posed: the nearest one's arms hang at its sides rather
than stand out as in the bind pose, and its outline changes from one screenshot to the next as it
walks and aims. It hears their ranged attacks start: the default data's anims start the shot's
sound at the frame that fires it. The server thinks for the monsters; the client knows them only
from their snapshots and the server's sound events, and neither reports an animation missing.
The mod's blows are light, so the player lives through the test."""

import os
import re
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels
import test_monsters

MOD = "monsterview"
HERE = os.path.dirname(os.path.abspath(__file__))
MONSTERS_DEF = os.path.join(HERE, "..", "..", "data", "zvbase", "def", "monsters.def")
SOUND = "monster_fire"
# The view below the match's clock and above the HUD's boxes.
VIEW = (0, 40, 640, 428)
MISSING = re.compile(r"missing '[^']*' animation on .*")
START = re.compile(r"StartSound \d+ms \((\d+),(\d+),%s\)" % SOUND)


def write_mod(home):
    """The default monsters with a green skin and blows of one point."""
    with open(MONSTERS_DEF, encoding="latin-1") as f:
        text = f.read()
    model = '"model"\t\t\t"monster_testmodel"'
    assert model in text, "the monsters' definitions changed their form"
    text = text.replace(model, model + '\n\t"skin"\t\t\t"skins/monsterview/green"')
    text, blows = re.subn(r'(entityDef damage_monster_(?:shot|melee) \{\s*"damage"\s*)"\d+"', r'\1"1"', text)
    assert blows == 2, "the monsters' damage changed its form"
    root = os.path.join(home, "orvan", MOD)
    for folder in ("def", "skins", "materials"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, "def", "monsters.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)
    with open(os.path.join(root, "materials", "monsterview.mtr"), "w", newline="\n") as out:
        out.write("monsterview/green\n{\n\t{\n\t\tblend\tdiffusemap\n\t\tmap\t_white\n"
                  "\t\tred\t0.1\n\t\tgreen\t1\n\t\tblue\t0.1\n\t}\n}\n")
    # The players spawn on the rooms' axis facing the door, where the monsters come.
    test_monsters.write_axis_map(root)
    with open(os.path.join(root, "skins", "monsterview.skin"), "w", newline="\n") as out:
        out.write("skin skins/monsterview/green\n{\n\tmodels/md5/testchar/skin\tmonsterview/green\n"
                  "\tmodels/monsters/creature/skin\tmonsterview/green\n"
                  "\tmodels/monsters/creature/claw\tmonsterview/green\n}\n")


def is_green(c):
    return c[1] > 60 and c[1] > 2 * c[0] and c[1] > 2 * c[2]


def green(shot):
    """The view's pixels of the monsters' green."""
    return [c for c in pixels(shot, VIEW).values() if is_green(c)]


def nearest_body(shot):
    """The largest patch of the monsters' green in the view (the nearest monster) as a set of
    (x, y), joined through neighbours up to two pixels apart, so that a limb thinned by the
    light stays part of its body."""
    left = {p for p, c in pixels(shot, VIEW).items() if is_green(c)}
    best = set()
    while left:
        todo = [left.pop()]
        body = set(todo)
        while todo:
            x, y = todo.pop()
            for dx in range(-2, 3):
                for dy in range(-2, 3):
                    q = (x + dx, y + dy)
                    if q in left:
                        left.discard(q)
                        body.add(q)
                        todo.append(q)
        if len(body) > len(best):
            best = body
    return best


def outline(body, columns=8, rows=16):
    """(height, width, cells): the body's shape on a grid laid over its bounding box, where its
    size drops out, so that two shots of one monster at one distance differ in it only where
    its pose does."""
    xs = [x for x, _ in body]
    ys = [y for _, y in body]
    width, height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    cells = {((x - min(xs)) * columns // width, (y - min(ys)) * rows // height) for x, y in body}
    return height, width, cells


def pose_changed(outlines):
    """True when two outlines of the same height (the monster as far off) differ in at least six
    cells of the grid."""
    for i, (h1, _, a) in enumerate(outlines):
        for h2, _, b in outlines[:i]:
            if abs(h1 - h2) <= 1 and len(a ^ b) >= 6:
                return True
    return False


class ClientMonstersTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        homes = []
        for prefix in ("orvan_monsterview_", "orvan_monsterview_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name)
            homes.append(home)
        # Developer mode prints the game's warnings, a missing animation's among them.
        extra = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "developer", "1")
        # s_showStartSound is a cheat: the server lets its clients keep it.
        self.server = Server(PROGRAM, extra=extra + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                                     "+set", "net_allowCheats", "1", "+set", "si_map",
                                                     "mp/monsters"), home=homes[0], timeout=280)
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])
        self.client = ClientProgram(PROGRAM, list(extra) + ["+set", "s_showStartSound", "1", "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                                    home=homes[1], timeout=280)
        self.addCleanup(self.client.close)
        self.assertTrue(self.client.wait_for("Map: mp/monsters", 60), self.client.text()[-2000:])

    def test_the_client_sees_the_monsters_come_posed_and_hears_their_attacks(self):
        # The monsters walk through the door toward the player: one is drawn before long.
        seen = []
        shot = 0
        deadline = time.monotonic() + 150
        while time.monotonic() < deadline and len(seen) <= 40:
            shot += 1
            seen = green(take_screenshot(self, self.client, shot))
        self.assertGreater(len(seen), 40, (shot, self.client.text()[-2000:]))
        # Posed, and moving: the bind pose stands the arms straight out, the body as wide as it
        # is tall; hanging arms leave it under 0.6 of its height.
        outlines = []
        deadline = time.monotonic() + 120
        narrowest = lambda: min(w / h for h, w, _ in outlines)  # noqa: E731
        while time.monotonic() < deadline and not (outlines and pose_changed(outlines) and narrowest() < 0.6):
            shot += 1
            body = nearest_body(take_screenshot(self, self.client, shot))
            if len(body) > 40:
                outlines.append(outline(body))
        self.assertTrue(outlines, self.client.text()[-2000:])
        self.assertLess(narrowest(), 0.6, [(h, w) for h, w, _ in outlines])
        self.assertTrue(pose_changed(outlines), [(h, w, len(c)) for h, w, c in outlines])
        # A ranged attack is heard: the server's event starts the shot's sound on the client.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and not START.search(self.client.text()):
            time.sleep(0.5)
        self.assertRegex(self.client.text(), START, self.client.text()[-2000:])
        log = self.client.text()
        for fault in ("out of sync", "ERROR:", "value overflow"):
            self.assertNotIn(fault, log, log[-3000:])
        for text in (log, self.server.text()):
            self.assertEqual(MISSING.findall(text), [])
        self.assertTrue(self.server.running(), self.server.text()[-3000:])


if __name__ == "__main__":
    unittest.main()
