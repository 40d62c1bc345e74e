"""The engine's own facts at the server console: the country and language of the locale it was
started in, the build commands, and the memory report's render-system figures."""

import os
import re
import unittest
from unittest import mock

from netcase import ServerCase


class GermanLocale(ServerCase):
    @classmethod
    def setUpClass(cls):
        # The server takes its environment when it starts.
        with mock.patch.dict(os.environ, {"LANG": "de_DE.UTF-8"}):
            for name in ("LC_ALL", "LC_MESSAGES"):
                os.environ.pop(name, None)
            super().setUpClass()

    def test_the_locale_names_the_language_and_country(self):
        self.assertIn('"sys_language" is:"German"', self.output_of("sys_language"))
        self.assertIn('"sys_country" is:"Germany"', self.output_of("sys_country"))

    def test_the_build_commands_are_console_commands(self):
        listed = self.output_of("listCmds *Build")
        self.assertRegex(listed, r"(?m)^ *startBuild\s+prepares to make a build")
        self.assertRegex(listed, r"(?m)^ *finishBuild\s+finishes the build process")

    def test_the_memory_report_counts_the_render_systems_models(self):
        text = self.output_of("printMemInfo")
        models = re.search(r"Used model memory: *([\d,]+) bytes in *([\d,]+) items", text)
        self.assertIsNotNone(models, text)
        self.assertGreater(int(models.group(2).replace(",", "")), 0, text)


if __name__ == "__main__":
    unittest.main()
