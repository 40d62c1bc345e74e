// hxSoundSample: one sample file as the sample cache keeps it. Only what the sound shaders read is
// here yet: its name, its format and size, and the flags the level load and the default use.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>

class hxSoundSample {
public:
    hxStr name;                 // lower case, forward slashes, with the extension of the file read
    int32_t timestamp = -1;
    bool defaultSound = false;  // holds the built-in default beep
    bool purged = false;
    bool levelLoadReferenced = false;
    int32_t channels = 1;
    int32_t samplesPerSec = 44100;
    int32_t numSamples = 0;     // 16-bit values, all channels counted
    int32_t memSize = 0;
    const void* data = nullptr;
    bool compressed = false;

    // numSamples at 44.1 kHz, in ms per channel.
    int LengthInMsec() const {
        if (channels <= 0 || samplesPerSec <= 0) return 0;
        const int64_t at44k = int64_t{numSamples} * (44100 / samplesPerSec);
        return static_cast<int>(at44k * 10 / 441 / channels);
    }
};
