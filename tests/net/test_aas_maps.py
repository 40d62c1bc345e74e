"""The built server on the arena: its navigation file loads with the map, a restart keeps it, the
box room loads its own, and a mod's copy of the arena with a broken navigation file still runs."""

import os
import tempfile
import time
import unittest
import zipfile

from netcase import PROGRAM, ServerCase
from orvan_client import Server

MOD = "aasbroken"


class ArenaNavigation(ServerCase):
    # Warnings show with developer set.
    server_args = ("+set", "developer", "1", "+set", "si_map", "mp/arena")

    def _wait_count(self, needle, count, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.server.text().count(needle) >= count:
                return
            time.sleep(0.05)
        self.fail("no %d of %r:\n%s" % (count, needle, self.server.text()[-3000:]))

    def test_load_keep_and_switch(self):
        self._wait_count("Spawning entities", 1)
        text = self.server.text()
        self.assertIn("[Load AAS]", text)
        self.assertNotIn("Couldn't load AAS file", text)
        self.server.command("aasStats")
        self.server.wait_for("You must be alive to use this command.")
        self.server.command("spawnServer mp/arena")
        self.server.wait_for("Keeping maps/mp/arena.aas48")
        self._wait_count("Spawning entities", 2)
        self.server.command("spawnServer mp/boxroom")
        self._wait_count("Spawning entities", 3)
        self.assertEqual(self.server.text().count("[Load AAS]"), 2)
        self.assertNotIn("Couldn't load AAS file", self.server.text())


class BrokenNavigationFile(unittest.TestCase):
    def test_map_runs_without_its_navigation(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        home = tempfile.TemporaryDirectory(prefix="orvan_aas_")
        self.addCleanup(home.cleanup)
        base = os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")
        folder = os.path.join(home.name, "orvan", MOD)
        os.makedirs(os.path.join(folder, "maps", "mp"))
        with zipfile.ZipFile(base) as pak:
            for ext in ("map", "proc"):
                with open(os.path.join(folder, "maps", "mp", "broken." + ext), "wb") as out:
                    out.write(pak.read("maps/mp/arena." + ext))
        with open(os.path.join(folder, "maps", "mp", "broken.aas48"), "w") as out:
            out.write("NotZarn 1.08\n")
        server = Server(PROGRAM, extra=("+set", "developer", "1", "+set", "fs_game", MOD, "+set", "si_map", "mp/broken"), home=home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        server.wait_for("Spawning entities")
        text = server.text()
        self.assertIn("Spawning entities", text, text[-3000:])
        self.assertIn("Not an AAS file: 'maps/mp/broken.aas48'", text)
        self.assertIn("Couldn't load AAS file: 'maps/mp/broken.aas48'", text)


if __name__ == "__main__":
    unittest.main()
