// Wheeled figures: a chassis body with wheel bodies and steering hinges that a seated driver steers
// with his side input and drives with his forward input; the model's steering wheel and wheels
// turn with them.
#pragma once

#include "matchmod/af/AFEntity.h"

class hxAFBody;
class hxAFConstraint_Hinge;

class hxAFEntity_Vehicle : public hxAFEntity_Base {
    HX_CLASS_PROTOTYPE(hxAFEntity_Vehicle)

public:
    void Spawn();
    // The figure's own record is all there is; the driving state is not kept.
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}
    static const hxClassType* TypeRecord() { return &Type; }

    // Seats the entity at the eyes joint when nobody drives; the driver gets out again.
    void Use(hxEntity* other);
    // Moves the steering angle towards the driver's side input by at most the steer speed.
    float GetSteerAngle();

    hxEntity* Driver() const { return player.GetEntity(); }
    float SteerAngle() const { return steerAngle; }

protected:
    // The driver's commanded wheel speed and motor force and the steering; all 0 without one.
    void DriveInput(float& velocity, float& force, float& steer);
    // Looks up each wheel's body and joint and each steering hinge by the keys; a missing one is
    // the game error with the class's name.
    void FindWheels(const char* className, const char* const (*wheelKeys)[2], int numWheels, hxAFBody** wheels,
                    int* wheelJoints, const char* const* steeringKeys, int numSteering, hxAFConstraint_Hinge** steering);
    void TurnSteeringWheel(float steer);
    // Spins every wheel joint by the distance its wheel rolled this frame: the commanded speed
    // while there is drive force, else the body's own speed along its x axis.
    void SpinWheels(hxAFBody* const* wheels, const int* wheelJoints, float* wheelAngles, int numWheels,
                    float velocity, float force);
    // The animation and visuals step that ends every frame update.
    void FinishFrame();

    // The driver; a handle, so a removed driver leaves no dangling pointer.
    hxEntityHandle player;
    int eyesJoint = -1;
    int steeringWheelJoint = -1;
    float wheelRadius = 0.0f;
    float steerAngle = 0.0f;
    float steerSpeed = 0.0f;
};

class hxAFEntity_VehicleFourWheels : public hxAFEntity_Vehicle {
    HX_CLASS_PROTOTYPE(hxAFEntity_VehicleFourWheels)

public:
    static constexpr int NUM_WHEELS = 4;
    static constexpr int NUM_STEERING = 2;
    void Spawn();
    void Save(hxSaveGame*) const {}
    // The wheels and hinges are found again from the keys: the driving step needs them.
    void Restore(hxRestoreGame*) { FindParts(); }
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;

    hxAFBody* Wheel(int i) const { return wheels[i]; }
    hxAFConstraint_Hinge* Steering(int i) const { return steering[i]; }
    float WheelAngle(int i) const { return wheelAngles[i]; }

private:
    void FindParts();

    hxAFBody* wheels[NUM_WHEELS] = {};
    hxAFConstraint_Hinge* steering[NUM_STEERING] = {};
    int wheelJoints[NUM_WHEELS] = {-1, -1, -1, -1};
    float wheelAngles[NUM_WHEELS] = {};
};

class hxAFEntity_VehicleSixWheels : public hxAFEntity_Vehicle {
    HX_CLASS_PROTOTYPE(hxAFEntity_VehicleSixWheels)

public:
    static constexpr int NUM_WHEELS = 6;
    static constexpr int NUM_STEERING = 4;
    void Spawn();
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) { FindParts(); }
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;

    hxAFBody* Wheel(int i) const { return wheels[i]; }
    hxAFConstraint_Hinge* Steering(int i) const { return steering[i]; }
    float WheelAngle(int i) const { return wheelAngles[i]; }

private:
    void FindParts();

    hxAFBody* wheels[NUM_WHEELS] = {};
    hxAFConstraint_Hinge* steering[NUM_STEERING] = {};
    int wheelJoints[NUM_WHEELS] = {-1, -1, -1, -1, -1, -1};
    float wheelAngles[NUM_WHEELS] = {};
};
