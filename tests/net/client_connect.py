"""The built program as a client of the built server on 127.0.0.1: it joins and plays, leaves,
times out when the server dies, gives up after its challenge limit with no server, a reconnect typed
at the password prompt goes ahead, chat too long to send is refused without ending the client, and a
refused demo leaves the server cleanly, and a map the client cannot load takes it off the server."""

import os
import re
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server, free_udp_port, lang_text
from test_addon_map import loose_pak_home

SNAPSHOT_SENT = re.compile(r"sending snapshot to client 0: gameInitId = -?\d+, gameFrame = (\d+), gameTime = (\d+)")
SNAPSHOT_READ = re.compile(r"received snapshot, gameInitId = -?\d+, gameFrame = (\d+), gameTime = (\d+)")


class ClientCase(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def start_server(self, *extra):
        server = Server(PROGRAM, extra=extra)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        return server

    def start_client(self, port, *extra):
        client = ClientProgram(PROGRAM, list(extra) + ["+connect", "127.0.0.1:%d" % port])
        self.addCleanup(client.close)
        return client


class GuidTest(ClientCase):
    def test_the_client_sends_its_own_guid_and_a_ban_holds_it(self):
        server = self.start_server()
        client = self.start_client(server.port)
        self.assertTrue(server.wait_for("client 0 connected.", 60), server.text()[-3000:] + client.text()[-2000:])
        client.command("com_guid")
        self.assertTrue(client.wait_for('"com_guid" is:"', 10), client.text()[-2000:])
        guid = re.search(r'"com_guid" is:"([^"]*)"', client.text()).group(1)
        self.assertRegex(guid, r"^[A-Z0-9]{11}$")

        # A ban names the GUID, not the address, and is on disk at once.
        server.command("kick 0 ban")
        found = []
        deadline = time.monotonic() + 10
        while not found and time.monotonic() < deadline:
            found = [os.path.join(folder, "banlist.txt") for folder, _, files in os.walk(server.home.name)
                     if "banlist.txt" in files]
            time.sleep(0.1)
        self.assertEqual(len(found), 1, server.text()[-2000:])
        time.sleep(0.3)
        with open(found[0], "rb") as f:
            data = f.read()
        self.assertIn(guid.encode(), data)
        self.assertNotIn(b"ip:", data)
        self.assertNotIn("has no GUID", server.text())


class JoinTest(ClientCase):
    def test_a_client_joins_plays_and_leaves(self):
        # Developer prints on, so that a field the bit messages cannot hold would be warned of.
        server = self.start_server("+set", "net_verbose", "2", "+set", "developer", "1")
        client = self.start_client(server.port, "+set", "net_verbose", "2", "+set", "developer", "1")
        where = "localhost:%d" % server.port
        for needle in ("Sending challenge to " + where, "received challenge response 0x",
                       "received connect response from " + where, "received first snapshot, gameInitId = "):
            self.assertTrue(client.wait_for(needle, 30), needle + "\n" + client.text()[-3000:])
        self.assertIn("received challenge response 0x", client.text())
        self.assertRegex(client.text(), r"received challenge response 0x[0-9a-f]+ from " + where)
        self.assertTrue(server.wait_for("client 0 connected.", 5))

        # Played until the client has read nine seconds of the game, and the server sent past
        # nine seconds of it.
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            served = SNAPSHOT_SENT.findall(server.text())
            read = SNAPSHOT_READ.findall(client.text())
            if served and read and int(served[-1][1]) > 9000 and int(read[-1][1]) - int(read[0][1]) >= 9000:
                break
            time.sleep(0.1)
        # The client's last read, taken after the server's: it reads what was sent before.
        read = SNAPSHOT_READ.findall(client.text())
        self.assertTrue(served and read, client.text()[-2000:])
        server_time = int(served[-1][1])
        client_time = int(read[-1][1])
        self.assertGreater(server_time, 9000)
        self.assertLessEqual(abs(client_time - server_time), 1000, (client_time, server_time))
        # Connected, it became a client and opened its window, after the connect and before leaving.
        client_text = client.text()
        self.assertIn("--------------- R_InitOpenGL ----------------", client_text)
        self.assertLess(client_text.find("Sending challenge to " + where),
                        client_text.find("--------------- R_InitOpenGL ----------------"))
        self.assertIn("using ARB2 renderSystem", client_text)
        # The client read every player record as written and predicted its own player meanwhile.
        for text in (server.text(), client.text()):
            self.assertNotIn("value overflow", text)
            self.assertNotIn("out of sync", text)

        client.command("disconnect")
        self.assertTrue(server.wait_for("client 0 " + lang_text("#str_107138"), 10), server.text()[-2000:])
        self.assertTrue(client.running())


class SilenceTest(ClientCase):
    def test_a_killed_server_times_the_client_out(self):
        server = self.start_server()
        client = self.start_client(server.port, "+set", "net_verbose", "1", "+set", "net_clientServerTimeout", "3")
        self.assertTrue(client.wait_for("received first snapshot", 30), client.text()[-3000:])
        self.assertTrue(client.settled(), client.text()[-3000:])
        # Killed outright: a server that stops cleanly tells its clients first.
        server.proc.kill()
        server.proc.wait()
        killed = time.monotonic()
        self.assertTrue(client.wait_for(lang_text("#str_104328"), 10), client.text()[-2000:])
        waited = client.timed_lines(lang_text("#str_104328"))[0][0] - killed
        self.assertGreater(waited, 2.5)
        self.assertLess(waited, 5.0)
        self.assertTrue(client.running())

    def test_the_challenge_limit_ends_the_attempt(self):
        client = self.start_client(free_udp_port(), "+set", "net_challengeLimit", "3")
        self.assertTrue(client.wait_for(lang_text("#str_107655"), 15), client.text()[-2000:])
        # A negative check: no challenge is sent after the limit within the pause.
        time.sleep(2.0)
        sent = client.timed_lines("Sending challenge to")
        self.assertEqual(len(sent), 3, client.text()[-2000:])
        # A second of the client's clock apart. That clock advances at most 100 ms per update, so on
        # a loaded machine whose client frames run longer the second stretches; it never shrinks.
        for (a, _), (b, _) in zip(sent, sent[1:]):
            self.assertTrue(0.7 <= b - a <= 2.5, (a, b))
        limit = client.timed_lines(lang_text("#str_107655"))[0][0]
        self.assertTrue(0.7 <= limit - sent[-1][0] <= 2.5, (sent[-1][0], limit))
        self.assertTrue(client.running())


class PasswordPromptTest(ClientCase):
    def test_a_reconnect_typed_at_the_prompt_joins_with_the_new_password(self):
        server = self.start_server("+set", "si_usePass", "1", "+set", "g_password", "hunter2")
        client = self.start_client(server.port, "+set", "password", "wrong")
        self.assertTrue(server.wait_for("invalid password", 40), server.text()[-2000:])
        self.assertTrue(client.wait_for(lang_text("#str_104321"), 20), client.text()[-2000:])
        self.assertTrue(client.settled(), client.text()[-2000:])
        client.command("set password hunter2")
        client.command("reconnect")
        # The prompt closes for the new attempt; cancelling it must not end that attempt too.
        self.assertTrue(server.wait_for("client 0 connected.", 40), server.text()[-2000:] + client.text()[-2000:])
        self.assertEqual(server.text().count("invalid password"), 1, server.text()[-2000:])
        self.assertTrue(client.running())


class ChatTest(ClientCase):
    def test_chat_too_long_for_its_message_is_refused_and_the_client_plays_on(self):
        server = self.start_server()
        client = self.start_client(server.port, "+set", "ui_name", "Talker", "+set", "net_verbose", "1")
        self.assertTrue(server.wait_for("client 0 connected.", 60), server.text()[-3000:] + client.text()[-2000:])
        self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
        # The server reads 127 characters of a text: those go whole, one more is refused at the
        # client rather than cut at the server.
        for length, sent in ((127, True), (128, False)):
            with self.subTest(length=length):
                mark = len(client.text())
                text = "B" * (length - 1) + str(int(sent))
                client.command("say " + text)
                if sent:
                    self.assertTrue(server.wait_for("Talker: " + text + "\n", 20), server.text()[-2000:])
                else:
                    self.assertTrue(client.wait_for("say: the text is too long to send", 20), client.text()[-2000:])
                self.assertNotIn("Fatal Error", client.text()[mark:])
        client.command("say still here")
        self.assertTrue(server.wait_for("Talker: still here", 20), server.text()[-2000:] + client.text()[-2000:])
        self.assertTrue(client.running())


class DemoRefusalTest(ClientCase):
    def test_a_refused_demo_leaves_the_server_without_an_error(self):
        server = self.start_server()
        client = self.start_client(server.port, "+set", "net_verbose", "1")
        self.assertTrue(server.wait_for("client 0 connected.", 60), server.text()[-3000:] + client.text()[-2000:])
        self.assertTrue(client.wait_for("received first snapshot", 60), client.text()[-2000:])
        junk = os.path.join(client.home.name, "junk.ndmo86")
        with open(junk, "wb") as f:
            f.write(b"not a demo at all, only text" * 8)
        client.command("playNetDemo " + junk)
        self.assertTrue(client.wait_for("expected DEMO_IDENT", 20), client.text()[-2000:])
        # The playback halts the session before it reads the header: the server hears the leave,
        # and no snapshot reaches a game that has no map any more.
        self.assertTrue(server.wait_for("client 0 disconnected", 10), server.text()[-2000:])
        # A negative check: no snapshot is applied within the pause.
        time.sleep(3.0)
        self.assertFalse("couldn't apply snapshot" in client.text(), client.text()[-1500:])
        self.assertTrue(client.running())



class MissingMapTest(ClientCase):
    def test_a_map_the_client_cannot_load_takes_it_off_the_server(self):
        # The server's map is in a pak of its own home; the client has no such map.
        server = Server(PROGRAM, home=loose_pak_home("orvan_missing_map_server_"), map_name="mp/loosemap")
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = self.start_client(server.port)
        diagnose = lambda: server.text()[-2000:] + "\n----\n" + client.text()[-2000:]
        self.assertTrue(client.wait_for("couldn't load maps/mp/loosemap", 60), diagnose())
        # The client leaves at once, as after any error that ends its map, and tells the player
        # why over its menu: it takes no snapshot for the world it does not have.
        self.assertTrue(server.wait_for("client 0 disconnected", 20), diagnose())
        # The box's text, a line of its own on the console.
        self.assertTrue(client.wait_for("\ncouldn't load maps/mp/loosemap\n", 20), diagnose())
        self.assertTrue(client.running(), diagnose())
        self.assertNotIn("Fatal Error", client.text())


if __name__ == "__main__":
    unittest.main()
