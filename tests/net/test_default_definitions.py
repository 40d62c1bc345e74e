"""The built default pak holds the entity definitions the game reads by name: a damage definition
for every damage it deals without a definition of the map's (crushing pushers, movers, falls,
suicides, telefrags, air, triggers, explosions, gibs, vehicle crashes, a walker's stomp) and for
every one its weapons, projectiles, monsters and vehicles name, and "player_marine", whose voice commands
and weapon death texts the match reads, whose pain sounds every machine plays as a hit lands, and
on which the match's player is built; and what the console's test commands spawn. Every model
declaration's clips are in the pak, and a killed monster that walks leaves a body: a figure that
the pak defines, lying for a while before it goes. A monster's blows come at a rate. The weapon
states that only a view model's frame command runs are called by the weapon's view model, each by
a name its class's state table holds, inside the clip."""

import io
import os
import re
import unittest
import wave
import zipfile

from fake_server import PROGRAM
from test_default_sounds import strip_comments

DAMAGE = ("damage_crush", "damage_moverCrush", "damage_suicide", "damage_telefrag", "damage_softfall",
          "damage_hardfall", "damage_fatalfall", "damage_noair", "damage_generic", "damage_explosion",
          "damage_gib", "damage_zur_collision", "damage_zur_collision_self", "damage_Smallexplosion",
          "damage_triggerhurt_1000")
# Keys whose value names a damage definition: "def_damage", "def_splash_damage",
# "def_crashDamage", "def_stompDamage" and the like.
DAMAGE_KEY = re.compile(r"^def_\w*damage\w*$", re.IGNORECASE)
DEF = re.compile(r'\bentityDef\s+(\S+)\s*\{([^}]*)\}')
PAIR = re.compile(r'"([^"]*)"\s+"([^"]*)"')
# A model declaration's body holds the anims' braces of frame commands: it ends at a brace alone
# on its line.
MODEL = re.compile(r'^model\s+(\S+)\s*\{(.*?)^\}', re.M | re.S)
ANIM = re.compile(r'^\s*anim\s+(\S+)\s+(\S+\.md5anim)', re.M)
FIGURE = re.compile(r'^articulatedFigure\s+(\S+)', re.M)
# An anim with frame commands, and the state functions its "object_call" commands name.
ANIM_COMMANDS = re.compile(r'^\s*anim\s+(\S+)\s+(\S+\.md5anim)\s*\{([^}]*)\}', re.M)
OBJECT_CALL = re.compile(r'^\s*frame\s+(\d+)\s+object_call\s+(\S+)', re.M)
NUM_FRAMES = re.compile(r'^numFrames\s+(\d+)', re.M)
# The weapon classes' state tables, read from their sources: {"Name", ... (&Class::State_...)}.
WEAPON_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "matchmod", "weapon")
STATE_ENTRY = re.compile(r'\{"(\w+)",\s*static_cast<hxStateFunc>\(&(\w+)::')
# The states nothing but a frame command of the weapon's view model runs: the rocket launcher's
# clip grows only by them, the nailgun's clasp opens only by them, the napalm gun's cylinders slide
# after a shot only by them.
FRAME_RUN_STATES = {
    "weapon_rocketlauncher": {"AddToClip"},
    "weapon_nailgun": {"ClaspOpen", "ClaspClose"},
    "weapon_napalmgun": {"MoveCylinder", "ResetCylinder"},
}
# The player's moves, landings, powerups and cinematic skips start the sounds of these keys of its
# definition.
PLAYER_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "matchmod", "player")
SOUND_SOURCES = ("PlayerLanding.cpp", "PlayerPowerups.cpp", "PlayerEffects.cpp", "PlayerMove.cpp",
                 "PlayerCinematic.cpp", "PlayerDamage.cpp", "PlayerDeath.cpp", "PlayerNetwork.cpp",
                 "PlayerAir.cpp", "PlayerFocus.cpp")
SOUND_KEY = re.compile(r'StartSoundByKey\("(snd_\w+)"')
OVERLAY_KEYS = ("mtr_quaddamage_overlay", "mtr_haste_overlay", "mtr_regeneration_overlay", "mtr_invisibility_overlay")
MATERIAL = re.compile(r'^([^\s{}]+)\s*\{', re.M)
SKIN = re.compile(r'^skin\s+(\S+)', re.M)
SKIN_BODY = re.compile(r'^skin\s+(\S+)\s*\{([^}]*)\}', re.M)
# The monsters that fly, hover or drive and those that explode fall as their classes make them.
FLIERS = {"monster_vornak_hover", "monster_vornak_flyer", "monster_sentry", "monster_convoy_hover",
          "monster_convoy_ground"}


def material_bodies(text):
    """name -> the text between a material's outer braces, its stages' braces kept."""
    bodies = {}
    for found in MATERIAL.finditer(text):
        depth, at = 1, found.end()
        while at < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[at], 0)
            at += 1
        bodies[found.group(1).lower()] = text[found.end():at - 1]
    return bodies


class DefaultDefinitionsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        pak = os.path.join(os.path.dirname(PROGRAM or "."), "zvbase", "pak000.pk4")
        if not PROGRAM or not os.path.exists(pak):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program and its paks")
        cls.defs = {}
        cls.models = {}
        cls.materials = set()
        cls.skins = set()
        cls.skin_maps = {}
        cls.material_bodies = {}
        cls.figures = set()
        cls.model_calls = {}
        cls.clip_frames = {}
        with zipfile.ZipFile(pak) as z:
            cls.files = set(z.namelist())
            for name in sorted(z.namelist()):
                if name.startswith("def/") and name.endswith(".def"):
                    text = strip_comments(z.read(name).decode("latin-1"))
                    for def_name, body in DEF.findall(text):
                        cls.defs[def_name.lower()] = PAIR.findall(body)
                    for model, body in MODEL.findall(text):
                        cls.models[model] = ANIM.findall(body)
                        cls.model_calls[model] = [(anim, path, int(frame), function)
                                                  for anim, path, commands in ANIM_COMMANDS.findall(body)
                                                  for frame, function in OBJECT_CALL.findall(commands)]
                if name.endswith(".md5anim"):
                    found = NUM_FRAMES.search(z.read(name).decode("latin-1"))
                    cls.clip_frames[name] = int(found.group(1)) if found else 0
                if name.startswith("materials/") and name.endswith(".mtr"):
                    text = strip_comments(z.read(name).decode("latin-1"))
                    cls.materials |= set(m.lower() for m in MATERIAL.findall(text))
                    cls.material_bodies.update(material_bodies(text))
                if name.startswith("skins/") and name.endswith(".skin"):
                    text = strip_comments(z.read(name).decode("latin-1"))
                    cls.skins |= set(m.lower() for m in SKIN.findall(text))
                    for skin, body in SKIN_BODY.findall(text):
                        pairs = [line.split() for line in body.splitlines() if len(line.split()) == 2]
                        cls.skin_maps[skin.lower()] = [(a.lower(), b.lower()) for a, b in pairs if a.lower() != "model"]
                if name.startswith("af/") and name.endswith(".af"):
                    cls.figures |= set(FIGURE.findall(z.read(name).decode("latin-1")))

    def test_every_models_clips_are_in_the_pak(self):
        self.assertIn("monster_testmodel", self.models)
        for model, anims in self.models.items():
            for anim, path in anims:
                self.assertIn(path, self.files, (model, anim))

    def test_the_weapon_states_run_by_frame_commands_are_called(self):
        states = {}
        for source in sorted(os.listdir(WEAPON_SOURCES)):
            if source.endswith(".cpp"):
                with open(os.path.join(WEAPON_SOURCES, source), encoding="latin-1") as f:
                    for state, owner in STATE_ENTRY.findall(f.read()):
                        states.setdefault(owner, set()).add(state)
        for weapon, wanted in sorted(FRAME_RUN_STATES.items()):
            keys = dict((k.lower(), v) for k, v in self.defs.get(weapon, []))
            owner = keys.get("weaponclass")
            self.assertIn(owner, states, weapon)
            calls = self.model_calls.get(keys.get("model_view"), [])
            for anim, path, frame, function in calls:
                self.assertIn(function, states[owner], (weapon, anim))
                self.assertTrue(1 <= frame <= self.clip_frames.get(path, 0), (weapon, anim, frame))
            self.assertEqual(wanted - set(function for _, _, _, function in calls), set(), weapon)

    def test_a_killed_walking_monster_leaves_a_body_for_a_while(self):
        walkers = 0
        for name, pairs in self.defs.items():
            keys = dict((k.lower(), v) for k, v in pairs)
            if not keys.get("spawnclass", "").startswith("wzMonster") or name in FLIERS or "turret" in name:
                continue
            walkers += 1
            self.assertIn(keys.get("ragdoll"), self.figures, name)
            self.assertGreaterEqual(float(keys.get("removedelay", "0")), 5.0, name)
        self.assertGreater(walkers, 10)

    def test_a_monsters_blows_have_a_rate(self):
        # Blows at every anim let the grunts round a spawn spot kill a player before he moves.
        fighters = 0
        for name, pairs in self.defs.items():
            keys = dict((k.lower(), v) for k, v in pairs)
            if keys.get("spawnclass", "").startswith("wzMonster") and keys.get("action_meleeattack") == "1":
                fighters += 1
                self.assertGreaterEqual(float(keys.get("action_meleeattack_rate", "0")), 0.5, name)
        self.assertGreater(fighters, 5)

    def test_every_damage_dealt_by_name_is_defined(self):
        for name in DAMAGE:
            keys = dict((k.lower(), v) for k, v in self.defs.get(name.lower(), []))
            self.assertIn("damage", keys, name)
            self.assertGreater(int(keys["damage"]), 0, name)

    def test_every_damage_a_definition_names_is_defined(self):
        # A match looks a name up with its "_mp" variant first, then as it stands.
        missing = []
        for name, pairs in sorted(self.defs.items()):
            for key, value in pairs:
                if DAMAGE_KEY.match(key) and value:
                    if value.lower() not in self.defs and value.lower() + "_mp" not in self.defs:
                        missing.append("%s: %s %s" % (name, key, value))
        self.assertEqual(missing, [])
        named = [(n, k) for n, pairs in self.defs.items() for k, _ in pairs if DAMAGE_KEY.match(k)]
        self.assertGreater(len(named), 20)

    def test_the_console_test_commands_find_what_they_spawn(self):
        # "testClientModel" places a client model, "evaluateMPPerformance" rings the player with
        # idle marines; both on the player's model, which the pak declares with an idle anim.
        for name, spawnclass in (("player_marine_client", "wzClientModel"), ("char_marine", "hxAnimated")):
            keys = dict((k.lower(), v) for k, v in self.defs.get(name, []))
            self.assertEqual(keys.get("spawnclass"), spawnclass, name)
            self.assertIn(keys.get("model"), self.models, name)
        self.assertIn("idle", [anim for anim, _ in self.models[dict(self.defs["char_marine"])["model"]]])

    def test_the_match_player_is_built_on_player_marine(self):
        self.assertIn(("inherit", "player_marine"), self.defs["player_marine_mp"])
        marine = self.defs["player_marine"]
        keys = dict(marine)
        voices = [k for k, _ in marine if k.startswith("snd_voc_")]
        self.assertEqual(len(voices), 4)
        for key in voices:
            self.assertTrue(keys.get("txt_" + key[4:]), key)
        # Every weapon's kill has its text; the other deaths (suicides among them, their weapon
        # gone before the death is scored) print "killed", as clients and demos expect.
        for icon in ["w%02d" % i for i in range(12)]:
            self.assertEqual(keys.get(icon + "_text", "").count("%s"), 2, icon)
        # The pain reaction picks one of these by the hit's share of health, or the low-health one.
        for key in ("snd_pain_small", "snd_pain_medium", "snd_pain_large", "snd_pain_huge", "snd_pain_low_health"):
            self.assertTrue(keys.get(key), key)

    def test_the_match_player_names_the_sounds_the_match_plays_on_it(self):
        # Each in-game award's call, a powerup's wear-off tick and regeneration pulse, the
        # teleporter's exit and the dead zone's pulses are keys of the player's definition; the
        # default sounds test checks that each names a shader with sound in it.
        keys = dict(self.defs["player_marine"])
        awards = ("capture", "humiliation", "impressive", "excellent", "assist", "defense", "combo_kill",
                  "rampage", "holy_shit")
        for key in ["snd_award_" + a for a in awards] + ["snd_powerup_wearoff", "snd_powerup_regen",
                                                         "snd_teleport_exit", "snd_dzpulse_happy",
                                                         "snd_dzpulse_unhappy"]:
            self.assertTrue(keys.get(key), key)

    def test_the_player_names_what_its_landings_and_powerups_play_and_show(self):
        # A hard landing's grunt, quad's hum, a ladder's rungs, a skipped cinematic, a gasp for air
        # and a burning hit, the powerups' overlays and the invisibility skin: a key the definition
        # leaves out plays or shows nothing, without a word.
        keys = dict((k.lower(), v) for k, v in self.defs["player_marine"])
        started = set()
        for source in SOUND_SOURCES:
            with open(os.path.join(PLAYER_SOURCES, source), encoding="latin-1") as f:
                started |= set(SOUND_KEY.findall(f.read()))
        self.assertTrue({"snd_land_hard_pain", "snd_stepladder", "snd_skipcinematic", "snd_airGasp", "snd_noAir",
                         "snd_guienter"} <= started,
                        started)
        for key in sorted(started):
            self.assertTrue(keys.get(key.lower()), key)
        # The gasp plays as a hit of a definition with "no_air" lands: the air's own damage.
        self.assertNotEqual(self.resolved("damage_noair").get("no_air", "0"), "0")
        for key in OVERLAY_KEYS:
            self.assertIn(keys.get(key, "").lower(), self.materials, key)
        self.assertIn(keys.get("skin_invisibility", "").lower(), self.skins)

    def test_the_player_names_a_cinematic_overlay_that_is_in_the_pak(self):
        # Without it a camera without its own GUI plays its scene with nothing drawn over it.
        keys = dict((k.lower(), v) for k, v in self.defs["player_marine"])
        self.assertIn(keys.get("cinematichud", ""), self.files)

    def resolved(self, name):
        """The keys of a definition with those it inherits, its own winning."""
        keys = {}
        chain = []
        while name and name.lower() in self.defs and name.lower() not in chain:
            chain.append(name.lower())
            name = dict((k.lower(), v) for k, v in self.defs[name.lower()]).get("inherit")
        for link in reversed(chain):
            keys.update((k.lower(), v) for k, v in self.defs[link])
        return keys

    def test_every_pickup_names_itself_and_its_icon(self):
        # The HUD shows a pickup's "inv_name" and "inv_icon", and the match HUD a held powerup's
        # icon; the flags have a light of their own instead.
        flags = ("powerup_marine_flag", "powerup_vornak_flag", "powerup_one_flag")
        pickups = [n.lower() for n, _ in self.defs["powerup_types"] if n.lower() not in flags]
        for name in self.defs:
            keys = self.resolved(name)
            gives = [k for k in keys if k.startswith("inv_") and k not in ("inv_name", "inv_icon", "inv_objective")]
            if keys.get("spawnclass") in ("hxItem", "hxMoveableItem") and gives:
                pickups.append(name)
        self.assertGreater(len(pickups), 20)
        for name in pickups:
            keys = self.resolved(name)
            self.assertTrue(keys.get("inv_name"), name)
            self.assertIn(keys.get("inv_icon", "") + ".tga", self.files, name)

    def test_every_powerup_a_death_drops_is_an_item(self):
        # A dying player drops what it holds as items spawned from the kinds' definitions; one
        # without a class of its own spawns nothing, warns, and ends the drops of that death. The
        # flags go through their own items, and kinds 13 to 15 stay with the player.
        flags = (4, 5, 6)
        dropped = [(n.lower(), int(k)) for n, k in self.defs["powerup_types"] if int(k) < 13 and int(k) not in flags]
        self.assertGreater(len(dropped), 8)
        for name, kind in dropped:
            keys = self.resolved(name)
            self.assertIn(keys.get("spawnclass"), ("hxItemPowerup", "whDeadZonePowerup"), name)
            self.assertIn(keys.get("model", ""), self.files, name)
            if keys.get("spawnclass") == "hxItemPowerup":
                self.assertEqual(int(keys.get("type", "0")), kind, name)

    def test_a_gibbed_body_leaves_only_its_chunks_to_see(self):
        # A gibbing puts the definition's gib skin on the body: without one the whole corpse stays
        # drawn beside the chunks flying from it. Every surface of it, team skin or not, goes to a
        # material with no stage to draw and no shadow to cast.
        player = self.resolved("player_marine")
        self.assertNotEqual(player.get("gib", "0"), "0")
        skin = player.get("skin_gibskin", "").lower()
        self.assertIn(skin, self.skin_maps)
        remaps = dict(self.skin_maps[skin])
        self.assertIn("*", remaps)
        for target in remaps.values():
            body = self.material_bodies.get(target)
            self.assertIsNotNone(body, target)
            self.assertNotIn("{", body, target)
            self.assertIn("noshadows", body.lower(), target)

    def test_a_carried_flag_is_drawn_on_its_carrier(self):
        # The client-side models a flag's carrier wears, bound to a joint of the player's body.
        for name in ("mp_ctf_flag_pole", "mp_ctf_marine_flag_world", "mp_ctf_vornak_flag_world", "mp_ctf_one_flag"):
            keys = self.resolved(name)
            self.assertIn(keys.get("model", ""), self.files, name)
            self.assertTrue(keys.get("joint"), name)
        # The carried flag's effect starts on the joint the player's definition names: without
        # one it finds no joint and never starts. It rides where the flag is bound.
        player = dict((k.lower(), v) for k, v in self.defs["player_marine"])
        flag_joint = self.resolved("mp_ctf_marine_flag_world").get("joint", "")
        self.assertEqual(player.get("flageffectjoint", "").lower(), flag_joint.lower())

    def test_a_pain_sound_plays_out_before_the_next_hit_may_start_one(self):
        # The pain reaction is paced by "pain_delay"; under a machine gun's stream of hits a
        # shorter pace restarts the sound on its channel before it ends (a stutter).
        keys = dict(self.defs["player_marine"])
        delay = float(keys.get("pain_delay", "0"))
        pak = os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")
        with zipfile.ZipFile(pak) as z:
            shaders = "".join(strip_comments(z.read(n).decode("latin-1")) for n in z.namelist()
                              if n.endswith(".sndshd"))
            for key in ("snd_pain_small", "snd_pain_medium", "snd_pain_large", "snd_pain_huge", "snd_pain_low_health"):
                body = re.search(r"\bsound\s+" + re.escape(keys[key]) + r"\s*\{([^}]*)\}", shaders)
                self.assertIsNotNone(body, keys[key])
                for wav in re.findall(r"\S+\.wav", body.group(1)):
                    with wave.open(io.BytesIO(z.read(wav))) as w:
                        seconds = w.getnframes() / float(w.getframerate())
                    self.assertGreaterEqual(delay, seconds, "%s: %s lasts %.2f s" % (key, wav, seconds))

    def test_the_dead_zone_artefact_and_its_markers_are_drawn(self):
        # The artefact and the markers the zone colours each have a model in the pak; a marker's
        # material takes its colour from the entity, which the zone sets.
        pak = os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")
        with zipfile.ZipFile(pak) as z:
            names = set(z.namelist())
            materials = "".join(strip_comments(z.read(n).decode("latin-1")) for n in names if n.endswith(".mtr"))
        for name in ("powerup_deadzone", "deadzone_display"):
            model = dict(self.defs[name]).get("model", "")
            self.assertIn(model, names, name)
        marker = dict(self.defs["deadzone_display"])["model"][:-len(".ase")]
        body = re.search(r"^" + re.escape(marker) + r"\s*\{(.*?)^\}", materials, re.MULTILINE | re.DOTALL)
        self.assertIsNotNone(body, marker)
        self.assertIn("parm0", body.group(1))

    def test_a_taken_dead_zone_artefact_waits_for_the_match(self):
        # The match shows the next artefact when the carrier's runs out; a spot that came back
        # by itself as well would add one to the map's count each time.
        self.assertEqual(dict(self.defs["powerup_deadzone"]).get("no_respawn"), "1")

    def test_every_kill_line_icon_is_defined_on_every_map(self):
        # The kill lines name an icon for the weapon ("w00".."w15"), for any other death ("dm0"
        # on) and for the quad damage; the spot every match map places defines them at its load.
        spot = dict((k.lower(), v) for k, v in self.defs["info_player_deathmatch"])
        pak = os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")
        with zipfile.ZipFile(pak) as z:
            names = set(z.namelist())
            maps = [n for n in names if n.startswith("maps/mp/") and n.endswith(".map")]
            self.assertTrue(maps)
            for name in maps:
                self.assertIn("info_player_deathmatch", z.read(name).decode("latin-1"), name)
        for icon in ["w%02d" % i for i in range(16)] + ["dm0", "dm1", "qad"]:
            material = spot.get("icon " + icon)
            self.assertTrue(material, icon)
            self.assertIn(material + ".tga", names, icon)


if __name__ == "__main__":
    unittest.main()
