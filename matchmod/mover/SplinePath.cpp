// hxSplinePath: its time table, reverse targets, sorting by the active flag and activation of
// its target lists.
#include "matchmod/mover/SplinePath.h"

#include "baselib/math/CurveSpline.h"
#include "gui/UserInterface.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Describes one path of a spline network: which paths follow it in either direction, which of them
// are active, and how a distance maps to curve time. Spawn samples the curve into a table, and
// TimeForDistance interpolates in it instead of measuring the curve again. ResolveTargets splits
// the neighbours into forward and reverse lists. The sort methods bring active paths to the front
// of a list and return their number, while FireTargets activates the entities of both lists.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxSplinePath)
HX_EVENT(EV_Activate, hxSplinePath::Event_Activate)
HX_EVENT(EV_IsActive, hxSplinePath::Event_IsActive)
HX_END_CLASS

hxSplinePath::hxSplinePath() { reverseTargets.SetGranularity(16); }

hxSplinePath::~hxSplinePath() {
    timeSamples.Clear();
    reverseTargets.Clear();
}

void hxSplinePath::Spawn() {
    active = spawnArgs.GetBool("start_active", "1");
    BuildTimeSamples();
}

void hxSplinePath::BuildTimeSamples() {
    // Emptied first, so each early return below leaves a path without a table, for which
    // TimeForDistance answers -1.
    timeSamples.Clear();
    timeSampleCount = 0;
    timeSampleSpacing = SAMPLE_SPACING;
    std::unique_ptr<hxCurve_Spline<hxVec3>> curve(CurveFromSpawnArgs());
    if (curve == nullptr || curve->keyTimes.Num() < 2) return;
    const int n = curve->keyTimes.Num();
    const float length = curve->ArcLength(curve->keyTimes[0], curve->keyTimes[n - 1], 5);
    // The negated test also turns away a NaN length, before it is cast to int.
    if (!(length > SAMPLE_SPACING)) return;
    const int count = int(length / SAMPLE_SPACING);
    timeSampleCount = count;
    // The spacing is stretched so that the last sample falls on the curve's end. A length of 4.5
    // spacings gives 4 samples, each 1.5 spacings apart.
    timeSampleSpacing = count > 1 ? length / float(count - 1) : SAMPLE_SPACING;
    timeSamples.SetNum(count);
    for (int i = 0; i < count; i++) {
        // One sample is the start; the table spreads over the whole length.
        const float at = count > 1 ? std::min(length, float(i) * length / float(count - 1)) : 0.0f;
        timeSamples[i] = curve->TimeForArcLength(at, 0.01f);
    }
}

// Returns -1 without a table or for a negative or NaN distance. With 4 samples spaced 10 apart,
// distance 15 gives 1.5, halfway between samples 1 and 2.
float hxSplinePath::TimeForDistance(float distance) const {
    if (timeSampleCount <= 0 || !(distance >= 0.0f)) return -1.0f;
    const float a = distance / timeSampleSpacing;
    const float whole = std::floor(a);
    // From the last sample on, the end time is returned. This keeps i + 1 inside the table, covers
    // a table of one sample, and stops huge distances before the int cast.
    if (whole > float(timeSampleCount - 2)) return timeSamples[timeSampleCount - 1];
    const int i = int(whole);
    const float f = a - whole;
    const float lo = timeSamples[i];
    const float hi = timeSamples[i + 1];
    const float t = lo + (hi - lo) * f;
    // Rounding in the interpolation must not lead outside the two neighbouring samples.
    return std::clamp(t, std::min(lo, hi), std::max(lo, hi));
}

// ---- Targets ---------------------------------------------------------------------------------

void hxSplinePath::ResolveTargets() {
    hxEntity::ResolveTargets();
    gameLocal.GetTargets(spawnArgs, reverseTargets, "target_reverse");
    for (int i = reverseTargets.Num() - 1; i >= 0; i--) {
        // An entity named as a reverse target is taken out of the forward list, so it does not
        // count for both directions.
        if (hxEntity* reverse = reverseTargets[i].GetEntity()) RemoveTarget(reverse);
    }
}

void hxSplinePath::PruneList(hxList<hxEntityHandle>& list) {
    // Walked backwards, because removing an entry shifts the ones after it.
    for (int i = list.Num() - 1; i >= 0; i--) {
        if (list[i].GetEntity() == nullptr) list.RemoveIndex(i);
    }
}

void hxSplinePath::PruneDeadTargets() {
    PruneList(targets);
    PruneList(reverseTargets);
}

void hxSplinePath::ActivateList(hxEntity* activator, hxList<hxEntityHandle>& list) {
    // What an activation runs may remove entities or edit the list: the walk goes over a copy
    // and resolves each entry at its turn.
    const hxEntityHandle activatorHandle(activator);
    const hxList<hxEntityHandle> fired = list;
    for (int i = 0; i < fired.Num(); i++) {
        hxEntity* ent = fired[i].GetEntity();
        if (ent == nullptr) continue;
        if (ent->RespondsTo(EV_Activate) || ent->HasSignalThreads(SIG_TRIGGER)) {
            ent->RaiseSignal(SIG_TRIGGER);
            // The signal may already have removed the entity, so the handle is resolved again
            // before the event.
            if (hxEntity* still = fired[i].GetEntity()) still->ProcessEvent(&EV_Activate, activatorHandle.GetEntity());
        }
        // Its GUIs run their onTrigger scripts; a script the activation ran may have removed it.
        if (hxEntity* still = fired[i].GetEntity()) {
            for (hxUserInterface* gui : still->renderEntity.guis) {
                if (gui != nullptr) gui->Trigger(gameLocal.gameTime);
            }
        }
    }
}

void hxSplinePath::FireTargets(hxEntity* activator) {
    // Forward targets go first; the reverse list is copied only afterwards and so includes changes
    // they caused.
    ActivateList(activator, targets);
    ActivateList(activator, reverseTargets);
}

// Dead handles are dropped from both lists, whichever one is sorted. The order within each group
// is kept: inactive path, active path 1, door, active path 2 becomes active path 1, active path 2,
// inactive path, door, and the result is 2. Callers can take that many entries from the front as
// active paths.
int hxSplinePath::SortPathList(hxList<hxEntityHandle>& list) {
    PruneDeadTargets();
    auto isActive = [](const hxEntityHandle& h) {
        const hxEntity* e = h.GetEntity();
        return e != nullptr && e->IsType(hxSplinePath::Type) && static_cast<const hxSplinePath*>(e)->active;
    };
    std::stable_partition(list.Ptr(), list.Ptr() + list.Num(), isActive);
    int count = 0;
    for (int i = 0; i < list.Num(); i++) count += isActive(list[i]) ? 1 : 0;
    return count;
}

int hxSplinePath::SortTargets() { return SortPathList(targets); }

int hxSplinePath::SortReverseTargets() { return SortPathList(reverseTargets); }

void hxSplinePath::Event_IsActive() { hxThread::ReturnInt(active ? 1 : 0); }

void hxSplinePath::Save(hxSaveGame* savefile) const { savefile->WriteBool(active); }

// The time table is not kept in saves: after a restore the path answers -1.
void hxSplinePath::Restore(hxRestoreGame* savefile) { savefile->ReadBool(active); }
