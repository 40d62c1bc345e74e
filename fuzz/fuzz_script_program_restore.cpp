// Restores the script program's save-game block from arbitrary bytes over a program with a map
// script to list: names, positions and counts are checked before the program or its global
// area is touched, and the program goes back to its start-up state after every input.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        started = true;
        FuzzStartScripts("");
        TestFileSystem().Put("scripts/main.script", "float kept = 3; string text = \"start\";\n");
        TestFileSystem().Put("maps/fuzz.script", "float added; void main() { added = kept + 1; }\n");
        try {
            gameLocal.program.Startup("scripts/main.script");
        } catch (const hxException&) {
        }
    }
    int32_t counts[5];
    std::memcpy(counts, gameLocal.program.startupCounts, sizeof(counts));
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        hxRestoreGame restore(&file);
        try {
            gameLocal.program.Restore(&restore);
        } catch (const hxException&) {
        }
    }
    std::memcpy(gameLocal.program.startupCounts, counts, sizeof(counts));
    gameLocal.program.Restart();
    hxEvent::ClearEventList();
    return 0;
}
