"""Targets that change the world and the player, on the running server, driven by the map's own
script on the targetrange map: the key-value target writes "message", the shader-parameter target
toggles parm 7, the fade blends its victim to white over two seconds, the launcher's rocket hurts
the damagable in front of it, the end of the level without "nextMap" only says so, and the targets
of the player change no one on a dedicated server, which keeps running."""

import os
import shutil
import sys
import tempfile
import unittest

from netcase import ServerCase

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_targetrange_map  # noqa: E402  (the targetrange map)
import mapgen  # noqa: E402  (map text)

MOD = "targetrangetest"
MAP = "mp/targetrange"

SCRIPT = r"""
void driver() {
    float t;
    entity w;
    sys.waitFrame();
    sys.waitFrame();
    w = sys.getEntity("spawn_1");

    $setkv_1.activate(w);
    sys.waitFrame();
    sys.println("range: victim_7 message " + $victim_7.getKey("message"));

    $parm_1.activate(w);
    sys.println("range: parm7 first " + $victim_7.getShaderParm(7));
    $parm_1.activate(w);
    sys.println("range: parm7 second " + $victim_7.getShaderParm(7));

    $fade_1.activate(w);
    sys.wait(1);
    sys.println("range: victim_8 at 1 " + $victim_8.getColor());
    sys.wait(1.5);
    sys.println("range: victim_8 at 2.5 " + $victim_8.getColor());

    $launcher_1.activate(w);
    t = sys.getTime();
    while ($dmg_9.getHealth() >= 100 && sys.getTime() - t < 3) {
        sys.waitFrame();
    }
    sys.println("range: dmg_9 health " + $dmg_9.getHealth());

    $endlevel_1.activate(w);
    sys.wait(0.5);
    sys.println("range: after endlevel 1");

    $fov_1.activate(w);
    $tip_1.activate(w);
    $boss_1.activate(w);
    $give_1.activate(w);
    $stash_1.activate(w);
    $influence_1.activate(w);
    sys.wait(2);
    sys.println("range: player targets done 1");
}

void main() {
    thread driver();
}
"""


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def"):
        os.makedirs(os.path.join(root, folder))
    for name in ("triggers.def", "targets.def"):
        shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", name), os.path.join(root, "def", name))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(make_targetrange_map.entities(), make_targetrange_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_targetrange_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


def vector(text):
    return tuple(float(v) for v in text.split())


class TargetRangeCase(ServerCase):
    """One server on the targetrange map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_targetrange_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("range", label, seconds)

    def test_1_the_key_value_target_writes_the_message(self):
        self.assertEqual(self.printed("victim_7 message"), "hello")

    def test_2_the_shader_parm_toggles(self):
        self.assertEqual(float(self.printed("parm7 first")), 1.0)
        self.assertEqual(float(self.printed("parm7 second")), 0.0)

    def test_3_the_fade_blends_to_white_in_two_seconds(self):
        for value in vector(self.printed("victim_8 at 1", 30)):
            self.assertAlmostEqual(value, 0.5, delta=0.05)
        for value in vector(self.printed("victim_8 at 2.5", 30)):
            self.assertAlmostEqual(value, 1.0, delta=0.001)

    def test_4_the_launcher_hurts_the_damagable(self):
        self.assertLess(float(self.printed("dmg_9 health", 40)), 100.0)

    def test_5_the_level_end_without_a_next_map_only_says_so(self):
        self.printed("after endlevel", 40)
        log = self.server.text()
        self.assertIn("hxTarget_SessionCommand::Event_Activate: no nextMap key", log)
        self.assertTrue(self.server.running())

    def test_6_the_player_targets_change_no_one_on_a_dedicated_server(self):
        self.printed("player targets done", 40)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertNotIn("Bad ammo data", log)
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
