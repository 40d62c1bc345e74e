// Arbitrary bytes into the save levels of the influence, field-of-view, fade and tip targets: the
// first byte picks the class, the rest is the record. Counts the rest cannot hold are refused,
// the restored target runs a frame and goes again without a crash.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/TargetFade.h"
#include "matchmod/mapents/TargetHud.h"
#include "matchmod/mapents/TargetInfluence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename T>
void RestoreAndRun(hxRestoreGame& restore, bool think) {
    auto* target = new T;
    FuzzStep([&] { target->T::Restore(&restore); });
    if (think) {
        target->thinkFlags |= TH_THINK;
        FuzzStep([&] { target->FrameUpdate(); });
    }
    delete target;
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
    switch (data[0] % 4) {
        case 0: {
            auto* influence = new hxTarget_SetInfluence;
            FuzzStep([&] { influence->hxTarget_SetInfluence::Restore(&restore); });
            // Each list holds no more numbers than the bytes could carry.
            const int limit = static_cast<int>(size / 4);
            if (influence->influencedLights.Num() > limit || influence->influencedGuis.Num() > limit ||
                influence->influencedSounds.Num() > limit || influence->influencedStatics.Num() > limit) {
                std::abort();
            }
            influence->thinkFlags |= TH_THINK;
            FuzzStep([&] { influence->FrameUpdate(); });
            delete influence;
            break;
        }
        case 1: RestoreAndRun<hxTarget_SetFov>(restore, true); break;
        case 2: RestoreAndRun<hxTarget_FadeEntity>(restore, true); break;
        default: RestoreAndRun<hxTarget_Tip>(restore, false); break;
    }
    return 0;
}
