"""Maps that react, on the running server, driven by the map's own script on the switchyard
map: the count trigger removes its victim on the third activation only, the timer switched on
keeps its victim at first and removes it within four seconds, the multi trigger opens its door,
the damagable removes its victim and the teleporter's destination takes the mover onto itself.
What the script prints with "println" is read from the server's console. The map comes from the
project's generator, in a mod folder of a temporary home."""

import os
import shutil
import sys
import tempfile
import unittest

from netcase import ServerCase

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_switchyard_map  # noqa: E402  (the switchyard map)
import mapgen  # noqa: E402  (map text)

MOD = "switchyardtest"
MAP = "mp/switchyard"

SCRIPT = r"""
float present(string name) {
    if (sys.getEntity(name) == $null_entity) {
        return 0;
    }
    return 1;
}

void driver() {
    float t;
    entity w;
    sys.waitFrame();
    sys.waitFrame();
    w = sys.getEntity("spawn_1");
    $count_1.activate(w);
    $count_1.activate(w);
    sys.waitFrame();
    sys.println("yard: victim_1 after two " + present("victim_1"));
    $count_1.activate(w);
    sys.waitFrame();
    sys.waitFrame();
    sys.println("yard: victim_1 after three " + present("victim_1"));

    $timer_1.activate(w);
    sys.wait(0.1);
    sys.println("yard: victim_2 at 0.1 " + present("victim_2"));
    t = sys.getTime();
    while (present("victim_2") && sys.getTime() - t < 6) {
        sys.waitFrame();
    }
    sys.println("yard: victim_2 gone after " + (sys.getTime() - t + 0.1));

    $multi_1.activate(w);
    sys.wait(1);
    sys.println("yard: door_3 isOpen " + $door_3.isOpen());

    $dmg_1.activate(w);
    sys.waitFrame();
    sys.waitFrame();
    sys.println("yard: victim_3 after dmg_1 " + present("victim_3"));

    $tele_out.activate($victim_4);
    sys.waitFrame();
    sys.println("yard: victim_4 at " + $victim_4.getOrigin());
}

void main() {
    thread driver();
}
"""


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def"):
        os.makedirs(os.path.join(root, folder))
    for name in ("triggers.def", "targets.def", "machines.def"):
        shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", name), os.path.join(root, "def", name))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(make_switchyard_map.entities(), make_switchyard_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_switchyard_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


def vector(text):
    return tuple(float(v) for v in text.split())


class SwitchyardCase(ServerCase):
    """One server on the switchyard map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_switchyard_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("yard", label, seconds)

    def test_1_the_count_removes_its_victim_on_the_third_activation(self):
        self.assertEqual(float(self.printed("victim_1 after two")), 1.0)
        self.assertEqual(float(self.printed("victim_1 after three")), 0.0)

    def test_2_the_timer_counts_into_a_removal(self):
        self.assertEqual(float(self.printed("victim_2 at 0.1")), 1.0)
        gone = float(self.printed("victim_2 gone after", 30))
        self.assertLessEqual(gone, 4.0)

    def test_3_the_multi_trigger_opens_its_door(self):
        self.assertEqual(float(self.printed("door_3 isOpen", 30)), 1.0)

    def test_4_the_damagable_removes_its_victim(self):
        self.assertEqual(float(self.printed("victim_3 after dmg_1", 30)), 0.0)

    def test_5_the_teleport_destination_takes_the_mover(self):
        at = vector(self.printed("victim_4 at", 30))
        for got, expected in zip(at, (600.0, 600.0, 1.0)):
            self.assertAlmostEqual(got, expected, delta=0.01)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
