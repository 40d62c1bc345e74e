"""Client-side debris on a client of a dedicated server: a player killed hard enough bursts into
chunks that exist on each client only. The client that watches lists them among its own client
entities ("listClientEntities", which the server cannot answer for it), sees them as red chunks
that fly and bounce (two screenshots show them in different places), and both the list and the
view lose them once they have faded away."""

import math
import os
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_kill_notices import VIEW, turn_to
from test_client_screenshot import take_screenshot
from test_client_view_model import pixels

# The whole view but the HUD's panels at its foot.
VIEW_BOX = (0, 0, 640, 400)
CHUNKS = 4


def red(data):
    """The pixels of the chunks' glow: strong red with little green or blue."""
    return {p for p, (r, g, b) in pixels(data, VIEW_BOX).items() if r >= 140 and g <= 70 and b <= 70}


def centre(points):
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))


class GibsTest(unittest.TestCase):
    def view_in_game(self, client, seconds=90):
        """The client's eye position and yaw, once its player is in the game to tell them."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            mark = len(client.text())
            client.command("getviewpos")
            answer = time.monotonic() + 2
            while time.monotonic() < answer:
                found = VIEW.findall(client.text()[mark:])
                if found:
                    return [float(v) for v in found[-1]]
                time.sleep(0.05)
        self.fail(client.text()[-2000:])

    def moveables(self, client):
        """How many client moveables the client's own list of client entities holds."""
        mark = len(client.text())
        client.command("listClientEntities")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            out = client.text()[mark:]
            if " entities\n" in out:
                return sum(1 for line in out.splitlines() if line.strip().endswith("wzClientMoveable"))
            time.sleep(0.05)
        self.fail(client.text()[-2000:])

    def wait_moveables(self, client, wanted, seconds=60):
        deadline = time.monotonic() + seconds
        count = self.moveables(client)
        while count != wanted and time.monotonic() < deadline:
            time.sleep(0.2)
            count = self.moveables(client)
        return count

    def test_a_gibbed_player_bursts_into_chunks_that_fly_and_fade_on_the_client(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        # getviewpos and listClientEntities are cheat commands.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "net_allowCheats", "1"), timeout=200)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        clients = {}
        for name in ("alpha", "bravo"):
            clients[name] = ClientProgram(PROGRAM, ["+set", "ui_name", name,
                                                    "+connect", "127.0.0.1:%d" % server.port], timeout=200)
            self.addCleanup(clients[name].close)
            self.assertTrue(clients[name].wait_for("Map: mp/boxroom", 90), clients[name].text()[-2000:])
        alpha, bravo = clients["alpha"], clients["bravo"]
        # Both players are in the room once each client sees itself somewhere.
        here, there = self.view_in_game(alpha), self.view_in_game(bravo)
        turn_to(self, alpha, math.degrees(math.atan2(there[1] - here[1], there[0] - here[0])))
        self.assertEqual(self.moveables(alpha), 0)
        before = red(take_screenshot(self, alpha, 1))

        # The suicide's damage takes the body far below the gib threshold.
        bravo.command("kill")
        self.assertEqual(self.wait_moveables(alpha, CHUNKS, 30), CHUNKS, alpha.text()[-2000:])
        # The server has none: a dedicated server keeps no client entities.
        mark = len(server.text())
        server.command("listClientEntities")
        self.assertTrue(server.wait_for("...0 entities", 30), server.text()[-2000:])
        self.assertNotIn("wzClientMoveable", server.text()[mark:])

        # The chunks in view, and again in other places a moment later while they fly and bounce.
        shots = []
        number = 2
        while number < 10:
            seen = red(take_screenshot(self, alpha, number)) - before
            number += 1
            if len(seen) >= 20:
                shots.append(seen)
            if len(shots) >= 2:
                (x0, y0), (x1, y1) = centre(shots[0]), centre(shots[-1])
                if math.hypot(x1 - x0, y1 - y0) >= 3.0:
                    break
        self.assertGreaterEqual(len(shots), 2, [len(s) for s in shots])
        (x0, y0), (x1, y1) = centre(shots[0]), centre(shots[-1])
        self.assertGreaterEqual(math.hypot(x1 - x0, y1 - y0), 3.0, (centre(shots[0]), centre(shots[-1])))

        # Faded and removed: the list is empty again and the view shows no chunk.
        self.assertEqual(self.wait_moveables(alpha, 0, 60), 0, alpha.text()[-2000:])
        after = red(take_screenshot(self, alpha, number)) - before
        self.assertLess(len(after), 20, len(after))


if __name__ == "__main__":
    unittest.main()
