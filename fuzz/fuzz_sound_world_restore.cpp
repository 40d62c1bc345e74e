// Arbitrary bytes as a save game's sound world and as a demo's sound records: read into the one
// sound system, every mismatch an error thrown as the engine's exception.
#include "baselib/Exception.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "sound/SoundSystemLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    hxSoundSystemLocal& world = soundSystemLocal;
    if (!started) {
        world.forcedSoundTime = 100000;
        world.Init();
        started = true;
    }
    world.isInitialized = true;
    world.pauseTime = -1;
    TestCommon().Clear();
    hxFile_Memory save("fuzz");
    save.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        world.ReadFromSaveGame(1, &save);
    } catch (const hxException&) {
    }
    world.pauseTime = -1;

    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    hxDemoFile out;
    if (out.OpenForWriting("demos/fuzz.demo")) {
        out.Write(data, static_cast<int>(size));
        out.Close();
        hxDemoFile in;
        if (in.OpenForReading("demos/fuzz.demo")) {
            try {
                // Bounded: each command reads at least its byte.
                for (size_t i = 0; i <= size; ++i) world.ProcessDemoCommand(1, &in);
            } catch (const hxException&) {
            }
            in.Close();
        }
    }
    world.ClearSoundWorld();
    fs.Clear();
    return 0;
}
