"""Buying in a buying deathmatch: a client with its starting credits runs the buy menu's command
for a weapon it does not carry; the server sells it, takes its price from the player's cash and
the player holds the weapon bought. A weapon dearer than the cash left, or one already held, is
refused and the buyer told why: the server sells nothing for it, and a cheaper one bought after
it still sells. On the buy menu a row too dear reads "NO CREDITS" whole, ending where the prices
end rather than cut at its column's edge."""

import os
import re
import sys
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from netcase import WAIT_FOR_ENTITY
from orvan_client import Server
from test_client_screenshot import screenshot_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)
import mapgen  # noqa: E402  (map entities)

MOD = "buyroom"
ENTITIES = [[("classname", "info_player_deathmatch"), ("origin", "0 0 1"), ("angle", "0")]]

# The map's script prints the weapon the player holds each time it changes.
SCRIPT = WAIT_FOR_ENTITY + r"""
void watch() {
    entity p;
    string held;
    string shown;
    p = waitForEntity("player1");
    shown = "";
    while (1) {
        held = p.getCurrentWeapon();
        if (held != shown) {
            sys.println("buyroom: holds " + held);
            shown = held;
        }
        sys.waitFrame();
    }
}

void main() {
    thread watch();
}
"""

# The prices of the default "ItemCostConstants" and the default starting credits.
START = 1000
PRICES = {"weapon_hyperblaster": 400, "weapon_railgun": 1000, "weapon_grenadelauncher": 400}


def write_mod(home):
    root = os.path.join(home, "orvan", MOD, "maps")
    os.makedirs(root)
    lines = ["Version 3"]
    for index, pairs in enumerate([[("classname", "worldspawn")]] + ENTITIES):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    mapgen.write_lines(os.path.join(root, MOD + ".map"), lines)
    with open(os.path.join(root, MOD + ".proc"), "w", newline="\n") as out:
        out.write(make_boxroom_proc.proc_text())
    with open(os.path.join(root, MOD + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


def bought(text, item):
    """(credits after, price) of each sale of the item the server printed."""
    pattern = r"just bought item %s; player now has (-?\d+) \([^)]*\) credits, cost was (\d+)" % re.escape(item)
    return [(int(a), int(b)) for a, b in re.findall(pattern, text)]


class BuyMenuCommandTest(unittest.TestCase):
    def test_a_client_buys_a_weapon_holds_it_and_pays_for_it(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD, "+set", "si_pure", "0")
        server_home = tempfile.TemporaryDirectory(prefix="orvan_buy_")
        write_mod(server_home.name)
        # The purchase prints go out as developer prints.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "si_isBuyingEnabled", "1", "+set", "developer", "1") + extra,
                        home=server_home, timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_buy_client_")
        write_mod(client_home.name)
        client = ClientProgram(PROGRAM, list(extra) + ["+set", "ui_name", "buyer",
                                                       "+connect", "127.0.0.1:%d" % server.port],
                               home=client_home, timeout=200)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
        self.assertTrue(server.wait_for("buyroom: holds weapon_", 60), server.text()[-3000:])

        # The menu's command is sent until the server sold the item (the client's match state
        # may not say yet that buying is open when it first arrives).
        def buy(item, seconds=60):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                client.command("buy " + item)
                if server.wait_for("just bought item " + item, 3):
                    return bought(server.text(), item)
            self.fail("%s was never sold:\n%s\n----\n%s" % (item, server.text()[-3000:], client.text()[-2000:]))

        self.assertEqual(buy("weapon_hyperblaster"), [(START - 400, 400)])
        self.assertTrue(server.wait_for("buyroom: holds weapon_hyperblaster", 30), server.text()[-3000:])

        # 600 credits do not buy the railgun, and a weapon held is not sold again: the buyer is
        # told why at once. The grenade launcher sent after them sells.
        client.command("buy weapon_railgun")
        self.assertTrue(client.wait_for("You cannot afford that.", 20), client.text()[-2000:])
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and "You already have that." not in client.text():
            client.command("buy weapon_hyperblaster")
            client.wait_for("You already have that.", 2)
        self.assertIn("You already have that.", client.text())
        self.assertEqual(len(bought(server.text(), "weapon_hyperblaster")), 1)
        self.assertEqual(buy("weapon_grenadelauncher"), [(START - 800, 400)])
        self.assertNotIn("item weapon_railgun", server.text())
        self.assertTrue(server.wait_for("buyroom: holds weapon_grenadelauncher", 30), server.text()[-3000:])


def right_ends(data):
    """The rightmost columns of the buy menu's "NO CREDITS" red and of its prices' white, -1 where
    there is none."""
    pixels = data[18:]
    red = white = -1
    for y in range(90, 400):
        row = (480 - 1 - y) * 640 * 3
        for x in range(380, 480):
            b, g, r = pixels[row + x * 3:row + x * 3 + 3]
            if r > 200 and 90 < g < 140 and 60 < b < 110:
                red = max(red, x)
            elif r > 240 and g > 240 and b > 240:
                white = max(white, x)
    return red, white


class BuyMenuScreenTest(unittest.TestCase):
    def test_no_credits_is_drawn_whole(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # Team DM on the two bases, where each team spawns in its buy zone with credits too few
        # for the dearest items.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "Team DM", "+set", "si_warmup", "0",
                                        "+set", "si_isBuyingEnabled", "1", "+set", "si_map", "mp/twobases"),
                        timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_name", "buyer", "+connect", "127.0.0.1:%d" % server.port],
                               timeout=200)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("joined the Marine team", 60), client.text()[-2000:])

        def shown(data):
            red, white = right_ends(data)
            return red >= 0 and white >= 0
        number = 1
        deadline = time.monotonic() + 120
        shot = None
        while time.monotonic() < deadline:
            client.command("buyMenu")
            shot, number = screenshot_until(self, client, number, shown, shots=2)
            if shown(shot):
                break
        red, white = right_ends(shot)
        self.assertGreaterEqual(red, 0, client.text()[-2000:])
        self.assertLessEqual(red, white)


if __name__ == "__main__":
    unittest.main()
