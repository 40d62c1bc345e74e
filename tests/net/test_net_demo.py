"""Network demos of the built program on 127.0.0.1: a server records two numbered demos from its
console, and a second program plays one back through its relay to a viewer."""

import glob
import os
import shutil
import struct
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from netcase import declaration_checksum
from orvan_client import SERVER_REL_ENTER_GAME, Client, Connection, Server, free_udp_port, parse_print


def demo_files(home, name):
    return glob.glob(os.path.join(home, "**", "demos", name), recursive=True)


class ServerDemoTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def record(self, server, seconds):
        server.command("recordNetDemo")
        time.sleep(seconds)
        server.command("stopNetDemo")

    def test_recordings_are_numbered_and_play_through_the_relay_to_a_viewer(self):
        server = Server(PROGRAM, extra=("+set", "developer", "1"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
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
        time.sleep(1.0)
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


if __name__ == "__main__":
    unittest.main()
