// Restores the event queue from arbitrary bytes as a save game holds it: every count, name, size
// and object index is checked before use, and whatever is restored can be serviced and cleared.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzTarget : public hxClass {
    HX_CLASS_PROTOTYPE(FuzzTarget)

public:
    void Take(int, float, const char*, const hxTrace*, const hxVec3*, hxEntity*) {}
    // The one target outlives every input.
    void Stay() {}
};

const hxEventDef EV_FuzzAll("fuzzAll", "dfstvE");

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxClass, FuzzTarget)
HX_EVENT(EV_FuzzAll, FuzzTarget::Take)
HX_EVENT(EV_Remove, FuzzTarget::Stay)
HX_EVENT(EV_SafeRemove, FuzzTarget::Stay)
HX_END_CLASS

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static FuzzTarget* target = nullptr;
    if (target == nullptr) {
        // The game's errors reach the engine through its common object: here they throw.
        common = &TestCommon();
        hxEvent::Init();
        hxClass::Init();
        target = static_cast<FuzzTarget*>(hxClass::CreateInstanceByName("FuzzTarget"));
    }
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxRestoreGame restore(&file);
    restore.AddObject(target);
    try {
        hxEvent::Restore(&restore);
        gameLocal.gameTime = 0x7fffffff;
        hxEvent::ServiceEvents();
    } catch (const hxException&) {
    }
    hxEvent::ClearEventList();
    return 0;
}
