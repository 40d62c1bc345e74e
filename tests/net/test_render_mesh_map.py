"""The render-mesh form of the box room's geometry: a server converting its area models writes
"maps/mp/boxroom.MD5WProc" under the save path on "exportMD5W"; a second server with that file
in its game folder reads it in place of the ".proc" (its area model is the render-mesh model),
builds the same PVS, and a client plays; a client with the file draws the lit room from it; a
server reading token files loads the map from the file's token form alone."""

import os
import tempfile
import time
import unittest

from fake_server import ClientProgram
from netcase import PROGRAM, ConnectCase
from orvan_client import Server
from test_client_screenshot import box_brightness, take_screenshot

WRITTEN = os.path.join("orvan", "ruvu", "maps", "mp", "boxroom.MD5WProc")
_exported = {}


def exported():
    """(the MD5WProc text a converting server wrote on "exportMD5W", that server's output); made
    once for the module's tests."""
    if _exported:
        return _exported["written"], _exported["text"]
    if not PROGRAM or not os.path.exists(PROGRAM):
        raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
    # The export is a cheat command: the converting server allows cheats.
    # It writes the token forms too, so that a server reading token files can be given one.
    first = Server(PROGRAM, extra=("+set", "r_convertProcToMD5W", "1", "+set", "net_allowCheats", "1",
                                   "+set", "com_BinaryWrite", "1"),
                   timeout=30)
    try:
        if not first.wait_spawned():
            raise AssertionError("the converting server did not spawn:\n" + first.text()[-3000:])
        first.command("exportMD5W")
        if not first.wait_for("writing maps/mp/boxroom.MD5WProc", 10):
            raise AssertionError("no export:\n" + first.text()[-3000:])
        # The export ends with the area tree's closing brace.
        path = os.path.join(first.home.name, WRITTEN)
        written = ""
        for _ in range(100):
            if os.path.exists(path):
                with open(path) as f:
                    written = f.read()
                if written.endswith("}"):
                    break
            first.wait_for("never printed", 0.05)
        _exported["written"] = written
        _exported["text"] = first.text()
        # The token form follows the closed text.
        tokens = b""
        for _ in range(100):
            if os.path.exists(path + "c"):
                with open(path + "c", "rb") as f:
                    tokens = f.read()
                if tokens:
                    break
            first.wait_for("never printed", 0.05)
        _exported["tokens"] = tokens
    finally:
        first.close()
    return _exported["written"], _exported["text"]


def home_with_export():
    """A fresh home whose game folder holds the exported file."""
    home = tempfile.TemporaryDirectory(prefix="orvan_md5wproc_")
    os.makedirs(os.path.dirname(os.path.join(home.name, WRITTEN)))
    with open(os.path.join(home.name, WRITTEN), "w", newline="\n") as out:
        out.write(exported()[0])
    return home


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
        cls.written, cls.first_text = exported()
        return home_with_export()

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
        # The area model is the render-mesh model read from the file: the model list gives such
        # a model no line of its own, and printing it names its kind.
        self.assertNotIn("_area0", self.output_of("listModels"))
        self.assertIn("Dynamic MD5W model.", self.output_of("printModel _area0"))

        conn = self.connection(2001)
        self.enter(conn)
        frame = conn.snapshots[-1]["gameFrame"]
        seen = len(conn.snapshots)
        self.assertTrue(conn.pump(2, until=lambda: len(conn.snapshots) >= seen + 5,
                                  body=lambda: conn.usercmds(frame + 2, [(0, 127, 0, 0, 10, 20, 0)])))


class RenderMeshMapDrawn(unittest.TestCase):
    """A client with the file in its game folder draws the room from it as it does from the
    ".proc": from its spawn spot the walls and floor are lit and the ceiling above the lamp is
    brighter than the floor."""

    def test_the_room_read_from_the_render_mesh_file_is_drawn_lit(self):
        exported()
        server = Server(PROGRAM, extra=("+set", "developer", "1"), home=home_with_export())
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+connect", "127.0.0.1:%d" % server.port],
                               home=home_with_export())
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("Map: mp/boxroom", 60), client.text()[-2000:])
        # The render-mesh file is named late in the load.
        self.assertTrue(client.wait_for("maps/mp/boxroom.MD5WProc", 60), client.text()[-2000:])
        # The lit room of the ".proc" scenario, in the same boxes.
        regions = [("wall", (20, 120, 110, 260)), ("far wall", (260, 200, 380, 230)),
                   ("floor", (250, 330, 430, 360)), ("ceiling", (100, 40, 540, 60))]
        # The view is drawn once the client is in the game: shots until it holds, within a minute.
        def lit(levels):
            return all(levels[w] > 60 for w in ("wall", "far wall", "floor")) and levels["ceiling"] > levels["floor"]
        levels = {}
        deadline = time.monotonic() + 60
        number = 1
        while time.monotonic() < deadline:
            data = take_screenshot(self, client, number)
            number += 1
            levels = {what: box_brightness(data, 640, 480, *box) for what, box in regions}
            if lit(levels):
                break
            client.wait_for("never printed", 0.5)
        for what in ("wall", "far wall", "floor"):
            self.assertGreater(levels[what], 60, levels)
        self.assertGreater(levels["ceiling"], levels["floor"], levels)


class RenderMeshMapTokens(unittest.TestCase):
    """A server asked to read binary token forms, whose game folder holds only the token form of
    the render-mesh file, loads the room from it: the area model is the render-mesh model and the
    PVS is the converting server's."""

    def test_the_token_form_alone_is_read_as_the_map(self):
        exported()
        tokens = _exported["tokens"]
        self.assertTrue(tokens, "no token form was written beside the export")
        home = tempfile.TemporaryDirectory(prefix="orvan_md5wprocc_")
        self.addCleanup(home.cleanup)
        path = os.path.join(home.name, WRITTEN + "c")
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as out:
            out.write(tokens)
        server = Server(PROGRAM, extra=("+set", "developer", "1", "+set", "com_BinaryRead", "1"), home=home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        self.assertTrue(server.wait_for("bytes PVS data", 30), server.text()[-3000:])
        text = server.text()
        self.assertIn("maps/mp/boxroom.MD5WProcc", text)
        self.assertEqual(pvs_lines(text), pvs_lines(exported()[1]))
        server.command("printModel _area0")
        self.assertTrue(server.wait_for("Dynamic MD5W model.", 10), server.text()[-3000:])


if __name__ == "__main__":
    unittest.main()
