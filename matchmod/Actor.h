// hxActor: the least character: what the game-local object asks of it, its enemy and its eyes.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/Entity.h"

class hxActor : public hxEntity {
    HX_CLASS_PROTOTYPE(hxActor)

public:
    void Spawn() {}
    bool IsActor() const override { return true; }

    // The entity it fights; resolves to nothing while it has none.
    hxEntityHandle enemy;
};
