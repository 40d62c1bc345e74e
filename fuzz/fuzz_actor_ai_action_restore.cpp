// Restores an AI's combat action from a valid record's prefix followed by arbitrary bytes: the
// anim count is bounded before the list is sized, and a short file ends the restore cleanly.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AICombatAction.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static std::vector<uint8_t> record;
    if (record.empty()) {
        common = &TestCommon();
        hxEvent::Init();
        hxClass::Init();
        wzAICombatAction action;
        action.anims.Append("fire");
        action.anims.Append("swing");
        action.state = "Torso_Action";
        hxFile_Memory out;
        {
            hxSaveGame save(&out);
            action.Save(&save);
            const auto* bytes = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
            record.assign(bytes, bytes + out.Length());
        }
    }
    if (size == 0) return 0;
    const size_t prefix = std::min(record.size(), static_cast<size_t>(data[0]));
    std::vector<uint8_t> input(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(prefix));
    input.insert(input.end(), data + 1, data + size);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()));
    hxRestoreGame restore(&file);
    wzAICombatAction action;
    try {
        action.Restore(&restore);
    } catch (const hxException&) {
    }
    // Each saved name takes at least its four-byte length: a restore holds no more than fit.
    if (static_cast<size_t>(action.anims.Num()) > input.size() / 4) __builtin_trap();
    return 0;
}
