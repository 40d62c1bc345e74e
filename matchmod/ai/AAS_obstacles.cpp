// hxAASLocal area states and obstacles: switching areas and single reachabilities off and on,
// and obstacles that switch off the reachabilities their box covers, kept by stable handles.
#include "matchmod/ai/AAS.h"

#include <vector>

// Switches parts of the navigation areas off and on at run time, either whole areas picked by
// contents or the reachabilities an obstacle box covers. Boxes from the caller are first grown by
// the agent's size, then sent down the node tree to find the areas they touch; an obstacle stores
// both results so that its release looks at the same places again. Routing answers from caches and
// from a flat copy of the travel types, so a change of state here also drops the affected caches,
// and a changed travel type is passed on through NoteTravelType.
hxBounds hxAASLocal::ExpandedBox(const hxBounds& bounds) const {
    const hxBounds& agent = file->FileSettings().boundingBoxes[0];
    // Growing each side by the agent's opposite extent lets later tests treat the agent as a
    // point. With an agent from -16 to 16 and a box from 100 to 200 on one axis, the result runs
    // from 84 to 216.
    return hxBounds(bounds[0] - agent[1], bounds[1] - agent[0]);
}

// The areas the box reaches through the node tree (behind the plane: children[1]).
void hxAASLocal::AreasInBounds(const hxBounds& bounds, hxList<int>& out) const {
    if (file->NodeCount() < 2) return;
    // Node 1 is the root, child 0 ends a branch, and a negative child is a leaf: -7 means area 7.
    std::vector<int> pending{1};
    while (!pending.empty()) {
        int nodeNum = pending.back();
        pending.pop_back();
        while (nodeNum != 0) {
            if (nodeNum < 0) {
                // Several leaves can lead to the same area, so it is added only if absent.
                if (out.FindIndex(-nodeNum) < 0) out.Append(-nodeNum);
                break;
            }
            const hxAASNode& node = file->NodeAt(nodeNum);
            const int side = bounds.PlaneSide(file->PlaneAt(node.planeNum), 0.1f);
            if (side == PLANESIDE_BACK) {
                nodeNum = node.children[1];
            } else if (side == PLANESIDE_CROSS) {
                // The box lies on both sides of the plane: the back child waits on the stack while
                // the walk goes on down the front.
                pending.push_back(node.children[1]);
                nodeNum = node.children[0];
            } else {
                nodeNum = node.children[0];
            }
        }
    }
}

namespace {

// One counter for all hxAASLocal objects. A reader compares it with the value it saw last to learn
// that some area state changed.
uint32_t areaStateGeneration = 0;

}  // namespace

uint32_t AAS_AreaStateGeneration() { return areaStateGeneration; }

void AAS_NoteAreaStateChange() { areaStateGeneration++; }

// Returns whether a touched area has one of the contents, even when it was already in the wanted
// state. Such an unchanged area drops no caches and leaves the generation alone.
bool hxAASLocal::SetAreaStateInBounds(const hxBounds& bounds, int areaContents, bool disabled) {
    if (file == nullptr) return false;
    hxList<int> areas;
    AreasInBounds(ExpandedBox(bounds), areas);
    bool found = false;
    for (int i = 0; i < areas.Num(); i++) {
        const int areaNum = areas[i];
        const hxAASArea& area = file->AreaAt(areaNum);
        if (!(area.contents & areaContents)) continue;
        found = true;
        const bool isDisabled = (area.travelFlags & TFL_DISABLED) != 0;
        if (isDisabled == disabled) continue;
        if (disabled) file->AddAreaTravelFlag(areaNum, TFL_DISABLED);
        else file->RemoveAreaTravelFlag(areaNum, TFL_DISABLED);
        AAS_NoteAreaStateChange();
        InvalidateAreaCaches(areaNum);
    }
    return found;
}

// Covered means that the end lies in the box, borders included, or that the straight line from the
// end to the start of some way out of the destination area hits the box.
bool hxAASLocal::ReachCovered(const hxAASReachability* reach, const hxBounds& box) const {
    const hxVec3& e = reach->end;
    if (e.x >= box[0].x && e.x <= box[1].x && e.y >= box[0].y && e.y <= box[1].y && e.z >= box[0].z && e.z <= box[1].z) {
        return true;
    }
    for (const hxAASReachability* out = file->AreaAt(reach->toAreaNum).reach; out; out = out->next) {
        if (box.LineIntersection(e, out->start)) return true;
    }
    return false;
}

// The handle is the obstacle's index in the list, or -1 without a file.
int hxAASLocal::AddObstacleBounds(const hxBounds& bounds) {
    if (file == nullptr) return -1;
    auto* obstacle = new hxRouteObstacle;
    obstacle->bounds = ExpandedBox(bounds);
    obstacle->areas.SetGranularity(16);
    AreasInBounds(obstacle->bounds, obstacle->areas);
    for (int i = 0; i < obstacle->areas.Num(); i++) {
        const int areaNum = obstacle->areas[i];
        InvalidateAreaCaches(areaNum);
        for (hxAASReachability* r = file->AreaAt(areaNum).rev_reach; r; r = r->rev_next) {
            if (r->travelType & TFL_DISABLED) continue;
            if (!ReachCovered(r, obstacle->bounds)) continue;
            r->travelType |= TFL_DISABLED;
            // The area flood reads the travel type from its own links, so without this call it
            // would still use the reachability.
            NoteTravelType(r);
            if (r->disableCount < 0xff) r->disableCount++;
        }
    }
    return obstacles.Append(obstacle);
}

void hxAASLocal::ReleaseObstacle(hxRouteObstacle* obstacle) {
    for (int i = 0; i < obstacle->areas.Num(); i++) {
        const int areaNum = obstacle->areas[i];
        InvalidateAreaCaches(areaNum);
        for (hxAASReachability* r = file->AreaAt(areaNum).rev_reach; r; r = r->rev_next) {
            if (!(r->travelType & TFL_DISABLED) || !ReachCovered(r, obstacle->bounds)) continue;
            if (r->disableCount > 0) r->disableCount--;
            if (r->disableCount == 0) {
                r->travelType &= ~static_cast<uint32_t>(TFL_DISABLED);
                NoteTravelType(r);
            }
        }
    }
    delete obstacle;
}

// A removed obstacle leaves its slot empty, so the handles of later obstacles stay theirs; a
// stale handle finds an empty slot and does nothing.
void hxAASLocal::RemoveObstacleByHandle(int handle) {
    if (file == nullptr || handle < 0 || handle >= obstacles.Num() || obstacles[handle] == nullptr) return;
    ReleaseObstacle(obstacles[handle]);
    obstacles[handle] = nullptr;
}

void hxAASLocal::ClearObstacles() {
    for (int i = 0; i < obstacles.Num(); i++) {
        // Without a file there are no reachabilities to switch back, so only the record is freed.
        if (obstacles[i] != nullptr && file != nullptr) ReleaseObstacle(obstacles[i]);
        else delete obstacles[i];
        obstacles[i] = nullptr;
    }
    obstacles.Clear();
}

void hxAASLocal::SetReachabilityEnabled(hxAASReachability* reach, bool enable) {
    if (reach == nullptr) return;
    const bool disabled = (reach->travelType & TFL_DISABLED) != 0;
    if (enable) {
        if (!disabled) return;
        if (reach->disableCount <= 1) {
            reach->travelType &= ~static_cast<uint32_t>(TFL_DISABLED);
            reach->disableCount = 0;
            NoteTravelType(reach);
        } else {
            reach->disableCount--;
            return;
        }
    } else {
        if (disabled) return;
        reach->travelType |= TFL_DISABLED;
        reach->disableCount++;
        NoteTravelType(reach);
    }
    InvalidateAreaCaches(reach->fromAreaNum);
}
