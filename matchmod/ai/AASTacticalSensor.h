// wzAASTacticalSensor: what an actor learns of the navigation around it (cover, areas in reach).
// The least sensor belongs to its actor and learns nothing yet.
#pragma once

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

protected:
    explicit wzAASTacticalSensor(hxActor* sensorOwner) : owner(sensorOwner) {}

private:
    hxActor* owner = nullptr;
};
