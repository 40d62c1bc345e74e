// Area searches: FindNearestGoal floods the areas outward by travel time and asks a callback
// about each area and candidate points in it; the cheapest accepted point is the goal. The AI's
// four callbacks (hide, out of range, attack, tether) follow.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/ai/AI_moveDestinations.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Candidate points stand this far apart along the line from an edge to the area centre.
constexpr float EDGE_SAMPLE_STEP = 64.0f;
// No two points of a map are farther apart than the diagonal of its coordinate range: an edge
// farther from its area's centre comes from a damaged file and gets no samples, which would
// otherwise run to millions.
constexpr float MAX_SAMPLE_REACH = 2.0f * 131072.0f * 1.7320508f;
// The points cached for all areas; past this many, each search steps along the edges itself.
constexpr size_t MAX_CACHED_GOAL_SAMPLES = size_t(1) << 22;

// A limit of zero or less switches that end of the window off, and both ends are inclusive: with 0
// and 512, distances from 0 to 512 pass.
bool InWindow(float d, float minDistance, float maxDistance) {
    return (minDistance <= 0.0f || d >= minDistance) && (maxDistance <= 0.0f || d <= maxDistance);
}

// Inclusive bounds.
bool Inside(const hxBounds& box, const hxVec3& p) {
    return p.x >= box[0].x && p.y >= box[0].y && p.z >= box[0].z && p.x <= box[1].x && p.y <= box[1].y &&
           p.z <= box[1].z;
}

// Travel times are 16-bit: a sum past the top stays at the top instead of wrapping to a short
// time, which would make a far goal look near.
uint16_t AddTimes(uint32_t a, uint32_t b) { return static_cast<uint16_t>(std::min<uint32_t>(a + b, 0xffffu)); }

// Calls visit with each candidate point of the area after its centre, stepping from each edge's
// midpoint toward the centre, until visit answers true; whether it did.
template <typename Visit>
bool VisitEdgeSamples(const hxAASFile& file, const hxAASArea& area, Visit&& visit) {
    for (int i = 0; i < area.numFaces; i++) {
        // Face and edge indices can be negative. The sign is dropped because the midpoint does not
        // depend on it.
        const hxAASFace& face = file.FaceAt(std::abs(file.FaceIndexAt(area.firstFace + i)));
        for (int j = 0; j < face.numEdges; j++) {
            const hxVec3 m = file.EdgeMidpoint(std::abs(file.EdgeIndexAt(face.firstEdge + j)));
            hxVec3 u = area.center - m;
            const float l = u.Length();
            // Written as a negated test so that a length that is not a number is skipped too.
            if (!(l <= MAX_SAMPLE_REACH)) continue;
            // A start below zero gives an edge whose midpoint is the centre no samples, and skips
            // the division by a zero length.
            float s = -EDGE_SAMPLE_STEP;
            if (l != 0.0f) {
                u *= 1.0f / l;
                // The first point is one step short of the centre and the following ones move back
                // toward the edge. With a length of 200 they lie 136, 72 and 8 from the midpoint;
                // a length of 64 or less gives none.
                s = l - EDGE_SAMPLE_STEP;
            }
            for (; s > 0.0f; s -= EDGE_SAMPLE_STEP) {
                if (visit(m + u * s)) return true;
            }
        }
    }
    return false;
}

// Under "ai_debugTactical" above 1 every spot a search tests stands out as a vertical line for
// ten seconds; each kind has its colour.
void ShowTestedSpot(const hxVec4& colour, const hxVec3& spot, float height) {
    if (ai_debugTactical.IntegerValue() <= 1 || gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugLine(colour, spot, spot + hxVec3(0.0f, 0.0f, height), 10000, false);
}

// The area's test: the given point, the centre, then the edge samples that eachSample hands
// to its visitor in order.
template <typename Samples>
int TestAreaPoints(hxAASCallback& callback, hxAAS* aas, const hxAASFile* file, int areaNum, const hxVec3& origin,
                   float minDistance, float maxDistance, const hxVec3* point, hxAASGoal& goal, Samples&& eachSample) {
    // The answer is 0 when a point was accepted, 1 when the area number is out of range or the
    // callback refuses the whole area, and 2 when the area passed but none of its points did.
    // FindNearestGoal spreads differently on 1 and 2. The goal is written only on 0.
    if (file == nullptr || areaNum <= 0 || areaNum >= file->AreaCount()) return 1;
    const hxAASArea& area = file->AreaAt(areaNum);
    ShowTestedSpot(whiteColor, area.center, 80.0f);
    if (!callback.TestArea(aas, areaNum, area)) return 1;
    if (point != nullptr) ShowTestedSpot(greenColor, *point, 64.0f);
    // The window is checked before the callback, so TestPoint does not see points outside the
    // distance limits.
    if (point != nullptr && InWindow((*point - origin).Length(), minDistance, maxDistance) &&
        callback.TestPoint(aas, *point, 0.0f)) {
        goal.areaNum = areaNum;
        goal.origin = *point;
        return 0;
    }
    ShowTestedSpot(yellowColor, area.center, 64.0f);
    if (InWindow((area.center - origin).Length(), minDistance, maxDistance) &&
        callback.TestPoint(aas, area.center, area.ceiling)) {
        goal.areaNum = areaNum;
        goal.origin = area.center;
        return 0;
    }
    // The visitor answers true to stop the walk at the first accepted sample, so the order of the
    // samples decides which one wins.
    const bool found = eachSample(area, [&](const hxVec3& p) {
        ShowTestedSpot(blueColor, p, 64.0f);
        if (!InWindow((p - origin).Length(), minDistance, maxDistance) || !callback.TestPoint(aas, p, area.ceiling)) {
            return false;
        }
        goal.areaNum = areaNum;
        goal.origin = p;
        return true;
    });
    return found ? 0 : 2;
}

}  // namespace

// Tests a single area outside a flood, stepping along the edges without the cache. A null aas
// leaves file null, and TestAreaPoints then answers 1 before the sampler could dereference it.
int hxAASCallback::Test(hxAASCallback& callback, hxAAS* aas, int areaNum, const hxVec3& origin, float minDistance,
                        float maxDistance, const hxVec3* point, hxAASGoal& goal) {
    const hxAASFile* file = aas != nullptr ? aas->AreaFile() : nullptr;
    return TestAreaPoints(callback, aas, file, areaNum, origin, minDistance, maxDistance, point, goal,
                          [file](const hxAASArea& area, auto&& visit) { return VisitEdgeSamples(*file, area, visit); });
}

// Builds the flat tables that replace walks over linked lists during a search. In each, a start
// table holds one entry per area plus a closing one, so an area's run lies between its own entry
// and the next. The file must be set, as it is used unchecked.
void hxAASLocal::CollectGoalSamples() {
    goalSamples.clear();
    // Area 0 holds none: area a's points run from entry a to entry a + 1.
    goalSampleStart.assign(2, 0);
    goalSamplesCached = true;
    for (int a = 1; a < file->AreaCount(); a++) {
        const bool full = VisitEdgeSamples(*file, file->AreaAt(a), [this](const hxVec3& p) {
            goalSamples.push_back(p);
            // The count is checked after the push, so exactly 4194304 points still fit and the
            // next one gives up the cache.
            return goalSamples.size() > MAX_CACHED_GOAL_SAMPLES;
        });
        if (full) {
            goalSamplesCached = false;
            goalSamples.clear();
            goalSamples.shrink_to_fit();
            // The start table keeps its full size even without samples. FindNearestGoal compares
            // that size with the area count and would otherwise rebuild everything on each search.
            goalSampleStart.assign(static_cast<size_t>(file->AreaCount()) + 1, 0);
            break;
        }
        goalSampleStart.push_back(static_cast<int>(goalSamples.size()));
    }

    const int numAreas = file->AreaCount();
    goalLinks.clear();
    goalEntryDistances.clear();
    goalLinkStart.assign(static_cast<size_t>(numAreas) + 1, 0);
    for (int a = 0; a < numAreas; a++) {
        goalLinkStart[static_cast<size_t>(a)] = static_cast<int>(goalLinks.size());
        if (a == 0) continue;
        const hxAASArea& area = file->AreaAt(a);
        for (const hxAASReachability* r = area.reach; r != nullptr; r = r->next) {
            const int to = r->toAreaNum;
            // Links to area 0 or past the last area are left out, so the flood can use toArea as
            // an index unchecked.
            if (to <= 0 || to >= numAreas) continue;
            const hxAASArea& toArea = file->AreaAt(to);
            int entry = 0;
            const hxAASReachability* in = toArea.rev_reach;
            // The position of this link in the target's incoming list. It must be counted in the
            // same rev_next order in which the distances below are stored, because the flood adds
            // it to firstEntryDistance. A link absent from that list gets -1 and its distances are
            // measured during the search.
            for (; in != nullptr && in != r; in = in->rev_next) entry++;
            goalLinks.push_back({r, to, in != nullptr ? entry : -1, static_cast<int32_t>(goalEntryDistances.size()),
                                 (toArea.center - r->end).Length()});
            // One row per outgoing link: the way across the area from the end of each incoming
            // link to the start of this one. An area with 3 ways in and 2 valid ways out stores 6
            // distances.
            for (const hxAASReachability* e = area.rev_reach; e != nullptr; e = e->rev_next) {
                goalEntryDistances.push_back((r->start - e->end).Length());
            }
        }
    }
    goalLinkStart[static_cast<size_t>(numAreas)] = static_cast<int>(goalLinks.size());

    // Numbers the reachabilities in area order. Row r gives the place in reachEndDistances where
    // the distances from its end to the ends of the links leaving its target area begin.
    reachNumberStart.assign(static_cast<size_t>(numAreas) + 1, 0);
    reachEndRow.clear();
    reachEndDistances.clear();
    for (int a = 0; a < numAreas; a++) {
        reachNumberStart[static_cast<size_t>(a)] = static_cast<int>(reachEndRow.size());
        for (const hxAASReachability* r = file->AreaAt(a).reach; r != nullptr; r = r->next) {
            const int to = r->toAreaNum;
            if (to < 0 || to >= numAreas) {
                // A link with a bad target still takes an entry, as skipping it would shift the
                // numbers of the links after it.
                reachEndRow.push_back(-1);
                continue;
            }
            reachEndRow.push_back(static_cast<int>(reachEndDistances.size()));
            for (const hxAASReachability* next = file->AreaAt(to).reach; next != nullptr; next = next->next) {
                reachEndDistances.push_back((r->end - next->end).Length());
            }
        }
    }
    reachNumberStart[static_cast<size_t>(numAreas)] = static_cast<int>(reachEndRow.size());
}

// The flood is a first in, first out relaxation, not a search ordered by time: an area may be
// entered again when a quicker way to it turns up, and is then tested and listed again. It
// therefore goes on after the first accepted goal, using that goal's time to cut off slower
// branches, until the list is empty. The callback's Init and Finish bracket the tests on both ways
// out that follow Init.
bool hxAASLocal::FindNearestGoal(hxAASGoal& goal, int areaNum, hxVec3 origin, const hxVec3& target, int travelFlags,
                                 float minDistance, float maxDistance, hxAASObstacle* obstacles, int numObstacles,
                                 hxAASCallback& callback) {
    // Without a usable start area the goal receives the start itself and the answer is false. A
    // search that finds nothing leaves the goal as it was.
    if (file == nullptr || areaNum <= 0 || areaNum >= file->AreaCount()) {
        goal.areaNum = areaNum;
        goal.origin = origin;
        return false;
    }
    const int numAreas = file->AreaCount();
    if (goalSampleStart.size() != static_cast<size_t>(numAreas) + 1 ||
        goalLinkStart.size() != static_cast<size_t>(numAreas) + 1) {
        CollectGoalSamples();
    }
    // The callbacks only look: the bodies their points are tested against stay put for the search.
    const wzDestinationSearch destinations;
    const hxBounds& agent = file->FileSettings().boundingBoxes[0];
    for (int i = 0; i < numObstacles; i++) {
        // Growing the box by the agent's size lets the agent be treated as a point. An obstacle
        // from 100 to 140 on x and an agent from -16 to 16 give 84 to 156. The result is written
        // into the caller's array.
        obstacles[i].expAbsBounds = hxBounds(obstacles[i].absBounds[0] - agent[1], obstacles[i].absBounds[1] - agent[0]);
    }

    struct Slot {
        // The time that links out of the area start from. It equals goalTime, plus the ledge
        // penalty where that applies.
        uint16_t time = 0;
        // Zero means not reached yet.
        uint16_t goalTime = 0;   // the goal-search time of the area
        // The last answer of TestAreaPoints for the area; 1 means refused, which steers where the
        // flood may spread.
        int result = 0;
        int entry = -1;          // the incoming reachability its start point is the end of; -1 for the origin
        bool listed = false;
        hxVec3 start{0.0f, 0.0f, 0.0f};
    };
    std::vector<Slot> slots(static_cast<size_t>(numAreas));
    const float targetDist = (target - origin).Length();
    auto test = [&](int testedArea, const hxVec3* point, hxAASGoal& found) {
        return TestAreaPoints(callback, this, file, testedArea, origin, minDistance, maxDistance, point, found,
                              [this, testedArea](const hxAASArea& area, auto&& visit) {
                                  if (!goalSamplesCached) return VisitEdgeSamples(*file, area, visit);
                                  const int last = goalSampleStart[static_cast<size_t>(testedArea) + 1];
                                  for (int i = goalSampleStart[static_cast<size_t>(testedArea)]; i < last; i++) {
                                      if (visit(goalSamples[static_cast<size_t>(i)])) return true;
                                  }
                                  return false;
                              });
    };

    Slot& first = slots[static_cast<size_t>(areaNum)];
    first.start = origin;
    callback.Init();
    // The start area is tried with the origin itself first, so the AI may be told to stay where it
    // is. Success here ends the search without a flood.
    first.result = test(areaNum, &origin, goal);
    if (first.result == 0) {
        callback.Finish();
        return true;
    }

    // Zero means no goal yet, so the comparisons below test for it before using it as a limit.
    uint16_t bestTime = 0;
    hxAASGoal bestGoal;
    // First in, first out; an area is listed at most once, so a ring of one entry per area holds the list.
    std::vector<int> work(static_cast<size_t>(numAreas));
    size_t head = 0;
    size_t queued = 1;
    work[0] = areaNum;
    first.listed = true;
    const uint32_t allowed = static_cast<uint32_t>(travelFlags);
    while (queued != 0) {
        const int current = work[head];
        head = head + 1 == work.size() ? 0 : head + 1;
        queued--;
        Slot& node = slots[static_cast<size_t>(current)];
        // Cleared before the links are followed, so that a quicker way back into this area can
        // list it again.
        node.listed = false;
        // Times only grow along a path, so nothing beyond this area can beat the best goal.
        if (bestTime != 0 && node.time >= bestTime) continue;
        const uint32_t currentFlags = file->AreaAt(current).travelFlags;
        const int lastLink = goalLinkStart[static_cast<size_t>(current) + 1];
        for (int k = goalLinkStart[static_cast<size_t>(current)]; k < lastLink; k++) {
            const GoalLink& link = goalLinks[static_cast<size_t>(k)];
            const hxAASReachability* r = link.reach;
            const int to = link.toArea;
            const hxAASArea& toArea = file->AreaAt(to);
            // The link and the area it enters must both need no travel flag outside the allowed
            // ones.
            if ((r->travelType & ~allowed) != 0 || (toArea.travelFlags & ~allowed) != 0) continue;
            // The stored distance applies when the area was entered by a listed link; otherwise
            // the way is measured from the actual start point.
            const float inside = node.entry >= 0 ? goalEntryDistances[static_cast<size_t>(link.firstEntryDistance + node.entry)]
                                                 : (r->start - node.start).Length();
            uint16_t t = AddTimes(node.time, TravelTimeOfDistance(currentFlags, inside));
            t = AddTimes(t, r->travelTime);

            // Links that lead toward the target cost more: the search prefers goals away from it.
            // No distance is below a target distance of 0.
            if (targetDist > 0.0f) {
                hxVec3 u = r->end - node.start;
                if (u.LengthSqr() != 0.0f) u.Normalize();
                // The point on the line through the link that is nearest to the target. When the
                // link has no length, u is zero and q is the start point.
                const hxVec3 q = node.start + u * ((target - node.start) * u);
                bool beyond = false;
                for (int axis = 0; axis < 3 && !beyond; axis++) {
                    // Past either end of the link, by more than a tolerance of 0.1 on some axis, q
                    // is not on the way travelled, and the distance is taken from the link's end
                    // instead.
                    beyond = (q[axis] > node.start[axis] + 0.1f && q[axis] > r->end[axis] + 0.1f) ||
                             (q[axis] < node.start[axis] - 0.1f && q[axis] < r->end[axis] - 0.1f);
                }
                const float d = beyond ? (target - r->end).Length() : (target - q).Length();
                if (d < targetDist) {
                    // The penalty is ten time units for each unit of distance closer than the
                    // origin: with the target 500 away and the link passing at 380, it adds 1200.
                    // It is clamped before the cast because converting a double that does not fit
                    // the integer type is undefined.
                    const double penalty = std::trunc(static_cast<double>(targetDist - d) * 10.0);
                    t = AddTimes(t, static_cast<uint32_t>(std::clamp(penalty, 0.0, 65535.0)));
                }
            }

            if (bestTime != 0 && t >= bestTime) continue;
            Slot& next = slots[static_cast<size_t>(to)];
            // Once an area has a time, only a strictly lower one replaces it; ties do not list it
            // again.
            if (next.goalTime != 0 && t >= next.goalTime) continue;

            bool blocked = false;
            for (int i = 0; i < numObstacles && !blocked; i++) {
                // A start point already within the grown box is tested against the plain one.
                // Otherwise the links out of that spot would count as blocked and the AI could not
                // leave an obstacle it stands against.
                const hxBounds& box = Inside(obstacles[i].expAbsBounds, node.start) ? obstacles[i].absBounds
                                                                                         : obstacles[i].expAbsBounds;
                blocked = box.LineIntersection(node.start, r->end);
            }
            // The slot has not been touched yet, so the area stays open to other links.
            if (blocked) continue;

            next.goalTime = t;
            next.time = t;
            next.start = r->end;
            next.entry = link.entry;
            // The penalty goes into time alone. Paths leading on from a ledge get dearer, while
            // goalTime keeps the plain value that later arrivals are compared with.
            if ((allowed & TFL_FLY) == 0 && (toArea.flags & AREA_LEDGE) != 0) next.time = AddTimes(t, LEDGE_TRAVEL_PENALTY);

            // Only a maximum distance needs the pushed point; the push is a good part of a wide flood.
            if (maxDistance > 0.0f) {
                hxVec3 pushed = origin;
                file->PushPointIntoArea(to, pushed);
                // An area too far from the origin is neither tested nor listed, so the flood does
                // not pass through it by this link.
                if ((origin - pushed).Length() > maxDistance) {
                    node.result = 1;
                    continue;
                }
            }
            // A ledge area is not tested as a goal here but is still listed, so goals behind it
            // can be found.
            if ((toArea.flags & AREA_LEDGE) == 0) {
                const uint16_t t2 = TravelTimeOfDistance(toArea.travelFlags, link.centreDistance);
                // A goal's cost runs to the area's centre, whichever point was accepted. With t at
                // 300, t2 at 50 and a best of 340 the area is not tested, but it is still listed,
                // since 300 is below 340.
                if (bestTime == 0 || AddTimes(t, t2) < bestTime) {
                    // A separate goal is used so that a failed test cannot disturb the best one.
                    hxAASGoal found;
                    next.result = test(to, nullptr, found);
                    if (next.result == 0) {
                        bestTime = AddTimes(t, t2);
                        bestGoal = found;
                    } else if (next.result == 1 && node.result != 1) {
                        continue;
                    }
                }
            }
            // An area already waiting keeps its place; its slot was updated above, so its turn
            // uses the new time.
            if (!next.listed) {
                next.listed = true;
                // The tail wraps like the head: with 10 entries, head 8 and 3 queued, the next
                // place is 1. The listed flag keeps the ring from overflowing.
                size_t tail = head + queued;
                if (tail >= work.size()) tail -= work.size();
                work[tail] = to;
                queued++;
            }
        }
    }
    callback.Finish();
    // Area 0 is never tested, so a zero here means that nothing was accepted.
    if (bestGoal.areaNum == 0) return false;
    goal = bestGoal;
    return true;
}

// ---- Hiding --------------------------------------------------------------------------------------------

namespace {

// The most visibility areas looked up for one box; it is also the size of the arrays that receive
// them.
constexpr int MAX_CALLBACK_AREAS = 4;

}  // namespace

// The visibility set is taken once, around the position given here, and held until the destructor
// frees it. Later movement of whatever is being hidden from does not change the answers.
wzAASFindGoalForHide::wzAASFindGoalForHide(const hxVec3& hideFromPos) {
    const hxBounds box(hideFromPos + hxVec3(-16.0f, -16.0f, 0.0f), hideFromPos + hxVec3(16.0f, 16.0f, 64.0f));
    int areas[MAX_CALLBACK_AREAS];
    const int count = gameLocal.gamePVS.AreasOfBounds(box, areas, MAX_CALLBACK_AREAS);
    hidePVS = gameLocal.gamePVS.AllocCurrentPVS(areas, count, PVS_DEFAULT);
}

wzAASFindGoalForHide::~wzAASFindGoalForHide() { gameLocal.gamePVS.FreeCurrentPVS(hidePVS); }

bool wzAASFindGoalForHide::TestArea(const hxAAS*, int areaNum, const hxAASArea& area) {
    // The cache holds -1 for untested, 0 for seen and 1 for hidden. It is keyed by area number
    // alone, so one object must stay with one set of areas.
    if (areaNum >= 0 && static_cast<size_t>(areaNum) < hidden.size() && hidden[static_cast<size_t>(areaNum)] >= 0) {
        return hidden[static_cast<size_t>(areaNum)] != 0;
    }
    const hxVec3 centre = area.center + hxVec3(0.0f, 0.0f, 1.0f);
    const hxBounds box(centre - hxVec3(16.0f, 16.0f, 16.0f), centre + hxVec3(16.0f, 16.0f, 16.0f));
    int areas[MAX_CALLBACK_AREAS];
    const int count = gameLocal.gamePVS.AreasOfBounds(box, areas, MAX_CALLBACK_AREAS);
    bool seen = false;
    // One visible part is enough to refuse the area. A box that touches no visibility area counts
    // as hidden.
    for (int i = 0; i < count && !seen; i++) seen = gameLocal.gamePVS.InCurrentPVS(hidePVS, areas[i]);
    if (areaNum >= 0) {
        if (static_cast<size_t>(areaNum) >= hidden.size()) hidden.resize(static_cast<size_t>(areaNum) + 1, -1);
        hidden[static_cast<size_t>(areaNum)] = seen ? 0 : 1;
    }
    return !seen;
}

// ---- Out of range ----------------------------------------------------------------------------------------

bool wzAASFindGoalOutOfRange::TestPoint(const hxAAS*, const hxVec3& point, float) {
    // No range is tested here: the search's own distance window has already been applied when a
    // point arrives.
    return aiRegistry.CheckDestinationFree(owner, point, false, nullptr);
}

// ---- Tether ------------------------------------------------------------------------------------------------

bool wzAASFindGoalForTether::TestArea(const hxAAS* aas, int areaNum, const hxAASArea& area) {
    if (!hxAASCallback::TestArea(aas, areaNum, area) || tether == nullptr) return false;
    hxBounds bounds = area.bounds;
    // TestPoint may lift a point as far as the ceiling, so the box must reach that high too. With
    // the plain bounds, an area could be refused although its lifted points lie inside the tether.
    bounds[1].z = area.ceiling;
    return tether->AreaMayBeInside(bounds);
}

bool wzAASFindGoalForTether::TestPoint(const hxAAS*, const hxVec3& point, float ceiling) {
    if (tether == nullptr || tether->physics == nullptr) return false;
    hxVec3 p = point;
    const float tetherHeight = tether->physics->OriginOf(0).z;
    // Lifts the point to the tether's height, but not through the ceiling: from 0 with the tether
    // at 100 and the ceiling at 80 it becomes 80. The lifted point serves the test alone; the
    // search stores the original one.
    if (tetherHeight > p.z) p.z = std::min(ceiling, tetherHeight);
    return tether->IsInside(owner, p) && aiRegistry.CheckDestinationFree(owner, p, false, nullptr);
}

// ---- Attack positions ---------------------------------------------------------------------------------------

namespace {

// The attack range, both ends inclusive.
bool InAttackRange(const hxAI* owner, const hxVec3& point, const hxVec3& enemyOrigin) {
    const float d = (point - enemyOrigin).Length();
    return d >= owner->combat.attackRange.x && d <= owner->combat.attackRange.y;
}

// A result other than null also proves that the owner is not null, which the callers rely on.
const hxEntity* EnemyOf(const hxAI* owner) { return owner != nullptr ? owner->enemy.ent.GetEntity() : nullptr; }

}  // namespace

wzAASFindGoalForAttack::wzAASFindGoalForAttack(hxAI* owner) : owner(owner) { candidates.reserve(16); }

// Frees the set if a search left it held; after a normal Finish this does nothing.
wzAASFindGoalForAttack::~wzAASFindGoalForAttack() { Finish(); }

void wzAASFindGoalForAttack::Init() {
    const hxEntity* enemyEntity = EnemyOf(owner);
    int areas[MAX_CALLBACK_AREAS];
    int count = 0;
    if (enemyEntity != nullptr && enemyEntity->physics != nullptr) {
        count = gameLocal.gamePVS.AreasOfBounds(enemyEntity->physics->WorldBoundsOf(-1), areas, MAX_CALLBACK_AREAS);
    }
    // Releases a set still held from an earlier Init, whose handle would be overwritten below.
    Finish();
    targetPVS = gameLocal.gamePVS.AllocCurrentPVS(areas, count, PVS_DEFAULT);
    holdsPVS = true;
    candidates.reserve(std::max<size_t>(candidates.capacity(), 1024));
}

void wzAASFindGoalForAttack::Finish() {
    if (!holdsPVS) return;
    gameLocal.gamePVS.FreeCurrentPVS(targetPVS);
    holdsPVS = false;
}

bool wzAASFindGoalForAttack::TestArea(const hxAAS*, int areaNum, const hxAASArea& area) {
    // TestPoint is not told the area, so the number is kept here for the candidates it stores.
    // TestArea must therefore run before the area's points.
    lastAreaNum = areaNum;
    // The area is measured against the enemy's last known position, while the points are later
    // measured against its current origin.
    if (owner == nullptr || area.bounds.ShortestDistance(owner->enemy.lastKnownPosition) > owner->combat.attackRange.y) return false;
    const hxBounds box(area.center - hxVec3(16.0f, 16.0f, 16.0f), area.center + hxVec3(16.0f, 16.0f, 16.0f));
    int areas[MAX_CALLBACK_AREAS];
    const int count = gameLocal.gamePVS.AreasOfBounds(box, areas, MAX_CALLBACK_AREAS);
    for (int i = 0; i < count; i++) {
        if (gameLocal.gamePVS.InCurrentPVS(targetPVS, areas[i])) return true;
    }
    return false;
}

// Collects instead of choosing: a point that passes is stored and the answer is still false. The
// search therefore runs through everything within its limits and itself reports no goal;
// TestCachedGoals picks from the list afterwards. An area reached again by a quicker way can add
// its points twice.
bool wzAASFindGoalForAttack::TestPoint(const hxAAS*, const hxVec3& point, float ceiling) {
    const hxEntity* enemyEntity = EnemyOf(owner);
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    const hxVec3 enemyOrigin = enemyEntity->physics->OriginOf(0);
    hxVec3 p = point;
    if (enemyOrigin.z > p.z) p.z = std::min(ceiling, enemyOrigin.z);
    if (!InAttackRange(owner, p, enemyOrigin)) return false;
    if (const auto* held = static_cast<const wzAITether*>(owner->tether.GetEntity()); held != nullptr && held->physics != nullptr) {
        // The tether check lifts the original point to its own height, separately from p, which
        // was lifted toward the enemy. The candidate stored is p.
        hxVec3 q = point;
        const float tetherHeight = held->physics->OriginOf(0).z;
        if (tetherHeight > q.z) q.z = std::min(ceiling, tetherHeight);
        if (!held->IsInside(owner, q)) return false;
    }
    candidates.push_back(hxAASGoal{lastAreaNum, p});
    return false;
}

// Spreads the costly checks over several calls, at most count candidates each, resuming at cursor.
// True with a nonzero area is a find, true with area 0 means candidates remain, and false means
// the list is used up or the enemy is gone. Ten failing candidates at 4 a call give true, true,
// false.
bool wzAASFindGoalForAttack::TestCachedGoals(int count, hxAASGoal& goal) {
    goal.areaNum = 0;
    const hxEntity* enemyEntity = EnemyOf(owner);
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    const hxVec3 enemyOrigin = enemyEntity->physics->OriginOf(0);
    const hxVec3 up = owner->physics != nullptr ? -owner->physics->GravityDirection() : hxVec3(0.0f, 0.0f, 1.0f);
    for (int tested = 0; tested < count && cursor < candidates.size(); tested++) {
        const hxAASGoal& candidate = candidates[cursor];
        // The range is checked again because the enemy may have moved since the point was
        // collected.
        if (InAttackRange(owner, candidate.origin, enemyOrigin) &&
            aiRegistry.CheckDestinationFree(owner, candidate.origin, true, nullptr) &&
            owner->CanSeeFrom(candidate.origin + up * owner->EyeHeight(), enemyEntity, false)) {
            goal = candidate;
            // The cursor stays on the accepted candidate, so the next call tries it first.
            return true;
        }
        cursor++;
    }
    return cursor < candidates.size();
}
