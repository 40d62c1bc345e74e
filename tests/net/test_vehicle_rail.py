"""The rail car on the running server, driven by the map's own script on the motor pool map:
the scripted driver "driver_3" boards "rail_1" and drives it to "rail_end", within 48 units of
it in under 12 s; the car rides the straight spline path "rail_path", so it moves along x with
y and z unchanged. The map comes
from the project's generator, in a mod folder of a temporary home."""

import unittest

import motorpool


SCRIPT = r"""
void rail() {
    vector first;
    vector last;
    float t;
    sys.waitFrame();
    sys.waitFrame();
    first = $rail_1.getOrigin();
    $driver_3.enterVehicle($rail_1);
    $driver_3.scriptedMove($rail_end, 32, 0);
    t = sys.getTime();
    while (sys.vecLength($rail_1.getOrigin() - $rail_end.getOrigin()) > 48 && sys.getTime() - t < 12) {
        sys.waitFrame();
    }
    last = $rail_1.getOrigin();
    sys.println("rail: left " + sys.vecLength(last - $rail_end.getOrigin()));
    sys.println("rail: time " + (sys.getTime() - t));
    sys.println("rail: moved " + (last_x - first_x));
    sys.println("rail: dy " + (last_y - first_y));
    sys.println("rail: dz " + (last_z - first_z));
}

void main() {
    thread rail();
}
"""



class VehicleRailCase(motorpool.MotorPoolCase):
    """One server on the motor pool map; the tests run in name order and follow the script."""

    mod = "railtest"
    script = SCRIPT
    label = "rail"
    server_args = motorpool.server_args(mod)

    def test_1_the_driver_takes_the_car_to_its_paths_end(self):
        self.assertLess(float(self.printed("left")), 48.0)
        self.assertLessEqual(float(self.printed("time")), 12.5)
        self.assertGreater(float(self.printed("moved")), 400.0)

    def test_2_riding_the_curve(self):
        self.assertLess(abs(float(self.printed("dy"))), 1.0)
        self.assertLess(abs(float(self.printed("dz"))), 1.0)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertNotIn("spline_path", log)
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
