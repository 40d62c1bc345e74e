"""Map changes through the server's map cycle ("si_mapCycle", "serverNextMap") between the
project's maps: a client program in the game follows the match start on mp/oddments (whose map
entities remove themselves early, so the player's weapon models take numbers among the map's)
and every following map without a populate checksum error, its entity event queue emptied by each
map change; the server alone goes round every map twice and finds each one as it left it;
"listMaps" offers them."""

import os
import re
import tempfile
import time
import unittest

from netcase import PROGRAM, ServerCase
from orvan_client import Server

MAPS = ["boxroom", "arena", "duel", "twobases", "machines", "switchyard", "targetrange", "motorpool",
        "oddments", "tramline", "monsters", "zvdm1"]


def loaded(program, name, start, seconds=30):
    """True once the program printed the end of loading mp/<name> after text offset start."""
    needle = "msec to load mp/" + name
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if needle in program.text()[start:]:
            return True
        if not program.running():
            return False
        time.sleep(0.1)
    return False


def cycle_server(maps, timeout):
    args = ["+set", "developer", "1", "+set", "si_warmup", "0", "+set", "si_map", "mp/" + maps[0],
            "+set", "si_mapCycle", ";".join("mp/" + m for m in maps)]
    return Server(PROGRAM, extra=args, timeout=timeout)


class MapCycle(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def test_a_client_follows_the_match_start_and_the_changes_after_the_map_with_early_removals(self):
        from fake_server import ClientProgram
        maps = ["oddments", "boxroom", "machines"]
        server = cycle_server(maps, 150)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        home = tempfile.TemporaryDirectory(prefix="orvan_map_changes_")
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+connect", "127.0.0.1:%d" % server.port],
                               home=home, timeout=150)
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 40), server.text()[-2000:])
        self.assertTrue(client.wait_for("msec to load mp/oddments", 40), client.text()[-2000:])
        # In the game long enough for the map's one-shot entities to be gone and the weapons given.
        time.sleep(4)
        for name in maps[1:] + maps[:1]:
            start = len(client.text())
            server.command("serverNextMap")
            self.assertTrue(loaded(client, name, start, 40), client.text()[-3000:])
            self.assertNotIn("populate checksum", client.text(), client.text()[-3000:])
            # No entity event of the map before is still queued on the new one.
            self.assertNotIn("earlier than head event", client.text(), client.text()[-3000:])
            time.sleep(2)
        self.assertTrue(client.running(), client.text()[-2000:])
        self.assertTrue(server.running(), server.text()[-2000:])
        self.assertNotIn("ERROR", client.text())

    def test_the_server_goes_round_every_map_twice_and_finds_each_as_it_left_it(self):
        server = cycle_server(MAPS, 200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        spawned = re.compile(r"\.\.\.(\d+) entities spawned, (\d+) inhibited")
        seen = {}
        for turn in range(2):
            for name in MAPS[1:] + MAPS[:1]:
                start = len(server.text())
                server.command("serverNextMap")
                self.assertTrue(loaded(server, name, start), server.text()[-3000:])
                counts = spawned.findall(server.text()[start:])
                self.assertTrue(counts, server.text()[start:][-2000:])
                # The last populate of the load (a match start restarts the map once more).
                if turn == 0:
                    seen[name] = counts[-1]
                else:
                    self.assertEqual(counts[-1], seen[name], name)
        text = server.text()
        self.assertTrue(server.running(), text[-2000:])
        self.assertNotIn("ERROR", text)
        self.assertNotIn("no free entities", text)


class MatchGuisAcrossMaps(ServerCase):
    """The match's menus are shared GUIs of the manager: a server going from map to map holds one
    of each, where each map start once loaded copies that no map ever gave back."""
    server_args = ("+set", "si_warmup", "0", "+set", "si_map", "mp/boxroom",
                   "+set", "si_mapCycle", "mp/boxroom;mp/duel;mp/arena")

    def loaded_guis(self):
        start = len(self.server.text())
        self.server.command("listGuis")
        deadline = time.monotonic() + 5
        while "===========" not in self.server.text()[start:] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("===========", self.server.text()[start:], self.server.text()[-2000:])
        names = re.findall(r"^ *[\d.]+k +\d+ \((?:unique|copy)\) (\S+)", self.server.text()[start:], re.M)
        self.assertTrue(names, self.server.text()[-2000:])
        return sorted(names)

    def test_map_changes_keep_one_copy_of_each_gui(self):
        first = self.loaded_guis()
        self.assertEqual(first.count("guis/mpmain.gui"), 1, first)
        for name in ("duel", "arena", "boxroom"):
            start = len(self.server.text())
            self.server.command("serverNextMap")
            self.assertTrue(loaded(self.server, name, start), self.server.text()[-3000:])
        self.assertEqual(self.loaded_guis(), first)


class MapList(ServerCase):
    server_args = ("+set", "si_map", "mp/arena")

    def test_the_server_lists_every_map_of_the_default_data_for_deathmatch(self):
        listing = self.output_of("listMaps")
        # One line a map: a column for each game type it offers, then its path.
        rows = re.findall(r"^(DM |   )(?:TDM |    )(?:CTF |    )(?:ACTF |     )(?:Trn |    )mp/(\S+)", listing, re.M)
        # mp/switchyard's definition is its scenario's own, which adds the dead-zone game.
        self.assertEqual(sorted(name for _, name in rows), sorted(m for m in MAPS if m != "switchyard"), listing)
        self.assertEqual({dm for dm, _ in rows}, {"DM "}, listing)

    def test_each_listed_map_shows_its_display_name(self):
        listing = self.output_of("listMaps")
        names = dict(re.findall(r"mp/(\S+) +(\S.*?) *$", listing, re.M))
        expected = {"boxroom": "Box Room", "duel": "Duel", "twobases": "Two Bases", "machines": "Machines",
                    "monsters": "Monsters", "arena": "Arena", "targetrange": "Target Range",
                    "motorpool": "Motor Pool", "oddments": "Oddments", "tramline": "Tramline",
                    "zvdm1": "Twin Halls"}
        self.assertEqual(names, expected, listing)


if __name__ == "__main__":
    unittest.main()
