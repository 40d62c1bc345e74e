// Arbitrary text as an image program over two small source images: any nesting, keyword or
// number must evaluate without a crash, and pixels handed back must be as large as announced.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string SmallTga(int width, int height) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = static_cast<char>(width);
    file[14] = static_cast<char>(height);
    file[16] = 32;
    file[17] = 0x20;
    for (int i = 0; i < width * height * 4; i++) file += static_cast<char>(i * 37);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > 4096) return 0;
    static const bool made = [] {
        TestFileSystem().Put("textures/a.tga", SmallTga(8, 4));
        TestFileSystem().Put("textures/b.tga", SmallTga(3, 5));
        return true;
    }();
    (void)made;
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    uint32_t stamp = 0;
    int depth = 2;
    try {
        R_RunImageProgram(text.c_str(), &pixels, &w, &h, &stamp, &depth);
    } catch (const hxException&) {
    }
    if (pixels != nullptr) {
        if (w < 1 || h < 1) __builtin_trap();
        volatile uint8_t last = pixels[static_cast<size_t>(w) * h * 4 - 1];
        (void)last;
        R_StaticRelease(pixels);
    }
    return 0;
}
