// Restores an actor's record from a valid prefix followed by arbitrary bytes: every count is
// checked against the bytes left, every object index against the list, and nothing is linked
// into the actor's lists unless the whole record was read.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxActor* actor = nullptr;
    static std::vector<uint8_t> record;
    if (actor == nullptr) {
        // The game's errors reach the engine through its common object: here they throw.
        common = &TestCommon();
        hxEvent::Init();
        hxClass::Init();
        actor = static_cast<hxActor*>(hxClass::CreateInstanceByName("hxActor"));
        hxFile_Memory out;
        {
            hxSaveGame save(&out);
            save.AddObject(actor);
            actor->Save(&save);
            const auto* bytes = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
            record.assign(bytes, bytes + out.Length());
        }
    }
    if (size == 0) return 0;
    // The first byte says how much of the valid record comes before the input's own bytes.
    const size_t prefix = std::min(record.size(), static_cast<size_t>(data[0]) * 4);
    std::vector<uint8_t> input(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(prefix));
    input.insert(input.end(), data + 1, data + size);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()));
    hxRestoreGame restore(&file);
    restore.AddObject(actor);
    try {
        actor->Restore(&restore);
    } catch (const hxException&) {
    }
    actor->enemyList.Clear();
    hxEvent::ClearEventList();
    return 0;
}
