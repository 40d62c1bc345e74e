"""A tourney on mp/duel as two clients of the test, alpha and bravo, read it from the match's
block of their snapshots: in warmup both are present in instance 0 and not yet in an arena; once
"serverForceReady" has drawn the brackets both play in arena 0; after the arena's countdown the
server console's "kill" of bravo lowers bravo's frags and arena score by one, which both see. The
arena's start restarts its instance, and each of its players is sent the instance again."""

import re
import time
import unittest

from netcase import MatchCase, game_messages

PLAYING = 3  # the tourney status of a player in an arena
GAMEMSG_SET_INSTANCE = 25
FACED = r"SetupInitialBrackets\(\) - (alpha will face bravo|bravo will face alpha) in arena 0"


class TourneySnapshot(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "Tourney", "+set", "si_map", "mp/duel", "+set", "si_countDown", "4",
        "+set", "si_timeLimit", "5")
    server_timeout = 90

    def seen(self, conns, expected):
        """True once every connection holds the expected (present, instance, status, frags,
        arena score) of both players."""
        def holds():
            for conn in conns:
                if conn.match is None:
                    return False
                players = conn.match["players"]
                for c, want in zip(conns, expected):
                    p = players.get(c.client_num)
                    if p is None or (p["present"], p["instance"], p["tourneyStatus"], p["frags"], p["teamFrags"]) != want:
                        return False
            return True
        return holds

    def test_clients_see_the_arena_and_its_scores(self):
        alpha = self.join(6601, "alpha")
        bravo = self.join(6602, "bravo")
        both = [alpha, bravo]
        phases = (
            ("warmup", None, ((1, 0, 0, 0, 0), (1, 0, 0, 0, 0))),
            ("brackets", "serverForceReady", ((1, 0, PLAYING, 0, 0), (1, 0, PLAYING, 0, 0))),
            ("bravo's suicide", "kill", ((1, 0, PLAYING, 0, 0), (1, 0, PLAYING, -1, -1))),
        )
        for phase, command, expected in phases:
            if command == "serverForceReady":
                self.server.command(command)
                self.assertTrue(self.pump_all(both, 8, until=lambda: re.search(FACED, self.server.text())),
                                self.server.text()[-2000:])
                drawn = time.monotonic()
                instances = [len(game_messages(c, GAMEMSG_SET_INSTANCE)) for c in both]
            elif command == "kill":
                # The arena's countdown (four seconds and five more) ends before the kill counts.
                self.pump_all(both, max(0.0, 10.0 - (time.monotonic() - drawn)))
                self.server.command("kill %d" % bravo.client_num)
                self.assertTrue(all(len(game_messages(c, GAMEMSG_SET_INSTANCE)) > n for c, n in zip(both, instances)),
                                self.server.text()[-2000:])
            self.assertTrue(self.pump_all(both, 6, until=self.seen(both, expected)),
                            "%s: %r\n%s" % (phase, [c.match for c in both], self.server.text()[-2000:]))


if __name__ == "__main__":
    unittest.main()
