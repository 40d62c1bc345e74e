"""A joined client on the default map holds each of its starting weapons in turn (gauntlet,
machinegun, shotgun, blaster: impulses 1 to 3 sent as entity event 5, then back to slot 0),
pressing and releasing attack with each for a while. With developer prints on, the server
reports no missing animation of a weapon's view model, no missing view model and no state-thread
error."""

import re
import time
import unittest

from test_player_snapshot import AHEAD, FrozenAck
import test_player_spawn

BUTTON_ATTACK = 1
# A view weapon is named for its player, "<name>_weapon"; the player's body has animations of its own.
VIEW_MODEL_ANIM_MISSING = re.compile(r"missing '[^']*' animation on '[^']*_weapon'")
BAD_LINES = ("NULL viewmodel", "wzStateThread: error reported by state", "run away state loop",
             "Invalid weapon class", "Unknown ammo type", "Invalid spawnclass", "Unknown projectile",
             "Unknown alt projectile", "Unknown hitscan", "failed to spawn projectile")


class WeaponClassesTest(test_player_spawn.PlayerSpawnTest):
    def fire(self, conn, seconds, period=0.2):
        """Attack held and released every period for a while."""
        deadline = time.monotonic() + seconds
        start = time.monotonic()
        while time.monotonic() < deadline:
            held = int((time.monotonic() - start) / (period / 2)) % 2 == 0
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            buttons = BUTTON_ATTACK if held else 0
            conn.send(conn.usercmds(frame + AHEAD, [(buttons, 0, 0, 0, 0, 0, 0)] * AHEAD))
            conn.pump(0.02, send_every=None)

    def test_every_starting_weapon_runs_its_states(self):
        conn = self.connection(5501)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)

        def armed():
            recs = self.records(conn, max(len(conn.snapshots) - 3, 0))
            return any(self.at_spot(v) and v["hasWeapon"] == 1 for _, v in recs)

        self.assertTrue(self.drive(conn, 2.0, armed), "no weapon in hand:\n" + self.server.text()[-2000:])
        _, player = next((s, v) for s, v in reversed(self.records(conn)) if v["hasWeapon"] == 1)
        spawn_id = player["spawnId"]
        for slot in (1, 2, 3, 0):
            first = len(conn.snapshots)
            self.impulse(conn, spawn_id, slot)

            def holding():
                recs = self.records(conn, first)
                return bool(recs) and recs[-1][1]["idealWeapon"] == slot and recs[-1][1]["hasWeapon"] == 1

            self.assertTrue(self.drive(conn, 2.0, holding), "slot %d not in hand" % slot)
            self.drive(conn, 0.6)
            self.fire(conn, 1.5)
        self.drive(conn, 0.5)
        text = self.server.text()
        self.assertIsNone(VIEW_MODEL_ANIM_MISSING.search(text), text[-3000:])
        for bad in BAD_LINES:
            self.assertNotIn(bad, text, text[-3000:])

    # The cycling of the base class runs in its own scenario.
    test_joins_play_at_a_spot_and_cycles_weapons = None


if __name__ == "__main__":
    unittest.main()
