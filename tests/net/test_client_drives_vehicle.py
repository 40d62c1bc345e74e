"""A client drives a vehicle: the motor pool map's script seats the first player in "buggy_1"
and reports how far the buggy is from where it stood; the client holds its forward button and
the buggy rolls away, on the server's word. Without the button the buggy stays where it is."""

import os
import re
import time
import unittest

import motorpool
from fake_server import PROGRAM, ClientProgram

MOD = "vehicledrive"

SCRIPT = r"""
void ride() {
    float began;
    float t;
    entity driver;
    vector standing;
    began = sys.getTime();
    while (!sys.getEntity("player1") && sys.getTime() - began < 120) {
        sys.waitFrame();
    }
    driver = sys.getEntity("player1");
    if (!driver) {
        sys.println("dv: seated 0");
        return;
    }
    // In play first: a player just in the game may still be choosing its spawn.
    while (driver.getHealth() <= 0 && sys.getTime() - began < 120) {
        sys.waitFrame();
    }
    sys.wait(0.5);
    driver.enterVehicle($buggy_1);
    // The buggy settles on the floor before its place is taken.
    sys.wait(1);
    standing = $buggy_1.getOrigin();
    sys.println("dv: seated " + driver.getHealth());
    t = sys.getTime();
    while (sys.getTime() - t < 3) {
        sys.waitFrame();
    }
    sys.println("dv: idle " + sys.vecLength($buggy_1.getOrigin() - standing));
    while (sys.getcvar("dv_go") != "1" && sys.getTime() - began < 240) {
        sys.waitFrame();
    }
    standing = $buggy_1.getOrigin();
    t = sys.getTime();
    while (sys.vecLength($buggy_1.getOrigin() - standing) < 96 && sys.getTime() - t < 60) {
        sys.waitFrame();
    }
    sys.println("dv: moved " + sys.vecLength($buggy_1.getOrigin() - standing));
}

void main() {
    thread ride();
}
"""


class ClientDrivesVehicleTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        motorpool.start_match_server(self, PROGRAM, MOD, SCRIPT, ("orvan_vehicledrive_", "orvan_vehicledrive_driver_"))

    def script_printed(self, label, seconds):
        pattern = re.compile(r"dv: %s ?(.*)\n" % re.escape(label))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = pattern.search(self.server.text())
            if found:
                return found.group(1).strip()
            time.sleep(0.1)
        self.fail("the script printed no %r:\n%s" % (label, self.server.text()[-3000:]))

    def test_a_seated_client_holding_forward_drives_the_buggy(self):
        driver = ClientProgram(PROGRAM, list(self.extra) + ["+set", "ui_name", "driver", "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                               home=self.homes[1], timeout=280)
        self.addCleanup(driver.close)
        self.assertTrue(driver.wait_for("Map: " + motorpool.MAP, 90), driver.text()[-2000:])
        self.assertGreater(float(self.script_printed("seated", 150)), 0.0)
        # Seated without a button held, the buggy stays put.
        self.assertLess(float(self.script_printed("idle", 60)), 8.0)
        driver.command("DoButton + _forward")
        self.server.command("set dv_go 1")
        moved = float(self.script_printed("moved", 90))
        driver.command("DoButton - _forward")
        self.assertGreaterEqual(moved, 96.0, self.server.text()[-3000:])
        log = driver.text()
        for fault in ("out of sync", "ERROR:", "value overflow"):
            self.assertNotIn(fault, log, log[-3000:])
        self.assertTrue(self.server.running(), self.server.text()[-3000:])


if __name__ == "__main__":
    unittest.main()
