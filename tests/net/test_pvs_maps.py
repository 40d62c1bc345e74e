"""The built server on the generated test maps, served from a mod folder in its save path: each
map load builds the PVS from the map's areas and portals and prints its figures."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

from netcase import ServerCase

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make_test_maps.py")
MOD = "pvsmaps"


class PvsBuildOnMapLoad(ServerCase):
    server_args = ("+set", "fs_game", MOD, "+set", "si_map", "pvs/joined")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_pvs_")
        # A small grid: these maps load only what they need of it.
        subprocess.run([sys.executable, GENERATOR, os.path.join(home.name, "orvan", MOD), "--grid", "2"],
                       check=True, timeout=60)
        return home

    def figures_of_load(self, number):
        """The PVS build's lines of the number-th map load: from its passage memory to the spawning."""
        text = self.server.text()
        at = -1
        for _ in range(number):
            at = text.find("-------------- Game Map Init", at + 1)
            self.assertGreaterEqual(at, 0, text[-3000:])
        end = text.find("Spawning entities", at)
        self.assertGreater(end, at, text[-3000:])
        lines = text[at:end].splitlines()
        first = [k for k, line in enumerate(lines) if "passage memory used to build PVS" in line]
        self.assertEqual(len(first), 1, lines)
        return lines[first[0]:first[0] + 6]

    def assertFigures(self, lines, expected):
        self.assertEqual(len(lines), 6, lines)
        self.assertEqual(lines[0], "    0 bytes passage memory used to build PVS")
        self.assertRegex(lines[1], r"^ {0,4}\d+ msec to calculate PVS$")
        self.assertEqual(lines[2:], expected)

    def test_the_joined_rooms_then_the_box_room_then_the_u(self):
        self._wait_loads(1)
        self.assertFigures(self.figures_of_load(1),
                           ["    2 areas", "    2 portals", "    2 areas visible on average", "    8 bytes PVS data"])
        self.server.command("spawnServer mp/boxroom")
        self._wait_loads(2)
        self.assertFigures(self.figures_of_load(2),
                           ["    1 areas", "    0 portals", "    0 areas visible on average", "    4 bytes PVS data"])
        self.server.command("spawnServer pvs/u")
        self._wait_loads(3)
        self.assertFigures(self.figures_of_load(3),
                           ["    3 areas", "    4 portals", "    2 areas visible on average", "   12 bytes PVS data"])

    def _wait_loads(self, count, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.server.text().count("Spawning entities") >= count:
                return
            time.sleep(0.05)
        self.fail("no %d map loads:\n%s" % (count, self.server.text()[-3000:]))


if __name__ == "__main__":
    unittest.main()
