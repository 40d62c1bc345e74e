"""A teleporter's arrival on the running server's switchyard map. In a match, a plain teleport
(no camera hold, so no destination entity is named) only notes who stands in the way: a player
waiting on the destination "tele_out" when another is sent there is not telefragged, and no
client reads a kill. The map script puts the first player on the destination and activates it
for the second, as "tele_in" does for any toucher. A destination that holds the player at a
camera point ("visualEffect", "visualView") lets him go onto itself, facing its way, when the
hold is over; a client program joined to the server shows its player held and let go where the
server has him."""

import os
import re
import tempfile
import time
import unittest

from netcase import PROGRAM, WAIT_FOR_ENTITY
from orvan_client import Server
from test_switchyard import (AHEAD, MAIN, MAP, MOD, SwitchyardPlayerCase, kill_lines, spot, vector, with_spots,
                             write_mod)
import make_switchyard_map  # noqa: E402  (on the path test_switchyard sets)

ARRIVAL_WATCH = WAIT_FOR_ENTITY + r"""
entity first;
entity second;

void watch() {
    first = waitForEntity("player1");
    second = waitForEntity("player2");
    sys.wait(1);
    first.setOrigin($tele_out.getOrigin());
    sys.wait(0.5);
    sys.println("yard: first waits at " + first.getOrigin() + " health " + first.getHealth());
    $tele_out.activate(second);
    sys.waitFrame();
    sys.waitFrame();
    sys.println("yard: second arrived at " + second.getOrigin() + " health " + second.getHealth());
    sys.println("yard: first after health " + first.getHealth());
}
""" + MAIN


class APlainTeleportOntoAPlayerSparesHim(SwitchyardPlayerCase):
    spots = tuple([(k, "%s_%d" % (v, i) if k == "name" else v) for k, v in spot(at, "0")]
                  for i, at in enumerate(("-600 -600 1", "-600 0 1")))
    script = ARRIVAL_WATCH

    def test_the_player_on_the_destination_is_not_telefragged_by_a_plain_arrival(self):
        alpha = self.joined(6801)
        bravo = self.connection(6802, client=self.new_client())
        self.enter(bravo)
        both = [alpha, bravo]

        def told():
            return "yard: first after" in self.server.text()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not told():
            for conn in both:
                frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
                conn.send(conn.usercmds(frame + AHEAD, [(0, 0, 0, 0, 0, 0, 0)] * AHEAD))
                conn.pump(0.02, send_every=None)
        self.assertTrue(told(), "%r\n%s" % ([kill_lines(c) for c in both], self.server.text()[-3000:]))
        waits = self.script_printed("yard", "first waits at", 5)
        self.assertTrue(waits.endswith("health 100"), waits)
        self.assertEqual(float(self.script_printed("yard", "first after health", 5)), 100.0)
        arrived = self.script_printed("yard", "second arrived at", 5)
        self.assertTrue(arrived.endswith("health 100"), arrived)
        self.assertTrue(arrived.startswith("600 600"), arrived)
        self.drive(alpha, 1.0)
        for conn in both:
            self.assertEqual(kill_lines(conn), [])
        self.assertServerWell()


# The player is sent through tele_out made to hold him a second at a camera point first.
HOLD_WATCH = WAIT_FOR_ENTITY + r"""
void watch() {
    entity p;
    p = waitForEntity("player1");
    sys.wait(1);
    $tele_out.activate(p);
    sys.waitFrame();
    sys.println("yard: held at " + p.getOrigin());
    sys.wait(0.5);
    sys.println("yard: still at " + p.getOrigin());
    sys.wait(1);
    sys.println("yard: let go at " + p.getOrigin() + " facing " + p.getViewAngles());
}
""" + MAIN


class ACameraHoldLetsThePlayerGoOntoTheStart(SwitchyardPlayerCase):
    spots = (spot("-600 -600 1", "0"), [("classname", "target_null"), ("name", "tele_cam"), ("origin", "0 0 300")])
    script = HOLD_WATCH

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_teleport_hold_")
        ents = []
        for e in with_spots(list(cls.spots)):
            if dict(e).get("name") == "tele_out":
                e = e + [("visualEffect", "1"), ("visualView", "tele_cam")]
            ents.append(e)
        write_mod(home.name, cls.script, ents, cls.defs)
        return home

    def test_the_held_player_is_let_go_onto_the_start_after_the_hold(self):
        conn = self.joined(6811)
        self.assertTrue(self.drive(conn, 30, until=lambda: "yard: let go at" in self.server.text()),
                        self.server.text()[-3000:])
        held = vector(self.script_printed("yard", "held at", 5))
        still = vector(self.script_printed("yard", "still at", 5))
        let_go = self.script_printed("yard", "let go at", 5)
        where, facing = let_go.split(" facing ")
        # At the camera (0 0 300, raised a quarter) for the hold, then on tele_out facing its way.
        for at in (held, still):
            self.assertAlmostEqual(at[0], 0.0, delta=0.5)
            self.assertAlmostEqual(at[1], 0.0, delta=0.5)
        self.assertAlmostEqual(vector(where)[0], 600.0, delta=1.0)
        self.assertGreater(vector(where)[1], 600.0 - 1.0)
        self.assertAlmostEqual(vector(facing)[1], 90.0, delta=0.5)
        self.assertServerWell()


# The server sends its first player through the holding tele_out once the test says so; the
# client's own game prints where it has its player, from a function the console calls.
CLIENT_HOLD_SCRIPT = r"""
void driver() {
    entity p;
    while (sys.getcvar("hold_go") != "1") {
        sys.waitFrame();
    }
    p = sys.getEntity("player1");
    $tele_out.activate(p);
    sys.wait(2);
    sys.println("yard: server has him at " + p.getOrigin());
}

void showPlayer() {
    sys.println("client: player at " + sys.getEntity("player1").getOrigin());
}

void main() {
    thread driver();
}
"""


def holding_entities():
    ents = []
    for e in make_switchyard_map.entities():
        if dict(e).get("name") == "tele_out":
            e = e + [("visualEffect", "1"), ("visualView", "tele_cam")]
        ents.append(e)
    return ents + [[("classname", "target_null"), ("name", "tele_cam"), ("origin", "0 0 300")]]


class ACameraHoldSeenByAClient(unittest.TestCase):
    """The built program joins as a client: it holds its player at the camera point with the
    server and lets him go onto tele_out when the server's exit event comes."""

    def test_the_client_holds_and_lets_go_its_player_as_the_server_does(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        from fake_server import ClientProgram
        homes = []
        for prefix in ("orvan_hold_", "orvan_hold_client_"):
            home = tempfile.TemporaryDirectory(prefix=prefix)
            write_mod(home.name, CLIENT_HOLD_SCRIPT, holding_entities())
            homes.append(home)
        server = Server(PROGRAM, home=homes[0], extra=(
            "+set", "developer", "1", "+set", "net_allowCheats", "1", "+set", "fs_game", MOD,
            "+set", "si_pure", "0", "+set", "si_warmup", "0", "+set", "si_map", MAP))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "net_allowCheats", "1",
                                         "+set", "fs_game", MOD, "+connect", "127.0.0.1:%d" % server.port],
                               home=homes[1])
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events", 30), client.text()[-2000:])

        def client_place():
            """The place the client prints when asked now; asked again every few seconds, as a
            loaded client that is still finishing its map load drops a command that comes early."""
            count = len(re.findall(r"client: player at (.*)\n", client.text())) + 1
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                client.command("script showPlayer()")
                asked = time.monotonic()
                while time.monotonic() < min(asked + 5, deadline):
                    seen = re.findall(r"client: player at (.*)\n", client.text())
                    if len(seen) >= count:
                        return vector(seen[-1])
                    time.sleep(0.05)
            self.fail(client.text()[-3000:])

        def place_until(holds, seconds):
            """The client's place, asked again until holds(place) or the seconds are over: a
            loaded client shows what the server did some snapshots later."""
            deadline = time.monotonic() + seconds
            while True:
                place = client_place()
                if holds(place) or time.monotonic() > deadline:
                    return place
                time.sleep(0.1)

        # The client answers before the hold starts: its map load is over.
        client_place()
        server.command("set hold_go 1")
        time.sleep(0.5)
        # Within the server's two seconds' hold.
        held = place_until(lambda p: (p[0], p[1]) == (0.0, 0.0) or "yard: server has him at" in server.text(), 30)
        self.assertTrue(server.wait_for("yard: server has him at", 30), server.text()[-2000:])
        served = vector(re.search(r"yard: server has him at (.*)\n", server.text()).group(1))
        time.sleep(0.5)
        let_go = place_until(lambda p: all(abs(a - b) <= 1.0 for a, b in zip(p, served)), 15)
        # Half-way through the hold the client shows him at the camera point; after it, where
        # the server has him, on tele_out (600 600) and pushed on along its facing.
        self.assertEqual((held[0], held[1]), (0.0, 0.0), held)
        self.assertAlmostEqual(let_go[0], 600.0, delta=1.0)
        self.assertGreater(let_go[1], 600.0)
        for a, b in zip(let_go, served):
            self.assertAlmostEqual(a, b, delta=1.0)
        self.assertTrue(server.running())
        self.assertTrue(client.running())


if __name__ == "__main__":
    unittest.main()
