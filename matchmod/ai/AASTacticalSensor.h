// wzAASTacticalSensor: what an actor learns of the navigation around it (cover, areas in reach).
// The least sensor belongs to its actor and learns nothing yet.
#pragma once

#include "baselib/math/Vector.h"

class hxActor;

class wzAASTacticalSensor {
public:
    // A sensor for the actor, which owns it and deletes it with itself.
    static wzAASTacticalSensor* Create(hxActor* owner) { return new wzAASTacticalSensor(owner); }
    virtual ~wzAASTacticalSensor() = default;
    wzAASTacticalSensor(const wzAASTacticalSensor&) = delete;
    wzAASTacticalSensor& operator=(const wzAASTacticalSensor&) = delete;

    // Would refresh the owner's navigation area; nothing to refresh yet.
    virtual void Update() {}
    hxActor* Owner() const { return owner; }
    // No features are found yet, so nothing is reserved unless a caller marks it so.
    bool HasReserved() const { return reserved; }
    bool TestValid() const { return reserved && reservedValid; }
    const hxVec3& ReservedOrigin() const { return reservedOrigin; }
    void MarkReserved(bool isReserved, bool valid, const hxVec3& origin = hxVec3(0.0f, 0.0f, 0.0f)) {
        reserved = isReserved;
        reservedValid = valid;
        reservedOrigin = origin;
    }

protected:
    explicit wzAASTacticalSensor(hxActor* sensorOwner) : owner(sensorOwner) {}

private:
    hxActor* owner = nullptr;
    bool reserved = false;
    bool reservedValid = false;
    hxVec3 reservedOrigin{0.0f, 0.0f, 0.0f};
};
