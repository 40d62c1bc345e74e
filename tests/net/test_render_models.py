"""The model commands of the running server: a box room whose func_static shows the generated box
model, the built-in models and the looked-up ones in "listModels", the box as a static model of
one 12-triangle surface, and a missing model that the commands report without keeping it."""

import os
import re
import sys
import tempfile
import unittest

from netcase import ServerCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)
import make_test_models  # noqa: E402  (the box model)
import mapgen  # noqa: E402  (map entities)

MOD = "rmtest"


def map_text():
    lines = ["Version 3"]
    ents = [
        [("classname", "worldspawn")],
        [("classname", "info_player_deathmatch"), ("origin", "0 0 1")],
        [("classname", "func_static"), ("name", "crate"), ("model", "models/test/box.ase"), ("origin", "64 0 32")],
    ]
    for index, pairs in enumerate(ents):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    return "\n".join(lines) + "\n"


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    os.makedirs(os.path.join(root, "maps"))
    with open(os.path.join(root, "maps", "rmroom.map"), "w", newline="\n") as out:
        out.write(map_text())
    with open(os.path.join(root, "maps", "rmroom.proc"), "w", newline="\n") as out:
        out.write(make_boxroom_proc.proc_text())
    make_test_models.write(root, "models/test/box.ase", make_test_models.box_ase())


class ModelsOfTheServer(ServerCase):

    # "reloadModels" is a cheat command: the server allows cheats.
    server_args = ("+set", "fs_game", MOD, "+set", "si_map", "rmroom", "+set", "net_allowCheats", "1")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_rm_")
        write_mod(home.name)
        return home

    def test_the_list_holds_the_built_in_and_looked_up_models(self):
        text = self.output_of("listModels")
        self.assertRegex(text, r"_DEFAULT \(DEFAULTED\)")
        for name in ("_BEAM", "_SPRITE", "_area0", "models/test/box.ase"):
            self.assertIn(name, text)
        self.assertRegex(text, r"\n\d+ loaded models\n")
        self.assertNotIn("none.lwo", text)

    def test_the_box_is_a_static_model_of_twelve_triangles(self):
        text = self.output_of("printModel models/test/box.ase")
        self.assertIn("Static model.", text)
        surfaces = re.findall(r"^ ?\d+: +\d+ +(\d+) ", text, re.M)
        self.assertEqual(surfaces, ["12"], text)

    def test_a_missing_model_is_reported_and_not_kept(self):
        self.assertIn("...not found", self.output_of("touchModel models/test/none.lwo"))
        self.assertIn('model "models/test/none.lwo" not found', self.output_of("printModel models/test/none.lwo"))
        self.assertNotIn("none.lwo", self.output_of("listModels"))

    def test_reloading_checks_for_changed_files(self):
        self.assertIn("Checking for changed model files...", self.output_of("reloadModels"))


if __name__ == "__main__":
    unittest.main()
