"""Chat on a running team-deathmatch server with three clients: bravo's line reaches alpha under
bravo's user-info name; thirty lines bravo sends at once reach alpha as five to seven, and bravo
alone is told once that its lines were dropped; a team line reaches its team only."""

import os
import tempfile
import unittest

from netcase import MatchCase
from orvan_client import SERVER_REL_GAME, BitWriter

CLIENT_REL_GAME = 3
GAMEMSG_CHAT_LINE = 2
GAMEMSG_TEAM_CHAT_LINE = 3
LIMIT_NOTICE = "#str_300001"


def chat_lines(conn, number):
    """(name, text, suffix) of every chat message of that number the connection received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() >= 8 and r.read_u8() == number:
            out.append((r.read_string(), r.read_string(), r.read_string()))
    return out


MOD = "matchchat"
# The default map, declared for team games in a mod folder of the test's own.
MAP_DEF = """mapDef mp/boxroom
{
	"DM"		"1"
	"Team DM"	"1"
}
"""


class MatchChat(MatchCase):
    server_args = MatchCase.server_args + ("+set", "fs_game", MOD, "+set", "si_gameType", "Team DM")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_chat_")
        folder = os.path.join(home.name, "orvan", MOD, "def")
        os.makedirs(folder)
        with open(os.path.join(folder, "matchchat.def"), "w") as f:
            f.write(MAP_DEF)
        return home


    def say(self, conn, text, team=False):
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_TEAM_CHAT_LINE if team else GAMEMSG_CHAT_LINE)
        w.write_string("forged")
        w.write_string(text)
        w.write_string("")
        conn.channel.queue_reliable(w.bytes())


    def test_chat_flood_and_team_lines(self):
        alpha = self.join(5001, "alpha", "Marine")
        bravo = self.join(5002, "bravo", "Vornak")
        charlie = self.join(5003, "charlie", "Marine")
        everybody = [alpha, bravo, charlie]
        # The user info settles and the players leave the spectators.
        self.pump_all(everybody, 2.0)

        self.say(bravo, "hello bar")
        line = ("^0bravo^0", "hello bar", "")
        self.assertTrue(self.pump_all(everybody, 3, until=lambda: line in chat_lines(alpha, GAMEMSG_CHAT_LINE)),
                        "%r\n%s" % (chat_lines(alpha, GAMEMSG_CHAT_LINE), self.server.text()[-1500:]))

        # A flood: the budget of five lines and one more a second passes five to seven. The
        # line before has had its second to come back.
        self.pump_all(everybody, 1.5)
        for i in range(30):
            self.say(bravo, "flood %d" % i)
        self.pump_all(everybody, 2.5)
        passed = [t for n, t, _ in chat_lines(alpha, GAMEMSG_CHAT_LINE) if n == "^0bravo^0" and t.startswith("flood")]
        self.assertGreaterEqual(len(passed), 5, passed)
        self.assertLessEqual(len(passed), 7, passed)
        notices = [t for n, t, _ in chat_lines(bravo, GAMEMSG_CHAT_LINE) if n == "server"]
        self.assertEqual(notices, [LIMIT_NOTICE])
        self.assertNotIn(LIMIT_NOTICE, [t for n, t, _ in chat_lines(alpha, GAMEMSG_CHAT_LINE)])

        # A team line of the marines: alpha and charlie hear it, bravo does not.
        self.say(charlie, "marines only", team=True)
        team_line = ("^0charlie^0 (^c683Marine^0)", "^c683marines only", "")
        self.assertTrue(self.pump_all(everybody, 3,
                                      until=lambda: team_line in chat_lines(alpha, GAMEMSG_TEAM_CHAT_LINE)),
                        "%r\n%s" % (chat_lines(alpha, GAMEMSG_TEAM_CHAT_LINE), self.server.text()[-1500:]))
        self.pump_all(everybody, 1.0)
        self.assertIn(team_line, chat_lines(charlie, GAMEMSG_TEAM_CHAT_LINE))
        self.assertEqual(chat_lines(bravo, GAMEMSG_TEAM_CHAT_LINE), [])


if __name__ == "__main__":
    unittest.main()
