// hxStaticEntity, hxFuncEmitter and hxFuncSplat.
#include "matchmod/mapents/StaticEntity.h"

#include "baselib/Lib.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Seconds to whole milliseconds, rounded and clamped so an absurd value cannot overflow.
int32_t RoundedMs(float seconds) {
    // A clamp lets NaN through, and lround of NaN has no defined result, so non-finite input
    // becomes 0 first. Negative seconds stay negative, and 0.0016 s is 1.6 ms and gives 2.
    if (!std::isfinite(seconds)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(seconds * 1000.0f, -1.0e9f, 1.0e9f)));
}

}  // namespace

// Event_Activate is not virtual: each class here binds EV_Activate to its own handler. The emitter
// and splat handlers do not call this class's handler, so activating them leaves toggleTime,
// toggled and the visibility as they were.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxStaticEntity)
HX_EVENT(EV_Activate, hxStaticEntity::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxStaticEntity, hxFuncEmitter)
HX_EVENT(EV_Activate, hxFuncEmitter::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxFuncEmitter, hxFuncSplat)
HX_EVENT(EV_Activate, hxFuncSplat::Event_Activate)
HX_EVENT(EV_Splat, hxFuncSplat::Event_Splat)
HX_END_CLASS

// =============================================================================================
// hxStaticEntity
// =============================================================================================

void hxStaticEntity::SetContentsAll(int contents) { physics->AssignContents(contents, -1); }

// Takes one of two paths from the keys. The inlined path returns early, so its toggle and fade
// fields keep their member initialisers and no thinking is enabled here.
void hxStaticEntity::Spawn() {
    const bool solid = spawnArgs.GetInt("solid", "0") != 0;
    // The world's own key can force the inlined path for every static entity, whatever the
    // entity's "inline" key says.
    const bool inlineAll =
        gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetInt("inlineAllStatics", "0") != 0;
    if (spawnArgs.GetInt("inline", "0") != 0 || inlineAll) {
        Conceal();
        // Must follow Conceal(), which sets the contents to 0. In the other order an inlined solid
        // would lose its collision.
        if (solid) SetContentsAll(CONTENTS_SOLID);
        return;
    }
    const int hidden = spawnArgs.GetInt("hide", "0");
    // "KeepContents" leaves the contents the physics object already has. Otherwise "solid" 1 with
    // "hide" 0 gives CONTENTS_SOLID, while "solid" 1 with "hide" 1 gives 0 until Reveal() puts the
    // solidity back.
    if (spawnArgs.GetInt("KeepContents", "0") == 0) SetContentsAll(solid && hidden == 0 ? CONTENTS_SOLID : 0);

    toggleTime = gameLocal.gameTime;
    toggled = false;
    const char* model = spawnArgs.GetString("model", "");
    // Particle models are recognised by a substring of the model name. Their random time offset
    // keeps several of them spawned together from having to run in step.
    if (std::strstr(model, ".ips") != nullptr || std::strstr(model, ".prt") != nullptr) {
        renderEntity.shaderParms[PARM_TIME_OFFSET] = static_cast<float>(gameLocal.random.RandomInt() % 32767);
    }
    fadeColorFrom.Set(1.0f, 1.0f, 1.0f, 1.0f);
    fadeColorTo.Set(1.0f, 1.0f, 1.0f, 1.0f);
    fadeBeginTime = 0;
    // A finish time below 1 is the mark for "no fade running" that FrameUpdate() tests.
    fadeFinishTime = 0;
    refreshGuis = spawnArgs.GetInt("runGui", "0") != 0;
    if (refreshGuis) EnableThinking(TH_THINK);
}

// The order of the writes is the record's format: Restore() must read the same fields in the same
// order, so a new field has to go into both at the same place.
void hxStaticEntity::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(toggleTime);
    savefile->WriteBool(toggled);
    savefile->WriteVec4(fadeColorFrom);
    savefile->WriteVec4(fadeColorTo);
    savefile->WriteInt(fadeBeginTime);
    savefile->WriteInt(fadeFinishTime);
    savefile->WriteBool(refreshGuis);
}

void hxStaticEntity::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(toggleTime);
    savefile->ReadBool(toggled);
    savefile->ReadVec4(fadeColorFrom);
    savefile->ReadVec4(fadeColorTo);
    savefile->ReadInt(fadeBeginTime);
    savefile->ReadInt(fadeFinishTime);
    savefile->ReadBool(refreshGuis);
}

// Starts from the colour shown now, so a fade begun in the middle of another does not jump. At
// game time 5000, 1.5 seconds gives a finish of 6500. With 0 seconds the next FrameUpdate() goes
// straight to the target colour.
void hxStaticEntity::FadeTo(const hxVec4& color, float seconds) {
    fadeColorFrom = ColorVec4();
    fadeColorTo = color;
    fadeBeginTime = gameLocal.gameTime;
    fadeFinishTime = gameLocal.gameTime + RoundedMs(seconds);
    EnableThinking(TH_THINK);
}

void hxStaticEntity::FrameUpdate() {
    // The base runs before the TH_THINK test, so an entity woken with just TH_UPDATEVISUALS, as
    // Event_Activate() does, still gets its base update.
    hxEntity::FrameUpdate();
    if ((thinkFlags & TH_THINK) == 0) return;
    // The first slot decides whether the refresh runs at all; the loop then skips empty slots.
    // Without a local player, or while that player's objective is shown, the GUIs are left alone.
    if (refreshGuis && renderEntity.guis[0] != nullptr) {
        const hxPlayer* player = gameLocal.GetLocalPlayer();
        if (player != nullptr && !player->objectiveShown) {
            for (hxUserInterface* gui : renderEntity.guis) {
                if (gui != nullptr) gui->SetActive(gameLocal.gameTime, true);
            }
        }
    }
    // Leaves before the colour is assigned, so an entity that thinks for its GUIs alone keeps the
    // colour others gave it.
    if (fadeFinishTime < 1) return;
    hxVec4 color;
    if (gameLocal.gameTime < fadeFinishTime) {
        // FadeTo() sets the begin to the current time, so while the finish is still ahead the
        // divisor is above zero. With begin 1000, finish 3000 and time 1500, f is 0.25 and the
        // colour is a quarter of the way.
        const float f = static_cast<float>(gameLocal.gameTime - fadeBeginTime) /
                        static_cast<float>(fadeFinishTime - fadeBeginTime);
        if (f <= 0.0f) {
            color = fadeColorFrom;
        } else if (f >= 1.0f) {
            color = fadeColorTo;
        } else {
            color = fadeColorFrom + (fadeColorTo - fadeColorFrom) * f;
        }
    } else {
        color = fadeColorTo;
        // Clearing the finish time makes this the fade's last assignment. The exact target colour
        // is used here, so no rounding from the blend remains.
        fadeFinishTime = 0;
        DisableThinking(TH_THINK);
    }
    AssignColorVec4(color);
}

// Hiding also drops the collision, so nothing bumps into an entity that cannot be seen.
void hxStaticEntity::Conceal() {
    hxEntity::Conceal();
    SetContentsAll(0);
}

void hxStaticEntity::Reveal() {
    hxEntity::Reveal();
    // Solidity comes back from the key, not from the contents held before Conceal(). With "solid"
    // 0 the contents stay as they are.
    if (spawnArgs.GetInt("solid", "0") != 0) SetContentsAll(CONTENTS_SOLID);
}

void hxStaticEntity::Event_Activate(hxEntity*) {
    toggleTime = gameLocal.gameTime;
    toggled = !toggled;
    // The presence of the key is what counts, not its value: even "hide" "0" makes each activation
    // switch the visibility.
    if (spawnArgs.FindKey("hide") != nullptr) {
        if (IsConcealed()) {
            Reveal();
        } else {
            Conceal();
        }
    }
    float* parms = renderEntity.shaderParms;
    // Minus the current time in seconds, -12.5 at 12500 ms. Added to a running time in seconds, it
    // gives the time since this activation.
    parms[PARM_TIME_OFFSET] = -(static_cast<float>(gameLocal.gameTime) * 0.001f);
    parms[PARM_TOGGLE] = toggled ? 1.0f : 0.0f;
    // Flips by its own present value, while PARM_TOGGLE follows the toggled flag. The two can
    // differ when the parameter did not start at 0.
    parms[PARM_FLIP] = parms[PARM_FLIP] == 0.0f ? 1.0f : 0.0f;
    EnableThinking(TH_UPDATEVISUALS);
}

// Order and bit widths are the wire format and must match UnpackSnapshot() exactly; one bit more
// or less would shift every later field.
void hxStaticEntity::PackSnapshot(hxDeltaBitMsg& msg) const {
    physics->PackSnapshot(msg);
    PackBindState(msg);
    // The four colour floats travel as one 32-bit word, so the receiver gets a coarser colour than
    // the sender holds.
    msg.WriteBits(std::bit_cast<int32_t>(ColorToDword(ColorVec4())), 32);
    PackGuiNetworkState(msg);
    msg.WriteBits(IsConcealed() ? 1 : 0, 1);
}

void hxStaticEntity::UnpackSnapshot(hxDeltaBitMsg& msg) {
    physics->UnpackSnapshot(msg);
    UnpackBindState(msg);
    hxVec4 color;
    DwordToColor(std::bit_cast<uint32_t>(msg.ReadBits(32)), color);
    AssignColorVec4(color);
    UnpackGuiNetworkState(msg);
    const bool hidden = msg.ReadBits(1) != 0;
    // Conceal() and Reveal() also rewrite the contents, so they run on a change of state and not
    // on each snapshot.
    if (hidden != IsConcealed()) {
        if (hidden) {
            Conceal();
        } else {
            Reveal();
        }
    }
    if (msg.HasChanged()) RefreshVisualsAndSound();
}

// =============================================================================================
// hxFuncEmitter
// =============================================================================================

void hxFuncEmitter::Spawn() {
    if (spawnArgs.GetInt("start_off", "0") != 0) {
        emitterOff = true;
        // A non-zero stop time means stopped, and 0 means running, as ToggleEmission() writes
        // them. The tiny value therefore marks an emitter that stopped at the very start.
        renderEntity.shaderParms[PARM_PARTICLE_STOP] = 0.001f;
        RefreshVisualsAndSound();
    } else {
        emitterOff = false;
    }
}

void hxFuncEmitter::Save(hxSaveGame* savefile) const { savefile->WriteBool(emitterOff); }

void hxFuncEmitter::Restore(hxRestoreGame* savefile) { savefile->ReadBool(emitterOff); }

// Stopping at 8000 ms writes a stop time of 8. An activation at 10000 ms then clears it to 0 and
// sets the offset to -10, so the emission starts afresh. With "cycleTrigger" set, each call
// restarts and none stops it.
void hxFuncEmitter::ToggleEmission() {
    const float now = static_cast<float>(gameLocal.gameTime) * 0.001f;
    if (emitterOff || spawnArgs.GetInt("cycleTrigger", "0") != 0) {
        renderEntity.shaderParms[PARM_PARTICLE_STOP] = 0.0f;
        renderEntity.shaderParms[PARM_TIME_OFFSET] = -now;
        emitterOff = false;
    } else {
        renderEntity.shaderParms[PARM_PARTICLE_STOP] = now;
        emitterOff = true;
    }
    RefreshVisualsAndSound();
}

void hxFuncEmitter::Event_Activate(hxEntity*) { ToggleEmission(); }

// Replaces the base snapshot without calling it: physics, binding, colour and visibility are not
// sent for emitters. The bit casts carry both floats across unchanged.
void hxFuncEmitter::PackSnapshot(hxDeltaBitMsg& msg) const {
    msg.WriteBits(emitterOff ? 1 : 0, 1);
    msg.WriteBits(std::bit_cast<int32_t>(renderEntity.shaderParms[PARM_PARTICLE_STOP]), 32);
    msg.WriteBits(std::bit_cast<int32_t>(renderEntity.shaderParms[PARM_TIME_OFFSET]), 32);
}

void hxFuncEmitter::UnpackSnapshot(hxDeltaBitMsg& msg) {
    emitterOff = msg.ReadBits(1) != 0;
    renderEntity.shaderParms[PARM_PARTICLE_STOP] = std::bit_cast<float>(msg.ReadBits(32));
    renderEntity.shaderParms[PARM_TIME_OFFSET] = std::bit_cast<float>(msg.ReadBits(32));
    if (msg.HasChanged()) RefreshVisualsAndSound();
}

// =============================================================================================
// hxFuncSplat
// =============================================================================================

void hxFuncSplat::Event_Activate(hxEntity*) {
    // The emission switches on one activation and back on the next, but the delayed splat and the
    // spurt sound follow both.
    ToggleEmission();
    PostEventAfterSec(&EV_Splat, spawnArgs.GetFloat("splatDelay", "0.25"));
    StartSoundByKey("snd_spurt", 0, 0, false, nullptr);
}

void hxFuncSplat::Splat() {
    const int count = spawnArgs.GetInt("splatCount", "1");
    for (int i = 0; i < count; i++) {
        // Drawn anew for each decal, so one splat can mix several "mtr_splat" materials. An empty
        // pick uses up its turn without a decal.
        const char* material = spawnArgs.RandomPrefixValue("mtr_splat", gameLocal.random, "");
        if (material == nullptr || material[0] == '\0') continue;
        const float size = spawnArgs.GetFloat("splatSize", "128");
        const float distance = spawnArgs.GetFloat("splatDistance", "128");
        const float angle = spawnArgs.GetFloat("splatAngle", "0");
        // Projects from the entity's origin along the third axis of its physics frame, so turning
        // the entity aims the splat.
        gameLocal.ProjectDecal(physics->OriginOf(0), physics->AxisOf(0)[2], distance, true, size, material, angle);
    }
    // Plays once per splat, even when "splatCount" is 0 or no material was found.
    StartSoundByKey("snd_splat", 0, 0, false, nullptr);
}
