// hxSound: the speaker entity. Its events come first in the module: "On", "Off" and "<timer>".
#include "matchmod/mapents/Sound.h"

#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/game/SaveGame.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

// Plays one sound shader on channel 0 and, while wait is above zero, repeats it through EV_Timer
// events that each play it and post the next. Starts and stops made here go through DoSound, which
// also keeps playingUntilTime. timerOn says whether repeats are running and has to change together
// with posting or cancelling EV_Timer. The emitter is known only by its index in
// refSound.emitterHandle, looked up again at each use, and ResolveTargets gives that same index to
// targeted lights.
constinit const hxEventDef EV_On(FAMILY_EVENT, "On");
constinit const hxEventDef EV_Off(FAMILY_EVENT, "Off");
constinit const hxEventDef EV_Timer(FAMILY_EVENT, "<timer>");

namespace {
const hxEventDef* const soundEventList[] = {
    &EV_On,
    &EV_Off,
    &EV_Timer,
};

// Lookup and allocation must use the same world, because an emitter index is only looked for in
// the world passed with it.
constexpr int SPEAKER_SOUND_WORLD = 1;
// The tool flag that opens the sound editor.
constexpr int EDITOR_SOUND = 64;

// Gives null without a sound system, so callers test the result instead of the handle.
hxSoundEmitter* SpeakerEmitter(int handle) {
    return soundSystem != nullptr ? soundSystem->EmitterForIndex(SPEAKER_SOUND_WORLD, handle) : nullptr;
}

}  // namespace

constinit const hxEventFamily hxSoundEvents("hxSound", soundEventList);

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxSound)
HX_EVENT(EV_Activate, hxSound::Event_Activate)
HX_EVENT(EV_On, hxSound::Event_On)
HX_EVENT(EV_Off, hxSound::Event_Off)
HX_EVENT(EV_Timer, hxSound::Event_Timer)
HX_END_CLASS

void hxSound::Spawn() {
    spawnArgs.GetVector("move", "0 0 0", shakeTranslate);
    spawnArgs.GetAngles("rotate", "0 0 0", shakeRotate);
    ReadRepeatKeys();
    reservedFloats[0] = reservedFloats[1] = 0.0f;
    // Only a speaker with an offset or rotation needs to think; one with all six values at zero is
    // left idle.
    const bool still = shakeTranslate == hxVec3(0.0f, 0.0f, 0.0f) && shakeRotate.pitch == 0.0f &&
                       shakeRotate.yaw == 0.0f && shakeRotate.roll == 0.0f;
    if (!still) EnableThinking(TH_THINK);
    // The spawn's own start of the shader is the entity base's.
    if (!refSound.waitForTrigger && wait > 0.0f) {
        timerOn = true;
        PostEventAfterSec(&EV_Timer, RepeatDelay());
    } else {
        timerOn = false;
    }
}

void hxSound::ReadRepeatKeys() {
    random = spawnArgs.GetFloat("random", "0");
    wait = spawnArgs.GetFloat("wait", "0");
    // With wait 2 and random 3, random becomes 1.999, so the shortest delay is about 0.001 seconds
    // instead of a negative one.
    if (wait > 0.0f && wait <= random) {
        random = wait - 0.001f;
        gameLocal.Warning("speaker '%s' at (%s) has random >= wait", NameText(), physics->OriginOf(0).ToString(0));
    }
}

// With wait 5 and random 2 the delay runs from 3 to just under 7 seconds, drawn anew for each
// repeat.
float hxSound::RepeatDelay() { return wait + random * gameLocal.random.RandomFloatSigned(); }

bool hxSound::EmitterPlaying() const {
    const hxSoundEmitter* emitter = SpeakerEmitter(refSound.emitterHandle);
    return emitter != nullptr && emitter->IsChannelPlaying(0);
}

void hxSound::DoSound(bool play) {
    if (play) {
        // Stays 0 if the start reports no length; playingUntilTime is then the current time, which
        // Event_Activate takes as already ended.
        int length = 0;
        StartSoundShaderOnChannel(refSound.shader, 0, refSound.parms.soundShaderFlags, true, &length);
        playingUntilTime = length + gameLocal.gameTime;
    } else {
        HaltSoundChannel(0, true);
        playingUntilTime = 0;
    }
}

// The chain keeps itself going without testing timerOn, so stopping it means cancelling the
// pending event. The delay counts from the start of the sound, not from its end.
void hxSound::Event_Timer() {
    DoSound(true);
    PostEventAfterSec(&EV_Timer, RepeatDelay());
}

void hxSound::Event_Activate(hxEntity*) {
    if (wait > 0.0f) {
        if (timerOn) {
            // The sound that plays finishes; only the repeats stop.
            timerOn = false;
            CancelEvents(&EV_Timer);
        } else {
            // Switching on plays at once and the first repeat follows one delay later, whereas
            // Spawn posts only the timer.
            timerOn = true;
            DoSound(true);
            PostEventAfterSec(&EV_Timer, RepeatDelay());
        }
        return;
    }
    if (gameLocal.isMultiplayer) {
        // Clients hear the sound, not the server: the time it was started for decides.
        const bool silent = SpeakerEmitter(refSound.emitterHandle) == nullptr || playingUntilTime <= gameLocal.gameTime;
        // A 3000 ms sound started at 10000 gives playingUntilTime 13000: an activation at 12000
        // halts it, one at 13000 starts it again.
        DoSound(silent);
    } else {
        DoSound(!EmitterPlaying());
    }
}

void hxSound::Event_On() {
    if (wait > 0.0f) {
        timerOn = true;
        PostEventAfterSec(&EV_Timer, RepeatDelay());
    }
    DoSound(true);
}

void hxSound::Event_Off() {
    // The pending event has to go as well, or it would start the sound again after the halt below.
    if (timerOn) {
        timerOn = false;
        CancelEvents(&EV_Timer);
    }
    DoSound(false);
}

bool hxSound::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    hxVec3 moveDelta(0.0f, 0.0f, 0.0f);
    spawnArgs.GetVector("move_random_delta", "0 0 0", moveDelta);
    hxVec3 shakeDelta(0.0f, 0.0f, 0.0f);
    spawnArgs.GetVector("shake_random_delta", "0 0 0", shakeDelta);
    hxAngles angles;
    for (int i = 0; i < 3; i++) {
        // The spread is a share of the base value: a move of 10 with a delta of 0.5 gives 5 to 15.
        // An axis whose base is 0 stays at 0 whatever its delta.
        origin[i] = shakeTranslate[i] + shakeTranslate[i] * moveDelta[i] * gameLocal.random.RandomFloatSigned();
    }
    for (int i = 0; i < 3; i++) {
        angles[i] = shakeRotate[i] + shakeRotate[i] * shakeDelta[i] * gameLocal.random.RandomFloatSigned();
    }
    axis = angles.ToMat3();
    return true;
}

void hxSound::FrameUpdate() {
    RunPhysicsStep();
    DisableThinking(TH_UPDATEVISUALS);
}

void hxSound::ResolveTargets() {
    hxEntity::ResolveTargets();
    if (targets.Num() == 0) return;
    // The lights need a valid index to share, so a speaker that has no emitter yet gets one here.
    if (SpeakerEmitter(refSound.emitterHandle) == nullptr && soundSystem != nullptr) {
        refSound.emitterHandle = soundSystem->AllocSoundEmitter(SPEAKER_SOUND_WORLD);
    }
    if (SpeakerEmitter(refSound.emitterHandle) == nullptr) return;
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr || !target->IsType(hxLight::Type)) continue;
        // A light that shares it already would free the speaker's own emitter.
        if (target->refSound.emitterHandle == refSound.emitterHandle) continue;
        // The light gives up its own emitter before its handle is overwritten; afterwards nothing
        // here would still know the old index.
        target->FreeSoundEmitter(true);
        target->refSound.emitterHandle = refSound.emitterHandle;
        target->RefreshVisualsAndSound();
    }
}

void hxSound::OpenEditorTool() {
    if (common != nullptr) common->OpenEditorTool(EDITOR_SOUND, &spawnArgs);
}

void hxSound::ApplySpawnArgChanges(const hxDict* source) {
    hxEntity::ApplySpawnArgChanges(source);
    if (source == nullptr) return;

    FreeSoundEmitter(true);
    const int emitter = soundSystem != nullptr ? soundSystem->AllocSoundEmitter(SPEAKER_SOUND_WORLD) : -1;
    spawnArgs.Copy(*source);
    RefSoundFromSpawnArgs(spawnArgs, refSound);
    // Put back after the parse, which fills the whole of refSound from the new arguments.
    refSound.emitterHandle = emitter;
    hxVec3 offset;
    hxMat3 axis;
    SoundOffsetTransform(offset, axis);
    refSound.origin = physics->OriginOf(0) + offset * axis;

    ReadRepeatKeys();
    if (refSound.waitForTrigger) return;
    if (wait > 0.0f) {
        timerOn = true;
        // A repeating speaker falls silent here and is next heard after one full delay. The old
        // event is cancelled before the new one is posted, so only one chain runs.
        DoSound(false);
        CancelEvents(&EV_Timer);
        PostEventAfterSec(&EV_Timer, RepeatDelay());
    } else if (!EmitterPlaying()) {
        DoSound(true);
        timerOn = false;
    }
}

void hxSound::SetSound(const char* shaderName) {
    const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(shaderName, true) : nullptr;
    // Only a changed shader drops the emitter; setting the same one again lets a playing sound
    // carry on, and the EmitterPlaying test below then returns early.
    if (shader != refSound.shader) FreeSoundEmitter(true);
    const int emitter = refSound.emitterHandle;
    RefSoundFromSpawnArgs(spawnArgs, refSound);
    refSound.emitterHandle = emitter;
    // Set after the parse, which would otherwise leave the shader named in the spawn arguments.
    refSound.shader = shader;
    if (refSound.waitForTrigger || EmitterPlaying()) return;
    DoSound(true);
}

// Restore must read the same fields in the same order, the reserved floats included.
void hxSound::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(reservedFloats[0]);
    savefile->WriteFloat(reservedFloats[1]);
    savefile->WriteFloat(random);
    savefile->WriteFloat(wait);
    savefile->WriteBool(timerOn);
    savefile->WriteVec3(shakeTranslate);
    savefile->WriteAngles(shakeRotate);
    savefile->WriteInt(playingUntilTime);
}

void hxSound::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(reservedFloats[0]);
    savefile->ReadFloat(reservedFloats[1]);
    savefile->ReadFloat(random);
    savefile->ReadFloat(wait);
    savefile->ReadBool(timerOn);
    savefile->ReadVec3(shakeTranslate);
    savefile->ReadAngles(shakeRotate);
    savefile->ReadInt(playingUntilTime);
}
