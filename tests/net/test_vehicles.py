"""Vehicles on the running server, driven by the map's own script on the motor pool map: a second
Orvan joins first (the script waits for its player, so the buggy has stood a while), then the
scripted driver boards "buggy_1", drives it to "stop_b" and reports done, turns to "buggy_2",
fires the buggy's gun and leaves; the server keeps running and the client reads the buggies'
snapshots all the while. What the script prints with "println" is read from the server's
console. The map comes from the project's generator, in a mod folder of a temporary home, the
client's own copy in its home."""

import tempfile
import unittest

import motorpool
from fake_server import PROGRAM, ClientProgram


SCRIPT = r"""
void driver() {
    float t;
    float began;
    sys.waitFrame();
    sys.waitFrame();
    began = sys.getTime();
    while (!sys.getEntity("player1") && sys.getTime() - began < 90) {
        sys.waitFrame();
    }
    if (sys.getEntity("player1")) {
        sys.println("pool: joined 1 after " + (sys.getTime() - began));
    } else {
        sys.println("pool: joined 0");
    }
    // However soon the client came, the buggy has stood long enough to come to rest.
    while (sys.getTime() - began < 5) {
        sys.waitFrame();
    }
    $driver_1.enterVehicle($buggy_1);
    $driver_1.scriptedMove($stop_b, 64, 0);
    t = sys.getTime();
    while (!$driver_1.scriptedDone() && sys.getTime() - t < 20) {
        sys.waitFrame();
    }
    sys.println("pool: done " + $driver_1.scriptedDone() + " after " + (sys.getTime() - t));
    sys.wait(1);
    sys.println("pool: distance " + sys.vecLength($buggy_1.getOrigin() - $stop_b.getOrigin()));
    $driver_1.faceEntity($buggy_2);
    t = sys.getTime();
    while (!$driver_1.scriptedDone() && sys.getTime() - t < 5) {
        sys.waitFrame();
    }
    sys.println("pool: facing done " + $driver_1.scriptedDone());
    $driver_1.fireWeapon(0, 1);
    sys.wait(1.5);
    sys.println("pool: buggy_2 health " + $buggy_2.getHealth());
    $driver_1.exitVehicle(1);
    sys.wait(0.5);
    sys.println("pool: driver done " + $driver_1.scriptedDone());
}

void main() {
    thread driver();
}
"""



class VehiclesCase(motorpool.MotorPoolCase):
    """One server on the motor pool map; the tests run in name order and follow the script."""

    mod = "motorpooltest"
    script = SCRIPT
    label = "pool"
    server_args = motorpool.server_args(mod) + ("+set", "net_verbose", "2", "+set", "developer", "1")
    server_timeout = 240

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.orvan = None
        if not PROGRAM:
            return
        cls.client_home = tempfile.TemporaryDirectory(prefix="orvan_pool_client_")
        motorpool.write_mod(cls.client_home.name, cls.mod, cls.script)
        cls.orvan = ClientProgram(PROGRAM, ["+set", "fs_game", cls.mod, "+set", "net_verbose", "2",
                                             "+set", "developer", "1", "+connect", "127.0.0.1:%d" % cls.server.port],
                                   timeout=200, home=cls.client_home)

    @classmethod
    def tearDownClass(cls):
        if cls.orvan is not None:
            cls.orvan.close()
        super().tearDownClass()

    def test_0_a_second_orvan_joins_before_the_drive(self):
        self.assertEqual(self.printed("joined", 120).split()[0], "1", self.orvan.text()[-3000:])
        self.assertTrue(self.orvan.wait_for("received first snapshot", 30), self.orvan.text()[-3000:])

    def test_1_the_driver_brings_the_buggy_to_its_stop(self):
        done = self.printed("done").split()
        self.assertEqual(float(done[0]), 1.0)
        self.assertLess(float(done[2]), 20.0)
        self.assertLess(float(self.printed("distance")), 96.0)

    def test_2_the_driver_turns_fires_and_leaves_and_the_server_runs_on(self):
        self.assertEqual(float(self.printed("facing done")), 1.0)
        # The buggy's hit-scans reach the other buggy: it is hurt, not yet destroyed.
        health = float(self.printed("buggy_2 health"))
        self.assertLess(health, 200.0)
        self.assertGreater(health, 0.0)
        self.assertEqual(float(self.printed("driver done")), 1.0)
        log = self.server.text()
        self.assertNotIn("ERROR:", log, log[-3000:])
        self.assertNotIn("value overflow", log)
        self.assertTrue(self.server.running())

    def test_3_the_client_read_the_buggies_without_fault(self):
        self.printed("driver done")
        text = self.orvan.text()
        self.assertTrue(self.orvan.running(), text[-3000:])
        self.assertGreater(text.count("received snapshot"), 100, text[-3000:])
        for fault in ("value overflow", "out of sync", "ERROR:"):
            self.assertNotIn(fault, text, text[-3000:])
        self.assertNotIn("client 0 disconnected", self.server.text())


if __name__ == "__main__":
    unittest.main()
