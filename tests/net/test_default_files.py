"""Every file, material, sound and definition that the built default pak's data names is in the
pak: the materials of the maps' surfaces, the meshes, skins and GUIs, the images of every
material, the meshes and animations of every model definition, the sounds of the animations'
frame commands, the definitions the "def_" keys name, and the shaders and materials the engine
and the game ask for by name. A client that finds one missing draws a grey default or plays a
beep, and the dedicated server's map check never sees it, as only a client loads them."""

import glob
import os
import re
import unittest
import zipfile

from fake_server import PROGRAM
from test_default_sounds import shaders_of, strip_comments

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
IMAGE_TYPES = (".tga", ".jpg", ".dds", ".png")
# Material stages and keywords whose next token is an image (or an image program over images).
IMAGE_KEYWORDS = ("map", "diffusemap", "bumpmap", "specularmap", "materialimage")
# The words of an image program that are not image names.
PROGRAM_WORDS = {"addnormals", "heightmap", "smoothnormals", "add", "scale", "invertalpha", "invertcolor",
                 "makeintensity", "makealpha", "downsize"}
# The model definition the animation tests exercise names fixtures of theirs (a missing skin and
# recordings among them): only its sounds are checked, as a shipped walker wears it.
FIXTURE_DEFS = ("def/testchar.def",)
FRAME_SOUND = re.compile(r"^\s*frame\s+\d+\s+sound\w*\s+(\S+)", re.MULTILINE)
LITERAL = re.compile(r'\bFind(Sound|Material)\("([^"]+)"')


def declarations(text):
    """(keyword, name, body) of each top-level "keyword name { body }" of a declaration file."""
    found = []
    tokens = re.findall(r'"[^"]*"|[{}]|[^\s{}"]+', strip_comments(text))
    depth, words, body = 0, [], []
    for token in tokens:
        if token == "{":
            if depth == 0:
                head, body = words[-2:], []
            else:
                body.append(token)
            depth += 1
        elif token == "}":
            depth -= 1
            if depth == 0:
                found.append(((head[0] if len(head) == 2 else ""), head[-1].strip('"'), body))
                words = []
            else:
                body.append(token)
        elif depth == 0:
            words.append(token)
        else:
            body.append(token)
    return found


class DefaultFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        pak = os.path.join(os.path.dirname(PROGRAM or "."), "zvbase", "pak000.pk4")
        if not PROGRAM or not os.path.exists(pak):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program and its paks")
        with zipfile.ZipFile(pak) as z:
            cls.names = sorted(z.namelist())
            cls.texts = {n: z.read(n).decode("latin-1") for n in cls.names
                         if n.endswith((".mtr", ".map", ".md5mesh", ".skin", ".gui", ".def", ".sndshd"))}
        cls.lower = {n.lower() for n in cls.names}
        cls.materials, cls.shaders, cls.defs, cls.models = {}, {}, set(), {}
        for name, text in cls.texts.items():
            if name.endswith(".mtr"):
                for _, decl, body in declarations(text):
                    cls.materials[decl.lower()] = (name, body)
            elif name.endswith(".sndshd"):
                cls.shaders.update(shaders_of(text))
            elif name.endswith(".def"):
                for keyword, decl, body in declarations(text):
                    if keyword in ("entityDef", "playerModel"):
                        cls.defs.add(decl.lower())
                    elif keyword == "model":
                        cls.models[decl.lower()] = (name, body)

    def image_exists(self, image):
        image = image.strip('"').lower()
        if image.startswith("_"):
            return True  # the engine's own images: _white, _black, _flat and the rest
        stem = os.path.splitext(image)[0]
        return image in self.lower or any(stem + kind in self.lower for kind in IMAGE_TYPES)

    def material_exists(self, material):
        material = material.strip('"').lower()
        return material in self.materials or self.image_exists(material)

    def test_every_named_material_exists(self):
        named = []
        for name, text in self.texts.items():
            if name.endswith(".map"):
                named += [(name, m) for m in re.findall(r'\)\s*\)\s*"([^"\n]+)"', text)]
                named += [(name, m) for m in re.findall(r'patchDef\w*\s*\{\s*"([^"\n]+)"', text)]
            elif name.endswith(".md5mesh"):
                named += [(name, m) for m in re.findall(r'\bshader\s+"([^"]+)"', text)]
            elif name.endswith(".skin"):
                for _, _, body in declarations(text):
                    pairs = [t for t in body if t.lower() != "model"]
                    named += [(name, target) for target in pairs[1::2] if not target.startswith("models/") or
                              not target.endswith((".md5mesh", ".ase", ".lwo"))]
            elif name.endswith(".gui"):
                # A background bound to a state ("gui::itemicon") is named by what the game writes
                # there: the pickups' "inv_icon" keys, which the definitions test checks.
                named += [(name, m) for m in re.findall(r'\bbackground\s+"([^"]+)"', strip_comments(text))
                          if not m.startswith("gui::")]
            elif name.endswith(".def"):
                named += [(name, v) for v in re.findall(r'"mtr_\w+"\s+"([^"]+)"', strip_comments(text))]
        named += [("source", name) for kind, name in self.source_literals() if kind == "Material"]
        # The movement keys' overlay names its seven pictures in a table.
        with open(os.path.join(SOURCE, "matchmod", "player", "PlayerHud.cpp"), encoding="latin-1") as f:
            overlay = re.findall(r'"(gfx/guis/showinput/\w+)"', f.read())
        self.assertEqual(len(overlay), 7)
        named += [("PlayerHud.cpp", name) for name in overlay]
        # The box room's floors, the arena's marked floors and a player's skin at least.
        self.assertGreater(len(named), 100)
        missing = sorted({(where, m) for where, m in named if not self.material_exists(m)})
        self.assertEqual(missing, [])

    def test_the_player_names_the_icons_seen_over_its_head(self):
        # Without them a team mate's marker, the typing bubble and an award's star are drawn in
        # the grey default material at the player's feet.
        player = {}
        for keyword, decl, body in declarations(self.texts["def/player.def"]):
            if decl == "player_marine":
                player = dict(zip((k.strip('"') for k in body[0::2]), (v.strip('"') for v in body[1::2])))
        with open(os.path.join(SOURCE, "matchmod", "mp", "StatManager.cpp"), encoding="latin-1") as f:
            names = re.search(r"awardNames\[IGA_COUNT\] = \{([^}]*)\}", f.read()).group(1)
        awards = [n for n in re.findall(r'"(\w*)"', names) if n]
        self.assertEqual(len(awards), 9)
        keys = ["mtr_team_icon_marine", "mtr_team_icon_vornak", "mtr_icon_chatting"] + ["mtr_award_" + a for a in awards]
        # The console's test icon names its key in the command itself.
        with open(os.path.join(SOURCE, "matchmod", "game", "GameCommands.cpp"), encoding="latin-1") as f:
            keys += re.findall(r'iconManagerLocal\.AddIcon\(\w+, "([^"]+)"\)', f.read())
        self.assertEqual(len(keys), 13)
        self.assertEqual([k for k in keys if not self.material_exists(player.get(k, ""))], [])
        standing = float(player["maxs"].split()[2])
        for team in ("marine", "vornak"):
            lift = [float(v) for v in player.get("team_icon_height_" + team, "0 0 0").split()]
            self.assertEqual(lift[:2], [0.0, 0.0], team)
            self.assertGreater(lift[2], standing, team)

    def test_every_material_finds_its_images(self):
        missing = []
        for material, (name, body) in sorted(self.materials.items()):
            for i, token in enumerate(body[:-1]):
                if token.lower() not in IMAGE_KEYWORDS:
                    continue
                value = body[i + 1]
                if "(" in value:
                    # An image program: its image names are the words holding a folder.
                    images = [w for w in re.findall(r"[\w/.\-]+", " ".join(body[i + 1:i + 12]).split(")")[0])
                              if "/" in w and w.lower() not in PROGRAM_WORDS]
                else:
                    images = [value]
                missing += [(name, material, image) for image in images
                            if not self.image_exists(image) and image.strip('"').lower() not in self.materials]
        self.assertEqual(missing, [])

    def test_every_model_definition_finds_its_mesh_and_animations(self):
        missing = []
        for model, (name, body) in sorted(self.models.items()):
            if name in FIXTURE_DEFS:
                continue
            for i, token in enumerate(body[:-1]):
                if token == "mesh" or (token == "anim" and i + 2 < len(body)):
                    path = body[i + 1] if token == "mesh" else body[i + 2]
                    if path.endswith((".md5mesh", ".md5anim")) and path.lower() not in self.lower:
                        missing.append((model, path))
                elif token == "inherit" and body[i + 1].lower() not in self.models:
                    missing.append((model, "inherit " + body[i + 1]))
        self.assertGreaterEqual(len(self.models), 10)
        self.assertEqual(missing, [])

    def test_every_frame_command_sound_and_named_shader_exists(self):
        named = []
        for name, text in self.texts.items():
            if name.endswith(".def"):
                # A frame command names a key of the entity ("snd_...") or a shader itself.
                named += [(name, s) for s in FRAME_SOUND.findall(strip_comments(text)) if not s.startswith("snd_")]
        named += [("source", s) for kind, s in self.source_literals() if kind == "Sound"]
        self.assertTrue(any(s == "player_sounds_hitArmor" for _, s in named), named)
        missing = [(where, s) for where, s in named if s.lower() not in self.shaders and s.lower() not in self.lower]
        self.assertEqual(missing, [])

    def test_every_def_key_names_a_definition(self):
        missing = []
        for name, text in self.texts.items():
            if not name.endswith((".def", ".map")) or name in FIXTURE_DEFS:
                continue
            for key, value in re.findall(r'"(def_\w+)"\s+"([^"]*)"', strip_comments(text)):
                # A match looks for the "_mp" form first; an ammunition stash's keys name types.
                if key.startswith("def_ammo") or not value:
                    continue
                if value.lower() not in self.defs and value.lower() + "_mp" not in self.defs:
                    missing.append((name, key, value))
        self.assertEqual(sorted(set(missing)), [])

    def test_every_weapon_flash_joint_is_at_its_barrels_end(self):
        """A muzzle flash shows at the "flash" joint: one inside the receiver was hidden by the gun."""
        joint = re.compile(r'^\s*"(\w+)"\s+-?\d+\s+\(\s*(\S+)\s+\S+\s+\S+\s*\)', re.MULTILINE)
        weight = re.compile(r"^\s*weight\s+\d+\s+(\d+)\s+\S+\s+\(\s*(\S+)", re.MULTILINE)
        wrong, checked = [], 0
        for name, text in sorted(self.texts.items()):
            if not (name.startswith("models/weapons/") and name.endswith(".md5mesh")):
                continue
            joints = [(j, float(x)) for j, x in joint.findall(text.split("mesh {")[0])]
            names = [j for j, _ in joints]
            if "flash" not in names or "gun" not in names:
                continue
            # The generated joints keep the base pose unrotated: a vertex is its joint plus its weight.
            gun = names.index("gun")
            front = max(joints[gun][1] + float(x) for j, x in weight.findall(text) if int(j) == gun)
            flash = joints[names.index("flash")][1]
            checked += 1
            if abs(flash - front) > 0.01:
                wrong.append((name, flash, front))
        self.assertGreaterEqual(checked, 20)
        self.assertEqual(wrong, [])

    def source_literals(self):
        """(kind, name) of each sound shader or material the engine and game ask for by a literal name."""
        found = set()
        for folder in ("framework", "renderer", "sound", "gui", "matchmod"):
            for path in glob.glob(os.path.join(SOURCE, folder, "**", "*.cpp"), recursive=True):
                with open(path, encoding="latin-1") as f:
                    found.update(LITERAL.findall(f.read()))
        return sorted(found)


if __name__ == "__main__":
    unittest.main()
