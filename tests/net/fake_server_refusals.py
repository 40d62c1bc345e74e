"""The built program as a client of a fake server: game folders it must not take, client numbers
outside the slots, variables a server may not set, the user commands it packs, the user-info
requests it repeats, and its out-of-band answers (remote console, info, master lists)."""

import time
import unittest

from fake_server import (PROGRAM, ClientProgram, FakeServer, info_response, reliable,
                         snapshot_message)
from orvan_client import BitWriter, oob


class FakeServerCase(unittest.TestCase):
    def setUp(self):
        import os
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.server = FakeServer()
        self.addCleanup(self.server.close)

    def start_client(self, *extra, connect=True):
        args = ["+set", "developer", "1"] + list(extra)
        if connect:
            args += ["+connect", "127.0.0.1:%d" % self.server.port]
        client = ClientProgram(PROGRAM, args)
        self.addCleanup(client.close)
        return client

    def in_game(self, client):
        """Handshake, then a first snapshot: the client is in the game."""
        self.assertTrue(self.server.handshake(), client.text()[-2000:])
        self.assertTrue(client.wait_for("received connect response", 20), client.text()[-2000:])
        start = time.monotonic()

        def snapshot():
            frame = 100 + int((time.monotonic() - start) * 1000) // 16
            self.sequence += 1
            return snapshot_message(self.sequence, frame, frame * 16)
        self.sequence = 0
        self.snapshot = snapshot
        self.server.pump(1.0, unreliable=snapshot)


class GameFolderTest(FakeServerCase):
    def test_a_different_mod_reloads_and_reconnects(self):
        client = self.start_client()
        self.assertTrue(self.server.wait_command("challenge", 20), client.text()[-2000:])
        self.server.challenge_response("x", "y")
        self.assertTrue(client.wait_for("The server is running a different mod (x-y). Restarting..", 10))
        # After the reload the client asks again.
        self.assertTrue(self.server.wait_command("challenge", 30), client.text()[-3000:])
        self.assertIn("ReloadEngine start", client.text())

    def test_a_folder_that_is_a_path_ends_the_attempt_without_a_reload(self):
        client = self.start_client()
        self.assertTrue(self.server.wait_command("challenge", 20), client.text()[-2000:])
        self.server.challenge_response("", "../x")
        self.assertTrue(client.wait_for("not a plain folder name", 10), client.text()[-2000:])
        # No further challenge: the attempt is over.
        self.assertFalse(self.server.wait_command("challenge", 2.5))
        self.assertNotIn("ReloadEngine", client.text())
        self.assertNotIn("different mod", client.text())


class ClientNumberTest(FakeServerCase):
    def test_a_connect_answer_outside_the_slots_disconnects(self):
        client = self.start_client()
        self.assertTrue(self.server.wait_command("challenge", 20))
        self.server.challenge_response()
        self.assertTrue(self.server.wait_command("connect", 10))
        self.server.connect_response(client_num=40)
        self.assertTrue(client.wait_for("connect response with client number 40", 10), client.text()[-2000:])
        self.assertNotIn("received connect response", client.text())
        # Nothing further comes: no connect repeat and no connected-mode packet.
        self.server.channel = None
        self.assertFalse(self.server.wait_command("connect", 2.0))

    def test_messages_naming_client_40_are_dropped(self):
        client = self.start_client()
        self.in_game(client)
        self.assertIn("received connect response", client.text())

        def user_info(w):
            w.write_u8(40)
            w.write_bits(0, 1)
            w.write_i32(0)
            w.write_dict((("ui_name", "ghost"),))

        def drop(w):
            w.write_i32(40)
            w.write_string("gone")

        def guids(w):
            w.write_u8(40)
            w.write_string("GHOSTGUID00")

        self.server.send(self.snapshot(), [reliable(2, user_info), reliable(4, drop), reliable(8, guids)])
        self.server.pump(1.0, unreliable=self.snapshot)
        text = client.text()
        for needle in ("user info for client 40 dropped", "drop notice for client 40 dropped",
                       "GUID list naming client 40 dropped"):
            self.assertIn(needle, text)
        self.assertNotIn("client 40 gone", text)
        # Still connected: the client goes on sending.
        before = len(self.server.received)
        self.server.pump(1.0, unreliable=self.snapshot)
        self.assertGreater(len(self.server.received), before)
        self.assertTrue(client.running())


class RefusalTest(FakeServerCase):
    def test_a_full_server_keeps_the_client_asking_every_second(self):
        client = self.start_client()
        self.assertTrue(self.server.wait_command("challenge", 20))
        self.server.challenge_response()
        self.assertTrue(self.server.wait_command("connect", 10))
        self.server.send_to_peer(oob("print", ("i32", 3), ("i32", 2), ("str", "server is full")))
        self.assertTrue(client.wait_for("server is full", 5), client.text()[-2000:])
        asked = []
        deadline = time.monotonic() + 3.5
        while time.monotonic() < deadline:
            got = self.server.receive(deadline - time.monotonic())
            if got is not None and self.server.take(*got) == "connect":
                asked.append(time.monotonic())
        self.assertGreaterEqual(len(asked), 3)
        for a, b in zip(asked, asked[1:]):
            self.assertAlmostEqual(b - a, 1.0, delta=0.3)
        self.assertFalse(self.server.challenges[1:], "the attempt never starts over")


class SyncedVariablesTest(FakeServerCase):
    def test_only_variables_flagged_for_syncing_change(self):
        client = self.start_client()
        self.in_game(client)
        synced = reliable(3, lambda w: w.write_dict((("net_allowCheats", "1"), ("logFileName", "evil.log"),
                                                      ("si_name", "renamed"))))
        self.server.send(self.snapshot(), [synced])
        self.server.pump(0.5, unreliable=self.snapshot)
        client.command("net_allowCheats")
        client.command("logFileName")
        self.assertTrue(client.wait_for('"logFileName" is:', 10), client.text()[-2000:])
        self.assertTrue(client.wait_for('"net_allowCheats" is:', 10))
        text = client.text()
        self.assertIn('"net_allowCheats" is:"1"', text)
        self.assertIn('"logFileName" is:"qconsole.log"', text)
        self.assertIn('server may not set "logFileName"', text)


class UserCommandTest(FakeServerCase):
    def test_packing_two_with_backup_one_sends_three_commands_every_second_frame(self):
        client = self.start_client("+set", "net_clientUsercmdPacking", "2", "+set", "net_clientUsercmdBackup", "1")
        self.in_game(client)
        self.server.received.clear()
        self.server.pump(2.0, unreliable=self.snapshot)
        messages = self.server.user_cmd_messages()
        self.assertGreater(len(messages), 20, client.text()[-2000:])
        self.assertEqual({(count, packed) for _, _, count, packed in messages}, {(3, 1)})
        steps = [b[1] - a[1] for a, b in zip(messages, messages[1:])]
        # Two new frames per packet; a resynchronised clock may skip, but never repeats.
        self.assertGreater(steps.count(2), len(steps) * 3 // 4, steps)

    def test_a_player_whose_info_fails_its_checksum_is_asked_for_every_2000_ms(self):
        client = self.start_client()
        self.in_game(client)

        def bad_info(w):
            w.write_u8(5)
            w.write_bits(0, 1)
            w.write_i32(12345)
            w.write_dict((("ui_name", "five"),))

        self.server.reliable.clear()
        sent = time.monotonic()
        self.server.send(self.snapshot(), [reliable(2, bad_info)])
        self.server.pump(5.0, unreliable=self.snapshot)
        asks = [when - sent for when, data in self.server.reliable if data[:2] == bytes([6, 5])]
        self.assertGreaterEqual(len(asks), 3, client.text()[-2000:])
        self.assertLess(asks[0], 0.5)
        for a, b in zip(asks, asks[1:]):
            self.assertAlmostEqual(b - a, 2.0, delta=0.35)


class OutOfBandTest(FakeServerCase):
    def wait_oob(self, command, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            got = self.server.receive(deadline - time.monotonic())
            if got is not None:
                self.server.peer = got[1]
                if self.server.take(*got) == command:
                    return True
        return False

    def test_remote_console_replies_are_kept_10_s(self):
        client = self.start_client("+set", "net_clientRemoteConsoleAddress", "127.0.0.1:%d" % self.server.port,
                                   connect=False)
        for delay, text, kept in ((9.0, "reply after nine", True), (11.0, "reply after eleven", False)):
            client.command("rcon status")
            self.assertTrue(self.wait_oob("rcon"), client.text()[-2000:])
            time.sleep(delay)
            self.server.send_to_peer(oob("print", ("i32", 2), ("str", text)))
            if kept:
                self.assertTrue(client.wait_for(text, 5), client.text()[-2000:])
            else:
                self.assertTrue(client.wait_for("got message 'print' from bad source", 5))
                self.assertNotIn(text, client.text())

    def test_info_answers_and_master_lists(self):
        client = self.start_client("+set", "net_master0", "127.0.0.1:%d" % self.server.port, connect=False)
        client.command("serverInfo 127.0.0.1:%d" % self.server.port)
        self.assertTrue(self.wait_oob("getInfoVerbose"), client.text()[-2000:])
        # Command names are matched without case.
        old = info_response(0x00020055).replace(b"infoResponse", b"INFORESPONSE")
        self.server.send_to_peer(old)
        self.assertTrue(client.wait_for("ignored - protocol 2.85, expected 2.86", 5), client.text()[-2000:])
        self.server.send_to_peer(info_response())
        self.assertTrue(client.wait_for("server IP = ", 5))

        # The master's list goes to the browser, which queries the server (a loopback address
        # other than 127.0.0.1, so it shows as numbers) with its unsigned port.
        client.command("netScan")
        self.assertTrue(self.wait_oob("getServers"), client.text()[-2000:])
        w = BitWriter()
        w.write_s16(-1)
        w.write_string("servers")
        for octet in (127, 0, 0, 2):
            w.write_u8(octet)
        w.write_bits(40000, 16)
        self.server.send_to_peer(w.bytes())
        self.assertTrue(client.wait_for("Sending getInfo to 127.0.0.2:40000", 5), client.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
