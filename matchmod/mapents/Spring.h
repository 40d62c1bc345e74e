// hxSpring: a damped spring between points of two entities (or the world), applied every frame
// and drawn as a debug line.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Force_Spring.h"

class hxSpring : public hxEntity {
    HX_CLASS_PROTOTYPE(hxSpring)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    hxEntityHandle ent1;
    hxEntityHandle ent2;
    int32_t id1 = 0;
    int32_t id2 = 0;
    hxVec3 point1{0.0f, 0.0f, 0.0f};
    hxVec3 point2{0.0f, 0.0f, 0.0f};
    hxForce_Spring springForce;

    // Resolves "ent1" and "ent2" and attaches the force; a name that finds nothing leaves the
    // spring inactive.
    void LinkEntities();

private:
    // The world point of an end: the local point in the entity's physics frame.
    static hxVec3 WorldEnd(const hxEntity* entity, const hxVec3& local);
};
