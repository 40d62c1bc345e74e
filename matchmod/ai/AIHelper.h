// The map entities that steer AI characters without thinking themselves: the helper markers an AI
// keeps the nearest of (a combat helper also judges positions), the avoid sphere, and the
// passive and aggressive stance switches.
#pragma once

#include "matchmod/LinkList.h"
#include "matchmod/entity/Entity.h"

class hxAI;

class wzAIHelper : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAIHelper)

public:
    void Spawn();

    virtual bool IsCombatHelper() const { return false; }
    virtual bool IsValidPosition(const hxAI*, const hxVec3&) const { return true; }
    // Switched on: its targets fire with it as activator.
    virtual void OnActiveChanged(bool active);
    // The helper's facing for the AI: its first axis row, reversed for a team other than 0.
    hxVec3 FacingFor(const hxAI* ai) const;
    bool IsOn() const { return helperNode.InList(); }

    // Toggles it in the registry's helper list.
    void Event_Activate(hxEntity* activator);

    hxLinkNode<wzAIHelper> helperNode{this};
};

class wzAICombatHelper : public wzAIHelper {
    HX_CLASS_PROTOTYPE(wzAICombatHelper)

public:
    void Spawn() {}
    bool IsCombatHelper() const override { return true; }
    // In the helper's location, not beyond the reference point along the facing, and nearest
    // to this helper.
    bool IsValidPosition(const hxAI* ai, const hxVec3& point) const override;
    void OnActiveChanged(bool active) override;
    // The helper's facing, turned round for AIs of a team other than 0.
    hxVec3 DirectionFor(const hxAI* ai) const;

    hxEntityHandle location;
};

// Adds its sphere to the registry (outside multiplayer) and removes itself.
class wzAIAvoid : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAIAvoid)

public:
    void Spawn();
};

class wzAIBecomePassive : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAIBecomePassive)

public:
    void Spawn() {}
    void Event_Activate(hxEntity* activator);
};

class wzAIBecomeAggressive : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAIBecomeAggressive)

public:
    void Spawn() {}
    void Event_Activate(hxEntity* activator);
};
