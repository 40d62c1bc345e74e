// The build's Ogg Vorbis encoder: turns 16-bit RIFF/WAVE files into .ogg files of the same tone,
// so the default data carries compressed samples without shipping any made elsewhere.
//   oggtone <in.wav> <out.ogg> [<in.wav> <out.ogg> ...]
#include "tests/support/OggMaker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t U32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// Only the plain layout the sound generator writes: "fmt " then "data".
bool Encode(const char* in, const char* out) {
    std::ifstream file(in, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(12, 4, "fmt ") != 0) return false;
    const int channels = U16(bytes, 22);
    const int rate = static_cast<int>(U32(bytes, 24));
    const int bits = U16(bytes, 34);
    const size_t data = 20 + U32(bytes, 16);
    if (bits != 16 || channels < 1 || channels > 2 || data + 8 > bytes.size()) return false;
    const size_t size = std::min<size_t>(U32(bytes, data + 4), bytes.size() - data - 8);
    const size_t frames = size / 2 / static_cast<size_t>(channels);
    std::vector<std::vector<float>> samples(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(c)][i] = static_cast<int16_t>(U16(bytes, data + 8 + (i * size_t(channels) + size_t(c)) * 2)) / 32768.0f;
    const std::string ogg = MakeOgg(samples, rate);
    std::ofstream output(out, std::ios::binary);
    output.write(ogg.data(), static_cast<std::streamsize>(ogg.size()));
    return static_cast<bool>(output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: oggtone <in.wav> <out.ogg> ...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!Encode(argv[i], argv[i + 1])) {
            std::fprintf(stderr, "oggtone: cannot encode %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
