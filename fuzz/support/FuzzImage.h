// Arbitrary bytes as an image file through the image loader, with and without power-of-two
// rounding: a damaged file gives no pixels or the error that ends the map (caught here as the
// session catches it); pixels that come back are as large as the size they claim.
#pragma once
#include "baselib/Exception.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline void FuzzLoadImageFile(const char* name, const uint8_t* data, size_t size) {
    TestFileSystem().Put(name, std::string(reinterpret_cast<const char*>(data), size));
    for (bool round : {false, true}) {
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        try {
            R_LoadImagePixels(name, &pixels, &w, &h, nullptr, round);
        } catch (const hxException&) {
        }
        if (pixels != nullptr) {
            if (w < 1 || h < 1 || w > 16384 || h > 16384) __builtin_trap();
            volatile uint8_t last = pixels[static_cast<size_t>(w) * h * 4 - 1];
            (void)last;
            R_StaticRelease(pixels);
        }
    }
}
