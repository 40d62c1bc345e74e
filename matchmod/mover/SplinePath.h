// hxSplinePath: the path entity whose curve keys a mover or a spline vehicle follows, with its
// reverse targets, its active flag and a table from travelled distance to curve time.
#pragma once

#include "matchmod/entity/Entity.h"

class hxSplinePath : public hxEntity {
    HX_CLASS_PROTOTYPE(hxSplinePath)

public:
    // Distance between two entries of the time table.
    static constexpr float SAMPLE_SPACING = 60.0f;

    hxSplinePath();
    ~hxSplinePath() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void ResolveTargets() override;
    void PruneDeadTargets() override;
    void FireTargets(hxEntity* activator) override;

    void BuildTimeSamples();
    // The curve time at a travelled distance, -1 without samples or for a negative distance.
    float TimeForDistance(float distance) const;
    int SortTargets();
    int SortReverseTargets();
    int SortPathList(hxList<hxEntityHandle>& list);
    static void PruneList(hxList<hxEntityHandle>& list);
    static void ActivateList(hxEntity* activator, hxList<hxEntityHandle>& list);

    hxList<hxEntityHandle> reverseTargets;
    bool active = false;
    hxList<float> timeSamples;
    int timeSampleCount = 0;
    // Arc length between two samples: the table spreads over the whole length, so this is
    // length / (count - 1), a little over SAMPLE_SPACING; the look-up must use it too.
    float timeSampleSpacing = SAMPLE_SPACING;

private:
    void Event_Activate(hxEntity*) { active = !active; }
    void Event_IsActive();
};
