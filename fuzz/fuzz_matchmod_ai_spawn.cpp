// Arbitrary spawn dictionaries through the AI classes' spawn and teardown: two entities of a class
// the first byte picks (AI characters, their helpers, tethers and triggers) spawn from the pairs,
// their posted events run, one frame of thinking passes with the AIs' joint driver run once more,
// and both are deleted in the order the first byte picks. A bad key may end the map; nothing
// crashes, nothing stays in the entity tables, the active list or the AI registry's teams.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIHelper.h"
#include "matchmod/ai/AIMedic.h"
#include "matchmod/ai/AITactical.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/ai/AITrigger.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Named through their type records, so that the linker keeps each class's registration.
const hxClassType* const kClasses[] = {
    &hxAI::Type,          &wzAITactical::Type,      &wzAIMedic::Type,        &wzAIHelper::Type,
    &wzAICombatHelper::Type, &wzAITether::Type,     &wzAITetherBehind::Type, &wzAITetherRadius::Type,
    &wzAITetherClear::Type,  &wzAIAvoid::Type,      &wzAIBecomePassive::Type, &wzAIBecomeAggressive::Type,
    &wzAITrigger::Type};
constexpr size_t kNumClasses = sizeof(kClasses) / sizeof(kClasses[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size == 0) return 0;
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.frameMsec = 16;

    const uint8_t choice = data[0];
    const hxClassType* type = kClasses[(choice & 0x7f) % kNumClasses];
    hxDict args;
    FuzzReadPairs(data + 1, size - 1, args);

    hxEntity* first = FuzzSpawnEntity(*type, args);
    hxDict second(args);
    second.Set("name", "fuzz_second");
    hxEntity* other = FuzzSpawnEntity(*type, second);
    const hxEntityHandle firstHandle(first);
    const hxEntityHandle otherHandle(other);

    FuzzStep([] { hxEvent::ServiceEvents(); });
    FuzzThinkOneFrame();
    for (const hxEntityHandle* handle : {&firstHandle, &otherHandle}) {
        hxEntity* entity = handle->GetEntity();
        if (entity != nullptr && entity->IsType(hxAI::Type)) {
            FuzzStep([&] { static_cast<hxAI*>(entity)->DriveJointControllers(); });
        }
    }

    FuzzDeleteBoth(firstHandle, otherHandle, (choice & 0x80) != 0);
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    hxThread::Restart();

    // What spawned is gone from every table and list.
    if (gameLocal.spawnedEntities.First() != nullptr || gameLocal.activeEntities.First() != nullptr) __builtin_trap();
    for (int t = 0; t < 2; t++) {
        if (aiRegistry.FirstOfTeam(t) != nullptr) __builtin_trap();
    }
    gameLocal.numEntitiesToDeactivate = 0;
    aiRegistry.Clear();
    // The clip world goes with the input: nothing it holds outlives the run.
    gameLocal.RemoveAllClipWorlds();
    return 0;
}
