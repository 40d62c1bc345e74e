"""Images on the running dedicated server: file images under models/ are answered by the
"_quickload" stand-in while GUI and font images get their own records, the level's end loads and
prints nothing, the built-in images stay listed, and the listing ends with its two totals."""

import os
import re
import tempfile
import unittest

from netcase import ServerCase

MOD = "imgmod"

MOD_MATERIALS = """
models/imgmod/skin
{
	{ map models/x/skin }
}

gfx/imgmod/panel
{
	{ map gfx/guis/x }
}

fonts/imgmod/glyphs
{
	{ map fonts/x }
}
"""


class ImageCase(ServerCase):
    server_args = ("+set", "developer", "1", "+set", "fs_game", MOD, "+set", "si_pure", "0")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_img_")
        folder = os.path.join(home.name, "orvan", MOD, "materials")
        os.makedirs(folder)
        with open(os.path.join(folder, "imgmod.mtr"), "w") as f:
            f.write(MOD_MATERIALS)
        return home


class ImagesOnTheServer(ImageCase):
    """The tests share one server and run in name order."""

    def test_1_quickload_stands_in_for_model_images(self):
        for name in ("models/imgmod/skin", "gfx/imgmod/panel", "fonts/imgmod/glyphs"):
            self.output_of("touch material " + name)
        listed = self.output_of("listImages")
        self.assertIn("_quickload", listed)
        self.assertNotIn("models/x/skin", listed)
        self.assertIn(" gfx/guis/x\n", listed)
        self.assertIn(" fonts/x\n", listed)

    def test_2_listing_ends_with_its_totals_and_keeps_the_built_ins(self):
        listed = self.output_of("listImages")
        self.assertRegex(listed, r" \d+ images \(\d+ total\)\n")
        self.assertRegex(listed, r" +\d+\.\d total megabytes of images\n")
        for name in ("_default", "_white", "_black", "_normalCubeMap", "_fog"):
            self.assertIn(" " + name + "\n", listed)
        counts = re.search(r" (\d+) images \((\d+) total\)", listed)
        self.assertEqual(counts.group(1), counts.group(2))

    def test_3_the_level_end_prints_nothing(self):
        self.assertNotIn("hxImageManagerLocal::EndLevelLoad", self.server.text())
        # The image manager's own count line (the model manager has its own report).
        self.assertIsNone(re.search(r"^ +\d+ purged from previous\n", self.server.text(), re.M))

    def test_4_commands_answer_their_usage(self):
        self.assertIn("usage: listImages [", self.output_of("listImages nonsense"))
        self.assertIn("Usage - imageStats <lo> <hi>", self.output_of("imageStats"))
        self.assertIn("usage: combineCubeImages <baseName>", self.output_of("combineCubeImages"))
        self.assertIn("Server spawned", self.server.text())


if __name__ == "__main__":
    unittest.main()
