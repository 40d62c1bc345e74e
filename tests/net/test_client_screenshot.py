"""The built program as a client of the built server takes screenshots: numbered TGA files of
the window under the save path that show the lit map, the next number each time, and refused names
write nothing."""

import collections
import itertools
import os
import struct
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server


def find_file(root, name):
    for folder, _, files in os.walk(root):
        if name in files:
            return os.path.join(folder, name)
    return None


def take_screenshot(test, client, number):
    """The client's next numbered screenshot (it must be the given number), as the file's bytes."""
    name = "shot%05d.tga" % number
    client.command("screenshot")
    # The frame is drawn on Mesa's software rasteriser: on a machine loaded past three times its
    # cores the first screenshot at a match's end took over a minute.
    test.assertTrue(client.wait_for("Wrote screenshots/" + name, 150), client.text()[-2000:])
    path = find_file(client.home.name, name)
    test.assertIsNotNone(path, client.text()[-2000:])
    with open(path, "rb") as f:
        return f.read()


def screenshot_until(test, client, number, holds, shots=6):
    """Screenshots numbered from number on until holds(data) is true of one, at most shots of
    them: on a loaded machine what a shot must show may be drawn a frame or a second after the
    event that starts it. Returns (data, the next free number); data is the last shot taken."""
    data = None
    for n in range(number, number + shots):
        data = take_screenshot(test, client, n)
        if holds(data):
            return data, n + 1
    return data, number + shots


def shot_checked(test, client, number, check, seconds=90):
    """Screenshots numbered from number on until check(data) passes of one, within the deadline:
    on a loaded machine what a shot must show may be drawn a second or more after the event that
    starts it. Past the deadline the last check's failure stands. Returns (data, the next free
    number)."""
    deadline = time.monotonic() + seconds
    while True:
        data = take_screenshot(test, client, number)
        number += 1
        try:
            check(data)
            return data, number
        except AssertionError:
            if time.monotonic() > deadline or not client.running():
                raise
        time.sleep(0.2)


def serve_and_join(test, server_extra=(), client_args=()):
    """A server of the default map and one client in its game, both closed when the test ends."""
    if not PROGRAM or not os.path.exists(PROGRAM):
        raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
    server = Server(PROGRAM, extra=tuple(server_extra))
    test.addCleanup(server.close)
    test.assertTrue(server.wait_spawned(), server.text()[-3000:])
    client = ClientProgram(PROGRAM, ["+set", "net_verbose", "1"] + list(client_args) +
                           ["+connect", "127.0.0.1:%d" % server.port])
    test.addCleanup(client.close)
    test.assertTrue(client.wait_for("Map: mp/boxroom", 30), client.text()[-2000:])
    # In the game, its player spawned, once its first snapshot came.
    test.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
    return server, client


def band_colours(data, width, height, top, bottom):
    """The colours of image rows top..bottom (counted from the top) of a bottom-up 24-bit TGA."""
    pixels = data[18:]
    colours = collections.Counter()
    for y in range(top, bottom):
        row = (height - 1 - y) * width * 3
        for x in range(0, width * 3, 3):
            colours[pixels[row + x:row + x + 3]] += 1
    return colours


class ClientScreenshotTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.server = Server(PROGRAM)
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])

    def test_numbered_screenshots_of_the_window(self):
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % self.server.port])
        self.addCleanup(client.close)
        self.assertTrue(self.server.wait_for("client 0 connected.", 30), self.server.text()[-2000:])

        def shows_the_room(data):
            self.assertEqual(len(data), 18 + 640 * 480 * 3)
            self.assertEqual(data[2], 2)
            self.assertEqual(struct.unpack_from("<HH", data, 12), (640, 480))
            self.assertEqual(data[16], 24)
            # The whole frame is not one colour, and the band between the HUD's clock and the walls'
            # panels shows only the room: its ceiling lit by the map's light fades into the dark.
            whole = band_colours(data, 640, 480, 0, 480)
            self.assertLess(whole.most_common(1)[0][1], 640 * 480 * 6 // 10, whole.most_common(3))
            room = band_colours(data, 640, 480, 40, 180)
            brightness = [max(c) for c in room]
            self.assertGreaterEqual(len(room), 16, room.most_common(5))
            self.assertGreaterEqual(max(brightness) - min(brightness), 64, room.most_common(5))
        # Each screenshot takes the next number, the one that shows the room and the one after.
        _, number = shot_checked(self, client, 1, shows_the_room)
        shot = "shot%05d.tga" % number
        client.command("screenshot")
        self.assertTrue(client.wait_for("Wrote screenshots/" + shot, 30), client.text()[-2000:])
        client.command("screenshot ../outside.tga")
        self.assertTrue(client.wait_for("Refusing the file name", 30), client.text()[-2000:])
        self.assertIsNotNone(find_file(client.home.name, shot))
        self.assertIsNone(find_file(client.home.name, "outside.tga"))
        # Neither the renderer's start on the connected client nor a screenshot changes a
        # variable that the network game guards, so none is refused on the way.
        refused = [line for line in client.text().splitlines() if "cannot be changed" in line]
        self.assertEqual(refused, [])


def box_brightness(data, width, height, left, top, right, bottom):
    """The median of the brightest channel over the box (rows counted from the top) of a bottom-up
    24-bit TGA."""
    pixels = data[18:]
    values = []
    for y in range(top, bottom):
        row = (height - 1 - y) * width * 3
        values += [max(pixels[row + x * 3:row + x * 3 + 3]) for x in range(left, right)]
    return sorted(values)[len(values) // 2]


class LitRoomScreenshotTest(unittest.TestCase):
    """A player at any of the box room's spawn spots sees the room lit: the far walls beside their
    panels and the floor at its feet in mid grey, not all but black, and still darker than the
    ceiling above the lamp."""

    def test_walls_and_floor_are_lit_from_a_spawn_spot(self):
        _, client = serve_and_join(self)

        def lit(data):
            # (what, box): beside the left panel, between the panels below the crosshair's height, the
            # floor between the gun's two boxes, and the ceiling at the top of the view.
            regions = [("wall", (20, 120, 110, 260)), ("far wall", (260, 200, 380, 230)),
                       ("floor", (250, 330, 430, 360)), ("ceiling", (100, 40, 540, 60))]
            levels = {what: box_brightness(data, 640, 480, *box) for what, box in regions}
            for what in ("wall", "far wall", "floor"):
                self.assertGreater(levels[what], 60, levels)
            self.assertGreater(levels["ceiling"], levels["floor"], levels)
        shot_checked(self, client, 1, lit)


def bright_pixels(data, width, height, left, top, right, bottom):
    """How many pixels of the box (rows counted from the top) are near white."""
    pixels = data[18:]
    count = 0
    for y in range(top, bottom):
        row = (height - 1 - y) * width * 3
        for x in range(left, right):
            if min(pixels[row + x * 3:row + x * 3 + 3]) >= 200:
                count += 1
    return count


class RejoinScreenshotTest(unittest.TestCase):
    """After the client leaves and joins again the HUD still draws its text over its panels: the
    clock's white digits on the blue bar at the top of the screen."""

    def test_text_is_drawn_after_joining_again(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        address = "127.0.0.1:%d" % server.port
        for rejoin in (["reconnect"], ["disconnect", "connect " + address]):
            client = ClientProgram(PROGRAM, ["+connect", address])
            self.addCleanup(client.close)
            self.assertTrue(client.wait_for("Map: mp/boxroom", 30), client.text()[-2000:])
            self.assertTrue(client.settled(), client.text()[-2000:])
            for command in rejoin:
                client.command(command)
                self.assertTrue(client.settled(), client.text()[-2000:])
            deadline = time.monotonic() + 30
            while client.text().count("Map: mp/boxroom") < 2 and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual(client.text().count("Map: mp/boxroom"), 2, (rejoin, client.text()[-2000:]))
            shot_checked(self, client, 1,
                         lambda data: self.assertGreaterEqual(bright_pixels(data, 640, 480, 240, 6, 400, 30), 20, rejoin))
            client.close()


class ChatScreenshotTest(unittest.TestCase):
    """The HUD shows the match's chat: each line the client is sent enters at the bottom of the
    chat above the health and pushes the one before up a row."""

    def test_chat_lines_are_drawn_one_above_the_other(self):
        server, client = serve_and_join(self)
        server.command("say one")
        server.command("say and the second line")
        self.assertTrue(client.wait_for("server: and the second line", 30), client.text()[-2000:])

        def two_lines(data):
            # The newest line is the longer one: it reaches further right than the line above it.
            rows = {"newest": (408, 426), "before": (390, 408)}
            extent = {}
            for name, (top, bottom) in rows.items():
                self.assertGreaterEqual(bright_pixels(data, 640, 480, 16, top, 400, bottom), 20, name)
                extent[name] = max(x for x in range(16, 400)
                                   if bright_pixels(data, 640, 480, x, top, x + 1, bottom) > 0)
            self.assertGreater(extent["newest"], extent["before"] + 40, extent)
            # Nothing older sits above them.
            self.assertEqual(bright_pixels(data, 640, 480, 16, 336, 400, 390), 0)
        shot_checked(self, client, 1, two_lines)


def colour_pixels(data, width, height, left, top, right, bottom, colour, slack=12):
    """How many pixels of the box (rows counted from the top) are the RGB colour, give or take."""
    pixels = data[18:]
    count = 0
    for y in range(top, bottom):
        row = (height - 1 - y) * width * 3
        for x in range(left, right):
            b, g, r = pixels[row + x * 3:row + x * 3 + 3]
            if max(abs(r - colour[0]), abs(g - colour[1]), abs(b - colour[2])) <= slack:
                count += 1
    return count


class ScoreboardScreenshotTest(unittest.TestCase):
    """Holding the scores button shows the scoreboard over the view: its blue column header and the
    player's own row under it; letting go takes it away."""

    HEADER_BLUE = (38, 64, 140)
    HEALTH_GREEN = (102, 255, 102)

    def test_the_scores_button_holds_the_scoreboard_up(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM"),
                                   client_args=("+set", "ui_name", "alpha"))
        numbers = itertools.count(1)

        def health(shot):
            return colour_pixels(shot, 640, 480, 16, 432, 136, 464, self.HEALTH_GREEN, slack=40)

        def shot_until(holds):
            """Shots until one holds, within a deadline (a slow client may still be entering the
            game, or drawing the frame that opened or closed the scoreboard)."""
            deadline = time.monotonic() + 90
            while True:
                shot = take_screenshot(self, client, next(numbers))
                if holds(shot) or time.monotonic() > deadline:
                    return shot
                time.sleep(0.2)

        def shot_showing_the_hud():
            return shot_until(lambda shot: health(shot) > 50)

        self.assertGreater(health(shot_showing_the_hud()), 50)
        client.command("DoButton + _showScores")
        held = shot_until(lambda shot: colour_pixels(shot, 640, 480, 60, 128, 580, 140, self.HEADER_BLUE) > 4000)
        client.command("DoButton - _showScores")
        released = shot_showing_the_hud()
        self.assertGreater(colour_pixels(held, 640, 480, 60, 128, 580, 140, self.HEADER_BLUE), 4000)
        self.assertGreaterEqual(bright_pixels(held, 640, 480, 60, 148, 580, 168), 30)
        self.assertEqual(colour_pixels(released, 640, 480, 60, 128, 580, 140, self.HEADER_BLUE), 0)
        # The HUD hides while the scoreboard is up: the health's green digits in the lower left
        # come back when the button is let go.
        self.assertEqual(health(held), 0)
        self.assertGreater(health(released), 50)


class ChatEntryScreenshotTest(unittest.TestCase):
    """"clientMessageMode" opens the chat entry line: its gold-framed box with the "SAY:" label."""

    def test_the_chat_entry_line_opens(self):
        _, client = serve_and_join(self)
        client.command("clientMessageMode")
        # The label's gold letters at the line's left end.
        shot_checked(self, client, 1, lambda data: self.assertGreater(
            colour_pixels(data, 640, 480, 18, 310, 80, 330, MatchEndScreenshotTest.GOLD, slack=30), 20))


# Seconds the match-end test's programs may live: its waits add up to well over three minutes
# on a loaded machine, and a program its watchdog ended could never write the screenshot.
PROGRAM_SECONDS = 400


def play_to_time_limit(case, settings):
    """A server of a one-minute deathmatch with the settings added, and its clients alpha and
    bravo joined, readied into the match and played to its time limit with alpha leading: the
    server has reckoned the match's statistics when it returns."""
    server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_countDown", "1",
                                    "+set", "si_timeLimit", "1", "+set", "net_serverClientTimeout", "300") + settings,
                    timeout=PROGRAM_SECONDS)
    case.addCleanup(server.close)
    case.assertTrue(server.wait_spawned(), server.text()[-3000:])
    clients = []
    for name in ("alpha", "bravo"):
        client = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "net_clientServerTimeout", "300",
                                         "+connect", "127.0.0.1:%d" % server.port], timeout=PROGRAM_SECONDS)
        case.addCleanup(client.close)
        case.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        clients.append(client)
    alpha = clients[0]
    # Both players ready (once they are in the warmup) restart the map into the match.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        server.command("serverForceReady")
        if server.wait_for("Game Map Restart", 2):
            break
    case.assertIn("Game Map Restart", server.text(), server.text()[-2000:])
    # Bravo's suicide leaves alpha the leader when the minute is up: no sudden death. Asked
    # again until it is seen, as bravo may not yet stand in the restarted map.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and "bravo killed bravo" not in alpha.text():
        clients[1].command("kill")
        alpha.wait_for("bravo killed bravo", 5)
    case.assertIn("bravo killed bravo", alpha.text(), alpha.text()[-2000:])
    # The server reckons every player's statistics at the match's end; the clients follow
    # within the review (a loaded machine may take a moment to draw it).
    case.assertTrue(server.wait_for("Calculating stats for client", 90), server.text()[-2000:])
    return server, clients


class MatchEndScreenshotTest(unittest.TestCase):
    """When the time limit ends a deathmatch, each client shows the end-of-match summary: its gold
    title and the players' rows by place."""

    GOLD = (255, 217, 77)

    def test_the_summary_shows_at_the_end_of_a_match(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # The programs outlive every wait below: on a loaded machine each client may take a
        # minute to load and enter, and the match's minute comes on top. The summary stays up
        # through the review, long enough for every screenshot the test may take. A loaded
        # client drawing its first screenshot went silent for over a minute, which the default
        # time-outs took for a lost connection on both sides.
        server, clients = play_to_time_limit(self, ("+set", "g_gameReviewPause", "150"))
        alpha = clients[0]
        # Shots until the summary shows, for a minute and a half of the review: a loaded client
        # takes a while to follow the match's end and to draw a screen it has not drawn before.
        found = []
        deadline = time.monotonic() + 90
        for number in itertools.count(1):
            data = take_screenshot(self, alpha, number)
            found.append((colour_pixels(data, 640, 480, 200, 66, 440, 96, self.GOLD, slack=20),
                          bright_pixels(data, 640, 480, 100, 136, 300, 166)))
            if (found[-1][0] > 200 and found[-1][1] >= 60) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertGreater(found[-1][0], 200, (found, alpha.text()[-1500:]))
        self.assertGreaterEqual(found[-1][1], 60, (found, alpha.text()[-1500:]))


class VideoModeScreenshotTest(unittest.TestCase):
    """A client started as one (its window opens at start-up) on a fresh save path opens the
    window at the video mode the command line names, though that first start also classifies the
    machine and sets its level's mode."""

    def test_the_command_line_mode_holds_on_a_first_start(self):
        _, client = serve_and_join(self, client_args=("+set", "r_mode", "4", "+set", "net_serverDedicated", "0"))
        data = take_screenshot(self, client, 1)
        self.assertEqual(struct.unpack_from("<HH", data, 12), (800, 600))
        self.assertEqual(len(data), 18 + 800 * 600 * 3)


class CorridorMapScreenshotTest(unittest.TestCase):
    """The other match maps draw their corridors and rooms too, not only the HUD over black."""

    def test_each_corridor_map_is_drawn(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # Deathmatch on the duel corridor: a lone tourney player waits as an onlooker.
        for game_type, map_name in (("DM", "mp/duel"), ("CTF", "mp/twobases"), ("DM", "mp/arena")):
            server = Server(PROGRAM, extra=("+set", "si_gameType", game_type, "+set", "si_map", map_name))
            self.addCleanup(server.close)
            self.assertTrue(server.wait_spawned(), server.text()[-3000:])
            client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port])
            self.addCleanup(client.close)
            # A client drawing on the software rasteriser on a loaded machine connects slowly.
            self.assertTrue(server.wait_for("client 0 connected.", 120), server.text()[-2000:])
            self.assertTrue(client.wait_for("Map: " + map_name, 120), client.text()[-2000:])

            def drawn(data):
                # The corridor's walls, floor and ceiling fill the frame in many shades, fading to
                # black far from the light.
                whole = band_colours(data, 640, 480, 0, 480)
                self.assertLess(whole.most_common(1)[0][1], 640 * 480 * 6 // 10, (map_name, whole.most_common(3)))
                self.assertGreaterEqual(len(whole), 64, (map_name, whole.most_common(5)))
            shot_checked(self, client, 1, drawn)
            # Neither map has a reverb file of its own: the default one serves.
            self.assertIn("sound: found efxs/default.efx", client.text())
            self.assertNotIn("sound: missing", client.text())
            client.close()
            server.close()


class OnlookerScreenshotTest(unittest.TestCase):
    """A lone tourney player waits as an onlooker: its client knows it looks on from the start, so
    its free view floats inside the duel corridor where the server holds it, under the ceiling,
    rather than falling as a player's would and looking from above the ceiling at nothing."""

    def test_the_waiting_onlooker_sees_the_corridor_ceiling(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        server = Server(PROGRAM, extra=("+set", "si_gameType", "Tourney", "+set", "si_map", "mp/duel"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/duel", 30), client.text()[-2000:])

        def looks_on(data):
            # Between the clock and the notices: the ceiling and the walls' upper parts, not black.
            self.assertGreater(box_brightness(data, 640, 480, 0, 40, 640, 200), 15)
            # An onlooker has no health to show: the HUD's green digits stay away.
            green = ScoreboardScreenshotTest.HEALTH_GREEN
            self.assertEqual(colour_pixels(data, 640, 480, 16, 432, 136, 464, green, slack=40), 0)
        shot_checked(self, client, 1, looks_on)


class ConsoleScreenshotTest(unittest.TestCase):
    """A client with nothing to show draws the console over the whole screen (a screenshot
    closes the dropped-down console, so the full-screen one is what a picture can hold): the
    dark backdrop, the printed lines in orange, the orange line along its bottom, the version in
    the corner and the input line's prompt."""

    def test_the_full_screen_console_shows_its_backdrop_and_text(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "com_allowConsole", "1",
                                         "+echo", "M" * 60])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Common Initialization Complete", 60), client.text()[-2000:])

        def shows_the_console(data):
            # The backdrop is a dark blue-grey: blue above red, nothing brighter than 80.
            backdrop = sum(n for (b, g, r), n in band_colours(data, 640, 480, 0, 480).items()
                           if max(r, g, b) <= 80 and b > r + 4)
            self.assertGreater(backdrop, 640 * 480 * 7 // 10)
            orange = (240, 158, 13)
            self.assertGreater(colour_pixels(data, 640, 480, 0, 478, 640, 480, orange, 24), 1200)
            # The echoed line of 60 M is a run of orange text as wide as 60 small characters.
            widest = 0
            for row in range(0, 440):
                xs = [x for x in range(0, 640, 2) if colour_pixels(data, 640, 480, x, row, x + 1, row + 1, orange, 24)]
                if xs:
                    widest = max(widest, xs[-1] - xs[0])
            self.assertGreater(widest, 60 * 8 - 24)
            self.assertLess(widest, 78 * 8)
            # The version at the bottom right, in half-transparent white over the backdrop.
            grey = sum(n for (b, g, r), n in band_colours(data, 640, 480, 460, 476).items()
                       if min(r, g, b) >= 90 and max(r, g, b) - min(r, g, b) <= 40)
            self.assertGreater(grey, 40)
            # The prompt ']' at the start of the input line, 36 units above the bottom.
            self.assertGreater(colour_pixels(data, 640, 480, 8, 444, 16, 460, orange, 24), 6)

        shot_checked(self, client, 1, shows_the_console)


if __name__ == "__main__":
    unittest.main()
