// Images: decoding generated 1024 x 1024 TGA (raw and run-length) and JPEG files next to
// stb_image, the mip-map and resampling steps next to stb_image_resize, and name lookups of
// 10,000 images next to a std::unordered_map over the normalised names.
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProcess.h"
#include "renderer/world/StaticMemory.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Generates its test images, pixels and names in memory, so no image file is read from disk. Each
// input is built before the timed loop, and the files and the big picture are kept in function
// statics, so repeated runs and both sides of a comparison see the same bytes. The decoders are
// chosen by an argument: 0 for raw TGA, 1 for run-length TGA, 2 for JPEG. The renderer's functions
// return buffers that are released inside the loop, so that release is part of their time.
constexpr int SIDE = 1024;
// Eight distinct pictures decoded eight times each: 64 decodes per iteration.
constexpr int PICTURES = 8;
// Must stay a multiple of PICTURES for each picture to be decoded equally often.
constexpr int DECODES = 64;

// A slanted gradient whose slope differs by channel and, down the picture, by seed; the cast wraps
// it at 256. For x 100, y 40, channel 0 and seed 1 it is (300 + 240) >> 3 = 67.
uint8_t Channel(int x, int y, int k, int seed) { return static_cast<uint8_t>((x * (3 + k) + y * (5 + seed)) >> 3); }

// Builds an 18-byte TGA header followed by the pixels. Header bytes not set here stay zero, which
// means no image ID and no colour map, so the pixels start right at byte 18.
std::vector<uint8_t> RawTga(int seed) {
    std::vector<uint8_t> file(18 + static_cast<size_t>(SIDE) * SIDE * 3u);
    // Type 2 is uncompressed true colour; the run-length writer uses 10 instead.
    file[2] = 2;
    // Width and height are stored low byte first: 1024 becomes 0x00, 0x04.
    file[12] = SIDE & 0xFF;
    file[13] = SIDE >> 8;
    file[14] = SIDE & 0xFF;
    file[15] = SIDE >> 8;
    // Bit 5 puts the first row at the top, matching the order in which the rows are written.
    file[16] = 24;
    file[17] = 0x20;
    size_t at = 18;
    for (int y = 0; y < SIDE; y++) {
        for (int x = 0; x < SIDE; x++) {
            // TGA stores blue, green, red, so the channels are written backwards.
            for (int k = 2; k >= 0; k--) file[at++] = Channel(x, y, k, seed);
        }
    }
    return file;
}

// Runs of 8 equal pixels, each a run packet, with a raw packet every 64 pixels.
std::vector<uint8_t> RunLengthTga(int seed) {
    std::vector<uint8_t> file(18);
    file[2] = 10;
    file[12] = SIDE & 0xFF;
    file[13] = SIDE >> 8;
    file[14] = SIDE & 0xFF;
    file[15] = SIDE >> 8;
    file[16] = 32;
    file[17] = 0x20;
    for (int y = 0; y < SIDE; y++) {
        for (int x = 0; x < SIDE; x += 8) {
            if ((x & 63) == 0) {
                // A packet's low seven bits hold its pixel count less one, and the high bit marks
                // a run. So 0x07 is followed by 8 separate pixels, and 0x87 by one pixel to repeat
                // 8 times. Each 64 pixels take 33 + 7 * 5 = 68 bytes instead of 256. SIDE is a
                // multiple of 8, so no packet crosses a row.
                file.push_back(0x07);
                for (int i = 0; i < 8; i++) {
                    for (int k = 2; k >= 0; k--) file.push_back(Channel(x + i, y, k, seed));
                    file.push_back(255);
                }
            } else {
                file.push_back(0x87);
                for (int k = 2; k >= 0; k--) file.push_back(Channel(x, y, k, seed));
                file.push_back(255);
            }
        }
    }
    return file;
}

// Callback for stb's JPEG writer, which delivers the file in pieces; context is the vector that
// gathers them in order.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Jpeg(int seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(SIDE) * SIDE * 3u);
    for (int y = 0; y < SIDE; y++) {
        for (int x = 0; x < SIDE; x++) {
            for (int k = 0; k < 3; k++) rgb[(static_cast<size_t>(y) * SIDE + x) * 3 + k] = Channel(x, y, k, seed);
        }
    }
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(Append, &out, SIDE, SIDE, 3, rgb.data(), 90);
    return out;
}

// Builds the eight files of a kind on first use and keeps them. The kind indexes a three-element
// array, so it must be 0, 1 or 2.
const std::vector<std::vector<uint8_t>>& Files(int kind) {
    static std::vector<std::vector<uint8_t>> files[3];
    if (files[kind].empty()) {
        for (int i = 0; i < PICTURES; i++) {
            files[kind].push_back(kind == 0 ? RawTga(i) : kind == 1 ? RunLengthTga(i) : Jpeg(i));
        }
    }
    return files[kind];
}

void DecodeOrvan(benchmark::State& state) {
    const auto& files = Files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < DECODES; i++) {
            const std::vector<uint8_t>& f = files[static_cast<size_t>(i % PICTURES)];
            int w = 0;
            int h = 0;
            // Raw and run-length files go through the same TGA call, so only the file's header
            // tells them apart.
            uint8_t* pixels = state.range(0) == 2 ? R_DecodeJPG(f.data(), static_cast<int>(f.size()), &w, &h)
                                                  : R_DecodeTGA(f.data(), static_cast<int>(f.size()), &w, &h);
            benchmark::DoNotOptimize(pixels);
            R_StaticRelease(pixels);
        }
    }
}
BENCHMARK(DecodeOrvan)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"raw0_rle1_jpeg2"})->Unit(benchmark::kMillisecond);

void DecodeStbImage(benchmark::State& state) {
    const auto& files = Files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < DECODES; i++) {
            const std::vector<uint8_t>& f = files[static_cast<size_t>(i % PICTURES)];
            int w = 0;
            int h = 0;
            int n = 0;
            // The final 4 asks for four channels whatever the file holds, so the 24-bit TGA and
            // the JPEG are expanded too; n receives the file's own channel count.
            stbi_uc* pixels = stbi_load_from_memory(f.data(), static_cast<int>(f.size()), &w, &h, &n, 4);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
}
BENCHMARK(DecodeStbImage)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"raw0_rle1_jpeg2"})->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& BigPicture() {
    static std::vector<uint8_t> pixels;
    if (pixels.empty()) {
        pixels.resize(2048u * 2048u * 4u);
        // Multiplying and keeping bits 24 to 31 gives noise-like but repeatable bytes: index 1
        // yields 158, index 2 yields 60.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    return pixels;
}

void MipMapOrvan(benchmark::State& state) {
    const std::vector<uint8_t>& in = BigPicture();
    for (auto _ : state) {
        uint8_t* out = R_MipMap(in.data(), 2048, 2048, false);
        benchmark::DoNotOptimize(out);
        R_StaticRelease(out);
    }
}
BENCHMARK(MipMapOrvan)->Unit(benchmark::kMillisecond);

void ResampleOrvan(benchmark::State& state) {
    const std::vector<uint8_t>& in = BigPicture();
    for (auto _ : state) {
        // The width is halved but the height quartered, so the two axes are reduced by different
        // factors.
        uint8_t* out = R_Resample4Tap(in.data(), 2048, 2048, 1024, 512);
        benchmark::DoNotOptimize(out);
        R_StaticRelease(out);
    }
}
BENCHMARK(ResampleOrvan)->Unit(benchmark::kMillisecond);

// stb's box filter to half size is the mip-map's peer; its default filter the resampler's.
void MipMapStbResize(benchmark::State& state) {
    const std::vector<uint8_t>& in = BigPicture();
    std::vector<uint8_t> out(1024u * 1024u * 4u);
    for (auto _ : state) {
        // A stride of 0 means tightly packed rows. Channel 3 is named as alpha, so colours are
        // weighted by it, and the linear colour space averages the bytes without an sRGB
        // conversion. The output vector is allocated once, outside the timing.
        stbir_resize_uint8_generic(in.data(), 2048, 2048, 0, out.data(), 1024, 1024, 0, 4, 3, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(MipMapStbResize)->Unit(benchmark::kMillisecond);

void ResampleStbResize(benchmark::State& state) {
    const std::vector<uint8_t>& in = BigPicture();
    std::vector<uint8_t> out(1024u * 512u * 4u);
    for (auto _ : state) {
        // This short form names no alpha channel, so all four channels are filtered alike.
        stbir_resize_uint8(in.data(), 2048, 2048, 0, out.data(), 1024, 512, 0, 4);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ResampleStbResize)->Unit(benchmark::kMillisecond);

constexpr int NAMES = 10000;

std::string ImageName(int i) {
    return "textures/bench/set" + std::to_string(i % 37) + "/image_" + std::to_string(i) + ".tga";
}

void LookupOrvan(benchmark::State& state) {
    hxLib::commonService = &TestCommon();
    auto manager = std::make_unique<hxImageManagerLocal>();
    // Names are registered without their last four characters, ".tga", but asked for with them, so
    // a lookup has to match the two forms.
    for (int i = 0; i < NAMES; i++) manager->AllocImage(ImageName(i).substr(0, ImageName(i).size() - 4).c_str());
    std::vector<std::string> asked;
    // 7919 shares no factor with 10,000, so each name is asked for exactly once, in a scattered
    // order: 0, 7919, 5838, 3757 and so on. The largest product, about 79 million, fits an int.
    for (int i = 0; i < NAMES; i++) asked.push_back(ImageName((i * 7919) % NAMES));
    for (auto _ : state) {
        for (const std::string& name : asked) benchmark::DoNotOptimize(manager->LookupImage(name.c_str()));
    }
    manager->Shutdown();
}
BENCHMARK(LookupOrvan)->Unit(benchmark::kMillisecond);

// The peer normalises each asked name as the manager does (no ".tga", forward slashes, lower
// case) and looks it up.
void LookupUnorderedMap(benchmark::State& state) {
    auto normalise = [](std::string name) {
        const size_t ext = name.find(".tga");
        if (ext != std::string::npos) name.erase(ext, 4);
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    std::unordered_map<std::string, int> table;
    for (int i = 0; i < NAMES; i++) table.emplace(normalise(ImageName(i)), i);
    std::vector<std::string> asked;
    for (int i = 0; i < NAMES; i++) asked.push_back(ImageName((i * 7919) % NAMES));
    for (auto _ : state) {
        // Normalising happens inside the timed loop, so the peer also pays for the string copy and
        // the case folding on each lookup.
        for (const std::string& name : asked) benchmark::DoNotOptimize(table.find(normalise(name)));
    }
}
BENCHMARK(LookupUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace
