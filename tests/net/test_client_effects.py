"""A rocket that lands shows its explosion on the client that fired it: the server's effect
message reaches the client and the effects manager draws it for as long as its declaration
says, then takes it away. The mod's rocket names a six-second, plainly coloured explosion of its
own so that the view taken a moment after the rocket lands still holds it; the room before the
shot, and the same view once the explosion has ended, show no such colour. (A match refuses
"bse_enabled 0", and a client whose declarations differ is refused, so the view without the
effect is the one after it.)"""

import os
import re
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot, screenshot_until
from test_client_view_model import pixels, write_armed_player, write_mod
from test_client_projectiles import ENTITIES, ROCKET_DEF

MOD = "fxblast"
# Magenta: nothing else in the box room, the rocket's own glow or its light comes near it.
BLAST = """effects/test/blast
{
	sprite		{ duration 6 size 200 color 1 0 1 offset 24 0 0 }
	light		{ duration 6 size 300 color 1 0 1 offset 24 0 0 }
}
"""
# The view around the crosshair, where a rocket fired straight ahead lands on the far wall.
MIDDLE = (160, 100, 480, 380)


def write_blast_rocket(home, mod):
    """The default rocket landing with the mod's explosion."""
    with open(ROCKET_DEF, encoding="latin-1") as f:
        text = f.read()
    text, count = re.subn(r'("fx_impact"\t)"[^"]*"', r'\1"effects/test/blast"', text)
    assert count == 1, "the rocket's definition changed its form"
    root = os.path.join(home, "orvan", mod)
    os.makedirs(os.path.join(root, "def"), exist_ok=True)
    os.makedirs(os.path.join(root, "effects", "test"), exist_ok=True)
    with open(os.path.join(root, "def", "weapons_rocket.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)
    with open(os.path.join(root, "effects", "test", "blast.fx"), "w", newline="\n") as out:
        out.write(BLAST)


def magenta(data):
    return sum(1 for r, g, b in pixels(data, MIDDLE).values() if r > 120 and b > 120 and g < r - 60 and g < b - 60)


class ClientEffectTest(unittest.TestCase):
    def join(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        homes = []
        for prefix in ("orvan_fx_", "orvan_fx_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name, MOD, ENTITIES)
            write_armed_player(home.name, MOD)
            write_blast_rocket(home.name, MOD)
            homes.append(home)
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0") + extra,
                        home=homes[0], timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, list(extra) + ["+connect", "127.0.0.1:%d" % server.port],
                               home=homes[1], timeout=200)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
        client.command("DoImpulse _impulse7")
        time.sleep(3.0)
        return client

    def test_a_landed_rocket_shows_its_explosion_until_it_ends(self):
        client = self.join()
        before = take_screenshot(self, client, 1)
        self.assertLess(magenta(before), 20)

        # On a loaded machine a press may come before the launcher is up: a few shots.
        shown, number = None, 2
        for attempt in range(3):
            # Held until the shot is away: a client drawing slowly may see a short press begin
            # and end within one frame. The rocket crosses the room in well under a second.
            client.command("DoButton + _attack")
            time.sleep(0.6)
            client.command("DoButton - _attack")
            shown, number = screenshot_until(self, client, number, lambda d: magenta(d) > 2000, shots=3)
            if magenta(shown) > 2000:
                break
            time.sleep(6.5)
        log = "".join(client.text().splitlines(True)[-20:])
        self.assertGreater(magenta(shown), 2000, log)

        # Its six seconds over, the explosion is gone: the same view without it.
        deadline = time.time() + 60
        after = shown
        while time.time() < deadline:
            time.sleep(1.0)
            after = take_screenshot(self, client, number)
            number += 1
            if magenta(after) < 20:
                break
        self.assertLess(magenta(after), 20, "the explosion outlived its length")
        self.assertGreater(magenta(shown), 50 * max(1, magenta(after)))


if __name__ == "__main__":
    unittest.main()
