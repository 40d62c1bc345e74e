"""Every match map of the built default pak loads on a dedicated server with "developer" 1 and
finds all it names: no file, material, model or animation it asks for is missing. The pak holds
the generated surfaces and bodies that make the maps look like a game: many images, bump-mapped
materials and a jointed player mesh. Every map's spawn spots stand apart on its floors, and a
server that names no map runs the default one."""

import os
import re
import unittest
import zipfile

from fake_server import PROGRAM
from netcase import declaration_checksum, drive
from orvan_client import SERVER_REL_ENTER_GAME, Client, Connection, Server

# Lines that say the data lacks something a map asked for.
MISSING = re.compile(r"couldn't load|couldn't find|not found|default material|missing '[^']*' animation"
                     r"|missing animation", re.IGNORECASE)
# Seconds a server may take to load a map on a loaded machine.
LOAD_SECONDS = 90
# The default of "si_maxPlayers": a full server needs a spot for each player or eight, whichever is
# fewer, or its joins and respawns land on one another.
DEFAULT_MAX_PLAYERS = 12
SPAWN_CLASSES = ("info_player_deathmatch", "info_player_team")
# The map a server runs when nothing names one.
DEFAULT_MAP = "mp/zvdm1"


def pak_path():
    return os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")


def map_entities(text):
    """The key/value pairs of each entity of a map's text, in order."""
    out = []
    for block in text.split("// entity ")[1:]:
        out.append(dict(re.findall(r'^"([^"]*)" "([^"]*)"$', block, re.MULTILINE)))
    return out


def player_box(pak):
    """The player's mins and maxs as its definition in the pak gives them."""
    player = pak.read("def/player.def").decode("latin-1")
    return [[float(v) for v in re.search(r'"%s"\s+"([^"]*)"' % key, player).group(1).split()]
            for key in ("mins", "maxs")]


def world_boxes(text):
    """The bounds (lo, hi) of each box brush of a map's world: six planes, each along an axis."""
    world = text.split("// entity 1\n")[0]
    out = []
    for brush in world.split("brushDef3")[1:]:
        lo, hi = [None] * 3, [None] * 3
        for plane in re.findall(r"^\s*\( ([-\d.e ]+) \) \(", brush, re.MULTILINE):
            a = [float(v) for v in plane.split()]
            axis = [k for k in range(3) if a[k] != 0]
            if len(axis) != 1:
                break
            k = axis[0]
            (hi if a[k] > 0 else lo)[k] = -a[3] / a[k]
        else:
            if None not in lo + hi:
                out.append((lo, hi))
    return out


def inside(point, origin, mins, maxs):
    p, o, lo, hi = ([float(v) for v in t.split()] for t in (point, origin, mins, maxs))
    return all(o[k] + lo[k] <= p[k] <= o[k] + hi[k] for k in range(3))


class DefaultMapsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not os.path.exists(pak_path()):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program and its paks")
        with zipfile.ZipFile(pak_path()) as pak:
            cls.names = pak.namelist()
            cls.texts = {n: pak.read(n).decode("latin-1") for n in cls.names
                         if n.endswith((".mtr", ".md5mesh"))}

    def test_every_match_map_loads_without_a_missing_file(self):
        maps = sorted(n[len("maps/"):-len(".map")] for n in self.names
                      if n.startswith("maps/mp/") and n.endswith(".map"))
        self.assertGreaterEqual(len(maps), 10, maps)
        for map_name in maps:
            with self.subTest(map=map_name):
                server = Server(PROGRAM, extra=("+set", "developer", "1", "+set", "si_map", map_name),
                                timeout=LOAD_SECONDS + 30)
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned(LOAD_SECONDS), server.text()[-3000:])
                # A player in the game plays its body's animations and its weapon's.
                client = Client(server.port)
                self.addCleanup(client.close)
                conn = Connection(client, 1, declaration_checksum(server))
                self.assertIsNotNone(conn.handshake(), server.text()[-3000:])
                self.assertTrue(conn.pump(20, until=lambda: conn.reliables(SERVER_REL_ENTER_GAME) and
                                          len(conn.snapshots) >= 3), server.text()[-3000:])
                drive(conn, 3.0, (0, 0, 0, 0, 0, 0, 0))
                server.command("echo frames_ran")
                self.assertTrue(server.wait_for("frames_ran", 30), server.text()[-3000:])
                missing = [line for line in server.text().splitlines() if MISSING.search(line)]
                self.assertEqual(missing, [], map_name)
                server.close()

    def test_the_team_map_that_sells_has_a_buy_zone_at_each_teams_spawns(self):
        # Team DM with buying on mp/twobases: each team's spawn spots stand in its own zone.
        with zipfile.ZipFile(pak_path()) as pak:
            ents = map_entities(pak.read("maps/mp/twobases.map").decode("latin-1"))
        zones = [e for e in ents if e.get("classname") == "trigger_buyzone"]
        spots = [e for e in ents if e.get("classname") == "info_player_team"]
        self.assertTrue(spots)
        for spot in spots:
            team = {"marine": "1", "vornak": "2"}[spot["team"]]
            self.assertTrue(any(z["buyZone"] in (team, "3") and inside(spot["origin"], z["origin"], z["mins"], z["maxs"])
                                for z in zones), spot)

    def test_every_match_map_names_where_its_players_are(self):
        # Without a location entity the HUD's location line reads "UNIDENTIFIED" everywhere.
        with zipfile.ZipFile(pak_path()) as pak:
            maps = [n for n in pak.namelist() if n.startswith("maps/mp/") and n.endswith(".map")]
            for name in maps:
                ents = map_entities(pak.read(name).decode("latin-1"))
                names = [e.get("location", "") for e in ents if e.get("classname") == "info_location"]
                self.assertTrue(names and all(names), name)

    def test_every_match_map_has_a_spawn_spot_for_each_player(self):
        wanted = min(DEFAULT_MAX_PLAYERS, 8)
        counts = {}
        with zipfile.ZipFile(pak_path()) as pak:
            for name in pak.namelist():
                if name.startswith("maps/mp/") and name.endswith(".map"):
                    ents = map_entities(pak.read(name).decode("latin-1"))
                    counts[name[len("maps/"):-len(".map")]] = sum(e.get("classname") in SPAWN_CLASSES for e in ents)
        self.assertGreaterEqual(counts.get("mp/motorpool", 0), DEFAULT_MAX_PLAYERS, counts)
        self.assertIn(DEFAULT_MAP, counts)
        for map_name, count in sorted(counts.items()):
            with self.subTest(map=map_name):
                self.assertGreaterEqual(count, wanted)
        # The default map fills a deathmatch from its deathmatch spots alone.
        with zipfile.ZipFile(pak_path()) as pak:
            ents = map_entities(pak.read("maps/%s.map" % DEFAULT_MAP).decode("latin-1"))
        self.assertGreaterEqual(sum(e.get("classname") == "info_player_deathmatch" for e in ents), wanted)

    def test_no_two_spawn_spots_of_a_match_map_put_players_into_each_other(self):
        # The player's box as its definition gives it: two spots closer than that on every axis
        # start two players inside one another.
        with zipfile.ZipFile(pak_path()) as pak:
            mins, maxs = player_box(pak)
            size = [hi - lo for lo, hi in zip(mins, maxs)]
            self.assertTrue(all(v > 0 for v in size), size)
            maps = [n for n in pak.namelist() if n.startswith("maps/mp/") and n.endswith(".map")]
            self.assertIn("maps/%s.map" % DEFAULT_MAP, maps)
            for name in maps:
                ents = map_entities(pak.read(name).decode("latin-1"))
                spots = [(e["name"], [float(v) for v in e["origin"].split()]) for e in ents
                         if e.get("classname") in SPAWN_CLASSES]
                clashes = [(a, b) for i, (a, pa) in enumerate(spots) for b, pb in spots[i + 1:]
                           if all(abs(pa[k] - pb[k]) < size[k] for k in range(3))]
                with self.subTest(map=name):
                    self.assertEqual(clashes, [])

    def test_every_spawn_spot_of_a_match_map_stands_on_a_floor_clear_of_the_walls(self):
        # A player's box at the spot meets no brush of the world, and a brush's top lies just
        # below the spot: a spot in a wall starts its player stuck, one over nothing drops it.
        with zipfile.ZipFile(pak_path()) as pak:
            mins, maxs = player_box(pak)
            maps = [n for n in pak.namelist() if n.startswith("maps/mp/") and n.endswith(".map")]
            for name in maps:
                text = pak.read(name).decode("latin-1")
                boxes = world_boxes(text)
                self.assertGreaterEqual(len(boxes), 6, name)
                faults = []
                for e in map_entities(text):
                    if e.get("classname") not in SPAWN_CLASSES:
                        continue
                    o = [float(v) for v in e["origin"].split()]
                    lo = [o[k] + mins[k] for k in range(3)]
                    hi = [o[k] + maxs[k] for k in range(3)]
                    if any(all(b[0][k] < hi[k] and b[1][k] > lo[k] for k in range(3)) for b in boxes):
                        faults.append((e["name"], "in a brush"))
                    if not any(b[0][0] <= o[0] <= b[1][0] and b[0][1] <= o[1] <= b[1][1] and
                               0 <= o[2] - b[1][2] <= 2 for b in boxes):
                        faults.append((e["name"], "over no floor"))
                with self.subTest(map=name):
                    self.assertEqual(faults, [])

    def test_a_server_started_without_a_map_runs_the_default_map(self):
        # As the README's run command starts it: no "si_map" on the command line; the game type
        # the program starts with, and the others the map offers.
        for game_type in (None, "Team DM", "Tourney"):
            with self.subTest(game_type=game_type):
                extra = ("+set", "developer", "1") + (("+set", "si_gameType", game_type) if game_type else ())
                server = Server(PROGRAM, extra=extra, map_name=None, timeout=LOAD_SECONDS + 30)
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned(LOAD_SECONDS), server.text()[-3000:])
                self.assertTrue(server.wait_for("msec to load %s" % DEFAULT_MAP, LOAD_SECONDS), server.text()[-3000:])
                self.assertIn("Map: %s\n" % DEFAULT_MAP, server.text())
                server.command("echo running $si_map")
                self.assertTrue(server.wait_for("running %s" % DEFAULT_MAP, 30), server.text()[-3000:])
                self.assertNotIn("not compatible", server.text())
                server.close()

    def test_the_pak_holds_textured_surfaces_and_a_jointed_player(self):
        images = [n for n in self.names if n.startswith("textures/") and n.endswith(".tga")]
        self.assertGreaterEqual(len(images), 60)
        bumped = []
        for name, text in self.texts.items():
            if not name.endswith(".mtr"):
                continue
            for material, body in re.findall(r"^(\S+)\s*\n\{(.*?)^\}", text, re.MULTILINE | re.DOTALL):
                if re.search(r"\bbumpmap\b", body) and re.search(r"\bdiffusemap\b", body):
                    bumped.append(material)
        self.assertGreaterEqual(len(bumped), 10, bumped)
        players = [t for n, t in self.texts.items() if n.startswith("models/players/") and n.endswith(".md5mesh")]
        self.assertTrue(players)
        joints = max(int(re.search(r"numJoints (\d+)", t).group(1)) for t in players)
        self.assertGreaterEqual(joints, 16)
        self.assertLess(os.path.getsize(pak_path()), 60 * 1024 * 1024)


if __name__ == "__main__":
    unittest.main()
