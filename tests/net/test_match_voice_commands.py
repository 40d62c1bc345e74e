"""Voice commands on a deathmatch server in play with its default data and two clients: alpha's
public command reaches bravo as the command's chat line under alpha's name and as a sound start
on alpha's player; a team command is a chat line only; a number past the commands gives
neither."""

import unittest

from netcase import MatchCase, game_messages
from orvan_client import BitWriter

CLIENT_REL_GAME = 3
GAMEMSG_CHAT_LINE = 2
GAMEMSG_TEAM_CHAT_LINE = 3
GAMEMSG_VOICE_CHAT = 15
GAMEMSG_ENTITY_EVENT = 18
EVENT_STARTSOUNDSHADER = 0
ENTITY_NUMBER_MASK = (1 << 12) - 1


def chat_texts(conn):
    """(number, name, text) of every chat line the connection received."""
    out = []
    for number in (GAMEMSG_CHAT_LINE, GAMEMSG_TEAM_CHAT_LINE):
        for r in game_messages(conn, number):
            out.append((number, r.read_string(), r.read_string()))
    return out


def sound_starts(conn, entity_number):
    """Every sound start the connection was sent for that entity."""
    out = []
    for r in game_messages(conn, GAMEMSG_ENTITY_EVENT):
        spawn_id = r.read_u32()
        if (spawn_id & ENTITY_NUMBER_MASK) == entity_number and r.read_u8() == EVENT_STARTSOUNDSHADER:
            out.append(spawn_id)
    return out


class MatchVoiceCommands(MatchCase):
    # In play at once: a countdown would keep the commands quiet.
    server_args = MatchCase.server_args + ("+set", "si_warmup", "0")

    def voice(self, conn, position, team):
        w = BitWriter()
        w.write_u8(CLIENT_REL_GAME)
        w.write_u8(GAMEMSG_VOICE_CHAT)
        w.write_bits(position, 32)
        w.write_bits(1 if team else 0, 1)
        conn.channel.queue_reliable(w.bytes())

    def test_a_voice_command_is_heard_and_read_by_the_others(self):
        alpha = self.join(7101, "alpha")
        bravo = self.join(7102, "bravo")
        both = [alpha, bravo]
        self.pump_all(both, 2.0)

        # The first "snd_voc_" key of the default player is the affirmative.
        self.voice(alpha, 0, team=False)
        line = (GAMEMSG_CHAT_LINE, "^0alpha^0", "Affirmative!")
        self.assertTrue(self.pump_all(both, 3, until=lambda: line in chat_texts(bravo) and
                                      sound_starts(bravo, alpha.client_num)),
                        "%r %r\n%s" % (chat_texts(bravo), sound_starts(bravo, alpha.client_num),
                                       self.server.text()[-1500:]))
        self.assertEqual(len(sound_starts(bravo, alpha.client_num)), 1)

        # A team command in deathmatch: a team line and no sound; a number past the four
        # commands: nothing at all.
        self.voice(alpha, 2, team=True)
        self.voice(alpha, 4, team=False)
        team_line = (GAMEMSG_TEAM_CHAT_LINE, "^0alpha^0 (^c683Marine^0)", "^c683I need backup!")
        self.assertTrue(self.pump_all(both, 3, until=lambda: team_line in chat_texts(bravo)),
                        "%r\n%s" % (chat_texts(bravo), self.server.text()[-1500:]))
        self.pump_all(both, 1.0)
        self.assertEqual(len(sound_starts(bravo, alpha.client_num)), 1)
        self.assertEqual(len(chat_texts(bravo)), 2, chat_texts(bravo))


if __name__ == "__main__":
    unittest.main()
