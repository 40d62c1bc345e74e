"""The AI states map on the running server: "listMonsters" counts the two test-character AIs and
the medic; the map script's "kill" on monster_2 runs its death state and its body goes 2 s later;
the driver thread's prints show what the AI's script events answer; the server keeps serving."""

import re
import time

from netcase import ServerCase

SUMMARY = re.compile(r"\.\.\.(\d+) monsters \((\d+) unique types\)")


class AIStates(ServerCase):
    # The variable keeps the skill within 0..3: 7 is the top skill, whose factor takes a team-1
    # AI's health 100 to 180 and the team-0 medic's to 140, once each.
    server_args = ("+set", "net_allowCheats", "1", "+set", "g_skill", "7", "+set", "si_map", "aistates")

    def counts(self):
        found = SUMMARY.search(self.output_of("listMonsters"))
        self.assertIsNotNone(found, self.server.text()[-3000:])
        return int(found.group(1)), int(found.group(2))

    def printed(self, label, seconds=15):
        return self.script_printed("aistates", label, seconds)

    def test_events_death_and_removal(self):
        # The script's main waits 4 s before its kill: the count at start comes first.
        self.assertEqual(self.counts(), (3, 2))
        self.assertIn("monster_testchar", self.output_of("listMonsters"))

        # The driver's events on monster_1.
        self.assertEqual(float(self.printed("health at start")), 180.0)
        self.assertEqual(float(self.printed("medic health at start")), 140.0)
        self.assertEqual(self.printed("angles after set"), "0 90 0")
        self.assertEqual(float(self.printed("health after 0.9")), 0.0)
        self.assertEqual(float(self.printed("health after 50")), 50.0)
        self.assertEqual(float(self.printed("health without damage")), 50.0)
        self.assertLess(float(self.printed("health with damage")), 50.0)
        self.assertEqual(self.printed("key"), "5")
        self.assertEqual(float(self.printed("isSpeaking")), 0.0)
        self.assertEqual(float(self.printed("isSpeaking later")), 0.0)
        self.assertEqual(self.printed("findEnemy 0"), self.printed("findEnemy 12345"))
        self.assertEqual(self.printed("enemy"), "none")
        self.assertEqual(self.printed("leader"), "monster_2")
        self.assertEqual(self.printed("leader cleared"), "none")
        self.assertEqual(float(self.printed("scriptedDone after jumpDown")), 1.0)
        self.assertEqual(float(self.printed("scriptedDone while facing")), 0.0)
        self.assertEqual(float(self.printed("scriptedDone after stop")), 1.0)
        self.assertEqual(float(self.printed("scriptedAnim done")), 1.0)
        self.assertEqual(float(self.printed("scriptedDone while moving")), 0.0)
        self.printed("driver done")
        self.assertEqual(float(self.printed("attackMelee")), 0.0)   # nobody within reach
        self.printed("playbacks done")
        self.printed("radiusDamage done")
        text = self.server.text()
        self.assertIn("aistates: stopThinking called", text)
        self.assertNotIn("aistates: stopThinking after", text)

        # "kill" posts the death: health stays until the posted event runs.
        self.assertEqual(float(self.printed("health right after kill", 20)),
                         float(self.printed("health before kill")))
        self.assertEqual(float(self.printed("killed")), 0.0)
        killed_at = time.monotonic()
        self.assertEqual(self.counts(), (3, 2))   # the body stays for its removeDelay
        while time.monotonic() < killed_at + 8 and self.counts() != (2, 2):
            time.sleep(0.25)
        self.assertEqual(self.counts(), (2, 2))
        self.assertGreater(time.monotonic() - killed_at, 1.0)

        # The last event removes monster_1; the medic stays.
        self.server.command("set aistates_end 1")
        self.printed("removed")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.counts() != (1, 1):
            time.sleep(0.1)
        self.assertEqual(self.counts(), (1, 1))
        self.assertTrue(self.server.running())
        answer = self.client.get_info(11)
        self.assertIsNotNone(answer, self.server.text()[-3000:])
        self.assertEqual(answer[1].read_u32(), 11)


if __name__ == "__main__":
    import unittest
    unittest.main()
