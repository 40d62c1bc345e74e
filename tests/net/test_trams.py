"""Things that ride splines on the running server, driven by the map's own script on the tramline
map: the spline mover "train_1" given "path_1", an acceleration of 200 and a speed of 200 ends
its move (the script's wait returns) within 4 s near the path's end; "getTrackInfo" names a
track's letter; the marine tram given an ideal speed of 100 rides more than 150 units of its
track in 3 s; the tram gate locks and unlocks its doors; the animated "anim_1" activated twice
plays its first anim, then its second, each firing its targets when it ends. What the script prints with
"println" is read from the server's console. The map comes from the project's generator, in a
mod folder of a temporary home. On a server of the same map less one of its two deathmatch
spots, a client's player enters at the other, facing one face of "station_1"'s panel, is taken
down to 40 health by the map's script and healed to 100 by holding attack on the panel; each
spot has its own server, since the first spot of a player is picked at random. A player standing
on train_1 is carried along path_1 with it."""

import math
import os
import shutil
import sys
import tempfile
import time
import unittest

from netcase import WAIT_FOR_ENTITY, ConnectCase, ServerCase
from test_station import SCRIPT as STATION_SCRIPT, PanelHealing

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_tramline_map  # noqa: E402  (the tramline map)
import mapgen  # noqa: E402  (map text)

MOD = "tramtest"
MAP = "mp/tramline"

SCRIPT = r"""
// One activation of anim_1, and how long its targets took to be fired.
void animated(string which) {
    float t;
    $anim_flag.setKey("fired", "0");
    t = sys.getTime();
    $anim_1.activate($anim_1);
    while ($anim_flag.getFloatKey("fired") == 0 && sys.getTime() - t < 3) {
        sys.waitFrame();
    }
    sys.println("trams: anim_1 " + which + " " + $anim_flag.getFloatKey("fired") + " " + (sys.getTime() - t));
}

void driver() {
    float t;
    vector from;
    sys.waitFrame();
    sys.waitFrame();
    sys.println("trams: track " + $train_1.getTrackInfo($track_b_01));
    $train_1.setSpline($path_1);
    $train_1.setAccel(200);
    $train_1.setSpeed(200);
    t = sys.getTime();
    sys.waitFor($train_1);
    sys.println("trams: train_1 took " + (sys.getTime() - t));
    sys.println("trams: train_1 at " + $train_1.getOrigin());
    sys.println("trams: path_1_end at " + $path_1_end.getOrigin());

    from = $tram_m.getOrigin();
    $tram_m.setIdealSpeed(100);
    sys.wait(3);
    sys.println("trams: tram_m moved " + sys.vecLength($tram_m.getOrigin() - from));
    sys.println("trams: tram_m track " + $tram_m.getCurrentTrackInfo());

    $tgate_1.lock(1);
    sys.println("trams: tgate_1 locked " + $tgate_1.isLocked());
    $tgate_1.lock(0);
    sys.println("trams: tgate_1 unlocked " + $tgate_1.isLocked());

    animated("first");
    animated("second");
}

void main() {
    thread driver();
}
"""


# The spots round the hall's walls, dropped where a case wants one spot of its own.
RING_SPOTS = tuple(dict(e)["name"] for e in mapgen.hall_spawn_spots())


def write_mod(home, script=SCRIPT, dropped=(), added=()):
    """The mod with the map less the entities named in `dropped`, and with those `added`."""
    root = os.path.join(home, "orvan", MOD)
    for folder in ("maps/mp", "def"):
        os.makedirs(os.path.join(root, folder))
    for name in ("machines.def", "trams.def"):
        shutil.copy(os.path.join(HERE, "..", "..", "data", "zvbase", "def", name), os.path.join(root, "def", name))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines([e for e in make_tramline_map.entities() if dict(e).get("name") not in dropped]
                                        + list(added), make_tramline_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_tramline_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(script)


def vector(text):
    return tuple(float(v) for v in text.split())


class TramScriptCase(ServerCase):
    """One server on the tramline map; the tests run in name order and follow the script."""

    server_args = ("+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "net_allowCheats", "1",
                   "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_trams_")
        write_mod(home.name)
        return home

    def printed(self, label, seconds=20):
        return self.script_printed("trams", label, seconds)

    def test_1_a_track_is_named_by_its_letter(self):
        self.assertEqual(self.printed("track"), "b")

    def test_2_the_train_ends_its_move_near_the_paths_end(self):
        took = float(self.printed("train_1 took"))
        self.assertLessEqual(took, 4.0)
        at = vector(self.printed("train_1 at"))
        end = vector(self.printed("path_1_end at"))
        self.assertLessEqual(math.dist(at, end), 8.0, (at, end))

    def test_3_the_marine_tram_rides_its_track(self):
        self.assertGreater(float(self.printed("tram_m moved")), 150.0)
        self.assertRegex(self.printed("tram_m track"), r"^[a-zA-Z]$")

    def test_4_the_gate_locks_and_unlocks(self):
        self.assertEqual(float(self.printed("tgate_1 locked")), 1.0)
        self.assertEqual(float(self.printed("tgate_1 unlocked")), 0.0)
        self.assertTrue(self.server.running())

    def test_5_the_animated_entity_plays_both_anims_and_fires_its_targets(self):
        # "slide" lasts 10 frames at 24 a second, "still" 4: each firing comes after its own anim.
        fired, took = (float(v) for v in self.printed("anim_1 first").split())
        self.assertEqual(fired, 1.0)
        self.assertGreaterEqual(took, 0.40)
        self.assertLess(took, 0.60)
        fired, took = (float(v) for v in self.printed("anim_1 second").split())
        self.assertEqual(fired, 1.0)
        self.assertGreaterEqual(took, 0.15)
        self.assertLess(took, 0.35)
        self.assertTrue(self.server.running())


# Once the player has stood on train_1's top for a while, sends the train along path_1 and prints
# where the player and the train are when the move has ended.
RIDE_SCRIPT = WAIT_FOR_ENTITY + r"""
void ride() {
    entity p;
    p = waitForEntity("player1");
    sys.wait(1.5);
    sys.println("trams: rider from " + p.getOrigin());
    $train_1.setSpline($path_1);
    $train_1.setAccel(200);
    $train_1.setSpeed(200);
    sys.wait(4);
    sys.println("trams: rider at " + p.getOrigin());
    sys.println("trams: train at " + $train_1.getOrigin());
}

void main() {
    thread ride();
}
"""


class SplineMoverCarriesItsRider(ConnectCase):
    """A player standing on train_1's top (its box reaches 16 above its origin at height 32): sent
    along the straight 512 units of path_1, the train carries the player along."""
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                             "+set", "fs_game", MOD, "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_tramrider_")
        spot = [("classname", "info_player_deathmatch"), ("name", "on_train"), ("origin", "-400 300 49"),
                ("angle", "0")]
        write_mod(home.name, RIDE_SCRIPT, ("spawn_1", "spawn_2") + RING_SPOTS, (spot,))
        return home

    def test_a_player_on_the_train_rides_it_along_its_path(self):
        conn = self.connection(5951)
        self.enter(conn)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and "trams: train at" not in self.server.text():
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + 12, [(0, 0, 0, 0, 0, 0, 0)] * 12))
            conn.pump(0.02, send_every=None)
        start = vector(self.script_printed("trams", "rider from", 5))
        rider = vector(self.script_printed("trams", "rider at", 5))
        train = vector(self.script_printed("trams", "train at", 5))
        self.assertAlmostEqual(start[2], 48.25, delta=0.5)
        self.assertGreater(train[0], -400.0 + 400.0)
        # Carried as far as the train went, still on its top (the two boxes are 32 across; the
        # train's stop at the path's end may leave the player sliding a little beyond its middle).
        self.assertGreater(rider[0], train[0] - 2.0)
        self.assertLess(rider[0], train[0] + 32.0)
        self.assertAlmostEqual(rider[1], 300.0, delta=2.0)
        self.assertAlmostEqual(rider[2], 48.25, delta=0.5)
        self.assertTrue(self.server.running())


class TramlineStationFrontCase(PanelHealing, ConnectCase):
    """The tramline map's station, its front face seen from the only spot left, "spawn_1"."""

    dropped = "spawn_2"
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", MOD,
                                             "+set", "si_pure", "0", "+set", "si_map", MAP)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_tramstation_")
        write_mod(home.name, STATION_SCRIPT, (cls.dropped,) + RING_SPOTS)
        return home

    def test_a_player_holding_station_1s_panel_is_healed_to_full(self):
        self.assert_healed_on_panel(5502)


class TramlineStationBackCase(TramlineStationFrontCase):
    """The same from "spawn_2", on the panel's back face."""

    dropped = "spawn_1"


if __name__ == "__main__":
    unittest.main()
