// Arbitrary bytes as a ".hit" cache file and as the TGA and JPEG images a hit map is built from.
#include "framework/decl/DeclMatType.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 20)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    const int length = static_cast<int>(size);
    int w = 0;
    int h = 0;
    uint8_t* map = ReadHitMaterialFile(bytes.data(), length, &w, &h);
    if (map != nullptr && static_cast<int64_t>(w) * h != static_cast<int64_t>(length) - 8) __builtin_trap();
    delete[] map;
    for (int kind = 0; kind < 2; kind++) {
        uint8_t* pixels = kind == 0 ? R_DecodeTGA(bytes.data(), length, &w, &h) : R_DecodeJPG(bytes.data(), length, &w, &h);
        if (pixels != nullptr) {
            // every pixel is there to be read
            volatile uint8_t last = pixels[static_cast<size_t>(w) * h * 4 - 1];
            (void)last;
            R_StaticRelease(pixels);
        }
    }
    return 0;
}
