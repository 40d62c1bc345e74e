// Arbitrary bytes as a sample file the cache loads, under its WAV and its Ogg name, kept
// compressed or decoded, down-sampled, expanded and fetched from.
#include "fuzz/support/FuzzServices.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        hxSampleDecoder::Init();
        started = true;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"sound/f.wav", "sound/f.ogg"}) {
        TestFileSystem().Clear();
        TestCVars().Clear();
        TestCVars().Set("s_force22kHz", "1");
        TestFileSystem().Put(name, bytes);
        for (const char* realTime : {"0", "1"}) {
            TestCVars().Set("s_realTimeDecoding", realTime);
            hxSoundCache cache;
            hxSoundSample* sample = cache.FindSound(name);
            const uint8_t* out = nullptr;
            int position = 0;
            int fetched = 0;
            sample->FetchFromCache(sample->numSamples, &out, &position, &fetched);
            sample->ExpandOgg(true);
            sample->Reload(true);
        }
    }
    TestFileSystem().Clear();
    return 0;
}
