"""A deathmatch server with its relay on 127.0.0.1: a viewer that connects to the relay gets the
match as an entering client does, the player states (message 16) listing the server's player,
the relay's settings (message 8) and the match state (message 21), in that order."""

import time
import unittest

from orvan_client import SERVER_REL_GAME, Client, Connection
from test_relay import RelayCase

GAMEMSG_SERVER_INFO = 8
GAMEMSG_PLAYER_STATES = 16
GAMEMSG_MATCH_STATE = 21
PLAYER_STATES_END = 32
WARMUP = 1


def game_messages(conn):
    """(number, reader past the number) of every game message the viewer received."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 24:
            continue
        r.read_u8()      # the relay's header: from the server ...
        r.read_bits(8)   # ... for every viewer
        out.append((r.read_u8(), r))
    return out


class MatchRelay(RelayCase):
    extra = RelayCase.extra + ("+set", "si_gameType", "DM")

    def test_a_viewer_gets_the_players_the_settings_and_the_match_state(self):
        player_client = Client(self.server.port)
        self.addCleanup(player_client.close)
        player = Connection(player_client, 3201, self.checksum)
        self.assertEqual(player.handshake()[0], "connectResponse")
        self.assertTrue(player.pump(5, until=lambda: len(player.snapshots) >= 2))

        viewer = self.viewer(3202)
        self.watch(viewer)
        stop = time.monotonic() + 3
        wanted = {GAMEMSG_PLAYER_STATES, GAMEMSG_SERVER_INFO, GAMEMSG_MATCH_STATE}
        while time.monotonic() < stop and not wanted <= {n for n, _ in game_messages(viewer)}:
            viewer.pump(0.05)
            player.pump(0.05)
        messages = game_messages(viewer)
        numbers = [n for n, _ in messages if n in wanted]
        self.assertEqual(numbers[:3], [GAMEMSG_PLAYER_STATES, GAMEMSG_SERVER_INFO, GAMEMSG_MATCH_STATE],
                         self.server.text()[-2000:])

        # The viewer is nobody's client: the server's player is listed.
        states = next(r for n, r in messages if n == GAMEMSG_PLAYER_STATES)
        states.read_i32()
        listed = []
        for _ in range(33):
            client = states.read_bits(-16)
            if client == PLAYER_STATES_END:
                break
            listed.append(client)
            states.read_bits(16)
            states.read_bits(4)
            states.read_bits(1)
        self.assertEqual(listed, [player.client_num])
        # The relay's own settings: a match relayed.
        info = next(r for n, r in messages if n == GAMEMSG_SERVER_INFO).read_dict()
        self.assertEqual(info.get("si_tv"), "1")
        self.assertEqual(info.get("si_gameType"), "DM")
        match = next(r for n, r in messages if n == GAMEMSG_MATCH_STATE)
        match.read_u8()
        self.assertEqual(match.read_u8(), WARMUP)


if __name__ == "__main__":
    unittest.main()
