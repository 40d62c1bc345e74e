"""The built default pak holds a sound shader for every sound its definitions name (the "snd_"
keys of entity definitions, player models and maps, the items' pickupSound guide), and every file
those shaders play is a wave file in the pak with sound in it. The gauntlet's definition names a
sound for each one its class plays, every weapon that shoots starts a shot's sound, and the
announcer has a shader for each call the game's table names."""

import array
import io
import os
import re
import unittest
import wave
import zipfile

from fake_server import PROGRAM

# The default data's own shaders, not the loader's test tones, are checked for sound in them.
TEST_TONES = ("sound/tone440.wav", "sound/tones/", "sound/ogg/", "sound/refused/")
PAIR = re.compile(r'"(snd_[^"]*)"\s+"([^"]*)"', re.IGNORECASE)
# The test character is a fixture of the animation tests, whose missing sounds are cases of theirs.
FIXTURES = ("def/testchar.def",)
GUIDE = re.compile(r'inlineGuide\s+pickupSound\(\s*([^\s)]+)\s*\)')
# The keys whose sounds the gauntlet's class starts: the blade's spins and the hit.
GAUNTLET_SOUNDS = ("snd_spin_up", "snd_spin_loop", "snd_spin_down", "snd_spin_wall", "snd_spin_flesh", "snd_hit")
# The game's table of the announcer's calls: each one it may ask for needs a shader.
ANNOUNCER_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "matchmod", "mp",
                               "MultiplayerGameObject.cpp")
# The weapons whose classes start "snd_fire" themselves rather than through their view models'
# animations.
CLASS_FIRE_SOUNDS = ("weapon_nailgun", "weapon_lightninggun")


def announcer_calls():
    """The names in the game's announcer table, in its order."""
    with open(ANNOUNCER_TABLE, encoding="latin-1") as f:
        text = f.read()
    table = re.search(r"announcerSounds\[ANNOUNCER_SOUND_COUNT\]\s*=\s*\{([^}]*)\}", text).group(1)
    return re.findall(r'"([^"]+)"', table)


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))


def shaders_of(text):
    """name -> the sample files of each "sound" declaration of a shader file."""
    shaders = {}
    for name, body in re.findall(r'\bsound\s+(\S+)\s*\{([^}]*)\}', strip_comments(text)):
        shaders[name.lower()] = re.findall(r'(?<![\w/])(sound/\S+\.(?:wav|ogg))', body)
    return shaders


class DefaultSoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        pak = os.path.join(os.path.dirname(PROGRAM or "."), "zvbase", "pak000.pk4")
        if not PROGRAM or not os.path.exists(pak):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program and its paks")
        cls.pak = zipfile.ZipFile(pak)
        cls.addClassCleanup(cls.pak.close)
        cls.names = set(cls.pak.namelist())
        cls.shaders = {}
        for name in sorted(cls.names):
            if name.endswith(".sndshd"):
                cls.shaders.update(shaders_of(cls.pak.read(name).decode("latin-1")))

    def named_sounds(self):
        """(file, key, sound) of each sound the definitions and maps name."""
        found = []
        for name in sorted(self.names):
            if not name.endswith((".def", ".map")) or name in FIXTURES:
                continue
            text = strip_comments(self.pak.read(name).decode("latin-1"))
            found += [(name, key, value) for key, value in PAIR.findall(text) if value]
            found += [(name, "pickupSound", value) for value in GUIDE.findall(text)]
        return found

    def test_every_named_sound_has_a_shader(self):
        named = self.named_sounds()
        # The shots, the player's death and voice calls and the pickups at least.
        values = {value for _, _, value in named}
        for sound in ("machinegun_fire", "player_death", "voc_incoming", "item_health_small", "boxroom_step"):
            self.assertIn(sound, values)
        missing = [(name, key, value) for name, key, value in named if value.lower() not in self.shaders]
        self.assertEqual(missing, [])

    def test_every_shader_plays_a_file_with_sound_in_it(self):
        for shader, files in sorted(self.shaders.items()):
            self.assertTrue(files, shader)
            for path in files:
                self.assertIn(path, self.names, shader)
                if path.startswith(TEST_TONES):
                    continue
                with wave.open(io.BytesIO(self.pak.read(path))) as w:
                    self.assertEqual(w.getsampwidth(), 2, path)
                    self.assertIn(w.getframerate(), (11025, 22050, 44100), path)
                    values = array.array("h")
                    values.frombytes(w.readframes(w.getnframes()))
                # Short, as the pak is small, and audible.
                self.assertLess(w.getnframes() / w.getframerate(), 1.5, path)
                self.assertGreater(max(abs(v) for v in values), 8000, path)

    def test_the_gauntlet_and_the_announcer_are_heard(self):
        gauntlet = strip_comments(self.pak.read("def/weapons.def").decode("latin-1"))
        body = re.search(r"entityDef\s+weapon_gauntlet\s*\{([^}]*)\}", gauntlet).group(1)
        keys = dict((key.lower(), value) for key, value in PAIR.findall(body))
        for key in GAUNTLET_SOUNDS:
            self.assertIn(keys.get(key, "").lower(), self.shaders, key)
        calls = announcer_calls()
        # The countdown, the votes, the powerups, every game type's own and the team boosts.
        self.assertEqual(len(calls), 57)
        missing = [call for call in calls if call.lower() not in self.shaders]
        self.assertEqual(missing, [])

    def test_every_weapon_that_shoots_sounds_its_shot(self):
        text = "".join(strip_comments(self.pak.read(name).decode("latin-1"))
                       for name in ("def/weapons.def", "def/weapons_classes.def"))
        weapons = dict(re.findall(r"entityDef\s+(weapon_\w+)\s*\{([^}]*)\}", text))
        models = strip_comments(self.pak.read("def/weapon_models.def").decode("latin-1"))
        silent = []
        for weapon, body in sorted(weapons.items()):
            keys = dict((key.lower(), value) for key, value in re.findall(r'"([^"]*)"\s+"([^"]*)"', body))
            if not any(keys.get(key) for key in ("def_projectile", "def_hitscan", "range")) or weapon == "weapon_gauntlet":
                continue
            if keys.get("snd_fire", "").lower() not in self.shaders:
                silent.append((weapon, "snd_fire", keys.get("snd_fire")))
                continue
            if weapon in CLASS_FIRE_SOUNDS:
                continue
            model = re.search(r"\bmodel\s+%s\s*\{(.*?)\n\}" % re.escape(keys.get("model_view", "")), models, re.S)
            if model is None or not re.search(r"frame\s+\d+\s+sound_weapon\s+snd_fire\b", model.group(1)):
                silent.append((weapon, "model_view", keys.get("model_view")))
        # The machinegun, the rocket launcher, the dark matter gun and the rest.
        self.assertGreaterEqual(len(weapons), 12)
        self.assertEqual(silent, [])


if __name__ == "__main__":
    unittest.main()
