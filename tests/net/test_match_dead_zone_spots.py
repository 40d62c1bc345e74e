"""A dead-zone match on mp/twobases, whose four artefact spots serve a count of three: the map's
script walks the one player from spot to spot, so that he takes every artefact he reaches and
each runs out a second later ("si_deadZonePowerupTime" 1). Every expiry shows the next artefact
at a free spot, the spots taken from among them; the match goes on through many more expiries
than the map has spots, without the game error of a map that ran out of spots."""

import os
import tempfile
import time
import unittest

from netcase import WAIT_FOR_ENTITY, MatchCase
from test_item_pickup import pickups as item_pickups

MOD = "dzspots"
OUT_OF_SPOTS = "Couldn't find enough dead zone spawn spots"

# The map's own script, from the mod folder: the first player stands on each spot in turn.
SCRIPT = WAIT_FOR_ENTITY + r"""
void visit(entity p, string name) {
    entity spot;
    spot = sys.getEntity(name);
    if (spot != $null_entity) {
        p.setOrigin(spot.getOrigin());
    }
    sys.wait(0.4);
}

void walk() {
    entity p;
    float round;
    p = waitForEntity("player1");
    sys.wait(1);
    for (round = 0; round < 60; round++) {
        visit(p, "dz_spot_1");
        visit(p, "dz_spot_2");
        visit(p, "dz_spot_3");
        visit(p, "dz_spot_4");
    }
}

void main() {
    thread walk();
}
"""


class DeadZoneSpots(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "fs_game", MOD, "+set", "si_gameType", "DeadZone", "+set", "si_map", "mp/twobases",
        "+set", "si_warmup", "0", "+set", "si_deadZonePowerupTime", "1", "+set", "si_timeLimit", "0")
    server_timeout = 150

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_dzspots_")
        folder = os.path.join(home.name, "orvan", MOD, "maps", "mp")
        os.makedirs(folder)
        with open(os.path.join(folder, "twobases.script"), "w", newline="\n") as out:
            out.write(SCRIPT)
        return home

    def test_expiring_artefacts_come_back_at_free_spots_without_running_out(self):
        alpha = self.join(7101, "alpha", team="Marine")

        def pickups():
            return len(item_pickups(alpha))

        # Seven artefacts taken: each one after the first three came from an expiry.
        done = self.pump_all([alpha], 100, until=lambda: pickups() >= 7 or OUT_OF_SPOTS in self.server.text())
        log = self.server.text()
        self.assertFalse(OUT_OF_SPOTS in log, log[-3000:])
        self.assertTrue(done, "%d artefacts taken:\n%s" % (pickups(), log[-3000:]))
        self.assertIsNone(self.server.proc.poll(), log[-3000:])


if __name__ == "__main__":
    unittest.main()
