"""A whole deathmatch on mp/duel with two program clients, alpha and bravo: warmup until
"serverForceReady", a four-second countdown, game on; at the one-minute time limit with level scores
the server enters sudden death and the clients print the time-limit and sudden-death texts; bravo's death on the server console makes
alpha the leader, the review follows two seconds later and after the review pause the next warmup
runs on the same map. A spectator of the test's own reads the match state messages and their
arrival times."""

import threading
import time
import unittest

from netcase import ConnectCase
from orvan_client import CLIENT_REL_USER_INFO, SERVER_REL_GAME, BitWriter, lang_text

GAMEMSG_MATCH_STATE = 21
WARMUP, COUNTDOWN, GAMEON, SUDDENDEATH, GAMEREVIEW, NEXTGAME = 1, 2, 3, 4, 5, 6
DM = 1


class Spectator:
    """A connection of the test that watches as a spectator and keeps pumping in a thread."""

    def __init__(self, case, client_id):
        self.conn = case.connection(client_id, client=case.new_client())
        case.enter(self.conn)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "watcher"), ("ui_spectate", "Spectate")])
        self.conn.channel.queue_reliable(w.bytes())
        self.stop = threading.Event()
        self.seen = 0
        self.states = []   # (arrival time, game type, state, next state, next state time)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        case.addCleanup(self.close)

    def _run(self):
        while not self.stop.is_set():
            self.conn.pump(0.1)
            reliable = self.conn.reliable
            while self.seen < len(reliable):
                number, r = reliable[self.seen]
                self.seen += 1
                if number != SERVER_REL_GAME or r.bits_left() < 8 or r.read_u8() != GAMEMSG_MATCH_STATE:
                    continue
                self.states.append((time.monotonic(), r.read_u8(), r.read_u8(), r.read_u8(), r.read_i32()))

    def close(self):
        self.stop.set()
        self.thread.join(2)

    def wait_state(self, state, seconds):
        """The first record of that state, waiting for it up to the time given; None if none came."""
        deadline = time.monotonic() + seconds
        while True:
            found = [s for s in list(self.states) if s[2] == state]
            if found or time.monotonic() > deadline:
                return found[0] if found else None
            time.sleep(0.05)


class MatchCycle(ConnectCase):
    server_args = ConnectCase.server_args + (
        "+set", "si_gameType", "DM", "+set", "si_map", "mp/duel", "+set", "si_countDown", "4",
        "+set", "si_timeLimit", "1", "+set", "g_gameReviewPause", "2",
        # Warmup waits for the players to be ready, so "serverForceReady" ends it.
        "+set", "si_useReady", "1")
    # The server and both clients live through the clients' loading, a minute of play and the
    # review: on a loaded machine the loading alone may take a minute.
    server_timeout = 240
    client_timeout = 230

    def diagnose(self, *programs):
        states = getattr(self, "watcher", None)
        return "%r\n%s" % (states.states if states else None,
                            "\n----\n".join(p.text()[-2500:] for p in (self.server,) + programs))

    def test_warmup_countdown_time_limit_sudden_death_review_and_warmup_again(self):
        alpha = self.program_client("alpha", self.client_timeout)
        self.assertTrue(self.server.wait_for("client 0 connected."), self.server.text()[-2000:])
        bravo = self.program_client("bravo", self.client_timeout)
        self.assertTrue(self.server.wait_for("client 1 connected."), self.server.text()[-2000:])
        watcher = self.watcher = Spectator(self, 6101)
        both = (alpha, bravo)

        warmup = watcher.wait_state(WARMUP, 5)
        self.assertIsNotNone(warmup, self.diagnose(*both))
        self.assertEqual(warmup[1], DM)
        time.sleep(1.5)   # the players' user info settles; nobody is ready, warmup holds
        self.assertIsNone(watcher.wait_state(COUNTDOWN, 0), watcher.states)

        self.server.command("serverForceReady")
        countdown = watcher.wait_state(COUNTDOWN, 5)
        self.assertIsNotNone(countdown, self.diagnose(*both))
        self.assertEqual(countdown[3], GAMEON)
        game_on = watcher.wait_state(GAMEON, 8)
        self.assertIsNotNone(game_on, self.diagnose(*both))
        self.assertAlmostEqual(game_on[0] - countdown[0], 4.0, delta=0.6)

        # One minute later, nobody having scored: the time limit, then sudden death. The server
        # keeps the minute, as the test's own connection reads it; a client program drawing on a
        # loaded machine may print the texts some seconds after they came.
        sudden = watcher.wait_state(SUDDENDEATH, 90)
        self.assertIsNotNone(sudden, self.diagnose(*both))
        self.assertAlmostEqual(sudden[0] - game_on[0], 60.0, delta=1.5)
        self.assertIsNone(watcher.wait_state(GAMEREVIEW, 0), watcher.states)
        time_limit, sudden_death = lang_text("#str_104284"), lang_text("#str_104287")
        for client in both:
            self.assertTrue(client.wait_for(sudden_death, 30), "%s\nrunning: %s" % (self.diagnose(client),
                                                                                  client.running()))
            hit = client.timed_lines(time_limit)
            self.assertTrue(hit, self.diagnose(client))
            self.assertGreater(hit[0][0] - game_on[0], 60.0 - 1.5)
            text = client.text()
            self.assertLess(text.find(time_limit), text.find(sudden_death))

        # Bravo's suicide leaves alpha ahead: two seconds of lead end the match.
        self.server.command("kill 1")
        self.assertTrue(self.server.wait_for("enter sudden death FragLeader timeout, player 0 is leader", 5),
                        self.diagnose(*both))
        leader_seen = time.monotonic()
        review = watcher.wait_state(GAMEREVIEW, 5)
        self.assertIsNotNone(review, self.diagnose(*both))
        self.assertAlmostEqual(review[0] - leader_seen, 2.0, delta=0.6)

        # The review pause, then the next game on the same map starts with its warmup.
        warmups = lambda: [s for s in list(watcher.states) if s[2] == WARMUP and s[0] > review[0]]
        deadline = time.monotonic() + 8
        while not warmups() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(warmups(), "%r\n%s" % (watcher.states, self.diagnose(*both)))
        self.assertAlmostEqual(warmups()[0][0] - review[0], 2.0, delta=1.0)
        # The next game is scheduled in the review and passes into warmup within one frame.
        self.assertIn((GAMEREVIEW, NEXTGAME), [(s[2], s[3]) for s in watcher.states])
        self.assertNotIn("serverMapRestart", self.server.text())
        self.assertEqual(self.server.text().count("client 0 connected."), 1)
        for client in both:
            self.assertTrue(client.running(), self.diagnose(client))


if __name__ == "__main__":
    unittest.main()
