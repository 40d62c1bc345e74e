"""Every surface of the built default pak's compiled maps has texture coordinates that run both
ways across it: the renderer takes a surface's tangents from them, and the box room's faces, all
at (0, 0), had none, so the light lit them as though it always stood straight in front. Every
match map that hangs a lamp has a world to light: the single-hall maps' compiled files held no
surface at all, so a client there saw the players over black."""

import os
import re
import unittest
import zipfile

from fake_server import PROGRAM

LAMP = re.compile(r'"classname"\s+"light"')
AREA_MODEL = re.compile(r'model \{ /\* name = \*/ "_area\d+" /\* numSurfaces = \*/ (\d+)')
SURFACE = re.compile(r'\{ "([^"]+)" /\* numVerts = \*/ (\d+) [^\n]*\n((?:\([^\n]*\)\n)+)')


def surfaces(text):
    """(material, [(x, y, z, s, t, ...)]) of every surface of a ".proc" text."""
    for match in SURFACE.finditer(text):
        verts = [tuple(float(v) for v in line.strip("() ").split()) for line in match.group(3).strip().split("\n")]
        yield match.group(1), int(match.group(2)), verts


class DefaultSurfacesTest(unittest.TestCase):
    def test_every_map_surface_has_texture_directions(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        pak = zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4"))
        self.addCleanup(pak.close)
        seen = 0
        for name in sorted(n for n in pak.namelist() if n.endswith(".proc")):
            for material, count, verts in surfaces(pak.read(name).decode("latin-1")):
                with self.subTest(proc=name, material=material):
                    self.assertEqual(len(verts), count)
                    self.assertGreater(len({v[3] for v in verts}), 1, verts)
                    self.assertGreater(len({v[4] for v in verts}), 1, verts)
                seen += 1
        # The box room's six faces and panels at least.
        self.assertGreaterEqual(seen, 10)

    def test_every_lit_match_map_draws_its_world(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        pak = zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4"))
        self.addCleanup(pak.close)
        names = set(pak.namelist())
        lit = [n[:-4] for n in sorted(names) if n.startswith("maps/mp/") and n.endswith(".map")
               and LAMP.search(pak.read(n).decode("latin-1"))]
        self.assertGreaterEqual(len(lit), 5, lit)
        for map_name in lit:
            with self.subTest(map=map_name):
                counts = AREA_MODEL.findall(pak.read(map_name + ".proc").decode("latin-1"))
                self.assertGreater(sum(int(c) for c in counts), 0, map_name)


if __name__ == "__main__":
    unittest.main()
