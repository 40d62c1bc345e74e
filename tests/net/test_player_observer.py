"""Spectating on a running deathmatch server that allows spectators: a player in play whose user
info turns "ui_spectate" to "Spectate" moves to the spectators (the server's developer line names
it, every client gets player event 9 with the spectate bit set), and its two weapon entities are
gone from the server; "Play" brings it back into play holding the weapon of its "def_weapon0"
slot, with the weapons of a new life and no powerups."""

import time
import unittest

from orvan_client import CLIENT_REL_USER_INFO, SERVER_REL_GAME, BitWriter
from test_player_snapshot import FrozenAck
import test_player_weapon

GAMEMSG_ENTITY_EVENT = 18
PLAYER_EVENT_SPECTATE = 9
GENTITYNUM_BITS = 12
# The server holds back a second change of "ui_spectate" for this long.
SPECTATE_THROTTLE = 8.0


def spectate_events(conn):
    """The spectate bit of every player event 9 for the connection's own player."""
    out = []
    for r in conn.reliables(SERVER_REL_GAME):
        if r.bits_left() < 8 or r.read_u8() != GAMEMSG_ENTITY_EVENT or r.bits_left() < 32 + 8 + 32 + 8:
            continue
        target = r.read_i32() & ((1 << GENTITYNUM_BITS) - 1)
        event = r.read_u8()
        r.read_i32()   # time
        size = r.read_u8()
        if target == conn.client_num and event == PLAYER_EVENT_SPECTATE and size >= 1:
            out.append(r.read_bits(1))
    return out


class PlayerSpectateTest(test_player_weapon.PlayerWeaponTest):
    server_args = test_player_weapon.PlayerWeaponTest.server_args + ("+set", "si_spectators", "1")

    def user_info(self, conn, spectate):
        # The server takes a client's user info messages only in their order, numbered from 0.
        sequence = getattr(conn, "user_info_sequence", 0)
        conn.user_info_sequence = sequence + 1
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(sequence)
        w.write_dict([("ui_name", "watcher"), ("ui_spectate", spectate)])
        conn.channel.queue_reliable(w.bytes())

    def weapon_rows(self, name):
        return [row for row in self.entity_rows().values() if row[2] in (name + "_weapon", name + "_weapon_world")]

    def test_spectate_and_play_again_with_the_first_weapon(self):
        conn = self.connection(5501)
        self.frozen = FrozenAck(conn)
        self.base = None
        self.enter(conn)
        me = conn.client_num

        def armed():
            recs = self.records(conn, max(len(conn.snapshots) - 3, 0))
            return any(self.at_spot(v) and v["hasWeapon"] == 1 for _, v in recs)

        self.assertTrue(self.drive(conn, 2.0, armed), "never armed:\n" + self.server.text()[-2000:])
        rows = self.entity_rows()
        name = rows[me][2]
        self.assertEqual(len(self.weapon_rows(name)), 2, rows)
        first_weapons = self.records(conn)[-1][1]["weapons"]
        view_def = next(row[0] for row in self.weapon_rows(name) if row[2] == name + "_weapon")

        self.user_info(conn, "Spectate")
        changed = time.monotonic()
        line = "hxPlayer::Spectate() - Disabling clip for %d 'watcher' - spectate: 1 force: 0" % me
        self.assertTrue(self.drive(conn, 3.0, lambda: line in self.server.text() and 1 in spectate_events(conn)),
                        "%r\n%s" % (spectate_events(conn), self.server.text()[-2000:]))
        first = len(conn.snapshots)
        self.drive(conn, 0.5)
        recs = self.records(conn, first)
        self.assertTrue(recs and all(v["hasWeapon"] == 0 for _, v in recs), [v["hasWeapon"] for _, v in recs])
        self.assertEqual(self.weapon_rows(name), [])

        # Back into play once the server takes a second change.
        self.drive(conn, max(0.0, SPECTATE_THROTTLE + 0.5 - (time.monotonic() - changed)))
        first = len(conn.snapshots)
        self.user_info(conn, "Play")

        def playing():
            recs = self.records(conn, first)
            return bool(recs) and self.at_spot(recs[-1][1]) is not None and recs[-1][1]["hasWeapon"] == 1

        self.assertTrue(self.drive(conn, 3.0, playing),
                        "%r\n%s" % ([(v["hasWeapon"], v["weapons"]) for _, v in self.records(conn, first)],
                                    self.server.text()[-2000:]))
        self.assertEqual(spectate_events(conn)[-1], 0)
        _, player = self.records(conn, first)[-1]
        self.assertEqual(player["idealWeapon"], 0)
        self.assertEqual(player["weapons"], first_weapons)
        self.assertEqual(player["health"], 100)
        if player["private"] is not None:
            self.assertEqual(player["private"]["powerups"], 0)
        rows = self.weapon_rows(name)
        self.assertEqual(len(rows), 2, rows)
        # The view weapon is the slot-0 weapon's: the one of the first life.
        self.assertIn((view_def, "wzViewWeapon", name + "_weapon"), rows)

    # The base classes' scenarios run on their own.
    test_holds_the_first_weapon_and_switches_by_impulse = None


if __name__ == "__main__":
    unittest.main()
