"""A client records a render demo of the game it plays: "recordDemo" writes the map, the lights
and entities of the scene with their definitions, the views the client renders and the end of
each frame (with "r_showDemo" set the client reports each record as it writes it), and the
command again stops the recording and leaves the file under the save path, which "playDemo" plays
back (a demo shot stays on its one frame, which the screen shows) and "timeDemoQuit" times before
the client quits."""

import collections
import os
import re
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import screenshot_until


def scene_shown(data):
    """A 24-bit screenshot of a drawn scene: many colours, none of them covering a third of it
    (a black screen has one colour, the menu a few that fill most of it)."""
    pixels = data[18:]
    colours = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3))
    return len(colours) > 1000 and colours.most_common(1)[0][1] * 3 < len(pixels) // 3


def find_file(root, name):
    for folder, _, files in os.walk(root):
        if name in files:
            return os.path.join(folder, name)
    return None


class ClientRenderDemoTest(unittest.TestCase):
    def test_a_recording_holds_the_scene(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # "r_showDemo" is a cheat: a server that allows them lets the client keep it.
        server = Server(PROGRAM, extra=("+set", "net_allowCheats", "1"), timeout=400)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        # Lights (2) and entities (8), and the records without a bit of their own.
        client = ClientProgram(PROGRAM, ["+set", "r_showDemo", "10", "+connect", "127.0.0.1:%d" % server.port],
                               timeout=400)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        # The room's light is made once the game's entities arrive.
        for _ in range(30):
            client.command("listRenderLightDefs")
            if client.wait_for("1 lightDefs", 2):
                break
        self.assertIn("1 lightDefs", client.text())
        client.command("recordDemo scene")
        self.assertTrue(client.wait_for("recording to ", 60), client.text()[-2000:])
        for record in ("DC_LOADMAP: ", "DC_LIGHTDEF: ", "DC_ENTITYDEF: ", "DC_RENDERVIEW: ", "DC_END_FRAME"):
            self.assertTrue(client.wait_for(record, 60), record + "\n" + client.text()[-2000:])
        client.command("recordDemo")
        self.assertTrue(client.wait_for("stopped recording ", 60), client.text()[-2000:])
        text = client.text()
        # Each definition follows its update record.
        self.assertIn("DC_UPDATE_LIGHTDEF: ", text)
        self.assertIn("DC_UPDATE_ENTITYDEF: ", text)
        path = find_file(client.home.name, "scene.demo")
        self.assertIsNotNone(path, text[-2000:])
        self.assertGreater(os.path.getsize(path), 1000)

        # A demo shot plays back as its one frame and stays on it: the scene of the game it was taken in.
        client.command("demoShot view")
        self.assertTrue(client.wait_for("stopped recording demos/shot_view.demo.", 60), client.text()[-2000:])
        client.command("playDemo shot_view")
        self.assertTrue(client.wait_for("reading a v0 render demo", 60), client.text()[-2000:])
        shot, _ = screenshot_until(self, client, 1, scene_shown)
        self.assertTrue(scene_shown(shot), client.text()[-2000:])
        self.assertNotIn("stopped playing demos/shot_view.demo.", client.text())

        # The recording plays back: paced, then timed, and the timed run that quits afterwards.
        client.command("playDemo nothing")
        self.assertTrue(client.wait_for("couldn't open demos/nothing.demo", 30), client.text()[-2000:])
        client.command("playDemo scene")
        # Paced playback lasts as long as the recording did, which on a loaded machine is as long
        # as the waits above took, and each frame is drawn in software again.
        self.assertTrue(client.wait_for("stopped playing demos/scene.demo.", 180), client.text()[-2000:])
        client.command("timeDemoQuit scene")
        self.assertTrue(client.wait_for(" fps\n", 60), client.text()[-2000:])
        rate = re.search(r"(\d+) frames rendered in [\d.]+ seconds = [\d.]+ fps", client.text())
        self.assertIsNotNone(rate, client.text()[-2000:])
        self.assertGreater(int(rate.group(1)), 1)
        self.assertEqual(client.proc.wait(60), 0, client.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
