"""The self-driving convoy, the walker and the drop pod on the running server, watched by the map's
own script on the motor pool map: the walker and the pod stand where they spawned on the test
character, the pod idles offline and its scripted "open" is not done right after it starts, and
the convoy's hidden driver drives it on its pads from its first stop on, more than 150 units
within 10 s, and it stays in the world; the server keeps running. The map comes from the
project's generator, in a mod folder of a temporary home."""

import unittest

import motorpool


SCRIPT = r"""
void watch() {
    vector walker;
    vector pod;
    vector convoy;
    vector now;
    sys.waitFrame();
    sys.waitFrame();
    walker = $walker_1.getOrigin();
    pod = $pod_1.getOrigin();
    convoy = $convoy_1.getOrigin();
    $pod_1.scriptedAnim("open", 4, 0, 0);
    sys.println("convoy: pod scripted done " + $pod_1.scriptedDone());
    sys.wait(3);
    now = $walker_1.getOrigin();
    sys.println("convoy: walker moved " + sys.vecLength(now - walker));
    sys.println("convoy: walker z " + now_z);
    sys.println("convoy: pod moved " + sys.vecLength($pod_1.getOrigin() - pod));
    now = $convoy_1.getOrigin();
    sys.println("convoy: convoy z " + now_z);
    sys.println("convoy: convoy moved " + sys.vecLength(now - convoy));
}

void drive() {
    vector from;
    float began;
    float far;
    float d;
    sys.waitFrame();
    from = $convoy_1.getOrigin();
    began = sys.getTime();
    far = 0;
    while (far <= 150 && sys.getTime() - began < 10) {
        sys.wait(0.25);
        d = sys.vecLength($convoy_1.getOrigin() - from);
        if (d > far) {
            far = d;
        }
    }
    sys.println("convoy: drove " + far);
    sys.println("convoy: drive seconds " + (sys.getTime() - began));
    sys.wait(1);
    from = $convoy_1.getOrigin();
    sys.println("convoy: drive z " + from_z);
}

void main() {
    thread watch();
    thread drive();
}
"""


class VehicleConvoyCase(motorpool.MotorPoolCase):
    """One server on the motor pool map; the tests run in name order and follow the script."""

    mod = "convoytest"
    script = SCRIPT
    label = "convoy"
    server_args = motorpool.server_args(mod)

    def test_1_the_pods_scripted_anim_is_not_done_at_once(self):
        self.assertEqual(float(self.printed("pod scripted done")), 0.0)

    def test_2_the_walker_and_the_pod_stand_where_they_spawned(self):
        self.assertLess(float(self.printed("walker moved")), 4.0)
        self.assertGreater(float(self.printed("walker z")), -1.0)
        self.assertLess(float(self.printed("pod moved")), 4.0)

    def test_3_the_convoy_drives_itself_and_stays_in_the_world(self):
        self.assertGreater(float(self.printed("convoy z")), -1.0)
        self.printed("convoy moved")
        self.assertGreater(float(self.printed("drove")), 150.0)
        self.assertLess(float(self.printed("drive seconds")), 10.5)
        self.assertGreater(float(self.printed("drive z")), -1.0)
        log = self.server.text()
        self.assertNotIn("Unable to find", log)
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
