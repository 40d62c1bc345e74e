"""A client in each of the project's hall maps, the default map, the monster map and the AI states
room sees the map drawn and lit from its spawn spot: the far walls about the horizon and the floor
below the crosshair, not black."""

import os
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import box_brightness, shot_checked

# (map, game type). The tramline's spot faces its station's panel, which fills the view.
MAPS = [("mp/machines", "DM"), ("mp/switchyard", "DM"), ("mp/targetrange", "DM"), ("mp/oddments", "DM"),
        ("mp/motorpool", "DM"), ("mp/zvdm1", "DM"), ("mp/monsters", "DM"), ("ragdolltest", "DM"),
        ("aistates", "DM")]

# Seconds each program may live: a loaded machine takes a while to load a map and draw a frame.
PROGRAM_SECONDS = 150


class MapLightingScreenshotTest(unittest.TestCase):
    def test_each_map_is_drawn_and_lit_from_its_spawn_spot(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        for map_name, game_type in MAPS:
            with self.subTest(map=map_name):
                server = Server(PROGRAM, extra=("+set", "si_gameType", game_type, "+set", "si_map", map_name),
                                timeout=PROGRAM_SECONDS)
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned(), server.text()[-3000:])
                client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port],
                                       timeout=PROGRAM_SECONDS)
                self.addCleanup(client.close)
                self.assertTrue(client.wait_for("Map: " + map_name, 60), client.text()[-2000:])

                def lit(data):
                    # The band about the horizon, under the warmup notice and above the waiting
                    # one, and the floor between the health and the gun.
                    return (box_brightness(data, 640, 480, 0, 180, 640, 230),
                            box_brightness(data, 640, 480, 140, 330, 430, 420))

                def lit_enough(data):
                    walls, floor = lit(data)
                    self.assertGreater(walls, 40, (walls, floor))
                    self.assertGreater(floor, 12, (walls, floor))

                # A loaded client draws the map a while after loading it: shots until it is lit.
                data, _ = shot_checked(self, client, 1, lit_enough)
                walls, floor = lit(data)
                self.assertGreater(walls, 40, (walls, floor))
                self.assertGreater(floor, 12, (walls, floor))
                client.close()
                server.close()


if __name__ == "__main__":
    unittest.main()
