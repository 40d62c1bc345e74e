// wzVehicleHoverpad: the seat part that holds a hovering vehicle above the ground: a box traced
// down from the pad, a spring force read from a table of its compression, damping, an idle
// wobble, the driver's thrust, a dust effect at the contact and a loop sound.
#pragma once

#include "baselib/math/Interpolate.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/vehicle/VehiclePart.h"

#include <cstdint>

class hxClipModel;
class hxDeclTable;
class wzDeclMatType;
class wzVehicleSound;
class wzClientEffect;
struct hxTrace;

class wzVehicleHoverpad : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleHoverpad)

public:
    static constexpr int HOVER_CONTENTS = 0x80001;
    // The wobble's cycle.
    static constexpr int WOBBLE_PERIOD_MS = 5000;
    // The contact lies a little past the hit, so a pad resting on the ground still pushes.
    static constexpr float CONTACT_BIAS = 0.001f;

    ~wzVehicleHoverpad() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PreThink() override;
    void ApplyForces() override;
    void Activate(bool on) override;
    void UpdateDust(const hxVec3& at, const hxMat3& dustAxis, float fraction, const wzDeclMatType* materialType);

    // The pad's trace axis from the body's: rows minus up, forward and left.
    static hxMat3 TraceAxis(const hxMat3& body);
    // The wobble phase in degrees of a pad at the time.
    static float WobblePhase(int gameTime, bool rightOfCenter, bool behindCenter);
    // The force factor at the compression fraction; 0 without a table.
    float ForceFactor(float fraction) const;
    float CurrentForce();
    wzVehicleSound* LoopSound() const;
    // How far a pad of the height is pushed in when its trace meets ground at the fraction.
    static float CompressionAt(float padHeight, float fraction) {
        return padHeight - padHeight * (fraction + CONTACT_BIAS);
    }

    float height = 70.0f;
    float dampen = 10.0f;
    bool atRest = true;
    hxClipModel* padModel = nullptr;   // owned
    hxInterpolate<float> forceRamp;
    float force = 1066.0f;
    const hxDeclTable* forceTable = nullptr;
    float forceRandom = 10.0f;
    float fadeTime = 500.0f;
    hxVec3 padVelocity{0.0f, 0.0f, 0.0f};
    float thrustForward = 0.0f;
    float thrustLeft = 0.0f;
    float maxRestCos = 0.0f;
    int32_t soundIndex = -1;
    int32_t forceUpTime = 1000;
    int32_t forceDownTime = 1000;
    int32_t dustEffect = 0;   // the 32-bit client-entity handle
    const wzDeclMatType* dustMaterialType = nullptr;

private:
    void BuildPadModel(const hxBounds& bounds);
    bool ShouldSettle();
    void Settle();
    wzClientEffect* DustEffect() const;
    void StartDust(const hxVec3& at, const hxMat3& dustAxis, const wzDeclMatType* materialType);
    void StopDust();
    // The world axis of the thrust joint; the body's axis when there is no such joint.
    hxMat3 ThrustAxis() const;
    void DrawDebug(const hxTrace& trace, const hxMat3& traceAxis, const hxVec3& end, float f, float r) const;
};
