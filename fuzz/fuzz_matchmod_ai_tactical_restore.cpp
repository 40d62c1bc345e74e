// Arbitrary bytes into the save levels of the tactical AI and the AI trigger: the first byte picks
// the class, the rest is the record. A posture outside the table and handle counts the rest
// cannot hold are refused; the restored trigger runs its check and goes again without a crash.
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AITactical.h"
#include "matchmod/ai/AITrigger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 16) return 0;
    TestCommon().Clear();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    if (data[0] % 2 == 0) {
        auto* ai = new wzAITactical;
        const bool refused = !FuzzStep([&] { ai->wzAITactical::Restore(&restore); });
        if (!refused && !restore.Failed()) {
            if (ai->postureCurrent < 0 || ai->postureCurrent >= AIPOSTURE_MAX || ai->postureIdeal < 0 ||
                ai->postureIdeal >= AIPOSTURE_MAX || ai->forcePosture < -1 || ai->forcePosture >= AIPOSTURE_MAX) {
                std::abort();
            }
            FuzzStep([&] { ai->UpdatePosture(); });
        }
        delete ai;
    } else {
        auto* trigger = new wzAITrigger;
        FuzzStep([&] { trigger->wzAITrigger::Restore(&restore); });
        if (trigger->ais.Num() < 0 || trigger->ais.Num() > static_cast<int>(size) || trigger->spawners.Num() < 0 ||
            trigger->spawners.Num() > static_cast<int>(size)) {
            std::abort();
        }
        FuzzStep([&] { trigger->CheckGroup(); });
        delete trigger;
    }
    return 0;
}
