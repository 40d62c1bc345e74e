// Arbitrary GUI command text run by one entity on another, as a GUI file hands it over: every
// command word with missing, extra or odd arguments. Nothing crashes, nothing reaches the
// console, and what the text made or posted is cleared again.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/script/Event.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

hxEntity* Named(const char* name, const char* target) {
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("name", name);
    if (target != nullptr) gameLocal.spawnArgs.Set("target", target);
    hxEntity* entity = new hxStaticEntity;
    if (!FuzzStep([&] { entity->CallSpawn(); })) {
        delete entity;
        return nullptr;
    }
    return entity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    TestCommon().Clear();
    if (gameLocal.clipWorlds.Num() == 0) {
        gameLocal.AddClipWorld(0);
        std::atexit([] { gameLocal.RemoveAllClipWorlds(); });
    }
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.newFrame = true;

    const std::string text(reinterpret_cast<const char*>(data), size);
    hxEntity* door = Named("door1", nullptr);
    hxEntity* user = Named("user", nullptr);
    hxEntity* panel = Named("panel", "door1");
    if (door != nullptr && user != nullptr && panel != nullptr) {
        FuzzStep([&] { panel->ResolveTargets(); });
        FuzzStep([&] { user->HandleGuiCommands(panel, text.c_str()); });
    }
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    for (hxEntity* entity : {panel, user, door}) {
        if (entity != nullptr) FuzzStep([&] { delete entity; });
    }
    while (wzClientEntity* made = gameLocal.clientSpawnedEntities.First()) delete made;
    gameLocal.spawnArgs.Clear();
    return 0;
}
