"""Monsters on the running server: on maps/mp/monsters a grunt and a Vornak marine stand in room B and a timer
switches on a spawner with two "target_null" points a second after the map starts. The spawner
tops up to its "max_active" of two grunts; "listMonsters" lists the placed two and counts the
spawner's definition, and "listEntities" shows the two spawned grunts beside it."""

import re
import time

from netcase import ServerCase

GRUNT = re.compile(r"^ *\d+: monster_grunt +wzMonsterGrunt ", re.M)


class Monsters(ServerCase):
    server_args = ("+set", "net_allowCheats", "1", "+set", "si_map", "mp/monsters")
    server_timeout = 120

    def grunts(self):
        return len(GRUNT.findall(self.output_of("listEntities")))

    def test_the_spawner_tops_up_and_the_grunts_are_listed(self):
        deadline = time.monotonic() + 60
        count = 0
        while time.monotonic() < deadline:
            self.assertTrue(self.server.running(), self.server.text()[-3000:])
            count = self.grunts()
            if count >= 3:
                break
            time.sleep(0.5)
        self.assertEqual(count, 3, self.server.text()[-3000:])
        # Two alive: the spawner makes no third while both live.
        time.sleep(4)
        self.assertEqual(self.grunts(), 3)

        listing = self.output_of("listMonsters")
        self.assertRegex(listing, r"\n *\d+: monster_grunt +grunt_1 +move: [01]\n")
        self.assertRegex(listing, r"\(1\)   2: monster_grunt")
        self.assertRegex(listing, r"\n *\d+: monster_vornak_marine +marine_1 +move: [01]\n")
        self.assertIn("...2 monsters (2 unique types)", listing)
        self.assertNotIn("can't spawn at point", self.server.text())
        self.assertNotIn("could not find any valid spawn types", self.server.text())


if __name__ == "__main__":
    import unittest
    unittest.main()
