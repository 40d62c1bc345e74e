"""Frame commands on the running server: on maps/animtest the test character cycles "walk", and
with g_showFrameCmds set every cycle prints the walk's commands once each, in the order the
model declaration gives them, while the "call" command's script function prints its own line."""

import re
import time
import unittest

from netcase import ServerCase

# The walk's commands in declaration order: (frame, command, parameter).
WALK = [
    ("1", "call", "testchar_step"),
    ("1", "footstep", "???"),
    ("7", "leftfoot", "???"),
    ("7", "sound_body", "snd_footstep"),
    ("19", "rightfoot", "???"),
    ("19", "sound_body", "snd_footstep"),
]
CYCLES = 4
LINE = re.compile(r"^framecmd: anim=(\S+) frame=(\d+) cmd=(\S+) parm=(.*)$|^testchar step$", re.M)


class WalkingCharacter(ServerCase):
    # g_showFrameCmds is a cheat; the server resets cheats at spawn unless they are allowed.
    server_args = ("+set", "net_allowCheats", "1", "+set", "g_showFrameCmds", "1", "+set", "si_map", "animtest")

    def lines(self, seconds=30):
        """The frame-command and script lines once CYCLES + 1 cycles have started."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = LINE.findall(self.server.text())
            if sum(1 for f in found if f[2] == "call") > CYCLES:
                return found
            if not self.server.running():
                break
            time.sleep(0.1)
        self.fail("too few walk cycles:\n" + self.server.text()[-3000:])

    def test_each_cycle_runs_the_walk_commands_once_in_order_and_the_call_prints(self):
        found = self.lines()
        # Each entry: a command line as (frame, cmd, parm), or "step" for the script's print.
        seen = [(f[1], f[2], f[3]) if f[0] else "step" for f in found]
        for f in found:
            if f[0]:
                self.assertEqual(f[0], "walk", f)
        # The script function's line follows each call command at once.
        expected_cycle = [WALK[0], "step"] + WALK[1:]
        start = seen.index(WALK[0])
        for cycle in range(CYCLES):
            at = start + cycle * len(expected_cycle)
            self.assertEqual(seen[at:at + len(expected_cycle)], expected_cycle,
                             "cycle %d\n%s" % (cycle, self.server.text()[-3000:]))
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
