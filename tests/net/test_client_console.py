"""The console on a client: "toggleConsole" drops it over the main menu and over the game's view,
and a screenshot taken while it is down closes it first, so the shot shows what is under it. "serverInfo"
typed on a client prints its server's information, and the server browser, which is not scanning,
says nothing of the answer. A vote key pressed with no vote running is answered once: run as its
impulse, and pressed on the keyboard with the game in view, after the chat key and with the scores
key held."""

import time
import unittest

from fake_server import PROGRAM, ClientProgram
from key_presses import Hands
from orvan_client import Server
from test_client_screenshot import take_screenshot

WIDTH, HEIGHT = 640, 480


def pixel(shot, x, y):
    """(r, g, b) of screen pixel x, y (counted from the top) of a bottom-up 24-bit TGA."""
    at = 18 + ((HEIGHT - 1 - y) * WIDTH + x) * 3
    b, g, r = shot[at:at + 3]
    return r, g, b


def console_edge_rows(shot):
    """The rows drawn across the whole width in the console's orange: its bottom edge."""
    rows = []
    for y in range(HEIGHT):
        colours = [pixel(shot, x, y) for x in range(0, WIDTH, 8)]
        if all(r > 200 and 110 < g < 200 and b < 60 for r, g, b in colours):
            rows.append(y)
    return rows


class ClientConsoleTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def check_console(self, client):
        closed = take_screenshot(self, client, 1)
        self.assertEqual(console_edge_rows(closed), [])
        client.command("toggleConsole")
        # The lines run in the order sent: the shot is of a frame after the toggle, and it puts
        # the console away before it captures.
        opened = take_screenshot(self, client, 2)
        self.assertEqual(console_edge_rows(opened), [])

    def test_the_console_drops_over_the_main_menu(self):
        client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "con_speed", "0"], timeout=150)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Common Initialization Complete", 60), client.text()[-2000:])
        self.check_console(client)

    def test_the_console_drops_over_the_game(self):
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM"), timeout=150)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "con_speed", "0", "+connect", "127.0.0.1:%d" % server.port],
                               timeout=150)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        self.check_console(client)

    def test_server_info_on_a_client_prints_the_answer_without_a_scan_warning(self):
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_name", "console test"), timeout=150)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+connect", "127.0.0.1:%d" % server.port],
                               timeout=150)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        mark = len(client.text())
        client.command("serverInfo")
        self.assertTrue(client.wait_for("server IP = ", 30), client.text()[-2000:])
        client.command("echo info_done")
        self.assertTrue(client.wait_for("info_done", 30), client.text()[-2000:])
        answer = client.text()[mark:]
        self.assertIn("console test", answer)
        self.assertNotIn("while not scanning", answer)

    def vote_key_client(self, press, timeout, env_extra=None):
        """A client in a DM match with no vote running, its first press of the vote key (press,
        given the client) answered; gives the client and a wait for a text after a mark in its
        log."""
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0"), timeout=timeout)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        extra = {} if env_extra is None else {"env_extra": env_extra}
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port], timeout=timeout, **extra)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])

        def seen(needle, mark, seconds=30):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline and needle not in client.text()[mark:]:
                time.sleep(0.05)
            return needle in client.text()[mark:]

        # Until the player is in the game a press may go unanswered: it is pressed again until
        # the first answer comes.
        mark = len(client.text())
        for _ in range(20):
            press(client)
            if seen("No vote is in progress.", mark, 3):
                break
        self.assertTrue(seen("No vote is in progress.", mark, 1), client.text()[-2000:])
        return client, seen

    def answered_once(self, client, seen, number, press, label):
        """One press counted between two chat lines: a chat line comes back on the same reliable
        channel as the answers, so those sent before it are in."""
        client.command("say before_key_%d" % number)
        self.assertTrue(seen("before_key_%d" % number, 0), client.text()[-2000:])
        mark = len(client.text())
        press(mark)
        self.assertTrue(seen("No vote is in progress.", mark), (label, client.text()[-2000:]))
        client.command("say after_key_%d" % number)
        self.assertTrue(seen("after_key_%d" % number, mark), (label, client.text()[-2000:]))
        self.assertEqual(client.text()[mark:].count("No vote is in progress."), 1, (label, client.text()[mark:]))

    def test_a_vote_key_with_no_vote_running_says_so_once(self):
        # The key's impulse, as F1 gives it, then pressed twice more.
        client, seen = self.vote_key_client(lambda c: c.command("DoImpulse _impulse28"), 150)
        for press in range(2):
            self.answered_once(client, seen, press, lambda _mark: client.command("DoImpulse _impulse28"), "impulse")

    def test_the_vote_key_on_the_keyboard_is_answered_once_a_press(self):
        hands = Hands(self)
        # F1, the default binding of the yes vote.
        client, seen = self.vote_key_client(lambda _client: hands.tap("F1"), 200, hands.env())
        # The key is held a little, as a finger holds it, and repeats.
        states = (("in view", (), ()),
                  ("after the chat key", ("down T", "up T"), ("down Escape", "up Escape")),
                  ("with the scores key held", ("down Tab",), ("up Tab",)))
        for number, (state, before, after) in enumerate(states):
            def press(mark):
                hands.send(*before)
                hands.down("F1")
                # Held until the answer comes (or for a moment), then let go.
                seen("No vote is in progress.", mark, 0.3)
                hands.send("repeat F1", "repeat F1", "up F1")
                self.assertTrue(seen("No vote is in progress.", mark), (state, client.text()[-2000:]))
                hands.send(*after)
            self.answered_once(client, seen, number, press, state)

if __name__ == "__main__":
    unittest.main()
