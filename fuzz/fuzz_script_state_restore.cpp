// Restores a state thread from arbitrary bytes as a save game holds it, over an owner with a few
// state functions, then runs it for some frames: counts are checked before entries are made,
// names that the owner lacks are refused, and stages, delays and run-away loops stay bounded.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/StateThread.h"

#include <cstddef>
#include <cstdint>

namespace {
wzStateThread* running = nullptr;
}  // namespace

// States whose answers follow their parameters, so the input steers stages, delays and posts.
class FuzzStateOwner : public hxClass {
    HX_CLASS_PROTOTYPE(FuzzStateOwner)

public:
    int State_Stage(const hxStateParms& p) { return p.stage < 3 ? SRESULT_STAGE(p.stage + 1) : p.blendFrames & 7; }
    int State_Delay(const hxStateParms& p) { return SRESULT_DELAY(p.blendFrames & 255) * (p.stage == 0); }
    int State_Post(const hxStateParms& p) {
        if (running != nullptr && (p.blendFrames & 1) != 0) running->PostState("Stage", p.blendFrames >> 1);
        if (running != nullptr && (p.blendFrames & 2) != 0) running->InterruptState("Delay", p.blendFrames >> 2);
        return p.blendFrames & 4 ? SRESULT_DONE_WAIT : SRESULT_DONE;
    }
};

const hxStateCallback fuzzStateOwnerStates[] = {
    {"Stage", static_cast<hxStateFunc>(&FuzzStateOwner::State_Stage)},
    {"Delay", static_cast<hxStateFunc>(&FuzzStateOwner::State_Delay)},
    {"Post", static_cast<hxStateFunc>(&FuzzStateOwner::State_Post)},
    {nullptr, nullptr},
};
HX_CLASS_TYPE(hxClass, FuzzStateOwner, nullptr, fuzzStateOwnerStates)
HX_CLASS_CREATE(FuzzStateOwner)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    static FuzzStateOwner* owner = new FuzzStateOwner;
    gameLocal.gameTime = 1000;
    wzStateThread thread;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxRestoreGame restore(&file);
    try {
        thread.Restore(&restore, owner);
        if (!restore.Failed()) {
            running = &thread;
            for (int frame = 0; frame < 8; frame++) {
                thread.Execute();
                gameLocal.gameTime += 100;
            }
        }
    } catch (const hxException&) {
    }
    running = nullptr;
    thread.Clear(true);
    TestFileSystem().Clear();
    return 0;
}
