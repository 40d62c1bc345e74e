// Arbitrary bytes as a TGA file through the image loader, with and without power-of-two rounding;
// a damaged header is the error that ends the map, caught here as the session catches it.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 22)) return 0;
    TestFileSystem().Put("textures/fuzz.tga", std::string(reinterpret_cast<const char*>(data), size));
    for (bool round : {false, true}) {
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        try {
            R_LoadImagePixels("textures/fuzz.tga", &pixels, &w, &h, nullptr, round);
        } catch (const hxException&) {
        }
        if (pixels != nullptr) {
            if (w < 1 || h < 1 || w > 16384 || h > 16384) __builtin_trap();
            volatile uint8_t last = pixels[static_cast<size_t>(w) * h * 4 - 1];
            (void)last;
            R_StaticRelease(pixels);
        }
    }
    return 0;
}
