// Arbitrary spawn dictionaries through an entity's spawn and teardown: two entities of a class the
// first byte picks spawn from the pairs (the second under its own name, so that it may bind to
// the first), their posted events run, one frame of thinking passes, and both are deleted in the
// order the first byte picks. A bad key may end the map; nothing crashes, nothing stays in the
// entity tables or the active list, and nothing leaks.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const kClasses[] = {"hxStaticEntity", "hxPlayerStart", "hxLocationEntity", "hxPlayer",
                                "hxAFEntity_Base", "hxActor",       "wzGravityArea_Static", "hxEntity"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size == 0) return 0;
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    gameLocal.gameState = GAMESTATE_ACTIVE;

    const uint8_t choice = data[0];
    const hxClassType* type = hxClass::GetClass(kClasses[choice % (sizeof(kClasses) / sizeof(kClasses[0]))]);
    hxDict args;
    FuzzReadPairs(data + 1, size - 1, args);

    hxEntity* first = FuzzSpawnEntity(*type, args);
    hxDict second(args);
    second.Set("name", "fuzz_second");
    if (first != nullptr && first->NameText()[0] != '\0') second.Set("bind", first->NameText());
    hxEntity* other = FuzzSpawnEntity(*type, second);

    FuzzStep([] { hxEvent::ServiceEvents(); });
    FuzzThinkOneFrame();

    const hxEntityHandle firstHandle(first);
    const hxEntityHandle otherHandle(other);
    FuzzDeleteBoth(firstHandle, otherHandle, (choice & 0x80) != 0);
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    hxThread::Restart();

    // What spawned is gone from every table and list.
    if (gameLocal.spawnedEntities.First() != nullptr || gameLocal.activeEntities.First() != nullptr) __builtin_trap();
    gameLocal.numEntitiesToDeactivate = 0;
    // The clip world goes with the input: nothing it holds outlives the run.
    gameLocal.RemoveAllClipWorlds();
    return 0;
}
