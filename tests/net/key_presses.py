"""A player's hands on a headless client: the built program started with the key-press library
preloaded (ORVAN_KEY_PRESSES) takes key and mouse events from a file of the test's own, through the
same event poll a keyboard's keys come by, so a scenario presses the key a binding names rather
than typing the command it runs."""

import os
import tempfile
import unittest

LIBRARY = os.environ.get("ORVAN_KEY_PRESSES", "")


class Hands:
    """The events file of one client. Keys are SDL's key names ("F1", "Tab", "T", "Escape")."""

    def __init__(self, test):
        if not LIBRARY or not os.path.exists(LIBRARY):
            raise unittest.SkipTest("ORVAN_KEY_PRESSES does not name the key-press library")
        folder = tempfile.TemporaryDirectory(prefix="orvan_keys_")
        test.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "events")
        open(self.path, "w").close()

    def env(self):
        """The client's environment additions. The library is loaded before the sanitizer
        runtime the test build links, which that runtime would otherwise refuse."""
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {"LD_PRELOAD": LIBRARY, "ORVAN_KEY_FILE": self.path,
                "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}

    def send(self, *lines):
        with open(self.path, "a") as f:
            f.write("".join(line + "\n" for line in lines))

    def down(self, key):
        self.send("down " + key)

    def up(self, key):
        self.send("up " + key)

    def tap(self, key):
        """Down and up, read in one frame: the quickest press a keyboard gives."""
        self.send("down " + key, "up " + key)

    def mouse(self, dx, dy):
        self.send("mouse %d %d" % (dx, dy))
