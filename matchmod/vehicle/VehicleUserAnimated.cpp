// wzVehicleUserAnimated: the four inputs' keys, their frame stepping and the frame they hold on
// the vehicle's animator, and the script each input calls while held.
#include "matchmod/vehicle/VehicleUserAnimated.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"

#include <algorithm>
#include <cmath>

HX_CLASS_DECLARATION_EVENTS(wzVehiclePart, wzVehicleUserAnimated)
HX_EVENT(EV_PostSpawn, wzVehicleUserAnimated::OnPostSpawn)
HX_END_CLASS

const char* const wzVehicleUserAnimated::inputNames[NUM_INPUTS] = {"forward", "strafe", "crouch", "attack"};

namespace {
int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Frames are held as truncated integers: out-of-range floats never reach the conversion.
int TruncatedFrame(float frame) { return static_cast<int>(std::clamp(frame, -1.0e9f, 1.0e9f)); }
}  // namespace

void wzVehicleUserAnimated::Spawn() { PostEventAfterMs(&EV_PostSpawn, 0); }

void wzVehicleUserAnimated::OnPostSpawn() {
    for (int i = 0; i < NUM_INPUTS; i++) ParseInput(inputNames[i], inputs[i]);
    for (int i = 0; i < NUM_INPUTS; i++) ParseInputScript(inputNames[i], scripts[i]);
}

void wzVehicleUserAnimated::ParseInput(const char* name, InputAnim& record) {
    const hxStr prefix(name);
    wzVehicle* owner = Vehicle();
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    const char* animName = spawnArgs.GetString((prefix + "_anim").Text(), "");
    record.anim = animator != nullptr && animName[0] != '\0' ? animator->FindAnim(animName) : 0;
    record.rate = spawnArgs.GetFloat((prefix + "_rate").Text(), "1");
    record.frame = static_cast<float>(spawnArgs.GetInt((prefix + "_frame").Text(), "0")) * record.rate;
    record.channel = Clamp16(spawnArgs.GetInt((prefix + "_channel").Text(), "0"));
    record.loop = spawnArgs.GetInt((prefix + "_loop").Text(), "0") != 0;
    record.numFrames = Clamp16(animator != nullptr && record.anim != 0 ? animator->AnimFrameCount(record.anim) : 0);
    // An anim without frames has nothing to step through: the input steps nothing.
    if (record.numFrames <= 0) {
        record.anim = 0;
        return;
    }
    // A starting frame that was given is a frame of the anim from the start, not only after the
    // first step; without one the input starts before frame 1, which its first step reaches.
    if (spawnArgs.FindKey((prefix + "_frame").Text()) != nullptr) {
        record.frame = std::clamp(record.frame, 1.0f, static_cast<float>(record.numFrames));
    }
}

void wzVehicleUserAnimated::ParseInputScript(const char* name, wzScriptFuncUtility& utility) {
    const hxStr key = hxStr(name) + "_script";
    if (spawnArgs.FindKey(key.Text()) == nullptr) return;
    utility.Init(spawnArgs.GetString(key.Text(), ""));
}

int wzVehicleUserAnimated::InputValue(const hxUserCmd& cmd, int index) {
    switch (index) {
        case 0: return cmd.forwardmove;
        case 1: return cmd.rightmove;
        case 2: return cmd.upmove;
        default: return (cmd.buttons & 1) != 0 ? 1 : 0;
    }
}

void wzVehicleUserAnimated::PreThink() {
    if (!IsActive()) return;
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->NumPositions() == 0) return;
    // Every part of the vehicle answers the driver's input, whichever seat it belongs to.
    const wzVehiclePosition& first = owner->Position(0);
    if (first.Driver() == nullptr) return;
    for (int i = 0; i < NUM_INPUTS; i++) {
        const int value = InputValue(first.cmd, i);
        if (value != 0) HandleInput(value, i);
    }
}

void wzVehicleUserAnimated::HandleInput(int value, int index) {
    if (index < 0 || index >= NUM_INPUTS) return;
    InputAnim& record = inputs[index];
    if (record.anim != 0) {
        const float step = value > 0 ? 1.0f : -1.0f;
        record.frame += step * record.rate;
        const float last = static_cast<float>(record.numFrames);
        if (record.frame < 1.0f) {
            record.frame = record.loop ? last : 1.0f;
        } else if (record.frame > last) {
            record.frame = record.loop ? 1.0f : last;
        }
        ApplyFrame(record);
    }
    const wzScriptFuncUtility& script = scripts[index];
    if (script.BoundFunction() != nullptr && script.Verify()) script.CallFunc(&spawnArgs);
}

void wzVehicleUserAnimated::ApplyFrame(const InputAnim& record) {
    wzVehicle* owner = Vehicle();
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    if (animator == nullptr || record.anim == 0) return;
    const int whole = TruncatedFrame(record.frame);
    const float f = record.frame - static_cast<float>(whole);
    hxFrameBlend blend;
    blend.cycles = 0;
    blend.frame = whole;
    blend.nextFrame = TruncatedFrame(record.frame + 1.0f);
    blend.frameWeight = 1.0f - f;
    blend.nextWeight = f;
    animator->SetFrame(record.channel, record.anim, blend);
}

void wzVehicleUserAnimated::Save(hxSaveGame*) const {}

void wzVehicleUserAnimated::Restore(hxRestoreGame*) { OnPostSpawn(); }
