"""A deathmatch whose server allows no spectators ("si_spectators" 0): a client that asks to
spectate is told to play (its user info comes back with "Play") and is counted in the match the
clients see, as is the one that asked to play."""

import unittest

from netcase import MatchCase
from orvan_client import CLIENT_REL_USER_INFO, SERVER_REL_USER_INFO, BitWriter, resolve_match


class NoSpectators(MatchCase):
    server_args = MatchCase.server_args + (
        "+set", "si_map", "mp/boxroom", "+set", "si_warmup", "0", "+set", "si_spectators", "0")

    def own_infos(self, conn):
        """The full user infos the server sent about the connection's own slot."""
        out = []
        for r in conn.reliables(SERVER_REL_USER_INFO):
            if r.read_u8() != conn.client_num or r.read_bits(1) != 0:
                continue
            r.read_i32()
            out.append(dict(r.read_dict()))
        return out

    def test_a_client_asking_to_spectate_is_told_to_play(self):
        player = self.join(6701, "player")
        watcher = self.connection(6702, client=self.new_client())
        self.enter(watcher)
        w = BitWriter()
        w.write_u8(CLIENT_REL_USER_INFO)
        w.write_i32(0)
        w.write_dict([("ui_name", "watcher"), ("ui_spectate", "Spectate")])
        watcher.channel.queue_reliable(w.bytes())
        both = [player, watcher]
        told = lambda: any(info.get("ui_spectate") == "Play" for info in self.own_infos(watcher))
        self.assertTrue(self.pump_all(both, 5, until=told),
                        "%r\n%s" % (self.own_infos(watcher), self.server.text()[-2000:]))

        def both_in_game():
            for snap in reversed(player.snapshots):
                match = snap.get("match")
                resolved = resolve_match(match) if match else None
                if resolved is not None:
                    return sorted(resolved["inGame"]) == sorted(c.client_num for c in both)
            return False
        self.assertTrue(self.pump_all(both, 3, until=both_in_game), self.server.text()[-1500:])


if __name__ == "__main__":
    unittest.main()
