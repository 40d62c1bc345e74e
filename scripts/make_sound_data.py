#!/usr/bin/env python3
"""Writes the default sound samples into <stage>/sound: 16-bit sine tones, mono and stereo, at
11025, 22050 and 44100 Hz, the looping 440 Hz tone of the box room's speaker, and files the
sample loader refuses (8-bit, three channels, 48000 Hz). The Ogg versions are made from these by
the build's encoder tool (scripts/oggtone)."""
import math
import os
import struct
import sys


def wave_bytes(channels, rate, bits, frames, hz=440.0, amplitude=0.5):
    values = bytearray()
    for i in range(frames):
        for c in range(channels):
            # Later channels at half the level, so left and right can be told apart.
            v = amplitude / (c + 1) * math.sin(2.0 * math.pi * hz * i / rate)
            if bits == 8:
                values += struct.pack('<B', int(round(128 + 127 * v)))
            else:
                values += struct.pack('<h', int(round(32767 * v)))
    block = channels * bits // 8
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * block, block, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(values)) + bytes(values)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_sound_data.py <stage folder>')
    root = os.path.join(sys.argv[1], 'sound')
    files = {
        # A whole number of periods, so the loop has no click.
        'tone440.wav': wave_bytes(1, 44100, 16, 44100),
        'refused/8bit.wav': wave_bytes(1, 22050, 8, 2205),
        'refused/3channels.wav': wave_bytes(3, 22050, 16, 2205),
        'refused/48khz.wav': wave_bytes(1, 48000, 16, 4800),
    }
    for channels, layout in ((1, 'mono'), (2, 'stereo')):
        for rate in (11025, 22050, 44100):
            files['tones/%s%dk.wav' % (layout, rate // 1000)] = wave_bytes(channels, rate, 16, rate // 2)
    for name, data in sorted(files.items()):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
