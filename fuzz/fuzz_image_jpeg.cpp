// Arbitrary bytes as a JPEG file through the image loader, with and without power-of-two rounding;
// libjpeg's errors come back as no pixels, never as a jump out of the loader.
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
    TestFileSystem().Put("textures/fuzz.jpg", std::string(reinterpret_cast<const char*>(data), size));
    for (bool round : {false, true}) {
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        try {
            R_LoadImagePixels("textures/fuzz.jpg", &pixels, &w, &h, nullptr, round);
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
