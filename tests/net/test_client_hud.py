"""The HUD's ammunition box as a player sees it in a deathmatch: the melee weapon the player
starts with needs none and shows no box; after switching to the machinegun the box shows the
bullets carried, and each burst lowers the number. The machinegun in hand leaves the middle of
the view to the room. With "hud_showInput" set the movement keys' overlay shows its arrows, the
one held drawn red."""

import time
import unittest

from test_client_screenshot import colour_pixels, serve_and_join, take_screenshot

AMMO_GOLD = (255, 217, 77)
AMMO_BOX = (504, 432, 624, 464)


def screenshot_until(test, client, number, holds, seconds=90):
    """Screenshots numbered from number on until holds(data) is true of one or the deadline
    passes: a loaded client raises a weapon and draws its count late. Returns (the last data,
    the next free number)."""
    deadline = time.monotonic() + seconds
    while True:
        data = take_screenshot(test, client, number)
        number += 1
        if holds(data) or time.monotonic() > deadline:
            return data, number
        time.sleep(0.2)


def ammo_pixels(data):
    return colour_pixels(data, 640, 480, *AMMO_BOX, AMMO_GOLD, slack=30)


def ammo_box(data):
    """The box's pixels, row by row, of a bottom-up 24-bit TGA."""
    left, top, right, bottom = AMMO_BOX
    rows = []
    for y in range(top, bottom):
        start = 18 + ((480 - 1 - y) * 640 + left) * 3
        rows.append(data[start:start + (right - left) * 3])
    return b"".join(rows)


def middle_colours(data):
    """How many colours the middle of the view shows around the crosshair."""
    colours = set()
    for y in range(160, 320):
        start = 18 + ((480 - 1 - y) * 640 + 240) * 3
        row = data[start:start + 160 * 3]
        colours.update(row[i:i + 3] for i in range(0, len(row), 3))
    return len(colours)


class HudAmmoScreenshotTest(unittest.TestCase):
    def test_the_ammunition_box_follows_the_weapon_in_hand(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM"))
        gauntlet = take_screenshot(self, client, 1)
        self.assertEqual(ammo_pixels(gauntlet), 0)
        # The next weapon is the machinegun; its raise takes a moment, longer on a loaded client.
        client.command("DoImpulse _impulse14")
        machinegun, number = screenshot_until(self, client, 2, lambda d: ammo_pixels(d) > 20 and
                                              middle_colours(d) >= max(16, middle_colours(gauntlet) // 2))
        self.assertGreater(ammo_pixels(machinegun), 20)
        # The room's shades fill the middle as they do with the gauntlet, not the gun's side.
        self.assertGreaterEqual(middle_colours(machinegun), 16)
        self.assertGreaterEqual(middle_colours(machinegun), middle_colours(gauntlet) // 2)
        client.command("DoButton + _attack")
        # The span of the hold: a few rounds fired.
        time.sleep(2.0)
        client.command("DoButton - _attack")
        fired, _ = screenshot_until(self, client, number,
                                    lambda d: ammo_pixels(d) > 20 and ammo_box(d) != ammo_box(machinegun))
        self.assertGreater(ammo_pixels(fired), 20)
        self.assertNotEqual(ammo_box(fired), ammo_box(machinegun))


# The overlay's forward and back cells: "hud_inputPosition" 580 90, each 10 x 10 (virtual 640 x
# 480, the screenshot's size).
FORWARD_CELL = (590, 90, 600, 100)
BACK_CELL = (590, 110, 600, 120)


def red_pixels(data, box):
    """(x, y) of the box's pixels in the held key's red (drawn at 0.8 over the scene)."""
    left, top, right, bottom = box
    found = set()
    for y in range(top, bottom):
        row = 18 + (480 - 1 - y) * 640 * 3
        for x in range(left, right):
            b, g, r = data[row + x * 3:row + x * 3 + 3]
            if r >= 150 and g <= 90 and b <= 90:
                found.add((x, y))
    return found


class HudShowInputTest(unittest.TestCase):
    def test_the_held_forward_key_lights_its_arrow(self):
        _, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM"),
                                   client_args=("+set", "hud_showInput", "1"))
        idle = take_screenshot(self, client, 1)
        self.assertEqual(red_pixels(idle, FORWARD_CELL), set())
        client.command("DoButton + _forward")
        held, number = screenshot_until(self, client, 2, lambda d: len(red_pixels(d, FORWARD_CELL)) >= 6)
        client.command("DoButton - _forward")
        lit = red_pixels(held, FORWARD_CELL)
        self.assertGreaterEqual(len(lit), 6)
        # An arrow, not a filled square: the cell's top corners stay the scene's. The default
        # material, drawn while the overlay's pictures were missing, filled the whole cell.
        self.assertLess(len(lit), 60, sorted(lit))
        self.assertNotIn((590, 90), lit)
        self.assertNotIn((599, 90), lit)
        self.assertEqual(red_pixels(held, BACK_CELL), set())
        released, _ = screenshot_until(self, client, number, lambda d: not red_pixels(d, FORWARD_CELL))
        self.assertEqual(red_pixels(released, FORWARD_CELL), set())


if __name__ == "__main__":
    unittest.main()
