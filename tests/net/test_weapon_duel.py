"""Two Python clients on "mp/duel", 384 units apart facing each other: client A selects the
blaster by impulse 3 (entity event 5), faces B and presses and releases attack every 0.2 s; its
bolts kill B and the kill line credits A by the blaster's slot. With the machinegun (impulse 1)
held, B dies to its hitscans at the fire rate, the kill line naming the machinegun's slot."""

import time
import unittest

import test_lightning_fight as fight

BLASTER_SLOT = 3
MACHINEGUN_SLOT = 1
BULLETS = 2  # the "ammo_bullets" type


class WeaponDuelTest(fight.LightningFightTest):
    server_args = fight.LightningFightTest.server_args + ("+set", "si_map", "mp/duel")

    def at_spot(self, values):
        """Any place: the duel's spots are not the box room's; in play is health and a weapon."""
        return fight.origin_of(values)

    def fight_until_dead(self, a, b, both, tap):
        """A fires (tapping every 0.2 s, or holding) until B's health falls to 0."""
        first_b = len(b.conn.snapshots)
        deadline = time.monotonic() + 10.0
        start = time.monotonic()
        while time.monotonic() < deadline:
            held = not tap or int((time.monotonic() - start) / 0.1) % 2 == 0
            a.cmd = ((fight.BUTTON_ATTACK if held else 0),) + a.cmd[1:]
            self.drive(both, 0.05)
            if any(v["health"] <= 0 for v in b.records(first_b)):
                break
        a.cmd = (0,) + a.cmd[1:]
        self.assertTrue(any(v["health"] <= 0 for v in b.records(first_b)),
                        "B never died: %r\n%s" % ([v["health"] for v in b.records(first_b)][-10:],
                                                  self.server.text()[-2500:]))
        self.assertTrue(self.drive(both, 2.0, lambda: a.kill_lines()), "no kill line")
        return a.kill_lines()[-1]

    def test_blaster_taps_kill_the_other_player(self):
        a, b, both = self.armed_and_facing((5701, 5702), BLASTER_SLOT)
        self.assertIn("maps/mp/duel", self.server.text())
        attacker, attacker_score, victim, _, method = self.fight_until_dead(a, b, both, tap=True)
        self.assertEqual((attacker, victim, method), (a.conn.client_num, b.conn.client_num, BLASTER_SLOT))
        self.assertEqual(attacker_score, 1)
        self.assertNotIn("wzStateThread: error reported by state", self.server.text())

    def test_machinegun_hitscans_kill_the_other_player(self):
        a, b, both = self.armed_and_facing((5703, 5704), MACHINEGUN_SLOT)
        bullets = a.latest()["private"]["ammo%d" % BULLETS]
        attacker, _, victim, _, method = self.fight_until_dead(a, b, both, tap=False)
        self.assertEqual((attacker, victim, method), (a.conn.client_num, b.conn.client_num, MACHINEGUN_SLOT))
        self.assertLess(a.latest()["private"]["ammo%d" % BULLETS], bullets)

    # The beam's fight runs in its own scenario.
    test_the_beam_kills_the_other_player_who_respawns = None


if __name__ == "__main__":
    unittest.main()
