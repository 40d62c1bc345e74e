"""The hover craft on the running server, driven by the map's own script on the motor pool map:
the scripted driver "driver_2" boards "hover_1", whose four pads lift it off the floor and hold
it there; the script prints its height above where it rested and how far it moved over the
following second. The map comes from the project's generator, in a mod folder of a temporary
home."""

import unittest

import motorpool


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



class VehicleHoverCase(motorpool.MotorPoolCase):
    """One server on the motor pool map; the tests run in name order and follow the script."""

    mod = "hovertest"
    script = SCRIPT
    label = "hover"
    server_args = motorpool.server_args(mod)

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
