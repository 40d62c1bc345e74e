"""Map entities on the running server as a client in game hears of them through message 18: a
speaker with a sound shader and "wait" "1" sends entity event 0 about once a second, with the
shader's declaration index and channel 0, while an effect entity goes into every snapshot with
its declaration's index (no "WriteDecl" error). The map's script, once the test sets a console
variable, activates the effect entity (event 2 with its 42 bytes; the server keeps no client
entity for it), breaks a light (event 5, no payload) and then switches, fades and toggles the
other lights. A second Orvan process joins as a client and lists the same lights, speakers and
effect entities as the server, and neither side reports a declaration it cannot read or write.
The map is a box room in a mod folder of a temporary home."""

import os
import re
import sys
import tempfile
import time
import unittest

from netcase import PROGRAM, ConnectCase
from orvan_client import SERVER_REL_GAME, Server

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import mapgen  # noqa: E402  (map entities)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)

MOD = "speakertest"
GAMEMSG_ENTITY_EVENT = 18
EVENT_STARTSOUNDSHADER = 0
EVENT_EFFECT_PLAY = 2
EVENT_LIGHT_BROKEN = 5

DEFS = """
entityDef test_speaker
{
    "spawnclass"    "hxSound"
}

entityDef test_effect
{
    "spawnclass"    "wzEffect"
}
"""

EFFECTS = """
effects/flame
{
}
"""

SOUNDS = """
speaker_hum
{
    sound/hum.wav
}
"""

ENTITIES = [
    [("classname", "info_player_deathmatch"), ("origin", "0 0 1")],
    [("classname", "test_speaker"), ("name", "horn"), ("origin", "32 0 16"), ("s_shader", "speaker_hum"),
     ("wait", "1")],
    [("classname", "test_effect"), ("name", "fire"), ("origin", "-32 0 16"), ("fx", "effects/flame")],
    [("classname", "light"), ("name", "lamp"), ("origin", "0 64 128"), ("networkSync", "1")],
    [("classname", "light"), ("name", "shattered"), ("origin", "0 -64 128"), ("networkSync", "1")],
    [("classname", "light"), ("name", "dimmer"), ("origin", "64 64 128"), ("networkSync", "1")],
    [("classname", "light"), ("name", "toggled"), ("origin", "-64 64 128")],
]

# Waits for the test's go, then plays the effect, breaks a light and works the others.
SCRIPT = r"""
void driver() {
    float i;
    while (sys.getcvar("mapents_go") != "1") {
        sys.waitFrame();
    }
    $fire.activate($fire);
    sys.println("mapents: effect activated");
    $shattered.break($shattered, 0);
    sys.println("mapents: light broken");
    for (i = 0; i < 4; i++) {
        $lamp.Off();
        sys.wait(0.1);
        $lamp.On();
        $dimmer.fadeOutLight(0.2);
        sys.wait(0.3);
        $dimmer.fadeInLight(0.2);
        $toggled.activate($toggled);
        sys.wait(0.3);
    }
    sys.println("mapents: lights worked");
}

void main() {
    thread driver();
}
"""


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps", "def", "sound", "effects"):
        os.makedirs(os.path.join(root, folder))
    with open(os.path.join(root, "def", "speakertest.def"), "w") as out:
        out.write(DEFS)
    with open(os.path.join(root, "sound", "speakertest.sndshd"), "w") as out:
        out.write(SOUNDS)
    with open(os.path.join(root, "effects", "flame.fx"), "w") as out:
        out.write(EFFECTS)
    lines = ["Version 3"]
    ents = [[("classname", "worldspawn")]] + ENTITIES
    for index, pairs in enumerate(ents):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    with open(os.path.join(root, "maps", "speakertest.map"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    with open(os.path.join(root, "maps", "speakertest.proc"), "w", newline="\n") as out:
        out.write(make_boxroom_proc.proc_text())
    with open(os.path.join(root, "maps", "speakertest.script"), "w", newline="\n") as out:
        out.write(SCRIPT)


def entity_events(conn):
    """(spawn identifier, event, time, payload bytes) of every entity event the client got."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 8 or r.read_u8() != GAMEMSG_ENTITY_EVENT:
            continue
        spawn_id = r.read_u32()
        event = r.read_u8()
        time = r.read_i32()
        length = r.read_u8()
        out.append((spawn_id, event, time, r.read_data(length)))
    return out


SERVER_ARGS = ("+set", "developer", "1", "+set", "net_allowCheats", "1", "+set", "fs_game", MOD,
               "+set", "si_map", "speakertest")


def decl_errors(text):
    return [line for line in text.splitlines() if "ReadDecl" in line or "WriteDecl" in line]


def listed(text):
    """(number, class, name) of the lights, speakers and effect entities a "listEntities" shows."""
    rows = set()
    for line in text.splitlines():
        found = re.match(r"\s*(\d+): (\S+)\s+(\S+)\s+(\S*)$", line)
        if found and found.group(3) in ("hxLight", "hxSound", "wzEffect"):
            rows.add((int(found.group(1)), found.group(3), found.group(4)))
    return rows


class MapEntityEvents(ConnectCase):
    server_args = SERVER_ARGS

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_speaker_")
        write_mod(home.name)
        return home

    def test_a_repeating_speaker_sends_its_start_about_once_a_second(self):
        conn = self.connection(4101)
        self.enter(conn)

        def starts():
            return [e for e in entity_events(conn) if e[1] == EVENT_STARTSOUNDSHADER]

        self.assertTrue(conn.pump(6, until=lambda: len(starts()) >= 3), self.server.text()[-2000:])
        events = starts()
        self.assertEqual(len({e[0] for e in events}), 1, events)
        for _, _, _, payload in events:
            self.assertEqual(len(payload), 5)
            self.assertEqual(payload[4], 0)  # channel 0
        # One declaration index every time, after the shader's 32 bits.
        self.assertEqual(len({bytes(p[:4]) for _, _, _, p in events}), 1)
        times = [e[2] for e in events]
        gaps = [b - a for a, b in zip(times, times[1:])]
        for gap in gaps:
            self.assertGreaterEqual(gap, 900, times)
            self.assertLessEqual(gap, 1100, times)
        self.assertNotIn("WriteDecl", self.server.text())
        self.assertTrue(self.server.running())

    def test_the_script_plays_the_effect_and_breaks_a_light(self):
        conn = self.connection(4102, client=self.new_client())
        self.enter(conn)
        self.server.command("set mapents_go 1")

        def of_event(number):
            return [e for e in entity_events(conn) if e[1] == number]

        self.assertTrue(conn.pump(6, until=lambda: of_event(EVENT_EFFECT_PLAY) and of_event(EVENT_LIGHT_BROKEN)),
                        self.server.text()[-2000:])
        # The effect's index, origin, orientation, loop bit, end origin and category.
        self.assertEqual([len(e[3]) for e in of_event(EVENT_EFFECT_PLAY)], [42])
        self.assertEqual([len(e[3]) for e in of_event(EVENT_LIGHT_BROKEN)], [0])
        self.assertIn("mapents: effect activated", self.server.text())
        # Presentation is the clients': a dedicated server plays nothing itself.
        text = self.output_of("listClientEntities")
        self.assertTrue(text.endswith("...0 entities\n"), text)
        self.assertEqual(decl_errors(self.server.text()), [])


class ProgramListsTheSameEntities(unittest.TestCase):
    """The built program joins the server as a client of its own home with the same mod."""

    def test_a_second_program_lists_them_and_reads_every_declaration(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        from fake_server import ClientProgram
        server_home = tempfile.TemporaryDirectory(prefix="orvan_speaker_")
        write_mod(server_home.name)
        server = Server(PROGRAM, extra=SERVER_ARGS, home=server_home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client_home = tempfile.TemporaryDirectory(prefix="orvan_speaker_client_")
        write_mod(client_home.name)
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "fs_game", MOD,
                                         "+connect", "127.0.0.1:%d" % server.port], home=client_home)
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected.", 30), server.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events", 30), client.text()[-2000:])

        server.command("set mapents_go 1")
        self.assertTrue(server.wait_for("mapents: lights worked", 30), server.text()[-2000:])
        time.sleep(0.5)
        served = listed(self.output_of(server, "listEntities"))
        self.assertEqual({row[2] for row in served}, {"horn", "fire", "lamp", "shattered", "dimmer", "toggled"},
                         served)
        self.assertEqual(listed(self.output_of(client, "listEntities")), served, client.text()[-3000:])
        self.assertEqual(decl_errors(server.text()), [])
        self.assertEqual(decl_errors(client.text()), [])
        self.assertTrue(server.running())
        self.assertTrue(client.running())

    def output_of(self, program, command, seconds=10):
        if not program.running():
            self.fail("the program ended:\n" + program.text()[-2000:])
        marker = "end_of_listing_%d" % time.monotonic_ns()
        start = len(program.text())
        program.command(command)
        program.command("echo " + marker)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            text = program.text()[start:]
            at = text.find("\n" + marker)
            if at >= 0:
                return text[:at + 1]
            time.sleep(0.05)
        self.fail("no end of %r:\n%s" % (command, program.text()[-2000:]))


if __name__ == "__main__":
    unittest.main()
