"""A client's player sees the motor pool's walker standing before him as one jointed machine (the
shot without it differs over one body), and takes the vehicles as a player does: the map's
script stands him 50 units beside "buggy_1", crouched to look at the box on its top, and his
attack button boards it; seated, his screen shows the vehicle's HUD (its health bar and the way out) in place of his own, and his
jump takes him out again. He boards the rail car "rail_1", holds forward to drive it along its
path and jumps out of it; in the hover craft, a short tap of forward slides him a few lengths
before it comes to rest, and "kill" ends him in his seat. Each vehicle tells the
script when it gets and loses its occupant ("call_enter", "call_exit")."""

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
import make_motorpool_map  # noqa: E402
import mapgen  # noqa: E402

MOD = "vehicleseat"
VEHICLES = ("buggy_1", "rail_1", "hover_1")

SCRIPT = r"""
void buggy_1_in() { sys.println("vs: in buggy_1"); }
void buggy_1_out() { sys.println("vs: out buggy_1"); }
void rail_1_in() { sys.println("vs: in rail_1"); }
void rail_1_out() { sys.println("vs: out rail_1"); }
void hover_1_in() { sys.println("vs: in hover_1"); }
void hover_1_out() { sys.println("vs: out hover_1"); }

// One variable a stage: a variable the script has read cannot be set again in a match.
void wait_stage(string n) {
    while (sys.getcvar("vs_" + n) != "1") {
        sys.waitFrame();
    }
}

void play() {
    float began;
    entity p;
    vector railStart;
    vector hoverStart;
    began = sys.getTime();
    while (!sys.getEntity("player1") && sys.getTime() - began < 150) {
        sys.waitFrame();
    }
    p = sys.getEntity("player1");
    if (!p) {
        sys.println("vs: joined 0");
        return;
    }
    while (p.getHealth() <= 0 && sys.getTime() - began < 150) {
        sys.waitFrame();
    }
    sys.wait(0.5);
    sys.println("vs: joined 1");
    while (sys.getcvar("vs_walker") != "1" && sys.getcvar("vs_1") != "1") {
        sys.waitFrame();
    }
    if (sys.getcvar("vs_walker") == "1") {
        // 160 units before the walker, facing it.
        p.setOrigin($walker_1.getOrigin() + '160 0 0');
        p.setViewAngles('0 180 0');
        sys.println("vs: at walker");
        wait_stage("hide");
        $walker_1.remove();
        sys.println("vs: walker hidden");
        return;
    }
    // 50 units beside the buggy's flank, facing its cab.
    p.setOrigin($buggy_1.getOrigin() + '-16 98 0');
    p.setViewAngles('0 -90 0');
    sys.println("vs: beside 1");
    wait_stage("2");
    // The rail car: the test drives it and leaves it.
    railStart = $rail_1.getOrigin();
    p.enterVehicle($rail_1);
    wait_stage("3");
    sys.println("vs: rail moved " + sys.vecLength($rail_1.getOrigin() - railStart));
    wait_stage("4");
    p.enterVehicle($hover_1);
    // Up on its pads before the test taps forward.
    sys.wait(2);
    hoverStart = $hover_1.getOrigin();
    sys.println("vs: hover ready");
    wait_stage("6");
    began = sys.getTime();
    while (sys.vecLength($hover_1.getLinearVelocity()) > 16 && sys.getTime() - began < 20) {
        sys.waitFrame();
    }
    sys.println("vs: hover slid " + sys.vecLength($hover_1.getOrigin() - hoverStart));
    wait_stage("5");
    sys.println("vs: health " + p.getHealth());
}

void main() {
    thread play();
}
"""


def write_mod(home):
    """The motor pool with its vehicles telling the script of their occupants, and the script."""
    root = os.path.join(home, "orvan", MOD)
    os.makedirs(os.path.join(root, "maps", "mp"))
    ents = make_motorpool_map.entities()
    for ent in ents:
        name = dict(ent).get("name")
        if name in VEHICLES:
            ent += [("call_enter", name + "_in"), ("call_exit", name + "_out")]
    mapgen.write_lines(os.path.join(root, "maps", motorpool.MAP + ".map"),
                       mapgen.map_lines(ents, make_motorpool_map.brushes()))
    with open(os.path.join(root, "maps", motorpool.MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_motorpool_map.proc_text())
    with open(os.path.join(root, "maps", motorpool.MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


# The vehicle HUD's frames (orange borders) at the screen's bottom corners, and the player HUD's
# health box (green border) that it replaces.
VEHICLE_FRAME = (16, 424, 216, 465)
PLAYER_HEALTH = (16, 432, 136, 465)


def orange(shot, box):
    return [p for p, c in pixels(shot, box).items() if c[0] > 150 and 60 < c[1] < 0.8 * c[0] and c[2] < 0.5 * c[1]]


def green(shot, box):
    return [p for p, c in pixels(shot, box).items() if c[1] > 150 and c[0] < 0.6 * c[1] and c[2] < 0.6 * c[1]]


# The view about the walker, 160 units ahead, clear of the HUD and of the gun in hand.
WALKER_VIEW = (220, 100, 420, 400)


def changed(a, b):
    """The pixels of the walker's view that differ between two shots."""
    pa, pb = pixels(a, WALKER_VIEW), pixels(b, WALKER_VIEW)
    return {p for p in pa if max(abs(u - v) for u, v in zip(pa[p], pb[p])) > 16}


def components(points):
    """The 4-connected groups of the points."""
    left = set(points)
    while left:
        todo = [left.pop()]
        group = []
        while todo:
            x, y = todo.pop()
            group.append((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in left:
                    left.remove(n)
                    todo.append(n)
        yield group


class MotorPoolLocationTest(unittest.TestCase):
    def test_the_yard_has_a_name_for_the_hud(self):
        # Without one the HUD reads "Unidentified" on foot and after every ride.
        names = [dict(e).get("location") for e in make_motorpool_map.entities()
                 if dict(e)["classname"] == "info_location"]
        self.assertEqual(names, ["Motor Pool"])


class ClientVehicleSeatTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.homes = []
        for prefix in ("orvan_vehicleseat_", "orvan_vehicleseat_player_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name)
            self.homes.append(home)
        self.extra = ("+set", "fs_game", MOD, "+set", "si_pure", "0")
        self.server = Server(PROGRAM, extra=self.extra + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                                          "+set", "developer", "1", "+set", "si_map",
                                                          motorpool.MAP),
                             home=self.homes[0], timeout=280)
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])
        self.shots = 0

    def printed(self, label, seconds=60):
        pattern = re.compile(r"vs: %s ?(.*)\n" % re.escape(label))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = pattern.search(self.server.text())
            if found:
                return found.group(1).strip()
            time.sleep(0.1)
        self.fail("the script printed no %r:\n%s" % (label, self.server.text()[-3000:]))

    def press(self, client, button, label, seconds=60):
        """Holds the button until the script prints the label, then lets it go."""
        client.command("DoButton + " + button)
        try:
            return self.printed(label, seconds)
        finally:
            client.command("DoButton - " + button)

    def tap_until(self, client, button, label, seconds=60):
        """Presses and lets go of the button again and again until the script prints the label:
        a press counts only once what it acts on is under the crosshair."""
        pattern = re.compile(r"vs: %s\n" % re.escape(label))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not pattern.search(self.server.text()):
            client.command("DoButton + " + button)
            time.sleep(0.3)
            client.command("DoButton - " + button)
            time.sleep(0.3)
        self.assertRegex(self.server.text(), pattern)

    def shot_until(self, client, holds, seconds=120):
        deadline = time.monotonic() + seconds
        shot = None
        while time.monotonic() < deadline:
            self.shots += 1
            shot = take_screenshot(self, client, self.shots)
            if holds(shot):
                break
        return shot

    def join(self):
        player = ClientProgram(PROGRAM, list(self.extra) + ["+set", "ui_name", "rider", "+connect",
                                                            "127.0.0.1:%d" % self.server.port],
                               home=self.homes[1], timeout=280)
        self.addCleanup(player.close)
        self.assertTrue(player.wait_for("Map: " + motorpool.MAP, 90), player.text()[-2000:])
        return player

    def test_the_walker_stands_as_one_jointed_machine(self):
        player = self.join()
        self.assertEqual(self.printed("joined", 150), "1")
        # The walker before him, then the same view without it: what it covers is one body, not
        # a cloud of small loose boxes.
        # Where he spawned, then, once his view has moved and settled, before the walker.
        self.shots += 1
        spawned = take_screenshot(self, player, self.shots)
        self.server.command("set vs_walker 1")
        self.printed("at walker")
        shown = spawned
        deadline = time.monotonic() + 150
        while time.monotonic() < deadline:
            self.shots += 1
            shot = take_screenshot(self, player, self.shots)
            settled = len(changed(shown, shot)) < 50 and len(changed(spawned, shot)) > 5000
            shown = shot
            if settled:
                break
        self.server.command("set vs_hide 1")
        self.printed("walker hidden")
        # Once the walker is gone from his screen and the view has settled again.
        last = shown
        deadline = time.monotonic() + 150
        while time.monotonic() < deadline:
            self.shots += 1
            hidden = take_screenshot(self, player, self.shots)
            if len(changed(shown, hidden)) > 300 and len(changed(last, hidden)) < 50:
                break
            last = hidden
        covered = changed(shown, hidden)
        largest = max((len(c) for c in components(covered)), default=0)
        self.assertGreater(largest, 1500, (len(covered), largest))
        self.assertGreater(largest, 0.7 * len(covered), (len(covered), largest))

    def test_a_player_boards_drives_and_leaves_the_vehicles(self):
        player = self.join()
        self.assertEqual(self.printed("joined", 150), "1")
        self.server.command("set vs_1 1")
        self.printed("beside")
        # On foot: his own HUD.
        shot = self.shot_until(player, lambda s: len(green(s, PLAYER_HEALTH)) > 40)
        self.assertGreater(len(green(shot, PLAYER_HEALTH)), 40)

        # Crouched, his crosshair rests on the box on the buggy's top, 50 units away, and the
        # attack button boards it.
        player.command("DoButton + _moveDown")
        self.tap_until(player, "_attack", "in buggy_1")
        player.command("DoButton - _moveDown")
        shot = self.shot_until(player, lambda s: len(orange(s, VEHICLE_FRAME)) > 60)
        self.assertGreater(len(orange(shot, VEHICLE_FRAME)), 60, self.shots)
        self.assertLess(len(green(shot, PLAYER_HEALTH)), 10)
        # Jumping takes him out, and his own HUD comes back.
        self.press(player, "_moveUp", "out buggy_1")
        shot = self.shot_until(player, lambda s: len(green(s, PLAYER_HEALTH)) > 40)
        self.assertGreater(len(green(shot, PLAYER_HEALTH)), 40)
        self.assertLess(len(orange(shot, VEHICLE_FRAME)), 10)

        # The rail car: aboard, forward drives it along its path, and the jump leaves it.
        self.server.command("set vs_2 1")
        self.printed("in rail_1")
        player.command("DoButton + _forward")
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            time.sleep(0.1)
        player.command("DoButton - _forward")
        self.server.command("set vs_3 1")
        self.assertGreater(float(self.printed("rail moved")), 64.0)
        self.press(player, "_moveUp", "out rail_1")
        # On foot again, with the jump let go, before the next seat.
        shot = self.shot_until(player, lambda s: len(green(s, PLAYER_HEALTH)) > 40)
        self.assertGreater(len(green(shot, PLAYER_HEALTH)), 40)

        # The hover craft brakes: a 0.6 s tap of forward slides it a few lengths, not into the
        # wall 1000 units ahead.
        self.server.command("set vs_4 1")
        self.printed("in hover_1")
        self.printed("hover ready")
        player.command("DoButton + _forward")
        tap = time.monotonic() + 0.6
        while time.monotonic() < tap:
            time.sleep(0.02)
        player.command("DoButton - _forward")
        self.server.command("set vs_6 1")
        slid = float(self.printed("hover slid"))
        self.assertGreater(slid, 32.0, self.server.text()[-2000:])
        self.assertLess(slid, 500.0, self.server.text()[-2000:])
        # Seated in the hover craft, "kill" still ends him.
        player.command("kill")
        self.printed("out hover_1")
        self.server.command("set vs_5 1")
        self.assertLessEqual(float(self.printed("health")), 0.0)

        log = self.server.text()
        for fault in ("Unknown damageDef", "ERROR:", "doesn't have health set"):
            self.assertNotIn(fault, log, log[-3000:])
        self.assertTrue(self.server.running(), log[-3000:])


if __name__ == "__main__":
    unittest.main()
