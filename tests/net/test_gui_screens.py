"""A client of the built program with nothing to join shows the main menu from the default data:
its background colour and title text are in a screenshot; the GUI console commands list and
reload the loaded GUIs. A dedicated server loads the game's GUIs and draws nothing."""

import math
import os
import struct
import sys
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server, free_udp_port

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's light)


def find_file(root, name):
    for folder, _, files in os.walk(root):
        if name in files:
            return os.path.join(folder, name)
    return None


def read_tga(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<HH", data, 12)
    top_down = data[17] & 0x20
    pixels = data[18:]

    def pixel(x, y):
        row = y if top_down else height - 1 - y
        i = (row * width + x) * 3
        return pixels[i + 2], pixels[i + 1], pixels[i]
    return width, height, pixel


def near(a, b, slack=6):
    return all(abs(x - y) <= slack for x, y in zip(a, b))


def shot_until(test, client, number, check, seconds=90):
    """Numbered screenshots from number on until check(path) passes of one, within the deadline:
    on a loaded machine a page or a map may be drawn a second or more after it was asked for.
    Past the deadline the last check's failure stands. Returns the next free number."""
    deadline = time.monotonic() + seconds
    while True:
        shot = "shot%05d.tga" % number
        client.command("screenshot")
        test.assertTrue(client.wait_for("Wrote screenshots/" + shot, 40), client.text()[-3000:])
        number += 1
        try:
            check(find_file(client.home.name, shot))
            return number
        except AssertionError:
            if time.monotonic() > deadline or not client.running():
                raise
        time.sleep(0.2)


def started(test, client):
    """The client's console runs commands and its menu is up."""
    test.assertTrue(client.wait_for("Common Initialization Complete", 60), client.text()[-3000:])
    test.assertTrue(client.settled(60), client.text()[-3000:])


# The box room as the default map makes it: its light, its floor's diffuse colour times the light
# scale, and where a player's eye may stand (every spawn spot faces the middle of the room).
ROOM_LIGHT = tuple(float(v) for v in make_boxroom_map.LIGHT_ORIGIN.split())
ROOM_LIGHT_RADIUS = tuple(float(v) for v in make_boxroom_map.LIGHT_RADIUS.split())
ROOM_HALF_WIDTH = 256.0
FLOOR_DIFFUSE = 0.45 * 2.0
EYE_HEIGHT = 68.25
SPAWN_SPOTS = [(-128, 0, 0), (128, 0, 180), (0, -128, 90), (0, 128, 270),
               (-192, -192, 45), (-192, 192, 315), (192, -192, 135), (192, 192, 225)]


def bilinear(texel, s, t, width, height):
    x, y = s * width - 0.5, t * height - 0.5
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = x - x0, y - y0

    def at(i, j):
        return texel(min(max(i, 0), width - 1), min(max(j, 0), height - 1))
    return (at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) +
            at(x0, y0 + 1) * (1 - fx) * fy + at(x0 + 1, y0 + 1) * fx * fy)


def spot_texel(x, y):
    """The default point light's projection image (scripts/make_light_images.py)."""
    dx, dy = (x + 0.5) / 32.0 - 1.0, (y + 0.5) / 32.0 - 1.0
    return round(255 * (1.0 - min(1.0, math.hypot(dx, dy))) ** 2) / 255.0


def falloff_texel(x, _):
    """The quadratic falloff image of the default point light."""
    v = 1.0 - (abs(x - 15.5) - 0.5) / 16.0
    return int(v * v * 255) / 255.0


def floor_grey(px, py, spot):
    """What the light gives the floor seen through screen pixel (px, py) from a spawn spot's eye
    (90 degrees across 640 x 480), or None where that pixel does not see the floor."""
    yaw = math.radians(spot[2])
    forward, left = (math.cos(yaw), math.sin(yaw)), (-math.sin(yaw), math.cos(yaw))
    across = (2.0 * (px + 0.5) / 640.0 - 1.0)
    down = (2.0 * (py + 0.5) / 480.0 - 1.0) * 0.75
    if down <= 0.0:
        return None
    reach = EYE_HEIGHT / down
    x = spot[0] + (forward[0] - left[0] * across) * reach
    y = spot[1] + (forward[1] - left[1] * across) * reach
    if max(abs(x), abs(y)) >= ROOM_HALF_WIDTH:
        return None
    lx, ly, lz = ROOM_LIGHT
    size = [2.0 * r for r in ROOM_LIGHT_RADIUS]
    projected = bilinear(spot_texel, (x - lx) / size[0] + 0.5, (y - ly) / size[1] + 0.5, 64, 64)
    falloff = bilinear(falloff_texel, -lz / size[2] + 0.5, 0.5, 32, 4)
    facing = lz / math.sqrt((lx - x) ** 2 + (ly - y) ** 2 + lz ** 2)
    return 255.0 * min(1.0, FLOOR_DIFFUSE * projected * falloff * facing)


FLAT_MOD = "flatroom"
FLAT_MATERIALS = """
textures/boxroom/floor
{
	stone
	{
		blend	diffusemap
		map	_white
		rgb	0.45
	}
}

textures/boxroom/wall
{
	stone
	{
		blend	diffusemap
		map	_white
		rgb	0.6
	}
}

textures/boxroom/ceiling
{
	stone
	{
		blend	diffusemap
		map	_white
		rgb	0.75
	}
}

textures/boxroom/panel
{
	nonsolid
	guisurf	guis/boxpanel.gui
}
"""


def flat_room_home():
    """A home whose mod puts plain grey surfaces in the box room's materials' place."""
    home = tempfile.TemporaryDirectory(prefix="orvan_flatroom_")
    folder = os.path.join(home.name, "orvan", FLAT_MOD, "materials")
    os.makedirs(folder)
    with open(os.path.join(folder, "boxroom.mtr"), "w") as f:
        f.write(FLAT_MATERIALS)
    return home


class GuiScreensTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_the_main_menu_shows_and_lists(self):
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0"])
        self.addCleanup(client.close)
        started(self, client)

        def shows_the_menu(path):
            self.assertIsNotNone(path)
            width, height, pixel = read_tga(path)
            self.assertEqual((width, height), (640, 480))
            # The file's background, 0.08 0.16 0.40, away from every child window.
            background = (round(0.08 * 255), round(0.16 * 255), round(0.40 * 255))
            for x, y in ((20, 200), (600, 400), (60, 20)):
                self.assertTrue(near(pixel(x, y), background), (x, y, pixel(x, y)))
            # The title's gold glyph pixels in its band, and none below it.
            gold = (255, round(0.85 * 255), round(0.2 * 255))
            title = [pixel(x, y) for y in range(40, 120) for x in range(200, 440)]
            self.assertGreater(sum(1 for p in title if near(p, gold, 30)), 200)
            # The button labels are white glyphs inside the buttons.
            join = [pixel(x, y) for y in range(220, 260) for x in range(222, 418)]
            self.assertTrue(any(near(p, (255, 255, 255), 30) for p in join))
            below = [pixel(x, y) for y in range(170, 210) for x in range(200, 440)]
            self.assertFalse(any(near(p, gold, 30) for p in below))
        shot_until(self, client, 1, shows_the_menu)

        client.command("listGuis")
        self.assertTrue(client.wait_for("===========", 20), client.text()[-3000:])
        # The total line ends without a line feed: the next output completes it.
        client.command("reloadGuis ALL")
        self.assertTrue(client.wait_for("reloading guis/mainmenu.gui.", 20), client.text()[-3000:])
        text = client.text()
        self.assertIn("   size   refs   name", text)
        self.assertRegex(text, r"\s*\d+\.\dk\s+\d+ \((copy|unique)\) guis/mainmenu.gui \( \d+ transitions \)")
        self.assertRegex(text, r"\d+ total Guis \( \d+ copies, \d+ unique \), \d+\.\d\d total Mbytes")
        self.assertIn("Reloading all gui files...", text)

    def test_the_console_steps_through_the_menu_pages(self):
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0"])
        self.addCleanup(client.close)
        started(self, client)
        main = (round(0.08 * 255), round(0.16 * 255), round(0.40 * 255))
        page = (round(0.05 * 255), round(0.10 * 255), round(0.30 * 255))
        button = (round(0.15 * 255), round(0.25 * 255), round(0.55 * 255))
        # (event, a pixel only that page colours so, its colour); every page covers the menu.
        steps = [("showSettings", (615, 75), button),
                 ("showJoin", (510, 210), (round(page[0] / 2), round(page[1] / 2), round(page[2] / 2))),
                 ("showDemo", (230, 205), (0, 0, 0)),
                 ("showMain", (20, 200), main)]
        number = 1
        for event, (x, y), colour in steps:
            client.command("GuiEvent " + event)

            def shows_the_page(path):
                _, _, pixel = read_tga(path)
                self.assertTrue(near(pixel(x, y), colour, 8), (event, x, y, pixel(x, y)))
                self.assertTrue(near(pixel(600, 400), main if event == "showMain" else page),
                                (event, pixel(600, 400)))
            number = shot_until(self, client, number, shows_the_page)

    def test_joining_shows_the_connection_screen(self):
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0"])
        self.addCleanup(client.close)
        started(self, client)
        # Nobody answers on that port: the client keeps asking and shows what it is doing.
        port = free_udp_port()
        client.command("connect 127.0.0.1:%d" % port)
        self.assertTrue(client.wait_for("Sending challenge to localhost:%d" % port, 40), client.text()[-3000:])

        def shows_the_connection_screen(path):
            _, _, pixel = read_tga(path)
            backdrop = (round(0.04 * 255), round(0.08 * 255), round(0.2 * 255))
            button = (round(0.15 * 255), round(0.25 * 255), round(0.55 * 255))
            self.assertTrue(near(pixel(20, 20), backdrop), pixel(20, 20))
            self.assertTrue(near(pixel(230, 330), button), pixel(230, 330))
            # Gold title letters on the row the screen gives them.
            self.assertTrue(any(pixel(x, 152)[0] > 200 and pixel(x, 152)[2] < 120 for x in range(190, 450)))
        shot_until(self, client, 1, shows_the_connection_screen)

    def test_disconnect_leaves_a_joining_screen_for_the_main_menu(self):
        server = Server(PROGRAM, extra=("+set", "si_usePass", "1", "+set", "g_password", "hunter2"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0"])
        self.addCleanup(client.close)
        started(self, client)
        main = (round(0.08 * 255), round(0.16 * 255), round(0.40 * 255))
        # The connection screen of a port nobody answers, and the password prompt over it.
        nobody = free_udp_port()
        joins = [("127.0.0.1:%d" % nobody,
                  lambda: self.assertTrue(client.wait_for("Sending challenge to localhost:%d" % nobody, 40))),
                 ("127.0.0.1:%d" % server.port, lambda: self.assertTrue(server.wait_for("invalid password", 40)))]
        number = 1
        for address, joined in joins:
            client.command("connect " + address)
            joined()
            # The joining screen is up once the frame after the answer ran.
            self.assertTrue(client.settled(), client.text()[-3000:])
            client.command("disconnect")

            def shows_the_main_menu(path):
                _, _, pixel = read_tga(path)
                for x, y in ((20, 200), (200, 250), (600, 400)):
                    self.assertTrue(near(pixel(x, y), main), (address, x, y, pixel(x, y)))
            number = shot_until(self, client, number, shows_the_main_menu)
        # Left for good: no second try with the password it had. A negative check: nothing is
        # to happen within the pause.
        time.sleep(2.0)
        self.assertEqual(server.text().count("invalid password"), 1, server.text()[-2000:])
        self.assertEqual(client.text().count("Sending challenge to localhost:%d" % server.port), 1, client.text()[-2000:])
        self.assertTrue(client.running())

    def test_the_create_page_lists_the_maps_of_the_game_type_and_starts_a_server(self):
        # No question about the connection or the processor: a LAN speed and few players.
        for game_type, first_map in (("DM", "mp/boxroom"), ("CTF", "mp/twobases")):
            with self.subTest(game_type=game_type):
                client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0",
                                                 "+set", "net_port", str(free_udp_port()),
                                                 "+set", "si_gameType", game_type, "+set", "si_map", "mp/nosuch",
                                                 "+set", "si_maxPlayers", "4", "+set", "gui_configServerRate", "5"])
                self.addCleanup(client.close)
                self.assertTrue(client.wait_for("Common Initialization Complete", 40), client.text()[-3000:])
                # Pauses kept: the page opened at once after the start lists no maps, nor does
                # one shot at once after it opens, even in later shots.
                time.sleep(2.0)
                client.command("GuiEvent showCreate")
                time.sleep(1.0)
                client.command("screenshot")
                self.assertTrue(client.wait_for("Wrote screenshots/shot00001.tga", 40), client.text()[-3000:])
                _, _, pixel = read_tga(find_file(client.home.name, "shot00001.tga"))
                # The page's title in gold and map rows in white in its list.
                gold = (255, round(0.85 * 255), round(0.2 * 255))
                title = [pixel(x, y) for y in range(8, 48) for x in range(180, 460)]
                self.assertGreater(sum(1 for p in title if near(p, gold, 30)), 100)
                rows = [pixel(x, y) for y in range(60, 300) for x in range(20, 280)]
                self.assertGreater(sum(1 for p in rows if near(p, (255, 255, 255), 30)), 100)
                # The listed maps hold no "mp/nosuch": the first map of the game type is taken.
                client.command("echo chosen $si_map")
                self.assertTrue(client.wait_for("chosen " + first_map, 20), client.text()[-3000:])
                client.command("GuiEvent startServer")
                self.assertTrue(client.wait_for("Map: " + first_map, 60), client.text()[-3000:])

    def test_a_server_password_is_asked_for_and_the_client_waits_for_it(self):
        server = Server(PROGRAM, extra=("+set", "si_usePass", "1", "+set", "g_password", "hunter2"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("invalid password", 40), server.text()[-2000:])
        refused = time.monotonic()

        def shows_the_prompt(path):
            _, _, pixel = read_tga(path)
            # The box's typing line (guis/msg.gui): its dark fill inside its light border, over the
            # box's face (over the black of a client that has no map yet), above the two buttons.
            box = (round(0.05 * 0.95 * 255), round(0.1 * 0.95 * 255), round(0.25 * 0.95 * 255))
            self.assertTrue(near(pixel(200, 250), box), pixel(200, 250))
            fill = tuple(round(c * 0.4) for c in box)
            line = [pixel(x, 271) for x in range(170, 470, 10)]
            self.assertTrue(all(near(p, fill, 4) for p in line), (line, fill))
            border = [pixel(320, y) for y in range(255, 268)]
            self.assertTrue(any(min(p) > 100 for p in border), border)
            button = (round(0.15 * 255), round(0.25 * 255), round(0.55 * 255))
            for x in (200, 440):
                self.assertTrue(near(pixel(x, 296), button), (x, pixel(x, 296)))
        shot_until(self, client, 1, shows_the_prompt)
        # A negative check: the prompt has held the connection for three seconds at least.
        time.sleep(max(0.0, refused + 3.0 - time.monotonic()))
        # The prompt holds the connection: the client neither asks again nor gives up.
        self.assertEqual(server.text().count("invalid password"), 1, server.text()[-2000:])
        self.assertTrue(client.running(), client.text()[-2000:])
        client.command("quit")
        self.assertEqual(client.proc.wait(20), 0)

    def test_the_default_data_has_every_gui_and_image_a_client_asks_for(self):
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "developer", "1"])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Common Initialization Complete", 40), client.text()[-3000:])
        client.command("listGuis")
        self.assertTrue(client.wait_for("===========", 20), client.text()[-3000:])
        text = client.text()
        self.assertNotIn("Couldn't load gui", text)
        self.assertNotIn("outside a windowDef", text)
        self.assertNotIn("Couldn't load image", text)
        for name in ("restart", "gameover", "takeNotes2", "takeNotes", "takeNotesQA", "editcvars", "spawn", "intro"):
            self.assertRegex(text, r"\) guis/%s\.gui \(" % name)

    def test_the_hud_draws_over_the_map(self):
        # A mod gives the room its plain surfaces of one diffuse grey each, so the floor's light
        # can be told from the lamp alone: the default floor's image and bumps vary it.
        mod = ("+set", "fs_game", FLAT_MOD)
        server = Server(PROGRAM, extra=mod, home=flat_room_home())
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        # No view model: its boxes would cover the floor wherever the raise or the bob has them.
        client = ClientProgram(PROGRAM, list(mod) + ["+set", "ui_showGun", "0", "+connect",
                                                     "127.0.0.1:%d" % server.port], home=flat_room_home())
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])
        shot_until(self, client, 1, self.hud_over_the_lit_room)

    def hud_over_the_lit_room(self, path):
        _, _, pixel = read_tga(path)
        # The match overlay's score bar across the top, drawn whether the player plays or watches:
        # 0.15 0.3 0.7 at 0.85 over the view.
        bar = (0.15, 0.3, 0.7)
        for x in range(250, 390, 20):
            under = pixel(x, 40)
            seen = pixel(x, 18)
            expected = tuple(round(c * 255 * 0.85 + u * 0.15) for c, u in zip(bar, under))
            self.assertTrue(near(seen, expected, 10), (x, seen, expected))
        # Under the HUD the room is lit: floor pixels below the middle are grey and as bright as
        # the room's light makes them, seen from one of the spawn spots.
        floor = [(x, y) for y in (360, 390, 420) for x in (220, 320, 420)]
        seen = [pixel(x, y) for x, y in floor]
        for p in seen:
            self.assertLessEqual(max(p) - min(p), 3, seen)
        self.assertGreater(max(p[0] for p in seen), 8, seen)

        def misfit(spot):
            grey = [floor_grey(x, y, spot) for x, y in floor]
            if None in grey:
                return math.inf
            return max(abs(p[0] - g) - max(5.0, 0.3 * g) for p, g in zip(seen, grey))
        best = min(SPAWN_SPOTS, key=misfit)
        self.assertLessEqual(misfit(best), 0.0, (seen, best, [round(floor_grey(x, y, best)) for x, y in floor]))

    def test_the_wall_panels_show_their_gui(self):
        # A panel at the middle of each wall shows guis/boxpanel.gui through its material, which
        # has no stages of its own: from every spawn spot one or two are in view, the GUI's green
        # board filling many pixels.
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])

        def shows_the_board(path):
            width, _, pixel = read_tga(path)
            board = (round(0.1 * 255), round(0.7 * 255), round(0.3 * 255))
            # The view only, between the score bar and the HUD's bottom row, every other pixel.
            seen = sum(1 for y in range(40, 420, 2) for x in range(0, width, 2) if near(pixel(x, y), board, 12))
            self.assertGreater(seen, 1500, client.text()[-2000:])
        shot_until(self, client, 1, shows_the_board)

    def test_a_dedicated_server_loads_guis_without_drawing(self):
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        server.command("listGuis")
        self.assertTrue(server.wait_for("===========", 20), server.text()[-3000:])
        self.assertIn("guis/mainmenu.gui", server.text())
        self.assertNotIn("Couldn't load gui: 'guis/mainmenu.gui'", server.text())


if __name__ == "__main__":
    unittest.main()
