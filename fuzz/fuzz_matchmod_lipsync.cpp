// Arbitrary viseme files and phoneme strings: the input up to its first NUL is the viseme file,
// the rest the phoneme string a phrase reads to its end. The sets hold no more entries than the
// file had room for, and a phrase always ends within as many advances as its string has characters.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/anim/LipSync.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 16) return 0;
    hxLib::fileService = &TestFileSystem();
    TestFileSystem().Clear();
    const auto* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const size_t fileLength = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : size;
    const std::string file(text, fileLength);
    const std::string phonemes = fileLength < size ? std::string(text + fileLength + 1, size - fileLength - 1) : "";
    TestFileSystem().Put("lipsync/fuzz.viseme", file);

    lipSyncData.CreateTables();
    try {
        FAS_LoadVisemes("fuzz");
    } catch (const hxException&) {
    }
    for (int set = 0; set < 3; set++) {
        // Every frame the sets hold could only have come from the file.
        if (lipSyncData.FrameSet(set).Num() > int(fileLength)) std::abort();
    }
    try {
        wzLipSyncPhrase phrase(phonemes.c_str(), "fuzz", 0);
        bool ended = false;
        // Each advance with a phoneme still due reads at least one token of the string.
        for (size_t step = 0; step <= phonemes.size() + 1 && !ended; step++) {
            phrase.AdvanceTo(phrase.cursorTime);
            if ((phrase.events & ~0xf) != 0) std::abort();
            // A blend time is the file's times the bias, kept inside the clamp.
            if (phrase.blendTime > 1000000000 || phrase.blendTime < -1000000000) std::abort();
            ended = (phrase.events & LIPSYNC_END) != 0;
        }
        if (!ended) std::abort();
    } catch (const hxException&) {
    }
    FAS_Shutdown();
    lipSyncData.FreeTables();
    return 0;
}
