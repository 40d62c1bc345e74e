"""Entities of a map on the running server: their numbers, names and keys as the console lists
them, the active list emptying once their first frame is done, and bad spawn keys that end the
map while the server runs on and loads a good map next. The maps are small rooms the test writes
into a mod folder of a temporary home."""

import os
import re
import sys
import tempfile
import time
import unittest

from netcase import ServerCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import make_boxroom_map  # noqa: E402  (the room's brushes)
import mapgen  # noqa: E402  (map entities)
import make_boxroom_proc  # noqa: E402  (its compiled-map file)

MOD = "enttest"

DEFS = """
entityDef test_crate
{
    "spawnclass"    "hxStaticEntity"
    "size"          "32 32 32"
}

entityDef persona_guard
{
    "persona_team"  "vornak"
    "persona_voice" "low"
}
"""


def map_text(entities):
    """A box room whose world is followed by the entities, each a list of (key, value)."""
    lines = ["Version 3"]
    ents = [[("classname", "worldspawn"), ("message", "entity test")]] + entities
    for index, pairs in enumerate(ents):
        lines += mapgen.entity(index, pairs, make_boxroom_map.room_brushes() if index == 0 else ())
    return "\n".join(lines) + "\n"


GOOD = [
    [("classname", "info_player_deathmatch"), ("origin", "0 0 1")],
    [("classname", "test_crate"), ("name", "crate"), ("origin", "64 0 0"), ("def_persona", "persona_guard")],
    [("classname", "test_crate"), ("name", "plain"), ("origin", "-64 0 0")],
]

# Each bad map: its keys on one crate and the error that ends the map.
BAD = {
    "bad_null": ([("name", "NULL")], "Cannot name entity 'NULL'.  'NULL' is reserved for script."),
    "bad_size": ([("name", "sized"), ("size", "-1 8 8")], "Invalid size '-1.00 8.00 8.00' on entity 'sized'"),
    "bad_bounds": ([("name", "boxed"), ("mins", "0 0 9"), ("maxs", "4 4 4")],
                   "Invalid bounds '0.00 0.00 9.00'-'4.00 4.00 4.00' on entity 'boxed'"),
    "bad_script": ([("name", "scripted"), ("scriptobject", "nope")],
                   "Script object 'nope' not found on entity 'scripted'."),
}


def write_mod(home):
    root = os.path.join(home, "orvan", MOD)
    os.makedirs(os.path.join(root, "maps"))
    os.makedirs(os.path.join(root, "def"))
    with open(os.path.join(root, "def", "enttest.def"), "w") as out:
        out.write(DEFS)
    maps = {"enttest": GOOD}
    for name, (pairs, _) in BAD.items():
        maps[name] = [GOOD[0], [("classname", "test_crate"), ("origin", "0 0 0")] + pairs]
    for name, entities in maps.items():
        with open(os.path.join(root, "maps", name + ".map"), "w", newline="\n") as out:
            out.write(map_text(entities))
        # The room's area tree: each map is the room's brushes and its entities.
        with open(os.path.join(root, "maps", name + ".proc"), "w", newline="\n") as out:
            out.write(make_boxroom_proc.proc_text())


class EntityMapCase(ServerCase):
    """One server for the class, on the test map of the mod."""

    server_args = ("+set", "fs_game", MOD, "+set", "net_allowCheats", "1", "+set", "si_map", "enttest")

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_ent_")
        write_mod(home.name)
        return home


    def spawn_count(self):
        return self.server.text().count("Server spawned on port %d." % self.server.port)


class EntitiesOfAMap(EntityMapCase):

    def test_the_entity_list_numbers_the_map_in_file_order(self):
        text = self.output_of("listEntities")
        rows = {}
        for line in text.splitlines():
            found = re.match(r"\s*(\d+): (\S+)\s+(\S+)\s+(\S*)$", line)
            if found:
                rows[int(found.group(1))] = found.group(2, 3, 4)
        self.assertEqual(rows.get(4094), ("worldspawn", "hxWorldspawn", "hxWorldspawn_worldspawn_4094"), text)
        self.assertEqual(rows.get(4093)[1], "wzClientPhysics", text)
        self.assertEqual(rows.get(32), ("info_player_deathmatch", "hxPlayerStart",
                                        "hxPlayerStart_info_player_deathmatch_32"), text)
        # The definition is the one its class name named at spawn, whatever keys a persona adds.
        self.assertEqual(rows.get(33), ("test_crate", "hxStaticEntity", "crate"), text)
        self.assertEqual(rows.get(34), ("test_crate", "hxStaticEntity", "plain"), text)
        self.assertIn("...5 entities\n", text)

    def test_a_persona_adds_its_keys(self):
        text = self.output_of("listSpawnArgs crate")
        # The console shows the values without their colour code.
        for pair in ('"def_persona"  "persona_guard"\n', '"persona_team"  "vornak"\n',
                     '"persona_voice"  "low"\n', '"size"  "32 32 32"\n'):
            self.assertIn(pair, text)
        plain = self.output_of("listSpawnArgs plain")
        self.assertIn('"name"  "plain"\n', plain)
        self.assertNotIn("persona_team", plain)

    def test_the_active_list_empties_once_the_first_frames_are_done(self):
        # On a loaded machine the first frames may take longer than a second: ask until the list
        # is empty, within a bound.
        deadline = time.monotonic() + 10
        while True:
            text = self.output_of("listActiveEntities")
            lines = [line for line in text.split("\n") if line.strip() and not line.startswith("]")]
            if lines and lines[-1] == "...0 active entities" or time.monotonic() > deadline:
                break
            time.sleep(0.25)
        self.assertEqual(lines[-1:], ["...0 active entities"], text)

    def test_a_dedicated_server_keeps_no_client_entities(self):
        # Client entities only present: a server without a view makes none, the map's frames run.
        time.sleep(0.5)
        text = self.output_of("listClientEntities")
        self.assertIn(" Num  Classname", text)
        self.assertTrue(text.endswith("...0 entities\n"), text)


class BadKeysEndTheMap(EntityMapCase):

    def test_each_bad_key_ends_its_map_and_a_good_map_loads_next(self):
        for name, (_, error) in BAD.items():
            before = self.server.text().count(error)
            self.server.command("spawnServer " + name)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and self.server.text().count(error) <= before:
                time.sleep(0.05)
            self.assertGreater(self.server.text().count(error), before, name + "\n" + self.server.text()[-2000:])
            self.assertTrue(self.server.running(), name)
        spawned = self.spawn_count()
        self.server.command("spawnServer enttest")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.spawn_count() <= spawned:
            time.sleep(0.05)
        self.assertGreater(self.spawn_count(), spawned, self.server.text()[-2000:])
        text = self.output_of("listEntities")
        self.assertIn(" crate\n", text)


if __name__ == "__main__":
    unittest.main()
