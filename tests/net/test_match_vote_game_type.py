"""A single-kind game-type vote on a map that lacks the type: deathmatch on mp/boxroom, two
clients vote for CTF, and the server moves to the one map that has it, so the server info a client
joining afterwards gets names the map and game type the match runs."""

import unittest

from netcase import MatchCase, game_messages

GAMEMSG_CALL_VOTE = 9
GAMEMSG_CAST_VOTE = 10
GAMEMSG_VOTE_STARTED = 11
VOTE_GAME_TYPE = 3
GAME_TYPE_CTF = "3"


class MatchVoteGameType(MatchCase):
    server_args = MatchCase.server_args + ("+set", "si_allowVoting", "1")

    def test_a_game_type_the_map_lacks_moves_to_a_map_that_has_it(self):
        alpha = self.join(6201, "alpha")
        bravo = self.join(6202, "bravo")
        both = [alpha, bravo]
        self.pump_all(both, 1.5)
        self.game_message(alpha, ("u8", GAMEMSG_CALL_VOTE), ("u8", VOTE_GAME_TYPE), ("str", GAME_TYPE_CTF))
        self.assertTrue(self.pump_all(both, 3, until=lambda: game_messages(bravo, GAMEMSG_VOTE_STARTED)),
                        self.server.text()[-1500:])
        self.game_message(bravo, ("u8", GAMEMSG_CAST_VOTE), ("u8", 1))
        # Passed, carried out 2000 ms later, then the map change.
        self.assertTrue(self.pump_all(both, 10, until=lambda: "Map: mp/twobases" in self.server.text()),
                        self.server.text()[-2500:])
        self.assertTrue(self.server.wait_for("msec to load mp/twobases", 20), self.server.text()[-2500:])
        self.assertNotIn("are incompatible, aborting map change", self.server.text())

        charlie = self.connection(6203, client=self.new_client())
        self.enter(charlie)
        self.assertEqual(charlie.server_info.get("si_map"), "mp/twobases")
        self.assertEqual(charlie.server_info.get("si_gameType"), "CTF")
        self.assertIn('"si_gameType" is:"CTF"', self.output_of("si_gameType"))


if __name__ == "__main__":
    unittest.main()
