// hxActor: the least character: what the game-local object asks of it, its enemy, its team, its
// view (the axis it looks along and the angle delta added to its view) and its attachments.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

#include <vector>

class hxActor : public hxEntity {
    HX_CLASS_PROTOTYPE(hxActor)

public:
    void Spawn() {}
    bool IsActor() const override { return true; }

    // Subtracts from the health, held at the ends of its range rather than wrapping.
    virtual void SubtractHealth(int32_t amount);
    // A query the AI answers; an actor has nothing to report.
    virtual bool UnboundQuery() const { return false; }

    // Hide or show the first attachment whose entity name begins with "hxAFAttachment_" and the
    // name (case-sensitive); nothing when none does.
    void HideAttachment(const char* name);
    void ShowAttachment(const char* name);

    const hxAngles& ViewAngleDelta() const { return viewAngleDelta; }
    void SetViewAngleDelta(const hxAngles& delta) { viewAngleDelta = delta; }

    // The entity it fights; resolves to nothing while it has none.
    hxEntityHandle enemy;
    int32_t team = 0;
    // An entity with actor physics keeps its orientation here, the spawn axis included.
    hxMat3 viewAxis = hxMat3::IDENTITY;
    // The entities attached to it (heads, props), in the order they were attached.
    std::vector<hxEntityHandle> attachments;

private:
    hxAngles viewAngleDelta{0.0f, 0.0f, 0.0f};
};
