"""What a player picks up is named on its HUD: in a box room whose one spawn spot holds a small
armour that comes back each second, the joined client's view shows the item's name, white fading
to grey, under the crosshair while the pickups go on."""

import os
import tempfile
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import shot_checked
from test_client_view_model import pixels, write_mod

MOD = "pickupnote"
ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1"), ("angle", "0")],
    [("classname", "light"), ("name", "lamp"), ("origin", "0 0 192"), ("light_radius", "320 320 320")],
    [("classname", "item_armor_small"), ("name", "armor"), ("origin", "0 0 1"), ("respawn", "1")],
]
# Where the HUD names the pickup: a line across the middle, under the crosshair.
NOTICE_BOX = (120, 300, 520, 324)


def text_pixels(data):
    """How many pixels of the box (rows counted from the top) are light grey or white, well above
    the dim room behind; the name fades from white, so part of its way counts."""
    return sum(1 for rgb in pixels(data, NOTICE_BOX).values() if min(rgb) >= 96)


class PickupNoticeTest(unittest.TestCase):
    def test_the_pickup_is_named_on_the_hud(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        server_home = tempfile.TemporaryDirectory(prefix="orvan_pickup_")
        write_mod(server_home.name, MOD, ENTITIES)
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0") + extra,
                        home=server_home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_pickup_client_")
        write_mod(client_home.name, MOD, ENTITIES)
        client = ClientProgram(PROGRAM, list(extra) + ["+set", "ui_showGun", "0",
                                                       "+connect", "127.0.0.1:%d" % server.port], home=client_home)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
        # The spawn takes the armour at once and again each time it comes back.
        # A loaded client comes into play late, and the name fades: shots until one shows it.
        named, _ = shot_checked(self, client, 1, lambda d: self.assertGreater(text_pixels(d), 40))
        self.assertGreater(text_pixels(named), 40)


if __name__ == "__main__":
    unittest.main()
