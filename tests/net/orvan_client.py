"""A small Orvan network client for end-to-end tests: bit messages, the zero-run coder with
3-bit words, out-of-band packets, a message channel with fragments and reliable queues, the
connected-mode messages, and a helper that runs a server process on 127.0.0.1.

Written against the wire formats alone; it uses nothing but the Python standard library.
"""

import itertools
import os
import re
import select
import signal
import socket
import subprocess
import tempfile
import threading
import time

PROTOCOL_VERSION = 0x00020056
MAX_MESSAGE_SIZE = 16384
FRAGMENT_SIZE = 1300
FRAGMENT_BIT = 0x80000000
WORD_LENGTH = 3

# "print" kinds
PRINT_REFUSAL = 0
PRINT_PROTOCOL = 1
PRINT_REMOTE_CONSOLE = 2
PRINT_GAME_REFUSAL = 3
PRINT_BAD_CHALLENGE = 4

# Server to client, unreliable types and reliable numbers.
SERVER_UNREL_EMPTY = 0
SERVER_UNREL_PING = 1
SERVER_UNREL_GAME_INIT = 2
SERVER_UNREL_SNAPSHOT = 3
SERVER_REL_PURE_LIST = 0
SERVER_REL_RELOAD = 1
SERVER_REL_USER_INFO = 2
SERVER_REL_SYNCED_VARS = 3
SERVER_REL_CLIENT_DROPPED = 4
SERVER_REL_APPLY_SNAPSHOT = 5
SERVER_REL_GAME = 6
SERVER_REL_ENTER_GAME = 7
SERVER_REL_GUID_LIST = 8

# Client to server.
CLIENT_UNREL_EMPTY = 0
CLIENT_UNREL_PING_REPLY = 1
CLIENT_UNREL_USER_CMDS = 2
CLIENT_UNREL_VIEW_ORIGIN = 3
CLIENT_REL_USER_INFO = 1
CLIENT_REL_GAME = 3
CLIENT_REL_REQUEST_USER_INFO = 6
CLIENT_REL_DISCONNECT = 2

MAP_LOAD_INIT_ID = -2

# The English texts the built program prints in place of its "#str_" ids.
LANGUAGE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "zvbase",
                             "strings", "english_main.lang")
_texts = None


def lang_text(string_id):
    """The English text of a "#str_" id, as the program's language file holds it."""
    global _texts
    if _texts is None:
        import re
        with open(LANGUAGE_FILE, encoding="latin-1") as f:
            _texts = dict(re.findall(r'"(#str_[0-9]+)"\s+"([^"]*)"', f.read()))
    return _texts[string_id]


def to_signed(value, bits):
    value &= (1 << bits) - 1
    if value & (1 << (bits - 1)):
        value -= 1 << bits
    return value


class BitWriter:
    """Bits packed least significant first; byte blocks and texts on byte boundaries."""

    def __init__(self):
        self.data = bytearray()
        self.bit = 0  # bits used in the last byte, 0 when the next bit starts a byte

    def write_bits(self, value, num_bits):
        n = abs(num_bits)
        assert 1 <= n <= 32
        value &= (1 << n) - 1
        while n > 0:
            if self.bit == 0:
                self.data.append(0)
            put = min(8 - self.bit, n)
            self.data[-1] |= (value & ((1 << put) - 1)) << self.bit
            value >>= put
            n -= put
            self.bit = (self.bit + put) & 7

    def write_u8(self, v):
        self.write_bits(v, 8)

    def write_s16(self, v):
        self.write_bits(v, -16)

    def write_i32(self, v):
        self.write_bits(v, 32)

    def write_data(self, data):
        self.bit = 0
        self.data += bytes(data)

    def write_string(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.write_data(text + b"\0")

    def write_delta(self, old, new, num_bits):
        if old == new:
            self.write_bits(0, 1)
        else:
            self.write_bits(1, 1)
            self.write_bits(new, num_bits)

    def write_dict(self, pairs):
        for key, value in pairs:
            self.write_string(key)
            self.write_string(value)
        self.write_string("")
        self.write_string("")

    def bits_written(self):
        return len(self.data) * 8 - ((8 - self.bit) & 7)

    def bytes(self):
        return bytes(self.data)


class BitReader:
    """The reading side: a read past the end yields -1 and consumes nothing."""

    def __init__(self, data):
        self.data = bytes(data)
        self.count = 0  # bytes begun
        self.bit = 0

    def bits_read(self):
        return self.count * 8 - ((8 - self.bit) & 7)

    def bits_left(self):
        return len(self.data) * 8 - self.bits_read()

    def bytes_left(self):
        return self.bits_left() // 8

    def read_bits(self, num_bits):
        n = abs(num_bits)
        assert 1 <= n <= 32
        if n > self.bits_left():
            return -1
        value = 0
        got = 0
        while got < n:
            if self.bit == 0:
                self.count += 1
            get = min(8 - self.bit, n - got)
            value |= ((self.data[self.count - 1] >> self.bit) & ((1 << get) - 1)) << got
            got += get
            self.bit = (self.bit + get) & 7
        if num_bits < 0:
            value = to_signed(value, n)
        return value

    def read_u8(self):
        return self.read_bits(8)

    def read_s16(self):
        return self.read_bits(-16)

    def read_i32(self):
        v = self.read_bits(32)
        return to_signed(v, 32) if v != -1 else -1

    def read_u32(self):
        return self.read_bits(32) & 0xFFFFFFFF

    def read_data(self, length):
        self.bit = 0
        n = max(0, min(length, len(self.data) - self.count))
        out = self.data[self.count:self.count + n]
        self.count += n
        return out

    def read_string(self, max_chars=None):
        self.bit = 0
        out = bytearray()
        while True:
            c = self.read_bits(8)
            if c == -1 or c == 0 or c == 255:
                break
            if c == ord("%"):
                c = ord(".")
            if max_chars is None or len(out) < max_chars:
                out.append(c)
        return out.decode("latin-1")

    def read_delta(self, old, num_bits):
        flag = self.read_bits(1)
        if flag == -1:
            raise EOFError("delta past the end")
        if flag == 0:
            return old
        v = self.read_bits(num_bits)
        if v == -1 and self.bits_left() < abs(num_bits):
            raise EOFError("delta past the end")
        return v

    def read_dict(self):
        pairs = {}
        while True:
            key = self.read_string()
            if key == "":
                break
            pairs[key] = self.read_string()
        while True:
            key = self.read_string()
            if key == "":
                break
            pairs.pop(key, None)
        return pairs

    def rest(self):
        self.bit = 0
        return self.data[self.count:]


# ---- zero-run coder ----
# Over texts of '0' and '1', so that each pass is a string operation of the interpreter: a
# scenario that floods the server with reliable messages must not spend its time here.

def _bit_text(data):
    """The bits of data as '0'/'1' characters, least significant bit of each byte first."""
    return "".join(_BYTE_BITS[b] for b in data)


def _bytes_of_bit_text(bits):
    """The inverse of _bit_text; a last partial byte is filled with zero bits."""
    bits += "0" * (-len(bits) % 8)
    return bytes(_BITS_BYTE[bits[i:i + 8]] for i in range(0, len(bits), 8))


_BYTE_BITS = [format(b, "08b")[::-1] for b in range(256)]
_BITS_BYTE = {text: b for b, text in enumerate(_BYTE_BITS)}


def zero_run_compress(data, w=WORD_LENGTH):
    """Runs of zero words become the zero word and the run length less one."""
    data = bytes(data)
    total = len(data) * 8
    cap = 1 << w
    count = total // w + cap + 2
    bits = _bit_text(data)
    bits += "0" * (count * w - len(bits))
    words = [int(bits[i:i + w][::-1], 2) for i in range(0, count * w, w)]
    word_text = [format(v, "0%db" % w)[::-1] for v in range(cap)]
    out = []
    i = 0
    while True:
        word = words[i]
        i += 1
        if word != 0:
            out.append(word_text[word])
        else:
            n = 0
            while n < cap:
                v = words[i]
                i += 1
                n += 1
                if v != 0:
                    break
            out.append(word_text[0])
            out.append(word_text[n - 1])
            i -= 1
        if i * w > total:
            break
    return _bytes_of_bit_text("".join(out))


def zero_run_decompress(data, length, w=WORD_LENGTH):
    """The first length bytes the compressed data stands for."""
    bits = _bit_text(bytes(data))
    words = [int(bits[i:i + w][::-1], 2) for i in range(0, len(bits) - len(bits) % w, w)]
    if len(bits) % w:
        words.append(int(bits[len(bits) - len(bits) % w:][::-1], 2))
    word_text = [format(v, "0%db" % w)[::-1] for v in range(1 << w)]
    limit = length * 8
    out = []
    produced = 0
    i = 0
    while produced <= limit:
        word = words[i] if i < len(words) else 0
        i += 1
        if word != 0:
            out.append(word_text[word])
            produced += w
        else:
            n = words[i] if i < len(words) else 0
            i += 1
            out.append("0" * (w * (n + 1)))
            produced += w * (n + 1)
    text = "".join(out)[:limit]
    text += "0" * (limit - len(text))
    return _bytes_of_bit_text(text)[:length]


# ---- out-of-band packets ----

def oob(command, *fields):
    """An out-of-band packet: -1, the command, then fields as (kind, value) pairs."""
    w = BitWriter()
    w.write_s16(-1)
    w.write_string(command)
    for kind, value in fields:
        if kind == "i32":
            w.write_i32(value)
        elif kind == "s16":
            w.write_s16(value)
        elif kind == "u8":
            w.write_u8(value)
        elif kind == "str":
            w.write_string(value)
        else:
            raise ValueError(kind)
    return w.bytes()


def parse_oob(packet):
    """(command, reader positioned after it), or None for a connected-mode packet."""
    r = BitReader(packet)
    if len(packet) < 2 or r.read_s16() != -1:
        return None
    return r.read_string(), r


def _is_map_start_refusal(r):
    """Whether a "print" answer is the refusal of a server whose map is not running (the reader
    is left unread)."""
    import copy
    return parse_print(copy.copy(r))[2] == "#str_104849"


def parse_print(r):
    kind = r.read_i32()
    code = r.read_i32() if kind == PRINT_GAME_REFUSAL else None
    return kind, code, r.read_string()


def parse_server_info(r):
    info = {"protocol": r.read_u32(), "serverInfo": r.read_dict(), "clients": []}
    while True:
        n = r.read_u8()
        if n == 32 or n == -1:
            break
        info["clients"].append({"slot": n, "ping": r.read_s16(), "rate": r.read_i32(),
                                "name": r.read_string(), "clan": r.read_string()})
    info["end"] = n
    info["osMask"] = r.read_i32()
    info["port"] = r.read_i32()
    info["gamePakListMissing"] = r.read_u8()
    return info


# ---- message channel ----

class Channel:
    """One side of a message channel, the peer being the server."""

    def __init__(self, channel_id):
        self.channel_id = channel_id
        self.outgoing_sequence = 1
        self.incoming_sequence = 0
        self.fragment_sequence = 0
        self.fragment = bytearray()
        self.reliable_send = []  # (sequence, bytes)
        self.reliable_send_next = 1
        self.reliable_receive_last = 0
        self.reliable_received = []  # bytes, in order
        self.dropped_fragments = 0
        self.acknowledge = True  # False: the peer is never told what arrived

    # sending
    def queue_reliable(self, data):
        self.reliable_send.append((self.reliable_send_next, bytes(data)))
        self.reliable_send_next += 1

    def _message(self, unreliable):
        body = BitWriter()
        body.write_i32(self.reliable_receive_last if self.acknowledge else 0)
        for seq, data in self.reliable_send:
            body.write_bits(len(data), 16)
            body.write_i32(seq)
            body.write_data(data)
        body.write_s16(0)
        body.write_data(unreliable)
        plain = body.bytes()
        out = BitWriter()
        out.write_s16(len(plain))
        out.write_data(zero_run_compress(plain))
        return out.bytes()

    def packets(self, unreliable):
        """The datagrams of one message; the sequence moves on by one."""
        total = 8 + sum(6 + len(d) for _, d in self.reliable_send) + len(unreliable)
        message = self._message(unreliable)
        sequence = self.outgoing_sequence
        self.outgoing_sequence += 1
        if total < FRAGMENT_SIZE:
            w = BitWriter()
            w.write_s16(self.channel_id)
            w.write_i32(sequence)
            w.write_data(message)
            return [w.bytes()]
        out = []
        start = 0
        while True:
            piece = message[start:start + FRAGMENT_SIZE]
            w = BitWriter()
            w.write_s16(self.channel_id)
            w.write_bits(sequence | FRAGMENT_BIT, 32)
            w.write_s16(start)
            w.write_s16(len(piece))
            w.write_data(piece)
            out.append(w.bytes())
            start += len(piece)
            if len(piece) != FRAGMENT_SIZE:
                return out

    # receiving
    def process(self, packet):
        """A server packet: (sequence, reader at the unreliable part) when a message completed."""
        r = BitReader(packet)
        if r.read_s16() == -1:
            return None
        sequence = r.read_u32()
        fragmented = bool(sequence & FRAGMENT_BIT)
        sequence &= ~FRAGMENT_BIT
        if sequence <= self.incoming_sequence:
            return None
        if fragmented:
            start = r.read_s16()
            length = r.read_s16()
            if sequence != self.fragment_sequence:
                self.fragment_sequence = sequence
                self.fragment = bytearray()
            if start != len(self.fragment):
                self.dropped_fragments += 1
                return None
            if length < 0 or length > r.bytes_left():
                return None
            self.fragment += r.read_data(length)
            if length == FRAGMENT_SIZE:
                return None
            whole = bytes(self.fragment)
        else:
            whole = r.rest()
        self.incoming_sequence = sequence
        m = BitReader(whole)
        size = m.read_s16()
        if size < 0:
            raise ValueError("negative uncompressed size")
        body = BitReader(zero_run_decompress(m.rest(), size))
        ack = body.read_i32()
        self.reliable_send = [(s, d) for s, d in self.reliable_send if s > ack]
        while True:
            n = body.read_s16()
            if n == 0:
                break
            if n < 0 or n + 4 > body.bytes_left():
                raise ValueError("bad reliable message")
            seq = body.read_i32()
            data = body.read_data(n)
            if seq == self.reliable_receive_last + 1:
                self.reliable_received.append(data)
                self.reliable_receive_last = seq
        return sequence, body

    def take_reliable(self):
        got, self.reliable_received = self.reliable_received, []
        return got


# ---- user commands ----

def write_movement(w, value):
    if value == 0:
        w.write_bits(0, 2)
    elif value == 127:
        w.write_bits(1, 2)
    elif value == -127:
        w.write_bits(2, 2)
    else:
        w.write_bits(3, 2)
        w.write_bits(value, -8)


def read_movement(r):
    code = r.read_bits(2)
    if code == -1:
        raise EOFError("movement past the end")
    return {0: 0, 1: 127, 2: -127}.get(code) if code != 3 else r.read_bits(-8)


def write_usercmd(w, cmd, base):
    """cmd and base: (buttons, forward, right, up, pitch, yaw, roll); base None for none."""
    buttons = to_signed(cmd[0], 16)
    if base is not None:
        w.write_delta(to_signed(base[0], 16), buttons, -16)
    else:
        w.write_delta(18, buttons, -16)
    for v in cmd[1:4]:
        write_movement(w, v)
    if base is not None:
        for i in range(3):
            w.write_delta(base[4 + i], cmd[4 + i], -16)
    else:
        w.write_bits(cmd[4], -16)
        w.write_bits(cmd[5], -16)
        w.write_delta(0, cmd[6], -16)


def read_usercmd(r, base):
    b = base if base is not None else (18, 0, 0, 0, 0, 0, 0)
    buttons = r.read_delta(b[0], -16) & 0xFFFF
    moves = [read_movement(r) for _ in range(3)]
    if base is not None:
        angles = [r.read_delta(base[4 + i], -16) for i in range(3)]
    else:
        angles = [r.read_bits(-16), r.read_bits(-16), r.read_delta(0, -16)]
    return (buttons, *moves, *angles)


# ---- the server process ----

def _die_with_parent():
    """In the child: a server whose test process dies goes with it."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _ephemeral_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(v) for v in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


def free_udp_port():
    """A port no socket holds, drawn below the range the kernel hands to sockets bound to 0:
    a port taken from that range can be given to another test's client before the server binds it."""
    import random
    low, high = _ephemeral_range()
    first, last = (20000, low - 1) if low > 21000 else (high + 1, 65535)
    for _ in range(200):
        port = random.randint(first, last)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            continue
        finally:
            s.close()
        return port
    raise OSError("no free UDP port on 127.0.0.1")


class RunningProgram:
    """What the scenario tests do with a started program: its output, its console, its end.

    A subclass starts proc, reader (filling output under lock), watchdog and home."""

    _marks = 0

    def text(self):
        with self.lock:
            return "".join(self.output)

    def wait_for(self, needle, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if needle in self.text():
                return True
            if self.proc.poll() is not None:
                time.sleep(0.1)
                return needle in self.text()
            time.sleep(0.02)
        return False

    def running(self):
        return self.proc.poll() is None

    def command(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def settled(self, seconds=30):
        """Whether the console ran every command given so far: they run in order, so an echo
        given after them is printed once they have run."""
        RunningProgram._marks += 1
        mark = "settled_%d_%d" % (os.getpid(), RunningProgram._marks)
        self.command("echo " + mark)
        # The echo's own line, not the console's copy of the typed command ("]echo ...").
        printed = re.compile(r"^%s\s*$" % mark, re.M)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if printed.search(self.text()):
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.02)
        return False

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def close(self):
        self.watchdog.cancel()
        self.kill()
        self.reader.join(2)
        self.proc.stdout.close()
        if self.proc.stdin:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
        self.home.cleanup()


class Server(RunningProgram):
    """An Orvan dedicated server on 127.0.0.1 for one test; killed when the test ends. The
    scenarios are written round the box room, so it runs "mp/boxroom" unless the test's settings
    name another map; map_name None leaves the program's own default."""

    def __init__(self, program, port=None, extra=(), timeout=60, home=None, map_name="mp/boxroom"):
        self.program = program
        self.chosen_port = port is None
        # First, so that a "+set si_map" among the test's settings wins.
        self.extra = (["+set", "si_map", map_name] if map_name else []) + list(extra)
        self.timeout = timeout
        # A test may hand in a home it filled (paks under orvan/<game folder>/).
        self.home = home or tempfile.TemporaryDirectory(prefix="orvan_net_")
        self.lock = threading.Lock()
        self._start(port or free_udp_port())

    def _start(self, port):
        self.port = port
        args = [self.program, "+set", "net_ip", "127.0.0.1", "+set", "net_port", str(self.port),
                "+set", "si_pure", "0"]
        args += self.extra
        self.settings = args[1:]
        args.append("+spawnServer")
        env = dict(os.environ, XDG_DATA_HOME=self.home.name)
        self.env = env
        self.output = []
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env,
                                     cwd=os.path.dirname(self.program), preexec_fn=_die_with_parent)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # A watchdog: the process never outlives the test by more than its time limit.
        self.watchdog = threading.Timer(self.timeout, self.kill)
        self.watchdog.daemon = True
        self.watchdog.start()

    def _read(self):
        for line in iter(self.proc.stdout.readline, b""):
            with self.lock:
                self.output.append(line.decode("latin-1"))

    def wait_spawned(self, seconds=30):
        for _ in range(3):
            spawned = "Server spawned on port %d." % self.port
            lost = "Unable to open server on port %d" % self.port
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline and self.running():
                text = self.text()
                if spawned in text or lost in text:
                    break
                time.sleep(0.02)
            if not self.running():
                self.reader.join(1)
            text = self.text()
            if spawned in text:
                return True
            # Another program took the port between the draw and the bind: draw again.
            if not self.chosen_port or lost not in text:
                return False
            self.watchdog.cancel()
            self.kill()
            self.reader.join(2)
            self.proc.stdout.close()
            self.proc.stdin.close()
            self._start(free_udp_port())
        return False

class Client:
    """A UDP socket on 127.0.0.1 talking to one server port."""

    def __init__(self, port, bind_port=0):
        self.server = ("127.0.0.1", port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", bind_port))
        self.channel = None

    def close(self):
        self.sock.close()

    def send(self, packet):
        self.sock.sendto(packet, self.server)

    def receive(self, timeout=1.0):
        """The next datagram from the server, or None after the time-out (0: one look)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.sock], [], [], max(left, 0.0))
            if not ready:
                return None
            data, sender = self.sock.recvfrom(65536)
            if sender == self.server:
                return data
            if left <= 0:
                return None

    def receive_oob(self, timeout=1.0):
        """The next out-of-band answer as (command, reader), or None."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            packet = self.receive(left)
            if packet is None:
                return None
            parsed = parse_oob(packet)
            if parsed is not None:
                return parsed

    def ask(self, packet, timeout=1.0):
        self.send(packet)
        return self.receive_oob(timeout)

    # handshake
    def get_info(self, challenge=7, verbose=False, timeout=1.0):
        return self.ask(oob("getInfoVerbose" if verbose else "getInfo", ("i32", challenge)), timeout)

    def challenge(self, client_id, relay=0, timeout=1.0):
        return self.ask(oob("challenge", ("i32", client_id), ("u8", relay)), timeout)

    def connect_packet(self, challenge, client_id, checksum=0, protocol=PROTOCOL_VERSION,
                       rate=16000, guid="TESTGUID000", password="", private_password=""):
        return oob("connect", ("i32", protocol), ("s16", 0), ("i32", checksum), ("i32", challenge),
                   ("s16", client_id), ("i32", rate), ("str", guid), ("str", password),
                   ("str", private_password), ("s16", 0))

    def rcon(self, password, command):
        self.send(oob("rcon", ("str", password), ("str", command)))

    # connected mode
    def send_message(self, unreliable):
        for p in self.channel.packets(unreliable):
            self.send(p)

    def unreliable(self, last_sequence, game_init_id, snapshot_ack, kind, body=b""):
        w = BitWriter()
        w.write_i32(last_sequence)
        w.write_i32(game_init_id)
        w.write_i32(snapshot_ack)
        w.write_u8(kind)
        w.write_data(body)
        return w.bytes()


# ---- snapshots ----

def next_check(value):
    return (value * 69069 + 1) % 32768


def parse_snapshot(r, init_id, tourney=None, base_bits=None, unbased=False, base_pvs=None):
    """A snapshot after its message type: the header, the check values and the framing. The
    match's block has a tourney's fields when tourney is true; None tries the plain form first.
    base_bits is the game-wide state's base ("gameStateBits" of the snapshot the server applied
    last), for the values the block leaves unchanged; unbased says the server has applied none
    yet, so the game-wide state comes whole, without a change bit before each field. base_pvs is
    that snapshot's entity PVS ({word index: word}), when known.

    Entity bodies are the game's own; they are stepped over by finding each record's check
    value, which follows the body and continues the sequence. A body can hold the next check
    value by chance; cut there, the next 12 bits read as a stray number whose body swallows the
    true next record. Every record's entity is in the snapshot's PVS, so with the PVS known a
    cut naming an entity outside it is passed over.
    """
    snap = {"gameInitId": init_id, "sequence": r.read_i32(), "gameFrame": r.read_i32(),
            "gameTime": r.read_i32(), "duplicates": r.read_u8(), "timeOffset": r.read_s16()}
    check = r.read_i32()
    snap["checks"] = [check]
    queued = r.read_bits(16)
    snap["unreliable"] = bytes(r.read_bits(8) for _ in range(max(queued, 0)))
    second = r.read_i32()
    snap["checks"].append(second)
    if not 0 <= check < 32768 or second != next_check(check):
        raise ValueError("check values %r" % snap["checks"])
    # Each record's body: (first bit, length in bits) in r.data, after its 12-bit number. A body
    # may hold the next check value by chance, so a reading that leaves no valid tail backs up
    # and tries the check value's next place.
    snap["data"] = r.data
    snap["recordsAt"] = (r.bits_read(), snap["checks"][-1])
    snap["basePvs"] = {} if unbased else base_pvs
    found = None
    for form in ((False, True) if tourney is None else (tourney, not tourney)):
        readings = _read_records(r.data, r.bits_read(), snap["checks"][-1], tourney=form, base_bits=base_bits,
                                 unbased=unbased)
        found = next(_in_pvs_first(readings, snap["basePvs"]), None)
        if found is not None:
            break
    if found is None:
        raise ValueError("snapshot does not end with 32")
    entities, bodies, checks, tail = found
    snap["entities"] = entities
    snap["bodies"] = bodies
    snap["checks"] += checks
    snap.update(tail)
    snap["pvs"] = snapshot_pvs(snap["basePvs"], tail) if snap["basePvs"] is not None else None
    return snap


def snapshot_pvs(base_pvs, tail):
    """The snapshot's entity PVS: the base's words with the changed ones put in."""
    pvs = dict(base_pvs)
    pvs.update(tail["pvsWords"])
    return {index: word for index, word in pvs.items() if word}


def _in_pvs_first(readings, base_pvs, keep=64, search=256):
    """The readings whose every record's entity is in the snapshot's PVS, then (a few of) the
    others; all as they come when the PVS is not known. Only the first readings are searched, as
    a body of many zero bits can give a great many."""
    if base_pvs is None:
        yield from readings
        return
    others = []
    for reading in itertools.islice(readings, search):
        entities, _, _, tail = reading
        pvs = snapshot_pvs(base_pvs, tail)
        if all(pvs.get(n >> 5, 0) >> (n & 31) & 1 for n in entities):
            yield reading
        elif len(others) < keep:
            others.append(reading)
    yield from others


def framings(snap):
    """Every way of cutting the snapshot's records that reads through to a valid tail, as
    (numbers, bodies), the first being the one parse_snapshot kept. A body can hold the next check
    value by chance, and then the records after it can read through from there too, so a reader
    that finds a body does not read takes the next cut."""
    pos, check = snap["recordsAt"]
    readings = _read_records(snap["data"], pos, check, tourney=snap.get("tourney", False),
                             base_bits=snap.get("baseBits"), unbased=snap.get("unbased", False))
    for entities, bodies, _, _ in _in_pvs_first(readings, snap.get("basePvs")):
        yield entities, bodies


def _read_records(data, pos, check, bits=None, tourney=False, base_bits=None, unbased=False):
    """The readings of the records from bit pos on: (numbers, bodies, check values, tail fields),
    the one that cuts each body at the first place it can coming first."""
    if bits is None:
        bits = _bit_text(data)  # searched as text: a snapshot of many records stays quick
    if pos + 12 > len(bits):
        return
    number = int(bits[pos:pos + 12][::-1], 2)
    if number == 4095:
        tail = _read_tail(data, pos + 12, tourney, base_bits, unbased)
        if tail is not None:
            yield [], {}, [], tail
        return
    want = next_check(check)
    pattern = format(want, "032b")[::-1]
    start = pos + 12
    at = bits.find(pattern, start)
    while at != -1:
        for entities, bodies, checks, tail in _read_records(data, at + 32, want, bits, tourney, base_bits, unbased):
            if number in bodies:
                continue  # a number comes once in a snapshot
            bodies = dict(bodies)
            bodies[number] = (start, at - start)
            yield [number] + entities, bodies, [want] + checks, tail
        at = bits.find(pattern, at + 1)


def _read_tail(data, pos, tourney=False, base_bits=None, unbased=False):
    """The entity PVS words that changed and the game-wide state after the end marker."""
    r = BitReader(data)
    _skip_bits(r, pos)
    tail = {"pvsChanged": 0, "pvsWords": {}}
    # The words of the snapshot's entity PVS that changed against the last one: {index: word}.
    for index in range(128):
        flag = r.read_bits(1)
        if flag == -1:
            return None
        if flag == 1:
            tail["pvsWords"][index] = r.read_bits(32) & 0xFFFFFFFF
            tail["pvsChanged"] += 1
    # The game-wide state: twelve words and the match's block, against a base once one was
    # acknowledged. Zero bits read either way, so a state that may come whole is read whole first.
    after_pvs = r.bits_read()
    for with_base in ((False, True) if unbased else (True, False)):
        words = _StateReader(data, after_pvs, with_base, base_bits if with_base else None)
        if -1 in [words.field(32) for _ in range(GAME_STATE_WORDS)]:
            continue
        for match_end, match, state in _match_block_ends(words, tourney):
            t = BitReader(data)
            _skip_bits(t, match_end)
            # The user commands of the other clients in view, relayed: (client, commands) each.
            relayed = []
            base = None
            try:
                end = t.read_u8()
                while 0 <= end < 32:
                    cmds = []
                    for _ in range(t.read_u8()):
                        base = read_usercmd(t, base)
                        cmds.append(base)
                    relayed.append((end, cmds))
                    end = t.read_u8()
            except EOFError:
                continue
            left = t.bits_left()
            if end == 32 and 0 <= left < 8 and (left == 0 or t.read_bits(left) == 0):
                tail["gameStateBase"] = with_base
                tail["match"] = match
                tail["gameStateBits"] = new_base_bits(state.fields)
                tail["tourney"] = tourney
                tail["relayedCmds"] = relayed
                tail["end"] = 32
                return tail
    return None


# The match's block: buying, the dead-zone factor, the two pulses, each team's score and control
# time, the four bytes of the in-game mask, then per in-game client its frags, team frags,
# dead-zone score and wins (in a tourney then a player-present bit, and when set the instance and
# the tourney status), and then per in-game client its ping.
MATCH_HEAD_BITS = (1, 16, 32, 32, 16, 32, 16, 32)
MATCH_CLIENT_BITS = (11, 11, 32, 7)
MATCH_TOURNEY_BITS = (4, 3)
MATCH_PING_BITS = 10
# The game-wide state opens with the twelve shader words, ahead of the match's block.
GAME_STATE_WORDS = 12


class _StateReader:
    """Reads delta fields of the game-wide state, keeping the new base the writer kept: each
    field's full value at its place in the base stream. A field unchanged against the base takes
    the base's bits at the same place (the delta message walks its base alongside); with no base
    bits known (None) it stays None."""

    def __init__(self, data, pos, with_base, base_bits=None, at=0, fields=()):
        self.r = BitReader(data)
        _skip_bits(self.r, pos)
        self.data = data
        self.with_base = with_base
        self.base_bits = base_bits
        self.at = at            # place in the base stream
        self.fields = list(fields)  # (value or None, width) of the new base

    def copy(self):
        return _StateReader(self.data, self.r.bits_read(), self.with_base, self.base_bits, self.at, self.fields)

    def field(self, bits):
        """The field's value, None when unchanged and its base unknown, -1 past the end. The
        writer compares each field with a read of its base, which moves on only when the field
        fits in the base's bytes; a short read gives -1 and leaves the base where it was."""
        fits = self.base_bits is None or self.at + bits <= len(self.base_bits)
        value = None
        if self.with_base:
            changed = self.r.read_bits(1)
            if changed == -1:
                return -1
            if changed == 1:
                value = self.r.read_bits(bits)
            elif self.base_bits is not None:
                value = int(self.base_bits[self.at:self.at + bits][::-1], 2) if fits else (1 << bits) - 1
        else:
            value = self.r.read_bits(bits)
        if value == -1:
            return -1
        if fits:
            self.at += bits
        self.fields.append((value, bits))
        return value

    def bits_read(self):
        return self.r.bits_read()


def new_base_bits(fields):
    """The new base's bit stream ("0"/"1", least significant bit first, filled to whole bytes),
    None when a value is unknown."""
    if any(value is None for value, _ in fields):
        return None
    stream = "".join(format(value & ((1 << bits) - 1), "0%db" % bits)[::-1] for value, bits in fields)
    # The base is read from whole bytes: the last one's unused bits read as zeros.
    return stream + "0" * (-len(stream) % 8)


def _match_block_ends(reader, tourney=False):
    """Where the match's block may end, each with its fields (None: unchanged against a base
    not known): [(end, fields, reader)]. A mask unchanged against an unknown base leaves the
    number of clients in game open, and a tourney's present bit so left leaves open whether the
    instance and status follow: every reading that fits is a candidate, the plainest first."""
    r = reader.copy()
    head = [r.field(bits) for bits in MATCH_HEAD_BITS]
    if -1 in head:
        return []
    known = 0
    open_count = False
    mask = []
    for _ in range(4):
        value = r.field(8)
        if value == -1:
            return []
        mask.append(value)
        if value is None:
            open_count = True
        else:
            known += bin(value).count("1")
    ends = []
    for count in (range(known, 33) if open_count else [known]):
        # Readings of the clients so far by the bit they end at (the first to get there kept).
        states = {r.bits_read(): (r, [])}
        for _ in range(count):
            following = {}
            for c, clients in states.values():
                c = c.copy()
                values = [c.field(bits) for bits in MATCH_CLIENT_BITS]
                if -1 in values:
                    continue
                if not tourney:
                    following.setdefault(c.bits_read(), (c, clients + [values]))
                    continue
                present = c.field(1)
                if present == -1:
                    continue
                for sent in ((present,) if present is not None else (0, 1)):
                    t = c.copy()
                    extra = [None, None]
                    if sent == 1:
                        extra = [t.field(bits) for bits in MATCH_TOURNEY_BITS]
                        if -1 in extra:
                            continue
                    following.setdefault(t.bits_read(), (t, clients + [values + [present] + extra]))
            states = following
        for c, clients in states.values():
            c = c.copy()
            pings = [c.field(MATCH_PING_BITS) for _ in range(count)]
            if -1 not in pings:
                ends.append((c.bits_read(), {"head": head, "mask": mask, "clients": clients, "pings": pings}, c))
    return ends


def resolve_match(fields):
    """The match's numbers a client holds after a block whose fields are all known, else None."""
    if None in fields["head"] or None in fields["mask"]:
        return None
    mask = fields["mask"]
    in_game = [n for n in range(32) if mask[n // 8] & (1 << (n % 8))]
    if len(in_game) != len(fields["clients"]):
        return None
    players = {}
    for n, values, ping in zip(in_game, fields["clients"], fields["pings"]):
        if None in values[:4] or ping is None:
            return None
        player = {"frags": to_signed(values[0], 11), "teamFrags": to_signed(values[1], 11),
                  "deadZoneScore": values[2], "wins": values[3], "ping": ping}
        if len(values) > 4:
            if values[4] is None or (values[4] and None in values[5:]):
                return None
            player["present"] = values[4]
            player["instance"] = values[5] if values[4] else None
            player["tourneyStatus"] = values[6] if values[4] else None
        players[n] = player
    head = fields["head"]
    return {"inGame": in_game, "players": players, "teamScore": [to_signed(head[4], 16), to_signed(head[6], 16)]}


def _skip_bits(r, n):
    target = r.bits_read() + n
    if target <= len(r.data) * 8:
        # Straight to the bit: count is the bytes begun, bit the place in the last one.
        r.count = (target + 7) // 8
        r.bit = target % 8
        return
    while n >= 32:
        r.read_bits(32)
        n -= 32
    if n:
        r.read_bits(n)


# ---- a connected client ----

class Connection:
    """The client side of one connection: handshake, channel, and the messages of both kinds."""

    def __init__(self, client, client_id, checksum, guid="TESTGUID000", rate=16000, relay=0,
                 private_password=""):
        self.client = client
        self.relay = relay  # a viewer of a relay that says it is a relay itself
        self.private_password = private_password
        self.client_id = client_id & 0x7FFF
        self.checksum = checksum
        self.guid = guid
        self.rate = rate
        self.reliable = []  # (number, reader) in arrival order
        self.snapshots = []
        self.game_inits = []
        self.oob = []
        self.last_sequence = 0
        self.snapshot_ack = 0
        self.game_init_id = None
        self.challenge = None
        self.server_info = {}
        # The match's numbers as this client holds them (resolve_match), None before a block.
        self.match = None
        # The new bases of the game-wide state by snapshot sequence, and the one the server
        # applied last (its base for the next snapshot).
        self.state_bits = {}
        self.applied = None
        # The entity PVS of each snapshot read, by sequence: which numbers a record may have.
        self.pvs = {}

    def tourney(self):
        """Whether the server said it plays a tourney (the snapshot's match block has its fields)."""
        types = [v for k, v in dict(self.server_info).items() if k.lower() == "si_gametype"]
        return bool(types) and types[0].lower() == "tourney"

    def handshake(self, timeout=2.0, map_wait=60.0):
        """challenge and connect; the connectResponse fields, or the answer that came instead. A
        server still starting its map refuses the connect, and a client asks again: so does this,
        for up to map_wait seconds."""
        deadline = time.monotonic() + map_wait
        while True:
            answer = self.client.challenge(self.client_id, relay=self.relay, timeout=timeout)
            if answer is None or answer[0] != "challengeResponse":
                return answer
            self.challenge = answer[1].read_u32()
            self.server_id = answer[1].read_s16()
            answer = self.connect(timeout)
            if (answer is None or answer[0] != "print" or time.monotonic() > deadline or
                    not _is_map_start_refusal(answer[1])):
                return answer
            time.sleep(0.2)

    def answer_pure_list(self, answer, timeout=2.0):
        """The pak list of a "pureServer" answer sent back whole, as a client holding those paks
        does, and the connect asked again; the answer that came of it."""
        r, paks = answer[1], []
        while True:
            checksum = r.read_i32()
            if checksum == 0:
                break
            r.read_string()
            paks.append(checksum)
        game_pak = r.read_i32()
        self.client.send(oob("pureClient", ("i32", self.challenge), ("s16", self.client_id),
                             *[("i32", c) for c in paks], ("i32", 0), ("i32", game_pak)))
        return self.connect(timeout)

    def connect(self, timeout=2.0):
        answer = self.client.ask(self.client.connect_packet(
            self.challenge, self.client_id, self.checksum, guid=self.guid, rate=self.rate,
            private_password=self.private_password), timeout)
        if answer is None or answer[0] != "connectResponse":
            return answer
        r = answer[1]
        self.client_num = r.read_i32()
        self.game_init_id = r.read_i32()
        self.game_frame = r.read_i32()
        self.game_time = r.read_i32()
        self.server_info = r.read_dict()
        self.client.channel = self.channel = Channel(self.client_id)
        return answer

    def pump(self, seconds, until=None, send_every=0.05, body=None):
        """Reads the server for a while, answering every send_every seconds (never when None)."""
        deadline = time.monotonic() + seconds
        next_send = time.monotonic()
        while time.monotonic() < deadline:
            if send_every is not None and time.monotonic() >= next_send:
                self.send(body() if body else None)
                next_send = time.monotonic() + send_every
            packet = self.client.receive(0.01)
            if packet is not None:
                self.handle(packet)
            if until is not None and until():
                return True
        return until() if until is not None else True

    def handle(self, packet):
        parsed = parse_oob(packet)
        if parsed is not None:
            self.oob.append(parsed)
            return
        result = self.channel.process(packet)
        if result is None:
            return
        sequence, body = result
        self.last_sequence = sequence
        for data in self.channel.take_reliable():
            r = BitReader(data)
            number = r.read_u8()
            self.reliable.append((number, r))
            if number == SERVER_REL_APPLY_SNAPSHOT:
                self.applied = BitReader(data[1:]).read_i32()
        init_id = body.read_i32()
        kind = body.read_u8()
        if kind == SERVER_UNREL_GAME_INIT:
            self.game_init_id = init_id
            # A new game keeps no snapshot base of the last one.
            self.applied = None
            self.pvs = {}
            self.game_inits.append((body.read_i32(), body.read_i32(), body.read_dict()))
        elif kind == SERVER_UNREL_SNAPSHOT:
            # The game-wide state is written against the snapshot the server applied last.
            base_bits = self.state_bits.get(self.applied)
            unbased = self.applied is None
            snap = parse_snapshot(body, init_id, tourney=self.tourney(), base_bits=base_bits, unbased=unbased,
                                  base_pvs=self.pvs.get(self.applied))
            snap["baseBits"] = base_bits
            snap["unbased"] = unbased
            # The snapshot the server had applied when it wrote this one: its records' bases.
            snap["applied"] = self.applied
            # The bases of the last 64 snapshots, and the applied one however old (a client may
            # hold its acknowledgement).
            self.state_bits[snap["sequence"]] = snap.get("gameStateBits")
            if snap["pvs"] is not None:
                self.pvs[snap["sequence"]] = snap["pvs"]
            for table in (self.state_bits, self.pvs):
                for old in [q for q in table if q < snap["sequence"] - 64 and q != self.applied]:
                    del table[old]
            resolved = resolve_match(snap["match"]) if snap.get("match") else None
            if resolved is not None:
                self.match = snap["resolvedMatch"] = resolved
            self.snapshots.append(snap)
            self.snapshot_ack = snap["sequence"]
        elif kind == SERVER_UNREL_PING:
            self.ping_time = body.read_i32()

    def message(self, kind=CLIENT_UNREL_EMPTY):
        w = BitWriter()
        w.write_i32(self.last_sequence)
        w.write_i32(self.game_init_id)
        w.write_i32(self.snapshot_ack)
        w.write_u8(kind)
        return w

    def send(self, body=None):
        w = body if body is not None else self.message()
        self.client.send_message(w.bytes() if isinstance(w, BitWriter) else w)

    def usercmds(self, newest, cmds, packed=0):
        w = self.message(CLIENT_UNREL_USER_CMDS)
        w.write_i32(newest)
        w.write_bits(len(cmds), 4)
        w.write_bits(packed, 4)
        base = None
        for cmd in cmds:
            write_usercmd(w, cmd, base)
            base = cmd
        return w

    def viewpoint(self, frame, follow=None, origin=(0.0, 0.0, 0.0)):
        """A relay viewer's viewpoint: the client it follows, or a free view at origin."""
        import struct
        w = self.message(CLIENT_UNREL_VIEW_ORIGIN)
        w.write_i32(frame)
        if follow is not None:
            w.write_bits(1, 1)
            w.write_bits(follow, 5)
        else:
            w.write_bits(0, 1)
            for value in origin:
                w.write_i32(struct.unpack("<i", struct.pack("<f", value))[0])
        return w

    def reliables(self, number):
        """Fresh readers of the reliable messages of one number, each after its number."""
        out = []
        for n, r in self.reliable:
            if n == number:
                fresh = BitReader(r.data)
                fresh.read_u8()
                out.append(fresh)
        return out
