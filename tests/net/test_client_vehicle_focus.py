"""What the crosshair says beside each vehicle of the motor pool: the map's script stands a
client's player 24 units beside a vehicle's flank, looking down at it as a player standing there
does, and "ENTER THE VEHICLE" shows under his crosshair; looking up from the same spot, it goes.
The hover craft is the lowest of them and is offered as the others are."""

import os
import re
import tempfile
import time
import unittest

import motorpool
from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels

MOD = "vehiclefocus"

# name, half width of its flank (the box's y extent), the look's pitch down; the player stands on
# the vehicle's -y side, on the floor it rests on, facing +y, 24 units clear of its box.
VEHICLES = (("buggy_1", 32, 30), ("hover_1", 32, 30), ("rail_1", 24, 30), ("walker_1", 24, 20))
PLAYER_HALF_WIDTH = 16
GAP = 24


def stage_lines(number, vehicle, half, pitch):
    side = half + PLAYER_HALF_WIDTH + GAP
    return ("    wait_stage(\"%d\");\n"
            "    o = $%s.getOrigin();\n"
            "    o_y = o_y - %d;\n"
            "    p.setOrigin(o);\n"
            "    a_x = %d;\n"
            "    a_y = 90;\n"
            "    p.setViewAngles(a);\n"
            "    sys.println(\"vf: at %d\");\n") % (number, vehicle, side, pitch, number)


def script():
    stages = []
    for i, (vehicle, half, pitch) in enumerate(VEHICLES):
        stages.append(stage_lines(2 * i + 1, vehicle, half, pitch))
        stages.append(stage_lines(2 * i + 2, vehicle, half, -30))
    return r"""
// One variable a stage: a variable the script has read cannot be set again in a match.
void wait_stage(string n) {
    while (sys.getcvar("vf_" + n) != "1") {
        sys.waitFrame();
    }
}

void play() {
    float began;
    float settled;
    entity p;
    vector o;
    vector a;
    began = sys.getTime();
    while (!sys.getEntity("player1") && sys.getTime() - began < 150) {
        sys.waitFrame();
    }
    p = sys.getEntity("player1");
    while (p.getHealth() <= 0 && sys.getTime() - began < 150) {
        sys.waitFrame();
    }
    // Settled on his feet first (ten frames at one height): a view set while the spawn's own is
    // still being taken is lost.
    settled = 0;
    o = p.getOrigin();
    while (settled < 10 && sys.getTime() - began < 150) {
        sys.waitFrame();
        a = p.getOrigin();
        if (a_z == o_z) {
            settled = settled + 1;
        } else {
            settled = 0;
        }
        o = a;
    }
    sys.println("vf: joined");
""" + "".join(stages) + r"""}

void main() {
    thread play();
}
"""


# The crosshair's text under its centre (guis/cursor.gui), in its green.
ENTER_TEXT = (170, 250, 470, 278)


def enter_text(shot):
    return len([p for p, c in pixels(shot, ENTER_TEXT).items()
                if c[1] > 150 and c[0] < 0.6 * c[1] and c[2] < 0.6 * c[1]])


class ClientVehicleFocusTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.homes = []
        for prefix in ("orvan_vehiclefocus_", "orvan_vehiclefocus_player_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            motorpool.write_mod(home.name, MOD, script())
            self.homes.append(home)
        self.extra = ("+set", "fs_game", MOD, "+set", "si_pure", "0")
        self.server = Server(PROGRAM, extra=self.extra + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                                          "+set", "si_map", motorpool.MAP),
                             home=self.homes[0], timeout=280)
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])
        self.shots = 0

    def printed(self, line, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if re.search(r"vf: %s\n" % re.escape(line), self.server.text()):
                return True
            time.sleep(0.1)
        self.fail("the script printed no %r:\n%s" % (line, self.server.text()[-3000:]))

    def shot_until(self, client, holds, seconds=90):
        """Screenshots until one holds: the view set by the script reaches the client a few
        frames later, and its focus a frame after that."""
        deadline = time.monotonic() + seconds
        shot = None
        while time.monotonic() < deadline:
            self.shots += 1
            shot = take_screenshot(self, client, self.shots)
            if holds(shot):
                break
        return shot

    def test_the_crosshair_offers_each_vehicle_from_beside_it(self):
        player = ClientProgram(PROGRAM, list(self.extra) + ["+set", "ui_name", "walker", "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                               home=self.homes[1], timeout=280)
        self.addCleanup(player.close)
        self.assertTrue(player.wait_for("Map: " + motorpool.MAP, 90), player.text()[-2000:])
        self.printed("joined", 150)
        for i, (vehicle, _, _) in enumerate(VEHICLES):
            self.server.command("set vf_%d 1" % (2 * i + 1))
            self.printed("at %d" % (2 * i + 1))
            shot = self.shot_until(player, lambda s: enter_text(s) > 150)
            self.assertGreater(enter_text(shot), 150, (vehicle, "looking down at it", self.shots))
            self.server.command("set vf_%d 1" % (2 * i + 2))
            self.printed("at %d" % (2 * i + 2))
            shot = self.shot_until(player, lambda s: enter_text(s) < 10)
            self.assertLess(enter_text(shot), 10, (vehicle, "looking up", self.shots))


if __name__ == "__main__":
    unittest.main()
