// The goal-search callbacks of the AI: a spot the enemy cannot see, a free spot out of an
// entity's reach, spots from which the enemy can be hit (tested over later frames), and a free
// spot inside a tether.
#pragma once

#include "matchmod/game/Pvs.h"
#include "matchmod/ai/AAS.h"

#include <vector>

class hxAI;
class wzAITether;

class wzAASFindGoalForHide : public hxAASCallback {
public:
    explicit wzAASFindGoalForHide(const hxVec3& hideFromPos);
    ~wzAASFindGoalForHide() override;
    wzAASFindGoalForHide(const wzAASFindGoalForHide&) = delete;
    wzAASFindGoalForHide& operator=(const wzAASFindGoalForHide&) = delete;
    bool TestArea(const hxAAS* aas, int areaNum, const hxAASArea& area) override;

private:
    hxPVSHandle hidePVS;
    // Per area number whether it is hidden (1), seen (0) or not yet asked (-1): the flood asks
    // again about every area it reaches sooner, and neither the view nor the areas change.
    std::vector<int8_t> hidden;
};

class wzAASFindGoalOutOfRange : public hxAASCallback {
public:
    explicit wzAASFindGoalOutOfRange(hxAI* owner) : owner(owner) {}
    ~wzAASFindGoalOutOfRange() override;
    wzAASFindGoalOutOfRange(const wzAASFindGoalOutOfRange&) = delete;
    wzAASFindGoalOutOfRange& operator=(const wzAASFindGoalOutOfRange&) = delete;
    bool TestPoint(const hxAAS* aas, const hxVec3& point, float ceiling) override;

private:
    hxAI* owner;
};

class wzAASFindGoalForAttack : public hxAASCallback {
public:
    explicit wzAASFindGoalForAttack(hxAI* owner);
    ~wzAASFindGoalForAttack() override;
    wzAASFindGoalForAttack(const wzAASFindGoalForAttack&) = delete;
    wzAASFindGoalForAttack& operator=(const wzAASFindGoalForAttack&) = delete;
    void Init() override;
    void Finish() override;
    bool TestArea(const hxAAS* aas, int areaNum, const hxAASArea& area) override;
    // Collects the point and answers false, so the search visits every area it can afford.
    bool TestPoint(const hxAAS* aas, const hxVec3& point, float ceiling) override;
    // Tests up to count candidates from the cursor; true with goal set on a hit, true while
    // candidates remain, false when all are used.
    bool TestCachedGoals(int count, hxAASGoal& goal);
    const std::vector<hxAASGoal>& Candidates() const { return candidates; }

private:
    hxAI* owner;
    hxPVSHandle targetPVS;
    bool holdsPVS = false;
    std::vector<hxAASGoal> candidates;
    int lastAreaNum = 0;
    size_t cursor = 0;
};

class wzAASFindGoalForTether : public hxAASCallback {
public:
    wzAASFindGoalForTether(hxAI* owner, wzAITether* tether) : owner(owner), tether(tether) {}
    bool TestArea(const hxAAS* aas, int areaNum, const hxAASArea& area) override;
    bool TestPoint(const hxAAS* aas, const hxVec3& point, float ceiling) override;

private:
    hxAI* owner;
    wzAITether* tether;
};
