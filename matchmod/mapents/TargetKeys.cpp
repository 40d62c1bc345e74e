// The key-value, shader-parameter, shader-time and object-function targets: each writes what its
// own keys say into the entities it targets (or the game's global parms) when activated.
#include "matchmod/mapents/TargetKeys.h"

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptTypes.h"
#include "matchmod/script/Thread.h"

#include <cstring>

// =============================================================================================
// Spawn keys and GUI state
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetKeyVal)
HX_EVENT(EV_Activate, hxTarget_SetKeyVal::Event_Activate)
HX_END_CLASS

bool hxTarget_SetKeyVal::SplitKeyVal(const char* text, hxStr& key, hxStr& value) {
    if (text == nullptr) return false;
    const char* semicolon = std::strchr(text, ';');
    if (semicolon == nullptr || semicolon == text) return false;
    key.SetEmpty();
    key.AppendCounted(text, static_cast<int32_t>(semicolon - text));
    value = semicolon + 1;
    return true;
}

void hxTarget_SetKeyVal::Event_Activate(hxEntity*) {
    // The pairs are split once for all targets: a target's own keys, not this one's, change below,
    // and a scan from each pair to the next is linear in the keys a target with many targets holds.
    struct Pair {
        hxStr key;
        hxStr value;
        bool gui = false;
    };
    hxList<Pair> pairs;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("keyval"); kv != nullptr; kv = spawnArgs.MatchPrefix("keyval", kv)) {
        Pair pair;
        if (!SplitKeyVal(kv->Value().Text(), pair.key, pair.value)) continue;
        pair.gui = hxStr::CompareNoCaseLimited(pair.key.Text(), "gui_", 4) == 0;
        pairs.Append(pair);
    }
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr) continue;
        for (int p = 0; p < pairs.Num(); p++) {
            const Pair& pair = pairs[p];
            target->spawnArgs.Set(pair.key.Text(), pair.value.Text());
            if (!pair.gui) continue;
            for (hxUserInterface* gui : target->renderEntity.guis) {
                if (gui == nullptr) continue;
                gui->SetStateText(pair.key.Text(), pair.value.Text());
                gui->NotifyStateChanged(gameLocal.gameTime);
            }
        }
        target->ApplySpawnArgChanges(&target->spawnArgs);
        target->RefreshVisualsAndSound();
        target->SubmitVisuals();
    }
}

// =============================================================================================
// Shader parameters and shader time
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetShaderParm)
HX_EVENT(EV_Activate, hxTarget_SetShaderParm::Event_Activate)
HX_END_CLASS

void hxTarget_SetShaderParm::Event_Activate(hxEntity*) {
    hxVec3 color;
    if (spawnArgs.GetVector("_color", "1 1 1", color)) {
        for (int i = 0; i < targets.Num(); i++) {
            if (hxEntity* target = targets[i].GetEntity()) target->AssignColorRGB(color.x, color.y, color.z);
        }
    }
    for (int parm = 0; parm < MAX_ENTITY_SHADER_PARMS; parm++) {
        const hxStr key(FormatTemp("shaderParm%d", parm));
        float value = 0.0f;
        if (!spawnArgs.GetFloat(key.Text(), "0", value)) continue;
        for (int i = 0; i < targets.Num(); i++) {
            if (hxEntity* target = targets[i].GetEntity()) target->AssignShaderParm(parm, value);
        }
        // Only the exact values 0 and 1 flip, so the next activation applies the other one.
        if (spawnArgs.GetInt("toggle", "0") != 0 && (value == 0.0f || value == 1.0f)) {
            const int flipped = static_cast<int>(value) ^ 1;
            spawnArgs.Set(key.Text(), FormatTemp("%f", static_cast<double>(flipped)));
        }
    }
}

namespace {
constexpr int TIME_OFFSET_PARM = 4;

// The negated game time in seconds, the offset a shader's time starts from.
float NegatedGameSeconds() { return -(static_cast<float>(gameLocal.gameTime) * 0.001f); }
}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetShaderTime)
HX_EVENT(EV_Activate, hxTarget_SetShaderTime::Event_Activate)
HX_END_CLASS

void hxTarget_SetShaderTime::Event_Activate(hxEntity*) {
    const float time = NegatedGameSeconds();
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr) continue;
        target->AssignShaderParm(TIME_OFFSET_PARM, time);
        if (target->IsType(hxLight::Type)) static_cast<hxLight*>(target)->AssignLightParm(TIME_OFFSET_PARM, time);
    }
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetGlobalShaderTime)
HX_EVENT(EV_Activate, hxTarget_SetGlobalShaderTime::Event_Activate)
HX_END_CLASS

void hxTarget_SetGlobalShaderTime::Event_Activate(hxEntity*) {
    const int parm = spawnArgs.GetInt("globalParm", "0");
    if (parm < 0 || parm >= MAX_GLOBAL_SHADER_PARMS) return;
    gameLocal.globalShaderParms[parm] = NegatedGameSeconds();
}

// =============================================================================================
// Script functions of the targets' objects
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_CallObjectFunction)
HX_EVENT(EV_Activate, hxTarget_CallObjectFunction::Event_Activate)
HX_END_CLASS

void hxTarget_CallObjectFunction::Event_Activate(hxEntity*) {
    const hxStr name = spawnArgs.GetString("call", "");
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr || !target->scriptObject.HasType()) continue;
        hxScriptFunction* function = target->scriptObject.GetFunction(name.Text());
        if (function == nullptr) {
            gameLocal.Error("Function '%s' not found on entity '%s' for function call from '%s'", name.Text(),
                            target->NameText(), NameText());
            return;
        }
        // The one parameter is the object itself: the function must be a method taking nothing else.
        if (function->type == nullptr || function->type->NumParameters() != 1) {
            gameLocal.Error("Function '%s' on entity '%s' has the wrong number of parameters for function call from '%s'",
                            name.Text(), target->NameText(), NameText());
            return;
        }
        if (!target->scriptObject.Type()->IsDerivedFrom(function->type->ParameterType(0))) {
            gameLocal.Error("Function '%s' on entity '%s' is the wrong type for function call from '%s'", name.Text(),
                            target->NameText(), NameText());
            return;
        }
        auto* thread = new hxThread();
        thread->CallFunction(target, function, true);
        thread->Execute();
    }
}
