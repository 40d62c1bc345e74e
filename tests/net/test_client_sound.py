"""The built program as a client of the built server on the tone test room hears its speaker's
looping 440 Hz tone: through the software mix and SDL's disk driver by default, and
through OpenAL Soft's wave-file output with s_useOpenAL 1. Both files are written in the test's
temporary folder; the server opens no audio device and loads no OpenAL."""

import math
import os
import struct
import tempfile
import time
import unittest

from fake_server import PROGRAM, ClientProgram
from orvan_client import Server

SPEAKER_SHADER = "boxroom/tone440"
# The box room with a speaker in its middle: the default map itself plays no tone.
TONE_MAP = "tonetest"


def peak_frequency(values, rate, low=300.0, high=600.0):
    """The frequency in [low, high] Hz with the most energy, in 1 Hz steps."""
    best, best_f = 0.0, 0.0
    f = low
    while f <= high:
        re = im = 0.0
        step = 2.0 * math.pi * f / rate
        for i, v in enumerate(values):
            re += v * math.cos(step * i)
            im += v * math.sin(step * i)
        if re * re + im * im > best:
            best, best_f = re * re + im * im, f
        f += 1.0
    return best_f


def loud_stretch(raw, channels, count=8192, offset=0):
    """count values of the first channel of 16-bit interleaved bytes, ending where the sound
    last was loud (the file goes on with silence after the quit)."""
    frame = 2 * channels
    frames = (len(raw) - offset) // frame
    values = [struct.unpack_from("<h", raw, offset + i * frame)[0] for i in range(frames)]
    end = max((i for i, v in enumerate(values) if abs(v) > 1000), default=0) - 256
    return values[max(0, end - count):max(0, end)]


def speakers(text):
    return 6 if "sound: MULTICHANNEL" in text else 2


class ClientSoundTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built program")
        self.folder = tempfile.TemporaryDirectory(prefix="orvan_client_sound_")
        self.addCleanup(self.folder.cleanup)
        # listActiveSounds, which shows the speaker's channel, is a cheat command.
        self.server = Server(PROGRAM, extra=("+set", "net_allowCheats", "1", "+set", "si_map", TONE_MAP))
        self.addCleanup(self.server.close)
        self.assertTrue(self.server.wait_spawned(), self.server.text()[-3000:])

    def listen(self, env, *extra):
        client = ClientProgram(PROGRAM, list(extra) + ["+connect", "127.0.0.1:%d" % self.server.port],
                               env_extra=env)
        self.addCleanup(client.close)
        self.assertTrue(self.server.wait_for("client 0 connected.", 30), self.server.text()[-2000:])
        self.assertTrue(client.wait_for("sound system initialized.", 30), client.text()[-2000:])
        # The speaker plays from its spawn on: nothing is started by hand.
        time.sleep(4.5)
        client.command("listActiveSounds")
        client.wait_for("stereo OpenAL source(s)", 10)
        client.command("quit")
        deadline = time.monotonic() + 20
        while client.running() and time.monotonic() < deadline:
            time.sleep(0.1)
        return client

    def assert_tone(self, values):
        self.assertEqual(len(values), 8192)
        self.assertAlmostEqual(peak_frequency(values, 44100.0), 440.0, delta=440.0 * 0.02)

    def test_1_the_software_mix_reaches_the_sdl_device(self):
        raw_path = os.path.join(self.folder.name, "mix.raw")
        client = self.listen({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": raw_path})
        self.assertNotIn("...creating AL device", client.text())
        self.assertIn("Using 0 mono OpenAL source(s)", client.text())
        self.assertIn(SPEAKER_SHADER + ": (0, 0, 64)", client.text())
        with open(raw_path, "rb") as f:
            raw = f.read()
        self.assertGreater(len(raw), 4 * 44100, client.text()[-2000:])
        # The tone plays from the join on; the file's last frames are the quit's silence.
        self.assert_tone(loud_stretch(raw, speakers(client.text())))
        self.assertNotIn("QAL", self.server.text())
        self.assertNotIn("sound: STEREO", self.server.text())

    def test_2_openal_writes_the_same_tone_to_its_wave_file(self):
        wav_path = os.path.join(self.folder.name, "openal.wav")
        conf = os.path.join(self.folder.name, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                    "[wave]\nfile = %s\n" % wav_path)
        client = self.listen({"ALSOFT_DRIVERS": "wave", "ALSOFT_CONF": conf},
                                "+set", "s_useOpenAL", "1")
        text = client.text()
        for needle in ("...initializing QAL", "...calling LoadLibrary( 'libopenal.so.1' ): succeeded",
                       "OpenAL: found 256 hardware voices", "OpenAL: EAX 4.0 or 5.0 extension not found",
                       "Using 1 mono OpenAL source(s)", SPEAKER_SHADER + ": (0, 0, 64)"):
            self.assertIn(needle, text)
        with open(wav_path, "rb") as f:
            raw = f.read()
        data = raw.find(b"data")
        self.assertGreater(data, 0)
        self.assert_tone(loud_stretch(raw, 2, offset=data + 8))


if __name__ == "__main__":
    unittest.main()
