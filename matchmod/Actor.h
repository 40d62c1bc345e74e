// hxActor: the least character: what the game-local object asks of it, its enemy, its team, and
// its view: the axis it looks along and the angle delta added to its view.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class hxActor : public hxEntity {
    HX_CLASS_PROTOTYPE(hxActor)

public:
    void Spawn() {}
    bool IsActor() const override { return true; }

    // Subtracts from the health, held at the ends of its range rather than wrapping.
    virtual void SubtractHealth(int32_t amount);
    // A query the AI answers; an actor has nothing to report.
    virtual bool UnboundQuery() const { return false; }

    const hxAngles& ViewAngleDelta() const { return viewAngleDelta; }
    void SetViewAngleDelta(const hxAngles& delta) { viewAngleDelta = delta; }

    // The entity it fights; resolves to nothing while it has none.
    hxEntityHandle enemy;
    int32_t team = 0;
    // An entity with actor physics keeps its orientation here, the spawn axis included.
    hxMat3 viewAxis = hxMat3::IDENTITY;

private:
    hxAngles viewAngleDelta{0.0f, 0.0f, 0.0f};
};
