"""The ragdoll test map on a running server: the falling test character and the dropping chain
are active while they fall and come to rest within 10 s, the fixed chain hangs at rest, and no
figure leaves the world."""

import re
import time
import unittest

from netcase import ServerCase

SETTLE_SECONDS = 10


def active_names(text):
    """The names in a "listActiveEntities" answer (the last column of its numbered rows)."""
    return {found.group(1) for found in re.finditer(r"^\s*\d+:.*\s(\S+)\s*$", text, re.M)}


class RagdollMap(ServerCase):

    server_args = ("+set", "net_allowCheats", "1", "+set", "si_map", "ragdolltest")
    server_timeout = 45

    def test_the_figures_fall_and_come_to_rest(self):
        # The dropping chain lands within about half a second of the spawn, which a loaded machine
        # can take before its first listing: spawn the map again and list in the same command line.
        first = active_names(self.output_of("spawnServer; listActiveEntities", seconds=30))
        self.assertIn("ragdoll_1", first)
        self.assertIn("chain_drop", first)
        deadline = time.monotonic() + SETTLE_SECONDS
        while True:
            text = self.output_of("listActiveEntities")
            names = active_names(text)
            if not names & {"ragdoll_1", "chain_drop", "chain_fixed"} or time.monotonic() > deadline:
                break
            time.sleep(0.25)
        self.assertFalse(names & {"ragdoll_1", "chain_drop", "chain_fixed"}, text)
        self.assertNotIn("moved outside world bounds", self.server.text())


if __name__ == "__main__":
    unittest.main()
