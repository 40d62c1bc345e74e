// The sound system as the sound world: emitters by index, the listener and its time jumps, the
// pause, the sound-class fades, the local sounds, the amplitudes behind screen shakes and the
// emitters' debug drawing.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Box.h"
#include "baselib/math/Math.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/GameBinding.h"
#include "matchmod/Game.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/Material.h"
#include "framework/session/Session.h"
#include "framework/Tools.h"
#include "renderer/world/RenderWorld.h"
#include "sound/QAL.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Connects the game's per-frame input to the state the mixer reads. SetListenerPose stores the
// pose, corrects time jumps and, when the listener is in a valid area, runs UpdateWorld, whose
// UpdateEmitters pass handles completion, distances and debug drawing. The emitters of all worlds
// share one list and are addressed by index, with a placeholder at index 0. Changes to emitters
// are mostly made inside critical section 0, which the mix also uses. A mute is remembered as a
// sound time in pauseTime, and unmuting shifts the one-shot sounds by the time that passed.
hxCVar s_drawSounds("s_drawSounds", "0", CVF_INTEGER | CVF_SOUND | CVF_STATIC, "", 0, 2);
hxCVar s_musicVolume("s_musicVolume", "0.5", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "volume of music", 0.0f, 1.0f);

// Holds critical section 0 for a scope, so early returns release it too. It can nest: SetMute
// holds it while OffsetSoundTime takes it again, so the section has to let its owning thread
// re-enter. A copy would unlock twice, hence the deleted copy operations.
struct SoundSection {
    SoundSection() { Sys_LockSection(0); }
    ~SoundSection() { Sys_UnlockSection(0); }
    SoundSection(const SoundSection&) = delete;
    SoundSection& operator=(const SoundSection&) = delete;
};

int CVarInteger(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0; }
float CVarFloat(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarFloat(name) : 0.0f; }
// Includes the null test of the common service, which is why callers print without testing it
// again.
bool ShowStarts() { return CVarInteger("s_showStartSound") != 0 && hxLib::commonService != nullptr; }

// A float product that may not fit an int, truncated toward zero.
int TruncToInt(double value) {
    // NaN is the one value unequal to itself; converting it to int would be undefined, so it
    // becomes 0.
    if (!(value == value)) return 0;
    // The clamp comes before the cast because casting an out-of-range double is undefined: 3e9
    // becomes 2147483647.
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The sound editor's tool flag; while it runs, only the emitters it marked are drawn.
constexpr int EDITOR_SOUND_TOOL = 64;
constexpr int SSF_EDITOR_MARKED = 0x10000;
constexpr float DEBUG_BOX_HALF = 10.0f;
constexpr float DEBUG_TEXT_STEP = 8.0f;
constexpr float DEBUG_TEXT_SCALE = 0.1f;

// In marked-only mode distance plays no part. Otherwise an emitter must be in reach, unless
// s_drawSounds is 2, which also shows those out of reach.
bool WantsDrawing(const hxSoundEmitterLocal& e, bool editorMarkedOnly) {
    if (editorMarkedOnly) return (e.parms.soundShaderFlags & SSF_EDITOR_MARKED) != 0;
    return e.distance < e.maxDistance || CVarInteger("s_drawSounds") > 1;
}

// A grey box where the emitter is heard from, brighter the nearer it is, an arrow from where it
// stands when portals moved it, and its shader over one line per playing channel.
void DrawEmitter(hxRenderWorld& world, const hxSoundEmitterLocal& e, const hxMat3& viewAxis, int now) {
    // At distance 250 of 1000 the shade is 0.75. A maximum distance of 0 gives black instead of a
    // division by zero.
    const float f = e.maxDistance > 0.0f ? std::clamp(1.0f - e.distance / e.maxDistance, 0.0f, 1.0f) : 0.0f;
    const hxVec4 colour(f, f, f, 0.25f);
    const hxVec3 half(DEBUG_BOX_HALF, DEBUG_BOX_HALF, DEBUG_BOX_HALF);
    // Out of reach the spatialisation stops early and its origin is a former frame's.
    const hxVec3& heardFrom = e.distance < e.maxDistance ? e.spatializedOrigin : e.origin;
    world.DrawDebugBox(colour, hxBox(heardFrom, half, hxMat3::IDENTITY), 0);
    if (heardFrom != e.origin) world.DrawDebugArrow(colour, e.origin, heardFrom, 4, 0);
    const hxSoundShader* first = nullptr;
    for (const hxSoundChannel& c : e.channels)
        if (c.triggerState && c.soundShader != nullptr && first == nullptr) first = c.soundShader;
    // Without a playing channel that has a shader there is nothing to label, so just the box and
    // arrow remain.
    if (first == nullptr) return;
    hxVec3 at = e.origin - hxVec3(0.0f, 0.0f, DEBUG_TEXT_STEP);
    world.DrawDebugText(first->GetName(), at, DEBUG_TEXT_SCALE, colour, viewAxis, 1, 0, true);
    for (const hxSoundChannel& c : e.channels) {
        if (!c.triggerState || c.soundShader == nullptr) continue;
        // Each line drops 8 units below the previous one, starting under the title, so several
        // channels do not overprint.
        at.z -= DEBUG_TEXT_STEP;
        char line[256];
        const bool defaulted = c.leadinSample != nullptr && c.leadinSample->defaultSound;
        std::snprintf(line, sizeof(line), "%s (%i/%i %i/%i)%s", c.soundShader->GetName(), TruncToInt(e.distance),
                      TruncToInt(e.maxDistance), TruncToInt(c.volume),
                      TruncToInt(c.channelFade.FadeVolumeAt44kHz(now)),
                      defaulted ? " (DEFAULTED)" : "");
        world.DrawDebugText(line, at, DEBUG_TEXT_SCALE, colour, viewAxis, 1, 0, true);
    }
}

}  // namespace

// ---- emitters by index ----

hxSoundEmitterLocal* hxSoundSystemLocal::AllocLocalSoundEmitter(int world) {
    SoundSection section;
    hxSoundEmitterLocal* emitter = nullptr;
    int index = -1;
    // Index 0 is skipped because it is the placeholder. A removeStatus above 1 marks an emitter
    // free for reuse; at 1 it still waits for its sounds to end and must not be taken.
    for (int i = 1; i < emitters.Num(); ++i) {
        if (emitters[i] && emitters[i]->removeStatus > 1) {
            emitter = emitters[i];
            index = i;
            if (ShowStarts()) hxLib::commonService->Printf("sound: recycling sound def %d\n", i);
            break;
        }
    }
    if (emitter == nullptr) {
        // On an empty list this fills index 0, so the first real emitter gets index 1.
        // EmitterForIndex relies on that when it answers null below 1.
        if (emitters.Num() == 0) emitters.Append(new hxSoundEmitterLocal);   // index 0, never handed out
        emitter = new hxSoundEmitterLocal;
        index = emitters.Append(emitter);
        if (ShowStarts()) hxLib::commonService->Printf("sound: appended new sound def %d\n", index);
    }
    // Clear runs before the identity fields are set, so that a recycled emitter ends with its new
    // index, world and status whatever Clear leaves in them.
    emitter->Clear();
    emitter->index = index;
    emitter->removeStatus = 0;
    emitter->worldId = world;
    return emitter;
}

int hxSoundSystemLocal::AllocSoundEmitter(int world) {
    if (!isInitialized) return -1;
    const int index = AllocLocalSoundEmitter(world)->index;
    // DemoRecord gives null when no demo is being recorded, and its result is used here without a
    // test, so this guard is required. The category is set before the record begins, so the
    // record's opening is counted under it as well.
    if (demoWriteFile != nullptr) {
        demoWriteFile->SetStatCategory(17);
        DemoRecord(2)->WriteInt(index);
        demoWriteFile->SetStatCategory(0);
    }
    if (ShowStarts()) hxLib::commonService->Printf("AllocSoundEmitter = %i\n", index);
    return index;
}

hxSoundEmitter* hxSoundSystemLocal::EmitterForIndex(int, int index) {
    if (index < 1) return nullptr;
    if (index >= emitters.Num()) {
        if (hxLib::commonService)
            hxLib::commonService->Error("hxSoundWorldLocal::EmitterForIndex: %i > %i", index, emitters.Num());
        return nullptr;
    }
    // The world number is not checked, and an emitter that has been freed is still returned;
    // callers look at removeStatus themselves.
    return emitters[index];
}

void hxSoundSystemLocal::FreeSoundEmitter(int world, int index, bool immediate) {
    // Frees run from destructors, with indexes a save may have carried: one the world never
    // handed out is passed over, where the look-up's error would end the program from there.
    if (index >= emitters.Num()) {
        if (hxLib::commonService) hxLib::commonService->DeveloperWarning("FreeSoundEmitter: no emitter %i", index);
        return;
    }
    hxSoundEmitterLocal* emitter = static_cast<hxSoundEmitterLocal*>(EmitterForIndex(world, index));
    // A second free of the same emitter does nothing. This also means an immediate free after a
    // delayed one does not cut the sounds short.
    if (emitter == nullptr || emitter->removeStatus != 0) return;
    if (ShowStarts()) hxLib::commonService->Printf("FreeSound (%i,%i)\n", index, immediate ? 1 : 0);
    // Frees in world 0 are left out of the demo.
    if (hxDemoFile* demo = world != 0 ? DemoRecord(3) : nullptr) {
        demo->WriteInt(index);
        demo->WriteBool(immediate);
    }
    SoundSection section;
    if (immediate) {
        emitter->Clear();
    } else {
        // UpdateEmitters still visits an emitter with status 1, so its sounds play out and its
        // completion is still checked.
        emitter->removeStatus = 1;
    }
}

// The argument is a world number, not an emitter index. StopSound(0) addresses all channels, the
// same meaning PlayLocalSound gives 0 when it is asked for channel -1.
void hxSoundSystemLocal::StopEmittersByIndex(int world) {
    SoundSection section;
    for (int i = 0; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (!e || !e->BelongsToWorld(world)) continue;
        e->StopSound(0);
        e->lastValidPortalArea = -1;
    }
}

void hxSoundSystemLocal::StopAllEmitterSounds() {
    SoundSection section;
    for (int i = 0; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (!e || !e->BelongsToWorld(-1)) continue;
        bool plainSound = false;
        // One playing channel that does not loop is enough, and the stop then takes the whole
        // emitter, including any loop on its other channels.
        for (const hxSoundChannel& c : e->channels) plainSound |= c.triggerState && !c.Looping();
        if (plainSound) e->StopSound(0);
    }
}

// ---- pause and time ----

void hxSoundSystemLocal::OffsetSoundTime(int delta) {
    SoundSection section;
    for (int i = 0; i < emitters.Num(); ++i) {
        if (!emitters[i]) continue;
        // Shifting the trigger keeps a one-shot sound at the same place in its sample. Muted at
        // 100000 and unmuted at 144100, delta is 44100: a trigger of 90000 becomes 134100, and the
        // sound is still 10000 samples in. Loops keep their trigger and so move on with the clock.
        for (hxSoundChannel& c : emitters[i]->channels)
            if (c.triggerState && !c.Looping()) c.trigger44kHzTime += delta;
    }
}

void hxSoundSystemLocal::SetMute(bool mute) {
    // Repeated calls with the same value stop here; otherwise a second mute would overwrite
    // pauseTime and lose the moment the pause began.
    if (mute == muted) return;
    muted = mute;
    SoundSection section;
    if (mute) {
        if (pauseTime >= 0 && hxLib::commonService)
            hxLib::commonService->DeveloperWarning("hxSoundSystemLocal::SetMute: already paused");
        pauseTime = Current44kHzTime();
        PauseAllSources();
    } else {
        if (pauseTime < 0 && hxLib::commonService)
            hxLib::commonService->DeveloperWarning("hxSoundSystemLocal::SetMute: not paused");
        // The shift needs the old pauseTime, so it comes before the reset to -1, the value that
        // means running.
        OffsetSoundTime(Current44kHzTime() - pauseTime);
        pauseTime = -1;
        // Muting paused the sources of every world, but this resumes just those of the current
        // one.
        PlayOrPauseSources(false);
    }
}

// ---- the listener ----

void hxSoundSystemLocal::SetListenerPose(const hxVec3& origin, const hxMat3& axis, int listener, int gameMs,
                                         const char*) {
    // Capture mutes the live output, yet its blocks follow the game's time.
    if (!isInitialized || (pauseTime >= 0 && !Capturing())) return;
    if (demoWriteFile != nullptr) {
        demoWriteFile->SetStatCategory(17);
        hxDemoFile* demo = DemoRecord(1);
        demo->WriteVec3(origin);
        demo->WriteMat3(axis);
        demo->WriteInt(listener);
        demo->WriteInt(gameMs);
        demoWriteFile->SetStatCategory(0);
    }
    // A restored or far-off last time must not overflow the difference.
    if (int64_t(gameMs) > int64_t(lastGameMs) + 500)
        OffsetSoundTime(TruncToInt(static_cast<double>(int64_t(lastGameMs) - int64_t(gameMs)) * 44.1));
    // The test above compares with the previous pose's time, so this is stored after it. A forward
    // jump of more than 500 ms moves one-shot triggers back: from 1000 to 3000 ms the shift is
    // -88200 samples, putting those sounds two seconds further on. Smaller steps and backward ones
    // shift nothing.
    lastGameMs = gameMs;
    // While capturing, a 16 ms frame is 735 samples, so recorded frames keep the sound in step.
    const double perMs = Capturing() ? 45.9375 : 44.1;
    // The clamp keeps the product inside an int; at 44.1 samples per ms it takes hold from about
    // 47.6 million ms of game time.
    game44kHz = static_cast<int>(std::lround(std::clamp(static_cast<double>(gameMs) * perMs, -2.1e9, 2.1e9)));
    listenerId = listener;
    listenerPos = origin;
    listenerAxis = axis;
    // Without a render world the area is 0, which passes the test below, so the world update still
    // runs.
    listenerArea = renderWorld != nullptr ? renderWorld->PointInArea(origin) : 0;
    if (editorTools != nullptr) editorTools->SetListenerArea(listenerArea);
    // A negative area means the point lies in no area. The pose is stored all the same, but
    // emitters, voice and capture are not advanced from here.
    if (listenerArea >= 0) UpdateWorld();
}

void hxSoundSystemLocal::ResetListener() {
    SoundSection section;
    // Only the area is reset; the position and axis stay until the next pose.
    listenerArea = 0;
}

void hxSoundSystemLocal::UpdateWorld() {
    if (!isInitialized) return;
    // Cleared before the emitter pass, so the count shown on the HUD does not carry over from the
    // last frame.
    soundStats.portalChecks = 0;
    UpdateEmitters();
    if (CVarInteger("s_showLevelMeter") != 0) AttachLevelMeter();
    if (game != nullptr && session != nullptr && session->IsMapSpawned() && renderWorld != nullptr) {
        game->DebugHudSetFloat("snd_num_loaded_sounds", static_cast<float>(soundCache ? soundCache->NumSamples() : 0));
        game->DebugHudSetFloat("snd_sound_memory", static_cast<float>(soundCache ? soundCache->TotalSampleMemory() / 1024 : 0));
        game->DebugHudSetFloat("snd_active_sounds", static_cast<float>(soundStats.activeSounds));
        game->DebugHudSetFloat("snd_num_portal_checks", static_cast<float>(soundStats.portalChecks));
    }
}

void hxSoundSystemLocal::AttachLevelMeter() {
    if (declManager == nullptr) return;
    const hxMaterial* meter = declManager->FindMaterial("gfx/guis/soundmeter/audiobg", false);
    if (meter == nullptr || meter->GetNumStages() < 1) return;
    auto* stage = const_cast<hxMaterialStage*>(meter->GetStage(0));
    // This is reached on each update while the meter is switched on; the null test means the
    // window is created once and then kept by the stage.
    if (stage->cinematic == nullptr) stage->cinematic = new hxSndWindow();
}

void hxSoundSystemLocal::UpdateEmitters() {
    // The capture's mix and the voice rings are the mixer's too: both inside its section.
    SoundSection section;
    if (Capturing()) WriteCaptureBlock();
    UpdateVoice();
    // OpenAL plays the voices from its own sources: without this they were decoded and never heard.
    FlushVoice();
    // Read once so that all emitters of the pass are judged at the same time. During a capture
    // this is the capture's own time.
    const int now = SoundNow();
    const bool draw = CVarInteger("s_drawSounds") != 0 && renderWorld != nullptr;
    const bool editorMarkedOnly = draw && editorTools != nullptr && editorTools->IsToolActive(EDITOR_SOUND_TOOL) != 0;
    for (int i = 1; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (!e || !e->BelongsToWorld(currentWorld) || e->removeStatus >= 2) continue;
        e->portalChecks = 0;
        e->CheckForCompletion(now);
        // Tested after CheckForCompletion, so an emitter that it ends in this pass is neither
        // placed nor drawn.
        if (!e->playing) continue;
        // World 3 uses the straight-line distance and the emitter's own origin, so neither portals
        // nor the listener's area affect it.
        if (currentWorld == 3) {
            e->realDistance = e->distance = (listenerPos - e->origin).Length();
            e->spatializedOrigin = e->origin;
        } else {
            e->Spatialize(listenerPos, listenerArea, renderWorld);
        }
        if (draw && WantsDrawing(*e, editorMarkedOnly)) DrawEmitter(*renderWorld, *e, listenerAxis, now);
    }
}

// ---- worlds, fades and local sounds ----

int hxSoundSystemLocal::ActivateSoundWorld(bool active) {
    const int previous = currentWorld;
    // The session knows whether the game, the main menu or a tool is in front; without one the
    // game's world plays while wanted.
    bool mainMenuActive = false;
    const int chosen = session != nullptr ? session->ChooseSoundWorld(active, &mainMenuActive) : (active ? 1 : 0);
    // A choice outside 0 to 3 becomes 0. The assignment precedes PlayOrPauseSources, which
    // compares each emitter with currentWorld.
    currentWorld = chosen >= 0 && chosen <= 3 ? chosen : 0;
    PlayOrPauseSources(true);
    if (CVarInteger("s_showStartSound") > 0 && hxLib::commonService)
        hxLib::commonService->Printf("Make sound world %d active\n", currentWorld);
    return previous;
}

// OpenAL plays its sources by itself: those of the current world play on, the others pause.
void hxSoundSystemLocal::PlayOrPauseSources(bool pauseOthers) {
    if (!useOpenAL || qalIsSource == nullptr) return;
    for (int i = 1; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (e == nullptr || !e->playing) continue;
        const bool current = e->BelongsToWorld(currentWorld);
        if (!current && !pauseOthers) continue;
        for (hxSoundChannel& c : e->channels) {
            // -1 means the channel has no source. It has to be excluded before the cast, which
            // would turn it into a large unsigned handle.
            if (!c.triggerState || c.openalSource == -1) continue;
            const ALuint source = static_cast<ALuint>(c.openalSource);
            if (!qalIsSource(source)) continue;
            if (current)
                qalSourcePlay(source);
            else
                qalSourcePause(source);
        }
    }
}

void hxSoundSystemLocal::PauseAllSources() {
    if (!useOpenAL || qalIsSource == nullptr) return;
    for (int i = 1; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (e == nullptr || !e->playing) continue;
        for (hxSoundChannel& c : e->channels) {
            if (!c.triggerState || c.openalSource == -1) continue;
            const ALuint source = static_cast<ALuint>(c.openalSource);
            if (qalIsSource(source)) qalSourcePause(source);
        }
    }
}

void hxSoundSystemLocal::FadeSoundClasses(int, int soundClass, float decibels, float seconds) {
    // classFades has four entries, so this check protects the indexing below; the return keeps a
    // bad class out even if Error comes back.
    if (soundClass < 0 || soundClass > 3) {
        if (hxLib::commonService)
            hxLib::commonService->Error("hxSoundWorldLocal::FadeSoundClasses: bad soundClass %i", soundClass);
        return;
    }
    const float target = DecibelsToScale(decibels);
    // Two seconds become 2000 ms and then 88200 samples. The limit of 400000 ms exists because
    // MillisecondsToSamples multiplies by 4410 first: 1764000000 still fits an int, while 500000
    // ms would overflow.
    const int length = MillisecondsToSamples(TruncToInt(std::clamp(static_cast<double>(seconds) * 1000.0, -4.0e5, 4.0e5)));
    hxSoundFade& fade = classFades[soundClass];
    // Repeating a request with the same target and length leaves the current fade alone instead of
    // restarting it.
    if (fade.fadeEndVolume == target && fade.fadeEnd44kHz - fade.fadeStart44kHz == length) return;
    const int start = SoundNow() + MIXBUFFER_SAMPLES;
    // Evaluated before the other fields change, because it depends on them. The new fade thus
    // starts at the level the old one has at that moment, without a jump.
    fade.fadeStartVolume = fade.FadeVolumeAt44kHz(start);
    fade.fadeStart44kHz = start;
    fade.fadeEnd44kHz = start + length;
    fade.fadeEndVolume = target;
}

void hxSoundSystemLocal::RefreshVolumeFromCvar() {
    if (s_musicVolume.IsModified()) {
        // Zero seconds makes this a step, not a ramp. The modified flag ensures it happens once
        // per change of the cvar.
        FadeSoundClasses(-1, 3, ScaleToDecibels(s_musicVolume.FloatValue()), 0.0f);
        s_musicVolume.ClearModified();
    }
    RefreshMicVolumeFromCvar();
}

void hxSoundSystemLocal::PlayLocalSound(int slot, const char* shaderName, int channel) {
    if (!isInitialized || slot < 0 || slot > 3) return;
    // Stopping comes before the name is examined, so an empty name is a plain stop request.
    if (localSounds[slot]) localSounds[slot]->StopSound(channel == -1 ? 0 : channel);
    if (shaderName == nullptr || shaderName[0] == '\0' || declManager == nullptr) return;
    const hxSoundShader* shader = declManager->FindSound(shaderName, true);
    if (shader == nullptr) return;
    // The slot number serves as the emitter's world number. The emitter is created on first use
    // and then kept for later sounds in that slot.
    if (localSounds[slot] == nullptr) localSounds[slot] = AllocLocalSoundEmitter(slot);
    // A linear congruential step that relies on unsigned wrap-around. The low 15 bits divided by
    // 32768 give a value from 0 up to but not including 1: from a state of 0 the next states are 1
    // and 69070, giving about 0.00003 and 0.108.
    localRandom = localRandom * 69069u + 1u;
    const float diversity = static_cast<float>(localRandom & 0x7FFF) * (1.0f / 32768.0f);
    localSounds[slot]->StartSound(shader, channel == -1 ? 1 : channel, diversity, SSF_GLOBAL);
    UpdateWorld();
}

// ---- amplitudes ----

float hxSoundSystemLocal::EmitterAmplitude(hxSoundEmitterLocal* emitter, int time, const hxVec3* position, int channel,
                                           bool shakesOnly, int mask) {
    if (emitter == nullptr || !emitter->playing) return 0.0f;
    float d = 1.0f;
    float scale = 2800.0f;
    if (position != nullptr) {
        d = (emitter->origin - *position).Length();
        scale = 600.0f;
    }
    float best = 0.0f;
    bool counted = false;
    for (const hxSoundChannel& c : emitter->channels) {
        if (!c.triggerState || (channel != 0 && c.triggerChannel != channel)) continue;
        if ((c.parms.soundShaderFlags & mask) == 0) continue;
        if (shakesOnly && c.parms.shakes <= 0.0f) continue;
        float weight = 1.0f;
        if (position != nullptr) {
            weight = c.parms.volume * (shakesOnly ? c.parms.shakes : 1.0f);
            if (!(c.parms.soundShaderFlags & SSF_GLOBAL)) {
                const float mx = c.parms.maxDistance;
                const float mn = c.parms.minDistance;
                if (d >= mx) continue;
                // Up to the minimum distance the weight stays whole. With minimum 100 and maximum
                // 500, a distance of 300 gives 0.5, or 0.25 with quadratic falloff. Requiring mx
                // above mn avoids dividing by zero.
                if (d > mn && mx > mn) {
                    float f = std::clamp(1.0f - (d - mn) / (mx - mn), 0.0f, 1.0f);
                    if (CVarInteger("s_quadraticFalloff") != 0) f *= f;
                    weight *= f;
                }
            }
            if (weight <= 0.0f) continue;
        } else if (c.parms.soundShaderFlags & SSF_FULL_AMPLITUDE) {
            // Applies when no position is given. 32767 is the level the last line maps to exactly
            // 1, since atan(1) is a quarter of pi.
            best = std::max(best, 32767.0f);
            counted = true;
            continue;
        }
        const hxSoundShader* shader = c.soundShader;
        const hxSoundSample* sample = c.leadinSample;
        if (shader == nullptr || sample == nullptr || c.sampleChoice >= shader->shakeData.Num()) continue;
        const hxStr& letters = shader->shakeData[c.sampleChoice];
        if (letters.Length() == 0) continue;
        // The shake data holds 30 letters per second, and 3/4410 is 30/44100: 22050 samples after
        // the trigger selects letter 15. The multiplication is done in 64 bits so that a
        // long-running loop does not overflow. A trigger 1470 or more samples ahead gives a
        // negative index and is skipped.
        int64_t at = int64_t{time - c.trigger44kHzTime} * 3 / 4410;
        if (at < 0) continue;
        // A loop wraps around its letters; a one-shot sound past its last letter contributes
        // nothing.
        if (c.Looping()) {
            at %= letters.Length();
        } else if (at >= letters.Length()) {
            continue;
        }
        const int frames = sample->channels > 0 ? sample->numSamples / sample->channels : 0;
        // Rounding up lets a partial last entry count: at 44100 Hz an entry covers 1470 frames, so
        // 44100 frames need 30 letters and 44101 need 31. A mismatch just warns, because the index
        // was already kept within the letters.
        const int perEntry = sample->samplesPerSec / 30;
        if (perEntry > 0 && (frames + perEntry - 1) / perEntry != letters.Length() && hxLib::commonService)
            hxLib::commonService->DeveloperWarning("Invalid shake data for '%s'", shader->GetName());
        // The letter 'a' is silence and each step adds one scale unit: 'k' at a position gives 10
        // * 600 = 6000 before weighting.
        const float value = static_cast<float>(letters[static_cast<int>(at)] - 'a') * scale;
        best = std::max(best, value * weight);
        counted = true;
    }
    if (!counted) return 0.0f;
    // The arctangent compresses loud values: 6000 comes out as about 0.23, 32767 as 1.
    return std::atan(best / 32767.0f) / (3.14159265f / 4.0f);
}

float hxSoundSystemLocal::ShakeAtPosition(int, int, const hxVec3* position) {
    // A value of zero or more switches shakes off. Without a cvar service the reading is 0, which
    // has the same effect.
    if (CVarFloat("s_constantAmplitude") >= 0.0f) return 0.0f;
    const int now = Current44kHzTime();
    float sum = 0.0f;
    for (int i = 1; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        // Within one emitter the loudest channel decides, but emitters add up, whatever their
        // world, so the sum can exceed 1.
        if (e && e->hasShakes) sum += EmitterAmplitude(e, now, position, 0, true, -1);
    }
    return sum;
}

// ---- listings ----

void hxSoundSystemLocal::PrintActiveSounds(int) {
    hxCommon* out = hxLib::commonService;
    if (!isInitialized || !out) return;
    SoundSection section;
    for (int i = 1; i < emitters.Num(); ++i) {
        const hxSoundEmitterLocal* e = emitters[i];
        if (!e || e->removeStatus >= 2 || !e->playing) continue;
        for (const hxSoundChannel& c : e->channels) {
            if (!c.triggerState || !c.soundShader) continue;
            out->Printf("%s: (%d, %d, %d) %d/%d, portals = %d, looping = %d, channels = %d, occlusion = %d\n",
                        c.soundShader->GetName(), static_cast<int>(e->origin.x), static_cast<int>(e->origin.y),
                        static_cast<int>(e->origin.z), static_cast<int>(e->distance), static_cast<int>(e->maxDistance),
                        e->portalChecks, c.parms.soundShaderFlags & SSF_LOOPING,
                        c.leadinSample ? c.leadinSample->channels : 0, e->closedPortals);
        }
    }
    int mono = 0, stereo = 0;
    for (uint32_t i = 0; i < sourceCount; ++i) {
        if (!sources[i].inUse) continue;
        if (sources[i].stereo) {
            ++stereo;
        } else {
            ++mono;
        }
    }
    out->Printf("Using %d mono OpenAL source(s)\n", mono);
    out->Printf("Using %d stereo OpenAL source(s)\n", stereo);
}

int hxSoundSystemLocal::DescribeDecoder(int iterator, hxSoundDecoderInfo* info) {
    if (currentWorld == 0 || info == nullptr) return -1;
    // The iterator packs emitter index * SOUND_MAX_CHANNELS + channel, the value returned below.
    // Passing it back resumes at the following channel.
    int emitterIndex = iterator < 0 ? 0 : iterator / SOUND_MAX_CHANNELS;
    int channel = iterator < 0 ? 0 : iterator % SOUND_MAX_CHANNELS + 1;
    // After the last channel of an emitter the resumed channel equals SOUND_MAX_CHANNELS, so the
    // inner loop runs no pass and the walk moves on. Resetting the channel in the loop's step
    // covers null emitters as well.
    for (; emitterIndex < emitters.Num(); ++emitterIndex, channel = 0) {
        const hxSoundEmitterLocal* e = emitters[emitterIndex];
        if (!e) continue;
        for (; channel < SOUND_MAX_CHANNELS; ++channel) {
            const hxSoundChannel& c = e->channels[channel];
            const hxSoundSample* s = c.decoder ? c.decoder->GetSample() : nullptr;
            if (s == nullptr) continue;
            info->name = s->name;
            info->format = s->compressed ? "OGG" : "WAV";
            info->numChannels = s->channels;
            info->sampleRate = s->samplesPerSec;
            info->num44kHzSamples = s->LengthIn44kHzSamples();
            info->numBytes = s->memSize;
            info->looping = c.Looping();
            info->lastVolume = c.lastVolume;
            info->start44kHzTime = c.trigger44kHzTime;
            info->current44kHzTime = Current44kHzTime();
            return emitterIndex * SOUND_MAX_CHANNELS + channel;
        }
    }
    return -1;
}
