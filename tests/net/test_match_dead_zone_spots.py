"""Dead-zone matches on mp/twobases, whose four artefact spots serve a count of three. The map's
script walks the one player from spot to spot, so that he takes every artefact he reaches and
each runs out a second later ("si_deadZonePowerupTime" 1): every expiry shows the next artefact
at a free spot, the spots taken from among them, and the match goes on through many more
expiries than the map has spots, without the game error of a map that ran out of spots. On a
second server the script takes the player with his artefact into the dead zone and keeps him
there: his team holds the zone for the control time ("si_controlTime" 2) and wins, and the
match goes to its review."""

import os
import tempfile
import unittest

from netcase import WAIT_FOR_ENTITY, MatchCase
from test_item_pickup import pickups as item_pickups
from test_match_frag_limit import match_states

MOD = "dzspots"
GAMEON, GAMEREVIEW = 3, 5
OUT_OF_SPOTS = "Couldn't find enough dead zone spawn spots"

# The map's own scripts, from the mod folder.
VISIT = WAIT_FOR_ENTITY + r"""
void visit(entity p, string name) {
    entity spot;
    spot = sys.getEntity(name);
    if (spot != $null_entity) {
        p.setOrigin(spot.getOrigin());
    }
    sys.wait(0.4);
}

void visitAll(entity p) {
    visit(p, "dz_spot_1");
    visit(p, "dz_spot_2");
    visit(p, "dz_spot_3");
    visit(p, "dz_spot_4");
}
"""

# The first player stands on each spot in turn.
SCRIPT = VISIT + r"""
void walk() {
    entity p;
    float round;
    p = waitForEntity("player1");
    sys.wait(1);
    for (round = 0; round < 60; round++) {
        visitAll(p);
    }
}

void main() {
    thread walk();
}
"""

# The first player takes an artefact, then stands in the dead zone.
HOLD_SCRIPT = VISIT + r"""
void hold() {
    entity p;
    p = waitForEntity("player1");
    sys.wait(1);
    visitAll(p);
    while (1) {
        p.setOrigin($dz_zone.getOrigin() + '0 0 -63');
        sys.wait(0.5);
    }
}

void main() {
    thread hold();
}
"""


def dead_zone_home(script, prefix):
    home = tempfile.TemporaryDirectory(prefix=prefix)
    folder = os.path.join(home.name, "orvan", MOD, "maps", "mp")
    os.makedirs(folder)
    with open(os.path.join(folder, "twobases.script"), "w", newline="\n") as out:
        out.write(script)
    return home


class DeadZoneSpots(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "fs_game", MOD, "+set", "si_gameType", "DeadZone", "+set", "si_map", "mp/twobases",
        "+set", "si_warmup", "0", "+set", "si_deadZonePowerupTime", "1", "+set", "si_timeLimit", "0")
    server_timeout = 150

    @classmethod
    def server_home(cls):
        return dead_zone_home(SCRIPT, "orvan_dzspots_")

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


class DeadZoneHeld(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "fs_game", MOD, "+set", "si_gameType", "DeadZone", "+set", "si_map", "mp/twobases",
        "+set", "si_warmup", "0", "+set", "si_deadZonePowerupTime", "60", "+set", "si_controlTime", "2",
        "+set", "si_timeLimit", "0")
    server_timeout = 120

    @classmethod
    def server_home(cls):
        return dead_zone_home(HOLD_SCRIPT, "orvan_dzheld_")

    def test_holding_the_zone_for_the_control_time_wins(self):
        alpha = self.join(7102, "alpha", team="Marine")
        reviewed = self.pump_all([alpha], 80, until=lambda: any(s == GAMEREVIEW for s, _ in match_states(alpha)))
        log = self.server.text()
        self.assertTrue(reviewed, "%s\n%s" % (match_states(alpha), log[-3000:]))
        self.assertGreater(len(item_pickups(alpha)), 0)
        self.assertIn(GAMEON, [s for s, _ in match_states(alpha)])


if __name__ == "__main__":
    unittest.main()
