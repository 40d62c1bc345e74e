"""The built program as a client of a pure server on 127.0.0.1 whose paks differ from its own."""

import os
import re
import tempfile
import unittest
import zipfile

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server


class PureClientTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_a_pak_the_server_lacks_is_left_out_by_a_reload_and_the_client_enters(self):
        server = Server(PROGRAM, extra=("+set", "si_pure", "1", "+set", "developer", "1"), timeout=120)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        home = tempfile.TemporaryDirectory(prefix="orvan_pure_client_")
        folder = os.path.join(home.name, "orvan", "zvbase")
        os.makedirs(folder)
        # Named like the shipped paks, so it always takes part in the pure list.
        extra_pak = os.path.join(folder, "pak001.pk4")
        with zipfile.ZipFile(extra_pak, "w") as pak:
            pak.writestr("def/", b"")
            pak.writestr("def/client_only.def", b'entityDef client_only { "spawnclass" "idStaticEntity" }\n')
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "net_verbose", "1", "+set", "net_clientDownload", "0",
                                         "+connect", "127.0.0.1:%d" % server.port], timeout=100, home=home)
        self.addCleanup(client.close)
        for needle in ("reloading the engine for the pure server's paks", "restarting in pure mode with 1 pak files",
                       "received first snapshot, gameInitId = "):
            self.assertTrue(client.wait_for(needle, 60), needle + "\n" + client.text()[-3000:])
        self.assertTrue(server.wait_for("client 0 connected.", 10), server.text()[-2000:])
        # One list before the reload and one after it.
        self.assertLessEqual(server.text().count(": sending pure pak list"), 3, server.text()[-2000:])
        self.assertEqual(client.text().count("============= ReloadEngine start"), 1)
        client.command("path")
        self.assertTrue(client.wait_for(extra_pak + " (2 files - 0x", 10), client.text()[-2000:])
        listing = client.text()[client.text().rfind("Current search path:"):]
        self.assertIn("    not on the pure list\n", listing[listing.find(extra_pak):])
        self.assertIn("pak000.pk4 (", listing)

    def test_the_first_connect_to_a_pure_server_is_answered(self):
        # The connect that gets the pure list was once answered only by the client's resend a
        # second later: the server's ping of the challenge read over 1100 ms on loopback.
        server = Server(PROGRAM, extra=("+set", "si_pure", "1", "+set", "developer", "1"), timeout=120)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "net_verbose", "1", "+connect", "127.0.0.1:%d" % server.port],
                               timeout=100)
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for(" connecting with ", 60), server.text()[-3000:])
        self.assertTrue(client.wait_for("received first snapshot, gameInitId = ", 60), client.text()[-3000:])
        pings = [int(m.group(1)) for m in re.finditer(r"connecting with (-?\d+) ping", server.text())]
        self.assertEqual(len(pings), 1, server.text()[-2000:])
        # One connect for the pure list and one after the check, none resent. The ping itself
        # (about 150 ms on a quiet machine) is not bounded: on a loaded one the client's own
        # pak check between the two connects takes longer than any bound that would still tell.
        self.assertEqual(client.text().count("sending connect to "), 2, client.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
