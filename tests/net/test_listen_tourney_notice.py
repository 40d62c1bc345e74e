"""A listen server's host plays a tourney with a client: when the brackets are drawn, the host's
HUD shows its arena's "<name> vs. <name>" header on the notice line as the client's does, and
both still show it once the arena's play has begun, seconds later."""

import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import free_udp_port
from test_client_tourney_sudden_death import gold_mask, shoot_all


class ListenTourneyNotice(unittest.TestCase):
    def test_the_host_reads_its_arenas_header_as_its_client_does(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        port = free_udp_port()
        host = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "net_port", str(port),
                                      "+set", "ui_name", "alpha", "+set", "si_pure", "0", "+set", "developer", "1",
                                      "+set", "si_gameType", "Tourney", "+set", "si_map", "mp/duel",
                                      "+set", "si_countDown", "4", "+spawnServer"], timeout=280)
        self.addCleanup(host.close)
        self.assertTrue(host.wait_for("Server spawned on port %d." % port, 90), host.text()[-3000:])
        guest = ClientProgram(PROGRAM, ["+set", "ui_name", "bravo", "+connect", "127.0.0.1:%d" % port], timeout=280)
        self.addCleanup(guest.close)
        self.assertTrue(host.wait_for("client 1 connected.", 90), host.text()[-3000:])
        both = (host, guest)
        # Forced ready until the brackets are drawn: a loaded client may not have entered yet.
        deadline = time.monotonic() + 90
        while "will face" not in host.text() and time.monotonic() < deadline:
            host.command("serverForceReady")
            host.wait_for("will face", 5)
        self.assertRegex(host.text(), r"(alpha will face bravo|bravo will face alpha) in arena 0", host.text()[-3000:])
        # Both show it once the drawn brackets have reached them.
        number = 0
        for _ in range(10):
            number += 1
            shown = [len(gold_mask(data, 60)) for data in shoot_all(self, both, number)]
            if all(count > 20 for count in shown):
                break
        self.assertTrue(all(count > 20 for count in shown), shown)
        # Into the arena's play: a header that only faded in would be gone by then.
        deadline = time.monotonic() + 60
        while "Game Map Restart (instance 0)" not in host.text() and time.monotonic() < deadline:
            host.wait_for("Game Map Restart (instance 0)", 2)
        self.assertIn("Game Map Restart (instance 0)", host.text(), host.text()[-3000:])
        kept = [len(gold_mask(data, 60)) for data in shoot_all(self, both, number + 1)]
        self.assertTrue(all(count > 20 for count in kept), kept)


if __name__ == "__main__":
    unittest.main()
