"""Who plays in sudden death and in the review: a deathmatch on mp/duel with a one-minute time limit
and three players, charlie a frag down (a suicide) and alpha and bravo level at the limit. Sudden
death restarts the map with only the two leaders in play: charlie watches, however often he
presses fire. alpha's suicide then gives bravo the lead and the match; in the review alpha, dead
at its start, stays a spectator too when he presses fire."""

import re
import time
import unittest

from netcase import MatchCase
from test_match_team_dm import states

ATTACK = 0x01
GAMEMSG_KILL_SELF = 5
SUDDENDEATH, GAMEREVIEW = 4, 5


def command(buttons=0):
    # (buttons, forward, right, up, pitch, yaw, roll)
    return (buttons, 0, 0, 0, 0, 0, 0)


class SuddenDeathOnlookers(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_warmup", "0",
        "+set", "si_timeLimit", "1", "+set", "g_gameReviewPause", "30")
    server_timeout = 130

    def steer(self, conns, cmds, seconds, until=lambda: False):
        """Each connection sends its command every frame; True once until holds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for conn in conns:
                frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
                conn.send(conn.usercmds(frame + 12, [cmds.get(conn, command())] * 12))
                conn.pump(0.02, send_every=None)
            if until():
                return True
        return False

    def spawned_since(self, start, client):
        """Whether the server put the client into play after the text position start."""
        line = r"SetClipModel\(\) - Called on %d '[^']*' forceSpectatorBBox = \d+ spectate = 0" % client
        return re.search(line, self.server.text()[start:]) is not None

    def test_only_the_leaders_play_sudden_death_and_nobody_plays_the_review(self):
        alpha = self.join(6511, "alpha")
        bravo = self.join(6512, "bravo")
        charlie = self.join(6513, "charlie")
        everyone = [alpha, bravo, charlie]
        self.steer(everyone, {}, 3)
        self.game_message(charlie, ("u8", GAMEMSG_KILL_SELF))
        self.assertTrue(self.steer(everyone, {charlie: command(ATTACK)}, 80,
                                   lambda: SUDDENDEATH in states(alpha)),
                        "%r\n%s" % (states(alpha), self.server.text()[-2000:]))
        # From the server's word of it on: the map restarts and the leaders spawn.
        start = self.server.text().index("Sudden death!")
        # Pressing fire is how the dead and the onlookers ask to play.
        self.steer(everyone, {charlie: command(ATTACK)}, 4)
        self.assertTrue(self.spawned_since(start, alpha.client_num), self.server.text()[start:][-3000:])
        self.assertTrue(self.spawned_since(start, bravo.client_num), self.server.text()[start:][-3000:])
        self.assertFalse(self.spawned_since(start, charlie.client_num), self.server.text()[start:][-3000:])

        self.game_message(alpha, ("u8", GAMEMSG_KILL_SELF))
        self.assertTrue(self.steer(everyone, {}, 6, lambda: GAMEREVIEW in states(alpha)),
                        "%r\n%s" % (states(alpha), self.server.text()[-2000:]))
        start = len(self.server.text())
        self.steer(everyone, {alpha: command(ATTACK), charlie: command(ATTACK)}, 5)
        for conn in everyone:
            self.assertFalse(self.spawned_since(start, conn.client_num), self.server.text()[start:][-3000:])
        self.assertEqual(states(alpha)[-2:], [SUDDENDEATH, GAMEREVIEW])


if __name__ == "__main__":
    unittest.main()
