// Arbitrary bytes as "banlist.txt": the reader checks every string length against what remains
// of the file, skips damaged entries and keeps GUIDs to 11 characters.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 20) return 0;
    TestFileSystem().Clear();
    TestFileSystem().Put("banlist.txt", std::string(reinterpret_cast<const char*>(data), size));
    gameLocal.FreeBanList();
    const int count = gameLocal.GetNumBans();
    if (!gameLocal.banListLoaded || TestFileSystem().openFiles != 0) std::abort();
    // Nothing is made up: each entry takes at least its two lengths and an 11-character GUID.
    if (size_t(count) * 19 > size) std::abort();
    for (int i = 0; i < count; i++) {
        const auto* entry = gameLocal.GetBanEntry(i);
        if (entry == nullptr || entry->guid.Length() != 11) std::abort();
    }
    // What was read writes back as it was kept.
    gameLocal.banListChanged = true;
    gameLocal.SaveBanList();
    gameLocal.FreeBanList();
    if (gameLocal.GetNumBans() != count) std::abort();
    gameLocal.FreeBanList();
    return 0;
}
