"""A tourney on mp/duel with two program clients, alpha and bravo: "serverForceReady" ends the
warmup, the four-second countdown starts the tourney and the brackets put both in arena 0; after
the arena's own countdown bravo dies by the server console's "kill 1", so at the arena's one-minute
time limit alpha has won the arena, the round advances two seconds later with alpha as the
tourney's winner, and the review follows five seconds after that."""

import re
import time
import unittest

from netcase import ServerCase


class Tourney(ServerCase):
    server_args = ("+set", "developer", "1", "+set", "si_gameType", "Tourney", "+set", "si_map", "mp/duel",
                   "+set", "si_countDown", "4", "+set", "si_timeLimit", "1")
    server_timeout = 110

    def test_two_players_play_the_final_and_the_winner_takes_the_tourney(self):
        alpha = self.program_client("alpha")
        self.assertTrue(self.server.wait_for("client 0 connected."), self.server.text()[-2000:])
        bravo = self.program_client("bravo")
        self.assertTrue(self.server.wait_for("client 1 connected."), self.server.text()[-2000:])
        both = (alpha, bravo)
        faced = r"wzTourneyGameState::SetupInitialBrackets\(\) - (alpha will face bravo|bravo will face alpha) in arena 0"
        # Forced ready once both are in game (asked again if the first came before one entered).
        for attempt in range(3):
            time.sleep(1.5)
            self.server.command("serverForceReady")
            deadline = time.monotonic() + 7
            while not re.search(faced, self.server.text()) and time.monotonic() < deadline:
                time.sleep(0.1)
            if re.search(faced, self.server.text()):
                break
        self.assertRegex(self.server.text(), faced, self.diagnose(*both))
        started = time.monotonic()

        # The arena's countdown (four seconds and five more), then bravo's death puts alpha ahead.
        time.sleep(10)
        self.server.command("kill 1")
        self.assertTrue(self.server.wait_for("wzTourneyArena::UpdateState() - alpha has won this arena", 60),
                        self.diagnose(*both))
        self.assertAlmostEqual(time.monotonic() - started, 69.0, delta=3.0)
        self.assertTrue(self.server.wait_for("Round 4: player 0 (alpha) has won the tourney!", 4), self.diagnose(*both))
        self.assertNotIn("bravo has won this arena", self.server.text())
        self.assertNotIn("MAX_ROUNDS exceeded", self.server.text())
        for client in both:
            self.assertTrue(client.running(), self.diagnose(client))


if __name__ == "__main__":
    unittest.main()
