"""A client's player standing beside a vehicle and looking down at it reads what the crosshair
offers, "ENTER THE VEHICLE" in green under the cross, for the buggy and for the low hover craft
alike: the motor pool map's script stands him beside the buggy's flank, and beside the hover's
flank, its end and its driver's side, and his view turns up from his feet until his screen
shows the text; turned away from it, the text goes. The hover still offers itself beside where it
came to rest after a ride, and after its rider was killed in his seat."""

import os
import re
import time
import unittest

import motorpool
from fake_server import PROGRAM, ClientProgram
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels

MOD = "vehiclefocus"

# Each stand: the vehicle, the offset from its origin, the view angles (pitch, yaw, roll).
SCRIPT = r"""
void stand(entity p, entity v, vector offset, vector angles, string n) {
    while (sys.getcvar("vf_" + n) != "1") {
        sys.waitFrame();
    }
    p.setOrigin(v.getOrigin() + offset);
    p.setViewAngles(angles);
    sys.println("vf: at " + n);
}

void play() {
    float began;
    entity p;
    began = sys.getTime();
    while (!sys.getEntity("player1") && sys.getTime() - began < 150) {
        sys.waitFrame();
    }
    p = sys.getEntity("player1");
    if (!p) {
        sys.println("vf: joined 0");
        return;
    }
    while (p.getHealth() <= 0 && sys.getTime() - began < 150) {
        sys.waitFrame();
    }
    sys.wait(0.5);
    sys.println("vf: joined 1");
    // Beside each flank, looking down on it; then turned away from it.
    stand(p, $buggy_1, '0 80 0', '0 -90 0', "buggy");
    stand(p, $hover_1, '0 72 0', '0 -90 0', "hover");
    stand(p, $hover_1, '72 0 0', '0 180 0', "hover_end");
    stand(p, $hover_1, '0 -60 0', '0 90 0', "hover_driver_side");
    stand(p, $hover_1, '0 72 0', '0 90 0', "away");
    // Ridden a few lengths on its pads and left: beside it where it came to rest.
    while (sys.getcvar("vf_ride") != "1") {
        sys.waitFrame();
    }
    p.enterVehicle($hover_1);
    sys.wait(2);
    $hover_1.setLinearVelocity('0 -300 0');
    sys.wait(1);
    began = sys.getTime();
    while (sys.vecLength($hover_1.getLinearVelocity()) > 16 && sys.getTime() - began < 20) {
        sys.waitFrame();
    }
    p.exitVehicle(1);
    sys.wait(1);
    sys.println("vf: left at " + $hover_1.getOrigin());
    stand(p, $hover_1, '0 72 0', '0 -90 0', "ridden");
    // Killed in its seat: once he is back, beside it again.
    while (sys.getcvar("vf_seat") != "1") {
        sys.waitFrame();
    }
    p.enterVehicle($hover_1);
    sys.wait(1);
    sys.println("vf: seated");
    began = sys.getTime();
    while (p.getHealth() > 0 && sys.getTime() - began < 60) {
        sys.waitFrame();
    }
    while (p.getHealth() <= 0 && sys.getTime() - began < 60) {
        sys.waitFrame();
    }
    sys.wait(1);
    sys.println("vf: back " + p.getHealth());
    stand(p, $hover_1, '0 72 0', '0 -90 0', "after_death");
}

void main() {
    thread play();
}
"""

# The crosshair's vehicle text under the cross.
TEXT_BOX = (170, 254, 470, 274)


def green_text(shot):
    return [p for p, c in pixels(shot, TEXT_BOX).items() if c[1] > 170 and c[0] < 0.6 * c[1] and c[2] < 0.6 * c[1]]


class ClientVehicleFocusTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        motorpool.start_match_server(self, PROGRAM, MOD, SCRIPT, ("orvan_vehiclefocus_", "orvan_vehiclefocus_player_"))
        self.shots = 0

    def printed(self, label, seconds=60):
        pattern = re.compile(r"vf: %s ?(.*)\n" % re.escape(label))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = pattern.search(self.server.text())
            if found:
                return found.group(1).strip()
            time.sleep(0.1)
        self.fail("the script printed no %r:\n%s" % (label, self.server.text()[-3000:]))

    def text_after(self, client, stand, shown):
        """Stands the player and turns his view from his feet up in small steps, a screenshot
        after each: the green text's pixel count of the first one that shows it, when shown; else
        the most any screenshot of the whole sweep held. A step is a short press, so what it turns
        does not hang on how long a loaded machine takes for a screenshot."""
        self.server.command("set vf_%s 1" % stand)
        self.printed("at " + stand)
        # Down at once: a screenshot is drawn after at least one frame of the held button.
        client.command("set in_pitchspeed 4000")
        client.command("DoButton + _lookDown")
        self.shots += 1
        take_screenshot(self, client, self.shots)
        client.command("DoButton - _lookDown")
        client.command("set in_pitchspeed 60")
        most = 0
        for _ in range(24):
            client.command("DoButton + _lookUp")
            time.sleep(0.1)
            client.command("DoButton - _lookUp")
            self.shots += 1
            count = len(green_text(take_screenshot(self, client, self.shots)))
            if shown and count > 40:
                return count
            most = max(most, count)
        return most

    def test_the_crosshair_offers_each_vehicle_from_beside_it(self):
        player = ClientProgram(PROGRAM, list(self.extra) + ["+set", "ui_name", "walker", "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                               home=self.homes[1], timeout=280)
        self.addCleanup(player.close)
        self.assertTrue(player.wait_for("Map: " + motorpool.MAP, 90), player.text()[-2000:])
        self.assertEqual(self.printed("joined", 150), "1")
        for stand in ("buggy", "hover", "hover_end", "hover_driver_side"):
            self.assertGreater(self.text_after(player, stand, True), 40, stand)
        self.assertLess(self.text_after(player, "away", False), 10)
        self.server.command("set vf_ride 1")
        self.printed("left at")
        self.assertGreater(self.text_after(player, "ridden", True), 40, self.server.text()[-2000:])
        self.server.command("set vf_seat 1")
        self.printed("seated")
        player.command("kill")
        self.printed("back", 90)
        self.assertGreater(self.text_after(player, "after_death", True), 40, self.server.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
