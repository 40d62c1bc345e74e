// The influence target: it gathers the lights, speakers, GUI entities and statics that carry a
// "demonic" alternative, swaps them in on activation with the player's view effects, and back.
#include "matchmod/mapents/TargetInfluence.h"

#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Sound.h"
#include "matchmod/mapents/StaticEntity.h"
#include "sound/SoundSystem.h"

#include <vector>

namespace {
// The sound class that is faded down on activation and back up on restore; both calls must name
// the same one.
constexpr int GAME_SOUND_WORLD = 1;
// In amplitude, -40 dB is a hundredth of full level, so the world is very quiet but not cut off.
constexpr float WORLD_SOUNDS_DB = -40.0f;
// Size of the result buffer for the radius search, and the limit for reading it back.
constexpr int MAX_GATHERED = 4096;

// The entity in the slot, without a spawn-count check; none for a number outside the table.
hxEntity* EntityInSlot(int number) {
    // The number may come from a saved game, so it is checked before it indexes the table. The
    // slot may be empty, or hold another entity than the one gathered, which is why callers test
    // for null and mostly check the type again.
    if (number < 0 || number >= MAX_GENTITIES) return nullptr;
    return gameLocal.entities[number];
}

int TruncatedInt(float value) {
    // NaN and values outside the int range are handled first, since casting them is undefined in
    // C++.
    if (value != value) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}

void FadeWorldSounds(float seconds) {
    if (soundSystem != nullptr) soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, 0, WORLD_SOUNDS_DB, seconds);
}

// The colour of the key as "r g b" with alpha 1.
hxVec4 KeyColor(const hxEntity& entity, const char* key, const char* defaultText) {
    // The default is text in the same form as a key's value, and it is used when the entity lacks
    // the key.
    hxVec3 color;
    entity.spawnArgs.GetVector(key, defaultText, color);
    return hxVec4(color.x, color.y, color.z, 1.0f);
}

// Swaps each GUI slot that holds a GUI for the one its key names, then refreshes the entity.
void SwapGuis(hxEntity& entity, const char* baseKey, bool load) {
    // Serves both directions: load is true when the demonic GUIs go in and false when the normal
    // ones come back. Slots without a GUI are left empty, so an entity with none passes through
    // unchanged.
    bool changed = false;
    for (int slot = 0; slot < MAX_RENDERENTITY_GUI; slot++) {
        if (entity.renderEntity.guis[slot] == nullptr) continue;
        // The first slot uses the bare key and later ones count from 2. For "gui_demonic", slots
        // 0, 1 and 2 read "gui_demonic", "gui_demonic2" and "gui_demonic3".
        const hxStr key = slot == 0 ? hxStr(baseKey) : hxStr(FormatTemp("%s%d", baseKey, slot + 1));
        const hxKeyValue* kv = entity.spawnArgs.FindKey(key.Text());
        // When swapping in, a slot with no alternative keeps its present GUI. When swapping back,
        // a missing key does not skip the slot but looks up an empty name.
        if (load && kv == nullptr) continue;
        const char* name = kv != nullptr ? kv->Value().Text() : "";
        entity.renderEntity.guis[slot] = uiManager != nullptr ? uiManager->LookupGui(name, load) : nullptr;
        changed = true;
    }
    // The visuals are refreshed once after the loop, and not at all if no slot was touched.
    if (!changed) return;
    entity.RefreshVisualsAndSound();
    entity.SubmitVisuals();
}
}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetInfluence)
HX_EVENT(EV_Activate, hxTarget_SetInfluence::Event_Activate)
HX_EVENT(EV_RestoreInfluece, hxTarget_SetInfluence::Event_RestoreInfluence)
HX_EVENT(EV_GatherEntities, hxTarget_SetInfluence::Event_GatherEntities)
HX_EVENT(EV_Flash, hxTarget_SetInfluence::Event_Flash)
HX_EVENT(EV_ClearFlash, hxTarget_SetInfluence::Event_ClearFlash)
HX_END_CLASS

hxTarget_SetInfluence::hxTarget_SetInfluence() {
    influencedLights.SetGranularity(16);
    influencedGuis.SetGranularity(16);
    influencedSounds.SetGranularity(16);
    influencedStatics.SetGranularity(16);
}

void hxTarget_SetInfluence::Spawn() {
    // Posted instead of called, because entities that come later in the map may not exist yet
    // while this one spawns, and the search would miss them.
    PostEventAfterMs(&EV_GatherEntities, 0);
    flashInTime = spawnArgs.GetFloat("flashIn", "0");
    flashOutTime = spawnArgs.GetFloat("flashOut", "0");
    flashInSoundName = spawnArgs.GetString("snd_flashin", "");
    flashOutSoundName = spawnArgs.GetString("snd_flashout", "");
    activationDelay = spawnArgs.GetFloat("delay", "0");
    worldSoundsFaded = false;
    restoreOnNextTrigger = false;
    cinematic = true;
}

// =============================================================================================
// Save and restore
// =============================================================================================

namespace {
void WriteNumbers(hxSaveGame* savefile, const hxList<int>& list) {
    // The count goes first, as ReadNumbers needs it to know how many numbers follow.
    savefile->WriteInt(list.Num());
    for (int i = 0; i < list.Num(); i++) savefile->WriteInt(list[i]);
}

// The count is checked against what the file still holds before anything is appended.
void ReadNumbers(hxRestoreGame* savefile, hxList<int>& list, const char* what) {
    list.Clear();
    // The 4 is the size in bytes of one stored number, the unit by which the count is weighed
    // against the remaining data.
    const int count = savefile->ReadCount(what, 4);
    // A failed read ends the loop, so a damaged file cannot keep it appending zeros up to the
    // count.
    for (int i = 0; i < count && !savefile->Failed(); i++) {
        int32_t number = 0;
        savefile->ReadInt(number);
        list.Append(number);
    }
}
}  // namespace

// Values are written without names, so Restore must read them in exactly this order and with the
// same types. A field added here needs its counterpart at the same place there.
void hxTarget_SetInfluence::Save(hxSaveGame* savefile) const {
    WriteNumbers(savefile, influencedLights);
    WriteNumbers(savefile, influencedGuis);
    WriteNumbers(savefile, influencedSounds);
    WriteNumbers(savefile, influencedStatics);
    savefile->WriteFloat(flashInTime);
    savefile->WriteFloat(flashOutTime);
    savefile->WriteFloat(activationDelay);
    savefile->WriteString(flashInSoundName.Text());
    savefile->WriteString(flashOutSoundName.Text());
    savefile->WriteObject(viewCamera.GetEntity());
    // The blend is stored as its four plain numbers, and Restore rebuilds it through Init. That
    // lets a game saved in the middle of a view change carry on from the same point.
    savefile->WriteFloat(fovBlend.startTime);
    savefile->WriteFloat(fovBlend.duration);
    savefile->WriteFloat(fovBlend.startValue);
    savefile->WriteFloat(fovBlend.endValue);
    savefile->WriteBool(worldSoundsFaded);
    savefile->WriteBool(restoreOnNextTrigger);
}

void hxTarget_SetInfluence::Restore(hxRestoreGame* savefile) {
    ReadNumbers(savefile, influencedLights, "influencedLights");
    ReadNumbers(savefile, influencedGuis, "influencedGuis");
    ReadNumbers(savefile, influencedSounds, "influencedSounds");
    ReadNumbers(savefile, influencedStatics, "influencedStatics");
    savefile->ReadFloat(flashInTime);
    savefile->ReadFloat(flashOutTime);
    savefile->ReadFloat(activationDelay);
    savefile->ReadString(flashInSoundName);
    savefile->ReadString(flashOutSoundName);
    hxClass* camera = nullptr;
    savefile->ReadObject(camera);
    // The file yields a general object, so its type is checked before the cast. Null or anything
    // that is not an entity leaves the handle empty, which later means no camera.
    viewCamera = camera != nullptr && camera->IsType(hxEntity::Type) ? hxEntityHandle(static_cast<hxEntity*>(camera))
                                                                      : hxEntityHandle();
    float start = 0.0f;
    float duration = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
    savefile->ReadFloat(start);
    savefile->ReadFloat(duration);
    savefile->ReadFloat(from);
    savefile->ReadFloat(to);
    fovBlend.Init(start, duration, from, to);
    savefile->ReadBool(worldSoundsFaded);
    savefile->ReadBool(restoreOnNextTrigger);
}

// =============================================================================================
// Gathering
// =============================================================================================

void hxTarget_SetInfluence::Event_GatherEntities() {
    // "effect_all" stands in for the three separate switches. Statics have no switch: their key
    // alone decides.
    const bool all = spawnArgs.GetBool("effect_all", "0");
    const bool lights = all || spawnArgs.GetBool("effect_lights", "0");
    const bool sounds = all || spawnArgs.GetBool("effect_sounds", "0");
    const bool guis = all || spawnArgs.GetBool("effect_guis", "0");
    influencedLights.Clear();
    influencedGuis.Clear();
    influencedSounds.Clear();

    std::vector<hxEntity*> candidates;
    // With "targetsOnly" the candidates are just the entities this one targets, wherever they
    // stand; targets that no longer exist are left out. Otherwise all those within "radius" of
    // this entity are considered.
    if (spawnArgs.GetBool("targetsOnly", "0")) {
        for (int i = 0; i < targets.Num(); i++) {
            if (hxEntity* target = targets[i].GetEntity()) candidates.push_back(target);
        }
    } else {
        // Held on the heap, since thousands of pointers are a lot for the stack. The entries start
        // as null, and the loop below tests both the count and each pointer.
        std::vector<hxEntity*> found(MAX_GATHERED, nullptr);
        const int count = gameLocal.EntitiesWithinRadius(physics->OriginOf(0), spawnArgs.GetFloat("radius", "0"), found.data());
        for (int i = 0; i < count && i < MAX_GATHERED; i++) {
            if (found[i] != nullptr) candidates.push_back(found[i]);
        }
    }
    // The tests form one chain, so an entity lands in at most one list and the first match wins.
    // With "effect_all", a light that has both "color_demonic" and "gui_demonic" is treated as a
    // light, and its GUIs stay as they are.
    for (hxEntity* entity : candidates) {
        const hxDict& keys = entity->spawnArgs;
        if (lights && entity->IsType(hxLight::Type) && keys.FindKey("color_demonic") != nullptr) {
            influencedLights.Append(entity->entityNumber);
        } else if (sounds && entity->IsType(hxSound::Type) && keys.FindKey("snd_demonic") != nullptr) {
            influencedSounds.Append(entity->entityNumber);
        } else if (guis && entity->renderEntity.guis[0] != nullptr && keys.FindKey("gui_demonic") != nullptr) {
            // Only the first GUI slot and the bare key are tested here; SwapGuis later handles the
            // numbered slots as well.
            influencedGuis.Append(entity->entityNumber);
        } else if (entity->IsType(hxStaticEntity::Type) && keys.FindKey("color_demonic") != nullptr) {
            influencedStatics.Append(entity->entityNumber);
        }
    }
    const char* view = spawnArgs.GetString("switchToView", "");
    // The camera is found by name here and kept as a handle, so both activations later reach the
    // same entity. An empty or unknown name leaves the handle empty and the view unswitched.
    hxEntity* camera = view[0] != '\0' ? gameLocal.FindEntity(view) : nullptr;
    viewCamera = camera != nullptr ? hxEntityHandle(camera) : hxEntityHandle();
}

// =============================================================================================
// Applying
// =============================================================================================

void hxTarget_SetInfluence::Event_Activate(hxEntity* activator) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (spawnArgs.GetBool("triggerActivate", "0")) {
        // With "triggerActivate", an activation that finds the flag set takes the influence away
        // at once and goes no further. The flag also keeps the timed restore at the end of this
        // method from being posted.
        if (restoreOnNextTrigger) {
            ProcessEvent(&EV_RestoreInfluece);
            restoreOnNextTrigger = false;
            return;
        }
        restoreOnNextTrigger = true;
    }
    const float fadeWorld = spawnArgs.GetFloat("fadeWorldSounds", "0");
    // The activation posts itself again after the delay. Zeroing the delay lets that second pass
    // get beyond this block; otherwise it would be postponed without end. Later activations
    // therefore act without the delay.
    if (activationDelay > 0.0f) {
        PostEventAfterSec(&EV_Activate, activationDelay, activator);
        activationDelay = 0.0f;
        // The world sounds begin to fade when the delay starts, not when it ends. With a delay of
        // 3 seconds they are already going down while the other effects wait.
        if (fadeWorld != 0.0f) {
            FadeWorldSounds(fadeWorld);
            worldSoundsFaded = true;
        }
        return;
    }
    // The flag stops the pass after a delay from starting the same fade a second time.
    if (fadeWorld != 0.0f && !worldSoundsFaded) {
        FadeWorldSounds(fadeWorld);
        worldSoundsFaded = true;
    }
    if (spawnArgs.GetBool("triggerTargets", "0")) FireTargets(activator);
    // The last argument tells Event_Flash which way the influence goes: 0 coming in, 1 going out.
    if (flashInTime != 0.0f) PostEventAfterMs(&EV_Flash, 0, flashInTime, 0);
    const hxStr influenceSound = spawnArgs.GetString("snd_influence", "");
    if (influenceSound.Length() > 0) {
        // The sound is started through an event found by name, because only an event can be posted
        // for later. It is timed for the end of the flash-in; if no such event is defined, there
        // is no sound.
        if (const hxEventDef* start = hxEventDef::FindEvent("startSoundShader")) {
            PostEventAfterSec(start, flashInTime, influenceSound.Text(), 0);
        }
    }
    // The camera is activated 0.05 seconds after the flash-in time, so the cut falls behind the
    // flash. A "flashIn" of 0.5 switches the view at 0.55 seconds.
    if (hxEntity* camera = viewCamera.GetEntity()) {
        camera->PostEventAfterSec(&EV_Activate, flashInTime + 0.05f, static_cast<hxEntity*>(this));
    }

    // Field of view: either end may come from the player's configured one.
    const int fov = spawnArgs.GetInt("fov", "0");
    const int fovInitial = spawnArgs.GetInt("fov_initial", "0");
    const float fovTime = spawnArgs.GetFloat("fovTime", "0");
    // A zero means the key is not used, and two zeros leave the view alone. With "fov" 60, no
    // "fov_initial" and a configured 90, the view narrows from 90 to 60; with only "fov_initial"
    // 60 it widens from 60 to 90.
    if (fov != 0 || fovInitial != 0) {
        // Without a player the blend still runs, from the console's value as the player would.
        const float configured = player != nullptr ? player->DefaultFov() : g_fov.FloatValue();
        const float from = fovInitial != 0 ? static_cast<float>(fovInitial) : configured;
        const float to = fov != 0 ? static_cast<float>(fov) : configured;
        fovBlend.Init(static_cast<float>(gameLocal.gameTime), static_cast<float>(TargetMsFromSeconds(fovTime)), from, to);
        // The blend advances in FrameUpdate, which calls BlendFov only while this flag is set.
        EnableThinking(TH_THINK);
    }

    const float fadeTime = spawnArgs.GetFloat("fade_time", "0.25");
    for (int i = 0; i < influencedStatics.Num(); i++) {
        hxEntity* entity = EntityInSlot(influencedStatics[i]);
        // The list holds bare numbers, so the slot may have been emptied or reused since
        // gathering. The check keeps the cast below valid.
        if (entity == nullptr || !entity->IsType(hxStaticEntity::Type)) continue;
        static_cast<hxStaticEntity*>(entity)->FadeTo(KeyColor(*entity, "color_demonic", "0 0 0"), fadeTime);
    }
    for (int i = 0; i < influencedLights.Num(); i++) {
        hxEntity* entity = EntityInSlot(influencedLights[i]);
        if (entity == nullptr || !entity->IsType(hxLight::Type)) continue;
        auto* light = static_cast<hxLight*>(entity);
        const char* material = light->spawnArgs.GetString("mat_demonic", "");
        // Without "mat_demonic" the light keeps its material and only its colour changes.
        if (material[0] != '\0') light->AssignShader(material);
        hxVec3 normal;
        light->spawnArgs.GetVector("_color", "0 0 0", normal);
        // KeyColor takes its default as text, so the light's normal colour is printed with two
        // decimals: 0.333 becomes "0.33". It serves only a light without "color_demonic", which
        // gathering does not pick but a reused slot may hold.
        const hxStr fallback(FormatTemp("%.2f %.2f %.2f", static_cast<double>(normal.x), static_cast<double>(normal.y),
                                        static_cast<double>(normal.z)));
        light->FadeTo(KeyColor(*light, "color_demonic", fallback.Text()), fadeTime);
    }
    for (int i = 0; i < influencedSounds.Num(); i++) {
        hxEntity* entity = EntityInSlot(influencedSounds[i]);
        if (entity == nullptr || !entity->IsType(hxSound::Type)) continue;
        auto* speaker = static_cast<hxSound*>(entity);
        const hxStr demonic = speaker->spawnArgs.GetString("snd_demonic", "");
        if (demonic.Length() == 0) continue;
        // An overlay plays on channel 9 beside the speaker's own sound. Otherwise the old sound is
        // halted first and the speaker is given the demonic one in its place.
        if (speaker->spawnArgs.GetBool("overlayDemonic", "0")) {
            speaker->StartSoundByKey("snd_demonic", 9, 0, false, nullptr);
        } else {
            speaker->HaltSoundChannel(0, false);
            speaker->SetSound(demonic.Text());
        }
    }
    for (int i = 0; i < influencedGuis.Num(); i++) {
        // No type check is needed, as SwapGuis works on any entity and skips slots that hold no
        // GUI.
        if (hxEntity* entity = EntityInSlot(influencedGuis[i])) SwapGuis(*entity, "gui_demonic", true);
    }

    // What follows in this block needs a player. The world's lights, sounds and GUIs have been
    // changed by now whether there is one or not.
    if (player != nullptr) {
        player->SetInfluenceLevel(spawnArgs.GetInt("influenceLevel", "0"));
        const int snapAngle = spawnArgs.GetInt("snapAngle", "0");
        // Zero stands for no snap, so it cannot be used to ask for a yaw of 0. The view and the
        // body are both turned, so that they face the same way.
        if (snapAngle != 0) {
            const hxAngles angles(0.0f, static_cast<float>(snapAngle), 0.0f);
            player->ForceViewAngles(angles);
            player->OrientToAngles(angles);
        }
        if (spawnArgs.GetBool("effect_vision", "0")) {
            player->SetInfluence(spawnArgs.GetString("mtrVision", ""), spawnArgs.GetString("skinVision", ""),
                                 static_cast<float>(spawnArgs.GetInt("visionRadius", "0")), this);
        }
    }
    // Without "mtrWorld" the global material in use is left as it is.
    const char* worldMaterial = spawnArgs.GetString("mtrWorld", "");
    if (worldMaterial[0] != '\0' && declManager != nullptr) {
        gameLocal.SetGlobalMaterial(declManager->FindMaterial(worldMaterial, true));
    }
    if (restoreOnNextTrigger) return;
    // The time runs from this point, after any activation delay. The default of 0 posts the
    // restore at once, so a lasting influence needs "time" or "triggerActivate".
    PostEventAfterMs(&EV_RestoreInfluece, TargetMsFromSeconds(spawnArgs.GetFloat("time", "0")));
}

// =============================================================================================
// Restoring
// =============================================================================================

void hxTarget_SetInfluence::Event_RestoreInfluence() {
    // Reached from the posted timer or directly from a second trigger. It works through the same
    // four lists as activation, so they must not change while an influence is active. The 1 marks
    // the flash as the outgoing one.
    if (flashOutTime != 0.0f) PostEventAfterMs(&EV_Flash, 0, flashOutTime, 1);
    // The camera gets the same event as at the start, this time with no delay for the flash.
    if (hxEntity* camera = viewCamera.GetEntity()) camera->PostEventAfterMs(&EV_Activate, 0, static_cast<hxEntity*>(this));
    const float fadeTime = spawnArgs.GetFloat("fade_time", "0.25");
    for (int i = 0; i < influencedStatics.Num(); i++) {
        hxEntity* entity = EntityInSlot(influencedStatics[i]);
        if (entity == nullptr || !entity->IsType(hxStaticEntity::Type)) continue;
        // Statics return to plain white, not to a colour read from their own keys.
        static_cast<hxStaticEntity*>(entity)->FadeTo(hxVec4(1.0f, 1.0f, 1.0f, 1.0f), fadeTime);
    }
    for (int i = 0; i < influencedLights.Num(); i++) {
        hxEntity* entity = EntityInSlot(influencedLights[i]);
        if (entity == nullptr || !entity->IsType(hxLight::Type)) continue;
        auto* light = static_cast<hxLight*>(entity);
        // "leave_demonic_mat" keeps the swapped material for good, while the colour below still
        // goes back. Other lights get the material of their "texture" key, or the default square
        // light if they have none.
        if (!light->spawnArgs.GetBool("leave_demonic_mat", "0")) {
            light->AssignShader(light->spawnArgs.GetString("texture", "lights/squarelight1"));
        }
        // A light without "_color" fades to black here, as that is the default given.
        light->FadeTo(KeyColor(*light, "_color", "0 0 0"), fadeTime);
    }
    for (int i = 0; i < influencedSounds.Num(); i++) {
        hxEntity* entity = EntityInSlot(influencedSounds[i]);
        if (entity == nullptr || !entity->IsType(hxSound::Type)) continue;
        auto* speaker = static_cast<hxSound*>(entity);
        // The demonic sound is stopped before the speaker is handed its normal one from
        // "s_shader".
        speaker->HaltSoundChannel(0, false);
        const hxStr shader = speaker->spawnArgs.GetString("s_shader", "");
        speaker->SetSound(shader.Text());
    }
    for (int i = 0; i < influencedGuis.Num(); i++) {
        // With load false, each slot that holds a GUI is looked up again under "gui", "gui2" and
        // so on.
        if (hxEntity* entity = EntityInSlot(influencedGuis[i])) SwapGuis(*entity, "gui", false);
    }
    if (hxPlayer* player = gameLocal.GetLocalPlayer()) {
        player->SetInfluenceLevel(0);
        player->SetInfluence(nullptr, nullptr, 0.0f, nullptr);
        // Zero gives up the fixed field of view, the same value BlendFov uses at its end. A view
        // that "leaveFOV" held until now is released here.
        player->SetFixedFov(0.0f);
    }
    gameLocal.SetGlobalMaterial(nullptr);
    const float fadeWorld = spawnArgs.GetFloat("fadeWorldSounds", "0");
    if (fadeWorld != 0.0f && soundSystem != nullptr) {
        // The sounds come back to 0 dB in half the time they took to fade: a "fadeWorldSounds" of
        // 4 goes down over 4 seconds and returns over 2.
        soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, 0, 0.0f, fadeWorld * 0.5f);
    }
}

// =============================================================================================
// The flash and the view
// =============================================================================================

void hxTarget_SetInfluence::Event_Flash(float time, int out) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    const int ms = TruncatedInt(time);
    // First half of the flash, a fade to opaque white. Event_ClearFlash is the second half and
    // must follow, or the screen would stay white.
    player->playerView.StartFade(1.0f, 1.0f, 1.0f, 1.0f, ms);
    const hxStr* soundName = nullptr;
    if (out != 0 && flashOutSoundName.Length() > 0) soundName = &flashOutSoundName;
    else if (flashInSoundName.Length() > 0) soundName = &flashInSoundName;
    if (soundName != nullptr && declManager != nullptr) {
        player->StartSoundShaderOnChannel(declManager->FindSound(soundName->Text(), true), 1, 0, false, nullptr);
    }
    // The time is passed twice: as the wait before the clearing starts and as the argument for its
    // own length.
    PostEventAfterSec(&EV_ClearFlash, time, time);
}

void hxTarget_SetInfluence::Event_ClearFlash(float time) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // An alpha of 0 makes the overlay fully transparent, which gives the picture back.
    player->playerView.StartFade(0.0f, 0.0f, 0.0f, 0.0f, TruncatedInt(time));
}

void hxTarget_SetInfluence::FrameUpdate() {
    // If there is no blend to run, every think flag is dropped, so the entity does not go on being
    // updated for nothing.
    if ((thinkFlags & TH_THINK) == 0) {
        DisableThinking(~0u);
        return;
    }
    BlendFov(gameLocal.GetLocalPlayer());
}

void hxTarget_SetInfluence::BlendFov(hxPlayer* player) {
    const float now = static_cast<float>(gameLocal.gameTime);
    // Worked out from the game time and not from a frame count, so the blend takes equally long at
    // any frame rate.
    const float fov = fovBlend.ValueAt(now);
    if (player != nullptr) player->SetFixedFov(fov);
    // On the last frame the end value is set first and then released, unless "leaveFOV" keeps it.
    // A blend with no duration meets this test on its first call. Thinking is switched off even
    // without a player, so the blend ends either way.
    if (now >= fovBlend.startTime + fovBlend.duration) {
        if (player != nullptr && !spawnArgs.GetBool("leaveFOV", "0")) player->SetFixedFov(0.0f);
        DisableThinking(TH_THINK);
    }
}
