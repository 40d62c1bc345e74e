"""A shot that flies is seen in flight: the player who fires the dark matter gun or the rocket
launcher sees its ball or its rocket ahead, in the middle of the view, glowing in its own colour,
where the view a moment before the shot showed only the room; the machinegun's shots light the
floor ahead with their muzzle flash. The mod slows the rocket down (its
other keys are the default's), so that it is still in the air when the view is taken."""

import itertools
import os
import re
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels, write_armed_player, write_mod

MOD = "shots"
ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "-224 0 1"), ("angle", "0")],
    [("classname", "light"), ("name", "lamp"), ("origin", "-160 0 200"), ("light_radius", "400 400 400")],
]
ROCKET_DEF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "zvbase", "def",
                          "weapons_rocket.def")
# The middle of the 640x480 view around the crosshair, where a shot fired straight ahead flies.
MIDDLE = (240, 160, 400, 320)

# (weapon, its slot's impulse, the projectile's glow: which of red, green, blue leads and trails).
SHOTS = [
    ("darkmattergun", 11, (2, 1)),
    ("rocketlauncher", 7, (0, 2)),
]


def write_slow_rocket(home, mod):
    """The default rocket at a walking pace."""
    with open(ROCKET_DEF, encoding="latin-1") as f:
        text = f.read()
    slow, count = re.subn(r'("speed"\t)"900"', r'\1"80"', text)
    assert count == 1, "the rocket's definition changed its form"
    root = os.path.join(home, "orvan", mod, "def")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "weapons_rocket.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(slow)


class ClientProjectileTest(unittest.TestCase):
    def join(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        homes = []
        for prefix in ("orvan_shots_", "orvan_shots_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name, MOD, ENTITIES)
            write_armed_player(home.name, MOD)
            write_slow_rocket(home.name, MOD)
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
        return client

    def changed(self, after, before):
        return [after[p] for p in after if max(abs(u - v) for u, v in zip(after[p], before[p])) > 40]

    def shot_until(self, client, shot, holds, seconds=60):
        """The middle of shots numbered after shot until holds(middle) is true of one, within
        the deadline; returns (middle, the last number taken)."""
        deadline = time.monotonic() + seconds
        while True:
            shot += 1
            middle = pixels(take_screenshot(self, client, shot), MIDDLE)
            if holds(middle) or time.monotonic() > deadline:
                return middle, shot
            time.sleep(0.2)

    def test_a_fired_projectile_is_seen_in_flight(self):
        client = self.join()
        shot = 0
        for weapon, impulse, (lead, trail) in SHOTS:
            with self.subTest(weapon=weapon):
                client.command("DoImpulse _impulse%d" % impulse)
                self.assertTrue(client.settled(), client.text()[-2000:])
                # The press may come before the gun is raised (and the dark matter gun charged):
                # tried again, each time once the view is back as it was, until a deadline.
                deadline = time.monotonic() + 90
                while True:
                    shot += 1
                    before = pixels(take_screenshot(self, client, shot), MIDDLE)
                    # Held until the view is taken: a client drawing slowly may see a short
                    # press begin and end within one frame.
                    client.command("DoButton + _attack")
                    time.sleep(0.8)
                    shot += 1
                    after = pixels(take_screenshot(self, client, shot), MIDDLE)
                    client.command("DoButton - _attack")
                    changed = self.changed(after, before)
                    if len(changed) > 30 or time.monotonic() > deadline:
                        break
                    _, shot = self.shot_until(client, shot, lambda middle: len(self.changed(middle, before)) <= 30)
                log = "".join(client.text().splitlines(True)[-20:])
                self.assertGreater(len(changed), 30, (weapon, len(changed), log))
                glowing = [c for c in changed if c[lead] > c[trail] + 40]
                self.assertGreater(len(glowing), len(changed) // 2, (weapon, changed[::max(1, len(changed) // 20)]))
                # The shot has burst on the far wall before the next weapon is taken out: the
                # view is back as it was before the press.
                _, shot = self.shot_until(client, shot, lambda middle: len(self.changed(middle, before)) <= 30)

    def test_the_machinegun_lights_the_room_as_it_fires(self):
        # Its muzzle flash lights the floor ahead: brighter while the trigger is held than a moment
        # before, though the room's own lamp hangs above.
        client = self.join()
        client.command("DoImpulse _impulse1")
        self.assertTrue(client.settled(), client.text()[-2000:])
        floor = (200, 330, 440, 420)
        level = []
        # The press may come before the gun is raised: tried again until a deadline, each try
        # from a view taken anew.
        deadline = time.monotonic() + 90
        for attempt in itertools.count():
            still = pixels(take_screenshot(self, client, 2 * attempt + 1), floor)
            client.command("DoButton + _attack")
            # Held until the view is taken.
            time.sleep(0.5)
            firing = pixels(take_screenshot(self, client, 2 * attempt + 2), floor)
            client.command("DoButton - _attack")
            level = [sum(firing[p]) - sum(still[p]) for p in firing]
            if sorted(level)[len(level) // 2] > 30 or time.monotonic() > deadline:
                break
        self.assertGreater(sorted(level)[len(level) // 2], 30, sorted(level)[::max(1, len(level) // 10)])


if __name__ == "__main__":
    unittest.main()
