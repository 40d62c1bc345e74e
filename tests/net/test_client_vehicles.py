"""A client on the motor pool map sees the vehicles and the player who drives one: the mod gives
the buggies and the hover craft green boxes for bodies, and the buggy's driver's seat a driver in
view. The map's script seats the first player in "hover_1", whose seat hides its driver, then, at
the test's word, moves him to "buggy_1". A second client, joining after, sees the green hover craft
with nobody on it, then the first player (in the marines' blue) sitting on the buggy: where he sits
and whether he shows is the server's word alone. It hears the buggy's engine start as well."""

import os
import re
import sys
import tempfile
import time
import unittest

import motorpool
from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_test_models  # noqa: E402  (the box model's text)

MOD = "vehicleview"
VEHICLES_DEF = os.path.join(HERE, "..", "..", "data", "zvbase", "def", "vehicles.def")
PLAYERS_MTR = os.path.join(HERE, "..", "..", "data", "zvbase", "materials", "players.mtr")
# The view below the match's clock and above the HUD's boxes.
VIEW = (0, 40, 640, 428)
ENGINE = re.compile(r"StartSound \d+ms \((\d+),(\d+),buggy_engine\)")

SCRIPT = r"""
void seat() {
    float began;
    entity driver;
    began = sys.getTime();
    while (!sys.getEntity("player1") && sys.getTime() - began < 120) {
        sys.waitFrame();
    }
    driver = sys.getEntity("player1");
    if (!driver) {
        sys.println("vt: hover 0");
        return;
    }
    // In play first: a player just in the game may still be choosing its spawn.
    while (driver.getHealth() <= 0 && sys.getTime() - began < 120) {
        sys.waitFrame();
    }
    sys.wait(0.5);
    driver.enterVehicle($hover_1);
    sys.println("vt: hover " + driver.getHealth());
    while (sys.getcvar("vt_next") != "1" && sys.getTime() - began < 240) {
        sys.waitFrame();
    }
    driver.exitVehicle(1);
    sys.waitFrame();
    driver.enterVehicle($buggy_1);
    sys.println("vt: buggy " + driver.getHealth());
}

void main() {
    thread seat();
}
"""


def box_ase(half_x, half_y, height, material):
    """The box model over a vehicle's box, with a material of the mod's."""
    saved = make_test_models.CORNERS
    make_test_models.CORNERS = [(x, y, z) for z in (0, height) for y in (-half_y, half_y) for x in (-half_x, half_x)]
    try:
        text = make_test_models.box_ase()
    finally:
        make_test_models.CORNERS = saved
    return text.replace("textures/test/box.tga", material + ".tga")


def write_mod(home):
    motorpool.write_mod(home, MOD, SCRIPT)
    root = os.path.join(home, "orvan", MOD)
    with open(VEHICLES_DEF, encoding="latin-1") as f:
        text = f.read()
    # The mod's unlit green boxes in place of the default bodies: the hall's one lamp leaves the
    # far buggy too dark to tell from the floor.
    buggy = '"model"\t"models/vehicles/buggy.ase"\n'
    hover = '"model"\t"models/vehicles/hover.ase"\n'
    seat = '"eyeOffset"\t"0 0 32"\n'
    assert buggy in text and hover in text and seat in text, "the vehicles' definitions changed their form"
    text = text.replace(buggy, '"model"\t"models/vehicleview/buggy.ase"\n', 1)
    text = text.replace(hover, '"model"\t"models/vehicleview/hover.ase"\n', 1)
    text = text.replace(seat, seat + '\t"driverVisible"\t"1"\n', 1)
    for folder in ("def", "models/vehicleview", "materials"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, "def", "vehicles.def"), "w", encoding="latin-1", newline="\n") as out:
        out.write(text)
    for name, box in (("buggy", (48, 32, 40)), ("hover", (32, 32, 32))):
        with open(os.path.join(root, "models", "vehicleview", name + ".ase"), "w", newline="\n") as out:
            out.write(box_ase(*box, "textures/vehicleview/body"))
    # The players' suits an unlit bright blue too, in the mod's copy of the players' materials:
    # lit, the suit reads too dark under the hall's lamp to tell from its shadows.
    with open(PLAYERS_MTR, encoding="latin-1") as f:
        players = f.read()
    for suit in ("skin", "marine", "vornak"):
        name = "models/players/boxroom/" + suit + "\n{"
        assert name in players, "the players' materials changed their form"
        players = players.replace(name, name + "\n\t{\n\t\tmap\t_white\n\t\tred\t0.1\n\t\tgreen\t0.2\n"
                                  "\t\tblue\t1\n\t}\n}\nmodels/players/boxroom/unused_" + suit + "\n{", 1)
    with open(os.path.join(root, "materials", "players.mtr"), "w", encoding="latin-1", newline="\n") as out:
        out.write(players)
    with open(os.path.join(root, "materials", "vehicleview.mtr"), "w", newline="\n") as out:
        # Unlit: the hall's one lamp leaves the far buggy dark.
        out.write("textures/vehicleview/body\n{\n\t{\n\t\tmap\t_white\n"
                  "\t\tred\t0.1\n\t\tgreen\t1\n\t\tblue\t0.1\n\t}\n}\n")


def coloured(shot):
    """The view's pixels of the buggies' green and of the marines' blue, as (x, y) lists."""
    seen = pixels(shot, VIEW)
    green = [p for p, c in seen.items() if c[1] > 60 and c[1] > 2 * c[0] and c[1] > 2 * c[2]]
    blue = [p for p, c in seen.items() if c[2] > 50 and c[2] > 1.3 * c[1] and c[2] > 2 * c[0]]
    return green, blue


def under(green, blue):
    """The green pixels below the blue figure and within its reach across: the body it sits on."""
    if not blue:
        return []
    x = sum(p[0] for p in blue) / len(blue)
    y = sum(p[1] for p in blue) / len(blue)
    return [p for p in green if abs(p[0] - x) <= 30 and y < p[1] <= y + 40]


class ClientVehiclesTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.homes = []
        for prefix in ("orvan_vehicleview_", "orvan_vehicleview_driver_", "orvan_vehicleview_watcher_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name)
            self.homes.append(home)
        self.extra = ("+set", "fs_game", MOD, "+set", "si_pure", "0")
        self.server = Server(PROGRAM, extra=self.extra + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                                          "+set", "net_allowCheats", "1", "+set", "si_map",
                                                          motorpool.MAP),
                             home=self.homes[0], timeout=280)
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])

    def join(self, name, home):
        # s_showStartSound is a cheat: the server lets its clients keep it.
        client = ClientProgram(PROGRAM, list(self.extra) + ["+set", "ui_name", name, "+set", "s_showStartSound", "1",
                                                            "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                               home=home, timeout=280)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: " + motorpool.MAP, 90), client.text()[-2000:])
        return client

    def script_printed(self, label, seconds):
        pattern = re.compile(r"vt: %s ?(.*)\n" % re.escape(label))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = pattern.search(self.server.text())
            if found:
                return found.group(1).strip()
            time.sleep(0.1)
        self.fail("the script printed no %r:\n%s" % (label, self.server.text()[-3000:]))

    def watch(self, watcher, done, seconds=150):
        """Screenshots of the watcher until done(green, blue) holds: the last colours seen."""
        deadline = time.monotonic() + seconds
        green, blue = [], []
        while time.monotonic() < deadline:
            self.shots += 1
            green, blue = coloured(take_screenshot(self, watcher, self.shots))
            if done(green, blue):
                break
        return green, blue

    def test_a_client_sees_the_vehicles_and_the_player_driving_one(self):
        self.shots = 0
        driver = self.join("driver", self.homes[1])
        self.assertGreater(float(self.script_printed("hover", 150)), 0.0)
        watcher = self.join("watcher", self.homes[2])
        # From the spawn spot the hall opens toward the vehicles; the hover craft's seat hides
        # its driver, so nobody shows on any of them once the snapshots have brought the seat.
        green, blue = self.watch(watcher, lambda g, b: len(g) > 80 and not b)
        self.assertGreater(len(green), 80, watcher.text()[-2000:])
        self.assertEqual(len(blue), 0, (self.shots, blue[:10]))

        self.server.command("set vt_next 1")
        self.assertGreater(float(self.script_printed("buggy", 60)), 0.0)
        # Now he sits in view on the buggy's body.
        green, blue = self.watch(watcher, lambda g, b: len(under(g, b)) > 20)
        self.assertGreater(len(blue), 10, (self.shots, len(green)))
        self.assertGreater(len(under(green, blue)), 20, (self.shots, len(green), len(blue)))
        # The seat's engine loop starts on the watcher's side once its snapshot seats the driver.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not ENGINE.search(watcher.text()):
            time.sleep(0.2)
        self.assertRegex(watcher.text(), ENGINE, watcher.text()[-2000:])
        for program in (driver, watcher):
            log = program.text()
            for fault in ("out of sync", "ERROR:", "value overflow"):
                self.assertNotIn(fault, log, log[-3000:])
        self.assertTrue(self.server.running(), self.server.text()[-3000:])


if __name__ == "__main__":
    unittest.main()
