"""A client program whose map load takes longer than the server's client time-out: the load sends
the server its map-load marker as it goes, so the server keeps the client and the client enters
the game once its map is loaded."""

import os
import subprocess
import sys
import tempfile
import unittest

from fake_server import ClientProgram
from netcase import PROGRAM
from orvan_client import Server

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make_test_maps.py")
# 64 x 64 rooms: the visibility alone takes the client seconds to work out.
GRID = "64"
# Under the sanitizers every step of the load runs about eight times slower, its longest silent
# stretch too: the time-out grows with it, and the load still outlasts it several times over.
TIMEOUT_SECONDS = "10" if os.environ.get("ASAN_OPTIONS") is not None else "3"


class SharedHome:
    """One home for the server and its client, removed once by the test."""

    def __init__(self, folder):
        self.name = folder.name

    def cleanup(self):
        pass


class SlowLoad(unittest.TestCase):
    def test_a_client_loading_past_the_time_out_stays_connected(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        folder = tempfile.TemporaryDirectory(prefix="orvan_slow_load_")
        self.addCleanup(folder.cleanup)
        subprocess.run([sys.executable, GENERATOR, os.path.join(folder.name, "orvan", "zvbase"), "--grid", GRID],
                       check=True, timeout=120, stdout=subprocess.DEVNULL)
        server = Server(PROGRAM, home=SharedHome(folder), timeout=200,
                        extra=("+set", "si_gameType", "DM", "+set", "si_map", "pvs/grid",
                               "+set", "net_serverClientTimeout", TIMEOUT_SECONDS))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(60), server.text()[-2000:])
        self.assertTrue(server.wait_for("msec to load pvs/grid", 150), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_name", "slow", "+set", "net_verbose", "1", "+connect", "127.0.0.1:%d" % server.port],
                               home=SharedHome(folder), timeout=180)
        self.addCleanup(client.close)
        diagnose = lambda: server.text()[-2500:] + "\n----\n" + client.text()[-2500:]
        self.assertTrue(client.wait_for("msec to load pvs/grid", 150), diagnose())
        loaded = [line for line in client.text().splitlines() if "msec to load pvs/grid" in line][0]
        # The load did outlast the time-out, so the markers are what kept the client.
        self.assertGreater(int(loaded.split()[0]), int(TIMEOUT_SECONDS) * 1000, diagnose())
        self.assertTrue(client.wait_for("received first snapshot", 60), diagnose())
        self.assertNotIn("timed out", server.text(), diagnose())
        self.assertTrue(server.running())


if __name__ == "__main__":
    unittest.main()
