"""The render-mesh form of the box room's geometry: a server converting its area models writes
"maps/mp/boxroom.MD5WProc" under the save path on "exportMD5W"; a second server with that file
in its game folder reads it in place of the ".proc" (its area model is the render-mesh model),
builds the same PVS, and a client plays."""

import os
import tempfile
import unittest

from netcase import PROGRAM, ConnectCase
from orvan_client import Server

WRITTEN = os.path.join("orvan", "ruvu", "maps", "mp", "boxroom.MD5WProc")


def pvs_lines(text):
    """The PVS build's figure lines of the first map load, the timing line left out."""
    lines = text.splitlines()
    starts = [k for k, line in enumerate(lines) if "passage memory used to build PVS" in line]
    if not starts:
        return []
    figures = []
    for line in lines[starts[0]:starts[0] + 8]:
        if "msec to calculate PVS" not in line:
            figures.append(line)
        if "bytes PVS data" in line:
            break
    return figures


class RenderMeshMap(ConnectCase):
    server_args = ("+set", "developer", "1")

    @classmethod
    def server_home(cls):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        # The export is a cheat command: the converting server allows cheats.
        first = Server(PROGRAM, extra=("+set", "r_convertProcToMD5W", "1", "+set", "net_allowCheats", "1"),
                       timeout=30)
        try:
            if not first.wait_spawned():
                raise AssertionError("the converting server did not spawn:\n" + first.text()[-3000:])
            first.command("exportMD5W")
            if not first.wait_for("writing maps/mp/boxroom.MD5WProc", 10):
                raise AssertionError("no export:\n" + first.text()[-3000:])
            # The export ends with the area tree's closing brace.
            path = os.path.join(first.home.name, WRITTEN)
            cls.written = ""
            for _ in range(100):
                if os.path.exists(path):
                    with open(path) as written:
                        cls.written = written.read()
                    if cls.written.endswith("}"):
                        break
                first.wait_for("never printed", 0.05)
            cls.first_text = first.text()
        finally:
            first.close()
        home = tempfile.TemporaryDirectory(prefix="orvan_md5wproc_")
        os.makedirs(os.path.dirname(os.path.join(home.name, WRITTEN)))
        with open(os.path.join(home.name, WRITTEN), "w", newline="\n") as out:
            out.write(cls.written)
        return home

    def test_the_written_file_is_read_in_place_of_the_proc(self):
        text = self.written
        self.assertTrue(text.startswith("MD5WProcVersion 4\n"), text[:100])
        self.assertIn('\tModel "_area0"', text)
        self.assertIn("nodes {", text)

        mine = self.server.text()
        self.assertIn("maps/mp/boxroom.MD5WProc", mine)
        self.assertNotIn("wrong version", mine)
        figures = pvs_lines(mine)
        self.assertTrue(figures, mine[-3000:])
        self.assertEqual(figures, pvs_lines(self.first_text))
        # The area model is the render-mesh model read from the file, listed among the loaded
        # models (before anything looks it up again).
        self.assertRegex(self.output_of("listModels"), r"\n +\d+k +\d+ +\d+ +\d+ _area0\(MD5W\)\n")
        self.assertIn("Dynamic MD5W model.", self.output_of("printModel _area0"))

        conn = self.connection(2001)
        self.enter(conn)
        frame = conn.snapshots[-1]["gameFrame"]
        seen = len(conn.snapshots)
        self.assertTrue(conn.pump(2, until=lambda: len(conn.snapshots) >= seen + 5,
                                  body=lambda: conn.usercmds(frame + 2, [(0, 127, 0, 0, 10, 20, 0)])))


if __name__ == "__main__":
    unittest.main()
