"""A small fake Orvan server for the client's scenario tests, and a helper that runs the built
program as a client on 127.0.0.1.

The fake server answers the handshake the way a test asks (game folders, client number), then
speaks the connected mode through the message channel of orvan_client, so a test can send the
client any reliable or unreliable message and read what the client sends back.
"""

import os
import select
import socket
import subprocess
import tempfile
import threading
import time

from orvan_client import (BitReader, BitWriter, Channel, PROTOCOL_VERSION, RunningProgram,
                          free_udp_port, oob, parse_oob, read_usercmd)

PROGRAM = os.environ.get("ORVAN_PROGRAM", "")

SERVER_ID = 0x1234
GAME_INIT_ID = 4242
SERVER_INFO = (("si_map", "mp/boxroom"), ("si_gameType", "DM"), ("si_pure", "0"), ("si_name", "fake"))


class ClientProgram(RunningProgram):
    """The built program started as a client; killed when the test ends."""

    def __init__(self, program, args, timeout=90, home=None, env_extra=None, windowed=True):
        # A test may hand in a home it filled (a mod under orvan/<game folder>/).
        self.home = home or tempfile.TemporaryDirectory(prefix="orvan_client_")
        env = dict(os.environ, XDG_DATA_HOME=self.home.name)
        # A client opens a window: headless, on Mesa's software rasteriser, never full screen.
        env.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1",
                   LP_NUM_THREADS="2")
        # A test may send the sound to a file of its own temporary folder.
        env.update(env_extra or {})
        self.output = []
        self.times = []
        self.lock = threading.Lock()
        # A test of the first start leaves "r_fullscreen" at its default (full screen).
        window = ["+set", "r_fullscreen", "0"] if windowed else []
        self.proc = subprocess.Popen([program, "+set", "net_ip", "127.0.0.1"] + window + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env,
                                     cwd=os.path.dirname(program))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.watchdog = threading.Timer(timeout, self.kill)
        self.watchdog.daemon = True
        self.watchdog.start()

    def _read(self):
        for line in iter(self.proc.stdout.readline, b""):
            with self.lock:
                self.output.append(line.decode("latin-1"))
                self.times.append(time.monotonic())

    def timed_lines(self, needle):
        """(arrival time, line) of each output line holding needle."""
        with self.lock:
            return [(t, line) for t, line in zip(self.times, self.output) if needle in line]


class FakeServer:
    """One UDP socket on 127.0.0.1 playing a server for one client."""

    def __init__(self, port=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port or 0))
        self.port = self.sock.getsockname()[1]
        self.peer = None
        self.channel = None
        self.client_id = None
        self.challenges = []      # times of the challenges received
        self.oob = []             # (command, reader) of other out-of-band packets
        self.received = []        # (time, unreliable bytes) of connected messages
        self.reliable = []        # (time, bytes) of the client's reliable messages

    def close(self):
        self.sock.close()

    def send_to_peer(self, packet):
        self.sock.sendto(packet, self.peer)

    def receive(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], max(timeout, 0))
        if not ready:
            return None
        data, sender = self.sock.recvfrom(65536)
        return data, sender

    def take(self, data, sender):
        """Files one packet; the out-of-band command, or None for a connected one."""
        now = time.monotonic()
        parsed = parse_oob(data)
        if parsed is not None:
            command, r = parsed
            if command == "challenge":
                self.peer = sender
                self.client_id = r.read_i32() & 0x7FFF
                self.challenges.append(now)
            else:
                self.oob.append((command, r))
            return command
        if self.channel is not None and sender == self.peer:
            got = self.channel.process(data)
            if got is not None:
                self.received.append((now, got[1].rest()))
                for message in self.channel.take_reliable():
                    self.reliable.append((now, message))
        return None

    def wait_command(self, command, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            got = self.receive(deadline - time.monotonic())
            if got is not None and self.take(*got) == command:
                return True
        return False

    def challenge_response(self, base="", game="ruvu"):
        self.send_to_peer(oob("challengeResponse", ("i32", 0x5151), ("s16", SERVER_ID),
                              ("str", base), ("str", game)))

    def connect_response(self, client_num=0, info=SERVER_INFO, frame=100, game_time=1600):
        w = BitWriter()
        w.write_s16(-1)
        w.write_string("connectResponse")
        w.write_i32(client_num)
        w.write_i32(GAME_INIT_ID)
        w.write_i32(frame)
        w.write_i32(game_time)
        w.write_dict(info)
        self.send_to_peer(w.bytes())
        self.channel = Channel(SERVER_ID)

    def handshake(self, client_num=0, seconds=20):
        """Answers the challenge and the connect; True when both came."""
        if not self.wait_command("challenge", seconds):
            return False
        self.challenge_response()
        if not self.wait_command("connect", seconds):
            return False
        self.connect_response(client_num)
        return True

    def send(self, unreliable=b"", reliable=()):
        for message in reliable:
            self.channel.queue_reliable(message)
        for p in self.channel.packets(unreliable):
            self.send_to_peer(p)

    def pump(self, seconds, every=0.05, unreliable=None):
        """Reads the client for a while, sending it a message every `every` seconds."""
        deadline = time.monotonic() + seconds
        next_send = time.monotonic()
        while time.monotonic() < deadline:
            if every is not None and self.channel is not None and time.monotonic() >= next_send:
                self.send(unreliable() if unreliable else empty_message())
                next_send = time.monotonic() + every
            got = self.receive(min(deadline, next_send) - time.monotonic() if every else deadline - time.monotonic())
            if got is not None:
                self.take(*got)

    def user_cmd_messages(self):
        """(time, newest frame, count, packed) of every user-command message received."""
        out = []
        for when, data in self.received:
            r = BitReader(data)
            r.read_i32()
            r.read_i32()
            r.read_i32()
            if r.read_u8() != 2:
                continue
            newest = r.read_i32()
            count = r.read_bits(4)
            packed = r.read_bits(4)
            base = None
            for _ in range(count):
                base = read_usercmd(r, base)
            out.append((when, newest, count, packed))
        return out


def empty_message():
    w = BitWriter()
    w.write_i32(GAME_INIT_ID)
    w.write_u8(0)
    return w.bytes()


def snapshot_message(sequence, frame, game_time, ahead=0):
    """A snapshot with no entity states and no other players' commands."""
    w = BitWriter()
    w.write_i32(GAME_INIT_ID)
    w.write_u8(3)
    w.write_i32(sequence)
    w.write_i32(frame)
    w.write_i32(game_time)
    w.write_u8(0)
    w.write_s16(ahead)
    # The game's part, never acknowledged so never against a base: the check values around no
    # unreliable messages, the end of the entities, an unchanged PVS and the shader parameters.
    w.write_i32(0)
    w.write_bits(0, 16)
    w.write_i32(1)
    w.write_bits(4095, 12)
    for _ in range(128):
        w.write_bits(0, 1)
    for _ in range(12):
        w.write_i32(0)
    w.write_u8(32)
    return w.bytes()


def reliable(number, write):
    w = BitWriter()
    w.write_u8(number)
    write(w)
    return w.bytes()


def info_response(protocol=PROTOCOL_VERSION):
    w = BitWriter()
    w.write_s16(-1)
    w.write_string("infoResponse")
    w.write_i32(0)
    w.write_i32(protocol)
    w.write_dict((("si_name", "fake"),))
    w.write_u8(32)
    w.write_i32(0)
    return w.bytes()


__all__ = ["ClientProgram", "FakeServer", "PROGRAM", "empty_message", "snapshot_message", "reliable",
           "info_response", "free_udp_port", "GAME_INIT_ID"]
