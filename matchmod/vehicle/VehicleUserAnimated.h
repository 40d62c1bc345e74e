// wzVehicleUserAnimated: the seat part through which the driver scrubs animations of the
// vehicle's model frame by frame with four inputs and calls a script function per input.
#pragma once

#include "framework/UsercmdGen.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/vehicle/VehiclePart.h"

#include <cstdint>

class wzVehicleUserAnimated : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleUserAnimated)

public:
    struct InputAnim {
        int32_t anim = 0;
        float frame = 0.0f;
        int16_t numFrames = 0;
        int16_t channel = 0;
        float rate = 0.0f;
        bool loop = false;
    };
    static constexpr int NUM_INPUTS = 4;
    static const char* const inputNames[NUM_INPUTS];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PreThink() override;

    void OnPostSpawn();
    void ParseInput(const char* name, InputAnim& record);
    void ParseInputScript(const char* name, wzScriptFuncUtility& utility);
    void HandleInput(int value, int index);
    void ApplyFrame(const InputAnim& record);
    // The value of input index in the command: forward, right and up moves, and the attack bit.
    static int InputValue(const hxUserCmd& cmd, int index);

    InputAnim inputs[NUM_INPUTS];
    wzScriptFuncUtility scripts[NUM_INPUTS];
};
