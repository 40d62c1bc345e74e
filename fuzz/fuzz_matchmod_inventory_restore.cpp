// The inventory's save record over arbitrary bytes: every list count is checked against what
// remains before anything is made for it, and a damaged record ends in a game error with the
// inventory left whole, so it saves again and frees what it holds.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Inventory.h"
#include "matchmod/game/SaveGame.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        // The game's errors reach the engine through its common object: here they throw.
        common = &TestCommon();
        started = true;
    }
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxInventory inventory;
    {
        hxRestoreGame restore(&file);
        try {
            inventory.Restore(&restore);
        } catch (const hxException&) {
        }
    }
    // Whatever came back is a usable inventory.
    (void)inventory.ShotsAvailable(1, 1);
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        inventory.Save(&save);
    }
    inventory.Clear();
    return 0;
}
