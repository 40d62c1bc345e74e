// Arbitrary "g_friendsList" text through the browser's friends operations: counting, reading
// entries and GUIDs, a friends scan, removing, updating and adding. A malformed text may be
// dumped and cleared; an add that succeeds grows the text by exactly one entry.
#include "baselib/Exception.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/async/ServerBrowser.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SilentScanQueries.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// The browser is built on the first call and kept for the whole run, so each input starts by
// overwriting the list's cvar. Exceptions are accepted; a broken length or count aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxSilentScanQueries silent;
    static wzServerScan* browser = [] {
        hxRealCVars::Start();
        fileSystem = &TestFileSystem();
        auto* made = new wzServerScan;
        made->queries = &silent;
        serverScan = made;
        return made;
    }();
    if (size > 20000) return 0;
    // The text stops at the first zero byte, because the cvar takes a C string.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    try {
        cvarSystem->SetCVarString("g_friendsList", text.c_str());
        const int count = browser->FriendCount();
        // The cap of 200 bounds the work for a long list, and the first entry that cannot be read
        // ends the loop.
        for (int i = 0; i < count && i < 200; i++) {
            wzFriend one;
            if (!browser->GetFriendFromFriendsList(i, one)) break;
            if (std::strlen(one.guid) > size_t(FRIEND_GUID_LENGTH)) std::abort();
        }
        // The reads above may have cleared a malformed text, so it is set again to let the scan
        // start from what was counted.
        cvarSystem->SetCVarString("g_friendsList", text.c_str());
        browser->StartFriendsScan();
        if (browser->NumFriends() > count) std::abort();
        char guid[FRIEND_GUID_LENGTH + 1];
        // Entry 0 is asked for even when the list is empty.
        browser->GetFriendGUID(0, guid);

        cvarSystem->SetCVarString("g_friendsList", text.c_str());
        const std::string probe = text.substr(0, FRIEND_GUID_LENGTH);
        browser->RemoveFromFriendsList(probe.c_str());
        // The min keeps substr from throwing out_of_range on a text shorter than 11 bytes.
        browser->UpdateFriend(probe.c_str(), text.substr(std::min(text.size(), size_t(11)), 70).c_str(), "clan");
        // Measured after the removal and the update, since either may change the text's length.
        const size_t before = std::strlen(cvarSystem->GetCVarString("g_friendsList"));
        const std::string name = text.substr(0, 80);
        // A refused add skips the length check. A successful one must add the same fixed length
        // whether the name is empty or 80 bytes long.
        if (browser->AddToFriendsList("GUIDfuzzed0", name.c_str(), name.c_str()) &&
            std::strlen(cvarSystem->GetCVarString("g_friendsList")) != before + FRIEND_ENTRY_LENGTH) {
            std::abort();
        }
    } catch (const hxException&) {
    }
    // Reached after an exception too, so files left by one input do not pile up for the next.
    TestFileSystem().files.clear();
    return 0;
}
