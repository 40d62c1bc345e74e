"""A deathmatch server with its relay on 127.0.0.1: a viewer that connects to the relay gets the
match as an entering client does, the player states (message 16) listing the server's player,
the relay's settings (message 8) and the match state (message 21), in that order. A viewer that
follows a player is sent that player's hitscans, and the built program as a viewer draws the
match."""

import struct
import time
import unittest

from fightcase import FightCase, Fighter
from netcase import PROGRAM, ConnectCase
from orvan_client import SERVER_REL_ENTER_GAME, SERVER_REL_GAME, Client, Connection, free_udp_port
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


UNRELIABLE_HEADER_AREAS = 1
UNRELIABLE_HITSCAN = 2
MACHINEGUN_SLOT = 1


def queued_messages(snapshot):
    """The unreliable messages a snapshot carried, each as its bytes (header included)."""
    data, out, at = snapshot["unreliable"], [], 0
    while at + 2 <= len(data):
        length = struct.unpack_from("<H", data, at)[0]
        out.append(data[at + 2:at + 2 + length])
        at += 2 + length
    return out


class FollowingViewerSeesTheShots(FightCase):
    """A server that relays its match: a viewer following the shooter gets each hitscan behind
    the areas header, as the shooter's own view gets it."""
    relay_port = free_udp_port()
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "net_spawnRepeater", "1",
                                             "+set", "net_repeaterPort", str(relay_port),
                                             "+set", "ri_maxViewers", "2")
    server_timeout = 120

    def test_a_viewer_following_the_shooter_gets_its_hitscans(self):
        self.assertTrue(self.server.wait_for("Repeater spawned on port %d." % self.relay_port, 30),
                        self.server.text()[-2000:])
        a, b, both = self.armed_and_facing((5801, 5802), MACHINEGUN_SLOT)
        viewer_client = Client(self.relay_port)
        self.addCleanup(viewer_client.close)
        viewer = Connection(viewer_client, 5803, self.checksum)
        answer = viewer.handshake()
        self.assertIsNotNone(answer, "no answer from the relay")
        self.assertEqual(answer[0], "connectResponse", answer)
        self.assertTrue(viewer.pump(10, until=lambda: viewer.reliables(SERVER_REL_ENTER_GAME) and
                                    len(viewer.snapshots) >= 2), self.server.text()[-2000:])

        def follow():
            frame = viewer.snapshots[-1]["gameFrame"] if viewer.snapshots else 0
            return viewer.viewpoint(frame, follow=a.conn.client_num)

        def hitscans():
            return [m for snap in viewer.snapshots for m in queued_messages(snap)
                    if len(m) > 9 and m[0] == UNRELIABLE_HEADER_AREAS and m[9] == UNRELIABLE_HITSCAN]

        # The viewer says whom it follows before the shooting starts.
        for _ in range(10):
            viewer.pump(0.05, body=follow)
            self.drive(both, 0.05)
        first = len(viewer.snapshots)

        def fired():
            viewer.pump(0.02, body=follow)
            return bool(hitscans())

        self.assertTrue(self.fire(a, both, 15, fired),
                        "no hitscan reached the viewer in %d snapshots:\n%s" %
                        (len(viewer.snapshots) - first, self.server.text()[-2000:]))
        shot = hitscans()[0]
        # The shot's owner (6 bits after the definition's 32-bit index) is the followed player.
        owner = (shot[10 + 4] & 0x3F)
        self.assertEqual(owner, a.conn.client_num)


class ProgramViewerDrawsTheMatch(RelayCase):
    """The built program watching through the relay draws the room, not a black screen."""

    def test_the_viewers_screenshot_shows_the_room(self):
        from fake_server import ClientProgram
        from test_client_screenshot import band_colours, take_screenshot
        viewer = ClientProgram(PROGRAM, ["+set", "net_verbose", "1",
                                         "+connect", "127.0.0.1:%d" % self.server.relay_port], timeout=200)
        self.addCleanup(viewer.close)
        self.assertTrue(viewer.wait_for("received first snapshot", 60), viewer.text()[-3000:])
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            start = len(self.server.text())
            self.server.command("listViewers")
            time.sleep(0.3)
            if " 0  in game   " in self.server.text()[start:]:
                break
        # The first frames after the snapshot may still be the load's: the shot is taken again
        # (a few times at most) until a frame of the match is drawn.
        for number in range(1, 6):
            data = take_screenshot(self, viewer, number)
            whole = band_colours(data, 640, 480, 0, 480)
            if whole.most_common(1)[0][1] < 640 * 480 * 6 // 10:
                break
            time.sleep(1.0)
        self.assertEqual(len(data), 18 + 640 * 480 * 3)
        self.assertLess(whole.most_common(1)[0][1], 640 * 480 * 6 // 10, whole.most_common(3))
        room = band_colours(data, 640, 480, 40, 180)
        brightness = [max(c) for c in room]
        self.assertGreaterEqual(max(brightness) - min(brightness), 64, room.most_common(5))
        viewer.command("disconnect")


if __name__ == "__main__":
    unittest.main()
