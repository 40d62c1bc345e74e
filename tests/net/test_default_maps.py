"""Every match map of the built default pak loads on a dedicated server with "developer" 1 and
finds all it names: no file, material, model or animation it asks for is missing. The pak holds
the generated surfaces and bodies that make the maps look like a game: many images, bump-mapped
materials and a jointed player mesh."""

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


def pak_path():
    return os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")


def map_entities(text):
    """The key/value pairs of each entity of a map's text, in order."""
    out = []
    for block in text.split("// entity ")[1:]:
        out.append(dict(re.findall(r'^"([^"]*)" "([^"]*)"$', block, re.MULTILINE)))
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
        for map_name, count in sorted(counts.items()):
            with self.subTest(map=map_name):
                self.assertGreaterEqual(count, wanted)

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
