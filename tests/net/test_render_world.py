"""The render world of the running server: the room's area model among the models, and a map
without its geometry file that ends with an error while the server runs on and loads a good map
next. The maps are box rooms the test writes into a mod folder of a temporary home."""

import os
import sys
import tempfile
import time
import unittest

from netcase import ServerCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)
import mapgen  # noqa: E402  (map entities)

MOD = "rwtest"


def map_text():
    lines = ["Version 3"]
    ents = [[("classname", "worldspawn")], [("classname", "info_player_deathmatch"), ("origin", "0 0 1")]]
    for index, pairs in enumerate(ents):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    return "\n".join(lines) + "\n"


def write_mod(home):
    root = os.path.join(home, "orvan", MOD, "maps")
    os.makedirs(root)
    for name in ("rwroom", "rwbare"):
        with open(os.path.join(root, name + ".map"), "w", newline="\n") as out:
            out.write(map_text())
    # Only the first has its geometry file.
    with open(os.path.join(root, "rwroom.proc"), "w", newline="\n") as out:
        out.write(make_boxroom_proc.proc_text())


class RenderWorldOfTheServer(ServerCase):

    server_args = ("+set", "fs_game", MOD, "+set", "si_map", "rwroom")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_rw_")
        write_mod(home.name)
        return home

    def wait_for_count(self, text, before, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.server.text().count(text) <= before:
            time.sleep(0.05)
        return self.server.text().count(text) > before

    def test_the_room_has_its_area_model(self):
        self.assertIn("_area0", self.output_of("listModels"))

    def test_a_map_without_its_geometry_file_is_refused_and_the_room_runs_on(self):
        # Found out before the running map is torn down: the room and the server stay.
        error = "map maps/rwbare.map has no compiled world: can't find maps/rwbare.proc"
        before = self.server.text().count(error)
        self.server.command("spawnServer rwbare")
        self.assertTrue(self.wait_for_count(error, before), self.server.text()[-2000:])
        self.assertNotIn("couldn't load maps/rwbare", self.server.text())
        self.assertTrue(self.server.running())
        self.assertIn('"si_map" is:"rwroom"', self.output_of("si_map"))
        self.assertIn("_area0", self.output_of("listModels"))
        # The good map is served again.
        starts = self.server.text().count("------------ Processing events")
        self.server.command("spawnServer rwroom")
        self.assertTrue(self.wait_for_count("------------ Processing events", starts), self.server.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
