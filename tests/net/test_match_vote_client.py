"""Votes from the console of the built program as a client: "clientCallVote fraglimit 7" proposes
a frag limit that a second player carries, and "clientVote yes" carries a time limit the second
player proposed."""

import time
import unittest

from netcase import MatchCase, game_messages

GAMEMSG_CALL_VOTE = 9
GAMEMSG_VOTE_STARTED = 11
GAMEMSG_CAST_VOTE = 10
GAMEMSG_VOTE_DISPLAY = 29
VOTE_TIME_LIMIT = 1


class ClientVotes(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_allowVoting", "1", "+set", "si_warmup", "0", "+set", "si_fragLimit", "10",
        "+set", "si_timeLimit", "10")
    server_timeout = 150

    def test_the_vote_commands_of_a_client(self):
        player = self.program_client("Caller")
        other = self.join(6901, "other")
        self.pump_all([other], 2.0)

        player.command("clientCallVote fraglimit 7")
        self.assertTrue(self.pump_all([other], 10, until=lambda: game_messages(other, GAMEMSG_VOTE_DISPLAY)),
                        self.diagnose(player))
        self.game_message(other, ("u8", GAMEMSG_CAST_VOTE), ("u8", 1))
        self.assertTrue(self.pump_all([other], 10, until=lambda: '"si_fragLimit" is:"7"' in self.output_of("si_fragLimit")),
                        self.diagnose(player))

        # The other player proposes; the program's console votes.
        self.pump_all([other], 1.0)
        self.game_message(other, ("u8", GAMEMSG_CALL_VOTE), ("u8", VOTE_TIME_LIMIT), ("str", "5"))
        self.assertTrue(self.pump_all([other], 5, until=lambda: game_messages(other, GAMEMSG_VOTE_STARTED)),
                        self.diagnose(player))
        self.assertTrue(player.wait_for("other called a vote", 20), self.diagnose(player))
        player.command("clientVote yes")
        self.assertTrue(self.pump_all([other], 10, until=lambda: '"si_timeLimit" is:"5"' in self.output_of("si_timeLimit")),
                        self.diagnose(player))

    def test_a_kick_of_nobody_is_answered(self):
        player = self.program_client("Kicker")
        player.command("clientCallVote kick Nobody")
        self.assertTrue(player.wait_for("clientCallVote kick: no player is named 'Nobody'", 20), self.diagnose(player))


class VotingOff(MatchCase):
    server_args = MatchCase.server_args + ("+set", "si_allowVoting", "0", "+set", "si_warmup", "0")
    server_timeout = 120

    def test_a_call_is_told_that_voting_is_off(self):
        player = self.program_client("Caller")
        player.command("clientCallVote timelimit 5")
        self.assertTrue(player.wait_for("voting is off on this server", 20), self.diagnose(player))

    def test_voting_turned_on_in_play_reaches_the_client_and_the_chat_says_what_is_asked(self):
        player = self.program_client("Later")
        # Another client calling first: the setting the class started with stays off for it.
        self.addCleanup(lambda: self.server.command("si_allowVoting 0"))
        self.server.command("si_allowVoting 1")
        # The client hears of it without a map change; each try waits a little for the news.
        deadline = time.monotonic() + 30
        called = False
        while time.monotonic() < deadline and not called:
            player.command("clientCallVote timelimit 7")
            called = player.wait_for("Later called a vote:", 3)
        self.assertTrue(called, self.diagnose(player))
        # The line after the caller's says what the vote would set.
        self.assertTrue(player.wait_for("Time limit: 7", 10), self.diagnose(player))
        text = player.text()
        self.assertIn("Later called a vote:\nTime limit: 7", text.replace("\r", ""), text[-2000:])


if __name__ == "__main__":
    unittest.main()
