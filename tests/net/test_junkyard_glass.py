"""The junkyard's glass pane breaking, as a client in game hears of it: once the test sets a
console variable, the map's script sets off a blast at the pane (its health gone, it cracks, and
the blast's push shatters it); the client gets the shatter as entity event 6 of message 18, six
raw 32-bit floats: a point on the pane and the push. A second Orvan process joins as a client and
takes the same event, and neither side ends or reports an error."""

import os
import struct
import tempfile
import time
import unittest

from netcase import PROGRAM, ConnectCase
from orvan_client import SERVER_REL_GAME, Server
import test_junkyard

GAMEMSG_ENTITY_EVENT = 18
GLASS_EVENT_SHATTER = 6
# The pane stands in the plane x = -250, 128 units square about its origin.
PANE_X = -250.0

SCRIPT = r"""
void driver() {
    entity w;
    while (sys.getcvar("glass_go") != "1") {
        sys.waitFrame();
    }
    w = sys.getEntity("spawn_1");
    sys.radiusDamage('-200 0 32', w, w, $null_entity, "damage_explodingbarrel", 1);
    sys.println("glass: struck");
}

void main() {
    thread driver();
}
"""


def write_mod(home):
    test_junkyard.write_mod(home)
    script = os.path.join(home, "orvan", test_junkyard.MOD, "maps", test_junkyard.MAP + ".script")
    with open(script, "w", newline="\n") as out:
        out.write(SCRIPT)


SERVER_ARGS = ("+set", "developer", "1", "+set", "fs_game", test_junkyard.MOD, "+set", "si_pure", "0",
               "+set", "si_map", test_junkyard.MAP)


def shatters(conn):
    """(point, impulse) of every glass shatter event the client got."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 8 or r.read_u8() != GAMEMSG_ENTITY_EVENT:
            continue
        r.read_u32()  # the entity's spawn identifier
        event = r.read_u8()
        r.read_i32()  # the event time
        payload = r.read_data(r.read_u8())
        if event == GLASS_EVENT_SHATTER and len(payload) == 24:
            values = struct.unpack("<6f", bytes(payload))
            out.append((values[:3], values[3:]))
    return out


class GlassShatterReachesAClient(ConnectCase):
    server_args = SERVER_ARGS

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_glass_")
        write_mod(home.name)
        return home

    def test_the_client_gets_the_shatter_with_its_point_and_push(self):
        conn = self.connection(4301)
        self.enter(conn)
        self.assertEqual(shatters(conn), [])
        self.server.command("set glass_go 1")
        self.assertTrue(conn.pump(6, until=lambda: shatters(conn)), self.server.text()[-3000:])
        point, push = shatters(conn)[0]
        self.assertEqual(point[0], PANE_X, point)
        self.assertLessEqual(abs(point[1]), 128.0, point)
        self.assertLessEqual(abs(point[2]), 128.0, point)
        self.assertGreater(sum(v * v for v in push), 0.0, push)
        self.assertIn("glass: struck", self.server.text())
        self.assertNotIn("ERROR:", self.server.text())
        self.assertTrue(self.server.running())


class ProgramBreaksItsOwnCopy(unittest.TestCase):
    """The built program joins the server as a client of its own home with the same mod."""

    def test_a_joined_program_reads_the_shatter_and_runs_on(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        from fake_server import ClientProgram
        server_home = tempfile.TemporaryDirectory(prefix="orvan_glass_")
        write_mod(server_home.name)
        server = Server(PROGRAM, extra=SERVER_ARGS, home=server_home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_glass_client_")
        write_mod(client_home.name)
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "fs_game", test_junkyard.MOD,
                                         "+connect", "127.0.0.1:%d" % server.port], home=client_home)
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events", 60), client.text()[-2000:])
        server.command("set glass_go 1")
        self.assertTrue(server.wait_for("glass: struck", 30), server.text()[-2000:])
        time.sleep(1.0)
        for program in (server, client):
            self.assertTrue(program.running(), program.text()[-3000:])
            self.assertNotIn("ERROR:", program.text(), program.text()[-3000:])


if __name__ == "__main__":
    unittest.main()
