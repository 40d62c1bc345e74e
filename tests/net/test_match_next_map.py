""""serverNextMap" after the operator set "si_map" on a deathmatch server of mp/boxroom: without a
map cycle the server goes to the map that was set; with "si_mapCycle" it goes to the name after
the one set, wrapping round, and to the cycle's first name when the set map is not in it (here the
running map again)."""

import re
import time
import unittest

from netcase import PROGRAM
from orvan_client import Server

# (map cycle, map set, the map the server runs after "serverNextMap")
CASES = (
    ("", "mp/duel", "mp/duel"),
    ("mp/boxroom; mp/duel; mp/arena", "mp/duel", "mp/arena"),
    ("mp/boxroom; mp/duel; mp/arena", "mp/arena", "mp/boxroom"),
    ("mp/boxroom; mp/duel", "mp/twobases", "mp/boxroom"),
)


class NextMap(unittest.TestCase):
    def test_the_next_map_follows_the_map_set(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        for cycle, chosen, expected in CASES:
            with self.subTest(cycle=cycle, chosen=chosen):
                server = Server(PROGRAM, extra=("+set", "developer", "1", "+set", "si_gameType", "DM",
                                                "+set", "si_map", "mp/boxroom", "+set", "si_mapCycle", cycle),
                                timeout=40)
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned(), server.text()[-2000:])
                server.command("set si_map %s" % chosen)
                mark = len(server.text())
                server.command("serverNextMap")
                # The map loaded anew, or the running one restarted in place.
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    after = server.text()[mark:]
                    if "Game Map Restart (all instances)" in after or "Map Initialization" in after:
                        break
                    time.sleep(0.05)
                time.sleep(1.0)
                loaded = re.findall(r"\nMap: (\S+)\n", server.text())
                self.assertEqual(loaded[-1], expected, server.text()[-2000:])
                server.command("si_map")
                self.assertTrue(server.wait_for('"si_map" is:"%s"' % expected, 5), server.text()[-1000:])
                server.close()


if __name__ == "__main__":
    unittest.main()
