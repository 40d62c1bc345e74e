"""Out-of-band queries of a running server: info, challenges and the remote console."""

import time
import unittest

from netcase import ServerCase
from orvan_client import (PRINT_GAME_REFUSAL, PRINT_REMOTE_CONSOLE, PROTOCOL_VERSION, oob,
                          parse_print, parse_server_info)

PASSWORD = "Secret-42"


class Info(ServerCase):

    def test_info_answer_carries_the_challenge_and_the_server_block(self):
        answer = self.client.get_info(0x12345678)
        self.assertIsNotNone(answer)
        command, r = answer
        self.assertEqual(command, "infoResponse")
        self.assertEqual(r.read_u32(), 0x12345678)
        info = parse_server_info(r)
        self.assertEqual(info["protocol"], PROTOCOL_VERSION)
        self.assertEqual(info["serverInfo"].get("si_pure"), "0")
        self.assertIn("si_map", info["serverInfo"])
        self.assertEqual(info["clients"], [])
        self.assertEqual(info["end"], 32)
        self.assertEqual(info["osMask"], -1)  # no game-code pak checksums known
        self.assertEqual(info["port"], self.server.port)
        self.assertEqual(info["gamePakListMissing"], 1)
        self.assertEqual(r.bits_left(), 0)

        # The verbose answer has the same body under its own name.
        verbose = self.client.get_info(0x12345678, verbose=True)
        self.assertEqual(verbose[0], "infoResponseVerbose")
        self.assertEqual(verbose[1].rest(), answer[1].data[len(b"\xff\xffinfoResponse\0"):])

    def test_challenge_twice_gives_one_number(self):
        first = self.client.challenge(4321)
        second = self.client.challenge(4321)
        self.assertEqual(first[0], "challengeResponse")
        self.assertEqual(second[0], "challengeResponse")
        number = first[1].read_u32()
        self.assertEqual(second[1].read_u32(), number)
        server_id = first[1].read_s16()
        self.assertTrue(0 <= server_id <= 0x7FFF)

    def test_a_relay_asking_for_a_challenge_is_refused_by_code(self):
        self.assertPrint(self.client.challenge(99, relay=1), PRINT_GAME_REFUSAL, "#str_123003", code=3)

    def test_unknown_commands_and_prints_get_no_answer(self):
        self.assertIsNone(self.client.ask(oob("noSuchCommand", ("i32", 1)), timeout=0.3))
        self.assertIsNone(self.client.ask(oob("print", ("i32", 0), ("str", "hi")), timeout=0.3))


def rcon_prints(client, password, command, timeout=1.0):
    """Every "print" that answers one remote-console command, in arrival order."""
    client.rcon(password, command)
    prints = []
    while True:
        answer = client.receive_oob(timeout)
        if answer is None:
            return prints
        name, r = answer
        if name == "print":
            prints.append(parse_print(r))
        timeout = 0.5


class MasterPakList(ServerCase):
    # Every sender on the loopback address is master server 0's address (the port is not compared).
    server_args = ("+set", "net_master0", "127.0.0.1:27650")

    def test_the_masters_game_pak_list_is_read_and_reported(self):
        answer = self.client.get_info(3)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        answer[1].read_u32()
        self.assertEqual(parse_server_info(answer[1])["gamePakListMissing"], 1)
        # One entry: the game folder, one OS set of one checksum.
        listed = oob("getInfo", ("i32", 4), ("s16", 1), ("str", "zvbase"), ("s16", 1), ("s16", 1), ("i32", 0x1234ABCD))
        answer = self.client.ask(listed)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        self.assertEqual(answer[1].read_u32(), 4)
        self.assertEqual(parse_server_info(answer[1])["gamePakListMissing"], 0)
        self.assertTrue(self.server.wait_for("zvbase 0 0: 1234ABCD", 5), self.server.text()[-2000:])

        # The master sends its list with every query: the console shows it again only changed.
        for _ in range(3):
            self.assertIsNotNone(self.client.ask(listed), self.server.text()[-2000:])
        changed = oob("getInfo", ("i32", 5), ("s16", 1), ("str", "zvbase"), ("s16", 1), ("s16", 1), ("i32", 0x5678))
        self.assertIsNotNone(self.client.ask(changed), self.server.text()[-2000:])
        self.assertTrue(self.server.wait_for("zvbase 0 0: 5678", 5), self.server.text()[-2000:])
        self.assertEqual(self.server.text().count("zvbase 0 0: 1234ABCD"), 1, self.server.text()[-2000:])


class RemoteConsole(ServerCase):
    server_args = ("+set", "net_serverRemoteConsolePassword", PASSWORD)

    def test_remote_console(self):
        # One test: every wrong password counts against this address.
        c = self.client
        self.assertEqual(rcon_prints(c, PASSWORD, "verifyRconPass"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_107250")])
        # A command that prints nothing is answered once.
        self.assertEqual(rcon_prints(c, PASSWORD, "set netpy_quiet 1"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104848")])
        self.assertTrue(self.server.wait_for("rcon from localhost:%d: set netpy_quiet 1" %
                                             c.sock.getsockname()[1], 5))

        # Output past the capture buffer comes in several prints, in order.
        prints = rcon_prints(c, PASSWORD, "listCvars -help")
        self.assertGreaterEqual(len(prints), 2)
        self.assertTrue(all(kind == PRINT_REMOTE_CONSOLE for kind, _, _ in prints))
        text = "".join(t for _, _, t in prints)
        names = [line.split()[0] for line in text.splitlines()
                 if line and not line.startswith(" ") and len(line.split()) > 0 and "^7" in line]
        self.assertGreater(len(names), 100)
        self.assertEqual(names, sorted(names, key=str.lower))
        self.assertNotIn("#str_104848", text)

        # A command longer than the server reads is cut, and the sender and the log say so.
        long_value = "y" * 1100
        text = "".join(t for _, _, t in rcon_prints(c, PASSWORD, "set netpy_long " + long_value))
        self.assertIn("command cut to its first 1023 characters\n", text)
        self.assertTrue(self.server.wait_for("command cut to its first 1023 characters", 5))

        # The password is compared exactly: another letter case is wrong. The third failure
        # within ten seconds shuts the address out: the fourth try, and even the right
        # password, go unanswered. The guesser here sends from another port of the admin's
        # host, as a forger of the admin's address could: the admin's own port, which gave the
        # right password, is still answered.
        g = self.new_client()
        self.assertEqual(rcon_prints(g, PASSWORD.lower(), "verifyRconPass"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104847")])
        self.assertEqual(rcon_prints(g, "guess", "verifyRconPass"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104847")])
        self.assertEqual(rcon_prints(g, "", "set netpy_x 1"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104847")])
        self.assertEqual(rcon_prints(g, "guess again", "verifyRconPass", timeout=0.5), [])
        # The operator reads once that the address is shut out.
        self.assertTrue(self.server.wait_for("wrong passwords, not answered for 60 seconds", 5),
                        self.server.text()[-2000:])
        self.assertEqual(rcon_prints(g, PASSWORD, "verifyRconPass", timeout=0.5), [])
        self.assertEqual(rcon_prints(self.new_client(), PASSWORD, "verifyRconPass", timeout=0.5), [])
        self.assertEqual(rcon_prints(c, PASSWORD, "verifyRconPass"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_107250")])
        self.assertNotIn(PASSWORD, self.server.text())
        self.assertNotIn("guess", self.server.text())
        self.assertEqual(self.server.text().count("wrong passwords, not answered"), 1)


class RemoteConsolePasswordChange(ServerCase):
    server_args = ("+set", "net_serverRemoteConsolePassword", PASSWORD)

    def test_no_part_of_a_new_password_is_printed(self):
        # A remote command runs as one line: what follows its ';' or line end is part of the new
        # value, and the console (and its log) once showed that part.
        self.assertEqual(rcon_prints(self.client, PASSWORD, "set net_serverRemoteConsolePassword Zq7first; Zq7half"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104848")])
        self.assertEqual(rcon_prints(self.client, "Zq7first ; Zq7half",
                                     "seta net_serverRemoteConsolePassword Zq7next\nZq7half2"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104848")])
        self.assertEqual(rcon_prints(self.client, "Zq7next Zq7half2", "verifyRconPass"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_107250")])
        self.assertTrue(self.server.wait_for("rcon from localhost:%d: seta net_serverRemoteConsolePassword ********"
                                             % self.client.sock.getsockname()[1], 5), self.server.text()[-2000:])
        self.assertNotIn("Zq7", self.server.text())


class RemoteConsoleWithoutPassword(ServerCase):

    def test_no_password_set(self):
        self.assertEqual(rcon_prints(self.client, "", "verifyRconPass"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104846")])
        self.assertEqual(rcon_prints(self.client, "anything", "set netpy_x 1"),
                         [(PRINT_REMOTE_CONSOLE, None, "#str_104846")])


class AnswerLimits(ServerCase):

    def test_at_most_eight_answers_a_second_per_address(self):
        for i in range(20):
            self.client.send(oob("getInfo", ("i32", i)))
        answers = 0
        while self.client.receive_oob(0.3) is not None:
            answers += 1
        self.assertEqual(answers, 8)
        time.sleep(1.1)
        self.assertIsNotNone(self.client.get_info(1))


if __name__ == "__main__":
    unittest.main()
