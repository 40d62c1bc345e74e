"""The hover craft on the running server, driven by the map's own script on the motor pool map:
the scripted driver "driver_2" boards "hover_1", whose four pads lift it off the floor and hold
it there; the script prints its height above where it rested and how far it moved over the
following second. The map comes from the project's generator, in a mod folder of a temporary
home."""

import os
import sys
import tempfile
import unittest

from netcase import ServerCase

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_motorpool_map  # noqa: E402  (the motor pool map)
import mapgen  # noqa: E402  (map text)

MOD = "hovertest"
MAP = "mp/motorpool"

SCRIPT = r"""
void hover() {
    vector rest;
    vector held;
    sys.waitFrame();
    sys.waitFrame();
    rest = $hover_1.getOrigin();
    $driver_2.enterVehicle($hover_1);
    sys.wait(3);
    held = $hover_1.getOrigin();
    sys.println("hover: risen " + (held_z - rest_z));
    sys.wait(1);
    sys.println("hover: drift " + sys.vecLength($hover_1.getOrigin() - held));
}

void main() {
    thread hover();
}
"""


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    os.makedirs(os.path.join(root, "maps", "mp"))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(make_motorpool_map.entities(), make_motorpool_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_motorpool_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


class VehicleHoverCase(ServerCase):
    """One server on the motor pool map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_hover_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=40):
        return self.script_printed("hover", label, seconds)

    def test_1_the_pads_lift_the_craft_off_the_floor(self):
        risen = float(self.printed("risen"))
        self.assertGreater(risen, 8.0)
        self.assertLess(risen, 70.0)

    def test_2_and_hold_it_there(self):
        self.assertLess(float(self.printed("drift")), 4.0)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertNotIn("no force table", log)
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
