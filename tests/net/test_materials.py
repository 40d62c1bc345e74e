"""Materials on the running server: every material of the default paks and of a test mod parses
without a warning (the mod's use stages, expressions, tables, deforms and program stages), a
broken one is defaulted with its warning, printMaterial shows a material's registers, and the
server stays up and answers the same after "reloadDecls"."""

import os
import tempfile
import unittest

from netcase import ServerCase

MOD = "matmod"

MOD_MATERIALS = """
table matmodWave { { 0, 1, 0, -1 } }

textures/matmod/wave
{
	qer_editorimage textures/matmod/wave.tga
	metal
	deform move matmodWave[ time * 0.5 ] * 4
	{
		blend add
		map textures/matmod/wave
		scroll time * 0.1, 0
		rgb matmodWave[ time ] * 0.5 + 0.5
	}
}

textures/matmod/lit
{
	diffusemap textures/matmod/lit_d
	bumpmap heightmap( textures/matmod/lit_h, 4 )
	specularmap textures/matmod/lit_s
}

textures/matmod/program
{
	translucent
	{
		program heatHaze.vfp
		vertexParm 0 time * 0.1, 0
		fragmentMap 0 _currentRender
		fragmentMap 1 textures/matmod/normal
	}
}

textures/matmod/broken
{
	frobnicate
}
"""

DEFAULT_MATERIALS = [
    "textures/boxroom/floor", "textures/boxroom/wall", "textures/boxroom/ceiling", "textures/boxroom/panel",
    "textures/playerview/doublevision", "textures/playerview/armour",
]
MOD_NAMES = ["textures/matmod/wave", "textures/matmod/lit", "textures/matmod/program"]


class MaterialCase(ServerCase):
    server_args = ("+set", "developer", "1", "+set", "fs_game", MOD, "+set", "si_pure", "0")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_mtr_")
        folder = os.path.join(home.name, "orvan", MOD, "materials")
        os.makedirs(folder)
        with open(os.path.join(folder, "matmod.mtr"), "w") as f:
            f.write(MOD_MATERIALS)
        return home

    def printed_material(self, name):
        """What printMaterial printed, from its first line on (the echoed commands left out)."""
        out = self.output_of("printMaterial " + name)
        return out[out.index("material " + name):]

    def touch(self, name):
        return self.output_of("touch material " + name)


class MaterialsParse(MaterialCase):
    """The tests share one server and run in name order."""

    def test_1_every_material_parses_without_a_warning(self):
        for name in DEFAULT_MATERIALS + MOD_NAMES:
            out = self.touch(name)
            self.assertNotIn("unknown", out, name)
            # A program a stage names is read now, on the running map: that read's own notice is
            # no fault of the parse.
            out = out.replace("WARNING: Loading non pre-cached file ", "")
            self.assertNotIn("WARNING", out, name)

    def test_2_a_broken_material_is_defaulted_with_its_warning(self):
        out = self.touch("textures/matmod/broken")
        self.assertIn("unknown general material parameter 'frobnicate' in 'textures/matmod/broken'", out)

    def test_3_print_shows_the_registers(self):
        out = self.output_of("printMaterial textures/matmod/wave")
        # The deform comes first: its constant 0.5 is the first register after the fixed ones.
        self.assertIn("register 22: 0.500000", out)
        self.assertIn("OP_TYPE_MULTIPLY", out)
        self.assertIn("= matmodwave[ ", out.lower())

    def test_4_reloading_the_declarations_keeps_the_server_and_its_materials(self):
        before = self.printed_material("textures/matmod/wave")
        self.output_of("reloadDecls", seconds=20)
        for name in DEFAULT_MATERIALS + MOD_NAMES:
            self.assertNotIn("unknown", self.touch(name), name)
        self.assertEqual(self.printed_material("textures/matmod/wave"), before)
        self.assertIn("Server spawned", self.server.text())


if __name__ == "__main__":
    unittest.main()
