"""Cameras on the running server, on the generated camera test maps served from a mod folder:
the map's script starts an animated camera of two cycles (a dedicated server has no view for it
to take, yet the cinematic runs its course, prints its start and stop and fires its marker once),
follows a security camera's sweep through its angles for more thinks than there are PVS slots,
and a camera definition naming one animation twice warns. Maps whose one camera reads an
md5camera file of version 9, has a frame command past the last frame, or is a second portal
sky end with their error, and the camera room loads again after them."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from netcase import ServerCase

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make_test_maps.py")
MOD = "cammaps"

# Each map that ends: the error it ends with.
ENDING = {
    "test/oldcamera": "Invalid version 9.  Should be version 10",
    "test/latecamera": "Frame command out of range: 30 on  anim 'path'. Max 29.",
    "test/twoskies": "Only one portal sky camera allowed",
}


class CameraMapCase(ServerCase):
    # Warnings print only with developer set; the script sets the cheat "g_debugCinematic".
    server_args = ("+set", "developer", "1", "+set", "net_allowCheats", "1", "+set", "fs_game", MOD,
                   "+set", "si_pure", "0", "+set", "si_map", "test/cameras")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_cams_")
        subprocess.run([sys.executable, GENERATOR, os.path.join(home.name, "orvan", MOD), "--grid", "1"],
                       check=True, timeout=60)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("cams", label, seconds)

    def wait_for(self, text, count=1, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.server.text().count(text) < count:
            time.sleep(0.05)
        return self.server.text().count(text) >= count

    def spawn_count(self):
        return self.server.text().count("Server spawned on port %d." % self.server.port)


class CamerasOfTheRoom(CameraMapCase):
    """The tests share the one map load and run in name order."""

    def test_1_the_animated_camera_plays_two_cycles_and_fires_its_marker_once(self):
        started = float(self.printed("cinema start at"))
        self.assertEqual(float(self.printed("cinema isActive")), 1.0)
        fired = self.printed("marker fired")
        runs, at = re.match(r"(\S+) at (\S+)$", fired).groups()
        self.assertEqual(float(runs), 1.0)
        # Two cycles of the 30-frame path at 24 frames a second with a cut at 10: the second
        # cycle starts 1208 ms after the first and ends 1250 ms into it.
        self.assertGreaterEqual(float(at) - started, 2.3, fired)
        self.assertLessEqual(float(at) - started, 2.7, fired)
        self.assertEqual(float(self.printed("cinema isActive after")), 0.0)
        text = self.server.text()
        start = re.search(r"(\d+): 'cinema' start\n", text)
        stop = re.search(r"(\d+): 'cinema' stop\n", text)
        self.assertIsNotNone(start, text[-3000:])
        self.assertIsNotNone(stop, text[-3000:])
        self.assertGreater(int(stop.group(1)), int(start.group(1)))
        self.assertEqual(text.count("'cinema' stop\n"), 1)
        self.assertEqual(text.count("cams: marker fired"), 1)

    def test_2_the_security_camera_sweeps_there_and_back_and_frees_its_pvs_slots(self):
        found = re.match(r"(\S+) back (\S+) lowest (\S+)$", self.printed("sweep low"))
        self.assertIsNotNone(found)
        low, back, lowest = (float(v) for v in found.groups())
        # The yaw goes down to spawn yaw - 90 (a frame's turn past it at most) before it turns.
        self.assertGreaterEqual(lowest, -2.0)
        self.assertLessEqual(lowest, 0.5)
        # Spawn yaw 90, 90 degrees in a second, half a second's wait, a second back; the times
        # are of the yaw within 2 degrees of either end.
        self.assertGreater(low, 0.0)
        self.assertLessEqual(low, 1.05)
        self.assertGreater(back, low)
        self.assertLessEqual(back - low, 1.55)
        # 400 thinks of the camera, each taking a PVS slot of 64 for its look round.
        self.assertEqual(float(self.printed("sweep thinks")), 400.0)
        text = self.server.text()
        self.assertNotIn("no free PVS left", text)
        self.assertNotIn("cannot load collision model", text)
        self.assertTrue(self.server.running())

    def test_3_a_definition_naming_an_animation_twice_warns(self):
        self.assertRegex(self.server.text(), r"file \S+, line \d+: Duplicate anim 'path1'")


class CamerasThatEndTheMap(CameraMapCase):

    def test_each_ends_its_map_and_the_camera_room_loads_next(self):
        self.assertTrue(self.wait_for("cams: cinema start at"), self.server.text()[-3000:])
        for name, error in ENDING.items():
            before = self.server.text().count(error)
            self.server.command("spawnServer " + name)
            self.assertTrue(self.wait_for(error, before + 1), name + "\n" + self.server.text()[-3000:])
            self.assertTrue(self.server.running(), name)
        spawned = self.spawn_count()
        starts = self.server.text().count("cams: cinema start at")
        self.server.command("spawnServer test/cameras")
        self.assertTrue(self.wait_for("Server spawned on port %d." % self.server.port, spawned + 1, 30),
                        self.server.text()[-3000:])
        self.assertTrue(self.wait_for("cams: cinema start at", starts + 1), self.server.text()[-3000:])


if __name__ == "__main__":
    unittest.main()
