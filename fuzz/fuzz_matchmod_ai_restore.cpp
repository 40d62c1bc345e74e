// Arbitrary bytes into the AI's save level and the medic's: the first byte picks the level, the
// rest is the record. Counts past the end, look joints the model lacks and kinds outside their
// tables are refused; a refused AI is never left linked in the registry.
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIMedic.h"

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
    auto* medic = new wzAIMedic;
    if (data[0] % 2 == 0) {
        FuzzStep([&] { medic->hxAI::Restore(&restore); });
        // Without a model no look joint can be kept, and no list outgrows the input.
        if (medic->lookJoints.Num() != medic->lookJointAngles.Num() || medic->lookJoints.Num() > 0 ||
            medic->attackOffsets.Num() < 0 || medic->attackOffsets.Num() > static_cast<int>(size)) {
            std::abort();
        }
        if (medic->registryNode.InList()) std::abort();
        if (!restore.Failed() && (medic->talkState < 0 || medic->talkState >= NUM_TALKSTATES ||
                                  medic->combat.tacticalCurrent < 0 || medic->combat.tacticalCurrent >= AITACTICAL_MAX)) {
            std::abort();
        }
    } else {
        FuzzStep([&] { medic->wzAIMedic::Restore(&restore); });
        if (!restore.Failed() && medic->healAmt != 200) std::abort();
    }
    delete medic;
    return 0;
}
