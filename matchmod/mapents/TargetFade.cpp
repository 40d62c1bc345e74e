// The fade and field-of-view targets: colour blends run in their own frame update, light and
// sound fades are handed to the light and the sound system at once.
#include "matchmod/mapents/TargetFade.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cstdint>

namespace {
// The fade and its later restore both pass this value, so they act on the same sound world.
constexpr int GAME_SOUND_WORLD = 1;

// A float of map data or of a save truncated towards zero, clamped into an int.
int TruncatedInt(float value) {
    // NaN fails every ordered comparison, so it is caught first; casting it, or a value outside
    // the int range, would be undefined. The upper bound is 2^31 because a float cannot hold
    // INT32_MAX exactly. -90.7 gives -90.
    if (value != value) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}
}  // namespace

// =============================================================================================
// Colour blends
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_FadeEntity)
HX_EVENT(EV_Activate, hxTarget_FadeEntity::Event_Activate)
HX_END_CLASS

void hxTarget_FadeEntity::Save(hxSaveGame* savefile) const {
    // The destination is not written: FrameUpdate() reads it from this entity's own colour each
    // time. Restore() depends on this order of fields.
    savefile->WriteVec4(fadeFromColor);
    savefile->WriteInt(fadeStartTime);
    savefile->WriteInt(fadeEndTime);
}

void hxTarget_FadeEntity::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec4(fadeFromColor);
    // Read through int32_t locals because the members are declared as plain int.
    int32_t start = 0;
    int32_t end = 0;
    savefile->ReadInt(start);
    savefile->ReadInt(end);
    fadeStartTime = start;
    fadeEndTime = end;
}

void hxTarget_FadeEntity::Event_Activate(hxEntity*) {
    // Without targets nothing starts, and a fade already under way keeps its times.
    if (targets.Num() == 0) return;
    cinematic = true;
    EnableThinking(TH_THINK);
    // The first target that still exists supplies the start colour for the whole list, so targets
    // of other colours jump to it as the fade begins. If none resolves, the earlier start colour
    // stays.
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) {
            fadeFromColor = target->ColorVec4();
            break;
        }
    }
    fadeStartTime = gameLocal.gameTime;
    // Held within the time field: a huge fade simply never ends.
    const int64_t end = int64_t(gameLocal.gameTime) + TargetMsFromSeconds(spawnArgs.GetFloat("fadetime", "0"));
    // At game time 2000000000 a "fadetime" of 1000000 seconds would end at 3000000000, and is held
    // at 2147483647. The sum is made in 64 bits so that it can be compared before it is narrowed.
    fadeEndTime = static_cast<int>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

void hxTarget_FadeEntity::FrameUpdate() {
    if ((thinkFlags & TH_THINK) == 0) {
        // Clears every think flag, not just TH_THINK, so a target with no fade to run costs no
        // further updates.
        DisableThinking(~0u);
        return;
    }
    const hxVec4 destination = ColorVec4();
    // Starting from the destination covers the cases the branches below leave alone: a fraction of
    // 1 or more, and a fade whose time is up.
    hxVec4 color = destination;
    if (gameLocal.gameTime < fadeEndTime) {
        // In 64 bits: restored times may lie far apart, or the wrong way round.
        const int64_t span = int64_t(fadeEndTime) - fadeStartTime;
        // A span of 0 or less counts as finished, which also avoids a division by zero. With start
        // 1000, end 3000 and time 1500 the fraction is 0.25, so a channel going from 0 to 1 stands
        // at 0.25.
        const float fraction = span > 0 ? static_cast<float>(int64_t(gameLocal.gameTime) - fadeStartTime) /
                                              static_cast<float>(span)
                                        : 1.0f;
        if (fraction <= 0.0f) {
            color = fadeFromColor;
        } else if (fraction < 1.0f) {
            color = fadeFromColor + (destination - fadeFromColor) * fraction;
        }
    } else {
        // Thinking stops, but the loop below still runs this once and leaves the targets on the
        // exact destination. A "fadetime" of 0 comes straight here on the first update.
        DisableThinking(TH_THINK);
    }
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) target->AssignColorVec4(color);
    }
}

// =============================================================================================
// Light fades
// =============================================================================================

namespace {
// Starts the fade on each target light; any other target is named and skipped.
void FadeTargetLights(const hxEntity& from, bool fadeIn) {
    // The fade is handed over to each light with its length in seconds. This target keeps no state
    // and needs no updates, so it may be activated again at any time.
    if (from.targets.Num() == 0) return;
    const float seconds = from.spawnArgs.GetFloat("fadetime", "0");
    for (int i = 0; i < from.targets.Num(); i++) {
        hxEntity* target = from.targets[i].GetEntity();
        if (target == nullptr) continue;
        if (!target->IsType(hxLight::Type)) {
            gameLocal.Printf("'%s' targets non-light '%s'", from.NameText(), target->NameText());
            continue;
        }
        // The type test above is what makes this cast valid.
        auto* light = static_cast<hxLight*>(target);
        if (fadeIn) light->FadeIn(seconds);
        else light->FadeOut(seconds);
    }
}
}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_LightFadeIn)
HX_EVENT(EV_Activate, hxTarget_LightFadeIn::Event_Activate)
HX_END_CLASS

void hxTarget_LightFadeIn::Event_Activate(hxEntity*) { FadeTargetLights(*this, true); }

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_LightFadeOut)
HX_EVENT(EV_Activate, hxTarget_LightFadeOut::Event_Activate)
HX_END_CLASS

void hxTarget_LightFadeOut::Event_Activate(hxEntity*) { FadeTargetLights(*this, false); }

// =============================================================================================
// Sound class fades
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_FadeSoundClass)
HX_EVENT(EV_Activate, hxTarget_FadeSoundClass::Event_Activate)
HX_EVENT(EV_RestoreVolume, hxTarget_FadeSoundClass::Event_RestoreVolume)
HX_END_CLASS

void hxTarget_FadeSoundClass::Event_Activate(hxEntity*) {
    const float fadeTime = spawnArgs.GetFloat("fadeTime", "0");
    const float fadeDB = spawnArgs.GetFloat("fadeDB", "0");
    const float fadeDuration = spawnArgs.GetFloat("fadeDuration", "0");
    const int fadeClass = spawnArgs.GetInt("fadeClass", "0");
    // A zero "fadeTime" cancels the whole activation, including the later restore.
    if (fadeTime == 0.0f) return;
    // "fadeDB" is a size, and "fadeIn" picks its sign: 20 gives -20 for a fade out and 20 for a
    // fade in.
    const float level = spawnArgs.GetBool("fadeIn", "0") ? fadeDB : -fadeDB;
    if (soundSystem != nullptr) soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, fadeClass, level, fadeTime);
    // The delay counts from the activation, not from the end of the fade. With "fadeTime" 3 and
    // "fadeDuration" 10, the restore begins at 10 seconds and itself takes 3. A duration of 0
    // leaves the new level in place.
    if (fadeDuration != 0.0f) PostEventAfterSec(&EV_RestoreVolume, fadeDuration);
}

void hxTarget_FadeSoundClass::Event_RestoreVolume() {
    // Class 0 with the key's own sign, whatever "fadeClass" faded: the restore as maps rely on it.
    const float fadeTime = spawnArgs.GetFloat("fadeTime", "0");
    const float fadeDB = spawnArgs.GetFloat("fadeDB", "0");
    if (soundSystem != nullptr) soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, 0, fadeDB, fadeTime);
}

// =============================================================================================
// Field of view
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetFov)
HX_EVENT(EV_Activate, hxTarget_SetFov::Event_Activate)
HX_END_CLASS

// The values are written as floats: the record keeps one layout for the integer and the
// float blends.
void hxTarget_SetFov::Save(hxSaveGame* savefile) const {
    // Restore() reads the four floats in this same order: start time, duration, start value, end
    // value.
    savefile->WriteFloat(fovBlend.startTime);
    savefile->WriteFloat(fovBlend.duration);
    savefile->WriteFloat(static_cast<float>(fovBlend.startValue));
    savefile->WriteFloat(static_cast<float>(fovBlend.endValue));
}

void hxTarget_SetFov::Restore(hxRestoreGame* savefile) {
    float start = 0.0f;
    float duration = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
    savefile->ReadFloat(start);
    savefile->ReadFloat(duration);
    savefile->ReadFloat(from);
    savefile->ReadFloat(to);
    // The end points go back through TruncatedInt(), so a damaged or huge value in a save becomes
    // a valid int rather than an undefined cast.
    fovBlend.Init(start, duration, TruncatedInt(from), TruncatedInt(to));
    fovBlend.ValueAt(static_cast<float>(gameLocal.gameTime));
}

void hxTarget_SetFov::Event_Activate(hxEntity*) {
    cinematic = true;
    const int end = TruncatedInt(spawnArgs.GetFloat("fov", "0"));
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    // Starts from the player's default view, not from a fixed one still in force, so activating
    // again in the middle of a blend begins over. Without a local player the cvar supplies the
    // number.
    const int start = TruncatedInt(player != nullptr ? player->DefaultFov() : g_fov.FloatValue());
    // Blend times are in game milliseconds: a "time" of 1.5 gives 1500, measured from the current
    // game time.
    const int duration = TargetMsFromSeconds(spawnArgs.GetFloat("time", "0"));
    fovBlend.Init(static_cast<float>(gameLocal.gameTime), static_cast<float>(duration), start, end);
    EnableThinking(TH_THINK);
}

void hxTarget_SetFov::FrameUpdate() {
    if ((thinkFlags & TH_THINK) == 0) {
        DisableThinking(~0u);
        return;
    }
    const float now = static_cast<float>(gameLocal.gameTime);
    // The blend holds ints, so the view changes in whole steps.
    const int fov = fovBlend.ValueAt(now);
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player != nullptr) player->SetFixedFov(static_cast<float>(fov));
    // On the last update the end value set above is replaced at once by 0, which gives the normal
    // view back. A "time" of 0 reaches this on the first update. Without a player the blend still
    // runs out, so the thinking stops.
    if (now >= fovBlend.startTime + fovBlend.duration) {
        if (player != nullptr) player->SetFixedFov(0.0f);
        DisableThinking(TH_THINK);
    }
}
