"""A client on the tone test room (the box room with a speaker) hears its machinegun: its audio,
recorded through SDL's disk driver, holds only the speaker's steady tone while the trigger rests, and gains sound
energy shortly after the trigger is held. Another client in the game hears the same shots from
afar, and a player's death is heard too; so is the gauntlet's blade while its trigger is held.
The deathmatch has no warmup, so no countdown is announced over the shots."""

import array
import math
import os
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_view_model import write_armed_player

RATE = 44100
MOD = "launchers"
# The box room with a speaker playing a steady tone, the level the shots are measured against.
TONE_MAP = "tonetest"
WINDOW = RATE // 10


def speakers(text):
    return 6 if "sound: MULTICHANNEL" in text else 2


def window_levels(raw, channels, start, end):
    """The root-mean-square level of each tenth of a second of 16-bit interleaved frames
    between the byte offsets start and end."""
    frame = 2 * channels
    first, last = start // frame, min(end, len(raw)) // frame
    values = array.array("h")
    values.frombytes(raw[first * frame:last * frame])
    levels = []
    step = WINDOW * channels
    for at in range(0, len(values) - step + 1, step):
        chunk = values[at:at + step]
        levels.append(math.sqrt(sum(v * v for v in chunk) / len(chunk)))
    return levels


class RecordingClient(ClientProgram):
    """A client whose mix goes to a raw file; offsets into it mark moments of the test."""

    def __init__(self, folder, name, port, args=(), home=None):
        self.raw_path = os.path.join(folder, name + ".raw")
        super().__init__(PROGRAM, list(args) + ["+connect", "127.0.0.1:%d" % port], home=home,
                         env_extra={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.raw_path})

    def offset(self):
        return os.path.getsize(self.raw_path) if os.path.exists(self.raw_path) else 0

    def recording(self):
        with open(self.raw_path, "rb") as f:
            return f.read()

    def rate(self):
        """Bytes of the mix per second of sound."""
        return RATE * 2 * speakers(self.text())

    def record(self, start, seconds, deadline=60):
        """Waits until the mix holds that many seconds of sound past the offset start: on a busy
        machine the mix runs late, and the windows measured are of sound, not of the clock."""
        wanted = start + int(seconds * self.rate())
        limit = time.monotonic() + deadline
        while self.offset() < wanted:
            if time.monotonic() > limit or not self.running():
                raise AssertionError("the mix stopped short of %d bytes: %s" % (wanted, self.text()[-2000:]))
            time.sleep(0.02)
        return self.offset()

    def steady(self, seconds, holds=None, deadline=60):
        """(start, end) offsets of a span of that many seconds that satisfies holds, or else of
        the first span whose levels are steady at the level of the span before it: the room's
        sound settled, a raise, a charge or a spawn over."""
        limit = time.monotonic() + deadline
        before = None
        while True:
            start = self.offset()
            end = self.record(start, seconds)
            levels = window_levels(self.recording(), speakers(self.text()), start, end)
            middle = sorted(levels)[len(levels) // 2] if levels else 0.0
            flat = middle > 100.0 and max(levels) < middle * 1.05
            if holds(levels) if holds else (flat and before and abs(middle - before) < before * 0.05):
                return start, end
            if time.monotonic() > limit:
                return start, end
            before = middle if flat else None


class ClientWeaponSoundTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        folder = tempfile.TemporaryDirectory(prefix="orvan_weapon_sound_")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                             "+set", "si_map", TONE_MAP))
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])

    def join(self, name):
        client = RecordingClient(self.folder, name, self.server.port, ("+set", "net_verbose", "1"))
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + TONE_MAP, 60), client.text()[-2000:])
        # In the game, its player spawned, once its first snapshot arrived.
        self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
        return client

    def fire_and_measure(self, shooter, listener):
        """(levels while quiet, levels while the shooter holds the trigger) of the listener."""
        # The next weapon is the machinegun; its raise takes a moment.
        shooter.command("DoImpulse _impulse14")
        self.assertTrue(shooter.settled(), shooter.text()[-2000:])
        quiet_start, _ = listener.steady(1.5)
        fire_start = listener.offset()
        shooter.command("DoButton + _attack")
        listener.record(fire_start, 1.5)
        shooter.command("DoButton - _attack")
        fire_end = listener.offset()
        raw = listener.recording()
        channels = speakers(listener.text())
        quiet = window_levels(raw, channels, quiet_start, fire_start)
        # The shots are heard within half a second of the press.
        firing = window_levels(raw, channels, fire_start + RATE * 2 * channels // 2, fire_end)
        self.assertGreaterEqual(len(quiet), 10, listener.text()[-2000:])
        self.assertGreaterEqual(len(firing), 5, listener.text()[-2000:])
        return quiet, firing

    def assert_shots_heard(self, quiet, firing, gain):
        # The speaker's tone alone is steady: every quiet window is at its level.
        tone = sorted(quiet)[len(quiet) // 2]
        self.assertGreater(tone, 100.0, quiet)
        self.assertLess(max(quiet), tone * 1.05, quiet)
        # A burst weapon leaves windows between its shots at the tone's level, and a loaded
        # machine fires fewer shots in the hold: a third of the windows loud still tells.
        loud = [level for level in firing if level > tone * gain]
        self.assertGreaterEqual(len(loud), max(len(firing) // 3, 2), (tone, firing))

    def test_1_the_shooter_hears_its_own_shots(self):
        client = self.join("shooter")
        quiet, firing = self.fire_and_measure(client, client)
        self.assert_shots_heard(quiet, firing, 1.3)

    def test_2_another_player_hears_the_shots(self):
        listener = self.join("listener")
        shooter = self.join("shooter")
        quiet, firing = self.fire_and_measure(shooter, listener)
        self.assert_shots_heard(quiet, firing, 1.15)

    def test_4_the_shooter_hears_its_gauntlet(self):
        # The gauntlet is the weapon a player starts with: held, its blade spins up and on.
        client = self.join("brawler")
        quiet_start, _ = client.steady(1.5)
        press = client.offset()
        client.command("DoButton + _attack")
        client.record(press, 1.5)
        client.command("DoButton - _attack")
        held_end = client.offset()
        raw = client.recording()
        channels = speakers(client.text())
        quiet = window_levels(raw, channels, quiet_start, press)
        held = window_levels(raw, channels, press + RATE * 2 * channels // 2, held_end)
        self.assertGreaterEqual(len(quiet), 10, client.text()[-2000:])
        self.assertGreaterEqual(len(held), 5, client.text()[-2000:])
        self.assert_shots_heard(quiet, held, 1.3)

    def test_3_the_player_hears_its_death(self):
        client = self.join("victim")
        quiet_start, _ = client.steady(1.0)
        death = client.offset()
        client.command("kill")
        self.assertTrue(client.wait_for("Player killed Player", 10), client.text()[-2000:])
        client.record(death, 1.1)
        raw = client.recording()
        channels = speakers(client.text())
        quiet = window_levels(raw, channels, quiet_start, death)
        after = window_levels(raw, channels, death, death + RATE * 2 * channels)
        self.assertGreaterEqual(len(quiet), 8, client.text()[-2000:])
        self.assertEqual(len(after), 10, client.text()[-2000:])
        tone = sorted(quiet)[len(quiet) // 2]
        self.assertLess(max(quiet), tone * 1.05, quiet)
        # The cry lasts a few tenths of a second within the second after the command.
        self.assertGreaterEqual(len([level for level in after if level > tone * 1.3]), 3, (tone, after))


class LauncherSoundTest(unittest.TestCase):
    """The launchers' shots are heard by their shooter: the rocket launcher's and the dark matter
    gun's, whose projectiles fly without a sound of their own. A mod's player carries
    them from its spawn; holding the trigger of the gauntlet instead would spin its blade. The dark
    matter gun held charged hums with its rings."""

    def join_armed(self):
        """A recording client on a server of its own whose players carry the launchers."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        folder = tempfile.TemporaryDirectory(prefix="orvan_launcher_sound_")
        self.addCleanup(folder.cleanup)
        mod = ("+set", "fs_game", MOD)
        server_home = tempfile.TemporaryDirectory(prefix="orvan_launcher_server_")
        write_armed_player(server_home.name, MOD)
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "si_map", TONE_MAP) + mod,
                        home=server_home, timeout=240)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_launcher_client_")
        write_armed_player(client_home.name, MOD)
        client = RecordingClient(folder.name, "launcher", server.port, mod + ("+set", "net_verbose", "1"),
                                 client_home)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + TONE_MAP, 60), client.text()[-2000:])
        self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
        return client

    def levels_holding(self, client, impulse, holds=None):
        """The levels of a second and a half with the weapon of that impulse in hand, once it is
        raised (and a dark matter gun charged): the first such span that holds."""
        client.command("DoImpulse _impulse%d" % impulse)
        self.assertTrue(client.settled(), client.text()[-2000:])
        start, end = client.steady(1.5, holds)
        levels = window_levels(client.recording(), speakers(client.text()), start, end)
        self.assertGreaterEqual(len(levels), 10, client.text()[-2000:])
        return levels

    def test_the_charged_dark_matter_gun_hums(self):
        # Its rings' hum plays while it is held charged: above the room's tone, and steady, as a
        # loop is. With the machinegun in hand only the tone is heard.
        client = self.join_armed()
        tone = sorted(self.levels_holding(client, 1))[5]
        self.assertGreater(tone, 100.0)
        def humming(levels):
            hum = sorted(levels)[len(levels) // 2] if levels else 0.0
            return hum > tone * 1.12 and max(levels) < hum * 1.1

        held = self.levels_holding(client, 11, humming)
        hum = sorted(held)[len(held) // 2]
        self.assertGreater(hum, tone * 1.12, (tone, held))
        self.assertLess(max(held), hum * 1.1, held)

    def test_the_shooter_hears_each_launcher(self):
        client = self.join_armed()
        for weapon, impulse in (("rocketlauncher", 7), ("darkmattergun", 11)):
            with self.subTest(weapon=weapon):
                # The raise, and the dark matter gun's charge, are over well within the wait.
                client.command("DoImpulse _impulse%d" % impulse)
                self.assertTrue(client.settled(), client.text()[-2000:])
                quiet_start, _ = client.steady(1.5)
                press = client.offset()
                client.command("DoButton + _attack")
                release = client.record(press, 1.0)
                client.command("DoButton - _attack")
                end = client.record(release, 0.5)
                raw = client.recording()
                channels = speakers(client.text())
                quiet = window_levels(raw, channels, quiet_start, press)
                shots = window_levels(raw, channels, press, end)
                self.assertGreaterEqual(len(quiet), 10, client.text()[-2000:])
                self.assertGreaterEqual(len(shots), 10, client.text()[-2000:])
                tone = sorted(quiet)[len(quiet) // 2]
                self.assertGreater(tone, 100.0, quiet)
                self.assertLess(max(quiet), tone * 1.05, (weapon, quiet))
                # One shot at least: a few tenths of a second well over the tone.
                loud = [level for level in shots if level > tone * 1.3]
                self.assertGreaterEqual(len(loud), 2, (weapon, tone, shots))


if __name__ == "__main__":
    unittest.main()
