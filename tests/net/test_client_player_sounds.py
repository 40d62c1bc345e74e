"""Two clients of the built server on the default map: a jump of one is heard by both, its leap
and its landing once each from the jumper's body; while one runs, both hear its steps from its
body, about two a second as its clips put a foot down, each the step of the floor's stone
surface, and while it stands nobody hears a step;
a chat line of one beeps once for each of them on its own player. The sound system's start log
(s_showStartSound) shows each start, so a sound started twice, as a re-predicted frame could,
would show too."""

import os
import re
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server

START = re.compile(r"StartSound \d+ms \((\d+),(\d+),(player_\w+)\) = (.*)")
# The box room's floor is stone: the body's step for that surface, not its plain one.
STEP = re.compile(r"StartSound \d+ms \((\d+),3,player_step_stone\) = (.*)")


def starts(text, shaders):
    """(emitter, shader) of each start of those shaders in a stretch of a client's output."""
    return [(emitter, shader) for emitter, _, shader, outcome in START.findall(text)
            if shader in shaders and "already started" not in outcome]


def until(holds, seconds):
    """Whether holds() comes true within the seconds (a loaded client starts its sounds late)."""
    deadline = time.monotonic() + seconds
    while not holds():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def steps(text):
    """(emitter, outcome) of each start of the stone step sound in a stretch of a client's output."""
    return STEP.findall(text)


class ClientPlayerSoundsTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # s_showStartSound is a cheat: the server lets its clients keep it.
        self.server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                             "+set", "net_allowCheats", "1"))
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])
        self.listener = self.join("listener")
        self.jumper = self.join("jumper")
        # Kept: a player that has just spawned may still be dropping to the floor, and nothing
        # printed shows that both have landed and hear each other.
        time.sleep(3.0)

    def join(self, name):
        client = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "s_showStartSound", "1",
                                         "+set", "net_verbose", "1", "+connect", "127.0.0.1:%d" % self.server.port])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        # In the game once its first snapshot came.
        self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
        return client

    def marks(self):
        return [len(self.listener.text()), len(self.jumper.text())]

    def since(self, marks, shaders):
        return [starts(self.listener.text()[marks[0]:], shaders), starts(self.jumper.text()[marks[1]:], shaders)]

    def test_a_jump_is_heard_once_with_its_landing(self):
        marks = self.marks()
        self.jumper.command("DoButton + _moveUp")
        time.sleep(0.3)
        self.jumper.command("DoButton - _moveUp")
        shaders = ("player_jump", "player_land_soft", "player_land_hard")
        until(lambda: all(len(found) >= 2 for found in self.since(marks, shaders)), 20.0)
        # A doubled start would come within the frame or the next few: a negative check.
        time.sleep(0.5)
        for who, found in zip(("listener", "jumper"), self.since(marks, shaders)):
            with self.subTest(who=who):
                self.assertEqual([shader for _, shader in found if shader == "player_jump"], ["player_jump"], found)
                self.assertEqual(len([shader for _, shader in found if shader != "player_jump"]), 1, found)
                self.assertEqual(len({emitter for emitter, _ in found}), 1, found)

    def test_a_running_player_is_heard_by_itself_and_the_other(self):
        listener, runner = self.listener, self.jumper
        marks = self.marks()
        # A negative check: no step is heard within the pause.
        time.sleep(2.0)
        standing = [steps(listener.text()[marks[0]:]), steps(runner.text()[marks[1]:])]
        self.assertEqual(standing, [[], []])

        marks = self.marks()
        runner.command("DoButton + _forward")
        held = time.monotonic()
        # The span of the hold, which the count of steps is checked against.
        time.sleep(2.0)
        # A loaded client runs fewer frames in the hold: it runs on until both heard two steps.
        until(lambda: min(len(steps(listener.text()[marks[0]:])),
                          len(steps(runner.text()[marks[1]:]))) >= 2, 10.0)
        runner.command("DoButton - _forward")
        held = time.monotonic() - held
        # A negative check: no doubled start comes within the pause.
        time.sleep(1.0)
        heard = steps(listener.text()[marks[0]:])
        own = steps(runner.text()[marks[1]:])
        # Two seconds of running put a foot down about four times; a doubled start would be eight.
        for who, found in (("listener", heard), ("runner", own)):
            with self.subTest(who=who):
                self.assertGreaterEqual(len(found), 2, (listener if who == "listener" else runner).text()[-3000:])
                self.assertLessEqual(len(found), max(6, int(3 * held)), found)
                self.assertEqual([outcome for _, outcome in found if "already started" in outcome], [], found)
                # Every step comes from the one body that ran.
                self.assertEqual(len({emitter for emitter, _ in found}), 1, found)

    def test_a_chat_line_beeps_once_for_everyone(self):
        # A line said while a loaded client is still entering the game is lost: said again, from
        # new marks, until the listener shows it.
        deadline = time.monotonic() + 60.0
        while True:
            marks = self.marks()
            self.jumper.command("say hello")
            shown = self.listener.wait_for("jumper^0: hello", 20) or self.listener.wait_for("jumper: hello", 1)
            if shown or time.monotonic() > deadline:
                break
        self.assertTrue(shown, self.listener.text()[-2000:])
        until(lambda: all(self.since(marks, ("player_chat", "player_teamchat"))), 10.0)
        # A negative check: no second beep within the pause.
        time.sleep(0.5)
        heard = self.since(marks, ("player_chat", "player_teamchat"))
        self.assertEqual([[shader for _, shader in found] for found in heard], [["player_chat"], ["player_chat"]], heard)


if __name__ == "__main__":
    unittest.main()
