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

    int GetArea() const { return area; }
    virtual hxVec3 GetGravity(const hxVec3& point, int extra, int, int) const;
    virtual hxVec3 GetGravity(const hxEntity* entity) const;
    virtual hxVec3 GetGravity(const wzClientEntity* entity) const;

    // The render area it covers; -1 for none.
    int area = -1;
};

// The same gravity everywhere in its area: its "gravity" key.
class wzGravityArea_Static : public wzGravityArea {
    HX_CLASS_PROTOTYPE(wzGravityArea_Static)

public:
    void Spawn();

    hxVec3 GetGravity(const hxVec3& point, int extra, int, int) const override;
    hxVec3 GetGravity(const hxEntity* entity) const override;
    hxVec3 GetGravity(const wzClientEntity* entity) const override;

    hxVec3 gravity{0.0f, 0.0f, 0.0f};
};
