"""Items are seen where they wait: a player facing a small health, a small armour and a quad
damage on the floor ahead sees each of them glowing in its own colour (green, blue, orange), in
a room otherwise all grey. The gun is not shown, so it hides none of them."""

import os
import tempfile
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import shot_checked
from test_client_view_model import pixels, write_mod

MOD = "wares"
# (item, its place beside the line of sight, which of red, green and blue leads its glow).
ITEMS = [
    ("item_health_small", 48, 1),
    ("item_armor_small", 0, 2),
    ("powerup_quad", -48, 0),
]
ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "-224 0 1"), ("angle", "0")],
    [("classname", "light"), ("name", "lamp"), ("origin", "-160 0 200"), ("light_radius", "400 400 400")],
] + [[("classname", item), ("name", item), ("origin", "-80 %d 1" % side)] for item, side, _ in ITEMS]
# The floor ahead of the player, below the crosshair and above the HUD's row.
FLOOR_AHEAD = (120, 250, 520, 440)


class ClientItemsTest(unittest.TestCase):
    def test_each_item_is_seen_glowing(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        homes = []
        for prefix in ("orvan_wares_", "orvan_wares_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name, MOD, ENTITIES)
            homes.append(home)
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0") + extra,
                        home=homes[0], timeout=120)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_showGun", "0"] + list(extra) +
                               ["+connect", "127.0.0.1:%d" % server.port], home=homes[1], timeout=120)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])

        def glowing(seen, lead):
            return [c for c in seen if c[lead] > 120 and all(c[lead] > c[k] + 40 for k in range(3) if k != lead)]

        # A loaded client comes into play at its spot a while after the map: shots until all glow.
        shot, _ = shot_checked(self, client, 1, lambda d: self.assertTrue(all(
            len(glowing(pixels(d, FLOOR_AHEAD).values(), lead)) > 30 for _, _, lead in ITEMS)))
        seen = pixels(shot, FLOOR_AHEAD).values()
        for item, _, lead in ITEMS:
            with self.subTest(item=item):
                self.assertGreater(len(glowing(seen, lead)), 30, (item, len(glowing(seen, lead))))


if __name__ == "__main__":
    unittest.main()
