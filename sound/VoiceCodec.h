// hxVoiceEncoder and hxVoiceDecoder: the voice chat's own codec, an LPC vocoder of 7751 Hz mono
// speech. Each frame of 180 samples becomes 9 bytes: pitch lag (or unvoiced), gain and ten
// quantised reflection coefficients; any 9 bytes decode to a stable frame of 180 samples.
#pragma once

#include <cstdint>

constexpr int VOICE_SAMPLE_RATE = 7751;
constexpr int VOICE_FRAME_SAMPLES = 180;
constexpr int VOICE_FRAME_BYTES = 9;
constexpr int VOICE_LPC_ORDER = 10;

class hxVoiceEncoder {
public:
    // One frame of samples into out; VOICE_FRAME_BYTES written.
    void EncodeFrame(const int16_t* samples, uint8_t* out);
    void Reset();

private:
    // The previous frame: the analysis window reaches back one frame for long pitch lags.
    float history[VOICE_FRAME_SAMPLES] = {};
};

class hxVoiceDecoder {
public:
    // One frame of bytes into VOICE_FRAME_SAMPLES samples.
    void DecodeFrame(const uint8_t* in, int16_t* samples);
    void Reset();

private:
    float lattice[VOICE_LPC_ORDER + 1] = {};   // the synthesis filter's state
    int pitchPhase = 0;                        // samples since the last pulse
    uint32_t noise = 0x1234567u;
};
