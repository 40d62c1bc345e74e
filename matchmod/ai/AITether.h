// wzAITether and its shapes: map entities that limit where the AI characters holding them may
// stand: the tether's location (room), behind its facing, or within a radius; the clear tether
// takes an AI's tether away.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxAI;
class hxActor;
struct hxAASGoal;

// The tether's behaviour flags for the AI that holds it.
enum wzAITetherFlag : uint8_t {
    TETHER_ALLOW_BREAK = 1 << 0,
    TETHER_AUTO_BREAK = 1 << 1,
    TETHER_FORCE_RUN = 1 << 2,
    TETHER_FORCE_WALK = 1 << 3,
    TETHER_BECOME_AGGRESSIVE = 1 << 4,
    TETHER_BECOME_PASSIVE = 1 << 5,
};

class wzAITether : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAITether)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    virtual bool CanTether(const hxAI* ai) const;
    // The location test; the shapes add their own after it.
    virtual bool IsInside(const hxActor* actor, const hxVec3& point) const;
    // Whether a goal search may find inside points in the bounds.
    virtual bool AreaMayBeInside(const hxBounds&) const { return true; }
    virtual bool FindGoal(hxAI* ai, hxAASGoal& goal);
    // Points at least this far behind a plane, and the arrival range at the tether.
    virtual float ForwardOffset() const;
    float GoalRange() const { return ForwardOffset(); }
    // The tether as the AI debug display shows it while it holds an AI, for one frame.
    virtual void DrawDebug() const;

    bool HasFlag(wzAITetherFlag flag) const { return (flags & flag) != 0; }
    hxEntity* Location() const { return location.GetEntity(); }

    void Event_TetherSetupLocation();
    void Event_TetherGetLocation();
    void Event_Activate(hxEntity* activator);

    hxEntityHandle location;
    uint8_t flags = 0;

protected:
    // The flags from the keys, with the two conflicts settled and warned of.
    void ReadFlags();
    hxVec3 ProbePoint() const;
};

class wzAITetherBehind : public wzAITether {
    HX_CLASS_PROTOTYPE(wzAITetherBehind)

public:
    void Spawn() { range = spawnArgs.GetFloat("range", "0"); }
    // Nothing of its own is saved: restore reads the key again.
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) { range = spawnArgs.GetFloat("range", "0"); }
    bool IsInside(const hxActor* actor, const hxVec3& point) const override;
    bool AreaMayBeInside(const hxBounds& bounds) const override;
    void DrawDebug() const override;

    float range = 0.0f;   // 0: any depth
};

class wzAITetherRadius : public wzAITether {
    HX_CLASS_PROTOTYPE(wzAITetherRadius)

public:
    void Spawn() { ReadRadius(); }
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) { ReadRadius(); }
    bool IsInside(const hxActor* actor, const hxVec3& point) const override;
    bool AreaMayBeInside(const hxBounds& bounds) const override;
    void DrawDebug() const override;

    float radiusSquared = 0.0f;

private:
    void ReadRadius();
};

// Handed to an AI, it takes the AI's tether away.
class wzAITetherClear : public wzAITether {
    HX_CLASS_PROTOTYPE(wzAITetherClear)

public:
    void Spawn() {}
};
