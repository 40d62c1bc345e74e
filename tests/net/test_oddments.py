"""The small map entities on the running server, driven by the map's own script on the oddments
map: the explosion hurts the damagable beside it and goes 2.5 s later, the spring draws its two
crates together, a beam activated twice hides and shows, the radio chatter is active for its time
and then removes its victim, the shaking model rocks, the one-shot tremor does nothing on this
server without a local player (its victim and itself stay), the debug jump point is gone at once, the activator sets off its trigger in the first
frames, and the checkpoint save leaves the server running."""

import os
import shutil
import sys
import tempfile
import unittest

from netcase import ServerCase

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_oddments_map  # noqa: E402  (the oddments map)
import mapgen  # noqa: E402  (map text)

MOD = "oddmentstest"
MAP = "mp/oddments"

SCRIPT = r"""
float gone(string name) {
    if (sys.getEntity(name) == $null_entity) {
        return 1;
    }
    return 0;
}

void driver() {
    float t;
    entity w;
    vector a;
    sys.waitFrame();
    sys.waitFrame();
    w = sys.getEntity("spawn_1");
    sys.println("odd: start victim_13 gone " + gone("victim_13"));
    sys.println("odd: start jumppoint_1 gone " + gone("jumppoint_1"));
    sys.println("odd: start crates apart " + $crate_6.distanceTo($crate_7));

    $explode_1.activate(w);
    sys.waitFrame();
    sys.println("odd: dmg_10 health " + $dmg_10.getHealth());
    sys.wait(2.5);
    sys.println("odd: explode_1 gone " + gone("explode_1"));
    sys.println("odd: crates apart " + $crate_6.distanceTo($crate_7));

    sys.println("odd: beam_1 hidden first " + $beam_1.isHidden());
    $beam_1.activate(w);
    sys.println("odd: beam_1 hidden once " + $beam_1.isHidden());
    $beam_1.activate(w);
    sys.println("odd: beam_1 hidden twice " + $beam_1.isHidden());

    $radio_1.activate(w);
    sys.println("odd: radio_1 active " + $radio_1.isActive());
    sys.wait(1.5);
    sys.println("odd: radio_1 later " + $radio_1.isActive());
    sys.println("odd: victim_11 gone " + gone("victim_11"));

    a = $shake_1.getAngles();
    sys.wait(1);
    if (a == $shake_1.getAngles()) {
        sys.println("odd: shake_1 moved 0");
    } else {
        sys.println("odd: shake_1 moved 1");
    }

    $quake_1.activate(w);
    sys.waitFrame();
    sys.waitFrame();
    sys.println("odd: quake_1 gone " + gone("quake_1"));
    sys.println("odd: victim_12 gone " + gone("victim_12"));

    $savegame_1.activate(w);
    sys.wait(0.5);
    sys.println("odd: after savegame 1");
}

void main() {
    thread driver();
}
"""


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def"):
        os.makedirs(os.path.join(root, folder))
    for name in ("triggers.def", "targets.def", "moveables.def", "misc.def"):
        shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", name), os.path.join(root, "def", name))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(make_oddments_map.entities(), make_oddments_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_oddments_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


class OddmentsCase(ServerCase):
    """One server on the oddments map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_oddments_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("odd", label, seconds)

    def test_1_the_activator_and_the_jump_point_act_at_once(self):
        self.assertEqual(float(self.printed("start victim_13 gone")), 1.0)
        self.assertEqual(float(self.printed("start jumppoint_1 gone")), 1.0)
        self.assertAlmostEqual(float(self.printed("start crates apart")), 150.0, delta=2.0)

    def test_2_the_explosion_hurts_and_goes(self):
        self.assertLess(float(self.printed("dmg_10 health")), 100.0)
        self.assertEqual(float(self.printed("explode_1 gone", 30)), 1.0)

    def test_3_the_spring_draws_the_crates_together(self):
        self.assertLess(float(self.printed("crates apart", 30)), 148.0)

    def test_4_a_beam_activated_twice_hides_and_shows(self):
        self.assertEqual(float(self.printed("beam_1 hidden first", 30)), 0.0)
        self.assertEqual(float(self.printed("beam_1 hidden once", 30)), 1.0)
        self.assertEqual(float(self.printed("beam_1 hidden twice", 30)), 0.0)

    def test_5_the_radio_chatter_runs_its_time_without_a_player(self):
        self.assertEqual(float(self.printed("radio_1 active", 30)), 1.0)
        self.assertEqual(float(self.printed("radio_1 later", 40)), 0.0)
        self.assertEqual(float(self.printed("victim_11 gone", 40)), 1.0)

    def test_6_the_shaking_model_rocks(self):
        self.assertEqual(self.printed("shake_1 moved", 40), "1")

    def test_7_the_one_shot_tremor_does_nothing_on_a_dedicated_server(self):
        # A tremor is felt by the local player, and a dedicated server has none.
        self.assertEqual(float(self.printed("quake_1 gone", 40)), 0.0)
        self.assertEqual(float(self.printed("victim_12 gone", 40)), 0.0)

    def test_8_the_checkpoint_save_leaves_the_server_running(self):
        self.printed("after savegame", 40)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
