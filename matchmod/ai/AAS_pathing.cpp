// hxAASLocal path walking: the farthest point along the route an agent can steer at in a
// straight line, for walkers (floor crossings) and fliers (area traces).
#include "matchmod/ai/AAS.h"

#include "matchmod/game/GameLocal.h"

#include <cmath>

namespace {

// Bounds the route queries made by one call of WalkPathToGoal or FlyPathToGoal; a longer route
// yields a point part of the way along.
constexpr int MAX_PATH_STEPS = 10;
constexpr int REMEMBERED_AREAS = 4;
constexpr float MAX_WALK_PATH_DISTANCE = 500.0f;
constexpr float SUBSAMPLE_STEP = 0.125f;   // one sample per 8 units

// Normalises, snapping an axial normal to exactly one unit on its axis.
hxVec3 SnappedNormal(hxVec3 n) {
    n.Normalize();
    for (int k = 0; k < 3; k++) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        // Normalising can leave a lone component a rounding step away from one, such as
        // 0.99999994, which would tilt plane distances slightly. The next line does the reverse:
        // once a component is exactly one, tiny leftovers on the other two axes are cleared.
        if (n[a] == 0.0f && n[b] == 0.0f && n[k] != 0.0f) n[k] = n[k] > 0.0f ? 1.0f : -1.0f;
        if (n[k] == 1.0f || n[k] == -1.0f) n[a] = n[b] = 0.0f;
    }
    return n;
}

hxPlane PlaneThrough(const hxVec3& normal, const hxVec3& point) {
    // The offset is chosen so that the point itself has distance zero.
    return hxPlane(normal, -(normal * point));
}

// Callers fill the ring with the start area at first, so every slot holds a real area from the
// beginning and no empty marker is needed.
bool Remembered(const int (&ring)[REMEMBERED_AREAS], int area) {
    for (int a : ring) {
        if (a == area) return true;
    }
    return false;
}

}  // namespace

// Flattens the floor edges of each area into arrays so that FloorCrossing need not go through
// faces and edge indexes. Needs a loaded file. The start arrays have one entry more than there are
// areas: area a owns the range from start[a] up to start[a + 1]. If area 0 has no floor edges and
// area 1 has four, floorEdgeStart begins 0, 0, 4 and floorEdgeEnds holds eight points.
void hxAASLocal::CollectFloorEdges() {
    floorEdgeEnds.clear();
    floorEdgeStart.assign(1, 0);
    for (int areaNum = 0; areaNum < file->AreaCount(); areaNum++) {
        const hxAASArea& area = file->AreaAt(areaNum);
        // Faces and edges are taken from last to first here. The order matters to FloorCrossing,
        // where the first of two equally good crossings wins.
        for (int i = area.numFaces - 1; i >= 0; i--) {
            // Face and edge indexes carry a direction in their sign, so the absolute value is what
            // addresses the record.
            const hxAASFace& face = file->FaceAt(std::abs(file->FaceIndexAt(area.firstFace + i)));
            if (!(face.flags & FACE_FLOOR)) continue;
            for (int j = face.numEdges - 1; j >= 0; j--) {
                const hxAASEdge& edge = file->EdgeAt(std::abs(file->EdgeIndexAt(face.firstEdge + j)));
                floorEdgeEnds.push_back(file->VertexAt(edge.vertexNum[0]));
                floorEdgeEnds.push_back(file->VertexAt(edge.vertexNum[1]));
            }
        }
        floorEdgeStart.push_back(static_cast<int>(floorEdgeEnds.size() / 2));
    }
    // The second pass gathers the outer floor edges: those that no other floor face of the same
    // area uses. Edge numbers keep their sign here.
    wallEdgeNums.clear();
    wallEdgeStart.assign(1, 0);
    for (int areaNum = 0; areaNum < file->AreaCount(); areaNum++) {
        const hxAASArea& area = file->AreaAt(areaNum);
        for (int i = 0; i < area.numFaces; i++) {
            const int faceNum = std::abs(file->FaceIndexAt(area.firstFace + i));
            const hxAASFace& face = file->FaceAt(faceNum);
            if (!(face.flags & FACE_FLOOR) || face.numEdges <= 0) continue;
            for (int j = 0; j < face.numEdges; j++) {
                const int edgeNum = file->EdgeIndexAt(face.firstEdge + j);
                bool shared = false;
                for (int k = 0; k < area.numFaces && !shared; k++) {
                    const int otherNum = std::abs(file->FaceIndexAt(area.firstFace + k));
                    if (otherNum == faceNum) continue;
                    const hxAASFace& other = file->FaceAt(otherNum);
                    if (!(other.flags & FACE_FLOOR)) continue;
                    for (int l = 0; l < other.numEdges && !shared; l++) {
                        // Two faces can use one edge in opposite directions, hence the comparison
                        // without signs.
                        shared = std::abs(file->EdgeIndexAt(other.firstEdge + l)) == std::abs(edgeNum);
                    }
                }
                if (!shared) wallEdgeNums.push_back(edgeNum);
            }
        }
        wallEdgeStart.push_back(static_cast<int>(wallEdgeNums.size()));
    }
}

// Finds where the area's floor edges cut pathPlane and picks one cut by its distance in front of
// frontPlane: the closest one that is less than 500 units ahead, or the farthest one. Both ways
// allow a cut up to about 0.1 behind the plane, to absorb rounding. If nothing fits, it returns
// false and leaves point untouched.
bool hxAASLocal::FloorCrossing(int areaNum, const hxPlane& pathPlane, const hxPlane& frontPlane, bool nearest,
                               hxVec3& point) const {
    float best = nearest ? 500.0f : -0.1f;
    bool found = false;
    // An area the file does not hold has no floor edges.
    if (areaNum < 0 || areaNum + 1 >= static_cast<int>(floorEdgeStart.size())) return false;
    const size_t first = static_cast<size_t>(floorEdgeStart[static_cast<size_t>(areaNum)]);
    const size_t end = static_cast<size_t>(floorEdgeStart[static_cast<size_t>(areaNum) + 1]);
    for (size_t e = first; e < end; e++) {
        const hxVec3& a = floorEdgeEnds[2 * e];
        const hxVec3& b = floorEdgeEnds[2 * e + 1];
        const float da = pathPlane.Distance(a);
        const float db = pathPlane.Distance(b);
        // Only an edge with its ends on different sides crosses the plane.
        if (std::signbit(da) == std::signbit(db)) continue;
        // The distances give the share of the edge before the cut. With da = 3 and db = -1 the
        // share is 3 / 4, so p lies three quarters of the way from a to b.
        const hxVec3 p = a + (b - a) * (da / (da - db));
        const float f = frontPlane.Distance(p);
        if (nearest ? (f >= -0.1f && f < best) : (f > best)) {
            best = f;
            point = p;
            found = true;
        }
    }
    return found;
}

// Follows the straight line from area to area over walk reachabilities without asking the router.
// In each area it finds where the line leaves the floor, then looks for a neighbour whose floor
// begins at that spot. The first neighbour that fits is taken and there is no backtracking. On
// success endPos is the last floor crossing found, which can lie beyond the goal; on failure
// endAreaNum is not written.
bool hxAASLocal::TestWalkPath(int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin,
                              int travelFlags, hxVec3& endPos, int& endAreaNum) const {
    if (file == nullptr) {
        endPos = goalOrigin;
        endAreaNum = 0;
        return true;
    }
    const hxAASSettings& settings = file->FileSettings();
    const hxVec3 dir = goalOrigin - origin;
    // This plane contains the line and the gravity direction, so cutting floor edges with it
    // follows the line over slopes and steps.
    const hxPlane pathPlane = PlaneThrough(SnappedNormal(dir.Cross(settings.gravityDir)), origin);
    const hxVec3 forward = SnappedNormal(dir);
    hxPlane frontPlane = PlaneThrough(forward, origin);
    const hxPlane goalPlane = PlaneThrough(forward, goalOrigin);
    int current = areaNum;
    int ring[REMEMBERED_AREAS] = {areaNum, areaNum, areaNum, areaNum};
    int ringPos = 0;
    // Each step enters an area not among the last four; the file's area count bounds the walk.
    for (int steps = 0; steps < file->AreaCount() + 1; steps++) {
        // FloorCrossing leaves endPos alone when it finds nothing, so it needs a value here.
        if (!FloorCrossing(current, pathPlane, frontPlane, false, endPos)) endPos = origin;
        // Half a unit short of the goal still counts: a crossing at 99.6 on the way to a goal 100
        // units ahead has distance -0.4 and passes. With goal area 0, as WalkPathToGoal and
        // SubSample pass it, this distance test is what decides.
        if (goalPlane.Distance(endPos) > -0.5f || current == goalAreaNum) {
            endAreaNum = current;
            return true;
        }
        // Moving the front plane to the exit point makes the nearest search below start from
        // there, not from the origin.
        frontPlane = PlaneThrough(forward, endPos);
        const hxAASReachability* next = nullptr;
        for (const hxAASReachability* r = file->AreaAt(current).reach; r && next == nullptr; r = r->next) {
            // The comparison is for the exact type, so a walk reachability that also carries
            // TFL_DISABLED is passed over.
            if (r->travelType != static_cast<uint32_t>(TFL_WALK) || Remembered(ring, r->toAreaNum)) continue;
            const hxAASArea& to = file->AreaAt(r->toAreaNum);
            // An area is refused if it has a single travel flag outside the caller's set, and
            // ledge areas are refused in any case.
            if ((to.travelFlags & ~static_cast<uint32_t>(travelFlags)) || (to.flags & AREA_LEDGE)) continue;
            hxVec3 m;
            if (!FloorCrossing(r->toAreaNum, pathPlane, frontPlane, true, m)) continue;
            const hxVec3 d = endPos - m;
            // The gap between leaving one floor and entering the next is split along gravity. Up
            // and down count alike against the step height, while sideways only 0.2 units are
            // allowed: 0.04 is 0.2 squared.
            const float vertical = d * settings.gravityDir;
            const hxVec3 horizontal = d - settings.gravityDir * vertical;
            if (std::fabs(vertical) > settings.maxStepHeight || horizontal.LengthSqr() > 0.04f) continue;
            next = r;
        }
        if (next == nullptr) return false;
        ring[ringPos] = current;
        ringPos = (ringPos + 1) % REMEMBERED_AREAS;
        current = next->toAreaNum;
    }
    return false;
}

// Moves point from one place toward another as far as the agent can still walk to it in a straight
// line from origin. Sampling stops at the first failure, even if a later sample would pass. If no
// sample passes, point is the start and pointArea keeps its value.
void hxAASLocal::SubSample(const hxVec3& from, const hxVec3& to, int areaNum, const hxVec3& origin, int travelFlags,
                           hxVec3& point, int& pointArea) const {
    // Copies: the caller's point is often the start itself.
    const hxVec3 start = from;
    const hxVec3 delta = to - start;
    const float steps = delta.Length() * SUBSAMPLE_STEP;
    // The cap comes before the cast, because converting a float too large for an int is undefined.
    const int n = steps >= 100000.0f ? 100000 : static_cast<int>(steps);
    point = start;
    for (int i = 1; i <= n; i++) {
        // Dividing by n + 1 keeps the target itself out of the samples, since the callers have
        // already ruled it out. For 40 units n is 5 and the samples lie about 6.7 units apart, the
        // last at 33.3.
        const hxVec3 sample = start + delta * (static_cast<float>(i) / static_cast<float>(n + 1));
        hxVec3 endPos;
        int endArea = pointArea;
        if (!TestWalkPath(areaNum, origin, 0, sample, travelFlags, endPos, endArea)) break;
        point = sample;
        pointArea = endArea;
    }
}

// Looks ahead along the route, one reachability per step, and keeps in path.moveGoal the farthest
// point found to be in a straight walk from origin. It returns false when the router finds no way
// on, and true with a nearer point when only the straight line ends.
bool hxAASLocal::WalkPathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum,
                                const hxVec3& goalOrigin, int travelFlags) {
    path.type = 0;
    path.moveGoal = origin;
    path.moveAreaNum = areaNum;
    path.secondaryGoal = origin;
    path.reachability = nullptr;
    if (file == nullptr || areaNum == goalAreaNum) {
        path.moveGoal = goalOrigin;
        return true;
    }
    int current = areaNum;
    int ring[REMEMBERED_AREAS] = {areaNum, areaNum, areaNum, areaNum};
    int ringPos = 0;
    const hxAASReachability* r = nullptr;
    hxVec3 endPos;
    int endArea = 0;
    for (int step = 0; step < MAX_PATH_STEPS; step++) {
        int travelTime = 0;
        // Asked again from each area, with the point reached so far as the origin. The router
        // succeeds with a null reachability when both areas are equal, hence the second test.
        if (!RouteToGoalArea(current, path.moveGoal, goalAreaNum, travelFlags, travelTime, &r) || r == nullptr) {
            return false;
        }
        path.reachability = r;
        // The first reachability starts in the agent's own area, so its start is accepted without
        // a test.
        if (current != areaNum) {
            if ((r->start - origin).LengthSqr() > MAX_WALK_PATH_DISTANCE * MAX_WALK_PATH_DISTANCE ||
                !TestWalkPath(areaNum, origin, 0, r->start, travelFlags, endPos, endArea)) {
                // The start is too far away or out of line, so the last good point is pushed
                // toward it as far as it will go.
                SubSample(path.moveGoal, r->start, areaNum, origin, travelFlags, path.moveGoal, path.moveAreaNum);
                return true;
            }
        }
        path.moveGoal = r->start;
        path.moveAreaNum = current;
        // Another kind of travel must begin at its start point, so the look-ahead ends there and
        // the type is worked out after the loop.
        if (r->travelType != static_cast<uint32_t>(TFL_WALK)) break;
        // If the end cannot be walked to directly, moveGoal stays at the start of this
        // reachability.
        if (!TestWalkPath(areaNum, origin, 0, r->end, travelFlags, endPos, endArea)) return true;
        path.moveGoal = r->end;
        path.moveAreaNum = r->toAreaNum;
        if (r->toAreaNum == goalAreaNum) {
            if (TestWalkPath(areaNum, origin, 0, goalOrigin, travelFlags, endPos, endArea)) {
                path.moveGoal = goalOrigin;
                path.moveAreaNum = goalAreaNum;
            } else {
                SubSample(path.moveGoal, goalOrigin, areaNum, origin, travelFlags, path.moveGoal, path.moveAreaNum);
            }
            return true;
        }
        ring[ringPos] = current;
        ringPos = (ringPos + 1) % REMEMBERED_AREAS;
        // The route leads back into one of the last four areas left, so going on would only
        // circle.
        if (Remembered(ring, r->toAreaNum)) {
            gameLocal.DeveloperWarning("hxAASLocal::WalkPathToGoal: local routing minimum going from area %d to area %d",
                                       areaNum, goalAreaNum);
            break;
        }
        current = r->toAreaNum;
    }
    if (r != nullptr) {
        // The disabled bit is masked off so that it cannot hide the type. Types other than 8, 16
        // and 32 leave path.type at 0 and secondaryGoal at the origin.
        const uint32_t type = r->travelType & ~static_cast<uint32_t>(TFL_DISABLED);
        const int pathType = type == 8 ? 1 : type == 16 ? 2 : type == 32 ? 3 : 0;
        if (pathType != 0) {
            path.type = pathType;
            path.secondaryGoal = r->end;
            path.reachability = r;
        }
    }
    return true;
}

// Fliers need no floor, so one trace through the areas decides, and the area numbers and travel
// flags are ignored. If the trace is stopped, endPos and endAreaNum tell where.
bool hxAASLocal::TestFlyPath(int, const hxVec3& origin, int, const hxVec3& goalOrigin, int, hxVec3& endPos,
                             int& endAreaNum) const {
    if (file == nullptr) {
        endPos = goalOrigin;
        endAreaNum = 0;
        return true;
    }
    hxAASTrace trace;
    file->TraceAreas(trace, origin, goalOrigin);
    endPos = trace.endpos;
    endAreaNum = trace.lastAreaNum;
    return trace.fraction >= 1.0f;
}

// The same look-ahead as WalkPathToGoal, with traces from the origin in place of floor walking. It
// does not sample between points and does not stop at special travel types, so path.type stays 0.
bool hxAASLocal::FlyPathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum,
                               const hxVec3& goalOrigin, int travelFlags) {
    path.type = 0;
    path.moveGoal = origin;
    path.moveAreaNum = areaNum;
    path.secondaryGoal = origin;
    path.reachability = nullptr;
    if (file == nullptr || areaNum == goalAreaNum) {
        path.moveGoal = goalOrigin;
        return true;
    }
    auto clear = [&](const hxVec3& to) {
        hxAASTrace trace;
        file->TraceAreas(trace, origin, to);
        return trace.fraction >= 1.0f;
    };
    int current = areaNum;
    int ring[REMEMBERED_AREAS] = {areaNum, areaNum, areaNum, areaNum};
    int ringPos = 0;
    for (int step = 0; step < MAX_PATH_STEPS; step++) {
        int travelTime = 0;
        const hxAASReachability* r = nullptr;
        if (!RouteToGoalArea(current, path.moveGoal, goalAreaNum, travelFlags, travelTime, &r) || r == nullptr) {
            path.reachability = nullptr;
            return false;
        }
        path.reachability = r;
        if (current != areaNum &&
            ((r->start - origin).LengthSqr() > MAX_WALK_PATH_DISTANCE * MAX_WALK_PATH_DISTANCE || !clear(r->start))) {
            // moveGoal is still the end of the reachability before, while path.reachability
            // already names the one that could not be seen.
            return true;
        }
        path.moveGoal = r->start;
        path.moveAreaNum = current;
        if (!clear(r->end)) return true;
        path.moveGoal = r->end;
        path.moveAreaNum = r->toAreaNum;
        if (r->toAreaNum == goalAreaNum) {
            // If the goal is hidden from the origin, the entry point into its area remains the
            // target.
            if (clear(goalOrigin)) {
                path.moveGoal = goalOrigin;
                path.moveAreaNum = goalAreaNum;
            }
            return true;
        }
        ring[ringPos] = current;
        ringPos = (ringPos + 1) % REMEMBERED_AREAS;
        if (Remembered(ring, r->toAreaNum)) {
            gameLocal.DeveloperWarning("hxAASLocal::FlyPathToGoal: local routing minimum going from area %d to area %d",
                                       areaNum, goalAreaNum);
            return true;
        }
        current = r->toAreaNum;
    }
    return true;
}
