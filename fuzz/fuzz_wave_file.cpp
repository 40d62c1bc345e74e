// Arbitrary bytes as a sound file, opened through the file system (as RIFF and as Ogg) and from
// memory; whatever opens is read to its end.
#include "fuzz/support/FuzzServices.h"
#include "sound/WaveFile.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Stops at the first read that returns zero or less; the cap of 4096 reads ends the loop even when
// a reader keeps reporting data.
void ReadAll(hxWaveFile& wave) {
    std::vector<uint8_t> buffer(4096);
    for (int i = 0; i < 4096; ++i) {
        if (wave.Read(buffer.data(), static_cast<int>(buffer.size())) <= 0) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestFileSystem().Clear();
    TestCVars().Clear();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TestFileSystem().Put("sound/f.wav", bytes);
    TestFileSystem().Put("sound/f.ogg", bytes);
    for (const char* realTime : {"0", "1"}) {
        TestCVars().Set("s_realTimeDecoding", realTime);
        for (const char* name : {"sound/f.wav", "sound/f.ogg"}) {
            // Made anew for each name and setting, so no state carries over from the previous
            // open.
            hxWaveFile wave;
            hxWaveFormat format;
            if (wave.Open(name, &format, true) == 0) {
                ReadAll(wave);
                wave.ResetFile();
            }
        }
    }
    hxWaveFile memory;
    hxWaveFormat format;
    // The format is supplied by hand here: one channel of 16 bits is two bytes a sample, so an odd
    // input size ends in half a sample.
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = 22050;
    format.bitsPerSample = 16;
    memory.OpenFromMemory(data, static_cast<int>(size), &format);
    ReadAll(memory);
    // The file system outlives this call, so both copies of the input are dropped now.
    TestFileSystem().Clear();
    return 0;
}
