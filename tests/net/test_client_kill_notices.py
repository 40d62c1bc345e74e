"""A kill reaches the killer's eyes: two players of a deathmatch on the default map, the one turned
to the other and machinegunning it until it dies; right after the kill the killer's view shows the
kill's line among the kills right of the clock, and "You fragged" under the match's notice, both
in white (fading to grey) where the room behind shows none."""

import math
import re
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_screenshot import screenshot_until, take_screenshot

# The kills' three rows, right of the clock bar and above the match's notice.
DEATHS_BOX = (444, 20, 632, 62)
# The frag notice's line, under the match's notice.
FRAG_NOTICE_BOX = (120, 92, 520, 116)
VIEW = re.compile(r"\(([-\d.]+) ([-\d.]+) ([-\d.]+)\) ([-\d.]+)")


def view_of(test, client):
    """The client's eye position and yaw, from its "getviewpos"."""
    mark = len(client.text())
    client.command("getviewpos")
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = VIEW.findall(client.text()[mark:])
        if found:
            return [float(v) for v in found[-1]]
        time.sleep(0.05)
    test.fail(client.text()[-2000:])


def turn_to(test, client, yaw, tolerance=2.0):
    """Turns the client with its turning buttons until it looks within two degrees of yaw, in a
    closed loop that reads the yaw again after every press. Each press is short and its speed
    ("in_yawspeed") is set from what is left to turn, so a press that a loaded client holds for
    several times its length still cannot go far past the yaw: the speed drops as the view nears
    it, and drops further after each press that went past. A press that turned nothing (it fell
    within one slow frame) is held longer next time."""
    press = 0.25      # seconds a press is held
    gain = 0.5        # the part of what is left that one press of that length turns
    last = None
    for _ in range(48):
        now = view_of(test, client)[3]
        off = (yaw - now + 540.0) % 360.0 - 180.0
        if abs(off) < tolerance:
            return
        if last is not None:
            turned = abs(((now - last[0]) + 540.0) % 360.0 - 180.0)
            if turned < 0.05:
                press = min(press * 2.0, 1.0)
            elif (off > 0) != (last[1] > 0):
                gain /= 2.0
        last = (now, off)
        speed = max(abs(off) * gain / press, 1.0)
        client.command("in_yawspeed %.3f" % speed)
        button = "_left" if off > 0 else "_right"
        client.command("DoButton + " + button)
        time.sleep(press)
        client.command("DoButton - " + button)
        time.sleep(0.2)
    test.fail("could not turn to %.1f: %s" % (yaw, client.text()[-1000:]))


def duel_facing(test, handicaps=("100", "100")):
    """A deathmatch server on the default map with the cheats "getviewpos" needs, and two clients,
    alpha and bravo (their "ui_handicap" given), in the game; alpha turned to face bravo, the
    machinegun asked for. Answers the two clients."""
    server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                    "+set", "net_allowCheats", "1"), timeout=150)
    test.addCleanup(server.close)
    test.assertTrue(server.wait_spawned(), server.text()[-3000:])
    clients = {}
    for name, handicap in zip(("alpha", "bravo"), handicaps):
        # A slow turn: a loaded client's frame holds a button for several tics at once.
        clients[name] = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "in_yawspeed", "50",
                                                "+set", "net_verbose", "1", "+set", "ui_handicap", handicap,
                                                "+connect", "127.0.0.1:%d" % server.port], timeout=150)
        test.addCleanup(clients[name].close)
        test.assertTrue(clients[name].wait_for("Map: mp/boxroom", 60), clients[name].text()[-2000:])
        # In the game, its player spawned, once its first snapshot came.
        test.assertTrue(clients[name].wait_for("received first snapshot", 60), clients[name].text()[-2000:])
    alpha, bravo = clients["alpha"], clients["bravo"]
    here, there = view_of(test, alpha), view_of(test, bravo)
    turn_to(test, alpha, math.degrees(math.atan2(there[1] - here[1], there[0] - here[0])))
    alpha.command("DoImpulse _impulse14")
    return alpha, bravo


def light(shot, box):
    """The box's light grey to white pixels. The notices are drawn white and then fade: a loaded
    client's first shot after the kill may come when they already fade towards grey."""
    pixels = shot[18:]
    left, top, right, bottom = box
    count = 0
    for y in range(top, bottom):
        row = (480 - 1 - y) * 640 * 3
        for x in range(left, right):
            b, g, r = pixels[row + x * 3:row + x * 3 + 3]
            if min(r, g, b) >= 112 and max(r, g, b) - min(r, g, b) <= 24:
                count += 1
    return count


class KillNoticesTest(unittest.TestCase):
    def test_the_killer_sees_the_kill_line_and_the_frag_notice(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        alpha, bravo = duel_facing(self)
        time.sleep(2.5)
        before = take_screenshot(self, alpha, 1)

        alpha.command("DoButton + _attack")
        killed = alpha.wait_for("bravo was machinegunned by alpha", 40)
        alpha.command("DoButton - _attack")
        self.assertTrue(killed, alpha.text()[-2000:])
        # The notices last seconds; a loaded client may draw them a frame or so after the line.
        # The lit walls behind the text have light glints of their own: the text adds to what the
        # same view showed before.
        boxes = (("kill line", DEATHS_BOX), ("frag notice", FRAG_NOTICE_BOX))
        after, _ = screenshot_until(self, alpha, 2, lambda shot: all(light(shot, box) > light(before, box) + 60
                                                                      for _, box in boxes), shots=4)
        for what, box in boxes:
            with self.subTest(what=what):
                self.assertGreater(light(after, box), light(before, box) + 60)


if __name__ == "__main__":
    unittest.main()
