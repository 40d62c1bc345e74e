"""A server whose map cycle names a map that only an addon pak holds: "serverNextMap" finds the
map there, tells its client to reconnect, reloads the engine with the addon on its search path and
serves the map; the client program reconnects, takes the addon from the server's pure list and
loads the map too."""

import os
import tempfile
import unittest
import zipfile

from fake_server import ClientProgram
from netcase import PROGRAM
from orvan_client import Server

ADDON_CONF = 'addonDef { } mapDef mp/addonduel { "name" "Addon Duel" "DM" "1" "Team DM" "1" }\n'


def addon_home(prefix):
    """A save-path home whose game folder holds the addon pak, its map a copy of mp/duel."""
    home = tempfile.TemporaryDirectory(prefix=prefix)
    folder = os.path.join(home.name, "orvan", "zvbase")
    os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")) as base, \
            zipfile.ZipFile(os.path.join(folder, "addonduel.pk4"), "w") as pak:
        pak.writestr("addon.conf", ADDON_CONF)
        for extension in ("map", "aas48", "proc"):
            pak.writestr("maps/mp/addonduel." + extension, base.read("maps/mp/duel." + extension))
    return home


def loose_pak_home(prefix):
    """A save-path home whose game folder holds a pak of no addon and no "pak" name, with a copy
    of mp/duel as mp/loosemap."""
    home = tempfile.TemporaryDirectory(prefix=prefix)
    folder = os.path.join(home.name, "orvan", "zvbase")
    os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")) as base, \
            zipfile.ZipFile(os.path.join(folder, "loosemap.pk4"), "w") as pak:
        for extension in ("map", "aas48", "proc"):
            pak.writestr("maps/mp/loosemap." + extension, base.read("maps/mp/duel." + extension))
    return home


class LoosePakMap(unittest.TestCase):
    def test_a_pure_server_changes_to_a_map_in_a_pak_the_running_map_never_read(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        server = Server(PROGRAM, home=loose_pak_home("orvan_loose_server_"), timeout=90,
                        extra=("+set", "si_pure", "1", "+set", "si_gameType", "DM", "+set", "si_map", "mp/boxroom"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        self.assertTrue(server.wait_for("msec to load mp/boxroom", 60), server.text()[-2000:])
        server.command("spawnServer mp/loosemap")
        self.assertTrue(server.wait_for("msec to load mp/loosemap", 60), server.text()[-3000:])
        self.assertNotIn("Can't find map", server.text())


class AddonMap(unittest.TestCase):
    def test_the_cycle_reloads_for_an_addon_map_and_the_client_follows(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        # A pure server: its pure list names the addon, which takes the client there too.
        server = Server(PROGRAM, home=addon_home("orvan_addon_server_"), timeout=200,
                        extra=("+set", "si_pure", "1", "+set", "si_gameType", "DM", "+set", "si_map", "mp/boxroom",
                               "+set", "si_mapCycle", "mp/boxroom; mp/addonduel"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_name", "follower", "+connect", "127.0.0.1:%d" % server.port],
                               home=addon_home("orvan_addon_client_"), timeout=190)
        self.addCleanup(client.close)
        diagnose = lambda: server.text()[-3000:] + "\n----\n" + client.text()[-3000:]
        self.assertTrue(client.wait_for("msec to load mp/boxroom", 120), diagnose())
        self.assertTrue(server.wait_for("client 0 connected.", 30), diagnose())

        server.command("serverNextMap")
        self.assertTrue(server.wait_for("map maps/mp/addonduel.map is in an addon pak - reloading", 30), diagnose())
        self.assertTrue(server.wait_for("Map: mp/addonduel", 60), diagnose())
        text = server.text()
        self.assertIn("restarting filesystem with 1 addon pak file(s) to include", text)
        self.assertLess(text.find("is in an addon pak - reloading"), text.find("ReloadEngine start"))
        # The client was told before the reload, and comes back for the new map.
        self.assertTrue(client.wait_for("msec to load mp/addonduel", 120), diagnose())
        self.assertEqual(server.text().count("Map: mp/addonduel"), 1, diagnose())
        self.assertTrue(server.running())


if __name__ == "__main__":
    unittest.main()
