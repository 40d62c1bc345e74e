"""A tourney of three Orvan clients on mp/duel: the brackets pair two of them in arena 0 and give
the third a bye; one of the pair leaves, the other wins the arena, and the next round brings the
two left into play together. The clients follow each move between the map instances with the
server's entity numbers and stay in the game."""

import re
import time
import unittest

from netcase import ServerCase

NAMES = ("alpha", "bravo", "charlie")
PAIRED = r"SetupInitialBrackets\(\) - (\w+) will face (\w+) in arena 0"
NEXT_ROUND = r"Arena 0 is starting play with players \d+ \((\w+)\) and \d+ \((\w+)\)"


class TourneyBye(ServerCase):
    # The players must be made ready ("si_useReady" 1): otherwise the brackets are drawn as soon as
    # two are in the game, and a third still entering (a loaded machine) gets no bye.
    server_args = ("+set", "developer", "1", "+set", "si_gameType", "Tourney", "+set", "si_map", "mp/duel",
                   "+set", "si_countDown", "4", "+set", "si_timeLimit", "1", "+set", "si_useReady", "1")
    server_timeout = 110

    def wait_match(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = re.search(pattern, self.server.text())
            if found:
                return found
            time.sleep(0.1)
        return None

    def diagnose(self, *programs):
        """The consoles' last lines, after every line of the server's about the arenas and
        readiness: the tail alone is the players' clip lines."""
        steps = [line for line in self.server.text().splitlines()
                 if re.search(r"arena|Arena|[Bb]racket|will face|UpdateState|[Rr]eady|Map Restart", line)]
        return "server's arena lines:\n%s\n----\n%s" % ("\n".join(steps[-60:]), super().diagnose(*programs))

    def all_in_game(self):
        """Whether every player's slot is in the game under his name."""
        slots = self.output_of("listClients").splitlines()
        return all(re.search(r"^\s*%d  in game\s+%s$" % (number, name), "\n".join(slots), re.M)
                   for number, name in enumerate(NAMES))

    def test_the_players_left_meet_in_the_next_round_without_a_numbering_error(self):
        clients = {}
        for number, name in enumerate(NAMES):
            clients[name] = self.program_client(name)
            self.assertTrue(self.server.wait_for("client %d connected." % number), self.server.text()[-2000:])
        everyone = tuple(clients.values())
        # The brackets are drawn among the players in the game at that moment: one still entering
        # (a slow machine) would be left out of them and get no bye.
        deadline = time.monotonic() + 60
        while not self.all_in_game() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertTrue(self.all_in_game(), self.diagnose(*everyone))
        paired = None
        deadline = time.monotonic() + 60
        while paired is None and time.monotonic() < deadline:
            self.server.command("serverForceReady")
            paired = self.wait_match(PAIRED, 7)
        self.assertIsNotNone(paired, self.diagnose(*everyone))
        # The one who joined first leaves: the other's weapons were numbered after the bye's,
        # which is where a client's numbering of the next instance once went wrong.
        leaver, stayer = sorted(paired.groups(), key=NAMES.index)
        bye = next(name for name in NAMES if name not in (leaver, stayer))
        self.assertTrue(self.server.wait_for("UpdateState() - %s has won this arena" % bye, 60), self.diagnose(*everyone))

        # The arena restarts into its play (the pair spawn again, with weapons of their own), then
        # one of the pair goes.
        self.assertTrue(self.server.wait_for("Game Map Restart (instance 0)", 60), self.diagnose(*everyone))
        time.sleep(4)
        clients[leaver].command("disconnect")
        self.assertTrue(self.server.wait_for("UpdateState() - %s has won this arena" % stayer, 60),
                        self.diagnose(*everyone))
        final = self.wait_match(NEXT_ROUND, 30)
        self.assertIsNotNone(final, self.diagnose(*everyone))
        self.assertEqual(sorted(final.groups()), sorted((stayer, bye)))
        # A few seconds of the final: both still in, neither client ended its map. A negative
        # check over the pause.
        time.sleep(4)
        for name in (stayer, bye):
            client = clients[name]
            self.assertNotIn("doesn't match server's", client.text(), self.diagnose(client))
            self.assertNotIn("%s disconnected" % name, self.server.text(), self.diagnose(client))
            self.assertTrue(client.running(), self.diagnose(client))


if __name__ == "__main__":
    unittest.main()
