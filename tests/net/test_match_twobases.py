"""The two-bases map serves each flag and dead-zone game type: a dedicated server of "CTF",
"Arena CTF" and "DeadZone" on mp/twobases with warmup off goes straight into play (the dead zone
places its powerups at its spots, the assault point chain links, the flag games' flags drop onto the floor at
their bases) and stays up without a game error."""

import time
import unittest

from netcase import ServerCase

ERRORS = ("break in assault point chain", "non assault point targeted", "Couldn't find enough dead zone",
          "unknown team", "Unknown data identifier", "MAX_ROUNDS exceeded", "ERROR:",
          # The flags stand on the floor at their bases, and drop onto it.
          "entity in solid")


class TwoBases:
    game_type = None

    @classmethod
    def args(cls, game_type):
        return ("+set", "developer", "1", "+set", "si_gameType", game_type, "+set", "si_map", "mp/twobases",
                "+set", "si_warmup", "0")

    def test_serves_the_game_type_without_an_error(self):
        # A few seconds of frames in play.
        time.sleep(3)
        log = self.server.text()
        self.assertIn("mp/twobases", log)
        for error in ERRORS:
            self.assertNotIn(error, log, log[-3000:])
        self.assertIsNone(self.server.proc.poll(), log[-3000:])


class CTFOnTwoBases(TwoBases, ServerCase):
    server_args = TwoBases.args("CTF")


class ArenaCTFOnTwoBases(TwoBases, ServerCase):
    server_args = TwoBases.args("Arena CTF")


class DeadZoneOnTwoBases(TwoBases, ServerCase):
    server_args = TwoBases.args("DeadZone")


if __name__ == "__main__":
    unittest.main()
