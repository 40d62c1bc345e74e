"""The file system and the configuration as a server operator uses them from the console."""

import os
import time
import unittest

from netcase import ServerCase


def wait_for_file_text(path, needle, seconds=10):
    """Whether the file holds needle within the time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="latin-1") as f:
                if needle in f.read():
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


class ArchivedSettings(ServerCase):

    def config_path(self):
        return os.path.join(self.server.home.name, "orvan", "ruvu", "OrvanConfig.cfg")

    def test_a_new_archived_setting_changes_again_and_is_saved(self):
        for command in ("seta", "sets"):
            name = "orv_note_" + command
            self.output_of("%s %s one" % (command, name))
            text = self.output_of("%s %s two" % (command, name))
            self.assertNotIn("cannot be changed", text)
            self.assertIn('is:"two"', self.output_of(name))
            self.assertTrue(wait_for_file_text(self.config_path(), 'seta %s "two"' % name),
                            "%s %s was not saved" % (command, name))
        # The saved lines run again without a refusal.
        text = self.output_of("exec OrvanConfig.cfg")
        self.assertNotIn("cannot be changed", text)


if __name__ == "__main__":
    unittest.main()
