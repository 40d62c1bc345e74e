"""What an operator does at the server's console and sees from outside."""

import os
import re
import signal
import tempfile
import time
import unittest
import zipfile

from netcase import PROGRAM, ConnectCase, ServerCase, drop_reasons
from orvan_client import PRINT_REMOTE_CONSOLE, Client, Server, free_udp_port, lang_text, parse_print, parse_server_info
from test_queries import rcon_prints


def wait_count(program, needle, count, seconds=30):
    """Whether the program printed needle count times within the time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and program.running():
        if program.text().count(needle) >= count:
            return True
        time.sleep(0.05)
    return program.text().count(needle) >= count


class MapRestart(ServerCase):

    def info(self):
        answer = self.client.get_info(7)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        self.assertEqual(answer[1].read_u32(), 7)
        return parse_server_info(answer[1])["serverInfo"]

    def test_a_restart_publishes_changed_server_settings(self):
        self.assertEqual(self.info().get("si_name"), "Orvan server")
        self.server.command('set si_name "Renamed box"')
        self.server.command("serverMapRestart")
        self.assertTrue(self.server.wait_for("Game Map Restart"), self.server.text()[-2000:])
        self.assertTrue(self.server.wait_for("------------ Processing events", 10))
        time.sleep(0.2)
        unknown = [line for line in self.server.text().splitlines() if line.startswith("Unknown command")]
        self.assertEqual(unknown, [])
        self.assertEqual(self.info().get("si_name"), "Renamed box")


class RestartAfterDisconnect(ServerCase):
    """A server whose map was shut down by "disconnect" runs no map: a restart says so and spawns
    it again, a cycle says so."""

    def test_a_stopped_server_is_spawned_by_a_restart_and_refuses_a_cycle(self):
        self.server.command("disconnect")
        self.assertIn("server is not running", self.output_of("listClients"))
        self.assertIn("server is not running\n", self.output_of("serverNextMap"))
        self.assertIn("server is not running - use spawnServer\n", self.output_of("serverMapRestart"))
        self.assertTrue(wait_count(self.server, "Server spawned on port %d." % self.server.port, 2),
                        self.server.text()[-2000:])
        deadline = time.monotonic() + 20
        answer = None
        while answer is None and time.monotonic() < deadline:
            answer = self.client.get_info(8, timeout=1.0)
        self.assertIsNotNone(answer, self.server.text()[-2000:])


class ServerInfoCommand(ServerCase):
    server_args = ("+set", "net_serverRemoteConsolePassword", "opsPass")

    def test_server_info_asks_the_local_server_and_is_refused_by_the_remote_console(self):
        text = self.output_of("serverInfo")
        self.assertNotIn("no server found", text)
        # The answer is printed as it comes back, after the command has returned.
        self.assertTrue(self.server.wait_for("server IP = localhost:%d" % self.server.port, 10),
                        self.server.text()[-2000:])
        self.assertTrue(self.server.wait_for("si_map = mp/boxroom"), self.server.text()[-2000:])
        self.assertEqual(rcon_prints(self.client, "opsPass", "serverInfo"),
                         [(PRINT_REMOTE_CONSOLE, None, "serverInfo is a network-aware client side command, "
                           "and as such cannot be executed through rcon\n")])


class ServerChat(ServerCase):

    def test_the_operator_is_told_when_a_line_is_too_long_to_say(self):
        # Clients read 127 characters of a text: those pass, one more would reach them cut.
        for length, sent in ((127, True), (128, False)):
            with self.subTest(length=length):
                text = self.output_of("say " + "s" * length)
                if sent:
                    self.assertIn("server: " + "s" * length + "\n", text)
                else:
                    self.assertIn("The chat line is too long to send: 128 characters of text, at most 127.", text)
                    self.assertNotIn("server: s", text)


class ReconnectOnAServer(ServerCase):
    server_args = ("+set", "net_serverRemoteConsolePassword", "opsPass")

    def test_reconnect_is_refused_and_the_server_runs_on(self):
        # Typed at the terminal or sent through the remote console, it once shut the map down and
        # turned the dedicated server into a client, which ended it for want of a display.
        for how in ("console", "remote console"):
            if how == "console":
                text = self.output_of("reconnect")
            else:
                text = "".join(t for _, _, t in rcon_prints(self.client, "opsPass", "reconnect"))
            self.assertIn("already running a server\n", text, how)
            # A negative check: the map is not shut down within the pause.
            time.sleep(0.5)
            self.assertTrue(self.server.running(), self.server.text()[-2000:])
            self.assertNotIn("Game Map Shutdown", self.server.text())
            answer = self.new_client().get_info(11)
            self.assertIsNotNone(answer, (how, self.server.text()[-2000:]))
            self.assertEqual(answer[1].read_u32(), 11)


class OversizeDatagrams(ServerCase):
    # The server's receive buffer; a datagram that fills it is refused.
    MAX_MESSAGE_SIZE = 16384
    BURST = 5
    WINDOW_SECONDS = 5.0

    def oversize_lines(self):
        return self.server.text().count("Net_GetUDPPacket: oversize packet from localhost:")

    def test_a_flood_of_oversize_datagrams_prints_a_few_lines_and_a_count(self):
        junk = bytes(self.MAX_MESSAGE_SIZE)
        sent = 100
        started = time.monotonic()
        for i in range(sent):
            self.client.send(junk)
            # Paced so the socket's buffer holds them all between two server frames.
            time.sleep(0.003)
        self.assertTrue(self.server.wait_for("oversize packet from", 10), self.server.text()[-2000:])
        self.assertIsNotNone(self.client.get_info(3), self.server.text()[-2000:])
        self.assertTrue(wait_count(self.server, "oversize packet from localhost:", self.BURST, 10))
        # A negative check: no line past the burst within the pause.
        time.sleep(0.5)
        self.assertEqual(self.oversize_lines(), self.BURST, self.server.text()[-2000:])
        self.assertNotIn("not shown", self.server.text())
        time.sleep(max(0.0, started + self.WINDOW_SECONDS + 0.5 - time.monotonic()))
        self.client.send(junk)
        self.assertTrue(self.server.wait_for("oversize packets not shown", 10), self.server.text()[-2000:])
        self.assertTrue(wait_count(self.server, "oversize packet from localhost:", self.BURST + 1, 10))
        counted = re.search(r"Net_GetUDPPacket: (\d+) oversize packets not shown\n"
                            r"Net_GetUDPPacket: oversize packet from localhost:", self.server.text())
        self.assertIsNotNone(counted, self.server.text()[-2000:])
        # The kernel may drop much of the flood on a loaded machine; none is both shown and counted.
        self.assertLessEqual(int(counted.group(1)), sent - self.BURST)
        self.assertGreaterEqual(int(counted.group(1)), 1)


class NumbersTypedAtTheConsole(ServerCase):

    def test_a_float_setting_never_takes_a_number_that_is_not_finite(self):
        # The C library reads these words as not-a-number or infinity; the mixer would get them.
        # Unquoted, a minus before a word is an argument of its own.
        largest = "340282346638528859811704183484516925440"
        cases = [("nan", "0"), ("-nan", "0"), ("inf", largest), ("1e999", largest), ('"-inf"', "-" + largest),
                 ("0.25", "0.25"), ("12abc", "12")]
        for typed, shown in cases:
            text = self.output_of("s_volume %s\ns_volume" % typed)
            self.assertIn('"s_volume" is:"%s"' % shown, text, typed)


class SpawnAgain(ServerCase):

    def wait_count(self, needle, count, seconds=20):
        if not wait_count(self.server, needle, count, seconds):
            self.fail("no %d x %r:\n%s" % (count, needle, self.server.text()[-2000:]))

    def test_spawning_on_a_running_server_restarts_or_changes_its_map(self):
        self.server.command("spawnServer")
        self.wait_count("Game Map Restart", 1)
        # A mistyped name is refused and the map runs on.
        self.server.command("spawnServer mp/nosuch")
        self.wait_count("Can't find map maps/mp/nosuch.map", 1)
        self.wait_count("the server runs on with its map", 1)
        self.assertIsNotNone(self.client.get_info(1), self.server.text()[-2000:])
        self.assertNotIn("Game Map Shutdown", self.server.text())
        self.server.command("spawnServer mp/boxroom")
        self.wait_count("Game Map Restart", 2)
        self.wait_count("------------ Processing events", 3)
        answer = self.client.get_info(2)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        self.assertEqual(answer[1].read_u32(), 2)
        self.assertEqual(parse_server_info(answer[1])["serverInfo"].get("si_map"), "mp/boxroom")


class SingleDeclFileAtSpawn(ServerCase):
    """With com_WriteSingleDeclFile each spawn writes the declarations its map parsed, named
    for the map, so a server can later start from that one file."""
    server_args = ("+set", "com_WriteSingleDeclFile", "1")

    def map_file(self):
        found = [os.path.join(folder, "boxroom.decls") for folder, _, files in os.walk(self.server.home.name)
                 if "boxroom.decls" in files]
        return found[0] if found else None

    def wait_file(self, seconds=20):
        deadline = time.monotonic() + seconds
        while self.map_file() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.map_file()

    def test_each_spawn_writes_the_maps_declarations(self):
        first = self.wait_file()
        self.assertIsNotNone(first, self.server.text()[-2000:])
        with open(first, "rb") as f:
            self.assertIn(b"mp/boxroom", f.read())
        # A spawn on the running server restarts the map and writes the file again.
        os.remove(first)
        self.server.command("spawnServer")
        self.assertIsNotNone(self.wait_file(), self.server.text()[-2000:])


class ReloadOnMapChange(ServerCase):
    """net_serverReloadEngine counts the map changes that still take a full engine reload."""
    server_args = ("+set", "si_mapCycle", "mp/duel;mp/boxroom")

    def test_a_count_of_one_reloads_the_next_map_change_only(self):
        self.server.command("net_serverReloadEngine 1")
        self.server.command("serverNextMap")
        self.assertTrue(wait_count(self.server, "Server spawned on port %d." % self.server.port, 2),
                        self.server.text()[-2000:])
        self.assertIn("net_serverReloadEngine enabled - doing a full reload", self.server.text())
        self.assertIn('"net_serverReloadEngine" is:"0"', self.output_of("net_serverReloadEngine"))
        self.server.command("serverNextMap")
        self.assertTrue(wait_count(self.server, "Map: mp/boxroom", 2), self.server.text()[-2000:])
        self.assertTrue(wait_count(self.server, "------------ Processing events", 3), self.server.text()[-2000:])
        self.assertEqual(self.server.text().count("ReloadEngine start"), 1, self.server.text()[-2000:])


class SpawnOfAMissingMap(ServerCase):
    # The start before the server's own names a map that is not there.
    server_args = ("+spawnServer", "mp/nosuch")

    def served_map(self, seconds=2):
        answer = self.client.get_info(3, timeout=seconds)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        return parse_server_info(answer[1])["serverInfo"].get("si_map")

    def test_the_map_setting_keeps_the_last_map_found(self):
        # "si_map" is archived: had it taken the name, every later start would have failed too.
        text = self.server.text()
        self.assertIn("Can't find map maps/mp/nosuch.map\n", text)
        self.assertIn('si_map stays "mp/boxroom"\n', text)
        self.assertEqual(self.served_map(), "mp/boxroom")
        # On a running server the name is refused and the kept map goes on being served.
        self.server.command("spawnServer mp/nosuch")
        self.assertTrue(wait_count(self.server, 'si_map stays "mp/boxroom"', 2), self.server.text()[-2000:])
        self.assertIn('"si_map" is:"mp/boxroom"', self.output_of("si_map"))
        self.assertEqual(self.served_map(), "mp/boxroom")
        self.server.command("spawnServer")
        self.assertTrue(wait_count(self.server, "------------ Processing events", 2), self.server.text()[-2000:])
        self.assertEqual(self.served_map(), "mp/boxroom")


class RemoteSpawnOfAMissingMap(ServerCase):
    server_args = ("+set", "net_serverRemoteConsolePassword", "opsPass")

    def test_the_remote_operator_reads_why_no_map_runs(self):
        # The error once came a frame after the command, when the remote console's capture had
        # ended, and the operator read only that the command printed nothing.
        prints = rcon_prints(self.client, "opsPass", "spawnServer mp/nosuch")
        text = "".join(t for _, _, t in prints)
        self.assertIn("Can't find map maps/mp/nosuch.map\n", text, self.server.text()[-2000:])
        self.assertNotIn("#str_104848", text)
        self.assertEqual(text.count("Can't find map"), 1)
        self.assertIn("the server runs on with its map\n", text)
        self.assertIsNotNone(self.new_client().get_info(1), self.server.text()[-2000:])
        # The map loads inside the command, its prints going to the remote console.
        text = "".join(t for _, _, t in rcon_prints(self.client, "opsPass", "spawnServer mp/boxroom", timeout=20))
        self.assertIn("------------ Processing events", text)
        answer = self.new_client().get_info(2, timeout=2)
        self.assertIsNotNone(answer, self.server.text()[-2000:])


class MistypedMapKeepsItsPlayers(ConnectCase):
    """A map name that finds no map is refused before the running map is touched."""

    def test_the_player_stays_in_the_running_map(self):
        conn = self.connection(9101)
        self.enter(conn)
        text = self.output_of("spawnServer mp/nosuchmap")
        self.assertIn("Can't find map maps/mp/nosuchmap.map\n", text)
        conn.pump(1.5)
        self.assertEqual(drop_reasons(conn), [], self.server.text()[-2000:])
        self.assertNotIn("Game Map Shutdown", self.server.text())
        self.assertNotIn("server is not running", self.output_of("listClients"))
        self.assertIsNotNone(self.new_client().get_info(5), self.server.text()[-2000:])


def home_with_a_half_map():
    """A save-path home whose game folder holds a map without its compiled world."""
    home = tempfile.TemporaryDirectory(prefix="orvan_halfmap_")
    folder = os.path.join(home.name, "orvan", "ruvu", "maps", "mp")
    os.makedirs(folder)
    with open(os.path.join(folder, "halfmap.map"), "w") as f:
        f.write("Version 2\n// entity 0\n{\n\"classname\" \"worldspawn\"\n}\n")
    return home


class MapChangesThatCannotSucceed(ConnectCase):
    """Every way to the next map is checked before the running map is torn down."""

    @classmethod
    def server_home(cls):
        return home_with_a_half_map()

    def test_each_route_keeps_the_running_map_and_its_player(self):
        conn = self.connection(9103)
        self.enter(conn)
        # Set on the running server: refused at once, so no later change fails on it.
        self.server.command("si_map mp/typo")
        self.assertTrue(self.server.wait_for('si_map stays "mp/boxroom"', 10), self.server.text()[-2000:])
        self.assertIn('"si_map" is:"mp/boxroom"', self.output_of("si_map"))
        cases = (
            ("spawnServer mp/halfmap", "map maps/mp/halfmap.map has no compiled world: can't find maps/mp/halfmap.proc"),
            # The bare form takes "si_map", set and used in one go.
            ("si_map mp/typo; spawnServer", "Can't find map maps/mp/typo.map"),
            # The restart a vote or the map cycle asks for, after "si_map" was set.
            ("si_map mp/halfmap; serverMapRestart", "map change to mp/halfmap refused: the server runs on with mp/boxroom"),
        )
        for line, said in cases:
            mark = len(self.server.text())
            self.server.command(line)
            # A restart changes the map at the game's next frame.
            deadline = time.monotonic() + 30
            while said not in self.server.text()[mark:] and time.monotonic() < deadline:
                conn.pump(0.2)
            self.assertIn(said, self.server.text()[mark:], line)
            conn.pump(1.0)
            self.assertEqual(drop_reasons(conn), [], line + "\n" + self.server.text()[-2000:])
            self.assertIn('"si_map" is:"mp/boxroom"', self.output_of("si_map"), line)
            answer = self.new_client().get_info(7, timeout=5)
            self.assertIsNotNone(answer, line)
            self.assertEqual(parse_server_info(answer[1])["serverInfo"].get("si_map"), "mp/boxroom", line)
        self.assertNotIn("couldn't load", self.server.text())
        # No bad name reaches the configuration.
        self.server.command("quit")
        self.assertEqual(self.server.proc.wait(30), 0, self.server.text()[-2000:])
        configs = [os.path.join(root, "OrvanConfig.cfg") for root, _, files in os.walk(self.server.home.name)
                   if "OrvanConfig.cfg" in files]
        self.assertTrue(configs)
        for path in configs:
            with open(path, encoding="latin-1") as f:
                config = f.read()
            self.assertNotIn("mp/typo", config)
            self.assertNotIn("mp/halfmap", config)


class DedicatedStartOfAMapThatCannotBeServed(unittest.TestCase):
    """A dedicated server whose start map fails ends with status 1 and says why."""

    def test_the_server_exits_with_a_failure(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        for map_name, said in (("mp/typo", "Can't find map maps/mp/typo.map"),
                               ("mp/halfmap", "map maps/mp/halfmap.map has no compiled world")):
            server = Server(PROGRAM, extra=("+set", "si_map", map_name), home=home_with_a_half_map(), timeout=60)
            self.addCleanup(server.close)
            deadline = time.monotonic() + 30
            while server.running() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(server.running(), server.text()[-2000:])
            self.assertEqual(server.proc.wait(5), 1, server.text()[-2000:])
            server.reader.join(2)
            self.assertIn(said, server.text(), map_name)
            self.assertIn('a dedicated server whose start map "%s" cannot be served has nothing to serve' % map_name,
                          server.text())


class ConnectedRemoteConsoleGuesser(ConnectCase):
    """A player in the game guesses the remote-console password from its own address."""
    server_args = ("+set", "developer", "1", "+set", "net_serverRemoteConsolePassword", "opsPass")

    def test_a_connected_player_is_shut_out_after_three_wrong_passwords(self):
        conn = self.connection(9102)
        self.enter(conn)
        for guess in ("opspass", "guess", "guess again"):
            self.assertEqual(rcon_prints(self.client, guess, "verifyRconPass"),
                             [(PRINT_REMOTE_CONSOLE, None, "#str_104847")], guess)
        self.assertTrue(self.server.wait_for("wrong passwords, not answered for 60 seconds", 5),
                        self.server.text()[-2000:])
        # Not even the right password is answered now, as for anyone else.
        self.assertEqual(rcon_prints(self.client, "opsPass", "verifyRconPass", timeout=0.5), [])
        conn.pump(0.5)
        self.assertEqual(drop_reasons(conn), [], self.server.text()[-2000:])
        self.assertEqual(rcon_prints(self.client, "opsPass", "verifyRconPass", timeout=0.5), [])


class PortInUse(ServerCase):
    """A second dedicated server on a taken port says why and ends, so a supervisor sees it."""

    def test_the_second_server_exits_with_a_failure(self):
        second = Server(PROGRAM, port=self.server.port, timeout=60)
        self.addCleanup(second.close)
        deadline = time.monotonic() + 30
        while second.running() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(second.running(), second.text()[-2000:])
        self.assertNotEqual(second.proc.wait(5), 0)
        second.reader.join(2)
        self.assertIn("Unable to open server on port %d (net_port)" % self.server.port, second.text())
        self.assertIn("cannot open its port", second.text())
        self.assertIsNotNone(self.client.get_info(6), self.server.text()[-2000:])


class LimitedValues(ServerCase):
    """A value the server cannot take as typed is changed with a word to the operator."""

    def test_each_limited_value_says_what_it_became(self):
        cases = [("si_maxPlayers 1000", "si_maxPlayers: 1000 is outside 1 to 16: it is 16\n"),
                 ("si_fragLimit -5", "si_fragLimit: -5 is outside 0 to 999: it is 0\n"),
                 ("set si_fragLimit 5000", "si_fragLimit: 5000 is outside 0 to 999: it is 999\n"),
                 ("si_gameType NotAType", 'si_gameType: "NotAType" is not one of singleplayer, DM, Tourney, '
                                          'Team DM, CTF, Arena CTF, DeadZone: it is "singleplayer"\n'),
                 # Text that is no number of the variable's kind is said as well.
                 ("si_fragLimit 1e10", 'si_fragLimit: "1e10" is not a whole number: it is 1\n'),
                 ("si_maxPlayers 0x10", 'si_maxPlayers: "0x10" is not a whole number: it is 1\n'),
                 ("si_pure yes", 'si_pure: "yes" is not 0 or 1: it is 0\n')]
        for typed, said in cases:
            with self.subTest(typed=typed):
                self.assertIn(said, self.output_of(typed))
        # Values it takes as they are pass without a word.
        for typed in ("si_maxPlayers 8", "si_fragLimit 0", "si_gameType team dm", "si_pure 1"):
            with self.subTest(typed=typed):
                self.assertNotIn(" is ", self.output_of(typed).replace("]" + typed, ""))
        # A game type the map cannot play, asked for on a running server, keeps the running one.
        self.output_of("si_gameType CTF")
        text = self.output_of("spawnServer mp/boxroom")
        self.assertIn("map mp/boxroom does not suit game type CTF: the server plays on with DM on mp/boxroom", text)
        self.output_of("si_gameType DM")


class PortOfARunningServer(ServerCase):
    """The port opens at the start: "net_port" set later is said and put back, so the server info
    names the port the server is on."""

    def test_a_port_set_on_a_running_server_is_said_and_put_back(self):
        port = self.server.port
        self.server.command("net_port %d" % (port + 7))
        said = "the server stays on port %d; start it with \"+set net_port %d\" for that port\n" % (port, port + 7)
        self.assertTrue(self.server.wait_for(said), self.server.text()[-2000:])
        self.assertIn('"net_port" is:"%d"' % port, self.output_of("net_port"))
        answer = self.client.get_info(9)
        self.assertIsNotNone(answer, self.server.text()[-2000:])
        self.assertEqual(answer[1].read_u32(), 9)
        self.assertEqual(parse_server_info(answer[1])["port"], port)


class WordsOfTheHelp(ServerCase):

    def test_help_and_defaults_name_what_ships(self):
        text = self.output_of("help")
        self.assertIn("si_fragLimit", text)
        self.assertNotIn("Last Man Standing", text)
        # The example the help points to is in the pak.
        self.assertIn("See mapcycle.scriptcfg for an example", text)
        default = re.search(r'"si_map" is:"[^"]*"(?:\^7)? default:"([^"]*)"', self.output_of("si_map"))
        self.assertIsNotNone(default)
        with zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4")) as pak:
            self.assertIn("maps/%s.map" % default.group(1), pak.namelist())
            self.assertIn("mapcycle.scriptcfg", pak.namelist())


class ValueCompletions(ServerCase):

    def test_numeric_settings_offer_their_values(self):
        for name, values in (("net_serverMaxUsercmdRelay", range(1, 11)), ("com_timestampPrints", range(0, 3))):
            with self.subTest(name=name):
                lines = self.output_of("tabComplete %s " % name).splitlines()
                offered = [line.split()[1] for line in lines if line.strip().startswith(name + " ")]
                self.assertEqual(offered, [str(v) for v in values], lines)


class AssetLogWritten(ServerCase):

    def test_the_map_names_its_asset_log_and_writing_makes_it(self):
        # The map load names the log, late in the load; "writeAssetLog" writes it under that name.
        self.assertTrue(self.server.wait_for("Asset log: ", 30), self.server.text()[-3000:])
        found = re.search(r"Asset log: (\S+)\n", self.server.text())
        self.assertIsNotNone(found, self.server.text()[-3000:])
        self.assertTrue(found.group(1).startswith("assetlogs/"), found.group(1))
        text = self.output_of("writeAssetLog")
        self.assertNotIn("Couldn't write", text)
        wanted = found.group(1) + ".txt"
        deadline = time.monotonic() + 15
        written = []
        while not written and time.monotonic() < deadline:
            written = [os.path.join(folder, f) for folder, _, files in os.walk(self.server.home.name) for f in files
                       if os.path.join(folder, f).endswith(wanted)]
            if not written:
                time.sleep(0.05)
        self.assertEqual(len(written), 1, (wanted, text))


class ColourFreeLog(ServerCase):
    """The log file holds the console's lines without colour escapes, whatever printed them."""
    server_args = ("+set", "logFile", "2")

    def test_no_colour_code_reaches_the_log(self):
        for line in ("say ^2 hello ^7 from server", 'addChatLine "RedGuy: ^2 hello ^7 from client"',
                     "echo ^1red zz^2yy ^c123rgb"):
            self.output_of(line)
        self.server.command("quit")
        self.assertEqual(self.server.proc.wait(30), 0)
        logs = [os.path.join(root, "qconsole.log") for root, _, files in os.walk(self.server.home.name)
                if "qconsole.log" in files]
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="latin-1") as f:
            lines = [l for l in f.read().splitlines() if "hello" in l or "red" in l]
        self.assertIn("server:  hello  from server", lines)
        self.assertIn("RedGuy:  hello  from client", lines)
        for line in lines:
            self.assertIsNone(re.search(r"\^[0-9:cCiInNrR+-]", line), line)


class CaretAtALineEnd(ServerCase):
    """A chat line ending in a caret keeps its line break on the terminal and in the log: the
    line printed after it stands on its own."""
    server_args = ("+set", "logFile", "2")

    def test_the_line_after_a_caret_stays_a_line_of_its_own(self):
        for line in ('addChatLine "RedGuy: one^"', 'addChatLine "RedGuy: two^^"', "echo rcon_audit_line"):
            self.output_of(line)
        terminal = self.server.text().splitlines()
        self.server.command("quit")
        self.assertEqual(self.server.proc.wait(30), 0)
        logs = [os.path.join(root, "qconsole.log") for root, _, files in os.walk(self.server.home.name)
                if "qconsole.log" in files]
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="latin-1") as f:
            log = f.read().splitlines()
        for lines in (terminal, log):
            self.assertIn("RedGuy: one^", lines)
            self.assertIn("RedGuy: two^", lines)
            self.assertIn("rcon_audit_line", [line.rstrip() for line in lines])


class KickWhom(ConnectCase):
    """"kick" tells the operator when the slot holds nobody, rather than printing nothing."""

    def test_an_empty_slot_is_named_and_a_player_is_dropped(self):
        for command, line in (("kick 31", "client 31 is not connected\n"),
                              ("kick 31 ban", "client 31 is not connected\n"),
                              ("kick 32", "usage: kick <client number> [ban]\n")):
            with self.subTest(command=command):
                self.assertIn(line, self.output_of(command))
        conn = self.connection(9101)
        self.enter(conn)
        text = self.output_of("kick %d" % conn.client_num)
        self.assertNotIn("is not connected", text)
        self.assertTrue(conn.pump(5, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
        self.assertEqual(drop_reasons(conn), [(conn.client_num, "#str_107134")])


class MapEndingError(ConnectCase):
    server_args = ("+set", "developer", "1", "+set", "net_allowCheats", "1")  # for "error"

    def test_a_map_ending_error_stops_the_server_until_it_spawns_again(self):
        conn = self.connection(4100)
        self.enter(conn)
        self.server.command("error")
        self.assertTrue(self.server.wait_for("Error ERP_DROP: Testing drop error"), self.server.text()[-2000:])
        self.assertTrue(conn.pump(3, until=lambda: drop_reasons(conn)), self.server.text()[-2000:])
        self.assertEqual(drop_reasons(conn)[0][1], "#str_107135")
        time.sleep(0.2)
        self.assertIsNone(self.new_client().get_info(3, timeout=0.5))
        self.assertTrue(self.server.running())
        self.server.command("spawnServer")
        self.assertTrue(self.wait_spawn_count(2), self.server.text()[-2000:])
        answer = self.new_client().get_info(4, timeout=2)
        self.assertIsNotNone(answer, self.server.text()[-2000:])

    def wait_spawn_count(self, count, seconds=20):
        return wait_count(self.server, "------------ Processing events", count, seconds)


class ClientSpawnsServer(unittest.TestCase):

    def test_a_client_that_spawns_a_server_leaves_its_own_first(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        from fake_server import ClientProgram
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(server.wait_for("client 0 connected."), server.text()[-2000:])
        self.assertTrue(client.wait_for("------------ Processing events"), client.text()[-2000:])
        own = free_udp_port()
        client.command("set net_port %d" % own)
        client.command("spawnServer")
        self.assertTrue(client.wait_for("Server spawned on port %d." % own), client.text()[-2000:])
        self.assertTrue(server.wait_for("client 0 " + lang_text("#str_107138")), server.text()[-2000:])
        # A negative check: the client does not end within the pause.
        time.sleep(1.5)
        self.assertTrue(client.running(), client.text()[-2000:])
        client.command("quit")
        self.assertEqual(client.proc.wait(20), 0)


class ListenServerRefusedMap(unittest.TestCase):
    """A program with a window that is asked to serve a map that cannot run: its player reads why
    in a box over the main menu, as the console says it."""

    # The box and its face colour over the menu's background (guis/msg.gui, guis/mainmenu.gui).
    BOX_FACE = (0.05, 0.1, 0.25, 0.95)
    MENU_BACKGROUND = (0.08, 0.16, 0.40)
    BUTTON_FACE = (0.15, 0.25, 0.55)

    def box_colour(self):
        r, g, b, a = self.BOX_FACE
        return tuple(round((c * a + m * (1 - a)) * 255) for c, m in zip((r, g, b), self.MENU_BACKGROUND))

    def test_the_player_sees_why_no_map_runs(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        from fake_server import ClientProgram
        from test_gui_screens import find_file, near, read_tga
        cases = (
            (("+set", "si_gameType", "CTF", "+set", "si_map", "mp/boxroom"),
             "map 'mp/boxroom' and gametype 'CTF' are not compatible"),
            (("+set", "si_map", "mp/nosuch"), "Can't find map maps/mp/nosuch.map"),
            (("+set", "si_map", "../outside"), "Couldn't load ../outside"),
        )
        for settings, reason in cases:
            with self.subTest(reason=reason):
                client = ClientProgram(PROGRAM, ["+set", "net_serverDedicated", "0", "+set", "net_port",
                                                 str(free_udp_port())] + list(settings) + ["+spawnServer"],
                                       timeout=120)
                self.addCleanup(client.close)
                self.assertTrue(client.wait_for("Error: " + reason, 60), client.text()[-2000:])
                # Past the menu watchdog's frames: the box stays up. A negative check: nothing takes
                # it down within the pause.
                time.sleep(3.0)
                client.command("screenshot")
                self.assertTrue(client.wait_for("Wrote screenshots/shot00001.tga", 60), client.text()[-2000:])
                width, height, pixel = read_tga(find_file(client.home.name, "shot00001.tga"))
                self.assertEqual((width, height), (640, 480))
                # Inside the box, left of its button, and the menu's background outside it.
                self.assertTrue(near(pixel(146, 300), self.box_colour()), pixel(146, 300))
                background = tuple(round(c * 255) for c in self.MENU_BACKGROUND)
                self.assertTrue(near(pixel(60, 400), background), pixel(60, 400))
                # Its one button, to close it.
                button = tuple(round(c * 255) for c in self.BUTTON_FACE)
                self.assertTrue(near(pixel(255, 294), button), pixel(255, 294))
                # The message's white glyphs in the box's text band.
                text = [pixel(x, y) for y in range(190, 280) for x in range(150, 490)]
                self.assertGreater(sum(1 for p in text if near(p, (255, 255, 255), 40)), 50)
                self.assertTrue(client.running(), client.text()[-2000:])
                client.command("quit")
                self.assertEqual(client.proc.wait(20), 0)


def said(client, server, words, seconds=60, name="Traveller"):
    """Whether the server heard the client say the words: said again every few seconds, as a
    loaded client still entering the game drops a chat line."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        client.command("say " + words)
        if server.wait_for(name + ": " + words, min(5, max(deadline - time.monotonic(), 0.1))):
            return True
    return False


class ClientReconnects(unittest.TestCase):

    def test_a_reconnect_leaves_the_old_slot_and_keeps_the_players_name(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        from fake_server import ClientProgram
        server = Server(PROGRAM)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_name", "Rejoiner", "+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        # A client under load takes a while to load its GUIs and images.
        self.assertTrue(client.wait_for("------------ Processing events", 60), client.text()[-2000:])
        client.command("reconnect")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and server.text().count("client 0 connected.") < 2:
            time.sleep(0.05)
        text = server.text()
        self.assertEqual(text.count("client 0 connected."), 2, text[-2000:])
        dropped = text.find("client 0 " + lang_text("#str_107138"))
        self.assertTrue(0 <= dropped < text.rfind("client 0 connected."), text[-2000:])
        # The reconnect loads the map again: its second load, not the first one's text.
        self.assertTrue(wait_count(client, "------------ Processing events", 2, 60), client.text()[-2000:])
        self.assertEqual(client.text().count("------------ Processing events"), 2, client.text()[-2000:])
        self.assertTrue(said(client, server, "back again", name="Rejoiner"), server.text()[-2000:])

    def test_a_players_name_outlives_a_change_to_another_map(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        from fake_server import ClientProgram
        server = Server(PROGRAM, extra=("+set", "si_mapCycle", "mp/boxroom;mp/duel"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        client = ClientProgram(PROGRAM, ["+set", "ui_name", "Traveller", "+connect", "127.0.0.1:%d" % server.port])
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("------------ Processing events", 60), client.text()[-2000:])
        # In the game, its user info sent: the next one it sends after the change is a delta.
        self.assertTrue(said(client, server, "here"), server.text()[-2000:])
        server.command("serverNextMap")
        self.assertTrue(client.wait_for("Map: mp/duel", 30), client.text()[-2000:])
        self.assertTrue(wait_count(client, "------------ Processing events", 2, 60), client.text()[-2000:])
        self.assertTrue(said(client, server, "arrived"), server.text()[-2000:])
        mark = len(server.text())
        server.command("listClients")
        self.assertTrue(server.wait_for(" 0  in game   Traveller"), server.text()[mark:])
        server.command("gameKick Traveller")
        self.assertTrue(server.wait_for("kicking out client 0 'Traveller"), server.text()[mark:])


class Ports(unittest.TestCase):

    def test_a_port_number_past_sixteen_bits_is_refused(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        for port in (99999, -5):
            server = Server(PROGRAM, port=port)
            self.addCleanup(server.close)
            self.assertTrue(server.wait_for("Unable to open server on port %d (net_port)" % port, 30),
                            server.text()[-2000:])
            self.assertNotIn("Server spawned", server.text())


class Folders(unittest.TestCase):

    def test_a_folder_given_on_the_command_line_leaves_the_others_their_defaults(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        chosen = tempfile.TemporaryDirectory(prefix="orvan_save_")
        self.addCleanup(chosen.cleanup)
        for extra, save in ((("+set", "fs_savepath", chosen.name), chosen.name),
                            (("+set", "fs_basepath", os.path.dirname(PROGRAM)), None)):
            server = Server(PROGRAM, extra=extra)
            self.addCleanup(server.close)
            self.assertTrue(server.wait_spawned(), server.text()[-2000:])
            self.assertTrue(server.wait_for("------------ Processing events"), server.text()[-2000:])
            written = os.path.join(save or os.path.join(server.home.name, "orvan"), "ruvu", "maps", "mp", "boxroom.cm")
            self.assertTrue(os.path.exists(written), server.text()[-2000:])
            server.close()

    def test_a_game_folder_that_is_not_a_plain_name_gives_way_to_the_default(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        for game, base in (("../outside", ""), ("ruvu", "../outside"), ("/outside", "")):
            home = tempfile.TemporaryDirectory(prefix="orvan_save_")
            self.addCleanup(home.cleanup)
            # A folder beside the save path's own: "../outside" from it would reach this one.
            outside = os.path.join(home.name, "outside")
            os.makedirs(outside)
            with open(os.path.join(outside, "autoexec.cfg"), "w") as f:
                f.write("echo read_from_outside\n")
            server = Server(PROGRAM, extra=("+set", "fs_game", game, "+set", "fs_game_base", base), home=home)
            self.addCleanup(server.close)
            self.assertTrue(server.wait_spawned(), server.text()[-2000:])
            self.assertTrue(server.wait_for("------------ Processing events"), server.text()[-2000:])
            named = (game, "fs_game", "ruvu") if game != "ruvu" else (base, "fs_game_base", "")
            self.assertIn("WARNING: %s '%s' is not a plain folder name: using '%s'" % (named[1], named[0], named[2]),
                          server.text())
            self.assertNotIn("read_from_outside", server.text())
            self.assertNotIn("Couldn't write", server.text())
            self.assertEqual(os.listdir(outside), ["autoexec.cfg"])
            self.assertTrue(os.path.exists(os.path.join(home.name, "orvan", "ruvu", "OrvanConfig.cfg")))
            client = Client(server.port)
            self.addCleanup(client.close)
            answer = client.get_info(9)
            self.assertIsNotNone(answer, server.text()[-2000:])
            self.assertEqual(answer[1].read_u32(), 9)
            info = parse_server_info(answer[1])["serverInfo"]
            self.assertEqual((info.get("fs_game"), info.get("fs_game_base", "")), ("ruvu", ""))
            server.close()

    def test_a_server_of_the_base_folder_reloads_into_the_game_folder_and_keeps_its_settings(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        for game in ("", "ZVBASE"):
            with self.subTest(game=game):
                server = Server(PROGRAM, extra=("+set", "fs_game", game, "+set", "si_name", "Base box",
                                                "+set", "si_map", "mp/duel"))
                self.addCleanup(server.close)
                self.assertTrue(server.wait_spawned(), server.text()[-2000:])
                text = server.text()
                # One reload before the one spawn, not a spawn in the base folder first.
                self.assertEqual(text.count("ReloadEngine start"), 1, text[-2000:])
                self.assertLess(text.find("ReloadEngine end"), text.find("Server spawned"))
                client = Client(server.port)
                self.addCleanup(client.close)
                answer = client.get_info(11)
                self.assertIsNotNone(answer, server.text()[-2000:])
                self.assertEqual(answer[1].read_u32(), 11)
                info = parse_server_info(answer[1])["serverInfo"]
                self.assertEqual((info.get("fs_game"), info.get("si_name"), info.get("si_map")),
                                 ("ruvu", "Base box", "mp/duel"))
                server.close()


def map_in_save_folder(home, name, script):
    """A copy of the box room as maps/mp/<name> in the game folder under a server's save path,
    with the map script given."""
    folder = os.path.join(home, "orvan", "ruvu", "maps", "mp")
    os.makedirs(folder, exist_ok=True)
    base = zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4"))
    for extension in ("map", "proc"):
        with open(os.path.join(folder, name + "." + extension), "wb") as f:
            f.write(base.read("maps/mp/boxroom." + extension))
    with open(os.path.join(folder, name + ".script"), "w") as f:
        f.write(script)


class MapScriptError(unittest.TestCase):
    """Map scripts that end their map: one that fails to compile while the world spawns, one whose
    thread raises an error while it runs."""

    BROKEN = (
        ("badcompile", "// the box room, whose script names what nothing defines\n"
                       "void main() {\n"
                       "    undefinedThing();\n"
                       "}\n",
         "ERROR: Error: file maps/mp/badcompile.script, line 3: "),
        ("badrun", "void main() {\n"
                   "    sys.wait(0.1);\n"
                   "    sys.error(\"the map gives up\");\n"
                   "}\n",
         "ERROR: maps/mp/badrun.script(3): Thread 'main': the map gives up"),
    )

    def test_a_map_whose_script_fails_ends_and_the_next_map_loads(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        home = tempfile.TemporaryDirectory(prefix="orvan_badscript_")
        self.addCleanup(home.cleanup)
        for name, script, _ in self.BROKEN:
            map_in_save_folder(home.name, name, script)
        server = Server(PROGRAM, home=home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        self.assertTrue(wait_count(server, "------------ Processing events", 1), server.text()[-2000:])
        for name, _, error in self.BROKEN:
            server.command("spawnServer mp/" + name)
            self.assertTrue(server.wait_for(error), server.text()[-3000:])
        spawned = server.text().count("------------ Processing events")
        server.command("spawnServer mp/boxroom")
        self.assertTrue(wait_count(server, "------------ Processing events", spawned + 1), server.text()[-3000:])
        client = Client(server.port)
        self.addCleanup(client.close)
        answer = client.get_info(5, timeout=2)
        self.assertIsNotNone(answer, server.text()[-3000:])
        self.assertEqual(answer[1].read_u32(), 5)
        self.assertEqual(parse_server_info(answer[1])["serverInfo"].get("si_map"), "mp/boxroom")
        self.assertTrue(server.running())


class CrashInTheLog(unittest.TestCase):
    """The log an operator reads after a crash ends with the crash and where its report is."""

    def test_the_console_log_tells_the_crash(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        home = tempfile.TemporaryDirectory(prefix="orvan_crashlog_")
        self.addCleanup(home.cleanup)
        server = Server(PROGRAM, home=home, extra=("+set", "logFile", "1", "+set", "developer", "1",
                                                   "+set", "net_allowCheats", "1"))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        server.command("echo before_the_crash")
        self.assertTrue(server.wait_for("before_the_crash \n"), server.text()[-2000:])
        server.command("crash")
        server.proc.wait(30)
        found = re.search(r"crashed! writing report out to (.*) and exiting\.\n", server.text())
        self.assertIsNotNone(found, server.text()[-2000:])
        report = found.group(1)
        # The report goes beside the program; it and the folders it made go again.
        if os.path.exists(report):
            os.remove(report)
        for folder in (os.path.dirname(report), os.path.dirname(os.path.dirname(report))):
            try:
                os.rmdir(folder)
            except OSError:
                pass
        logs = [os.path.join(root, "qconsole.log") for root, _, files in os.walk(home.name) if "qconsole.log" in files]
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="latin-1") as f:
            log = f.read()
        self.assertIn("before_the_crash \n", log)
        self.assertTrue(log.endswith(found.group(0)), log[-1000:])


class DefaultDataWarnings(unittest.TestCase):
    """What a start and a map load of the default data print."""

    def run_server(self, developer):
        server = Server(PROGRAM, extra=("+set", "developer", developer))
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-2000:])
        self.assertTrue(wait_count(server, "------------ Processing events", 1), server.text()[-2000:])
        server.command("spawnServer mp/boxroom")
        self.assertTrue(wait_count(server, "------------ Processing events", 2), server.text()[-2000:])
        server.command("quit")
        self.assertEqual(server.proc.wait(60), 0, server.text()[-2000:])
        return server.text().splitlines()

    def test_a_start_and_a_map_load_print_no_warning(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        lines = self.run_server("0")
        self.assertEqual([line for line in lines if "WARNING" in line or "cannot be changed" in line], [])

    def test_developer_output_names_the_scripts_by_their_game_paths(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        lines = self.run_server("1")
        noise = [line for line in lines
                 if "OSPathToRelativePath" in line or "Non-portable" in line or "cannot be changed" in line]
        self.assertEqual(noise, [])
        self.assertIn("Compiled 'scripts/main.script'", "\n".join(lines))


if __name__ == "__main__":
    unittest.main()


class RemoteConsoleFlood(ServerCase):
    """A sender with the password is refused past a few commands a second, and logged on one line."""
    server_args = ("+set", "net_serverRemoteConsolePassword", "opsPass")
    PER_SECOND = 8
    REPORT_BURST = 4

    def test_a_flood_of_right_passwords_is_refused_and_the_server_runs_on(self):
        sent = 40
        for i in range(sent):
            self.client.rcon("opsPass", "echo flooded_%d" % i)
        refused = 0
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            answer = self.client.receive_oob(0.5)
            if answer is None:
                break
            if answer[0] == "print" and "too many remote console commands" in parse_print(answer[1])[2]:
                refused += 1
        time.sleep(0.3)
        ran = len(re.findall(r"^rcon from [^ ]*: echo flooded_\d+$", self.server.text(), re.M))
        # The flood may straddle the turn of a second.
        self.assertGreaterEqual(ran, self.PER_SECOND, self.server.text()[-2000:])
        self.assertLessEqual(ran, 2 * self.PER_SECOND, self.server.text()[-2000:])
        self.assertGreater(refused, 0)
        self.assertLessEqual(self.server.text().count("refused, too many commands"), 2 * self.REPORT_BURST)
        self.assertIsNotNone(self.new_client().get_info(5), self.server.text()[-2000:])
        # A second later the sender is served again; a line end in its command forges no log line.
        # The pause is the second the limit counts over.
        time.sleep(1.1)
        prints = rcon_prints(self.client, "opsPass", "echo after_the_flood\nrcon from 10.1.2.3:28004: quit")
        self.assertEqual(len(prints), 1, prints)
        self.assertTrue(self.server.wait_for(": echo after_the_floodrcon from 10.1.2.3"), self.server.text()[-2000:])
        self.assertNotIn("\nrcon from 10.1.2.3", self.server.text())
        self.assertTrue(self.server.running())


class RemoteQuit(ServerCase):
    """A "quit" sent through the remote console ends the server as one typed at its terminal does."""
    server_args = ("+set", "net_serverRemoteConsolePassword", "opsPass", "+set", "logFile", "1")

    def test_the_shutdown_reaches_the_console_and_the_log(self):
        # The shutdown once ran inside the remote console's capture: none of its lines reached
        # the terminal or the log, which ended at the command.
        self.client.rcon("opsPass", "quit")
        self.assertEqual(self.server.proc.wait(30), 0, self.server.text()[-2000:])
        self.server.reader.join(5)
        text = self.server.text()
        quit_at = text.find("rcon from localhost:%d: quit\n" % self.client.sock.getsockname()[1])
        self.assertGreaterEqual(quit_at, 0, text[-2000:])
        self.assertIn("--------------- Game Shutdown ---------------\n", text[quit_at:])
        logs = [os.path.join(root, "qconsole.log") for root, _, files in os.walk(self.server.home.name)
                if "qconsole.log" in files]
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="latin-1") as f:
            log = f.read()
        self.assertIn("--------------- Game Shutdown ---------------\n", log[log.find("rcon from localhost:"):])


class TerminalHangup(unittest.TestCase):
    """The server run on a terminal that closes (a dropped ssh session) quits as on "quit"."""

    def run_on_a_terminal_that_closes(self, hangup_action):
        """The server's exit code, or None while it still runs 3 s after its terminal closed, and
        its log."""
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        import fcntl
        import pty
        import select
        import subprocess
        import termios
        home = tempfile.TemporaryDirectory(prefix="orvan_hangup_")
        self.addCleanup(home.cleanup)
        master, terminal = pty.openpty()
        port = free_udp_port()

        def on_the_terminal():
            # A session of its own whose controlling terminal is the pty, as a login shell's child,
            # with the hangup's action the case asks for whatever this test runs under.
            signal.signal(signal.SIGHUP, hangup_action)
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen([PROGRAM, "+set", "net_ip", "127.0.0.1", "+set", "net_port", str(port),
                                 "+set", "si_pure", "0", "+set", "logFile", "1", "+spawnServer"],
                                stdin=terminal, stdout=terminal, stderr=terminal, start_new_session=True,
                                preexec_fn=on_the_terminal, cwd=os.path.dirname(PROGRAM),
                                env=dict(os.environ, XDG_DATA_HOME=home.name))
        os.close(terminal)

        def stop():
            if proc.poll() is None:
                proc.kill()
                proc.wait(10)
        self.addCleanup(stop)
        output = b""
        deadline = time.monotonic() + 30
        while b"------------ Processing events" not in output and time.monotonic() < deadline:
            if not select.select([master], [], [], 0.5)[0]:
                continue
            try:
                output += os.read(master, 65536)
            except OSError:
                break
        self.assertIn(b"------------ Processing events", output, output[-2000:])
        os.close(master)
        try:
            code = proc.wait(3 if hangup_action == signal.SIG_IGN else 30)
        except subprocess.TimeoutExpired:
            code = None
        if code is None:
            proc.terminate()
            self.assertEqual(proc.wait(30), 0)
        with open(os.path.join(home.name, "orvan", "ruvu", "qconsole.log"), encoding="latin-1") as f:
            return code, f.read()

    def test_the_closed_terminal_ends_the_server_cleanly(self):
        # Its default action killed the server on the spot: no shutdown, its log cut short.
        code, log = self.run_on_a_terminal_that_closes(signal.SIG_DFL)
        self.assertEqual(code, 0)
        self.assertIn("--------------- Game Shutdown ---------------\n", log, log[-2000:])

    def test_a_server_started_under_nohup_outlives_its_terminal(self):
        code, log = self.run_on_a_terminal_that_closes(signal.SIG_IGN)
        self.assertIsNone(code, "the server ended with its terminal although it ignores the hangup")
        self.assertIn("--------------- Game Shutdown ---------------\n", log, log[-2000:])


class TwoServersOneSavePath(unittest.TestCase):
    """A second server run from the save path of a first (the README's command run twice, which
    takes the next free port) keeps a log of its own."""

    def test_each_server_keeps_its_own_log(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        home = tempfile.TemporaryDirectory(prefix="orvan_twologs_")
        self.addCleanup(home.cleanup)
        servers = []
        for which in ("first", "second"):
            server = Server(PROGRAM, home=home, extra=("+set", "logFile", "1"))
            self.addCleanup(server.close)
            self.assertTrue(server.wait_spawned(), server.text()[-2000:])
            self.assertTrue(server.wait_for("------------ Processing events"), server.text()[-2000:])
            server.command("echo %s_server_started" % which)
            self.assertTrue(server.wait_for("%s_server_started" % which), server.text()[-2000:])
            servers.append(server)
        # The second's open once emptied the first's log, and their lines overwrote each other.
        self.assertIn("log file 'qconsole.log' is held by another program: this one logs to 'qconsole-2.log'\n",
                      servers[1].text())
        servers[0].command("echo first_server_later")
        for server in servers:
            server.command("quit")
            self.assertEqual(server.proc.wait(30), 0, server.text()[-2000:])
        folder = os.path.join(home.name, "orvan", "ruvu")
        logs = {}
        for name in ("qconsole.log", "qconsole-2.log"):
            with open(os.path.join(folder, name), encoding="latin-1") as f:
                logs[name] = f.read()
        for name, which in (("qconsole.log", "first"), ("qconsole-2.log", "second")):
            self.assertTrue(logs[name].startswith("log file '%s' opened on " % name), logs[name][:200])
            self.assertIn("%s_server_started" % which, logs[name])
            self.assertIn("--------------- Game Shutdown ---------------\n", logs[name])
        self.assertIn("first_server_later", logs["qconsole.log"])
        self.assertNotIn("second_server_started", logs["qconsole.log"])


class OperatorsLog(ServerCase):
    """The log is plain text: no colour escapes; what a remote console's command printed and a
    refused remote-console password are in it as well as on the console."""
    # Developer lines are printed in a colour of their own.
    server_args = ("+set", "net_serverRemoteConsolePassword", "opsPass", "+set", "logFile", "1",
                   "+set", "developer", "1")

    def test_the_log_holds_remote_console_results_without_colour_codes(self):
        self.server.command("echo green_words end")
        self.assertTrue(self.server.wait_for("green_words"), self.server.text()[-2000:])
        prints = rcon_prints(self.client, "opsPass", "echo remote_words")
        self.assertTrue(prints and "remote_words" in prints[0][2], prints)
        self.client.rcon("wrongPass", "echo never_run")
        self.assertIsNotNone(self.client.receive_oob())
        self.assertTrue(self.server.wait_for("refused: bad password"), self.server.text()[-2000:])
        self.server.command("quit")
        self.assertEqual(self.server.proc.wait(30), 0, self.server.text()[-2000:])
        logs = [os.path.join(root, "qconsole.log") for root, _, files in os.walk(self.server.home.name)
                if "qconsole.log" in files]
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="latin-1") as f:
            log = f.read()
        self.assertIn("green_words end", log)
        # The command's own output, not only the line naming it.
        self.assertIn("remote_words", log.replace("echo remote_words", ""))
        self.assertRegex(log, r"rcon from [^ ]+ refused: bad password\n")
        self.assertNotIn("never_run\n", log.replace("echo never_run", ""))
        self.assertIsNone(re.search(r"\^[0-9a-zA-Z]", log), re.findall(r".*\^[0-9a-zA-Z].*", log)[:5])
