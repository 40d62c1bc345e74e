"""Two clients of the built server on the default map: while one of them runs, both hear its
steps, the runner's own and the other's from the runner's body, about two a second as its clips put
a foot down; while it stands nobody hears a step. The sound system's start log (s_showStartSound)
shows each start, so a step started twice, as a re-predicted frame could, would show too."""

import os
import re
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server

STEP = re.compile(r"StartSound \d+ms \((\d+),3,boxroom_step\) = (.*)")


def steps(text):
    """(emitter, outcome) of each start of the step sound in a stretch of a client's output."""
    return STEP.findall(text)


class ClientFootstepsTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # s_showStartSound is a cheat: the server lets its clients keep it.
        self.server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                             "+set", "net_allowCheats", "1"))
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])

    def join(self, name):
        client = ClientProgram(PROGRAM, ["+set", "ui_name", name, "+set", "s_showStartSound", "1",
                                         "+connect", "127.0.0.1:%d" % self.server.port])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        return client

    def test_a_running_player_is_heard_by_itself_and_the_other(self):
        listener = self.join("listener")
        runner = self.join("runner")
        time.sleep(3.0)
        marks = [len(listener.text()), len(runner.text())]
        time.sleep(2.0)
        standing = [steps(listener.text()[marks[0]:]), steps(runner.text()[marks[1]:])]
        self.assertEqual(standing, [[], []])

        marks = [len(listener.text()), len(runner.text())]
        runner.command("DoButton + _forward")
        time.sleep(2.0)
        runner.command("DoButton - _forward")
        time.sleep(1.0)
        heard = steps(listener.text()[marks[0]:])
        own = steps(runner.text()[marks[1]:])
        # Two seconds of running put a foot down about four times; a doubled start would be eight.
        for who, found in (("listener", heard), ("runner", own)):
            with self.subTest(who=who):
                self.assertGreaterEqual(len(found), 2, (listener if who == "listener" else runner).text()[-3000:])
                self.assertLessEqual(len(found), 6, found)
                self.assertEqual([outcome for _, outcome in found if "already started" in outcome], [], found)
                # Every step comes from the one body that ran.
                self.assertEqual(len({emitter for emitter, _ in found}), 1, found)


if __name__ == "__main__":
    unittest.main()
