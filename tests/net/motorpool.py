"""A server on the motor pool map, written by the project's generator into a mod folder of a
temporary home together with a map script of the scenario's own; what the script prints with
"println" under its label is read from the server's console."""

import os
import sys
import tempfile

from netcase import ServerCase

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_motorpool_map  # noqa: E402  (the motor pool map)
import mapgen  # noqa: E402  (map text)

MAP = "mp/motorpool"


def write_mod(home, mod, script):
    root = os.path.join(home, "orvan", mod)
    os.makedirs(os.path.join(root, "maps", "mp"))
    mapgen.write_lines(os.path.join(root, "maps", MAP + ".map"),
                       mapgen.map_lines(make_motorpool_map.entities(), make_motorpool_map.brushes()))
    with open(os.path.join(root, "maps", MAP + ".proc"), "w", newline="\n") as out:
        out.write(make_motorpool_map.proc_text())
    with open(os.path.join(root, "maps", MAP + ".script"), "w", newline="\n") as out:
        out.write(script)


def start_match_server(case, program, mod, script, prefixes, more=()):
    """Gives the test case a home with the mod for each prefix (the server's first), the
    arguments every program of the scenario shares, and a deathmatch server without warm-up
    on the map, closed with the case."""
    from orvan_client import Server
    case.homes = []
    for prefix in prefixes:
        home = tempfile.TemporaryDirectory(prefix=prefix)
        write_mod(home.name, mod, script)
        case.homes.append(home)
    case.extra = ("+set", "fs_game", mod, "+set", "si_pure", "0")
    case.server = Server(program, extra=case.extra + ("+set", "si_gameType", "DM", "+set", "si_warmup", "0") +
                         tuple(more) + ("+set", "si_map", MAP), home=case.homes[0], timeout=280)
    case.addCleanup(case.server.close)
    case.assertTrue(case.server.wait_spawned(), case.server.text()[-3000:])


def server_args(mod):
    return ("+set", "fs_game", mod, "+set", "si_pure", "0", "+set", "si_map", MAP)


class MotorPoolCase(ServerCase):
    """One server on the motor pool map; the tests run in name order and follow the script.
    A subclass names its mod folder, its script and the label its lines start with."""

    mod = None
    script = None
    label = None

    @classmethod
    def server_home(cls):
        home = tempfile.TemporaryDirectory(prefix="orvan_%s_" % cls.mod)
        write_mod(home.name, cls.mod, cls.script)
        return home

    def printed(self, label, seconds=40):
        return self.script_printed(self.label, label, seconds)
