"""Pak downloads on 127.0.0.1: the built-in HTTP server of a pure server fetched by curl, wget
and a second built program that lacks the map's two paks; the same pak from Python's http.server;
its 401; a pak of declarations, loaded before the client connects again; and a fake server whose
list names a pak outside the game folder, a pak of another checksum, or a size smaller than the
pak."""

import hashlib
import http.server
import os
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile

from fake_server import PROGRAM, ClientProgram, FakeServer
from orvan_client import BitReader, BitWriter, Server

BAD_REQUEST = b"HTTP/1.1 400 Bad Request\r\nServer: hxDownloadServer/1.0\r\nConnection: close\r\n\r\n"
PAK_NAME = "ruvu/maps_dl.pk4"
# A second pak the server reads from at map load, so a client lacks two and fetches them in turn.
PROC_PAK_NAME = "ruvu/maps_dl_proc.pk4"
MAP_PAKS = (PAK_NAME, PROC_PAK_NAME)
# A pak of declarations only: the server's declaration checksum covers them, so a client that
# fetched it must load them before its connect is taken.
DECL_PAK_NAME = "ruvu/decls_dl.pk4"
DECL_SKIN = b"skin skins/dl/probe\n{\n\ttextures/boxroom/wall\ttextures/boxroom/floor\n}\n"
# Every member carries this time: paks made in two places for one test are the same bytes,
# whatever second each was written in (a zip records its members' times).
PAK_TIME = (2020, 1, 1, 0, 0, 0)


def write_pak(path, members):
    """A pak at path of (name, bytes) members, deflated, with the fixed member time."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as out:
        for name, data in members:
            out.writestr(zipfile.ZipInfo(name, PAK_TIME), data, zipfile.ZIP_DEFLATED)


def base_pak():
    return zipfile.ZipFile(os.path.join(os.path.dirname(PROGRAM), "zvbase", "pak000.pk4"))


def make_pak(path, extra=b""):
    """A pak holding a copy of the default map as mp/dlroom; extra changes its checksum."""
    base = base_pak()
    members = [("maps/", b""), ("maps/mp/", b""), ("maps/mp/dlroom.map", base.read("maps/mp/boxroom.map")),
               ("maps/mp/dlroom.proc", base.read("maps/mp/boxroom.proc"))]
    if extra:
        members.append(("maps/mp/extra.txt", extra))
    write_pak(path, members)


def make_map_paks(folder):
    """The map and its render file in two paks under folder, named as the server offers them."""
    base = base_pak()
    for name, entry, source in ((PAK_NAME, "maps/mp/dlroom.map", "maps/mp/boxroom.map"),
                                (PROC_PAK_NAME, "maps/mp/dlroom.proc", "maps/mp/boxroom.proc")):
        write_pak(os.path.join(folder, name), [("maps/", b""), ("maps/mp/", b""), (entry, base.read(source))])


def make_decl_pak(folder):
    write_pak(os.path.join(folder, DECL_PAK_NAME), [("skins/", b""), ("skins/dl.skin", DECL_SKIN)])


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def pak_checksum_of(server_text, name):
    """The checksum a server's file system printed for the pak it loaded."""
    for line in server_text.splitlines():
        if line.startswith("Loaded pk4 ") and line.split()[2].endswith(name):
            return int(line.rsplit("0x", 1)[1], 16)
    return None


def free_tcp_port(preferred=None):
    for port in ([preferred] if preferred else []) + [0]:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(("127.0.0.1", port))
            return s.getsockname()[1]
        except OSError:
            continue
        finally:
            s.close()
    raise AssertionError("no free TCP port")


class WebServer:
    """Python's http.server on 127.0.0.1 serving a folder, or answering 401 to everything."""

    def __init__(self, folder, refuse=False):
        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                if refuse:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="paks"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                super().do_GET()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class DownloadCase(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")

    def start_server(self, *extra, decls=False):
        """A pure server on mp/dlroom with the map's paks in its save path, and the pak of
        declarations when decls is set."""
        home = tempfile.TemporaryDirectory(prefix="orvan_dl_server_")
        self.server_folder = os.path.join(home.name, "orvan")
        self.server_pak = os.path.join(self.server_folder, PAK_NAME)
        make_map_paks(self.server_folder)
        if decls:
            make_decl_pak(self.server_folder)
        server = Server(PROGRAM, extra=("+set", "si_pure", "1", "+set", "si_map", "mp/dlroom",
                                        "+set", "developer", "1") + extra, timeout=120, home=home)
        self.addCleanup(server.close)
        self.assertTrue(server.wait_spawned(), server.text()[-3000:])
        self.assertTrue(server.wait_for("Game Map Init", 20), server.text()[-3000:])
        return server

    def start_client(self, port, *extra):
        client = ClientProgram(PROGRAM, ["+set", "net_clientDownload", "2", "+set", "developer", "1",
                                         "+set", "net_verbose", "2"] + list(extra) +
                               ["+connect", "127.0.0.1:%d" % port])
        self.addCleanup(client.close)
        return client

    def client_pak(self, client):
        return os.path.join(client.home.name, "orvan", PAK_NAME)

    def assert_enters(self, client, server, served_folder, names=MAP_PAKS):
        """The paks saved under the client's game folder, added, and the game entered; each
        saved pak is the file served from served_folder, byte for byte."""
        saved = [os.path.join(client.home.name, "orvan", name) for name in names]
        for needle in ["saved as " + p for p in saved] + ["Appended pk4 " + p for p in saved] + ["received first snapshot"]:
            self.assertTrue(client.wait_for(needle, 60), needle + "\n" + client.text()[-4000:])
        for name, path in zip(names, saved):
            self.assertEqual(sha256(path), sha256(os.path.join(served_folder, name)), name)
        self.assertTrue(server.wait_for("client 0 connected.", 10), server.text()[-2000:])


def curl(*args):
    return subprocess.run(["curl", "-s", "--max-time", "20"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=30)


class BuiltInServerTest(DownloadCase):
    def test_admitted_clients_fetch_the_pak_and_a_second_program_enters_with_it(self):
        for tool in ("curl", "wget"):
            if subprocess.run(["sh", "-c", "command -v " + tool], stdout=subprocess.DEVNULL).returncode != 0:
                self.skipTest(tool + " is not installed")
        port = free_tcp_port(28020)
        server = self.start_server("+set", "net_serverDownload", "3", "+set", "net_httpServerPort", str(port),
                                   "+set", "net_serverDlTable", "*",
                                   "+set", "net_serverDlBaseURL", "http://0.0.0.0:%d/" % port)
        self.assertTrue(server.wait_for("Built-in HTTP server opened on localhost:%d" % port, 60), server.text()[-2000:])
        server.command("net_httpServerBaseURL")
        self.assertTrue(server.wait_for('"net_httpServerBaseURL" is:"http://localhost:%d/"' % port, 10))
        url = "http://127.0.0.1:%d/%s" % (port, PAK_NAME)
        work = tempfile.TemporaryDirectory(prefix="orvan_dl_fetch_")
        self.addCleanup(work.cleanup)

        # Before any download request the connection closes with nothing: "Empty reply from
        # server" (52), or, when the close beats the request, a reset (56).
        before = curl("-o", os.path.join(work.name, "before"), url)
        self.assertIn(before.returncode, (52, 56), before.stdout)

        client = self.start_client(server.port)
        self.assertTrue(client.wait_for("download %s from http://localhost:%d/%s" % (PAK_NAME, port, PAK_NAME), 30),
                        client.text()[-3000:])
        self.assert_enters(client, server, self.server_folder)

        # The client's request admitted 127.0.0.1: the tools fetch the same bytes.
        headers = os.path.join(work.name, "headers")
        fetched = curl("-D", headers, "-o", os.path.join(work.name, "curl.pk4"), url)
        self.assertEqual(fetched.returncode, 0, fetched.stdout)
        with open(headers, "rb") as f:
            head = f.read()
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), head)
        self.assertIn(b"Content-Length: %d\r\n" % os.path.getsize(self.server_pak), head)
        self.assertIn(b"Content-Encoding: application/octet-stream\r\n", head)
        self.assertEqual(sha256(os.path.join(work.name, "curl.pk4")), sha256(self.server_pak))
        wget = subprocess.run(["wget", "-nv", "--tries=1", "--timeout=20", "-O", os.path.join(work.name, "wget.pk4"), url],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        self.assertEqual(wget.returncode, 0, wget.stdout)
        self.assertEqual(sha256(os.path.join(work.name, "wget.pk4")), sha256(self.server_pak))

        # "get" is not "GET": the 77-byte refusal.
        bad = os.path.join(work.name, "bad")
        refused = curl("-X", "get", "-D", bad, "-o", os.devnull, url)
        self.assertEqual(refused.returncode, 0, refused.stdout)
        with open(bad, "rb") as f:
            self.assertEqual(f.read(), BAD_REQUEST)
        self.assertTrue(server.wait_for("HTTP: Bad request from localhost:", 5))

        # 4096 request bytes end the connection without a reply.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            request = b"GET /%s HTTP/1.1\r\n\r\n" % PAK_NAME.encode()
            s.sendall(request + b"x" * (4096 - len(request)))
            got = b""
            while True:
                try:
                    part = s.recv(65536)
                except ConnectionResetError:
                    break
                if not part:
                    break
                got += part
            self.assertEqual(got, b"")

    def test_the_base_url_is_empty_while_the_http_server_is_inactive_and_no_update_is_checked(self):
        server = self.start_server()
        server.command("net_httpServerBaseURL")
        self.assertTrue(server.wait_for('"net_httpServerBaseURL" is:""', 10), server.text()[-2000:])
        self.assertNotIn("Built-in HTTP server opened", server.text())
        # A server never asks a master for updates.
        server.command("checkNewVersion")
        self.assertTrue(server.wait_for("a server does not check for updates", 10), server.text()[-2000:])
        self.assertNotIn("sent a version check request", server.text())


class BuiltInServerOnEveryInterface(DownloadCase):
    """With "net_ip" unset the built-in server listens on every interface; each client is handed
    the address its own packets came in on, never 0.0.0.0."""

    def test_the_client_is_sent_an_address_it_can_reach(self):
        port = free_tcp_port(28030)
        server = self.start_server("+set", "net_ip", "", "+set", "net_serverDownload", "3",
                                   "+set", "net_httpServerPort", str(port), "+set", "net_serverDlTable", "*")
        self.assertTrue(server.wait_for("Built-in HTTP server opened on 0.0.0.0:%d" % port, 60), server.text()[-2000:])
        client = self.start_client(server.port)
        self.assertTrue(client.wait_for("download %s from http://127.0.0.1:%d/%s" % (PAK_NAME, port, PAK_NAME), 60),
                        client.text()[-3000:] + server.text()[-2000:])
        self.assert_enters(client, server, self.server_folder)
        self.assertNotIn("http://0.0.0.0", server.text())
        self.assertNotIn("http://0.0.0.0", client.text())


class WebServerTest(DownloadCase):
    def test_a_download_site_serves_the_pak_and_its_401_asks_for_credentials(self):
        site = tempfile.TemporaryDirectory(prefix="orvan_dl_site_")
        self.addCleanup(site.cleanup)
        make_map_paks(site.name)
        web = WebServer(site.name)
        self.addCleanup(web.close)
        locked = WebServer(site.name, refuse=True)
        self.addCleanup(locked.close)
        server = self.start_server("+set", "net_serverDownload", "2", "+set", "net_serverDlTable", "*",
                                   "+set", "net_serverDlBaseURL", "http://127.0.0.1:%d/" % web.port)
        client = self.start_client(server.port)
        self.assertTrue(client.wait_for("download %s from http://127.0.0.1:%d/%s" % (PAK_NAME, web.port, PAK_NAME), 30),
                        client.text()[-3000:])
        # The client fetched the site's copies, not the server's own.
        self.assert_enters(client, server, site.name)

        server.command("set net_serverDlBaseURL http://127.0.0.1:%d/" % locked.port)
        second = self.start_client(server.port)
        prompt = "Authentication: The server download you are accessing requires authentication, please enter your username"
        self.assertTrue(second.wait_for(prompt, 40), second.text()[-3000:])
        self.assertFalse(os.path.exists(self.client_pak(second)))

    def test_a_client_missing_a_pak_of_declarations_fetches_it_loads_them_and_enters(self):
        site = tempfile.TemporaryDirectory(prefix="orvan_dl_site_")
        self.addCleanup(site.cleanup)
        make_map_paks(site.name)
        make_decl_pak(site.name)
        web = WebServer(site.name)
        self.addCleanup(web.close)
        server = self.start_server("+set", "net_serverDownload", "2", "+set", "net_serverDlTable", "*",
                                   "+set", "net_serverDlBaseURL", "http://127.0.0.1:%d/" % web.port, decls=True)
        client = self.start_client(server.port)
        self.assertTrue(client.wait_for("download %s from http://127.0.0.1:%d/%s" % (DECL_PAK_NAME, web.port, DECL_PAK_NAME),
                                        30), client.text()[-3000:])
        # Entering means the connect was taken: its declaration checksum is the server's.
        self.assert_enters(client, server, site.name, MAP_PAKS + (DECL_PAK_NAME,))
        self.assertIn("ReloadEngine end", client.text())
        client.command("printSkin skins/dl/probe")
        self.assertTrue(client.wait_for("source: skins/dl.skin:1", 10), client.text()[-2000:])


class FakeListTest(unittest.TestCase):
    """A fake server that lists one pak for the client's request, served by http.server."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.site = tempfile.TemporaryDirectory(prefix="orvan_dl_site_")
        self.addCleanup(self.site.cleanup)
        self.pak = os.path.join(self.site.name, "maps_dl.pk4")
        make_pak(self.pak)
        self.web = WebServer(self.site.name)
        self.addCleanup(self.web.close)

    def run_list(self, name, size_change=0, asked_checksum=None, served="maps_dl.pk4", existing=None):
        """The client asks for one missing pak and is offered the site's under the given name."""
        fake = FakeServer()
        self.addCleanup(fake.close)
        client = ClientProgram(PROGRAM, ["+set", "net_clientDownload", "2", "+set", "developer", "1",
                                         "+connect", "127.0.0.1:%d" % fake.port])
        self.addCleanup(client.close)
        self.assertTrue(fake.wait_command("challenge", 30), client.text()[-2000:])
        if existing is not None:
            path = os.path.join(client.home.name, "orvan", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(existing)
        fake.challenge_response()
        self.assertTrue(fake.wait_command("connect", 10), client.text()[-2000:])
        checksum = asked_checksum if asked_checksum is not None else 0x1234ABCD
        w = BitWriter()
        w.write_s16(-1)
        w.write_string("pureServer")
        w.write_i32(checksum)
        w.write_string(name)
        w.write_i32(0)
        # The client's own game-code pak, so that only the listed pak is missing.
        game_pak = pak_checksum_of(client.text(), "game000.pk4")
        self.assertIsNotNone(game_pak, client.text()[-2000:])
        w.write_i32(game_pak)
        w.write_i32(0)
        fake.send_to_peer(w.bytes())
        self.assertTrue(fake.wait_command("downloadRequest", 10), client.text()[-2000:])
        request = [r for c, r in fake.oob if c == "downloadRequest"][-1]
        request.read_i32()
        request.read_s16()
        request_id = request.read_i32()
        self.assertEqual(request.read_i32(), 0)        # no game pak
        self.assertEqual(request.read_u32(), checksum & 0xFFFFFFFF)
        w = BitWriter()
        w.write_s16(-1)
        w.write_string("downloadInfo")
        w.write_i32(request_id)
        w.write_u8(2)
        w.write_u8(0)
        w.write_string("")
        w.write_u8(1)
        w.write_string(name)
        w.write_string("http://127.0.0.1:%d/%s" % (self.web.port, served))
        w.write_i32(os.path.getsize(os.path.join(self.site.name, served)) + size_change)
        w.write_u8(2)
        fake.send_to_peer(w.bytes())
        self.assertTrue(client.wait_for("download failed: http://127.0.0.1:%d/%s" % (self.web.port, served), 30),
                        client.text()[-3000:])
        return client

    def saved_files(self, client):
        found = []
        for folder, _, files in os.walk(client.home.name):
            found += [os.path.join(folder, f) for f in files if ".pk4" in f]
        return found

    def test_a_name_outside_the_game_folder_is_not_written(self):
        for name in ("../maps_dl.pk4", "ruvu/../../maps_dl.pk4", "/tmp/maps_dl.pk4", "ruvu/autoexec.cfg"):
            with self.subTest(name=name):
                client = self.run_list(name)
                self.assertIn("refused: the name is not a pak in a game folder", client.text())
                self.assertEqual(self.saved_files(client), [])

    def test_a_pak_of_another_checksum_is_deleted(self):
        client = self.run_list(PAK_NAME, asked_checksum=0x0BADC0DE)
        self.assertIn("refused: checksum 0x", client.text())
        self.assertIn("asked for 0xbadc0de", client.text())
        self.assertEqual(self.saved_files(client), [])

    def test_a_file_that_is_no_pak_is_deleted(self):
        with open(os.path.join(self.site.name, "text.pk4"), "wb") as f:
            f.write(b"not a zip archive\n" * 10)
        client = self.run_list(PAK_NAME, served="text.pk4")
        self.assertIn("refused: checksum 0x0, asked for 0x1234abcd", client.text())
        self.assertEqual(self.saved_files(client), [])

    def test_a_pak_already_there_is_kept(self):
        client = self.run_list(PAK_NAME, existing=b"the user's own")
        self.assertIn("refused: a file of that name is already there", client.text())
        with open(self.client_path(client), "rb") as f:
            self.assertEqual(f.read(), b"the user's own")
        self.assertFalse(os.path.exists(self.client_path(client) + ".download"))

    def client_path(self, client):
        return os.path.join(client.home.name, "orvan", PAK_NAME)

    def test_only_the_announced_size_is_taken(self):
        # Larger than announced: the transfer stops at the announced size and fails.
        client = self.run_list(PAK_NAME, size_change=-1)
        self.assertIn("curl error: ", client.text())
        self.assertEqual(self.saved_files(client), [])
        # Smaller: the whole file came, but not what was announced.
        client = self.run_list(PAK_NAME, size_change=1)
        size = os.path.getsize(self.pak)
        self.assertIn("refused: got %d bytes of %d" % (size, size + 1), client.text())
        self.assertEqual(self.saved_files(client), [])


if __name__ == "__main__":
    unittest.main()
