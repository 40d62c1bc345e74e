// The PVS build at map load: the render world's portals, each seen from both its areas, are
// narrowed first to the portals in front of each, then by a flood through the passages between
// portal pairs to the portals really visible through each; those give the area rows. Every
// build record is freed before Init returns.
#include "matchmod/game/Pvs.h"

#include "baselib/Timer.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/PvsKeepAlive.h"
#include "renderer/world/RenderWorld.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Every side test of the build.
constexpr float SIDE_EPSILON = 0.1f;
// Separating planes closer than these are one.
constexpr float PLANE_DIST_EPSILON = 0.01f;
// Every component of the normal has to agree within this, and the distance too, so a plane and its
// reverse are never merged.
constexpr float PLANE_NORMAL_EPSILON = 0.001f;
// Shorter cross products of an edge and a spoke give no plane.
constexpr float MIN_NORMAL_LENGTH = 0.01f;

// Words for a row of count bits, rounded up to whole 32-bit words: 0 gives 0, 1 to 32 give 1, 33
// gives (33 + 31) & ~31 = 64, so 2.
int RowWords(int count) { return ((count + 31) & ~31) / 32; }
// Neither bit helper checks n; callers keep it inside the row they pass.
bool RowBit(const uint32_t* row, int n) { return ((row[n >> 5] >> (n & 31)) & 1u) != 0; }
void SetRowBit(uint32_t* row, int n) { row[n >> 5] |= 1u << (n & 31); }

void (*buildKeepAlive)() = nullptr;

// The call falls on the last step of each run of PVS_KEEP_ALIVE_STEPS. The build loops pass their
// own index, so a loop shorter than that makes no call.
void BuildKeepAlive(int step) {
    if (buildKeepAlive != nullptr && step % PVS_KEEP_ALIVE_STEPS == PVS_KEEP_ALIVE_STEPS - 1) buildKeepAlive();
}

// The world a map without render geometry has: one area, no portals.
hxRenderWorld& LeastWorld() {
    // Built on first use and kept until the program ends, so the pointer that Init stores in world
    // outlives Init.
    static hxRenderWorld least;
    return least;
}

}  // namespace

void PVS_SetBuildKeepAlive(void (*callback)()) { buildKeepAlive = callback; }

void hxPVS::Init() { Init(gameLocal.renderWorld); }

// The order matters: the area count sizes the area rows and slots, and CountPortals has to run
// before the portal rows are sized and before BuildPortalRecords, which reads floodExitStart. A
// map with no areas returns early with areaCount 0, and AreaBit then answers false before it
// touches a slot's row.
void hxPVS::Init(hxRenderWorld* renderWorld) {
    Release();
    world = renderWorld != nullptr ? renderWorld : &LeastWorld();
    areaCount = world->NumAreas();
    if (areaCount <= 0) {
        areaCount = 0;
        return;
    }

    areaReached.assign(static_cast<size_t>(areaCount), 0);
    floodQueue.assign(static_cast<size_t>(areaCount), 0);
    areaRowWords = RowWords(areaCount);
    areaRowBytes = areaRowWords * 4;
    // All ones means everything is visible. The spare bits are set too: with 5 areas a row is one
    // word whose bits 5 to 31 are also 1, so readers have to check the area number against
    // areaCount, as AreaBit does.
    areaRows.assign(static_cast<size_t>(areaCount) * static_cast<size_t>(areaRowWords), 0xFFFFFFFFu);

    portalCount = CountPortals();
    portalRowWords = RowWords(portalCount);
    portalRowBytes = portalRowWords * 4;

    // Every slot starts free, with a zeroed row sized for this map's area count.
    for (int i = 0; i < MAX_CURRENT_PVS; i++) {
        slots[i].handle = hxPVSHandle{-1, 0};
        slots[i].areaBits.assign(static_cast<size_t>(areaRowWords), 0u);
    }

    hxTimer timer;
    timer.Start();

    // A layout the build cannot take (a portal into no area of the map, a passage with too many
    // planes) leaves every row whole: every area sees every other, and the map still loads.
    bool built = portalCount == 0 || BuildPortalRecords();
    // MarkFrontPortals leaves its result in the visible rows and SeedCandidates copies it over the
    // front sets. ComputePortalVisibility then reads the front sets and clears the visible rows,
    // so these steps can't be swapped.
    if (built && portalCount > 0) {
        MarkFrontPortals();
        SeedCandidates();
    }
    if (built) built = ComputePortalVisibility();
    int64_t total = 0;
    // A map without portals gets here with built true but has no area records, which BuildAreaRows
    // reads. It takes the other branch and its rows stay full.
    if (built && portalCount != 0) {
        total = BuildAreaRows();
    } else {
        std::fill(areaRows.begin(), areaRows.end(), 0xFFFFFFFFu);
    }
    FreePortalRecords();

    timer.Stop();
    gameLocal.Printf("%5.0f msec to calculate PVS\n", timer.Milliseconds());
    gameLocal.Printf("%5d areas\n", areaCount);
    gameLocal.Printf("%5d portals\n", portalCount);
    // The early return above keeps areaCount from being 0 here. Each area counts itself, and the
    // division drops the fraction: 10 set bits over 4 areas print 2.
    gameLocal.Printf("%5d areas visible on average\n", int(total / areaCount));
    const int64_t size = int64_t(areaCount) * areaRowBytes;
    if (size < 1024) {
        gameLocal.Printf("%5d bytes PVS data\n", int(size));
    } else {
        gameLocal.Printf("%5d KB PVS data\n", int(size >> 10));
    }
}

// Also lists each area's ways out for the floods of the queries.
int hxPVS::CountPortals() {
    // The starts are running totals with one extra entry at the end. Areas with 2, 0 and 3 portals
    // give 0, 2, 2, 5, so area 1 has an empty range and the last entry is the portal count.
    floodExits.clear();
    floodExitStart.assign(static_cast<size_t>(areaCount) + 1, 0);
    for (int a = 0; a < areaCount; a++) {
        floodExitStart[static_cast<size_t>(a)] = static_cast<int32_t>(floodExits.size());
        const int portals = world->NumPortalsInArea(a);
        for (int j = 0; j < portals; j++) {
            const hxAreaPortal portal = world->GetPortalInto(a, j);
            floodExits.push_back(FloodExit{portal.areas[1], portal.portalHandle});
        }
    }
    floodExitStart[static_cast<size_t>(areaCount)] = static_cast<int32_t>(floodExits.size());
    return static_cast<int>(floodExits.size());
}

// =============================================================================================
// Portal records and the front sets
// =============================================================================================

bool hxPVS::BuildPortalRecords() {
    portalRecords.assign(static_cast<size_t>(portalCount), hxPVSPortal{});
    areaRecords.assign(static_cast<size_t>(areaCount), hxPVSArea{});
    portalRowPool.assign(static_cast<size_t>(portalCount) * 2 * static_cast<size_t>(portalRowWords), 0u);
    // The cursor walks areas and portals in the same order as CountPortals, so a portal's number
    // here is also its index in floodExits.
    int cursor = 0;
    for (int a = 0; a < areaCount; a++) {
        hxPVSArea& area = areaRecords[static_cast<size_t>(a)];
        area.bounds.Clear();
        area.firstPortal = cursor;
        const int portals = floodExitStart[static_cast<size_t>(a) + 1] - floodExitStart[static_cast<size_t>(a)];
        for (int j = 0; j < portals && cursor < portalCount; j++) {
            const hxAreaPortal record = world->GetPortalInto(a, j);
            // Later steps index areaRecords by leadsTo without a check, so a bad area number has
            // to stop the build here.
            if (record.areas[1] < 0 || record.areas[1] >= areaCount) {
                gameLocal.Warning("hxPVS::Init: portal %d of area %d leads to area %d, outside the map's %d areas", j, a,
                                  record.areas[1], areaCount);
                return false;
            }
            hxPVSPortal& p = portalRecords[static_cast<size_t>(cursor)];
            if (record.w != nullptr) p.winding = *record.w;
            p.leadsTo = record.areas[1];
            // Each portal owns two neighbouring rows in the pool. With 2 words per row, portal 3
            // has its visible row at word 3 * 2 * 2 = 12 and its front set at 14.
            p.visible = static_cast<int32_t>(static_cast<size_t>(cursor) * 2 * static_cast<size_t>(portalRowWords));
            p.frontSet = p.visible + portalRowWords;
            p.winding.GetBounds(p.bounds);
            p.winding.GetPlane(p.plane);
            p.plane = hxPlane(-p.plane.a, -p.plane.b, -p.plane.c, -p.plane.d);
            p.finished = false;
            area.portalCount++;
            // These bounds enclose the area's portals, not its geometry. MarkFrontPortals uses
            // them to reject all the portals of an area at once.
            area.bounds.AddBounds(p.bounds);
            cursor++;
        }
    }
    return true;
}

// Portal q enters p's front set when part of q lies in front of p and part of p lies behind q, so
// that a line can cross p and then q. Take p at x = 0 and q at x = 100, both leading towards +x: q
// is 100 in front of p and p is 100 behind q, so the bit is set. The record of q seen from its
// other side leads towards -x, has p in front of it, and is skipped.
void hxPVS::MarkFrontPortals() {
    for (int pn = 0; pn < portalCount; pn++) {
        BuildKeepAlive(pn);
        const hxPVSPortal& p = portalRecords[static_cast<size_t>(pn)];
        uint32_t* front = PortalRow(p.frontSet);
        for (const hxPVSArea& area : areaRecords) {
            const int areaSide = area.bounds.PlaneSide(p.plane, SIDE_EPSILON);
            if (areaSide == PLANESIDE_BACK) continue;
            for (int k = 0; k < area.portalCount; k++) {
                const int qn = area.firstPortal + k;
                const hxPVSPortal& q = portalRecords[static_cast<size_t>(qn)];
                // When the area's box is wholly in front, so is each portal in it, and the test of
                // the portal's own box can be skipped.
                int side1 = areaSide;
                if (areaSide != PLANESIDE_FRONT) {
                    side1 = q.bounds.PlaneSide(p.plane, SIDE_EPSILON);
                    if (side1 == PLANESIDE_BACK) continue;
                }
                const int side2 = p.bounds.PlaneSide(q.plane, SIDE_EPSILON);
                if (side2 == PLANESIDE_FRONT) continue;
                // A box can reach over the plane where the winding in it does not, so an undecided
                // box is settled point by point. One point more than SIDE_EPSILON in front is
                // enough.
                if (side1 != PLANESIDE_FRONT) {
                    bool inFront = false;
                    for (int i = 0; i < q.winding.GetNumPoints() && !inFront; i++) {
                        inFront = p.plane.Distance(q.winding[i].ToVec3()) > SIDE_EPSILON;
                    }
                    if (!inFront) continue;
                }
                // The same check the other way round: at least one point of p has to be clearly
                // behind q.
                if (side2 != PLANESIDE_BACK) {
                    bool behind = false;
                    for (int i = 0; i < p.winding.GetNumPoints() && !behind; i++) {
                        behind = q.plane.Distance(p.winding[i].ToVec3()) < -SIDE_EPSILON;
                    }
                    if (!behind) continue;
                }
                SetRowBit(front, qn);
            }
        }
    }
    for (int pn = 0; pn < portalCount; pn++) {
        BuildKeepAlive(pn);
        FloodFrontSet(pn);
    }
}

// The front portals reachable from the source through chains of front portals; a list of
// areas still to look into takes the place of recursion, which gives the same set.
void hxPVS::FloodFrontSet(int source) {
    // Only the source's front set is consulted, whatever portal the flood came through. The
    // visible row is still zero from the pool's allocation. A portal is marked before its area is
    // queued, so each portal queues an area at most once and loops in the map come to an end.
    const hxPVSPortal& s = portalRecords[static_cast<size_t>(source)];
    const uint32_t* front = PortalRow(s.frontSet);
    uint32_t* visible = PortalRow(s.visible);
    std::vector<int32_t> pending{s.leadsTo};
    while (!pending.empty()) {
        const hxPVSArea& area = areaRecords[static_cast<size_t>(pending.back())];
        pending.pop_back();
        for (int k = 0; k < area.portalCount; k++) {
            const int qn = area.firstPortal + k;
            if (!RowBit(front, qn) || RowBit(visible, qn)) continue;
            SetRowBit(visible, qn);
            pending.push_back(portalRecords[static_cast<size_t>(qn)].leadsTo);
        }
    }
}

// Narrows each front set to the portals its flood reached. The copy is needed because
// ComputePortalVisibility clears the visible rows and starts every source from its front set.
void hxPVS::SeedCandidates() {
    for (const hxPVSPortal& p : portalRecords) {
        std::memcpy(PortalRow(p.frontSet), PortalRow(p.visible), static_cast<size_t>(portalRowBytes));
    }
}

// =============================================================================================
// Passages and the flood through them
// =============================================================================================

bool hxPVS::AddSeparatingPlanes(const hxWinding& first, const hxWinding& second, bool reversed, hxPlane* planes,
                                int& count, int maximum) {
    // For each edge of first, looks for a point of second whose plane through the edge has first
    // behind and second in front. The search for an edge stops at the first such plane, so one
    // call adds at most one plane per edge of first.
    const int firstPoints = first.GetNumPoints();
    const int secondPoints = second.GetNumPoints();
    for (int i = 0; i < firstPoints; i++) {
        const int l = (i + 1) % firstPoints;
        const hxVec3 corner = first[i].ToVec3();
        const hxVec3 edge = first[l].ToVec3() - corner;
        for (int j = 0; j < secondPoints; j++) {
            hxVec3 normal = edge.Cross(second[j].ToVec3() - corner);
            // Normalize gives the length from before scaling. A tiny one means the point is almost
            // in line with the edge, so the direction of the normal would be noise.
            if (normal.Normalize() < MIN_NORMAL_LENGTH) continue;
            float dist = normal * second[j].ToVec3();

            // The first clear side of first's other points fixes the orientation: first behind.
            int orientation = 0;
            for (int k = 0; k < firstPoints && orientation == 0; k++) {
                if (k == i || k == l) continue;
                const float d = normal * first[k].ToVec3() - dist;
                if (d < -SIDE_EPSILON) orientation = 1;
                if (d > SIDE_EPSILON) orientation = -1;
            }
            // All the other points of first lie in the plane within the tolerance, so it has no
            // side to call behind.
            if (orientation == 0) continue;
            if (orientation < 0) {
                normal = -normal;
                dist = -dist;
            }

            // One point of second clearly behind rules the plane out. If none is clearly in front,
            // second lies in the plane, which then separates nothing.
            bool rejected = false;
            bool inFront = false;
            for (int k = 0; k < secondPoints && !rejected; k++) {
                if (k == j) continue;
                const float d = normal * second[k].ToVec3() - dist;
                if (d < -SIDE_EPSILON) rejected = true;
                if (d > SIDE_EPSILON) inFront = true;
            }
            if (rejected || !inFront) continue;

            // hxPlane takes the distance negated: normal (1, 0, 0) with dist 5 becomes (1, 0, 0,
            // -5). BuildPassages makes its second call with the windings swapped and reversed set,
            // so the planes of both calls have the source portal behind and the target in front.
            const hxPlane plane = reversed ? hxPlane(-normal, dist) : hxPlane(normal, -dist);
            bool known = false;
            for (int k = 0; k < count && !known; k++) {
                known = std::fabs(plane.d - planes[k].d) <= PLANE_DIST_EPSILON &&
                        std::fabs(plane.a - planes[k].a) <= PLANE_NORMAL_EPSILON &&
                        std::fabs(plane.b - planes[k].b) <= PLANE_NORMAL_EPSILON &&
                        std::fabs(plane.c - planes[k].c) <= PLANE_NORMAL_EPSILON;
            }
            if (!known) {
                // Fewer planes only widen the passage: it is built from the planes it has.
                if (count >= maximum) {
                    gameLocal.Warning("max passage boundaries.");
                    break;
                }
                planes[count++] = plane;
            }
            // The edge is done whether its plane was added or was known already.
            break;
        }
    }
    return true;
}

// For a portal s and each portal t of the area it leads to, the passage is a row of the portals
// that may be seen through both. Candidates have to be in both front sets and keep some part in
// front of every separating plane. The front sets must already be narrowed by SeedCandidates.
bool hxPVS::BuildPassages() {
    int64_t memory = 0;
    hxPlane planes[MAX_PASSAGE_PLANES];
    int sides[MAX_PASSAGE_PLANES];
    for (int sn = 0; sn < portalCount; sn++) {
        BuildKeepAlive(sn);
        hxPVSPortal& s = portalRecords[static_cast<size_t>(sn)];
        const hxPVSArea& area = areaRecords[static_cast<size_t>(s.leadsTo)];
        s.passages.assign(static_cast<size_t>(area.portalCount), -1);
        const uint32_t* sFront = PortalRow(s.frontSet);
        for (int j = 0; j < area.portalCount; j++) {
            const int tn = area.firstPortal + j;
            // The entry stays -1 and FloodPassages skips it.
            if (!RowBit(sFront, tn)) continue;
            const hxPVSPortal& t = portalRecords[static_cast<size_t>(tn)];
            int count = 0;
            if (!AddSeparatingPlanes(s.winding, t.winding, false, planes, count, MAX_PASSAGE_PLANES) ||
                !AddSeparatingPlanes(t.winding, s.winding, true, planes, count, MAX_PASSAGE_PLANES)) {
                return false;
            }

            // Passages are stored as offsets because growing the pool can move it. The pointer
            // below is taken after the resize and used only until the next one.
            const size_t offset = passagePool.size();
            passagePool.resize(offset + static_cast<size_t>(portalRowWords), 0u);
            s.passages[static_cast<size_t>(j)] = static_cast<int32_t>(offset);
            memory += portalRowBytes;
            uint32_t* passage = passagePool.data() + offset;
            const uint32_t* tFront = PortalRow(t.frontSet);
            for (int w = 0; w < portalRowWords; w++) {
                uint32_t bits = sFront[w] & tFront[w];
                uint32_t result = 0;
                while (bits != 0) {
                    // Visits the set bits from the lowest up: 10100 in binary gives k = 2, the
                    // next line leaves 10000, and then k = 4.
                    const int k = std::countr_zero(bits);
                    bits &= bits - 1;
                    const hxPVSPortal& x = portalRecords[static_cast<size_t>(w * 32 + k)];
                    // Such a portal leads back into the area between s and t.
                    if (x.leadsTo == s.leadsTo) continue;
                    bool behind = false;
                    int fronts = 0;
                    for (int n = 0; n < count && !behind; n++) {
                        sides[n] = x.bounds.PlaneSide(planes[n], SIDE_EPSILON);
                        behind = sides[n] == PLANESIDE_BACK;
                        fronts += sides[n] == PLANESIDE_FRONT;
                    }
                    if (behind) continue;
                    // Wholly in front of every plane, so no clipping is needed. With no planes at
                    // all, 0 == 0 holds and every candidate passes.
                    bool visible = fronts == count;
                    if (!visible) {
                        // A winding of more than 64 points does not fit: the copy is empty and
                        // counts as clipped away.
                        hxFixedWinding clipped(x.winding);
                        visible = true;
                        for (int n = 0; n < count && visible; n++) {
                            // Each cut works on what the earlier cuts left. Only planes the box
                            // crosses are used; sides has a value for every plane here, because
                            // the loop above ran to its end.
                            if (sides[n] == PLANESIDE_CROSS) visible = clipped.ClipSelf(planes[n], SIDE_EPSILON, false);
                        }
                        visible = visible && clipped.GetNumPoints() > 0;
                    }
                    if (visible) result |= 1u << k;
                }
                passage[w] = result;
            }
            // A flat winding is never in front of its own plane, so t is missing from its own
            // front set and the loop leaves its bit clear. It is set after the loop, which
            // overwrites every word of the row.
            SetRowBit(passage, tn);
        }
    }
    if (memory < 1024) {
        gameLocal.Printf("%5d bytes passage memory used to build PVS\n", int(memory));
    } else {
        gameLocal.Printf("%5d KB passage memory used to build PVS\n", int(memory >> 10));
    }
    return true;
}

bool hxPVS::ComputePortalVisibility() {
    bool built = BuildPassages();
    if (built) {
        floodLevels.assign(1, std::vector<uint32_t>(static_cast<size_t>(portalRowWords), 0u));
        onFloodChain.assign(static_cast<size_t>(portalCount), 0);
        int64_t steps = 0;
        // The budget is shared by all sources: 10 portals give 40960 steps, and one source may use
        // far more than 4096 if others use less.
        const int64_t budget = MAX_FLOOD_STEPS_PER_PORTAL * int64_t(portalCount);
        for (int sn = 0; sn < portalCount && built; sn++) {
            BuildKeepAlive(sn);
            hxPVSPortal& s = portalRecords[static_cast<size_t>(sn)];
            std::memset(PortalRow(s.visible), 0, static_cast<size_t>(portalRowBytes));
            // Level 0 is the source's whole candidate set; deeper levels can only lose bits from
            // it.
            std::memcpy(floodLevels[0].data(), PortalRow(s.frontSet), static_cast<size_t>(portalRowBytes));
            steps += FloodPassages(sn, budget - steps);
            // Set only after the flood, when the visible row is complete. Later floods narrow
            // their candidates by the row of a finished portal, and a half-filled row would make
            // them lose portals.
            s.finished = true;
            if (steps > budget) {
                gameLocal.Warning("hxPVS::Init: the flood through the passages takes more than %lld steps; every area "
                                  "sees every other",
                                  static_cast<long long>(budget));
                built = false;
            }
        }
    }
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    // This runs whether or not the build succeeded.
    std::vector<uint8_t>().swap(onFloodChain);
    std::vector<std::vector<uint32_t>>().swap(floodLevels);
    FreePassages();
    return built;
}

// Depth first through the passages from the source, narrowing the candidates at each step: a
// stack of steps takes the place of recursion (a long chain of portals would otherwise run deep
// on the stack), visiting the portals in the same order. floodLevels[d] holds the candidates of
// the step at depth d. A line of sight crosses a portal once, so a chain never goes through a
// portal it holds already: a layout with a portal into its own area, or a loop the planes do not
// close, would otherwise flood for ever. The steps taken are returned; past the budget the flood
// stops.
int64_t hxPVS::FloodPassages(int source, int64_t budget) {
    struct Step {
        int portal;   // the portal the flood came through
        int depth;
        int next;     // the next portal of its area to try
    };
    // Example with areas A, B, C, D in a straight line and forward portals p1, p2, p3: from p1,
    // level 0 holds p2 and p3. In B the flood marks p2, and the passage from p1 to p2 leaves p3 as
    // something new, so it steps into C. There p3 is still a candidate and gets marked; nothing
    // new lies behind it, and the stack empties.
    hxPVSPortal& s = portalRecords[static_cast<size_t>(source)];
    uint32_t* seen = PortalRow(s.visible);
    std::vector<Step> steps{Step{source, 0, 0}};
    onFloodChain[static_cast<size_t>(source)] = 1;
    int64_t taken = 1;
    while (!steps.empty()) {
        Step& step = steps.back();
        const hxPVSPortal& p = portalRecords[static_cast<size_t>(step.portal)];
        const hxPVSArea& area = areaRecords[static_cast<size_t>(p.leadsTo)];
        // Past the budget every step left on the stack is popped here, which also clears its chain
        // mark, so onFloodChain is all zero again for the next source.
        if (step.next >= area.portalCount || taken > budget) {
            onFloodChain[static_cast<size_t>(step.portal)] = 0;
            steps.pop_back();
            continue;
        }
        // Advanced before any deeper step is pushed, so this step goes on with the next portal
        // when the deeper one is popped. The push may move the stack, and step is not used after
        // it.
        const int i = step.next++;
        const int depth = step.depth;
        const int32_t passOffset = p.passages[static_cast<size_t>(i)];
        if (passOffset < 0) continue;
        const int qn = area.firstPortal + i;
        // Levels are added on demand. A level is free for the next portal of the same step, since
        // the deeper step that used it has been popped by then.
        if (static_cast<size_t>(depth + 1) >= floodLevels.size()) {
            floodLevels.emplace_back(static_cast<size_t>(portalRowWords), 0u);
        }
        const uint32_t* previous = floodLevels[static_cast<size_t>(depth)].data();
        if (!RowBit(previous, qn)) continue;
        SetRowBit(seen, qn);

        const hxPVSPortal& q = portalRecords[static_cast<size_t>(qn)];
        const uint32_t* pass = passagePool.data() + passOffset;
        const uint32_t* qVisible = q.finished ? PortalRow(q.visible) : nullptr;
        uint32_t* level = floodLevels[static_cast<size_t>(depth + 1)].data();
        uint32_t more = 0;
        for (int w = 0; w < portalRowWords; w++) {
            uint32_t m = previous[w] & pass[w];
            // What the source can see beyond q is part of what q itself can see, so a finished row
            // cuts the candidates further.
            if (qVisible != nullptr) m &= qVisible[w];
            // Only candidates the source has not seen yet make a deeper step worthwhile. With m =
            // 0110 and seen = 0010, bit 2 is new and the flood goes on; with m = 0010 nothing is
            // new and it stops here.
            more |= m & ~seen[w];
            level[w] = m;
        }
        if (more != 0 && onFloodChain[static_cast<size_t>(qn)] == 0) {
            onFloodChain[static_cast<size_t>(qn)] = 1;
            steps.push_back(Step{qn, depth + 1, 0});
            taken++;
        }
    }
    return taken;
}

// The passages of a portal are offsets into the pool, so both go together.
void hxPVS::FreePassages() {
    std::vector<uint32_t>().swap(passagePool);
    for (hxPVSPortal& p : portalRecords) std::vector<int32_t>().swap(p.passages);
}

// =============================================================================================
// Area rows
// =============================================================================================

int64_t hxPVS::BuildAreaRows() {
    // Init filled the rows with ones; bits are only ever added below, so they have to start from
    // zero.
    std::fill(areaRows.begin(), areaRows.end(), 0u);
    int64_t total = 0;
    for (int a = 0; a < areaCount; a++) {
        BuildKeepAlive(a);
        uint32_t* row = areaRows.data() + static_cast<size_t>(a) * static_cast<size_t>(areaRowWords);
        // Set before the portals are looked at, so an area without portals still sees itself.
        SetRowBit(row, a);
        const hxPVSArea& area = areaRecords[static_cast<size_t>(a)];
        if (area.portalCount == 0) continue;
        // The first portal's own row gathers the area's, as it is freed right after.
        uint32_t* seen = PortalRow(portalRecords[static_cast<size_t>(area.firstPortal)].visible);
        // A portal belongs to exactly one area, so gathering into this row changes nothing that
        // another area reads.
        for (int k = 1; k < area.portalCount; k++) {
            const uint32_t* other = PortalRow(portalRecords[static_cast<size_t>(area.firstPortal + k)].visible);
            for (int w = 0; w < portalRowWords; w++) seen[w] |= other[w];
        }
        // A portal's visible row does not include the portal itself. In the straight line A, B, C,
        // D the row of p1 holds p2 and p3, which lead to C and D; B is only found by adding p1
        // here.
        for (int k = 0; k < area.portalCount; k++) SetRowBit(seen, area.firstPortal + k);
        for (int w = 0; w < portalRowWords; w++) {
            // Each visible portal makes the area it leads to visible. Several portals may lead to
            // the same area, which just sets its bit again.
            for (uint32_t bits = seen[w]; bits != 0; bits &= bits - 1) {
                const int j = w * 32 + std::countr_zero(bits);
                if (j < portalCount) SetRowBit(row, portalRecords[static_cast<size_t>(j)].leadsTo);
            }
        }
        for (int b = 0; b < areaCount; b++) total += RowBit(row, b);
    }
    return total;
}

// Init calls this after a refused build too, so it has to work on records that are empty or half
// filled. The area rows and the flood exits stay for the queries.
void hxPVS::FreePortalRecords() {
    std::vector<hxPVSArea>().swap(areaRecords);
    std::vector<hxPVSPortal>().swap(portalRecords);
    std::vector<uint32_t>().swap(portalRowPool);
    std::vector<uint32_t>().swap(passagePool);
    std::vector<std::vector<uint32_t>>().swap(floodLevels);
}
