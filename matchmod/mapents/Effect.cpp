// wzEffect: a map entity that plays a visual effect.
#include "matchmod/mapents/Effect.h"

#include "baselib/math/Math.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "framework/Common.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Thread.h"

// Plays one effect declaration at the entity's place and keeps a handle to the client effect that
// shows it. Spawn reads the keys and may activate at once; activation, start, edits and the first
// snapshot lead to StartEffect, which records the handle and turns thinking on. FrameUpdate then
// refreshes the visuals until the effect ends, and switches thinking off. Code that adjusts the
// effect through the handle calls RunningEffect, which may give null. Snapshots and savegames each
// have a fixed field order that writer and reader share.
constinit const hxEventDef EV_LookAtTarget(FAMILY_EVENT, "lookAtTarget");
constinit const hxEventDef EV_Attenuate(FAMILY_EVENT, "attenuate", "f");

namespace {
const hxEventDef* const effectEventList[] = {
    &EV_LookAtTarget,
    &EV_Attenuate,
};

// The tool flag that opens the effects editor.
constexpr int EDITOR_FX = 0x400;
// What the line of sight of "earthorvan" is stopped by.
constexpr int EARTHORVAN_TRACE_MASK = 0x10002;
// Shared by PackSnapshot and UnpackSnapshot: if the two widths differed, the loop bit after the
// index would be read from the wrong place.
constexpr int EFFECT_DECL_INDEX_BITS = 32;

}  // namespace

constinit const hxEventFamily wzEffectEvents("wzEffect", effectEventList);

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzEffect)
HX_EVENT(EV_Activate, wzEffect::Event_Activate)
HX_EVENT(EV_LookAtTarget, wzEffect::Event_LookAtTarget)
HX_EVENT(EV_Earthorvan, wzEffect::Event_Earthorvan)
HX_EVENT(EV_Start, wzEffect::Event_Start)
HX_EVENT(EV_Stop, wzEffect::Event_Stop)
HX_EVENT(EV_Attenuate, wzEffect::Event_Attenuate)
HX_EVENT(EV_IsActive, wzEffect::Event_IsActive)
HX_END_CLASS

wzEffect::wzEffect() { SetFlag(EF_NETWORK_SYNC, true); }

void wzEffect::Spawn() {
    const char* fx = spawnArgs.GetString("fx");
    if (fx[0] != '\0') {
        effect = declManager != nullptr ? declManager->FindEffect(fx, true) : nullptr;
        if (effect != nullptr && effect->IsImplicit() && common != nullptr) {
            common->Warning("Unknown effect '%s' on entity '%s'", fx, NameText());
        }
    } else if ((gameLocal.toolsInput & EDITOR_FX) == 0) {
        // Outside the effects editor an entity without an effect has no use; inside it one is
        // about to be chosen.
        gameLocal.Warning("no effect file specified on effect entity '%s'", NameText());
        PostEventAfterMs(&EV_Remove, 0);
        // Returning here leaves the remaining keys unread, since the entity is about to go. With
        // the editor open, Spawn carries on with a null effect, which the events below test for.
        return;
    }
    spawnArgs.GetVector("endOrigin", "0 0 0", endOrigin);
    loop = spawnArgs.GetBool("loop", "0");
    lookAtTarget = spawnArgs.GetBool("lookAtTarget", "0");
    renderEntity.shaderParms[3] = spawnArgs.GetFloat("_alpha", "1");
    renderEntity.shaderParms[6] = spawnArgs.GetFloat("_brightness", "1");
    // start_on defaults to the loop flag, so loop must be read first. With loop 1 and no start_on
    // the effect starts at spawn; with loop 0 it waits for an event; an explicit start_on of 0
    // keeps even a looping one waiting. Going through EV_Activate also fires the targets, with the
    // entity itself as activator.
    if (spawnArgs.GetInt("start_on", loop ? "1" : "0") != 0) ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
}

// Resolves the handle afresh on each call instead of keeping a pointer, and checks the type before
// the cast. Callers must expect null, both before a start and after the client effect is gone.
wzClientEffect* wzEffect::RunningEffect() const {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(clientEffect);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// Copies only parameters 0 to 3 and 6; the others keep what the client effect already has.
void wzEffect::CopyColorTo(wzClientEffect* played) const {
    for (int i = 0; i < 4; i++) played->renderEffect.shaderParms[i] = renderEntity.shaderParms[i];
    played->renderEffect.shaderParms[6] = renderEntity.shaderParms[6];
}

void wzEffect::StartEffect(bool looping) {
    // A server tells its clients (event 2); they present it on their own copy.
    wzClientEffect* played = PlayEffectAt(effect, renderEntity.origin, renderEntity.axis, looping, endOrigin, true,
                                          false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    clientEffect = gameLocal.ClientEntityHandle(played);
    // The handle is resolved again instead of trusting the returned pointer, so thinking is
    // enabled only when there really is an effect to update.
    if (wzClientEffect* running = RunningEffect()) {
        CopyColorTo(running);
        running->renderEffect.fromEffectEntity = true;
        EnableThinking(TH_THINK);
    }
}

// Needs a non-null effect, because the warning reads its name; both callers test that first.
void wzEffect::StartOrWarn() {
    StartEffect(loop);
    if (RunningEffect() == nullptr) {
        // A dedicated server is multiplayer, server and not listen server. There a start that
        // shows nothing is not reported; a listen server or single player game does warn.
        const bool dedicated = gameLocal.isMultiplayer && gameLocal.isServer && !gameLocal.isListenServer;
        if (!dedicated) gameLocal.Warning("Unable to play effect '%s'", effect->GetName());
        DisableThinking(TH_THINK);
    }
    // Aims once at every start, whatever the lookAtTarget flag says; the flag only makes
    // FrameUpdate repeat the aiming. After a failed start the call returns at once.
    Event_LookAtTarget();
}

// Works as a toggle: the first activation starts the effect, and one that arrives while it runs
// stops it. The targets fire in both cases, and even when there is no effect. Event_Start and
// Event_Stop do not fire them.
void wzEffect::Event_Activate(hxEntity* activator) {
    if (!EffectRunning() && effect != nullptr) {
        StartOrWarn();
    } else if (EffectRunning()) {
        StopEffectByDecl(effect, false);
    }
    FireTargets(activator);
}

void wzEffect::Event_Start() {
    if (effect == nullptr || EffectRunning()) return;
    StartOrWarn();
}

void wzEffect::Event_Stop() {
    if (effect != nullptr) StopEffectByDecl(effect, false);
}

void wzEffect::Event_Attenuate(float value) {
    // The list is circular with clientEntities as its head, so the walk ends on returning to it.
    // It reaches each client effect linked to this entity, not just the one in the handle.
    for (hxLinkNode<wzClientEntity>* node = clientEntities.Next(); node != &clientEntities; node = node->Next()) {
        wzClientEntity* client = node->Owner();
        if (client != nullptr && client->IsType(wzClientEffect::Type)) {
            static_cast<wzClientEffect*>(client)->AssignIntensity(value);
        }
    }
}

void wzEffect::Event_IsActive() { hxThread::ReturnInt(effect != nullptr && !EffectRunning() ? 1 : 0); }

void wzEffect::Event_LookAtTarget() {
    wzClientEffect* running = RunningEffect();
    if (effect == nullptr || running == nullptr) return;
    const hxEntity* target = nullptr;
    // Takes the first key beginning with "target" whose named entity has the definition
    // target_null, ignoring case. Targets of other kinds are passed over and do not affect the
    // aim.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("target"); kv != nullptr && target == nullptr;
         kv = spawnArgs.MatchPrefix("target", kv)) {
        const hxEntity* named = gameLocal.FindEntity(kv->Value().Text());
        if (named != nullptr && hxStr::CompareNoCase(named->DefNameOf(), "target_null") == 0) target = named;
    }
    if (target == nullptr) return;
    const hxVec3 targetOrigin = target->physics->OriginOf(0);
    running->renderEffect.endOrigin = targetOrigin;
    // A target exactly at the world origin counts as having no end point, though the effect is
    // still turned towards it.
    running->renderEffect.hasEndOrigin = !(targetOrigin == hxVec3(0.0f, 0.0f, 0.0f));
    hxVec3 direction = targetOrigin - physics->OriginOf(0);
    // A target at the entity's own position gives a zero vector, which has no length to divide by.
    // Otherwise an offset of (0, 0, 64) becomes (0, 0, 1).
    if (direction.LengthSqr() > 0.0f) direction.Normalize();
    running->PlaceAxis(direction.ToMat3());
}

void wzEffect::Event_Earthorvan(float check) {
    float chance = 0.0f;
    if (!spawnArgs.GetFloat("orvanChance", "0", chance)) return;
    // The key is a probability from 0 to 1: with 0.25, a roll of 0.6 ends here and a roll of 0.1
    // goes on.
    if (RandomFloatRange(0.0f, 1.0f) > chance) return;
    if (check != 0.0f) {
        // The line of sight is the local player's: without one (a dedicated server) there is no
        // one to see it happen.
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        if (local == nullptr) return;
        hxTrace trace{};
        gameLocal.TracePoint(this, trace, local->EyePoint(), physics->OriginOf(0), EARTHORVAN_TRACE_MASK, local);
        // A fraction below 1 means something blocked the trace from the player's eye, so
        // activation needs a clear view of the entity.
        if (trace.fraction < 1.0f) return;
    }
    ProcessEvent(&EV_Activate, static_cast<hxEntity*>(gameLocal.world));
}

void wzEffect::FrameUpdate() {
    if (EffectRunning()) {
        if (lookAtTarget) Event_LookAtTarget();
        RefreshVisualsAndSound();
        SubmitVisuals();
        return;
    }
    // Reached once the effect has ended. Thinking stays off until another start enables it.
    DisableThinking(TH_THINK);
    // The effects editor keeps the entity to play its effect again.
    if ((gameLocal.toolsInput & EDITOR_FX) == 0 && spawnArgs.GetInt("remove", "0") != 0) PostEventAfterMs(&EV_Remove, 0);
}

void wzEffect::RequestVisualUpdate() {
    hxEntity::RequestVisualUpdate();
    // Stop must come before StartEffect, which overwrites the handle to the old effect. A looping
    // effect begins again; a one-shot stays stopped.
    if (wzClientEffect* running = RunningEffect()) running->Stop(false);
    if (loop) StartEffect(true);
}

void wzEffect::ReleaseVisuals() {
    hxEntity::ReleaseVisuals();
    StopEffectByDecl(effect, true);
}

void wzEffect::OpenEditorTool() {
    if (common != nullptr) common->OpenEditorTool(EDITOR_FX, &spawnArgs);
}

void wzEffect::PredictOnClient() {
    // Prediction may call this repeatedly, so the effect's upkeep runs only on a new frame, while
    // physics and visuals are handled on each call.
    if (gameLocal.newFrame) FrameUpdate();
    RunPhysicsStep();
    SubmitVisuals();
}

void wzEffect::ApplySpawnArgChanges(const hxDict* source) {
    hxEntity::ApplySpawnArgChanges(source);
    if (source == nullptr) return;
    const char* fx = source->GetString("fx");
    const wzDeclEffect* newEffect = fx[0] != '\0' && declManager != nullptr ? declManager->FindEffect(fx, true) : nullptr;
    hxVec3 color;
    source->GetVector("_color", "1 1 1", color);
    for (int i = 0; i < 3; i++) renderEntity.shaderParms[i] = color[i];
    renderEntity.shaderParms[3] = source->GetFloat("_alpha", "1");
    renderEntity.shaderParms[6] = source->GetFloat("_brightness", "1");
    // Colour, alpha and brightness reach the running effect directly, so editing them needs no
    // restart.
    if (wzClientEffect* running = RunningEffect()) CopyColorTo(running);
    const bool newLoop = source->GetBool("loop", "0");
    spawnArgs.Copy(*source);
    // The new arguments are already stored by now; only a changed declaration or loop flag goes on
    // to the stop and restart below.
    if (newEffect == effect && newLoop == loop) return;

    if (wzClientEffect* running = RunningEffect()) running->Stop(false);
    loop = newLoop;
    effect = newEffect;
    if (effect != nullptr) {
        StartEffect(loop);
        EnableThinking(TH_THINK);
    } else {
        DisableThinking(TH_THINK);
    }
    RefreshVisualsAndSound();
}

// The order is physics, bind state, 32 bits of index, then 1 bit of loop; UnpackSnapshot must read
// exactly the same sequence.
void wzEffect::PackSnapshot(hxDeltaBitMsg& msg) const {
    physics->PackSnapshot(msg);
    PackBindState(msg);
    // Without a declaration (it was removed at spawn) index 0 keeps the record whole.
    int32_t index = 0;
    if (effect != nullptr) {
        if (effect->IsImplicit()) {
            gameLocal.Error("WriteDecl: %s decl %s ( index %d ) is implicit", "effect", effect->GetName(),
                            effect->Index());
            return;
        }
        index = effect->Index();
    }
    msg.WriteBits(index, EFFECT_DECL_INDEX_BITS);
    msg.WriteBits(loop ? 1 : 0, 1);
}

void wzEffect::UnpackSnapshot(hxDeltaBitMsg& msg) {
    physics->UnpackSnapshot(msg);
    UnpackBindState(msg);
    const int index = msg.ReadBits(EFFECT_DECL_INDEX_BITS);
    const bool newLoop = msg.ReadBits(1) != 0;
    // The index came from the server: out of range it names no declaration.
    const bool inRange = declManager != nullptr && index >= 0 && index < declManager->GetNumDecls(DECL_EFFECT);
    const hxDecl* decl = inRange ? declManager->DeclByIndex(DECL_EFFECT, index, true) : nullptr;
    if (decl == nullptr) {
        gameLocal.Error("ReadDecl: NULL %s decl at index %d", "effect", index);
        return;
    }
    if (decl->IsImplicit()) {
        gameLocal.Error("ReadDecl: %s decl %s ( index %d ) is implicit", "effect", decl->GetName(), index);
        return;
    }
    const bool first = effect == nullptr;
    effect = declManager->EffectByIndex(index, true);
    loop = newLoop;
    // Only the snapshot that first supplies a declaration starts it. Later ones update the fields
    // without starting the effect again on each snapshot.
    if (first && effect != nullptr) StartEffect(loop);
}

// The declaration is saved by name, not by index as in snapshots, and the client effect as the
// integer id of its handle.
void wzEffect::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(loop);
    savefile->WriteBool(lookAtTarget);
    savefile->WriteString(effect != nullptr ? effect->GetName() : "");
    savefile->WriteVec3(endOrigin);
    savefile->WriteInt(clientEffect.GetSpawnId());
}

void wzEffect::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(loop);
    savefile->ReadBool(lookAtTarget);
    hxStr name;
    savefile->ReadString(name);
    // A zero-length name restores as a null effect without a lookup.
    effect = name.Length() > 0 && declManager != nullptr ? declManager->FindEffect(name.Text(), true) : nullptr;
    savefile->ReadVec3(endOrigin);
    int32_t handle = 0;
    savefile->ReadInt(handle);
    clientEffect.SetSpawnId(handle);
}
