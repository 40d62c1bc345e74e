// Gravity-area entities: each covers one render area of the map and the areas joined to it
// through portals without the gravity bit, inside which gravity differs from the world's: a fixed
// vector, or a pull into the surface under the object along its own up axis. They enter the
// game-local list when they spawn and leave it when deleted, so no entry outlives its area.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class hxPhysics;
class wzClientEntity;

class wzGravityArea : public hxEntity {
    HX_CLASS_PROTOTYPE(wzGravityArea)

public:
    ~wzGravityArea() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The render area its spawn origin lies in, -1 for none.
    virtual int HomeArea() const { return homeArea; }
    // At a point with that orientation, for a body clipping against the mask and passing the entity.
    virtual hxVec3 GravityAtPoint(const hxVec3& origin, const hxMat3& axis, int clipMask,
                                  const hxEntity* passEntity) const = 0;
    virtual hxVec3 GravityForEntity(const hxEntity* entity) const = 0;
    virtual hxVec3 GravityForClientEntity(const wzClientEntity* entity) const = 0;
    virtual hxVec3 GravityForPhysics(const hxPhysics* physics) const = 0;

    int homeArea = -1;
};

// The same gravity everywhere in its area: its "gravity" key (none: weightless).
class wzGravityArea_Static : public wzGravityArea {
    HX_CLASS_PROTOTYPE(wzGravityArea_Static)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxVec3 GravityAtPoint(const hxVec3&, const hxMat3&, int, const hxEntity*) const override { return fixedGravity; }
    hxVec3 GravityForEntity(const hxEntity*) const override { return fixedGravity; }
    hxVec3 GravityForClientEntity(const wzClientEntity*) const override { return fixedGravity; }
    // The same vector: a fixed area needs no physics state.
    hxVec3 GravityForPhysics(const hxPhysics*) const override { return fixedGravity; }

    hxVec3 fixedGravity{0.0f, 0.0f, 0.0f};
};

// Pulls into the surface found within 50 units under the object along its up axis, with the
// world's strength; the world's gravity where there is none.
class wzGravityArea_SurfaceNormal : public wzGravityArea {
    HX_CLASS_PROTOTYPE(wzGravityArea_SurfaceNormal)

public:
    static constexpr float SURFACE_REACH = 50.0f;

    void Spawn() {}

    hxVec3 GravityAtPoint(const hxVec3& origin, const hxMat3& axis, int clipMask,
                          const hxEntity* passEntity) const override;
    hxVec3 GravityForEntity(const hxEntity* entity) const override;
    hxVec3 GravityForClientEntity(const wzClientEntity* entity) const override;
    hxVec3 GravityForPhysics(const hxPhysics* physics) const override;
};
