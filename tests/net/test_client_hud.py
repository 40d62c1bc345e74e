"""The HUD's ammunition box as a player sees it in a deathmatch: the melee weapon the player
starts with needs none and shows no box; after switching to the machinegun the box shows the
bullets carried, and each burst lowers the number."""

import time
import unittest

from test_client_screenshot import colour_pixels, serve_and_join, take_screenshot

AMMO_GOLD = (255, 217, 77)
AMMO_BOX = (504, 432, 624, 464)


def ammo_pixels(data):
    return colour_pixels(data, 640, 480, *AMMO_BOX, AMMO_GOLD, slack=30)


class HudAmmoScreenshotTest(unittest.TestCase):
    def test_the_ammunition_box_follows_the_weapon_in_hand(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM"))
        gauntlet = take_screenshot(self, client, 1)
        self.assertEqual(ammo_pixels(gauntlet), 0)
        # The next weapon is the machinegun; its raise takes a moment.
        client.command("DoImpulse _impulse14")
        time.sleep(2.5)
        machinegun = take_screenshot(self, client, 2)
        self.assertGreater(ammo_pixels(machinegun), 20)
        client.command("DoButton + _attack")
        time.sleep(1.0)
        client.command("DoButton - _attack")
        time.sleep(1.0)
        fired = take_screenshot(self, client, 3)
        self.assertGreater(ammo_pixels(fired), 20)
        self.assertNotEqual(fired[18:][(480 - 464) * 640 * 3:(480 - 432) * 640 * 3],
                            machinegun[18:][(480 - 464) * 640 * 3:(480 - 432) * 640 * 3])


if __name__ == "__main__":
    unittest.main()
