// Arbitrary bytes as the compressed data of an Ogg sample of each rate and layout, decoded in a
// few ranges (continuing, seeking back, past the end) as the mixer asks for them.
#include "fuzz/support/FuzzServices.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        hxSampleDecoder::Init();
        started = true;
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<float> dest(8192);
    for (int rate : {11025, 22050, 44100}) {
        for (int channels : {1, 2}) {
            hxSoundSample sample;
            sample.formatTag = hxSoundSample::FORMAT_OGG;
            sample.compressed = true;
            sample.samplesPerSec = rate;
            sample.channels = channels;
            sample.numSamples = 20000;
            sample.memSize = static_cast<int>(bytes.size());
            sample.data = bytes.empty() ? nullptr : bytes.data();
            sample.purged = false;
            hxSampleDecoder* decoder = hxSampleDecoder::Alloc();
            for (int offset : {0, 4096, 100, 1 << 20}) decoder->Decode(&sample, offset, 4096, dest.data());
            hxSampleDecoder::Free(decoder);
            sample.data = nullptr;
        }
    }
    return 0;
}
