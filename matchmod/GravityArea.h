// Gravity-area entities: each covers one render area of the map, inside which gravity differs
// from the world's. They enter the game-local list when they spawn and leave it when deleted.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class wzClientEntity;

class wzGravityArea : public hxEntity {
    HX_CLASS_PROTOTYPE(wzGravityArea)

public:
    ~wzGravityArea() override;
    void Spawn();

    // The render area its spawn origin lies in, -1 for none.
    virtual int HomeArea() const { return area; }
    virtual hxVec3 GravityAtPoint(const hxVec3& point, int extra, int, int) const;
    virtual hxVec3 GravityForEntity(const hxEntity* entity) const;
    virtual hxVec3 GravityForClientEntity(const wzClientEntity* entity) const;

    // The render area it covers; -1 for none.
    int area = -1;
};

// The same gravity everywhere in its area: its "gravity" key.
class wzGravityArea_Static : public wzGravityArea {
    HX_CLASS_PROTOTYPE(wzGravityArea_Static)

public:
    void Spawn();

    hxVec3 GravityAtPoint(const hxVec3& point, int extra, int, int) const override;
    hxVec3 GravityForEntity(const hxEntity* entity) const override;
    hxVec3 GravityForClientEntity(const wzClientEntity* entity) const override;

    hxVec3 gravity{0.0f, 0.0f, 0.0f};
};
