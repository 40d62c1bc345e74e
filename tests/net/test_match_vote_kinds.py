"""Single-kind votes of each kind that changes the running match, called over the wire on a
deathmatch server by three players: a kick vote drops its player, a vote that nobody answers fails
at its deadline, an autobalance vote turns the balancing off, a map vote loads the map, a restart vote
restarts it and a next-map vote moves on along the map cycle; each passed vote is carried out only
after its 2000 ms. A kick spares a newcomer in the kicked player's slot, and a map vote needs a
map that takes the running game type; the kinds the operator forbids are refused."""

import time
import unittest

from netcase import MatchCase, drop_reasons, game_messages, server_replies
from orvan_client import CLIENT_REL_DISCONNECT, BitWriter

GAMEMSG_CALL_VOTE = 9
GAMEMSG_CAST_VOTE = 10
GAMEMSG_VOTE_STARTED = 11
GAMEMSG_VOTE_STATUS = 12
VOTE_RESTART = 0
VOTE_KICK = 4
VOTE_MAP = 5
VOTE_NEXT_MAP = 7
VOTE_AUTOBALANCE = 10
STATUS_FAILED = 1
STATUS_PASSED = 2
STATUS_CARRIED_OUT = 4


def statuses(conn):
    return [s for s in (r.read_u8() for r in game_messages(conn, GAMEMSG_VOTE_STATUS)) if s != 0]


class MatchVoteKinds(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_allowVoting", "1", "+set", "si_map", "mp/boxroom", "+set", "si_warmup", "0",
        "+set", "si_mapCycle", "mp/boxroom; mp/duel; mp/arena")
    server_timeout = 200

    def call(self, conn, kind, value=""):
        self.game_message(conn, ("u8", GAMEMSG_CALL_VOTE), ("u8", kind), ("str", value))

    def cast(self, conn, yes):
        self.game_message(conn, ("u8", GAMEMSG_CAST_VOTE), ("u8", 1 if yes else 0))

    def started(self, conns, caller, count):
        """Waits until every connection heard of count votes; the last one's caller and text."""
        self.assertTrue(self.pump_all(conns, 4, until=lambda: all(
            len(game_messages(c, GAMEMSG_VOTE_STARTED)) >= count for c in conns)),
            "%r\n%s" % (server_replies(caller), self.server.text()[-2000:]))
        last = game_messages(conns[0], GAMEMSG_VOTE_STARTED)[count - 1]
        return last.read_u8(), last.read_string()

    def test_votes_that_change_the_match(self):
        alpha = self.join(6301, "alpha")
        bravo = self.join(6302, "bravo")
        charlie = self.join(6303, "charlie")
        everybody = [alpha, bravo, charlie]
        self.pump_all(everybody, 1.5)
        calls = 0

        # alpha asks to kick charlie; with bravo's yes two of three voted yes.
        self.call(alpha, VOTE_KICK, str(charlie.client_num))
        calls += 1
        self.assertEqual(self.started(everybody, alpha, calls)[0], alpha.client_num)
        self.cast(bravo, True)
        self.assertTrue(self.pump_all(everybody, 2, until=lambda: STATUS_PASSED in statuses(alpha)))
        passed_at = time.monotonic()
        self.assertTrue(self.pump_all(everybody, 6, until=lambda: drop_reasons(charlie)), self.server.text()[-2000:])
        self.assertGreater(time.monotonic() - passed_at, 1.5)
        self.assertEqual(drop_reasons(charlie), [(charlie.client_num, "#str_107134")])
        players = [alpha, bravo]

        # bravo's autobalance vote: nobody answers it, and at 20 s it fails.
        self.pump_all(players, 0.5)
        self.call(bravo, VOTE_AUTOBALANCE, "0")
        calls += 1
        self.started(players, bravo, calls)
        called_at = time.monotonic()
        self.assertTrue(self.pump_all(players, 25, until=lambda: STATUS_FAILED in statuses(alpha)),
                        self.server.text()[-2000:])
        self.assertGreater(time.monotonic() - called_at, 18)
        self.assertIn('"si_autobalance" is:"1"', self.output_of("si_autobalance"))

        # Called again, answered, carried out.
        self.call(bravo, VOTE_AUTOBALANCE, "0")
        calls += 1
        self.assertEqual(self.started(players, bravo, calls)[1], "si_autobalance")
        self.cast(alpha, True)
        self.assertTrue(self.pump_all(players, 6, until=lambda: statuses(alpha).count(STATUS_CARRIED_OUT) == 2),
                        "%r\n%s" % (statuses(alpha), self.server.text()[-2000:]))
        self.pump_all(players, 0.3)
        self.assertIn('"si_autobalance" is:"0"', self.output_of("si_autobalance"))

        # alpha's map vote takes both to mp/duel.
        def on_map(name, count=1):
            return lambda: all(sum(1 for _, _, info in c.game_inits if info.get("si_map") == name) >= count
                               for c in players)
        self.call(alpha, VOTE_MAP, "mp/duel")
        calls += 1
        self.started(players, alpha, calls)
        self.cast(bravo, True)
        self.assertTrue(self.pump_all(players, 15, until=on_map("mp/duel")), self.server.text()[-2000:])
        self.assertIn('"si_map" is:"mp/duel"', self.output_of("si_map"))

        # bravo's restart vote restarts mp/duel in place.
        restarts = self.server.text().count("Game Map Restart")
        self.pump_all(players, 2)
        self.call(bravo, VOTE_RESTART)
        calls += 1
        self.started(players, bravo, calls)
        self.cast(alpha, True)
        self.assertTrue(self.pump_all(players, 10, until=lambda: self.server.text().count("Game Map Restart") > restarts),
                        self.server.text()[-2000:])

        # alpha's next-map vote: the cycle's map after mp/duel.
        self.pump_all(players, 8)
        self.call(alpha, VOTE_NEXT_MAP)
        calls += 1
        self.started(players, alpha, calls)
        self.cast(bravo, True)
        self.assertTrue(self.pump_all(players, 15, until=on_map("mp/arena")), self.server.text()[-2000:])
        self.assertIn('"si_map" is:"mp/arena"', self.output_of("si_map"))



class KickVoteTarget(MatchCase):
    """A kick names a player, not a slot: when the player leaves before the vote is carried out,
    whoever takes the slot next stays."""
    server_args = MatchCase.server_args + ("+set", "si_allowVoting", "1", "+set", "si_warmup", "0")

    def test_the_kick_leaves_alone_a_newcomer_in_the_kicked_players_slot(self):
        alpha = self.join(6311, "alpha")
        bravo = self.join(6312, "bravo")
        charlie = self.join(6313, "charlie")
        self.pump_all([alpha, bravo, charlie], 1.5)
        slot = charlie.client_num
        self.game_message(alpha, ("u8", GAMEMSG_CALL_VOTE), ("u8", VOTE_KICK), ("str", str(slot)))
        self.assertTrue(self.pump_all([alpha, bravo, charlie], 4,
                                      until=lambda: game_messages(bravo, GAMEMSG_VOTE_STARTED)),
                        self.server.text()[-2000:])
        # charlie leaves; delta comes in and gets the slot.
        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        w.write_string("disconnect")
        charlie.channel.queue_reliable(w.bytes())
        self.assertTrue(self.pump_all([alpha, bravo, charlie], 3, until=lambda: drop_reasons(alpha)))
        delta = self.join(6314, "delta")
        self.assertEqual(delta.client_num, slot)
        players = [alpha, bravo, delta]
        self.pump_all(players, 1.0)
        self.game_message(bravo, ("u8", GAMEMSG_CAST_VOTE), ("u8", 1))
        self.assertTrue(self.pump_all(players, 8, until=lambda: STATUS_CARRIED_OUT in statuses(alpha)),
                        "%r\n%s" % (statuses(alpha), self.server.text()[-2000:]))
        self.pump_all(players, 1.5)
        self.assertEqual(drop_reasons(delta), [], self.server.text()[-2000:])
        self.assertNotIn("delta was kicked", self.server.text())


class MapVoteForAnotherGameType(MatchCase):
    """A capture-the-flag match: a map vote for a map without the game type is refused at its
    call, so si_map never names a map the restart would not load."""
    server_args = MatchCase.server_args + (
        "+set", "si_allowVoting", "1", "+set", "si_gameType", "CTF", "+set", "si_map", "mp/twobases",
        "+set", "si_warmup", "0")

    def test_a_map_without_the_game_type_is_refused(self):
        alpha = self.join(6321, "alpha", "Marine")
        bravo = self.join(6322, "bravo", "Vornak")
        both = [alpha, bravo]
        self.pump_all(both, 1.5)
        self.game_message(alpha, ("u8", GAMEMSG_CALL_VOTE), ("u8", VOTE_MAP), ("str", "mp/duel"))
        self.assertTrue(self.pump_all(both, 3, until=lambda: server_replies(alpha)), self.server.text()[-2000:])
        self.assertEqual(server_replies(alpha), [("map incompatible with gametype", "")])
        self.pump_all(both, 0.5)
        self.assertEqual(server_replies(bravo), [])
        self.assertFalse(game_messages(bravo, GAMEMSG_VOTE_STARTED))
        self.assertIn('"si_map" is:"mp/twobases"', self.output_of("si_map"))


class ForbiddenVoteKinds(MatchCase):
    """An operator who forbids kick votes ("si_voteFlags" 16) forbids them in single-kind calls
    too; a restart vote still runs."""
    server_args = MatchCase.server_args + ("+set", "si_allowVoting", "1", "+set", "si_voteFlags", "16",
                                           "+set", "si_warmup", "0")

    def test_a_forbidden_kick_is_nothing_to_vote_on(self):
        alpha = self.join(6331, "alpha")
        bravo = self.join(6332, "bravo")
        both = [alpha, bravo]
        self.pump_all(both, 1.5)
        self.game_message(alpha, ("u8", GAMEMSG_CALL_VOTE), ("u8", VOTE_KICK), ("str", str(bravo.client_num)))
        self.assertTrue(self.pump_all(both, 3, until=lambda: server_replies(alpha)), self.server.text()[-2000:])
        self.assertEqual(server_replies(alpha), [("#str_104400", "")])
        self.game_message(bravo, ("u8", GAMEMSG_CALL_VOTE), ("u8", VOTE_RESTART), ("str", ""))
        self.assertTrue(self.pump_all(both, 3, until=lambda: game_messages(alpha, GAMEMSG_VOTE_STARTED)),
                        self.server.text()[-2000:])
        self.assertEqual(game_messages(alpha, GAMEMSG_VOTE_STARTED)[0].read_u8(), bravo.client_num)

if __name__ == "__main__":
    unittest.main()
