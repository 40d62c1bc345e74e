"""A team deathmatch on mp/boxroom with three clients of the test in play: a vornak who asks to be
a marine mid-match is announced on his new team and goes to the spectators to respawn there, and a
marine who leaves the match leaves the same way: neither is a suicide, so no kill line is sent and
neither the player's nor his team's score falls."""

import unittest

from netcase import MatchCase
from orvan_client import CLIENT_REL_DISCONNECT, CLIENT_REL_USER_INFO, BitWriter
from test_match_team_dm import kill_lines


class TeamSwitch(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_gameType", "Team DM", "+set", "si_map", "mp/boxroom", "+set", "si_warmup", "0",
        "+set", "si_autoBalance", "0")
    server_timeout = 60

    def test_a_team_switch_and_a_leaver_are_no_suicides(self):
        alpha = self.join(6401, "alpha", "Marine")
        bravo = self.join(6402, "bravo", "Vornak")
        charlie = self.join(6403, "charlie", "Marine")
        players = [alpha, bravo, charlie]
        self.assertTrue(self.pump_all(players, 5, until=lambda: "bravo joined the Vornak team." in self.server.text()),
                        self.server.text()[-2000:])
        # Bravo spawned a marine before his user info came: that first switch is one too.
        self.pump_all(players, 2.0)

        # The next user info of bravo (its sequence number 1) asks for the other team.
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(1)
        w.write_dict([("ui_name", "bravo"), ("ui_team", "Marine"), ("ui_spectate", "Play")])
        bravo.channel.queue_reliable(w.bytes())
        self.assertTrue(self.pump_all(players, 5, until=lambda: "bravo joined the Marine team." in self.server.text()),
                        self.server.text()[-2000:])
        self.pump_all(players, 1.0)

        w = BitWriter()
        w.write_u8(CLIENT_REL_DISCONNECT)
        charlie.channel.queue_reliable(w.bytes())
        self.assertTrue(self.pump_all(players, 3, until=lambda: "charlie disconnected" in self.server.text()),
                        self.server.text()[-2000:])
        self.pump_all(players[:2], 1.0)
        self.assertEqual(kill_lines(alpha), [], self.server.text()[-2000:])
        self.assertEqual(kill_lines(bravo), [])


if __name__ == "__main__":
    unittest.main()
