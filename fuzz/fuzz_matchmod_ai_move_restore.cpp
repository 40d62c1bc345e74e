// Restores an AI's movement record from a valid record's prefix followed by arbitrary bytes: every
// value that indexes a name table is checked, the corner count must be 48, and a short file ends
// the restore cleanly.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AIMoveState.h"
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
        hxAIMoveState move;
        move.command = MOVE_TO_COVER;
        move.numCorners = 3;
        hxFile_Memory out;
        {
            hxSaveGame save(&out);
            move.Save(&save);
            const auto* bytes = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
            record.assign(bytes, bytes + out.Length());
        }
    }
    if (size < 2) return 0;
    // The first two bytes choose how much of the valid record comes first.
    const size_t wanted = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    const size_t prefix = std::min(record.size(), wanted);
    std::vector<uint8_t> input(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(prefix));
    input.insert(input.end(), data + 2, data + size);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()));
    hxRestoreGame restore(&file);
    hxAIMoveState move;
    bool refused = false;
    try {
        move.Restore(&restore);
    } catch (const hxException&) {
        refused = true;
    }
    if (!refused && !restore.Failed()) {
        if (move.moveType < 0 || move.moveType >= NUM_MOVETYPES || move.command < 0 || move.command >= NUM_MOVE_COMMANDS ||
            move.status < 0 || move.status >= NUM_MOVE_STATUS || move.direction_current < 0 ||
            move.direction_current >= NUM_MOVEDIRS || move.direction_ideal < 0 || move.direction_ideal >= NUM_MOVEDIRS ||
            move.numCorners < 0 || move.numCorners > hxAIMoveState::MAX_CORNERS) {
            __builtin_trap();
        }
    }
    for (const hxAIMoveCorner& corner : move.corners) {
        if (corner.reach != nullptr) __builtin_trap();
    }
    return 0;
}
