"""Things that fall, burn and break, on the running server, driven by the map's own script on
the generated junkyard map: the crate let go 96 units up rests on the floor within 3 s; the
activated exploding barrel removes itself and sets off the one beside it; the crate woken in the
zero-gravity room stays where it floats; the crate falling through the entity-name trigger and the
crate inside the touch trigger set off their removers; the glass pane spawns whole from the model
the compiled map holds.
What the script prints with "println" is read from the server's console."""

import os
import shutil
import sys
import tempfile
import unittest

from netcase import ServerCase

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_junkyard_map  # noqa: E402  (the junkyard map)
import mapgen  # noqa: E402  (map text)

MOD = "junkyardtest"
MAP = "mp/junkyard"

SCRIPT = r"""
float present(string name) {
    if (sys.getEntity(name) == $null_entity) {
        return 0;
    }
    return 1;
}

void junk_touched(entity other) {
}

void driver() {
    float t;
    entity w;
    vector c1;
    vector c4;
    vector now;
    sys.waitFrame();
    c1 = $crate_1.getWorldOrigin();
    c4 = $crate_4.getWorldOrigin();
    w = sys.getEntity("spawn_1");
    $crate_1.activate(w);
    $crate_2.activate(w);
    $crate_4.activate(w);
    $xbarrel_1.activate(w);
    sys.wait(3);
    now = $crate_1.getWorldOrigin();
    sys.println("junk: crate_1 rest " + $crate_1.isAtRest());
    sys.println("junk: crate_1 drop " + (c1_z - now_z));
    now = $crate_4.getWorldOrigin();
    sys.println("junk: crate_4 drop " + (c4_z - now_z));
    sys.println("junk: victim_5 " + present("victim_5"));
    sys.println("junk: victim_6 " + present("victim_6"));
    t = sys.getTime();
    while ((present("xbarrel_1") || present("xbarrel_2")) && sys.getTime() - t < 6) {
        sys.waitFrame();
    }
    sys.println("junk: barrels gone after " + (sys.getTime() - t + 3));
    sys.println("junk: xbarrels left " + (present("xbarrel_1") + present("xbarrel_2")));
    sys.println("junk: glass_1 " + present("glass_1"));
}

void main() {
    thread driver();
}
"""


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def"):
        os.makedirs(os.path.join(root, folder))
    for name in ("triggers.def", "targets.def", "moveables.def"):
        shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", name), os.path.join(root, "def", name))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(make_junkyard_map.entities(), make_junkyard_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_junkyard_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


class JunkyardCase(ServerCase):
    """One server on the junkyard map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_junkyard_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("junk", label, seconds)

    def test_1_a_dropped_crate_comes_to_rest_on_the_floor(self):
        self.assertEqual(float(self.printed("crate_1 rest")), 1.0)
        self.assertAlmostEqual(float(self.printed("crate_1 drop")), 96.0, delta=1.0)

    def test_1b_a_crate_in_the_zero_gravity_room_floats(self):
        self.assertAlmostEqual(float(self.printed("crate_4 drop")), 0.0, delta=2.0)

    def test_1c_the_crate_falling_through_the_entity_name_trigger_sets_off_its_remover(self):
        self.assertEqual(float(self.printed("victim_5")), 0.0)

    def test_1d_the_touch_trigger_around_a_crate_sets_off_its_remover(self):
        self.assertEqual(float(self.printed("victim_6")), 0.0)

    def test_2_the_barrels_blow_each_other_up(self):
        self.assertLessEqual(float(self.printed("barrels gone after", 30)), 7.0)
        self.assertEqual(float(self.printed("xbarrels left", 30)), 0.0)

    def test_3_the_glass_stands_and_the_server_runs_on(self):
        self.assertEqual(float(self.printed("glass_1", 30)), 1.0)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
