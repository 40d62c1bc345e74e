"""The program with a window serves a match and plays in it: its player is client 0, it draws
the lit room with the HUD, moves on its own input, and a client that joins is client 1 and sees
the host's player; the host leaving its game ends the server. With cheats allowed the host's test
commands spawn what the default data names for them."""

import os
import re
import time
import types
import unittest

from fake_server import PROGRAM, ClientProgram
from netcase import declaration_checksum
from orvan_client import (CLIENT_REL_USER_INFO, SERVER_REL_CLIENT_DROPPED, SERVER_REL_ENTER_GAME, SERVER_REL_USER_INFO,
                          BitWriter, Client, Connection, free_udp_port, parse_server_info)
from test_client_screenshot import band_colours, bright_pixels, shot_checked
from test_player_move import first_origin

SETTINGS = ["+set", "si_pure", "0", "+set", "si_gameType", "DM", "+set", "si_map", "mp/boxroom"]
HOST_NAME = "Hostess"


def present(snaps, number):
    return [number in s["entities"] for s in snaps]


class ListenServerTest(unittest.TestCase):
    def start_host(self, extra=()):
        port = free_udp_port()
        host = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "net_port", str(port),
                                      "+set", "ui_name", HOST_NAME] +
                             SETTINGS + list(extra) + ["+spawnServer"], timeout=240)
        self.addCleanup(host.close)
        self.assertTrue(host.wait_for("Server spawned on port %d." % port, 90), host.text()[-3000:])
        self.assertTrue(host.wait_for("msec to load mp/boxroom", 90), host.text()[-3000:])
        return host, port

    @staticmethod
    def lit_room_with_hud(data):
        room = band_colours(data, 640, 480, 40, 180)
        brightness = [max(c) for c in room]
        return (len(data) == 18 + 640 * 480 * 3 and len(room) >= 16 and max(brightness) - min(brightness) >= 64
                and bright_pixels(data, 640, 480, 240, 6, 400, 30) >= 20)

    def assert_lit_room_with_hud(self, client):
        """Not the black screen of a program without a player: the lit room, and the HUD's clock
        in white over its bar at the top, in one of the client's next screenshots (a loaded
        machine may take a while to bring its player in)."""
        data, _ = shot_checked(self, client, 1, lambda shot: self.assertTrue(self.lit_room_with_hud(shot)))
        self.assertEqual(len(data), 18 + 640 * 480 * 3)
        room = band_colours(data, 640, 480, 40, 180)
        brightness = [max(c) for c in room]
        self.assertGreaterEqual(len(room), 16, room.most_common(5))
        self.assertGreaterEqual(max(brightness) - min(brightness), 64, room.most_common(5))
        self.assertGreaterEqual(bright_pixels(data, 640, 480, 240, 6, 400, 30), 20)

    def listed_players(self, port, expected):
        """(slot, name) of each player the server lists in its info, asked again until the list is
        the one expected or a deadline passes: a host that draws on a loaded machine answers late."""
        asker = Client(port)
        self.addCleanup(asker.close)
        listed = None
        deadline = time.monotonic() + 60
        challenge = 5
        while time.monotonic() < deadline:
            answer = asker.get_info(challenge, timeout=3.0)
            if answer is not None:
                echoed = answer[1].read_u32()
                # A loaded host may answer an earlier ask after its time-out: that answer is passed by.
                self.assertIn(echoed, range(5, challenge + 1))
                if echoed != challenge:
                    continue
                listed = [(p["slot"], p["name"]) for p in parse_server_info(answer[1])["clients"]]
                if listed == expected:
                    break
            challenge += 1
        self.assertEqual(listed, expected)

    @staticmethod
    def left_out(snaps, number):
        """The last ten snapshots, at least, all leave the entity out: a player that came to rest
        is sent no more, however long it took a loaded host to get there."""
        return len(snaps) >= 10 and not any(present(snaps[-10:], number))

    def join(self, host, port):
        # The checksum probe reads the declarations with the host's settings and save path.
        probe = types.SimpleNamespace(settings=["+set", "net_ip", "127.0.0.1"] + SETTINGS,
                                      env=dict(os.environ, XDG_DATA_HOME=host.home.name))
        client = Client(port)
        self.addCleanup(client.close)
        conn = Connection(client, 7301, declaration_checksum(probe))
        answer = conn.handshake(timeout=5.0)
        self.assertIsNotNone(answer, host.text()[-2000:])
        self.assertEqual(answer[0], "connectResponse", answer)
        self.assertTrue(conn.pump(20, until=lambda: conn.reliables(SERVER_REL_ENTER_GAME) and
                                  len(conn.snapshots) >= 3), host.text()[-2000:])
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "Visitor"), ("ui_spectate", "Play")])
        conn.channel.queue_reliable(w.bytes())
        return conn

    def test_the_host_plays_and_a_joining_client_sees_it(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        host, port = self.start_host()

        self.assert_lit_room_with_hud(host)

        conn = self.join(host, port)
        self.assertEqual(conn.client_num, 1)
        # The client is told of the host's player and gets its record; the server lists both.
        self.assertTrue(any(r.read_u8() == 0 for r in conn.reliables(SERVER_REL_USER_INFO)))
        conn.pump(3.0)
        self.listed_players(port, [(0, HOST_NAME), (1, "Visitor")])
        first = next((s for s in conn.snapshots if 0 in s["entities"]), None)
        self.assertIsNotNone(first, "the host's player was never sent")
        self.assertIsNotNone(first_origin(first, 0), "the host's player is not at a spawn spot")

        # Standing, the host is left out of the snapshots; forward held, it is in nearly every one.
        start = len(conn.snapshots)
        conn.pump(30.0, until=lambda: self.left_out(conn.snapshots[start:], 0))
        standing = conn.snapshots[start:]
        self.assertTrue(self.left_out(standing, 0), present(standing, 0))
        host.command("DoButton + _forward")
        start = len(conn.snapshots)
        # A loaded host takes the button some frames after the command: the walk is counted from
        # the first snapshot that holds the host again, over at least 12 snapshots.
        self.assertTrue(conn.pump(30.0, until=lambda: any(present(conn.snapshots[start:], 0))),
                        host.text()[-2000:])
        start += present(conn.snapshots[start:], 0).index(True)
        conn.pump(0.8)
        conn.pump(20.0, until=lambda: len(conn.snapshots) - start >= 12)
        host.command("DoButton - _forward")
        moving = conn.snapshots[start:start + 12]
        self.assertEqual(len(moving), 12)
        self.assertGreaterEqual(sum(present(moving, 0)), 0.7 * len(moving), present(moving, 0))
        start = len(conn.snapshots)
        conn.pump(30.0, until=lambda: self.left_out(conn.snapshots[start:], 0))
        stopped = conn.snapshots[start:]
        self.assertTrue(self.left_out(stopped, 0), present(stopped, 0))

        # The host cannot be kicked off its own server.
        host.command("kick 0")
        self.assertTrue(host.wait_for("can't kick the host", 20), host.text()[-2000:])

        # Leaving its own game, the host ends the server: the visitor is dropped and the port
        # answers no more.
        host.command("disconnect")
        self.assertTrue(conn.pump(10, until=lambda: conn.reliables(SERVER_REL_CLIENT_DROPPED)), host.text()[-2000:])
        host.command("listClients")
        self.assertTrue(host.wait_for("server is not running", 20), host.text()[-2000:])
        asker = Client(port)
        self.addCleanup(asker.close)
        self.assertIsNone(asker.get_info(6, timeout=2.0), host.text()[-2000:])

    def test_the_hosts_test_commands_spawn_from_the_default_data(self):
        # With cheats allowed the host's player is ringed with idle marines, killed by the deadly
        # hurt damage and shown its model as a client model: each named by the default data.
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        host, _ = self.start_host(["+set", "net_allowCheats", "1", "+set", "developer", "1"])
        # "where" answers once the host's player is in the game.
        in_game = re.compile(r"^\(-?\d+\.\d\d -?\d+\.\d\d -?\d+\.\d\d\) ", re.M)
        deadline = time.monotonic() + 90
        while not in_game.search(host.text()) and time.monotonic() < deadline:
            host.command("where")
            host.settled()
        self.assertRegex(host.text(), in_game)

        host.command("evaluateMPPerformance 3")
        self.assertTrue(host.settled(), host.text()[-2000:])
        self.assertEqual(host.text().count("spawned entity 'hxAnimated_char_marine_"), 3, host.text()[-2000:])

        host.command("testDeath")
        self.assertTrue(host.wait_for("world killed %s" % HOST_NAME, 20), host.text()[-2000:])
        self.assertNotIn("Unknown damageDef", host.text())

        def client_models():
            start = len(host.text())
            host.command("listClientEntities")
            self.assertTrue(host.settled(), host.text()[-2000:])
            return host.text()[start:].count(": wzClientModel")
        before = client_models()
        host.command("testClientModel")
        self.assertEqual(client_models(), before + 1, host.text()[-2000:])

    def test_a_server_started_from_the_create_page_plays_its_host(self):
        # The menu's START runs the same listen server as "spawnServer": the host sees its room
        # and the HUD, not the black screen of a server without a player.
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        port = free_udp_port()
        host = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "net_port", str(port),
                                      "+set", "ui_name", HOST_NAME, "+set", "si_maxPlayers", "4",
                                      "+set", "gui_configServerRate", "5"] + SETTINGS, timeout=240)
        self.addCleanup(host.close)
        self.assertTrue(host.wait_for("Common Initialization Complete", 60), host.text()[-3000:])
        # Pauses kept: the create page opened at once after the start lists no maps, and it fills
        # its list a moment after it opens; nothing printed tells when.
        time.sleep(1.0)
        host.command("GuiEvent showCreate")
        time.sleep(1.0)
        host.command("GuiEvent startServer")
        self.assertTrue(host.wait_for("msec to load mp/", 90), host.text()[-3000:])
        self.assert_lit_room_with_hud(host)
        self.listed_players(port, [(0, HOST_NAME)])

    def test_a_second_program_joins_the_host_and_both_play(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        host, port = self.start_host()
        guest = ClientProgram(PROGRAM, ["+set", "ui_name", "Guest", "+connect", "127.0.0.1:%d" % port], timeout=240)
        self.addCleanup(guest.close)
        self.assertTrue(guest.wait_for("msec to load mp/boxroom", 90), guest.text()[-3000:])
        self.assertTrue(host.wait_for("client 1 connected.", 30), host.text()[-3000:])
        # Both in the match: the host in its own slot, the program that joined in the next.
        deadline = time.monotonic() + 30
        listed = ""
        while time.monotonic() < deadline:
            mark = len(host.text())
            host.command("listClients")
            self.assertTrue(host.settled(), host.text()[-3000:])
            listed = host.text()[mark:]
            if " 0  in game   %s" % HOST_NAME in listed and " 1  in game   Guest" in listed:
                break
            time.sleep(0.2)
        self.assertIn(" 0  in game   %s" % HOST_NAME, listed)
        self.assertIn(" 1  in game   Guest", listed)
        # The joined program draws the lit room with the HUD, as the host does.
        self.assert_lit_room_with_hud(guest)


if __name__ == "__main__":
    unittest.main()
