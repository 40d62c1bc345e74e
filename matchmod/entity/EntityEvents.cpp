// The entity's script interface: the handlers of the events scripts send an entity (names, keys,
// type tests, health, distances, targets, threads and the events that forward to the entity's
// binding, visuals, sound and effects), and the curve a "curve_" key describes.
#include "matchmod/entity/Entity.h"

#include "baselib/math/CurveNURBS.h"
#include "baselib/math/CurveSpline.h"
#include "baselib/math/Math.h"
#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/StateThread.h"
#include "matchmod/script/Thread.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <memory>

namespace {

// What distanceTo answers for no entity: farther than anything in a map.
constexpr float NO_ENTITY_DISTANCE = 262144.0f;

// A float to an int toward zero, held inside what an int holds.
int TruncateToInt(float value) {
    if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int>(value);
}

// The square root as the entity events take it: x times the bit-trick reciprocal root.
float ApproxSqrt(float x) { return x * hxMath::RSqrt(x); }

}  // namespace

// =============================================================================================
// Names and keys
// =============================================================================================

void hxEntity::Event_GetName() { hxThread::ReturnString(name.Text()); }

void hxEntity::Event_SetKey(const char* key, const char* value) { spawnArgs.Set(key, value); }

void hxEntity::Event_GetKey(const char* key) { hxThread::ReturnString(spawnArgs.GetString(key, "")); }

void hxEntity::Event_GetIntKey(const char* key) {
    hxThread::ReturnFloat(static_cast<float>(spawnArgs.GetInt(key, "0")));
}

void hxEntity::Event_GetFloatKey(const char* key) { hxThread::ReturnFloat(spawnArgs.GetFloat(key, "0")); }

void hxEntity::Event_GetVectorKey(const char* key) {
    hxVec3 value(0.0f, 0.0f, 0.0f);
    spawnArgs.GetVector(key, "0 0 0", value);
    hxThread::ReturnVector(value);
}

void hxEntity::Event_GetEntityKey(const char* key) {
    const hxKeyValue* kv = spawnArgs.FindKey(key);
    if (kv == nullptr) {
        hxThread::ReturnEntity(nullptr);
        return;
    }
    hxEntity* found = gameLocal.FindEntity(kv->Value().Text());
    if (found == nullptr) {
        gameLocal.Warning("Couldn't find entity '%s' specified in '%s' key in entity '%s'", kv->Value().Text(), key,
                          name.Text());
    }
    hxThread::ReturnEntity(found);
}

// getNextKey and matchPrefix: a last key the dictionary lacks starts the search from the top.
void hxEntity::Event_GetNextKey(const char* prefix, const char* lastKey) {
    const hxKeyValue* after = lastKey != nullptr && lastKey[0] != '\0' ? spawnArgs.FindKey(lastKey) : nullptr;
    const hxKeyValue* next = spawnArgs.MatchPrefix(prefix, after);
    hxThread::ReturnString(next != nullptr ? next->Key().Text() : "");
}

// =============================================================================================
// Type tests, health, owner and dormancy
// =============================================================================================

void hxEntity::Event_IsA(const char* defName) {
    const hxDict* def = gameLocal.FindEntityDefDict(defName, true);
    const hxClassType* type = def != nullptr ? hxClass::GetClass(def->GetString("spawnclass", "")) : nullptr;
    hxThread::ReturnFloat(type != nullptr && IsType(*type) ? 1.0f : 0.0f);
}

// Every entity is an hxEntity, so the argument never decides.
void hxEntity::Event_IsSameTypeAs(hxEntity*) { hxThread::ReturnFloat(IsType(hxEntity::Type) ? 1.0f : 0.0f); }

void hxEntity::Event_GetHealth() { hxThread::ReturnFloat(static_cast<float>(health)); }

void hxEntity::Event_SetHealth(float value) { health = TruncateToInt(value); }

// The clip world lets the owner's traces pass through the entity's clip models.
void hxEntity::Event_SetOwner(hxEntity* owner) {
    for (int i = 0; i < physics->ClipModelCount(); i++) {
        if (hxClipModel* model = physics->ClipModelAt(i)) model->owner = owner;
    }
}

void hxEntity::Event_SetNeverDormant(int enable) {
    SetFlag(EF_NEVER_DORMANT, enable != 0);
    dormantStart = 0;
}

// =============================================================================================
// Distances
// =============================================================================================

void hxEntity::Event_DistanceTo(hxEntity* other) {
    if (other == nullptr) {
        hxThread::ReturnFloat(NO_ENTITY_DISTANCE);
        return;
    }
    const hxVec3 delta = other->physics->OriginOf(0) - physics->OriginOf(0);
    hxThread::ReturnFloat(ApproxSqrt(delta.LengthSqr()));
}

void hxEntity::Event_DistanceToPoint(const hxVec3* point) {
    const hxVec3 delta = physics->OriginOf(0) - *point;
    hxThread::ReturnFloat(ApproxSqrt(delta.LengthSqr()));
}

// =============================================================================================
// Threads and script functions
// =============================================================================================

void hxEntity::Event_WaitFrame() {
    if (hxThread* thread = hxThread::CurrentThread()) thread->WaitFrame();
}

void hxEntity::Event_Wait(float seconds) {
    hxThread* thread = hxThread::CurrentThread();
    if (thread == nullptr) {
        gameLocal.Error("Event 'wait' called from outside thread");
        return;
    }
    thread->WaitSec(seconds);
}

void hxEntity::Event_HasFunction(const char* functionName) {
    hxThread::ReturnInt(scriptObject.GetFunction(functionName) != nullptr ? 1 : 0);
}

// A native state function of the class first; else the script object's function as a frame
// command. Test models are allowed to name functions nobody has.
void hxEntity::Event_CallFunction(const char* functionName) {
    if (FindStateFunction(functionName) != nullptr) {
        InvokeStateFunction(functionName, hxStateParms());
        return;
    }
    if (hxScriptFunction* function = scriptObject.GetFunction(functionName)) {
        gameLocal.CallFrameCommand(this, function);
        return;
    }
    const hxClassType* testModel = hxClass::GetClass("hxTestModel");
    if (testModel != nullptr && IsType(*testModel)) return;
    gameLocal.Error("Unknown function '%s' called for frame command on entity '%s'", functionName, name.Text());
}

void hxEntity::Event_PlaybackCallback(int type, int a, int b) {
    gameLocal.Printf("Playback callback type %d - %d/%d\n", type, a, b);
}

// =============================================================================================
// Binding and targets
// =============================================================================================

void hxEntity::Event_BindToJoint(hxEntity* master, const char* jointName, float orientated) {
    BindToJoint(master, jointName, orientated != 0.0f);
}

void hxEntity::Event_GetBindMaster() { hxThread::ReturnEntity(AttachMaster()); }

// Dead elements count.
void hxEntity::Event_NumTargets() { hxThread::ReturnFloat(static_cast<float>(targets.Num())); }

void hxEntity::Event_GetTarget(float index) {
    const int i = TruncateToInt(index);
    hxThread::ReturnEntity(i >= 0 && i < targets.Num() ? targets[i].GetEntity() : nullptr);
}

// With two or more targets the named one is never the answer: the draw skips its index.
void hxEntity::Event_RandomTarget(const char* ignore) { hxThread::ReturnEntity(RandomTarget(ignore)); }

void hxEntity::Event_AppendTarget(hxEntity* target) { hxThread::ReturnFloat(static_cast<float>(AppendTarget(target))); }

// =============================================================================================
// Visuals
// =============================================================================================

void hxEntity::Event_SetSkin(const char* skinName) {
    AssignSkin(declManager != nullptr ? declManager->FindSkin(skinName, true) : nullptr);
}

void hxEntity::Event_GetShaderParm(int index) {
    if (index < 0 || index >= MAX_ENTITY_SHADER_PARMS) {
        gameLocal.Error("shader parm index (%d) out of range", index);
        return;
    }
    hxThread::ReturnFloat(renderEntity.shaderParms[index]);
}

void hxEntity::Event_SetShaderParms(float parm0, float parm1, float parm2, float parm3) {
    renderEntity.shaderParms[0] = parm0;
    renderEntity.shaderParms[1] = parm1;
    renderEntity.shaderParms[2] = parm2;
    renderEntity.shaderParms[3] = parm3;
    RefreshVisualsAndSound();
}

void hxEntity::Event_GetColor() { hxThread::ReturnVector(ColorVec3()); }

void hxEntity::Event_IsHidden() { hxThread::ReturnInt(HasFlag(EF_HIDDEN) ? 1 : 0); }

// =============================================================================================
// Sound
// =============================================================================================

void hxEntity::Event_CacheSoundShader(const char* shaderName) {
    if (declManager != nullptr) declManager->FindSound(shaderName, true);
}

void hxEntity::Event_StartSoundShader(const char* shaderName, int channel) {
    const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(shaderName, true) : nullptr;
    int length = 0;
    if (!StartSoundShaderOnChannel(shader, channel, 0, false, &length)) length = 0;
    hxThread::ReturnFloat(static_cast<float>(length) * 0.001f);
}

void hxEntity::Event_StartSound(const char* key, int channel, int netSync) {
    int length = 0;
    const char* shaderName = spawnArgs.GetString(key, "");
    if (shaderName[0] != '\0' && gameLocal.newFrame && declManager != nullptr) {
        const hxSoundShader* shader = declManager->FindSound(shaderName, true);
        if (!StartSoundShaderOnChannel(shader, channel, 0, netSync != 0, &length)) length = 0;
    }
    hxThread::ReturnFloat(static_cast<float>(length) * 0.001f);
}

void hxEntity::Event_FadeSound(int channel, float to, float over) {
    if (soundSystem == nullptr) return;
    if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(1, refSound.emitterHandle)) {
        emitter->FadeSound(channel, to, over);
    }
}


// =============================================================================================
// GUIs
// =============================================================================================

void hxEntity::Event_SetGuiParm(const char* key, const char* value) {
    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui == nullptr) continue;
        if (hxStr::CompareNoCaseLimited(key, "gui_", 4) == 0) {
            spawnArgs.Set(key, value);
        } else {
            spawnArgs.Set(FormatTemp("gui_%s", key), value);
        }
        gui->SetStateText(key, value);
        gui->SetActive(gameLocal.gameTime, false);
    }
}

void hxEntity::Event_SetGuiFloat(const char* key, float value) {
    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui == nullptr) continue;
        gui->SetStateText(key, FormatTemp("%f", value));
        gui->SetActive(gameLocal.gameTime, false);
    }
}

void hxEntity::Event_GuiEvent(const char* eventName) {
    if (renderEntity.guis[0] != nullptr) renderEntity.guis[0]->ForwardNamedEvent(eventName);
}

// =============================================================================================
// Effects
// =============================================================================================

// On the named joint when the entity's animator has it; otherwise at the render origin.
void hxEntity::Event_PlayEffect(const char* key, const char* jointName, int loop) {
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, key, nullptr);
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    if (hxAnimator* animator = AnimatorOf()) {
        const int joint = jointName != nullptr ? animator->FindJoint(jointName) : -1;
        if (joint != -1) {
            PlayEffectOnJoint(effect, joint, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, loop != 0,
                              hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, white);
            return;
        }
    }
    PlayEffectAt(effect, renderEntity.origin, renderEntity.axis, loop != 0, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                 hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}


// =============================================================================================
// Curves from spawn arguments
// =============================================================================================

namespace {

// A point is "( x y z )": five tokens, which take at least five characters.
constexpr int CURVE_POINT_TOKENS = 5;

std::unique_ptr<hxCurve_Spline<hxVec3>> CurveOfKind(const char* kind) {
    if (hxStr::CompareNoCase(kind, "CatmullRomSpline") == 0) return std::make_unique<hxCurve_CatmullRomSpline<hxVec3>>();
    if (hxStr::CompareNoCase(kind, "nubs") == 0) return std::make_unique<hxCurve_NonUniformBSpline<hxVec3>>();
    if (hxStr::CompareNoCase(kind, "nurbs") == 0) return std::make_unique<hxCurve_NURBS<hxVec3>>();
    return std::make_unique<hxCurve_BSpline<hxVec3>>();
}

}  // namespace

hxCurve_Spline<hxVec3>* hxEntity::CurveFromSpawnArgs(const hxDict& args) {
    const hxKeyValue* kv = args.MatchPrefix("curve_");
    if (kv == nullptr) return nullptr;
    std::unique_ptr<hxCurve_Spline<hxVec3>> curve = CurveOfKind(kv->Key().Text() + 6);
    curve->SetBoundaryType(hxCurve_Spline<hxVec3>::BOUNDARY_CLAMPED);

    const hxStr& text = kv->Value();
    // A bad value is the lexer's report and no curve, not the end of the map.
    hxLexer lex(LEXF_ERRORS_AS_WARNINGS);
    if (!lex.LoadMemory(text.Text(), text.Length(), "curve_")) return nullptr;
    const int count = lex.ParseInt();
    if (lex.HadError()) return nullptr;
    // The count is checked against what the text can hold before any point is read, so that a
    // large count never makes the curve grow toward it.
    const int remaining = text.Length() - lex.GetFileOffset();
    if (count < 0 || count > remaining / CURVE_POINT_TOKENS) {
        lex.Error("curve point count %d does not fit its text", count);
        return nullptr;
    }
    if (!lex.RequireString("(")) return nullptr;
    for (int i = 0; i < count; i++) {
        float point[3] = {0.0f, 0.0f, 0.0f};
        if (!lex.ParseFloatArray(3, point) || lex.HadError()) return nullptr;
        curve->AddValue(100.0f * static_cast<float>(i), hxVec3(point[0], point[1], point[2]));
    }
    if (!lex.RequireString(")") || lex.HadError()) return nullptr;
    return curve.release();
}
