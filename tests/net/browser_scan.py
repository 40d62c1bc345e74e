"""The built program's server browser: a LAN scan of built servers, and a master scan of a fake
master whose 40 listed servers are sockets of the test. All on 127.0.0.1: a broadcast from a port
on the loopback goes to 127.0.0.1."""

import os
import re
import select
import socket
import time
import unittest

from fake_server import ClientProgram, PROGRAM
from orvan_client import BitWriter, Server, parse_oob

# The upper half of the scanned range 28004-28011: the lower half is where servers without a port
# of their own start, and a test elsewhere may be taking all of it.
LAN_PORTS = range(28008, 28012)


def free_lan_ports(count):
    """Ports of the LAN scan's range that nothing holds now."""
    found = []
    for port in LAN_PORTS:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.bind(("127.0.0.1", port))
            found.append(port)
        except OSError:
            pass
        finally:
            s.close()
        if len(found) == count:
            break
    return found


LISTED = re.compile(r"^\s*(\d+): (.*) (-?\d+)ms \((.*)\)$")


def listed_servers(text):
    """(index, name, ping, address) of each "listServers" line."""
    return [m.groups() for m in (LISTED.match(line) for line in text.splitlines()) if m]


def info_response(challenge, name):
    w = BitWriter()
    w.write_s16(-1)
    w.write_string("infoResponse")
    w.write_i32(challenge)
    w.write_i32(0x00020056)
    w.write_dict((("si_name", name),))
    w.write_u8(32)   # no players
    w.write_i32(1)   # the operating systems it serves
    return w.bytes()


class BrowserCase(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def scanner(self, *extra):
        program = ClientProgram(PROGRAM, list(extra))
        self.addCleanup(program.close)
        return program


class LanScanTest(BrowserCase):
    def test_three_servers_are_listed_then_the_scan_completes(self):
        # Other programs on this machine may serve in the same range: ours carry a mark of this run.
        mark = "lan%d" % os.getpid()
        ports = free_lan_ports(3)
        if len(ports) < 3:
            raise unittest.SkipTest("fewer than three ports of 28008-28011 are free")
        servers = []
        for n, port in enumerate(ports):
            server = Server(PROGRAM, port=port, extra=("+set", "si_name", "%s_%d" % (mark, n)))
            self.addCleanup(server.close)
            servers.append(server)
        # Every server must be up before the scan's one broadcast goes out.
        for server in servers:
            if not server.wait_spawned(60):
                raise unittest.SkipTest("a LAN port was taken meanwhile:\n" + server.text()[-1000:])
        scanner = self.scanner()
        scanner.command("lanScan")
        self.assertTrue(scanner.wait_for("Lan scan complete", 20), scanner.text()[-3000:])
        scanner.command("listServers")
        deadline = time.monotonic() + 10
        mine = []
        while time.monotonic() < deadline:
            mine = [s for s in listed_servers(scanner.text()) if s[1].startswith(mark + "_")]
            if len(mine) >= 3:
                break
            time.sleep(0.05)
        self.assertEqual(sorted(s[1] for s in mine), ["%s_%d" % (mark, n) for n in range(3)], scanner.text()[-3000:])
        self.assertEqual(sorted(int(s[3].rsplit(":", 1)[1]) for s in mine), sorted(ports))
        for index, name, ping, address in mine:
            # "%3d: %s %dms (%s)"
            self.assertIn("%3d: %s %dms (%s)\n" % (int(index), name, int(ping), address), scanner.text())
            self.assertLess(int(index), 8)
            self.assertTrue(0 <= int(ping) <= 999, ping)
        # Each answer was announced as it came, before the scan's end.
        text = scanner.text()
        self.assertLess(text.find(": server "), text.find("Lan scan complete"))


class ConnectByEntryTest(BrowserCase):
    def test_a_number_connects_to_that_entry_of_the_list(self):
        # The main menu's "connect" names the chosen row of the browser's list by its number.
        mark = "entry%d" % os.getpid()
        ports = free_lan_ports(1)
        if not ports:
            raise unittest.SkipTest("no port of 28008-28011 is free")
        server = Server(PROGRAM, port=ports[0], extra=("+set", "si_name", mark))
        self.addCleanup(server.close)
        if not server.wait_spawned(60):
            raise unittest.SkipTest("the LAN port was taken meanwhile:\n" + server.text()[-1000:])
        scanner = self.scanner()
        scanner.command("lanScan")
        self.assertTrue(scanner.wait_for("Lan scan complete", 20), scanner.text()[-3000:])
        scanner.command("listServers")
        deadline = time.monotonic() + 10
        mine = []
        while time.monotonic() < deadline and not mine:
            mine = [s for s in listed_servers(scanner.text()) if s[1] == mark]
            time.sleep(0.05)
        self.assertEqual(len(mine), 1, scanner.text()[-3000:])
        # A number past the list is no address.
        scanner.command("connect 99")
        self.assertTrue(scanner.wait_for('Couldn\'t resolve server address "99"', 10), scanner.text()[-2000:])
        scanner.command("connect %d" % int(mine[0][0]))
        self.assertTrue(scanner.wait_for('"%s" resolved to %s' % (mine[0][0], mine[0][3]), 10),
                        scanner.text()[-2000:])
        self.assertTrue(server.wait_for("client 0 connected.", 40), server.text()[-2000:])


class JoinPageTest(BrowserCase):
    def test_the_join_page_lists_the_servers_its_scan_finds(self):
        from test_gui_screens import find_file, near, read_tga
        mark = "page%d" % os.getpid()
        ports = free_lan_ports(1)
        if not ports:
            raise unittest.SkipTest("no port of 28008-28011 is free")
        server = Server(PROGRAM, port=ports[0], extra=("+set", "si_name", mark))
        self.addCleanup(server.close)
        if not server.wait_spawned(60):
            raise unittest.SkipTest("the LAN port was taken meanwhile:\n" + server.text()[-1000:])
        client = self.scanner("+set", "net_serverDedicated", "0")
        self.assertTrue(client.wait_for("Common Initialization Complete", 40), client.text()[-3000:])
        time.sleep(2.0)
        # Opening the page scans the local network.
        client.command("GuiEvent showJoin")
        self.assertTrue(client.wait_for("Lan scan complete", 20), client.text()[-3000:])
        self.assertIn(mark, client.text())
        time.sleep(1.0)
        client.command("screenshot")
        self.assertTrue(client.wait_for("Wrote screenshots/shot00001.tga", 40), client.text()[-3000:])
        _, _, pixel = read_tga(find_file(client.home.name, "shot00001.tga"))
        # The first row's white letters in the list (guis/mainmenu.gui), and the scan's notice.
        row = [pixel(x, y) for y in range(58, 74) for x in range(20, 620)]
        self.assertGreater(sum(1 for p in row if near(p, (255, 255, 255), 30)), 40)
        notice = [pixel(x, y) for y in range(178, 194) for x in range(20, 300)]
        self.assertGreater(sum(1 for p in notice if near(p, (178, 178, 204), 30)), 20)


class MasterScanTest(BrowserCase):
    def test_forty_listed_servers_keep_thirty_two_queries_in_flight(self):
        master = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(master.close)
        master.bind(("127.0.0.1", 0))
        servers = []
        for _ in range(40):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(s.close)
            s.bind(("127.0.0.1", 0))
            servers.append(s)
        scanner = self.scanner("+set", "net_master0", "127.0.0.1:%d" % master.getsockname()[1])
        scanner.command("netScan")

        ready, _, _ = select.select([master], [], [], 30)
        self.assertTrue(ready, scanner.text()[-3000:])
        packet, peer = master.recvfrom(65536)
        command, reader = parse_oob(packet)
        self.assertEqual(command, "getServers")
        self.assertEqual(reader.read_i32() & 0xFFFFFFFF, 0x80020056)

        w = BitWriter()
        w.write_s16(-1)
        w.write_string("servers")
        for s in servers:
            for octet in (127, 0, 0, 1):
                w.write_u8(octet)
            w.write_bits(s.getsockname()[1], 16)
        master.sendto(w.bytes(), peer)

        # Queries as they arrive: (time, socket index, challenge, sender).
        arrivals = []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(arrivals) < 40:
            ready, _, _ = select.select(servers, [], [], 0.2)
            for s in ready:
                data, sender = s.recvfrom(65536)
                parsed = parse_oob(data)
                if parsed and parsed[0] == "getInfo":
                    arrivals.append((time.monotonic(), servers.index(s), parsed[1].read_i32(), sender))
        self.assertEqual(len(arrivals), 40, scanner.text()[-3000:])
        start = arrivals[0][0]
        early = [a for a in arrivals if a[0] - start < 0.9]
        self.assertEqual(len(early), 32)
        self.assertEqual(sorted(a[1] for a in early), list(range(32)))
        # The rest wait for time-outs of the first 999 ms.
        self.assertGreater(arrivals[32][0] - start, 0.9)

        # One of the late ones answers; no query is sent twice.
        when, index, challenge, sender = arrivals[-1]
        servers[index].sendto(info_response(challenge, "answered"), sender)
        # A negative check: no query is sent again within the pause.
        time.sleep(1.5)
        for s in servers:
            ready, _, _ = select.select([s], [], [], 0)
            self.assertFalse(ready, "a query was sent again")
        scanner.command("listServers")
        self.assertTrue(scanner.wait_for(" answered ", 10), scanner.text()[-3000:])
        listed = listed_servers(scanner.text())
        self.assertEqual([(s[0], s[1]) for s in listed], [("0", "answered")])
        self.assertEqual(listed[0][3], "localhost:%d" % servers[index].getsockname()[1])

    def test_get_friends_sends_the_guids_of_the_stored_entries(self):
        master = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(master.close)
        master.bind(("127.0.0.1", 0))
        entries = "".join(g.ljust(11) + n.ljust(63) + c.ljust(63)
                          for g, n, c in (("GUIDaaaaaa1", "amy", "red"), ("GUIDbbbbbb2", "bob", "")))
        self.assertEqual(len(entries), 2 * 137)
        # On the command line: a console line is shorter than two entries.
        scanner = self.scanner("+set", "net_master0", "127.0.0.1:%d" % master.getsockname()[1],
                               "+set", "com_guid", "GUIDmine001", "+set", "g_friendsList", entries)
        scanner.command("getFriends")
        ready, _, _ = select.select([master], [], [], 30)
        self.assertTrue(ready, scanner.text()[-3000:])
        packet, _ = master.recvfrom(65536)
        command, reader = parse_oob(packet)
        self.assertEqual(command, "getFriends")
        self.assertEqual(reader.read_i32(), 0x00020056)
        self.assertEqual([reader.read_string(), reader.read_string()], ["GUIDaaaaaa1", "GUIDbbbbbb2"])
        self.assertEqual(reader.bytes_left(), 0)


if __name__ == "__main__":
    unittest.main()
