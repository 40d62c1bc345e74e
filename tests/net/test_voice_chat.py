"""Two clients of the built server talk to each other: each records a synthetic voice of its own
pitch from SDL's disk driver (a file of the test's temporary folder), sends it encoded while it talks
("s_voiceChatTest" stands in for the held talk button), the server forwards it, and the other client's software mix, written by the
same driver, carries that pitch."""

import math
import os
import struct
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server
from test_client_sound import loud_stretch, speakers

VOICE_RATE = 7751
# Far enough apart that 5 % around one never reaches the other, and with no harmonic of either
# in the band searched; the box room's 440 Hz hum lies outside it too.
PITCHES = (150.0, 220.0)
BAND = (120.0, 260.0)


def voiced(f0, seconds=30.0, amplitude=2000.0):
    """A pulse train at f0 through a resonance at 600 Hz, 16-bit mono at the voice rate."""
    r, w = 0.95, 2.0 * math.pi * 600.0 / VOICE_RATE
    c = 2.0 * r * math.cos(w)
    y1 = y2 = phase = 0.0
    out = bytearray()
    for _ in range(int(seconds * VOICE_RATE)):
        phase += f0 / VOICE_RATE
        x = 0.0
        if phase >= 1.0:
            phase -= 1.0
            x = amplitude
        y = x + c * y1 - r * r * y2
        y2, y1 = y1, y
        out += struct.pack("<h", int(max(-32768.0, min(32767.0, y))))
    return bytes(out)


def band_energy(values, rate, f):
    re = im = 0.0
    step = 2.0 * math.pi * f / rate
    for i, v in enumerate(values):
        re += v * math.cos(step * i)
        im += v * math.sin(step * i)
    return re * re + im * im


def peak_in_band(values, rate):
    best, best_f = 0.0, 0.0
    f = BAND[0]
    while f <= BAND[1]:
        e = band_energy(values, rate, f)
        if e > best:
            best, best_f = e, f
        f += 1.0
    return best_f


class VoiceChatTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.folder = tempfile.TemporaryDirectory(prefix="orvan_voice_chat_")
        self.addCleanup(self.folder.cleanup)
        self.server = Server(PROGRAM, extra=("+set", "g_voiceChatDebug", "4"))
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])

    def start_client(self, k, microphone=True, openal=False):
        voice_in = os.path.join(self.folder.name, "voice%d.raw" % k)
        # Without the file the disk driver's recording device does not open.
        if microphone:
            with open(voice_in, "wb") as f:
                f.write(voiced(PITCHES[k]))
        mix_out = os.path.join(self.folder.name, "mix%d.raw" % k)
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": mix_out, "SDL_DISKAUDIOFILEIN": voice_in}
        extra = []
        if openal:
            # OpenAL Soft's wave output, which records nothing: the mix goes to a wave file.
            mix_out = os.path.join(self.folder.name, "mix%d.wav" % k)
            conf = os.path.join(self.folder.name, "alsoft%d.conf" % k)
            with open(conf, "w") as f:
                f.write("[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                        "[wave]\nfile = %s\n" % mix_out)
            env = {"ALSOFT_DRIVERS": "wave", "ALSOFT_CONF": conf}
            extra = ["+set", "s_useOpenAL", "1"]
        client = ClientProgram(PROGRAM, extra + ["+connect", "127.0.0.1:%d" % self.server.port], env_extra=env)
        self.addCleanup(client.close)
        self.assertTrue(self.server.wait_for("client %d connected." % k, 30), self.server.text()[-2000:])
        self.assertTrue(client.wait_for("... voice chat initialised.", 30), client.text()[-2000:])
        return client, mix_out

    def loaded(self, clients):
        """Each client's map started (its start sets "s_voiceChatTest" back to 0) and its console
        ran what came before."""
        for client, _ in clients:
            self.assertTrue(client.wait_for("msec to load mp/boxroom", 60), client.text()[-2000:])
            self.assertTrue(client.settled(), client.text()[-2000:])

    def forwarded(self, clients, count=200, seconds=90):
        """Waits until the server forwarded count packets of voice to each of the clients: a few
        seconds of it, enough for a pitch to stand out of a mix."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if all(self.server.text().count(" ... to client %d\n" % k) >= count for k in clients):
                break
            time.sleep(0.2)
        for k in clients:
            self.assertGreaterEqual(self.server.text().count(" ... to client %d\n" % k), count,
                                    self.server.text()[-2000:])

    def quit_all(self, clients):
        for client, _ in clients:
            client.command("quit")
        deadline = time.monotonic() + 20
        while any(c.running() for c, _ in clients) and time.monotonic() < deadline:
            time.sleep(0.1)

    def test_two_clients_hear_each_other_through_the_server(self):
        clients = [self.start_client(k) for k in range(2)]
        self.loaded(clients)
        # Talking without the talk button: the map's start has set this back to 0.
        for client, _ in clients:
            client.command("s_voiceChatTest 1")
        self.forwarded((0, 1))
        for client, _ in clients:
            client.command("quit")
        deadline = time.monotonic() + 20
        while any(c.running() for c, _ in clients) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIn("VC: Received", self.server.text(), clients[0][0].text()[-2000:])
        for k, (client, mix_out) in enumerate(clients):
            with open(mix_out, "rb") as f:
                raw = f.read()
            values = loud_stretch(raw, speakers(client.text()), count=16384)
            self.assertEqual(len(values), 16384, client.text()[-2000:])
            other = PITCHES[1 - k]
            self.assertAlmostEqual(peak_in_band(values, 44100.0), other, delta=other * 0.05)

    def test_a_client_without_a_microphone_hears_the_other(self):
        self.listen_without_microphone(openal=False)

    def test_a_client_playing_through_openal_without_a_microphone_hears_the_other(self):
        self.listen_without_microphone(openal=True)

    def listen_without_microphone(self, openal):
        talker = self.start_client(0)
        listener, mix_out = self.start_client(1, microphone=False, openal=openal)
        self.loaded([talker, (listener, mix_out)])
        talker[0].command("s_voiceChatTest 1")
        # The listener's mix needs a few seconds of voice for the pitch to stand out.
        self.forwarded((1,))
        self.quit_all([talker, (listener, mix_out)])
        with open(mix_out, "rb") as f:
            raw = f.read()
        if openal:
            data = raw.find(b"data")
            self.assertGreater(data, 0, listener.text()[-2000:])
            values = loud_stretch(raw, 2, count=16384, offset=data + 8)
        else:
            values = loud_stretch(raw, speakers(listener.text()), count=16384)
        self.assertEqual(len(values), 16384, listener.text()[-2000:])
        self.assertAlmostEqual(peak_in_band(values, 44100.0), PITCHES[0], delta=PITCHES[0] * 0.05)


if __name__ == "__main__":
    unittest.main()
