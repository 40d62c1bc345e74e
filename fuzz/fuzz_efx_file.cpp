// Arbitrary bytes as a level's reverb file: read, every effect looked up by index and by name.
// A syntax problem is the lexer's error, thrown as the engine's exception.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "sound/EFXFile.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    fs.Put("efxs/fuzz.efx", std::string(reinterpret_cast<const char*>(data), size));
    hxEFXFile efx;
    try {
        efx.LoadFile("efxs/fuzz.efx");
    } catch (const hxException&) {
    }
    for (int i = 0; i < efx.Num(); ++i) {
        hxSoundEffect* effect = nullptr;
        if (!efx.GetEffect(i, &effect) || effect == nullptr) __builtin_trap();
        hxSoundEffect* found = nullptr;
        int index = -1;
        if (!efx.FindEffect(effect->name, &found, &index) || index > i) __builtin_trap();
        if (effect->data == nullptr || effect->dataSize != 112) __builtin_trap();
    }
    fs.Clear();
    return 0;
}
