// The entity's sound: the sound reference as spawn arguments describe it, starting and stopping
// sounds on the channels of its emitter (mirrored to clients by the entity events 0 and 1), the
// emitter following the entity, and the entity-event sender those events go through.
#include "matchmod/entity/Entity.h"

#include "baselib/math/Math.h"
#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/player/Player.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"

namespace {

// The sound world the game plays in.
constexpr int GAME_SOUND_WORLD = 1;
// Sound volumes above this linear scale (about 13.93 dB) are unreasonable.
constexpr float MAX_SOUND_VOLUME = 5.0f;
// Message number, handle, event, time, payload length: the head of an entity event.

hxSoundEmitter* GameEmitter(int handle) {
    return soundSystem != nullptr ? soundSystem->EmitterForIndex(GAME_SOUND_WORLD, handle) : nullptr;
}

// A local player in another instance than the entity hears nothing of it.
bool LocalPlayerElsewhere(const hxEntity* entity) {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    return gameLocal.isMultiplayer && local != nullptr && local->CurrentInstance() != entity->CurrentInstance();
}

}  // namespace

// =============================================================================================
// The sound reference from spawn arguments
// =============================================================================================

void RefSoundFromSpawnArgs(const hxDict& args, hxRefSoundParms& out) {
    out = hxRefSoundParms{};
    out.emitterHandle = -1;
    out.parms.minDistance = args.GetFloat("s_mindistance");
    out.parms.maxDistance = args.GetFloat("s_maxdistance");
    const float decibels = args.GetFloat("s_volume", "0");
    if (decibels != 0.0f) {
        float volume = DecibelsToScale(decibels);
        // Also catches what no comparison orders (a "nan" volume).
        if (!(volume >= 0.0f && volume <= MAX_SOUND_VOLUME)) {
            common->DeveloperWarning("Unreasonable volume (%g) on entity '%s'", static_cast<double>(volume),
                                     args.GetString("name"));
            volume = MAX_SOUND_VOLUME;
        }
        out.parms.volume = volume;
    }
    out.parms.shakes = args.GetFloat("s_shakes");
    args.GetVector("origin", "0 0 0", out.origin);
    out.diversity = args.GetFloat("s_diversity", "-1");
    out.waitForTrigger = args.GetInt("s_waitfortrigger") != 0;
    static const struct {
        const char* key;
        int bit;
    } flagKeys[] = {{"s_omni", SSF_OMNIDIRECTIONAL}, {"s_looping", SSF_LOOPING},   {"s_occlusion", SSF_NO_OCCLUSION},
                    {"s_global", SSF_GLOBAL},        {"s_unclamped", SSF_UNCLAMPED}, {"s_center", SSF_CENTER}};
    for (const auto& flag : flagKeys) {
        if (args.GetInt(flag.key, "0") != 0) out.parms.soundShaderFlags |= flag.bit;
    }
    out.parms.soundClass = args.GetInt("s_soundClass");
    const char* shader = args.GetString("s_shader");
    if (shader[0] != '\0' && declManager != nullptr) out.shader = declManager->FindSound(shader, true);
    if (out.parms.minDistance > out.parms.maxDistance) {
        common->DeveloperWarning("ParseSpawnArgsToRefSound: Max distance less than min distance for entity '%s'",
                                 args.GetString("name", "*unknown*"));
    }
}

// =============================================================================================
// Starting and stopping
// =============================================================================================

bool hxEntity::StartSoundShaderOnChannel(const hxSoundShader* shader, int channel, int flags, bool broadcast,
                                         int* length) {
    if (length != nullptr) *length = 0;
    if (shader == nullptr) return false;
    if (!gameLocal.newFrame) return true;

    // A sound sent because of who plays it, not because its caller asked, is one a client may
    // lack: an implicit shader is then only not sent.
    if (gameLocal.isServer && (broadcast || (HasFlag(EF_EVENTS_TO_CLIENTS) && !shader->IsImplicit()))) {
        // Clients find the shader by its index: the pointer means nothing on another machine.
        if (shader->IsImplicit()) {
            gameLocal.Error("WriteDecl: %s decl %s ( index %d ) is implicit", "sound", shader->GetName(),
                            shader->Index());
            return false;
        }
        uint8_t buffer[MAX_EVENT_PARAM_SIZE];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.BeginWriting();
        payload.WriteBits(shader->Index(), 32);
        payload.WriteBits(channel, 8);
        ServerSendEvent(EVENT_STARTSOUNDSHADER, &payload, false, -1);
    }

    if (LocalPlayerElsewhere(this)) return false;
    // A dedicated server sends the event but plays nothing.
    if (gameLocal.isMultiplayer && gameLocal.isServer && !gameLocal.isClient && !gameLocal.isListenServer) return false;
    if (soundSystem == nullptr) return false;

    float diversity = refSound.diversity;
    if (diversity < 0.0f) diversity = gameLocal.random.RandomFloat();
    if (GameEmitter(refSound.emitterHandle) == nullptr) {
        refSound.emitterHandle = soundSystem->AllocSoundEmitter(GAME_SOUND_WORLD);
    }
    RefreshSoundEmitter();
    hxSoundEmitter* emitter = GameEmitter(refSound.emitterHandle);
    if (emitter == nullptr) return false;
    emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
    const int started = emitter->StartSound(shader, channel, diversity, flags);
    if (length != nullptr) *length = started;
    renderEntity.selector = refSound.emitterHandle;
    return true;
}

bool hxEntity::StartSoundByKey(const char* key, int channel, int flags, bool broadcast, int* length) {
    if (length != nullptr) *length = 0;
    const hxKeyValue* kv = key != nullptr ? spawnArgs.FindKey(key) : nullptr;
    if (kv == nullptr || kv->Value().Length() == 0) return false;
    if (!gameLocal.newFrame) return true;
    const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(kv->Value().Text(), true) : nullptr;
    return StartSoundShaderOnChannel(shader, channel, flags, broadcast, length);
}

void hxEntity::HaltSoundChannel(int channel, bool broadcast) {
    if (!gameLocal.newFrame) return;
    if (gameLocal.isServer && (broadcast || HasFlag(EF_EVENTS_TO_CLIENTS))) {
        uint8_t buffer[MAX_EVENT_PARAM_SIZE];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.BeginWriting();
        payload.WriteBits(channel, 8);
        ServerSendEvent(EVENT_STOPSOUNDSHADER, &payload, false, -1);
    }
    if (LocalPlayerElsewhere(this)) return;
    if (hxSoundEmitter* emitter = GameEmitter(refSound.emitterHandle)) emitter->StopSound(channel);
}

// =============================================================================================
// The emitter
// =============================================================================================

bool hxEntity::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    if (physics->ClipModelCount() <= 0) return false;
    origin = physics->LocalBoundsOf(-1).GetCenter();
    axis = hxMat3::IDENTITY;
    return true;
}

void hxEntity::RefreshSoundEmitter() {
    hxSoundEmitter* emitter = GameEmitter(refSound.emitterHandle);
    if (emitter == nullptr) return;
    hxVec3 offset;
    hxMat3 axis;
    if (SoundOffsetTransform(offset, axis)) {
        // Each component is the offset's dot product with a column of the axis.
        refSound.origin = physics->OriginOf(0) + offset * axis;
    } else {
        refSound.origin = physics->OriginOf(0);
    }
    refSound.velocity = physics->LinearVelocityOf(0);
    emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
}

int hxEntity::FreeSoundEmitter(bool immediate) {
    int result = 0;
    if (soundSystem != nullptr && refSound.emitterHandle != -1) {
        result = refSound.emitterHandle;
        soundSystem->FreeSoundEmitter(GAME_SOUND_WORLD, refSound.emitterHandle, immediate);
    }
    refSound.emitterHandle = -1;
    return result;
}
