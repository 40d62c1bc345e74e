#!/usr/bin/env python3
"""Writes the sounds of the default game into <stage>/sound: weapon shots, spins and hums, the
player's steps, death and voice calls, pickups, the buggy's engine, the machines' doors and the
announcer's calls, each synthesised here from tones, glides and noise bursts (sound/*.sndshd name
them). Short, mono, 16-bit at 11025 Hz, so the pak stays small; loops hold a whole number of
periods.
Usage: make_game_sounds.py <stage folder>"""
import math
import os
import struct
import sys

RATE = 11025
# Harmonics at or above half the rate would fold back as other pitches.
NYQUIST = RATE / 2.0


def noise(seed):
    """A fixed stream of values in [-1, 1): the same file from build to build."""
    state = seed & 0xFFFFFFFF
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield (state >> 8) / float(1 << 23) - 1.0


def envelope(i, frames, decay):
    """A 2 ms rise (no click at the start), then an exponential fall of decay per second; the
    last 5 ms fade to nothing."""
    t = i / RATE
    rise = min(1.0, t / 0.002)
    tail = min(1.0, (frames - i) / (0.005 * RATE))
    return rise * tail * math.exp(-decay * t)


def shot(seconds, thump_hz, decay, seed, brightness=0.5):
    """A gunshot: a noise burst over a falling low thump; brightness is how much of the noise
    passes its smoothing (1 passes it whole)."""
    frames = int(seconds * RATE)
    values, smooth, source = [], 0.0, noise(seed)
    for i in range(frames):
        smooth += brightness * (next(source) - smooth)
        hz = thump_hz * (1.0 - 0.5 * i / frames)
        thump = math.sin(2.0 * math.pi * hz * i / RATE)
        values.append(envelope(i, frames, decay) * (0.6 * smooth + 0.4 * thump))
    return values


def glide(seconds, from_hz, to_hz, decay=0.0, harmonics=1):
    """A tone whose pitch moves from one frequency to the other; harmonics above the first are
    added at falling levels for a harder edge."""
    frames = int(seconds * RATE)
    values, phase = [], 0.0
    for i in range(frames):
        hz = from_hz + (to_hz - from_hz) * i / frames
        phase += 2.0 * math.pi * hz / RATE
        v = sum(math.sin(k * phase) / k for k in range(1, harmonics + 1) if k * hz < NYQUIST)
        values.append(0.6 * envelope(i, frames, decay) * v)
    return values


def notes(pitches, each, gap=0.0, decay=8.0):
    """Short tones one after the other, each with its own fall."""
    values = []
    for hz in pitches:
        values += glide(each, hz, hz, decay, harmonics=2)
        values += [0.0] * int(gap * RATE)
    return values


def loop(hz, periods, harmonics=1, seed=0, grit=0.0):
    """A steady hum of exactly that many periods, so it loops without a click; grit mixes in a
    little noise that repeats with the loop."""
    frames = int(round(periods * RATE / hz))
    source = noise(seed)
    values = []
    for i in range(frames):
        phase = 2.0 * math.pi * periods * i / frames
        v = sum(math.sin(k * phase) / k for k in range(1, harmonics + 1) if k * hz < NYQUIST)
        values.append(0.4 * v + grit * next(source))
    return values


def mix(*parts):
    """The parts played together from their starts, halved so their sum stays in range."""
    frames = max(len(part) for part in parts)
    return [0.5 * sum(part[i] for part in parts if i < len(part)) for i in range(frames)]


def wave_bytes(channels):
    """A 16-bit PCM wave file of the channels' values (each channel a list of equal length)."""
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for values in channels:
            data += struct.pack('<h', max(-32767, min(32767, int(round(32767 * values[i])))))
    block = 2 * len(channels)
    fmt = struct.pack('<HHIIHH', 1, len(channels), RATE, RATE * block, block, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + bytes(data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


# File (under sound/) -> channel values. The shaders of sound/*.sndshd name these files.
SOUNDS = {
    # Weapons: a shot for each, the spins, charges and hums their classes play.
    'weapons/machinegun_fire.wav': lambda: [shot(0.12, 180.0, 30.0, 1)],
    # A clip out and in: two clicks, the second the lower.
    'weapons/reload.wav': lambda: [notes((1760.0, 1175.0), 0.04, gap=0.12, decay=60.0)],
    # The impacts: a blast for the rockets and grenades, a zap for the bolts, a dull thud for the
    # nails and the napalm, a falling boom for the dark matter's burst.
    'weapons/explode.wav': lambda: [shot(0.6, 50.0, 6.0, 27, brightness=0.4)],
    'weapons/zap.wav': lambda: [glide(0.15, 900.0, 300.0, 20.0, harmonics=3)],
    'weapons/thud.wav': lambda: [shot(0.1, 120.0, 35.0, 28, brightness=0.2)],
    'weapons/darkmatter_burst.wav': lambda: [glide(0.7, 220.0, 40.0, 4.0, harmonics=4)],
    'weapons/shotgun_fire.wav': lambda: [shot(0.3, 110.0, 12.0, 2, brightness=0.3)],
    'weapons/blaster_fire.wav': lambda: [glide(0.15, 900.0, 300.0, 12.0, harmonics=3)],
    'weapons/blaster_charge.wav': lambda: [glide(0.25, 200.0, 600.0, harmonics=2)],
    'weapons/blaster_charge_loop.wav': lambda: [loop(600.0, 150, harmonics=2)],
    'weapons/blaster_charge_click.wav': lambda: [shot(0.03, 1200.0, 60.0, 3, brightness=0.9)],
    'weapons/hyperblaster_fire.wav': lambda: [glide(0.1, 1200.0, 500.0, 20.0, harmonics=3)],
    'weapons/hyperblaster_spin.wav': lambda: [loop(330.0, 80, harmonics=3, seed=4, grit=0.05)],
    'weapons/hyperblaster_spindown.wav': lambda: [glide(0.4, 330.0, 110.0, 4.0, harmonics=3)],
    'weapons/nailgun_fire.wav': lambda: [shot(0.08, 400.0, 40.0, 5, brightness=0.8)],
    'weapons/nailgun_fire_stereo.wav': lambda: [shot(0.08, 400.0, 40.0, 6, brightness=0.8),
                                                 shot(0.08, 400.0, 40.0, 7, brightness=0.8)],
    'weapons/nailgun_spinslow.wav': lambda: [loop(120.0, 30, harmonics=4, seed=8, grit=0.05)],
    'weapons/nailgun_spinfast.wav': lambda: [loop(240.0, 60, harmonics=4, seed=9, grit=0.05)],
    'weapons/nailgun_spinup.wav': lambda: [glide(0.3, 120.0, 240.0, harmonics=4)],
    'weapons/nailgun_spindown.wav': lambda: [glide(0.3, 240.0, 120.0, 3.0, harmonics=4)],
    'weapons/grenadelauncher_fire.wav': lambda: [shot(0.2, 90.0, 15.0, 10, brightness=0.2)],
    'weapons/railgun_fire.wav': lambda: [glide(0.3, 2000.0, 150.0, 8.0, harmonics=4)],
    'weapons/railgun_hum.wav': lambda: [loop(90.0, 45, harmonics=3)],
    'weapons/napalmgun_fire.wav': lambda: [shot(0.25, 60.0, 10.0, 12, brightness=0.1)],
    'weapons/lightninggun_fire.wav': lambda: [shot(0.1, 2400.0, 25.0, 13, brightness=1.0)],
    'weapons/rocketlauncher_fire.wav': lambda: [shot(0.35, 70.0, 9.0, 20, brightness=0.15)],
    'weapons/darkmattergun_fire.wav': lambda: [glide(0.5, 160.0, 40.0, 5.0, harmonics=5)],
    'weapons/darkmattergun_rings.wav': lambda: [loop(110.0, 55, harmonics=4, seed=21, grit=0.02)],
    # The gauntlet's blade: its spin-up and spin-down glides, the free spin and the grinding spins
    # against a wall and into flesh, and the thud of a hit.
    'weapons/gauntlet_spinup.wav': lambda: [glide(0.3, 150.0, 450.0, harmonics=3)],
    'weapons/gauntlet_spindown.wav': lambda: [glide(0.4, 450.0, 150.0, 3.0, harmonics=3)],
    'weapons/gauntlet_spin.wav': lambda: [loop(450.0, 135, harmonics=3)],
    'weapons/gauntlet_spin_wall.wav': lambda: [loop(300.0, 90, harmonics=4, seed=17, grit=0.2)],
    'weapons/gauntlet_spin_flesh.wav': lambda: [loop(200.0, 60, harmonics=2, seed=18, grit=0.1)],
    'weapons/gauntlet_hit.wav': lambda: [shot(0.12, 70.0, 30.0, 19, brightness=0.2)],
    # The player: steps, jumps and landings, pain by how hard the hit was, death, the chat beeps
    # and the quick voice calls (a pattern of notes each).
    'player/step.wav': lambda: [shot(0.06, 80.0, 50.0, 14, brightness=0.1)],
    # Steps by the ground's surface type: a ringing clank on metal, a dull hollow knock on wood,
    # a gritty scuff on stone.
    'player/step_metal.wav': lambda: [mix(shot(0.05, 90.0, 45.0, 24, brightness=0.5),
                                          glide(0.08, 1250.0, 1100.0, 30.0))],
    'player/step_wood.wav': lambda: [shot(0.07, 140.0, 40.0, 25, brightness=0.05)],
    'player/step_stone.wav': lambda: [shot(0.06, 70.0, 55.0, 26, brightness=0.3)],
    'player/jump.wav': lambda: [glide(0.12, 200.0, 320.0, 10.0, harmonics=2)],
    'player/land_soft.wav': lambda: [shot(0.08, 70.0, 40.0, 22, brightness=0.1)],
    'player/land_hard.wav': lambda: [shot(0.15, 55.0, 20.0, 23, brightness=0.2)],
    # A rung of a ladder under hand and foot: a hollow metal knock, duller than a step on metal.
    'player/stepladder.wav': lambda: [mix(shot(0.06, 110.0, 40.0, 32, brightness=0.3),
                                          glide(0.07, 820.0, 760.0, 35.0))],
    # A cinematic skipped: two quick rising notes.
    'player/skipcinematic.wav': lambda: [notes((988.0, 1319.0), 0.05, decay=20.0)],
    # The grunt after a hard landing, lower and shorter than a pain of a hit.
    'player/land_hard_pain.wav': lambda: [glide(0.2, 360.0, 250.0, 9.0, harmonics=3)],
    # A breath caught in an airless place, and flames licking at a burning body: both noise.
    'player/air_gasp.wav': lambda: [shot(0.3, 260.0, 8.0, 41, brightness=0.9)],
    'player/burn.wav': lambda: [shot(0.45, 80.0, 5.0, 42, brightness=0.8)],
    # Air rushing out of and back into an airless place (noise), and the beep of no air.
    'player/decompress.wav': lambda: [shot(0.6, 180.0, 4.0, 43, brightness=1.0)],
    'player/recompress.wav': lambda: [shot(0.5, 120.0, 5.0, 44, brightness=0.7)],
    'player/noair.wav': lambda: [notes((1568.0, 1568.0), 0.08, gap=0.12, decay=15.0)],
    # A panel taking and letting go of the cursor: a rising and a falling blip.
    'player/guienter.wav': lambda: [glide(0.06, 900.0, 1400.0, 25.0)],
    'player/guiexit.wav': lambda: [glide(0.06, 1400.0, 900.0, 25.0)],
    # The quad damage hum its holder carries: a low buzz that loops while it lasts.
    'player/quaddamage_idle.wav': lambda: [loop(110.0, 55, harmonics=4, seed=31, grit=0.05)],
    'player/chat.wav': lambda: [notes((1319.0,), 0.06, decay=20.0)],
    'player/teamchat.wav': lambda: [notes((1319.0, 1568.0), 0.05, decay=20.0)],
    'player/pain_small.wav': lambda: [glide(0.15, 520.0, 430.0, 12.0, harmonics=3)],
    'player/pain_medium.wav': lambda: [glide(0.22, 480.0, 360.0, 9.0, harmonics=3)],
    'player/pain_large.wav': lambda: [glide(0.3, 440.0, 300.0, 7.0, harmonics=3)],
    'player/pain_low_health.wav': lambda: [glide(0.35, 380.0, 240.0, 6.0, harmonics=4)],
    'player/death.wav': lambda: [glide(0.6, 440.0, 110.0, 3.0, harmonics=3)],
    # A hit that the armour takes: a short metallic clink.
    'player/hit_armor.wav': lambda: [mix(shot(0.05, 300.0, 50.0, 29, brightness=0.9),
                                         glide(0.1, 2100.0, 1900.0, 35.0))],
    'player/voc_affirmative.wav': lambda: [notes((660.0, 880.0), 0.1)],
    'player/voc_negative.wav': lambda: [notes((440.0, 330.0), 0.1)],
    'player/voc_needbackup.wav': lambda: [notes((660.0, 660.0, 660.0), 0.06, gap=0.03)],
    'player/voc_incoming.wav': lambda: [notes((880.0, 660.0, 880.0), 0.07)],
    # The match's awards, each a fanfare of its own, heard by the player who earned it.
    'player/award_capture.wav': lambda: [notes((523.0, 659.0, 784.0, 1047.0), 0.08)],
    'player/award_humiliation.wav': lambda: [notes((392.0, 311.0, 262.0), 0.12, decay=5.0)],
    'player/award_impressive.wav': lambda: [notes((784.0, 1047.0), 0.1, decay=6.0)],
    'player/award_excellent.wav': lambda: [notes((659.0, 880.0, 1319.0), 0.08)],
    'player/award_assist.wav': lambda: [notes((587.0, 784.0), 0.09)],
    'player/award_defense.wav': lambda: [notes((440.0, 440.0, 659.0), 0.08, gap=0.02)],
    'player/award_combo_kill.wav': lambda: [notes((880.0, 1175.0, 880.0, 1175.0), 0.06)],
    'player/award_rampage.wav': lambda: [notes((330.0, 440.0, 554.0, 659.0, 880.0), 0.06)],
    'player/award_holy_shit.wav': lambda: [glide(0.5, 300.0, 1200.0, 3.0, harmonics=3)],
    # A powerup's last seconds tick; regeneration pulses as it heals.
    'player/powerup_wearoff.wav': lambda: [notes((988.0,), 0.05, decay=25.0)],
    'player/powerup_regen.wav': lambda: [glide(0.2, 400.0, 800.0, 8.0, harmonics=2)],
    # Coming out of a teleporter.
    'player/teleport_exit.wav': lambda: [glide(0.3, 1200.0, 300.0, 6.0, harmonics=2)],
    # The dead zone's pulse as a team scores: rising for the hearer's team, falling for the other.
    'player/dzpulse_happy.wav': lambda: [notes((659.0, 988.0), 0.07)],
    'player/dzpulse_unhappy.wav': lambda: [notes((494.0, 330.0), 0.07)],
    # The test character's click, played by its attack's frame command.
    'md5/testchar_click.wav': lambda: [shot(0.03, 1500.0, 60.0, 30, brightness=0.9)],
    # Pickups.
    'items/health.wav': lambda: [notes((523.0, 784.0), 0.08)],
    'items/armor.wav': lambda: [notes((1047.0,), 0.12, decay=15.0)],
    'items/flag_taken.wav': lambda: [notes((523.0, 659.0, 784.0), 0.1)],
    'items/weapon.wav': lambda: [notes((392.0, 587.0), 0.09, decay=10.0)],
    'items/respawn.wav': lambda: [glide(0.2, 300.0, 900.0, 6.0, harmonics=2)],
    # The buggy and the machines' doors and movers.
    'vehicles/buggy_engine.wav': lambda: [loop(60.0, 15, harmonics=6, seed=15, grit=0.03)],
    'movers/door_open.wav': lambda: [glide(0.4, 150.0, 220.0, 2.0, harmonics=3)],
    'movers/door_locked.wav': lambda: [notes((220.0, 220.0), 0.06, gap=0.04)],
    'movers/mover_move.wav': lambda: [loop(100.0, 25, harmonics=4, seed=16, grit=0.04)],
}

# The announcer's calls (sound/announcer.sndshd names them after the match's messages): a short
# phrase of notes each, its pitches spelled from the call's name so that no two sound alike.
ANNOUNCER = (
    'general_one', 'general_two', 'general_three', 'general_you_win', 'general_you_lose', 'general_fight',
    'general_sudden_death', 'general_vote_failed', 'general_vote_passed', 'general_vote_now',
    'general_one_frag', 'general_two_frags', 'general_three_frags', 'general_one_minute',
    'general_five_minute', 'general_prepare_to_fight', 'general_quad_damage', 'general_regeneration',
    'general_haste', 'general_invisibility',
    'dm_you_tied_lead', 'dm_you_have_taken_lead', 'dm_you_lost_lead',
    'team_enemy_score', 'team_you_score', 'team_teams_tied', 'team_vornak_lead', 'team_marines_lead',
    'team_join_marine', 'team_join_vornak',
    'ctf_you_have_flag', 'ctf_your_team_has_flag', 'ctf_enemy_has_flag', 'ctf_your_team_drops_flag',
    'ctf_enemy_drops_flag', 'ctf_your_flag_returned', 'ctf_enemy_returns_flag',
    'tourney_advance', 'tourney_join_arena_one', 'tourney_join_arena_two', 'tourney_join_arena_three',
    'tourney_join_arena_four', 'tourney_join_arena_five', 'tourney_join_arena_six',
    'tourney_join_arena_seven', 'tourney_join_arena_eight', 'tourney_join_arena_waiting', 'tourney_done',
    'tourney_start', 'tourney_eliminated', 'tourney_won', 'tourney_prelims', 'tourney_quarter_finals',
    'tourney_semi_finals', 'tourney_final_match', 'boost_ammo_regen', 'boost_damage',
)
# A pentatonic scale from 262 Hz: the phrases stay in one key.
SCALE = (262.0, 294.0, 330.0, 392.0, 440.0, 523.0, 587.0, 659.0)


def phrase(name):
    """A note for each word of the call, its pitch from the word's letters."""
    words = name.split('_')[1:] or [name]
    return notes([SCALE[sum(word.encode()) % len(SCALE)] for word in words], 0.09, gap=0.02)


for _call in ANNOUNCER:
    SOUNDS['announcer/%s.wav' % _call] = (lambda call: lambda: [phrase(call)])(_call)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.join(sys.argv[1], 'sound')
    for name, make in sorted(SOUNDS.items()):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(wave_bytes(make()))


if __name__ == '__main__':
    main()
