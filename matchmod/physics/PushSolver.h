// hxPushSolver: the push solver, in its least form: the table of entities a push moved in the
// current step, whose physics state was stashed before the push, so that a blocked bind team can
// put them back. No push is computed yet; what pushes records what it moved.
#pragma once

#include "matchmod/entity/Entity.h"

class hxPushSolver {
public:
    // At most one record per entity, as an entity can be moved only once per step.
    static constexpr int MAX_SAVED = MAX_GENTITIES;

    // Forgets the table (before each bind team's step).
    void ClearSavedPositions() { numSaved = 0; }
    // Notes the entity and stashes its physics state before it is moved; once per entity and step.
    void SaveEntityPosition(hxEntity* entity);
    // Puts every noted entity that still exists back where it was, and refreshes it.
    void RestoreSavedPositions();

    // A pusher's move from the old to the new pose. Least form: nothing is moved yet, so the first
    // entity whose clip model the pusher's would overlap at the new pose blocks it (fraction 0,
    // the new pose set back to the old, the blocker's number in the contact). Returns the pushed
    // mass (always 0 here).
    float Push(hxTrace& results, hxEntity* pusher, int flags, const hxVec3& oldOrigin, const hxMat3& oldAxis,
               hxVec3& newOrigin, hxMat3& newAxis);

    int NumSavedEntities() const { return numSaved; }
    // Null once the entity is gone.
    hxEntity* SavedEntity(int index) const;

private:
    hxEntityHandle saved[MAX_SAVED];
    int numSaved = 0;
};

extern hxPushSolver pushSolver;
