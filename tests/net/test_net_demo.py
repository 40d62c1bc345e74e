"""Network demos of the built program on 127.0.0.1: a server records two numbered demos from its
console, and a second program plays one back through its relay to a viewer."""

import glob
import os
import re
import shutil
import struct
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from netcase import declaration_checksum
from orvan_client import SERVER_REL_ENTER_GAME, Client, Connection, Server, free_udp_port, parse_print
from test_client_screenshot import band_colours, screenshot_until, serve_and_join, shot_checked, take_screenshot


# The sequence of each snapshot the client reads (after its first).
SNAPSHOT_READ = re.compile(r"Snapshot: Sequence (\d+), GameFrame")


def demo_files(home, name):
    return glob.glob(os.path.join(home, "**", "demos", name), recursive=True)


class ServerDemoTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def record(self, server, seconds):
        server.command("recordNetDemo")
        # The span of the recording: the server prints nothing for each frame it records.
        time.sleep(seconds)
        server.command("stopNetDemo")

    def test_recordings_are_numbered_and_play_through_the_relay_to_a_viewer(self):
        server = Server(PROGRAM, extra=("+set", "developer", "1"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])

        # From the remote console a demo name is a search-path name only: no OS path is tried,
        # and a recording's name stays under demos/.
        outside = os.path.join(server.home.name, "outside.ndmo86")
        with open(outside, "wb") as f:
            f.write(b"NDMO" + struct.pack("<iii", 11, 0x00020056, 0))
        server.command("set net_serverRemoteConsolePassword Secret")
        self.assertTrue(server.settled(), server.text()[-2000:])
        remote = Client(server.port)
        self.addCleanup(remote.close)
        remote.rcon("Secret", "playNetDemo " + outside)
        answers = []
        for _ in range(4):
            got = remote.receive_oob(1.0)
            if got is None:
                break
            answers.append(parse_print(got[1])[2])
        self.assertTrue(any("file not found: " + outside in a for a in answers), answers)
        remote.rcon("Secret", "recordNetDemo ../../escape")
        remote.receive_oob(1.0)
        self.assertNotIn("trying an OS path", server.text())
        self.assertNotIn("expected DEMO_VERSION", server.text())
        self.assertEqual(glob.glob(os.path.join(server.home.name, "**", "escape*"), recursive=True), [])
        server.command("set net_serverRemoteConsolePassword \"\"")

        self.record(server, 6)
        self.assertTrue(server.wait_for("stopped network demo recording. 'demos/demo000.ndmo86' is ", 10),
                        server.text()[-2000:])
        self.record(server, 0.5)
        self.assertTrue(server.wait_for("stopped network demo recording. 'demos/demo001.ndmo86' is ", 10),
                        server.text()[-2000:])
        self.assertIn("start recording server side network demo to 'demos/demo000.ndmo86'", server.text())
        first = demo_files(server.home.name, "demo000.ndmo86")
        second = demo_files(server.home.name, "demo001.ndmo86")
        self.assertEqual(len(first), 1)
        self.assertEqual(len(second), 1)
        for path in first + second:
            with open(path, "rb") as f:
                head = f.read(16)
            self.assertEqual(head[:4], b"NDMO")
            self.assertEqual(struct.unpack("<ii", head[4:12]), (12, 0x00020056))
        # No side file is left behind.
        self.assertEqual(glob.glob(os.path.join(server.home.name, "**", "*.ucmd"), recursive=True), [])
        checksum = declaration_checksum(server)

        # A dedicated program plays the server demo: it spawns its relay for viewers.
        relay_port = free_udp_port()
        player = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "ri_maxViewers", "4",
                                         "+set", "net_repeaterPort", str(relay_port)])
        self.addCleanup(player.close)
        saved = os.path.relpath(first[0], server.home.name)
        target = os.path.join(player.home.name, saved)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(first[0], target)
        self.assertTrue(player.settled(60), player.text()[-2000:])
        # The local console may name an OS path; this one is refused by its header.
        player.command("playNetDemo " + outside)
        self.assertTrue(player.wait_for("hxDemo::ReadHeader: expected DEMO_VERSION 12, got 11", 10),
                        player.text()[-2000:])
        self.assertIn("trying an OS path", player.text())
        player.command("playNetDemo demo000")
        for needle in ("playing a demo in a dedicated server setup implies spawning a repeater to relay",
                       "Repeater spawned on port %d." % relay_port,
                       "start network demo playback from 'demos/demo000.ndmo86'"):
            self.assertTrue(player.wait_for(needle, 20), needle + "\n" + player.text()[-3000:])

        viewer_socket = Client(relay_port)
        self.addCleanup(viewer_socket.close)
        viewer = Connection(viewer_socket, 0x0404, checksum)
        answer = viewer.handshake()
        self.assertIsNotNone(answer, player.text()[-2000:])
        self.assertEqual(answer[0], "connectResponse", parse_print(answer[1]) if answer[0] == "print" else answer)
        self.assertEqual(viewer.client_num, 32)
        self.assertTrue(viewer.pump(6, until=lambda: viewer.reliables(SERVER_REL_ENTER_GAME) and
                                    len(viewer.snapshots) >= 2), player.text()[-3000:])
        # The end of the recorded stream ends the playback; the program goes on.
        self.assertTrue(player.wait_for("stopped demo playback of 'demos/demo000.ndmo86'", 20), player.text()[-3000:])
        self.assertTrue(player.running())

    def test_a_client_demo_plays_back_the_snapshots_the_client_read(self):
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "net_debugClient", "2",
                                         "+set", "net_verbose", "1", "+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("received first snapshot", 30), client.text()[-3000:])
        client.command("recordNetDemo duel")
        self.assertTrue(client.wait_for("start recording client side network demo to 'demos/duel.ndmo86'", 10),
                        client.text()[-2000:])
        # Recorded until the client read a score of snapshots, twice what is checked below.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            text = client.text()
            if len(SNAPSHOT_READ.findall(text[text.index("start recording client side"):])) >= 20:
                break
            time.sleep(0.05)
        client.command("stopNetDemo")
        self.assertTrue(client.wait_for("stopped network demo recording. 'demos/duel.ndmo86' is ", 10),
                        client.text()[-2000:])
        recorded_text = client.text()
        start = recorded_text.index("start recording client side")
        end = recorded_text.index("stopped network demo recording")
        recorded = SNAPSHOT_READ.findall(recorded_text[start:end])
        self.assertGreater(len(recorded), 10)
        client.command("disconnect")
        self.assertTrue(client.settled(), client.text()[-2000:])
        mark = len(client.text())
        client.command("playNetDemo duel")
        self.assertTrue(client.wait_for("stopped demo playback of 'demos/duel.ndmo86'", 30), client.text()[-3000:])
        played_text = client.text()[mark:]
        self.assertIn("start network demo playback from 'demos/duel.ndmo86'", played_text)
        played = SNAPSHOT_READ.findall(played_text)
        # The recorded snapshots come back in their order (the last may be cut off by the stop).
        self.assertGreater(len(played), len(recorded) // 2, played_text[-2000:])
        self.assertEqual(played, recorded[:len(played)])
        self.assertTrue(client.running())

    def test_a_client_demo_keeps_the_names_of_the_recorder_and_the_other_player(self):
        # The server never echoes a client's own user info back to it, so the recorder's own
        # name has to come from what the client sent.
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        players = {}
        for name in ("alpha", "bravo"):
            players[name] = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "net_verbose", "1",
                                                    "+connect", "127.0.0.1:%d" % server.port])
            self.addCleanup(players[name].close)
            self.assertTrue(players[name].wait_for("Map: mp/boxroom", 60), players[name].text()[-2000:])
            self.assertTrue(players[name].wait_for("received first snapshot", 60), players[name].text()[-2000:])
        alpha, bravo = players["alpha"], players["bravo"]
        bravo.command("recordNetDemo names")
        self.assertTrue(bravo.wait_for("start recording client side network demo to 'demos/names.ndmo86'", 10),
                        bravo.text()[-2000:])
        # Each suicide line names the player twice; asked again until the recorder has seen it.
        for name in ("bravo", "alpha"):
            who, line = players[name], "%s killed %s" % (name, name)
            deadline = time.monotonic() + 40
            while line not in bravo.text() and time.monotonic() < deadline:
                who.command("kill")
                bravo.wait_for(line, 5)
            self.assertIn(line, bravo.text(), bravo.text()[-2000:])
        # The frames that read the lines are over, and recorded, once the console ran a command.
        self.assertTrue(bravo.settled(), bravo.text()[-2000:])
        bravo.command("stopNetDemo")
        self.assertTrue(bravo.wait_for("stopped network demo recording. 'demos/names.ndmo86' is ", 10),
                        bravo.text()[-2000:])
        bravo.command("disconnect")
        self.assertTrue(bravo.settled(), bravo.text()[-2000:])
        mark = len(bravo.text())
        bravo.command("playNetDemo names")
        self.assertTrue(bravo.wait_for("stopped demo playback of 'demos/names.ndmo86'", 60), bravo.text()[-3000:])
        played = bravo.text()[mark:]
        self.assertIn("start network demo playback from 'demos/names.ndmo86'", played)
        self.assertIn("bravo killed bravo", played, played[-2000:])
        self.assertIn("alpha killed alpha", played, played[-2000:])
        self.assertTrue(bravo.running())

    def test_quitting_while_recording_finishes_the_demo(self):
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "net_verbose", "1", "+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("received first snapshot", 30), client.text()[-3000:])
        client.command("recordNetDemo")
        self.assertTrue(client.wait_for("start recording client side network demo to 'demos/demo000.ndmo86'", 10),
                        client.text()[-2000:])
        client.command("quit")
        client.proc.wait(20)
        self.assertIn("stopped network demo recording. 'demos/demo000.ndmo86' is ", client.text())
        files = demo_files(client.home.name, "demo000.ndmo86")
        self.assertEqual(len(files), 1)
        with open(files[0], "rb") as f:
            data = f.read()
        offset = struct.unpack("<i", data[12:16])[0]
        # The header points at the user-command stream, which ends the file with its -1.
        self.assertGreater(offset, 16)
        self.assertEqual(data[offset - 4:offset], struct.pack("<i", 0))
        self.assertEqual(data[-4:], struct.pack("<i", -1))


def world_drawn(data):
    whole = band_colours(data, 640, 480, 0, 480)
    return whole.most_common(1)[0][1] < 640 * 480 * 6 // 10 and len(whole) >= 64


def assert_world_drawn(test, data, what):
    """The frame shows the lit room in many shades, not the HUD over black."""
    whole = band_colours(data, 640, 480, 0, 480)
    test.assertLess(whole.most_common(1)[0][1], 640 * 480 * 6 // 10, (what, whole.most_common(3)))
    test.assertGreaterEqual(len(whole), 64, (what, whole.most_common(5)))


class ClientDemoScreenshotTest(unittest.TestCase):
    """A client demo played back draws the world the recording client saw, in the client that
    recorded it and in a fresh one."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def play_and_shoot(self, client, number, what):
        mark = len(client.text())
        client.command("playNetDemo view")
        deadline = time.monotonic() + 30
        while "start network demo playback from 'demos/view.ndmo86'" not in client.text()[mark:]:
            self.assertLess(time.monotonic(), deadline, client.text()[-3000:])
            time.sleep(0.1)
        # The playback loads the map first; on a loaded machine that alone can outlast a fixed wait.
        deadline = time.monotonic() + 60
        while "msec to load mp/boxroom" not in client.text()[mark:]:
            self.assertLess(time.monotonic(), deadline, client.text()[-3000:])
            time.sleep(0.1)
        # The first frames after the load may still be black: shots until one shows the world.
        data, _ = screenshot_until(self, client, number, world_drawn)
        # The shot was taken while the demo still played.
        self.assertNotIn("stopped demo playback", client.text()[mark:], what)
        assert_world_drawn(self, data, what)

    def test_playback_draws_the_world(self):
        server, client = serve_and_join(self)
        # Shots until the live view is drawn: the client draws the world a moment after it joined.
        _, number = shot_checked(self, client, 1, lambda data: assert_world_drawn(self, data, "live"))
        client.command("recordNetDemo view")
        self.assertTrue(client.wait_for("start recording client side network demo to 'demos/view.ndmo86'", 10),
                        client.text()[-2000:])
        # The span of the recording, long enough for the playback's shots.
        time.sleep(8)
        client.command("stopNetDemo")
        self.assertTrue(client.wait_for("stopped network demo recording. 'demos/view.ndmo86' is ", 10),
                        client.text()[-2000:])
        client.command("disconnect")
        self.assertTrue(client.settled(), client.text()[-2000:])
        self.play_and_shoot(client, number, "the recording client")

        recorded = demo_files(client.home.name, "view.ndmo86")
        self.assertEqual(len(recorded), 1)
        fresh = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0"])
        self.addCleanup(fresh.close)
        target = os.path.join(fresh.home.name, os.path.relpath(recorded[0], client.home.name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(recorded[0], target)
        client.close()
        server.close()
        self.assertTrue(fresh.settled(60), fresh.text()[-2000:])
        self.play_and_shoot(fresh, 1, "a fresh client")


class ServerDemoScreenshotTest(unittest.TestCase):
    """A demo recorded on a server, played back in a windowed client, draws the room from the
    demo's free view, not black."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_a_server_demo_plays_back_the_room(self):
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        server.command("recordNetDemo")
        self.assertTrue(server.wait_for("start recording server side network demo to 'demos/demo000.ndmo86'", 10),
                        server.text()[-2000:])
        # The span of the recording, long enough for the playback's shots.
        time.sleep(20)
        server.command("stopNetDemo")
        self.assertTrue(server.wait_for("stopped network demo recording. 'demos/demo000.ndmo86' is ", 10),
                        server.text()[-2000:])
        recorded = demo_files(server.home.name, "demo000.ndmo86")
        self.assertEqual(len(recorded), 1)
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0"], timeout=200)
        self.addCleanup(client.close)
        target = os.path.join(client.home.name, os.path.relpath(recorded[0], server.home.name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(recorded[0], target)
        server.close()
        self.assertTrue(client.settled(60), client.text()[-2000:])
        client.command("playNetDemo demo000")
        deadline = time.monotonic() + 60
        while "msec to load mp/boxroom" not in client.text():
            self.assertLess(time.monotonic(), deadline, client.text()[-3000:])
            time.sleep(0.1)
        # The first frames after the load may still be black: a few shots at most, while the
        # demo plays.
        number, deadline = 1, time.monotonic() + 60
        while True:
            data = take_screenshot(self, client, number)
            number += 1
            if band_colours(data, 640, 480, 0, 480).most_common(1)[0][1] < 640 * 480 * 6 // 10:
                break
            if time.monotonic() > deadline or "stopped demo playback" in client.text():
                break
            time.sleep(0.2)
        self.assertNotIn("stopped demo playback", client.text())
        assert_world_drawn(self, data, "server demo")


class ClientTimeDemoTest(unittest.TestCase):
    """A client demo played as a time demo draws the recorded world and reports its frames."""
    RECORD_SECONDS = 5
    # The game runs 60 frames a second; a time demo plays each recorded frame once.
    FRAMES_PER_SECOND = 60
    REPORT = re.compile(r"(\d+) frames in (\d+) ms: (\d+\.\d\d) fps\n")

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_a_time_demo_draws_the_recorded_frames_and_reports_them(self):
        server, client = serve_and_join(self)
        client.command("recordNetDemo fast")
        self.assertTrue(client.wait_for("start recording client side network demo to 'demos/fast.ndmo86'", 10),
                        client.text()[-2000:])
        # The span of the recording, which the report's frame count is checked against.
        time.sleep(self.RECORD_SECONDS)
        client.command("stopNetDemo")
        self.assertTrue(client.wait_for("stopped network demo recording. 'demos/fast.ndmo86' is ", 10),
                        client.text()[-2000:])
        client.command("disconnect")
        self.assertTrue(client.settled(), client.text()[-2000:])
        mark = len(client.text())
        # A time demo runs too fast for a shot from outside: the shot is queued a number of frames in.
        client.command("playNetTimeDemo fast; wait 150; screenshot")
        self.assertTrue(client.wait_for("stopped demo playback of 'demos/fast.ndmo86'", 60), client.text()[-3000:])
        played = client.text()[mark:]
        self.assertIn("start network demo playback from 'demos/fast.ndmo86'", played)
        shot = played.find("Wrote screenshots/shot00001.tga")
        self.assertGreater(shot, 0, played[-2000:])
        report = self.REPORT.search(played)
        self.assertIsNotNone(report, played[-2000:])
        # The shot was taken during the playback, whose report comes before the end of it.
        self.assertLess(shot, report.start())
        self.assertLessEqual(report.end(), played.index("stopped demo playback of"))
        frames, ms, fps = int(report.group(1)), int(report.group(2)), report.group(3)
        recorded = self.RECORD_SECONDS * self.FRAMES_PER_SECOND
        self.assertGreater(frames, recorded // 2, report.group(0))
        self.assertLess(frames, recorded * 2, report.group(0))
        self.assertGreater(ms, 0)
        self.assertEqual(fps, "%.2f" % (frames * 1000.0 / ms))
        path = None
        for folder, _, files in os.walk(client.home.name):
            if "shot00001.tga" in files:
                path = os.path.join(folder, "shot00001.tga")
        self.assertIsNotNone(path)
        with open(path, "rb") as f:
            assert_world_drawn(self, f.read(), "a time demo")
        self.assertTrue(client.running())


if __name__ == "__main__":
    unittest.main()
