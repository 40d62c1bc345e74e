"""Two clients in a box room whose spawn spot holds a small armour that comes back each second:
whoever stands on it takes it again and again, and both clients hear each pickup once, from the
item. The sound system's start log (s_showStartSound) shows each start."""

import os
import re
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_view_model import write_mod

MOD = "pickupsound"
ENTITIES = [
    [("classname", "info_player_deathmatch"), ("name", "spot"), ("origin", "0 0 1"), ("angle", "0")],
    [("classname", "info_player_deathmatch"), ("name", "other"), ("origin", "160 0 1"), ("angle", "0")],
    [("classname", "item_armor_small"), ("name", "armor"), ("origin", "0 0 1"), ("respawn", "1")],
]
PICKUP = re.compile(r"StartSound \d+ms \((\d+),7,item_armor_small\) = (.*)")


def heard_each(clients, marks, count, seconds):
    """Whether every client heard count pickups since its mark within the seconds."""
    deadline = time.monotonic() + seconds
    while min(len(PICKUP.findall(c.text()[m:])) for c, m in zip(clients, marks)) < count:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


class ClientItemSoundsTest(unittest.TestCase):
    def test_both_players_hear_each_pickup_once(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        extra = ("+set", "fs_game", MOD, "+set", "si_map", MOD)
        server_home = tempfile.TemporaryDirectory(prefix="orvan_item_sound_")
        write_mod(server_home.name, MOD, ENTITIES)
        # s_showStartSound is a cheat: the server lets its clients keep it.
        server = Server(PROGRAM, extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0",
                                        "+set", "net_allowCheats", "1") + extra, home=server_home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        clients = []
        for name in ("alpha", "bravo"):
            home = tempfile.TemporaryDirectory(prefix="orvan_item_sound_client_")
            write_mod(home.name, MOD, ENTITIES)
            client = ClientProgram(PROGRAM, list(extra) + ["+set", "ui_name", name, "+set", "s_showStartSound", "1",
                                                           "+connect", "127.0.0.1:%d" % server.port], home=home)
            self.addCleanup(client.close)
            self.assertTrue(client.wait_for("Map: " + MOD, 60), client.text()[-2000:])
            clients.append(client)
        # Counted from the first pickup both heard: a loaded client may be in play late.
        self.assertTrue(heard_each(clients, [0, 0], 1, 60.0), [c.text()[-2000:] for c in clients])
        marks = [len(client.text()) for client in clients]
        start = time.monotonic()
        time.sleep(4.0)
        heard_each(clients, marks, 3, 20.0)
        elapsed = time.monotonic() - start
        heard = [PICKUP.findall(client.text()[mark:]) for client, mark in zip(clients, marks)]
        for name, found in zip(("alpha", "bravo"), heard):
            with self.subTest(who=name):
                # A pickup each second or so, each started once and from the one item.
                self.assertGreaterEqual(len(found), 3, found)
                self.assertLessEqual(len(found), max(6, int(1.5 * elapsed)), found)
                self.assertEqual([outcome for _, outcome in found if "already started" in outcome], [], found)
                self.assertEqual(len({emitter for emitter, _ in found}), 1, found)
        self.assertLessEqual(abs(len(heard[0]) - len(heard[1])), 1, heard)


if __name__ == "__main__":
    unittest.main()
