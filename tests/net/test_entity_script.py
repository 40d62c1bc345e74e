"""Map entities driven by the map's own script on the running server: a thread started from the
script's "main" waits a frame, binds, unbinds, reads keys, targets and distances, waits on a
signal, moves an entity each frame and at last takes a name the script reserves, which ends the
map. What the thread prints with "println" is read from the server's console."""

import os
import re
import sys
import tempfile
import time
import unittest

from netcase import ServerCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import mapgen  # noqa: E402  (map entities)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)

MOD = "entscript"
MAP = "entscript"
RESERVED = "Cannot name entity 'null_entity'.  'null_entity' is reserved for script."

DEFS = """
entityDef test_crate
{
    "spawnclass"    "hxStaticEntity"
    "size"          "16 16 16"
}
"""


def crate(name, origin, *pairs):
    return [("classname", "test_crate"), ("name", name), ("origin", origin)] + list(pairs)


ENTITIES = [
    [("classname", "info_player_deathmatch"), ("origin", "0 0 1")],
    crate("E1", "100 0 0", ("count", "3.7")),
    crate("E2", "110 0 0"),
    crate("E3", "120 0 0"),
    crate("R", "0 -100 0", ("target", "T")),
    crate("T", "0 -120 0"),
    crate("L", "0 100 0", ("target1", "LA"), ("target2", "LB")),
    crate("LA", "20 100 0"),
    crate("LB", "40 100 0"),
    crate("C", "-100 0 0", ("target1", "CX"), ("target2", "CY")),
    crate("CX", "-120 0 0"),
    crate("CY", "-140 0 0"),
    crate("M", "-100 -100 0"),
]

# The thread prints each result after "entscript: "; the test then reads the lines.
SCRIPT = r"""
float signalRuns;

void onTrigger() {
    signalRuns = signalRuns + 1;
}

// A thread of its own waits on T's trigger signal: firing the signal runs the function on it.
void listen() {
    sys.onSignal(2, $T, "onTrigger");
    sys.wait(1000);
}

void moveMover() {
    float i;
    for (i = 0; i < 150; i++) {
        $M.setOrigin($M.getOrigin() + '0 1 0');
        sys.waitFrame();
    }
    sys.println("entscript: mover stopped");
}

void driver() {
    entity master;
    entity pick;
    float i;
    float excluded;

    sys.waitFrame();
    $E2.bind($E1);
    $E3.bind($E2);
    master = $E3.getBindMaster();
    sys.println("entscript: E3 master " + master.getName());
    sys.println("entscript: E3 origin " + $E3.getOrigin());
    sys.println("entscript: E3 world " + $E3.getWorldOrigin());

    $E2.unbind();
    if ($E2.getBindMaster() == $null_entity) {
        sys.println("entscript: E2 master null_entity");
    } else {
        sys.println("entscript: E2 master still bound");
    }
    sys.waitFrame();
    master = $E3.getBindMaster();
    sys.println("entscript: E3 master after unbind " + master.getName());
    sys.println("entscript: E3 origin after unbind " + $E3.getOrigin());
    sys.println("entscript: E3 world after unbind " + $E3.getWorldOrigin());

    $LA.remove();
    sys.waitFrame();
    sys.println("entscript: numTargets " + $L.numTargets());

    excluded = 0;
    for (i = 0; i < 32; i++) {
        pick = $C.randomTarget("CX");
        if (pick == $CX) {
            excluded = excluded + 1;
        }
    }
    sys.println("entscript: randomTarget excluded " + excluded);
    sys.println("entscript: distanceTo " + $E1.distanceTo($null_entity));
    sys.println("entscript: getIntKey " + $E1.getIntKey("count"));

    thread listen();
    sys.waitFrame();
    $R.activateTargets($R);
    sys.println("entscript: signal runs first " + signalRuns);
    thread listen();
    sys.waitFrame();
    $R.activateTargets($R);
    sys.println("entscript: signal runs second " + signalRuns);
    $R.activateTargets($R);
    sys.println("entscript: signal runs unregistered " + signalRuns);

    thread moveMover();
    sys.println("entscript: mover started");
    while (sys.getcvar("entscript_end") != "1") {
        sys.waitFrame();
    }
    sys.println("entscript: renaming");
    $E1.setName("null_entity");
    sys.println("entscript: renamed");
}

void main() {
    thread driver();
}
"""


def map_text(entities):
    lines = ["Version 3"]
    ents = [[("classname", "worldspawn"), ("message", "entity script test")]] + entities
    for index, pairs in enumerate(ents):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    return "\n".join(lines) + "\n"


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps", "def"):
        os.makedirs(os.path.join(root, folder))
    with open(os.path.join(root, "def", MOD + ".def"), "w") as out:
        out.write(DEFS)
    with open(os.path.join(root, "maps", MAP + ".map"), "w", newline="\n") as out:
        out.write(map_text(ENTITIES))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_boxroom_proc.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


def vector(text):
    return tuple(float(v) for v in text.split())


class EntityScriptCase(ServerCase):
    """One server on the test map; the tests run in name order and share the thread's progress."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "net_allowCheats", "1",
                   "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_entscript_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=15):
        return self.script_printed("entscript", label, seconds)


    @staticmethod
    def lists(text, name):
        return re.search(r"^\s*\d+:.*\s" + re.escape(name) + r"\s*$", text, re.M) is not None

    def test_1_bind_and_unbind(self):
        self.assertEqual(self.printed("E3 master"), "E2")
        # Master-local against E2 at 110 0 0, and in the world.
        self.assertEqual(vector(self.printed("E3 origin")), (10.0, 0.0, 0.0))
        self.assertEqual(vector(self.printed("E3 world")), (120.0, 0.0, 0.0))
        self.assertEqual(self.printed("E2 master"), "null_entity")
        # E3 stays bound to E2, in E2's frame, where it was.
        self.assertEqual(self.printed("E3 master after unbind"), "E2")
        self.assertEqual(vector(self.printed("E3 origin after unbind")), (10.0, 0.0, 0.0))
        self.assertEqual(vector(self.printed("E3 world after unbind")), (120.0, 0.0, 0.0))

    def test_2_targets_keys_and_distances(self):
        self.assertEqual(float(self.printed("numTargets")), 2.0)
        self.assertEqual(float(self.printed("randomTarget excluded")), 0.0)
        self.assertEqual(float(self.printed("distanceTo")), 262144.0)
        self.assertEqual(float(self.printed("getIntKey")), 3.0)

    def test_3_a_signal_thread_runs_once_per_activation(self):
        self.assertEqual(float(self.printed("signal runs first")), 1.0)
        self.assertEqual(float(self.printed("signal runs second")), 2.0)
        self.assertEqual(float(self.printed("signal runs unregistered")), 2.0)

    def test_4_a_moved_entity_stays_active_until_a_frame_after_it_stops(self):
        self.printed("mover started")
        time.sleep(0.3)
        self.assertNotIn("entscript: mover stopped", self.server.text(), "the mover ran out before the check")
        moving = self.output_of("listActiveEntities")
        self.assertTrue(self.lists(moving, "M"), moving)
        self.printed("mover stopped")
        time.sleep(0.5)
        still = self.output_of("listActiveEntities")
        self.assertFalse(self.lists(still, "M"), still)

    def test_5_a_reserved_name_ends_the_map(self):
        self.printed("mover started")
        self.server.command("set entscript_end 1")
        self.printed("renaming")
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and RESERVED not in self.server.text():
            time.sleep(0.05)
        self.assertIn(RESERVED, self.server.text(), self.server.text()[-3000:])
        self.assertNotIn("entscript: renamed", self.server.text())
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
