"""A joining player gets its clip model through the cylinder setting: with developer 1 the server
prints the set-up line for the client's slot as the player spawns (not spectating, in instance 0,
and a dedicated server has no local player), and the client stays in the game afterwards."""

import re
import time
import unittest

from netcase import ConnectCase


class PlayerModelTest(ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM")

    def test_the_spawn_prints_the_clip_model_set_up(self):
        start = len(self.server.text())
        conn = self.connection(5201)
        self.enter(conn)
        me = conn.client_num
        pattern = re.compile(r"hxPlayer::SetClipModel\(\) - Called on %d '[^'\n]*' forceSpectatorBBox = 0 "
                             r"spectate = 0 instance = 0 local instance = -1\n" % me)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not pattern.search(self.server.text()[start:]):
            conn.pump(0.1)
        self.assertRegex(self.server.text()[start:], pattern)
        # Still in the game: snapshots keep coming.
        before = len(conn.snapshots)
        conn.pump(1.0)
        self.assertGreater(len(conn.snapshots), before)
        self.assertNotIn("Can't find default model", self.server.text())


if __name__ == "__main__":
    unittest.main()
