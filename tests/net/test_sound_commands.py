"""The sound system of a dedicated server: it starts and says so, holds no samples, and its
console commands answer without playing anything."""

import re
import time
import unittest

from netcase import ServerCase


class DedicatedServerSound(ServerCase):

    # testSound and reloadSounds are cheats, refused in a network game without this.
    server_args = ("+set", "net_allowCheats", "1")

    def run_command(self, line, needle):
        start = len(self.server.text())
        self.server.command(line)
        self.assertTrue(self.server.wait_for(needle, 10), self.server.text()[-2000:])
        return self.server.text()[start:]

    def test_start_up_prints_the_sound_banner(self):
        text = self.server.text()
        self.assertIn("-------- Initializing Sound System ----------", text)
        self.assertIn("sound system initialized.", text)
        self.assertLess(text.index("-------- Initializing Sound System"), text.index("sound system initialized."))

    def test_there_are_no_samples_to_list(self):
        self.assertIn("No sound.", self.run_command("listSounds", "No sound."))

    def test_reload_does_nothing(self):
        self.server.command("reloadSounds")
        self.server.command("echo reload-done")
        self.assertTrue(self.server.wait_for("reload-done", 10))
        self.assertNotIn("sound: changed sounds reloaded", self.server.text())

    def test_sound_log_counts_no_plays(self):
        text = self.run_command("soundLog", "sounds played out of")
        processing = re.search(r"Processing (\d+) sound decls\.\.\.\.", text)
        played = re.search(r"(\d+) sounds played out of (\d+)", text)
        self.assertIsNotNone(processing, text)
        self.assertIsNotNone(played, text)
        self.assertEqual(played.group(1), "0")
        self.assertEqual(played.group(2), processing.group(1))
        self.assertNotIn(" plays: '", text)

    def test_test_sound_wants_exactly_one_name(self):
        for line in ("testSound", "testSound a b"):
            start = len(self.server.text())
            self.server.command(line)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and "Usage: testSound <file>" not in self.server.text()[start:]:
                time.sleep(0.05)
            self.assertIn("Usage: testSound <file>", self.server.text()[start:], line)

    def test_fade_sound_class_wants_two_arguments(self):
        self.assertIn("Usage: fadeSoundClass <classnum> <dB>",
                      self.run_command("fadeSoundClass 1", "Usage: fadeSoundClass"))


if __name__ == "__main__":
    unittest.main()
