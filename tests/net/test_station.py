"""The healing station through a client's player on the running server: in the box room of a
test mod the player stands at the only deathmatch spot, facing the station's panel 48 units
ahead. The map's script takes the player down to 40 health; the client, looking straight on,
holds its attack button on the panel, whose press sends "heal" "begin"; the station gives the
player health until it is full at 100."""

import os
import sys
import tempfile
import time
import unittest

from netcase import ConnectCase
from test_player_snapshot import AHEAD

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)
import make_tramline_map  # noqa: E402  (the station's panel model)
import mapgen  # noqa: E402  (map entities and models)

MOD = "stationtest"
PANEL_MODEL = make_tramline_map.PANEL_MODEL
BUTTON_ATTACK = 1

ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1"), ("angle", "0")],
    # The box is what the player's look finds; the panel's model gives the GUI.
    [("classname", "func_healingstation"), ("name", "station_1"), ("origin", "48 0 0"), ("model", PANEL_MODEL),
     ("mins", "0 -64 0"), ("maxs", "8 64 128")],
]

SCRIPT = r"""
void watch() {
    entity p;
    float began;
    p = sys.getEntity("player1");
    while (p == $null_entity) {
        sys.wait(0.1);
        p = sys.getEntity("player1");
    }
    sys.wait(0.5);
    p.setHealth(40);
    sys.println("station: hurt " + p.getHealth());
    began = sys.getTime();
    while (p.getHealth() < 100 && sys.getTime() - began < 8) {
        sys.wait(0.1);
    }
    sys.println("station: healed " + p.getHealth());
}

void main() {
    thread watch();
}
"""


def write_mod(home):
    maps = os.path.join(home, "orvan", MOD, "maps")
    os.makedirs(maps)
    ents = [[("classname", "worldspawn")]] + ENTITIES
    mapgen.write_lines(os.path.join(maps, MOD + ".map"), mapgen.map_lines(ents, make_boxroom_map.room_brushes()))
    proc = make_boxroom_proc.proc_text().rstrip("\n").split("\n") + make_tramline_map.panel_lines()
    with open(os.path.join(maps, MOD + ".proc"), "w", newline="\n") as out:
        out.write("\n".join(proc) + "\n")
    with open(os.path.join(maps, MOD + ".script"), "w", newline="\n") as out:
        out.write(SCRIPT)


class PanelHealing:
    """For a connect case whose map runs SCRIPT and spawns the player facing a station's panel."""

    def drive(self, conn, seconds, buttons, until):
        """Commands that hold the buttons, looking straight ahead, until the test holds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            frame = conn.snapshots[-1]["gameFrame"] if conn.snapshots else 0
            conn.send(conn.usercmds(frame + AHEAD, [(buttons, 0, 0, 0, 0, 0, 0)] * AHEAD))
            conn.pump(0.02, send_every=None)
            if until():
                return True
        return until()

    def assert_healed_on_panel(self, client_id):
        conn = self.connection(client_id)
        self.enter(conn)
        text = self.server.text
        self.assertTrue(self.drive(conn, 10.0, 0, lambda: "station: hurt" in text()), text()[-3000:])
        self.assertEqual(float(self.script_printed("station", "hurt")), 40.0)
        self.assertTrue(self.drive(conn, 10.0, BUTTON_ATTACK, lambda: "station: healed" in text()), text()[-3000:])
        self.assertEqual(float(self.script_printed("station", "healed")), 100.0, text()[-3000:])
        self.assertTrue(self.server.running())


class StationTest(PanelHealing, ConnectCase):
    server_args = ConnectCase.server_args + ("+set", "si_gameType", "DM", "+set", "fs_game", MOD,
                                             "+set", "si_map", MOD)

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_station_")
        write_mod(home.name)
        return home

    def test_a_player_holding_the_panel_is_healed_to_full(self):
        self.assert_healed_on_panel(5501)


if __name__ == "__main__":
    unittest.main()
