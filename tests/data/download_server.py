#!/usr/bin/env python3
"""A small HTTP peer for the download tests, on 127.0.0.1 only.

Prints its port, then serves until /quit or for at most 120 seconds. Paths:
  /big/N        N bytes, byte i = i % 251, with a length
  /stream/N     the same bytes chunked, without a length
  /404          not found
  /auth         200; the Authorization header (or "-") is appended to the log file
  /slow         100 bytes every 0.2 s, for at most 20 s
  /delay/MS     "late" after MS milliseconds
  /redirect?to=URL   302 to URL
"""
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1] if len(sys.argv) > 1 else None


def pattern(n):
    block = bytes(i % 251 for i in range(251))
    whole, rest = divmod(n, 251)
    return block * whole + block[:rest]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, code=200):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        parts = url.path.strip("/").split("/")
        try:
            if parts[0] == "quit":
                self.send_body(b"bye")
                threading.Thread(target=self.server.shutdown, daemon=True).start()
            elif parts[0] == "big":
                self.send_body(pattern(int(parts[1])))
            elif parts[0] == "stream":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                data = pattern(int(parts[1]))
                for i in range(0, len(data), 65536):
                    chunk = data[i:i + 65536]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.write(b"0\r\n\r\n")
            elif parts[0] == "auth":
                if LOG:
                    with open(LOG, "a") as f:
                        f.write("%s %s\n" % (self.headers.get("Host", "-"), self.headers.get("Authorization", "-")))
                self.send_body(b"ok")
            elif parts[0] == "slow":
                self.send_response(200)
                self.send_header("Content-Length", str(100 * 100))
                self.end_headers()
                for _ in range(100):
                    self.wfile.write(b"s" * 100)
                    self.wfile.flush()
                    time.sleep(0.2)
            elif parts[0] == "delay":
                time.sleep(min(int(parts[1]), 5000) / 1000.0)
                self.send_body(b"late")
            elif parts[0] == "redirect":
                to = urllib.parse.parse_qs(url.query).get("to", [""])[0]
                self.send_response(302)
                self.send_header("Location", to)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_body(b"not found", 404)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that end a transfer early are part of the tests


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    timer = threading.Timer(120.0, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
