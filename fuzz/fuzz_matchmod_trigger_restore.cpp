// Arbitrary bytes into the save levels of the triggers, the player start, the force field and
// the damagable object, and into the player start's two event payloads: the first byte picks
// the class, the rest is the record. Counts the rest cannot hold are refused, the restored
// object runs its calls and goes again without a crash.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Damagable.h"
#include "matchmod/mapents/ForceField.h"
#include "matchmod/mapents/PlayerStart.h"
#include "matchmod/mapents/Trigger.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

template <typename T, typename Level>
void RestoreLevel(hxRestoreGame& restore, Level level) {
    auto* object = new T;
    FuzzStep([&] { (object->*level)(&restore); });
    delete object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 16) return 0;
    TestCommon().Clear();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    switch (data[0] % 11) {
        case 0: {
            auto* trigger = new hxTrigger;
            FuzzStep([&] { trigger->hxTrigger::Restore(&restore); });
            if (trigger->scriptFunctions.Num() < 0 || trigger->scriptFunctions.Num() > static_cast<int>(size)) {
                std::abort();
            }
            FuzzStep([&] { trigger->CallScript(nullptr); });
            delete trigger;
            break;
        }
        case 1: RestoreLevel<hxTrigger_Multi>(restore, &hxTrigger_Multi::Restore); break;
        case 2: RestoreLevel<hxTrigger_EntityName>(restore, &hxTrigger_EntityName::Restore); break;
        case 3: RestoreLevel<hxTrigger_Timer>(restore, &hxTrigger_Timer::Restore); break;
        case 4: RestoreLevel<hxTrigger_Count>(restore, &hxTrigger_Count::Restore); break;
        case 5: RestoreLevel<hxTrigger_Hurt>(restore, &hxTrigger_Hurt::Restore); break;
        case 6: RestoreLevel<hxTrigger_Touch>(restore, &hxTrigger_Touch::Restore); break;
        case 7: RestoreLevel<hxPlayerStart>(restore, &hxPlayerStart::Restore); break;
        case 8: RestoreLevel<hxForceField>(restore, &hxForceField::Restore); break;
        case 9: RestoreLevel<hxDamagable>(restore, &hxDamagable::Restore); break;
        default: {
            std::vector<uint8_t> buffer(size);
            hxBitMsg msg;
            msg.Init(buffer.data(), static_cast<int32_t>(buffer.size()));
            msg.WriteData(data + 1, static_cast<int32_t>(size - 1));
            msg.BeginReading();
            int number = -1;
            hxVec3 point;
            if (hxPlayerStart::ReadTeleportPlayer(msg, number, point)) {
                if (number < 0 || number >= MAX_GENTITIES) std::abort();
                if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) std::abort();
            }
            break;
        }
    }
    return 0;
}
