"""A flag whose carrier dies or turns spectator goes home: in "CTF" on mp/twobases a marine takes
the Vornak flag (his team score 1) and kills himself by the flag's base (the suicide costs that
point); the flag lies dropped with no carrier, and a Vornak who walks over it returns it (his team
score 2). Taken and dropped once more, with nobody near it, it goes home by itself some 30 s
later. A carrier who asks to watch instead drops the flag as one who dies does (it is not lost
with him). Each step is read from the match state messages the clients receive."""

import time
import unittest

import test_lightning_fight as fight
from netcase import MatchCase, game_messages
from orvan_client import CLIENT_REL_USER_INFO, BitWriter

RUN = 0x02
ATTACK = 0x01
GAMEMSG_KILL_SELF = 5
GAMEMSG_MATCH_STATE = 21
AT_BASE, DROPPED, TAKEN = 0, 1, 2
NO_CARRIER = 255


def command(forward=0, buttons=0):
    # (buttons, forward, right, up, pitch, yaw, roll)
    return (buttons, forward, 0, 0, 0, 0, 0)


def strafe(right):
    return (RUN, 0, right, 0, 0, 0, 0)


def flag_history(conn, team):
    """(state, carrier) of the team's flag after each match state message that carried it."""
    out = []
    for r in game_messages(conn, GAMEMSG_MATCH_STATE):
        r.read_u8()  # game type
        r.read_u8()  # state
        r.read_u8()  # next state
        r.read_bits(32)
        while r.bits_left() >= 8:
            tag = r.read_u8()
            if tag in (0, 1):
                status = (r.read_u8(), r.read_u8())
                if tag == team:
                    out.append(status)
            else:
                r.read_u8()
    return out


def flag_of(conn, team):
    history = flag_history(conn, team)
    return history[-1] if history else (AT_BASE, NO_CARRIER)


def game_time(conn):
    """The game time of the newest snapshot the connection holds (ms), None before one came."""
    return conn.snapshots[-1]["gameTime"] if conn.snapshots else None


def team_frags(conn, client=None):
    """The team points of a client (the connection's own by default) as the connection holds them."""
    client = conn.client_num if client is None else client
    if not conn.match or client not in conn.match["players"]:
        return None
    return conn.match["players"][client]["teamFrags"]


class FlagCase(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "CTF", "+set", "si_map", "mp/twobases", "+set", "si_warmup", "0",
        "+set", "si_captureLimit", "5")
    server_timeout = 150

    def steer(self, moving, cmd, others, seconds, until):
        """moving sends cmd, every other connection stands, for seconds of the server's game time
        (a loaded server runs fewer frames a second than the wall clock; that allows four times as
        long and 20 s more); True once until holds."""
        start = game_time(moving)
        deadline = time.monotonic() + 4.0 * seconds + 20.0
        while time.monotonic() < deadline:
            for conn, c in [(moving, cmd)] + [(o, command()) for o in others]:
                frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
                conn.send(conn.usercmds(frame + 12, [c] * 12))
                conn.pump(0.02, send_every=None)
            if until():
                return True
            if start is None:
                start = game_time(moving)
            elif game_time(moving) - start >= 1000.0 * seconds:
                return False
        return False

    def take_and_die(self, alpha, others):
        """alpha runs from his base to the Vornak flag, takes it and dies there."""
        self.assertTrue(self.steer(alpha, command(127, RUN), others, 14.0,
                                   lambda: flag_of(alpha, 1) == (TAKEN, alpha.client_num)),
                        "%r\n%s" % (flag_history(alpha, 1), self.server.text()[-2000:]))
        # The take is worth a team point; the suicide costs one.
        self.assertTrue(self.steer(alpha, command(), others, 2.0, lambda: team_frags(alpha) == 1),
                        alpha.match)
        self.game_message(alpha, ("u8", GAMEMSG_KILL_SELF))
        self.assertTrue(self.steer(alpha, command(), others, 3.0,
                                   lambda: flag_of(alpha, 1) == (DROPPED, NO_CARRIER)),
                        "%r\n%s" % (flag_history(alpha, 1), self.server.text()[-2000:]))
        self.died = game_time(alpha)



class FlagReturn(FlagCase):
    def test_a_dropped_flag_goes_home_by_touch_and_by_time(self):
        alpha = self.join(5321, "alpha", "Marine")
        # bravo's own records are read against his first one, held from before he enters.
        bravo = fight.Fighter(self, self.connection(5322, client=self.new_client()))
        bravo_conn = bravo.conn
        self.enter(bravo_conn)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "bravo"), ("ui_team", "Vornak"), ("ui_spectate", "Play")])
        bravo_conn.channel.queue_reliable(w.bytes())
        self.assertTrue(self.steer(alpha, command(), [bravo_conn], 5.0,
                                   lambda: "bravo joined the Vornak team." in self.server.text()),
                        self.server.text()[-2000:])
        self.steer(alpha, command(), [bravo_conn], 1.0, lambda: False)

        self.take_and_die(alpha, [bravo_conn])

        # bravo faces the marine base: down the axis and back along each side covers where the
        # flag fell.
        def at(test):
            return lambda: test(fight.origin_of(bravo.latest()))

        def returned():
            return flag_of(bravo_conn, 1) == (AT_BASE, NO_CARRIER)

        legs = [(command(127, RUN), lambda o: o[0] < 540),
                (strafe(127), lambda o: o[1] > 40),
                (command(-127, RUN), lambda o: o[0] > 740),
                (strafe(-127), lambda o: o[1] < -40),
                (command(127, RUN), lambda o: o[0] < 540)]
        for cmd, test in legs:
            if returned():
                break
            self.steer(bravo_conn, cmd, [alpha], 8.0, lambda: returned() or at(test)())
            self.steer(bravo_conn, command(), [alpha], 0.3, returned)
        self.assertTrue(returned(), "%r\n%s" % (flag_history(bravo_conn, 1), self.server.text()[-2000:]))
        self.steer(bravo_conn, command(), [alpha], 0.5, lambda: False)
        self.assertEqual(team_frags(alpha, bravo_conn.client_num), 2)
        self.assertEqual(team_frags(alpha), 0)
        self.assertEqual(alpha.match["teamScore"], [0, 0])

        # bravo watches from now on (a spectator touches nothing); alpha respawns and goes again.
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(1)
        w.write_dict([("ui_name", "bravo"), ("ui_team", "Vornak"), ("ui_spectate", "Spectate")])
        bravo_conn.channel.queue_reliable(w.bytes())
        # A press respawns him once his body has lain its seconds of game time (three at most),
        # however soon bravo took the flag home: he holds it until four have passed.
        self.steer(alpha, command(0, ATTACK), [bravo_conn], 10.0, lambda: game_time(alpha) - self.died > 4000)
        self.steer(alpha, command(), [bravo_conn], 1.5, lambda: False)
        self.take_and_die(alpha, [bravo_conn])
        dropped = game_time(alpha)
        self.assertTrue(self.steer(alpha, command(), [bravo_conn], 40.0,
                                   lambda: flag_of(alpha, 1) == (AT_BASE, NO_CARRIER)),
                        "%r\n%s" % (flag_history(alpha, 1), self.server.text()[-2000:]))
        # Some 30 s of the match's time after the drop was seen.
        self.assertGreater(game_time(alpha) - dropped, 27000)
        self.assertEqual(alpha.match["teamScore"], [0, 0])
        # By time, not by bravo: his points are those of the first return.
        self.assertEqual(team_frags(alpha, bravo_conn.client_num), 2)
        self.assertNotIn("ERROR", self.server.text())


class FlagOfASpectator(FlagCase):
    def test_a_carrier_who_turns_spectator_drops_the_flag(self):
        alpha = self.join(5331, "alpha", "Marine")
        self.assertTrue(self.steer(alpha, command(), [], 5.0,
                                   lambda: "alpha joined the Marine team." in self.server.text()),
                        self.server.text()[-2000:])
        self.steer(alpha, command(), [], 1.0, lambda: False)
        self.assertTrue(self.steer(alpha, command(127, RUN), [], 14.0,
                                   lambda: flag_of(alpha, 1) == (TAKEN, alpha.client_num)),
                        "%r\n%s" % (flag_history(alpha, 1), self.server.text()[-2000:]))
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        # The join sent user info number 0.
        w.write_i32(1)
        w.write_dict([("ui_name", "alpha"), ("ui_team", "Marine"), ("ui_spectate", "Spectate")])
        alpha.channel.queue_reliable(w.bytes())
        # Before the mend the flag went with him: still carried by a spectator, never to return.
        self.assertTrue(self.steer(alpha, command(), [], 3.0,
                                   lambda: flag_of(alpha, 1) == (DROPPED, NO_CARRIER)),
                        "%r\n%s" % (flag_history(alpha, 1), self.server.text()[-6000:]))
        self.assertNotIn("failed to drop", self.server.text())


if __name__ == "__main__":
    unittest.main()
