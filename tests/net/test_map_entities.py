"""Map entities on the running server as a client in game hears of them through message 18: a
speaker with a sound shader and "wait" "1" sends entity event 0 about once a second, with the
shader's declaration index and channel 0, while an effect entity goes into every snapshot with
its declaration's index (no "WriteDecl" error). The map is a box room in a mod folder of a
temporary home."""

import os
import sys
import tempfile
import unittest

from netcase import ConnectCase
from orvan_client import SERVER_REL_GAME

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import mapgen  # noqa: E402  (map entities)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)

MOD = "speakertest"
GAMEMSG_ENTITY_EVENT = 18
EVENT_STARTSOUNDSHADER = 0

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
]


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


class MapEntityEvents(ConnectCase):
    server_args = ("+set", "developer", "1", "+set", "fs_game", MOD, "+set", "si_map", "speakertest")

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


if __name__ == "__main__":
    unittest.main()
