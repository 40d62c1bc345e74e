"""A rocket that lands shows its explosion on the client that fired it: the server's effect
message reaches the client and the effects manager draws it for as long as its declaration
says, then takes it away. The mod's rocket names a six-second, plainly coloured explosion of its
own so that the view taken a moment after the rocket lands still holds it; the room before the
shot, and the same view once the explosion has ended, show no such colour. (A match refuses
"bse_enabled 0", and a client whose declarations differ is refused, so the view without the
effect is the one after it.) The muzzle flash, a player's arrival and another player's flash on
the gun in its hand are shown the same way."""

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
# The launcher's muzzle flash made long and green: nothing else in the room, the rocket's orange
# glow or the lamp's white, comes near it. Small, so that it shows at the barrel's end.
FLASH = """effects/weapons/muzzleflash
{
	sprite	{ duration 4 size 6 color 0 1 0 offset 2 0 0 }
	light	{ duration 4 size 120 color 0 1 0 }
}
"""
# A player's arrival made long and green, as the muzzle flash.
ARRIVAL = """effects/players/spawn
{
	sprite	{ duration 5 size 40 color 0 1 0 offset 0 0 32 }
}
"""
# The room's spot and a second one straight ahead of it, facing it: a second player arrives
# where the first one looks, whichever spot the first one took.
FACING = ENTITIES + [
    [("classname", "info_player_deathmatch"), ("name", "spot2"), ("origin", "-24 0 1"), ("angle", "180")],
]
# The view below the match's clock and above the HUD's boxes, where the view weapon is held.
VIEW = (0, 40, 640, 428)
# Two spots that see each other off the line each one fires along: whichever the first player
# takes, the second one watches it from 120 units beside its shots, out of their way.
BESIDE = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "-224 -60 1"), ("angle", "0")],
    [("classname", "info_player_deathmatch"), ("name", "spot2"), ("origin", "-24 60 1"), ("angle", "180")],
    [("classname", "light"), ("name", "lamp"), ("origin", "-124 0 200"), ("light_radius", "400 400 400")],
]
# The flash on a view model, as long as the world one and magenta: no other player sees it.
VIEW_FLASH = """effects/weapons/muzzleflash
{
	sprite	{ duration 4 size 6 color 1 0 1 offset 2 0 0 }
	light	{ duration 4 size 120 color 1 0 1 }
}
"""
# The machinegun's slot: its bullets do little harm, should one stray.
MACHINEGUN_IMPULSE = 1
WEAPONS_DEF = os.path.join(os.path.dirname(ROCKET_DEF), "weapons.def")
# The machinegun's flash on its world model, named apart from the one its owner sees: long and
# green.
WORLD_FLASH = """effects/test/worldflash
{
	sprite	{ duration 4 size 6 color 0 1 0 offset 2 0 0 }
	light	{ duration 4 size 120 color 0 1 0 }
}
"""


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


def write_world_flash_machinegun(home, mod):
    """The default weapons with the machinegun's world flash named apart from its view flash."""
    with open(WEAPONS_DEF, encoding="latin-1") as f:
        text = f.read()
    start = text.index("entityDef weapon_machinegun")
    end = text.index("}", start)
    body, count = re.subn(r'("fx_muzzleflash_world"\t)"[^"]*"', r'\1"effects/test/worldflash"', text[start:end])
    assert count == 1, "the machinegun's definition changed its form"
    path = os.path.join(home, "orvan", mod, "def", "weapons.def")
    with open(path, "w", encoding="latin-1", newline="\n") as out:
        out.write(text[:start] + body + text[end:])
    write_effect(home, mod, "test/worldflash.fx", WORLD_FLASH)


def write_effect(home, mod, name, text):
    """One of the mod's effect files in place of the default one, by the same file name."""
    path = os.path.join(home, "orvan", mod, "effects", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as out:
        out.write(text)


def green(data):
    return sum(1 for r, g, b in pixels(data, VIEW).values() if g > 120 and r < g - 60 and b < g - 60)


def magenta(data, box=MIDDLE):
    return sum(1 for r, g, b in pixels(data, box).values() if r > 120 and b > 120 and g < r - 60 and g < b - 60)


def magenta_in_view(data):
    return magenta(data, VIEW)


class ClientEffectTest(unittest.TestCase):
    def join(self, effects=(), entities=ENTITIES, players=1, prepare=None):
        """The server and the first client, armed with the launcher; with players 2 the home of a
        second client is made too, returned beside the first client. `prepare` (home, mod) adds
        to each home's mod before the server starts."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        homes = []
        for prefix in ("orvan_fx_", "orvan_fx_client_", "orvan_fx_second_")[:players + 1]:
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name, MOD, entities)
            write_armed_player(home.name, MOD)
            write_blast_rocket(home.name, MOD)
            for name, text in effects:
                write_effect(home.name, MOD, name, text)
            if prepare is not None:
                prepare(home.name, MOD)
            homes.append(home)
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0") + extra,
                        home=homes[0], timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, list(extra) + ["+set", "net_verbose", "1",
                                                       "+connect", "127.0.0.1:%d" % server.port],
                               home=homes[1], timeout=200)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
        # In the game, its player spawned, once its first snapshot came.
        self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
        client.command("DoImpulse _impulse7")
        # A pause kept: the launcher's raise prints nothing, and the watcher's test takes the
        # machinegun out right after it (asked for at once, the flash it looks for never showed).
        time.sleep(3.0)
        self.server, self.extra, self.homes = server, extra, homes
        return client

    def fire_until_shown(self, client, seen, gone, seconds=90):
        """Fires until a screenshot shows what `seen` looks for: a press may come before the
        weapon is up, so shots until a deadline, each once `gone` holds of a screenshot (the
        last one's effect over). Returns the screenshot and the next screenshot number."""
        shown, number = None, 2
        deadline = time.monotonic() + seconds
        while True:
            # Held until the shot is away: a client drawing slowly may see a short press begin
            # and end within one frame.
            client.command("DoButton + _attack")
            time.sleep(0.6)
            client.command("DoButton - _attack")
            shown, number = screenshot_until(self, client, number, seen, shots=3)
            if seen(shown) or time.monotonic() > deadline:
                return shown, number
            _, number = self.shot_once_gone(client, number, gone)

    def shot_once_gone(self, client, number, gone, seconds=60):
        """Screenshots until `gone` holds of one, within the deadline: (it, the next number)."""
        deadline = time.monotonic() + seconds
        while True:
            after = take_screenshot(self, client, number)
            number += 1
            if gone(after) or time.monotonic() >= deadline:
                return after, number
            time.sleep(0.2)

    def screenshot_once_gone(self, client, number, gone):
        """Screenshots once a second until `gone` holds of one, for at most a minute."""
        deadline = time.time() + 60
        while True:
            time.sleep(1.0)
            after = take_screenshot(self, client, number)
            number += 1
            if gone(after) or time.time() >= deadline:
                return after

    def test_a_landed_rocket_shows_its_explosion_until_it_ends(self):
        client = self.join()
        before = take_screenshot(self, client, 1)
        self.assertLess(magenta(before), 20)

        # The rocket crosses the room in well under a second.
        shown, number = self.fire_until_shown(client, lambda d: magenta(d) > 2000, lambda d: magenta(d) < 20)
        self.assertGreater(magenta(shown), 2000, "".join(client.text().splitlines(True)[-20:]))

        # Its six seconds over, the explosion is gone: the same view without it.
        after = self.screenshot_once_gone(client, number, lambda d: magenta(d) < 20)
        self.assertLess(magenta(after), 20, "the explosion outlived its length")
        self.assertGreater(magenta(shown), 50 * max(1, magenta(after)))

    def test_a_shot_shows_the_muzzle_flash_in_the_view_until_it_ends(self):
        client = self.join(effects=[("weapons/muzzleflash.fx", FLASH)])
        before = take_screenshot(self, client, 1)
        self.assertLess(green(before), 20)

        shown, number = self.fire_until_shown(client, lambda d: green(d) > 300, lambda d: green(d) < 20)
        self.assertGreater(green(shown), 300, "".join(client.text().splitlines(True)[-20:]))

        after = self.screenshot_once_gone(client, number, lambda d: green(d) < 20)
        self.assertLess(green(after), 20, "the muzzle flash outlived its length")

    def test_a_second_player_arriving_shows_the_arrival_effect_until_it_ends(self):
        client = self.join(effects=[("players/spawn.fx", ARRIVAL)], entities=FACING, players=2)
        # The first player's own arrival, at its feet, may still be showing.
        before, number = screenshot_until(self, client, 1, lambda d: green(d) < 20, shots=8)
        self.assertLess(green(before), 20)

        second = ClientProgram(PROGRAM, list(self.extra) + ["+connect", "127.0.0.1:%d" % self.server.port],
                               home=self.homes[2], timeout=200)
        self.addCleanup(second.close)
        self.assertTrue(second.wait_for("Map: " + MOD, 60), second.text()[-2000:])
        # The second client loads the map before it enters the match: shots until it arrives.
        shown, number = screenshot_until(self, client, number, lambda d: green(d) > 300, shots=15)
        log = "".join(self.server.text().splitlines(True)[-20:])
        self.assertGreater(green(shown), 300, log)

        # The second player stays where it arrived; only its arrival's light and sprite go.
        deadline = time.time() + 60
        after = shown
        while time.time() < deadline:
            time.sleep(1.0)
            after = take_screenshot(self, client, number)
            number += 1
            if green(after) < 20:
                break
        self.assertLess(green(after), 20, "the arrival outlived its length")

    def test_a_watching_player_sees_the_other_players_world_flash_until_it_ends(self):
        shooter = self.join(effects=[("weapons/muzzleflash.fx", VIEW_FLASH)], entities=BESIDE, players=2,
                            prepare=write_world_flash_machinegun)
        shooter.command("DoImpulse _impulse%d" % MACHINEGUN_IMPULSE)
        watcher = ClientProgram(PROGRAM, list(self.extra) + ["+connect", "127.0.0.1:%d" % self.server.port],
                                home=self.homes[2], timeout=200)
        self.addCleanup(watcher.close)
        self.assertTrue(watcher.wait_for("Map: " + MOD, 60), watcher.text()[-2000:])
        # The watcher enters the match a while after its map is loaded; its arrival may still
        # be showing at first.
        before, number = screenshot_until(self, watcher, 1, lambda d: green(d) < 20, shots=8)
        self.assertLess(green(before), 20)

        # The watcher never fires: the green it sees is the shooter's flash on the gun in the
        # shooter's hand. The flash on the shooter's own view model, magenta and as long, stays in
        # the shooter's view; the gun's own lights are over a moment after the trigger is let go.
        shown = None
        deadline = time.monotonic() + 90
        while True:
            shooter.command("DoButton + _attack")
            # Held until the shot is away.
            time.sleep(0.6)
            shooter.command("DoButton - _attack")
            shown, number = screenshot_until(self, watcher, number, lambda d: green(d) > 300, shots=3)
            if green(shown) > 300 or time.monotonic() > deadline:
                break
            # The missed flash, if any, over before the next try.
            _, number = self.shot_once_gone(watcher, number, lambda d: green(d) < 20)
        self.assertGreater(green(shown), 300, "".join(watcher.text().splitlines(True)[-20:]))
        self.assertLess(magenta_in_view(shown), 20, "the shooter's own flash showed to another player")

        after = self.screenshot_once_gone(watcher, number, lambda d: green(d) < 20)
        self.assertLess(green(after), 20, "the other player's flash outlived its length")


if __name__ == "__main__":
    unittest.main()
