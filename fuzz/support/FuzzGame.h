// The game module on a map for fuzz targets: the engine's command and variable systems, a table
// of entity definitions and a recording network, set up once per process.
#pragma once
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstdlib>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

inline hxEntityDefDeclManager& FuzzDecls() {
    static hxEntityDefDeclManager decls;
    return decls;
}

inline hxRecordingNetworkSystem& FuzzNet() {
    static hxRecordingNetworkSystem net;
    return net;
}

// Installs the services and the game's classes; false when that was done already. The caller
// defines its entities in FuzzDecls() after the first call.
inline bool FuzzStartGame() {
    static bool started = false;
    if (started) return false;
    started = true;
    common = &TestCommon();
    // The engine's own command and variable systems, with the game's variables registered.
    cmdSystem->Init();
    cvarSystem->Init();
    hxLib::cvarService = cvarSystem;
    hxCVar::RegisterStaticVars();
    // The systems' records go at exit, before the leak check looks at what is left.
    std::atexit([] {
        // The match's menus keep pooled state texts until the GUI manager lets them go.
        uiManager->Shutdown();
        cvarSystem->Shutdown();
        cmdSystem->Shutdown();
    });
    fileSystem = &TestFileSystem();
    declManager = &FuzzDecls();
    networkSystem = &FuzzNet();
    collisionModelManager = nullptr;
    hxEvent::Init();
    hxClass::Init();
    // A player in play makes its two weapon entities from these.
    FuzzDecls().DefineEntity("player_viewweapon", {{"spawnclass", "wzViewWeapon"}});
    FuzzDecls().DefineEntity("player_animatedentity", {{"spawnclass", "hxAnimatedEntity"}});
    return true;
}

// A map error ends the step; what spawned stays for the shutdown to delete.
template <typename F>
bool FuzzStep(F&& step) {
    try {
        step();
        return true;
    } catch (const hxException&) {
        return false;
    }
}

// For targets of the script system alone: the test services, the given "scripts/defs.script"
// and the event and class tables.
inline void FuzzStartScripts(const char* defs) {
    common = &TestCommon();
    fileSystem = &TestFileSystem();
    TestFileSystem().Put("scripts/defs.script", defs);
    hxEvent::Init();
    hxClass::Init();
}

// NUL-separated texts taken as key, value, key, value, ... into the dictionary (at most 64 pairs;
// an empty key is skipped).
inline void FuzzReadPairs(const uint8_t* data, size_t size, hxDict& out) {
    constexpr int MAX_PAIRS = 64;
    std::string texts[2 * MAX_PAIRS];
    int count = 0;
    std::string current;
    for (size_t i = 0; i < size && count < 2 * MAX_PAIRS; i++) {
        if (data[i] == 0) {
            texts[count++] = current;
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (count < 2 * MAX_PAIRS && !current.empty()) texts[count++] = current;
    for (int i = 0; i + 1 < count; i += 2) {
        if (!texts[i].empty()) out.Set(texts[i].c_str(), texts[i + 1].c_str());
    }
}

// An entity of the class spawned from the pairs; null when its spawn ended the map (the object is
// then deleted).
inline hxEntity* FuzzSpawnEntity(const hxClassType& type, const hxDict& args) {
    gameLocal.spawnArgs = args;
    hxClass* object = nullptr;
    const bool done = FuzzStep([&] {
        object = type.create();
        if (object != nullptr) object->CallSpawn();
    });
    gameLocal.spawnArgs.Clear();
    if (!done) {
        delete object;
        return nullptr;
    }
    return static_cast<hxEntity*>(object);
}

// One frame of thinking for every active entity, then the inactive sweep.
inline void FuzzThinkOneFrame() {
    FuzzStep([] {
        for (hxEntity* e = gameLocal.activeEntities.First(); e != nullptr;) {
            hxEntity* next = e->activeNode.NextOwner();
            e->FrameUpdate();
            e = next;
        }
        gameLocal.SweepInactiveEntities();
    });
}

// Deletes the two entities still alive, the second first when asked.
inline void FuzzDeleteBoth(const hxEntityHandle& first, const hxEntityHandle& second, bool secondFirst) {
    hxEntity* order[2] = {first.GetEntity(), second.GetEntity()};
    if (secondFirst) std::swap(order[0], order[1]);
    for (hxEntity* entity : order) {
        // The first teardown may have posted the other's removal, never deleted it.
        if (entity != nullptr && (entity == first.GetEntity() || entity == second.GetEntity())) {
            FuzzStep([&] { delete entity; });
        }
    }
}
