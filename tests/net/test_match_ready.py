"""The warmup of a deathmatch that asks its players to be ready ("si_useReady" 1): with two players
in and neither ready, or only one, the match stays in warmup; once the second says it is ready
the countdown starts, with game on due "si_countDown" seconds later, and game on follows. A
player's change is announced under its name; players the server forced ready stay so while they
wait for more (one of them typing a chat line)."""

import time
import unittest

from netcase import MatchCase, game_messages
from orvan_client import CLIENT_REL_USER_INFO, BitWriter

GAMEMSG_MATCH_STATE = 21
WARMUP, COUNTDOWN, GAMEON = 1, 2, 3
COUNTDOWN_SECONDS = 4


def states(conn):
    """(state, next state, next state time) of every match state message received."""
    out = []
    for r in game_messages(conn, GAMEMSG_MATCH_STATE):
        r.read_u8()
        out.append((r.read_u8(), r.read_u8(), r.read_i32()))
    return out


def send_user_info(conn, pairs):
    # The join sent the first user info; each later one takes the next sequence number.
    conn.user_info_sequence = getattr(conn, "user_info_sequence", 0) + 1
    w = BitWriter()
    w.write_u8(CLIENT_REL_USER_INFO)
    w.write_i32(conn.user_info_sequence)
    w.write_dict(pairs)
    conn.channel.queue_reliable(w.bytes())


class MatchReady(MatchCase):
    server_args = MatchCase.server_args + ("+set", "si_useReady", "1", "+set", "si_warmup", "1",
                                           "+set", "si_countDown", str(COUNTDOWN_SECONDS))

    def say_ready(self, conn, name, ready, *more):
        send_user_info(conn, [("ui_name", name), ("ui_spectate", "Play"),
                              ("ui_ready", "Ready" if ready else "Not Ready")] + list(more))

    def test_the_countdown_waits_for_every_player_to_be_ready(self):
        alpha = self.join(8101, "alpha")
        bravo = self.join(8102, "bravo")
        both = [alpha, bravo]
        self.pump_all(both, 2.5)
        self.say_ready(alpha, "alpha", True)
        self.assertTrue(self.pump_all(both, 5, until=lambda: "alpha is ready." in self.server.text()),
                        self.server.text()[-1500:])
        self.pump_all(both, 2.5)
        self.assertEqual({s for s, _, _ in states(alpha)}, {WARMUP}, states(alpha))

        self.say_ready(bravo, "bravo", True)
        counting = lambda: [s for s in states(bravo) if s[0] == COUNTDOWN]
        self.assertTrue(self.pump_all(both, 5, until=counting), "%r\n%s" % (states(bravo), self.server.text()[-1500:]))
        counted = time.monotonic()
        self.assertEqual(counting()[0][1], GAMEON)
        playing = lambda: [s for s in states(bravo) if s[0] == GAMEON]
        self.assertTrue(self.pump_all(both, COUNTDOWN_SECONDS + 4, until=playing), states(bravo))
        self.assertGreaterEqual(time.monotonic() - counted, COUNTDOWN_SECONDS - 1)
        # Game on comes at the time the countdown named.
        self.assertEqual(playing()[0][2], counting()[0][2])
        # The other player is told too; its message may come a frame after the one that counted.
        alpha_playing = lambda: [s[0] for s in states(alpha)][-1:] == [GAMEON]
        self.assertTrue(self.pump_all(both, 3, until=alpha_playing), states(alpha))


class ForcedReady(MatchCase):
    """Three players are needed: the two forced ready stay so while they wait for the third, though
    one of them then types a chat line (its user info changes and still says "Not Ready")."""
    server_args = MatchReady.server_args + ("+set", "si_minPlayers", "3")
    say_ready = MatchReady.say_ready

    def test_a_forced_player_stays_ready_while_typing(self):
        alpha = self.join(8111, "alpha")
        bravo = self.join(8112, "bravo")
        self.pump_all([alpha, bravo], 2.5)
        self.server.command("serverForceReady")
        made_ready = lambda: all("%s was made ready." % n in self.server.text() for n in ("alpha", "bravo"))
        self.assertTrue(self.pump_all([alpha, bravo], 5, until=made_ready), self.server.text()[-1500:])

        self.say_ready(alpha, "alpha", False, ("ui_chat", "1"))
        self.pump_all([alpha, bravo], 2.5)

        charlie = self.join(8113, "charlie")
        every = [alpha, bravo, charlie]
        self.pump_all(every, 2.5)
        self.assertEqual({s for s, _, _ in states(alpha)}, {WARMUP}, states(alpha))
        self.say_ready(charlie, "charlie", True)
        counting = lambda: [s for s in states(charlie) if s[0] == COUNTDOWN]
        self.assertTrue(self.pump_all(every, 5, until=counting), "%r\n%s" % (states(charlie), self.server.text()[-1500:]))
        # Nobody was told alpha stopped being ready.
        self.assertNotIn("alpha is not ready.", self.server.text())


if __name__ == "__main__":
    unittest.main()
