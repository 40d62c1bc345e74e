"""The session on the running server: the map load's lines, a full change to the same map, the
end of the served map on "disconnect", a map named with its extension, and demo shots; and the
settings a program writes when it quits."""

import glob
import os
import time
import unittest

from fake_server import ClientProgram
from netcase import PROGRAM
from orvan_client import Client, Server


class SessionOnTheServer(unittest.TestCase):

    def start(self, *extra):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        server = Server(PROGRAM, extra=("+set", "developer", "1") + extra)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        self.assertTrue(server.wait_for("msec to load mp/boxroom", 10), server.text()[-2000:])
        return server

    def test_the_map_load_and_a_full_change_to_the_same_map(self):
        server = self.start()
        text = server.text()
        start = text.find("------------ Map Initialization -------------")
        self.assertGreaterEqual(start, 0, text[-2000:])
        self.assertIn("Map: mp/boxroom", text[start:])
        # The game's own map start comes between the session's lines.
        self.assertLess(text.find("Map: mp/boxroom"), text.find("-------------- Game Map Init"))
        self.assertLess(text.find("-------------- Game Map Init"), text.find("msec to load mp/boxroom"))
        loads = text.count("msec to load mp/boxroom")

        # spawnServer alone restarts in place: no new map load.
        server.command("spawnServer")
        self.assertTrue(server.settled(), server.text()[-2000:])
        # A negative check: no map load follows within the pause.
        time.sleep(1.5)
        self.assertEqual(server.text().count("msec to load mp/boxroom"), loads, server.text()[-2000:])

        # Another tic rate needs a full change, to the same map: the reload expects its fixed size.
        server.command("set si_fps 30")
        server.command("spawnServer")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.text().count("msec to load mp/boxroom") <= loads:
            time.sleep(0.05)
        self.assertGreater(server.text().count("msec to load mp/boxroom"), loads, server.text()[-2000:])

    def test_disconnect_ends_the_served_map_until_spawned_again(self):
        server = self.start()
        asker = Client(server.port)
        self.addCleanup(asker.close)
        self.assertIsNotNone(asker.get_info(3, timeout=2.0))
        server.command("disconnect")
        server.command("listClients")
        self.assertTrue(server.wait_for("server is not running", 10), server.text()[-2000:])
        self.assertIsNone(asker.get_info(4, timeout=2.0), server.text()[-2000:])
        loads = server.text().count("msec to load mp/boxroom")
        server.command("spawnServer")
        self.assertTrue(server.wait_for("Server spawned on port %d." % server.port, 20), server.text()[-2000:])
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and server.text().count("msec to load mp/boxroom") <= loads:
            time.sleep(0.05)
        self.assertGreater(server.text().count("msec to load mp/boxroom"), loads, server.text()[-2000:])
        self.assertIsNotNone(asker.get_info(5, timeout=2.0), server.text()[-2000:])

    def test_a_map_named_with_its_extension(self):
        server = self.start("+set", "si_map", "mp/boxroom.map")
        self.assertIn("Map: mp/boxroom.map", server.text())
        self.assertNotIn("Can't find map", server.text())

    def test_demo_shots(self):
        server = self.start()
        saved = os.path.join(server.home.name, "orvan")
        server.command("demoShot test")
        self.assertTrue(server.wait_for("recording to demos/shot_test.demo", 10), server.text()[-2000:])
        server.command("demoShot")
        server.command("demoShot")
        self.assertTrue(server.wait_for("recording to demos/shot001.demo", 10), server.text()[-2000:])
        server.command("demoShot ../x")
        self.assertTrue(server.settled(), server.text()[-2000:])
        # A negative check: no file is written within the pause.
        time.sleep(1)
        found = []
        for root, _, files in os.walk(saved):
            found += [os.path.relpath(os.path.join(root, f), saved) for f in files if f.endswith(".demo")]
        names = sorted(os.path.basename(f) for f in found)
        self.assertIn("shot_test.demo", names)
        self.assertIn("shot000.demo", names)
        self.assertIn("shot001.demo", names)
        # Every demo stays in a demos folder under the save path.
        for f in found:
            self.assertIn("demos", f.split(os.sep), f)
        self.assertFalse(os.path.exists(os.path.join(server.home.name, "x.demo")))
        shot = [f for f in found if f.endswith("shot_test.demo")][0]
        with open(os.path.join(saved, shot), "rb") as demo:
            self.assertEqual(demo.read(12), b"Orvanz RDEMO")


class SettingsWrittenAtQuit(unittest.TestCase):
    # A client and a dedicated server, each told to change settings and quit in one line.
    PROGRAMS = (("client", ("+set", "net_serverDedicated", "0")), ("dedicated", ("+set", "net_serverDedicated", "1")))
    WRITTEN = ('seta ui_name "Tester"', 'seta r_mode "4"', 'bind "j" "say hi"')

    def test_settings_changed_in_the_quitting_frame_are_kept(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        for kind, args in self.PROGRAMS:
            with self.subTest(kind):
                program = ClientProgram(PROGRAM, list(args))
                self.addCleanup(program.close)
                self.assertTrue(program.wait_for("Common Initialization Complete", 40), program.text()[-2000:])
                self.assertTrue(program.settled(), program.text()[-2000:])
                program.command('ui_name Tester; r_mode 4; bind j "say hi"; quit')
                self.assertEqual(program.proc.wait(30), 0, program.text()[-2000:])
                configs = glob.glob(os.path.join(program.home.name, "**", "OrvanConfig.cfg"), recursive=True)
                self.assertEqual(len(configs), 1, program.text()[-2000:])
                with open(configs[0], encoding="latin-1") as f:
                    lines = f.read().splitlines()
                for line in self.WRITTEN:
                    self.assertTrue(line in lines, (kind, line))


if __name__ == "__main__":
    unittest.main()
