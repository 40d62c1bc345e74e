// The world entity: the map's script and its "main", the threads of its "call" keys, the map's
// gravity on restore, and the refusal of every removal.
#include "matchmod/mapents/Worldspawn.h"

#include "framework/files/FileSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"

#include <cstdio>

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxWorldspawn)
HX_EVENT(EV_Remove, hxWorldspawn::Event_Remove)
HX_EVENT(EV_SafeRemove, hxWorldspawn::Event_Remove)
HX_END_CLASS

namespace {

// The map's gravity when it names none.
constexpr float DEFAULT_GRAVITY = 1066.0f;

}  // namespace

void hxWorldspawn::Spawn() {
    gameLocal.world = this;
    hxStr scriptName = gameLocal.mapFileName;
    scriptName.ReplaceExtension(".script");
    if (fileSystem != nullptr && fileSystem->ReadFile(scriptName.Text(), nullptr, nullptr) > 0) {
        gameLocal.program.CompileFile(scriptName.Text(), true);
        if (hxScriptFunction* function = gameLocal.program.FindFunction("main")) {
            hxThread* thread = new hxThread(function);
            thread->StartAfter(0);
        }
    }

    // Each "call" key names a function of the program, started in the keys' order.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("call"); kv != nullptr; kv = spawnArgs.MatchPrefix("call", kv)) {
        hxScriptFunction* function = gameLocal.program.FindFunction(kv->Value().Text());
        if (function == nullptr) {
            gameLocal.Error("Function '%s' not found in script for '%s' key on worldspawn", kv->Value().Text(),
                            kv->Key().Text());
            continue;
        }
        hxThread* thread = new hxThread(function);
        thread->StartAfter(0);
    }
}

hxWorldspawn::~hxWorldspawn() {
    // A world whose spawn failed goes before the map does.
    if (gameLocal.world == this) gameLocal.world = nullptr;
}

void hxWorldspawn::Restore(hxRestoreGame*) {
    char fallback[32];
    std::snprintf(fallback, sizeof(fallback), "%f", DEFAULT_GRAVITY);
    g_gravity.SetFloat(spawnArgs.GetFloat("gravity", fallback));
}

void hxWorldspawn::Event_Remove() { gameLocal.Error("Tried to remove world"); }
