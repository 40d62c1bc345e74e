// Obstacles of AI movement: the outlines' point queries, the route around obstacles, gathering
// them, steering, waiting for teammates and kicking; moved entities go to the obstacle tracker.
#include "matchmod/ai/AI_pathing.h"

#include "baselib/geometry/Box.h"
#include "framework/aas/AASFile.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// =============================================================================================
// Obstacle outlines and point queries
// =============================================================================================

namespace {

// Debug colours carry meaning here: white for raw silhouettes and the arrow to a teammate ahead,
// green for the gathered obstacles, cyan for the chosen route, blue for the goal, yellow for a
// free steering point and red for a blocked one or a wait.
const hxVec4 COLOR_WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 COLOR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 COLOR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 COLOR_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_RED(1.0f, 0.0f, 0.0f, 1.0f);

// An outline as arrows from each corner to the next, closing the loop.
void DrawOutline(const hxVec4& colour, const hxWinding2D& outline, float height) {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    const int n = outline.GetNumPoints();
    for (int i = 0; i < n; i++) {
        const hxVec2& a = outline.p[i];
        const hxVec2& b = outline.p[(i + 1) % n];
        world->DrawDebugArrow(colour, hxVec3(a.x, a.y, height), hxVec3(b.x, b.y, height), 4, 0);
    }
}

// Stands for "nothing found yet" in the searches below. It lies far above any ray scale or squared
// distance on a map, so the first real candidate replaces it.
constexpr float OBSTACLE_INFINITY = 1e30f;
constexpr float POINT_INSIDE_EPSILON = 0.1f;

// Touching counts as overlapping, since the comparisons include equality. The cluster search in
// GetPointOutsideObstacles relies on this to step between obstacles that merely share a border.
bool ExtentsOverlap(const hxVec2 a[2], const hxVec2 b[2]) {
    return a[1].x >= b[0].x && a[1].y >= b[0].y && a[0].x <= b[1].x && a[0].y <= b[1].y;
}

bool ExtentHolds(const hxVec2 e[2], const hxVec2& p) {
    return p.x >= e[0].x && p.x <= e[1].x && p.y >= e[0].y && p.y <= e[1].y;
}

// A zero-length vector comes back as zero instead of dividing by zero, so a degenerate edge yields
// a zero normal.
hxVec2 Normalized(const hxVec2& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 0.0f ? hxVec2(v.x / len, v.y / len) : hxVec2(0.0f, 0.0f);
}

// Positive when o, a, b turn left, negative when they turn right, zero when they lie on a line.
// The hull below drops points by this sign.
float Cross(const hxVec2& o, const hxVec2& a, const hxVec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The extents of the obstacles of the running route search, one packed array per side: every
// ray of the search first meets every obstacle's extent, and over packed floats that test runs
// without a branch. Set only while a search holds its obstacles unchanged.
struct PackedExtents {
    // Null means nothing is packed, which sends the queries down their plain loop over the
    // obstacles.
    const wzObstacle* obstacles = nullptr;
    int count = 0;
    float minX[MAX_OBSTACLES];
    float minY[MAX_OBSTACLES];
    float maxX[MAX_OBSTACLES];
    float maxY[MAX_OBSTACLES];
};
PackedExtents packedExtents;

// One bit per obstacle in 64-bit words. The division drops a remainder, so MAX_OBSTACLES has to
// stay a multiple of 64 or the last obstacles would have no word.
constexpr int OVERLAP_WORDS = MAX_OBSTACLES / 64;

class ScopedPackedExtents {
public:
    ScopedPackedExtents(const wzObstacle* obstacles, int count) {
        // With a count out of range nothing is packed, PackedFor answers false, and the queries
        // fall back to the loop over the array itself.
        if (count < 0 || count > MAX_OBSTACLES) return;
        for (int i = 0; i < count; i++) {
            packedExtents.minX[i] = obstacles[i].extent[0].x;
            packedExtents.minY[i] = obstacles[i].extent[0].y;
            packedExtents.maxX[i] = obstacles[i].extent[1].x;
            packedExtents.maxY[i] = obstacles[i].extent[1].y;
        }
        // Up to the next group of four, extents that overlap nothing.
        constexpr float FAR = std::numeric_limits<float>::infinity();
        // The SSE loop loads four floats at a time and so reads past count. With 6 obstacles,
        // slots 6 and 7 are filled here; otherwise leftovers of an earlier search could set mask
        // bits for obstacles that do not exist.
        for (int i = count; i < MAX_OBSTACLES && (i & 3) != 0; i++) {
            packedExtents.minX[i] = FAR;
            packedExtents.minY[i] = FAR;
            packedExtents.maxX[i] = -FAR;
            packedExtents.maxY[i] = -FAR;
        }
        packedExtents.obstacles = obstacles;
        packedExtents.count = count;
    }
    // Clearing on scope exit matters because searches share one obstacle array: the next gathering
    // refills the same address, perhaps with the same count, and PackedFor would then accept the
    // old extents.
    ~ScopedPackedExtents() {
        packedExtents.obstacles = nullptr;
        packedExtents.count = 0;
    }
    ScopedPackedExtents(const ScopedPackedExtents&) = delete;
    ScopedPackedExtents& operator=(const ScopedPackedExtents&) = delete;
};

// Compares the address and the count, not the contents, so an obstacle changed while the scope is
// alive would be tested with its old extent. The null check keeps the cleared state from matching
// an empty call.
bool PackedFor(const wzObstacle* obstacles, int count) {
    return packedExtents.obstacles == obstacles && packedExtents.count == count && obstacles != nullptr;
}

// Bit i of mask[i / 64] set when obstacle i's extent overlaps the box, as ExtentsOverlap answers.
void OverlappingExtents(const hxVec2 box[2], uint64_t mask[OVERLAP_WORDS]) {
    const PackedExtents& e = packedExtents;
    for (int w = 0; w < OVERLAP_WORDS; w++) mask[w] = 0;
#if defined(__SSE2__)
    // Four at a time; the ordered compares answer false for NaN as the scalar ones do.
    const __m128 lowX = _mm_set1_ps(box[0].x);
    const __m128 lowY = _mm_set1_ps(box[0].y);
    const __m128 highX = _mm_set1_ps(box[1].x);
    const __m128 highY = _mm_set1_ps(box[1].y);
    for (int w = 0; w * 64 < e.count; w++) {
        uint64_t bits = 0;
        for (int i = w * 64; i < e.count && i < w * 64 + 64; i += 4) {
            const __m128 overlap = _mm_and_ps(
                _mm_and_ps(_mm_cmpge_ps(_mm_loadu_ps(e.maxX + i), lowX), _mm_cmpge_ps(_mm_loadu_ps(e.maxY + i), lowY)),
                _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(e.minX + i), highX), _mm_cmple_ps(_mm_loadu_ps(e.minY + i), highY)));
            // The four compare results become four bits placed at the group's position in its
            // word. For i = 68 the word is 1 and the shift is 4, so obstacles 68 to 71 land in
            // bits 4 to 7.
            bits |= uint64_t(static_cast<uint32_t>(_mm_movemask_ps(overlap))) << (i & 63);
        }
        mask[w] = bits;
    }
#else
    for (int i = 0; i < e.count; i++) {
        const bool overlap = (e.maxX[i] >= box[0].x) & (e.maxY[i] >= box[0].y) & (e.minX[i] <= box[1].x) &
                             (e.minY[i] <= box[1].y);
        mask[i >> 6] |= uint64_t(overlap) << (i & 63);
    }
#endif
}

}  // namespace

// Returns the lowest index whose outline holds the point, or -1. The cheap extent test goes first,
// so the outline is consulted for few obstacles. With skipPredicted set, the look-ahead copies of
// the player do not count.
int ObstacleAtPoint(const wzObstacle* obstacles, int count, const hxVec2& point, bool skipPredicted) {
    for (int i = 0; i < count; i++) {
        const wzObstacle& o = obstacles[i];
        if (skipPredicted && o.predicted) continue;
        if (!ExtentHolds(o.extent, point)) continue;
        if (o.outline.PointInside(point, POINT_INSIDE_EPSILON)) return i;
    }
    return -1;
}

// Finds the obstacle that the move from start by delta enters first. The scale is a fraction of
// delta, and the answer is true just when it is below 1, so an obstacle beyond the end of the move
// may fill the outputs and still give false. Without a crossing, obstacleIndex and edgeNum keep
// what the caller put there.
bool FindBlockingObstacle(const wzObstacle* obstacles, int count, int skipIndex, const hxVec2& start,
                          const hxVec2& delta, float& scale, int& obstacleIndex, int& edgeNum) {
    scale = OBSTACLE_INFINITY;
    // The box covers the whole move with one unit to spare. From (0, 0) by (100, -20) it spans x
    // from -1 to 101 and y from -21 to 1: each side is stretched just in the direction of travel.
    hxVec2 box[2] = {hxVec2(start.x - 1.0f, start.y - 1.0f), hxVec2(start.x + 1.0f, start.y + 1.0f)};
    (std::signbit(delta.x) ? box[0].x : box[1].x) += delta.x;
    (std::signbit(delta.y) ? box[0].y : box[1].y) += delta.y;
    const float len = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    const auto test = [&](int i) {
        if (i == skipIndex) return;
        const wzObstacle& o = obstacles[i];
        if (hxWinding2D::RayMissesBounds(o.extent, start, delta)) return;
        float s1 = 0.0f;
        float s2 = 0.0f;
        int edges[2] = {-1, -1};
        if (!o.outline.RayIntersection(start, delta, s1, s2, edges)) return;
        // The nearer crossing may lie just behind the start (a move off an edge); the farther must
        // lie ahead, or the move only leaves the obstacle.
        if (s1 < scale && len * s1 > -0.01f && len * s2 > 0.01f) {
            scale = s1;
            obstacleIndex = i;
            edgeNum = edges[0];
        }
    };
    if (PackedFor(obstacles, count)) {
        uint64_t mask[OVERLAP_WORDS];
        OverlappingExtents(box, mask);
        for (int w = 0; w < OVERLAP_WORDS; w++) {
            // Clearing the lowest set bit each time visits obstacles in rising index order, as the
            // plain loop does. With the strict comparison of scales, both ways pick the same
            // obstacle when two are equally near.
            for (uint64_t bits = mask[w]; bits != 0; bits &= bits - 1) test(w * 64 + std::countr_zero(bits));
        }
    } else {
        for (int i = 0; i < count; i++) {
            if (ExtentsOverlap(obstacles[i].extent, box)) test(i);
        }
    }
    return scale < 1.0f;
}

// Moves the point out of the obstacle it stands in, first over the nearest edge and, if that spot
// is taken too, by searching the cluster of touching obstacles. The outputs stay -1 when the point
// was free already or no way out was found; in both cases the point is unchanged.
void GetPointOutsideObstacles(const wzObstacle* obstacles, int count, hxVec2& point, int* obstacleIndex, int* edgeNum) {
    if (obstacleIndex != nullptr) *obstacleIndex = -1;
    if (edgeNum != nullptr) *edgeNum = -1;
    // The scratch below is sized for the program's obstacle array; more are not searched.
    count = std::min(count, MAX_OBSTACLES);
    const int inside = ObstacleAtPoint(obstacles, count, point, false);
    if (inside < 0) return;

    const hxWinding2D& w = obstacles[inside].outline;
    const int n = w.GetNumPoints();
    // An obstacle without an owner is a wall edge from CollectObstacles, whose edge 0 is the wall
    // line itself. The other sides lie behind the wall, so leaving over them would put the point
    // outside the walkable floor.
    const int edgesTried = obstacles[inside].owner == nullptr ? std::min(n, 1) : n;
    int bestEdge = -1;
    float bestDepth = OBSTACLE_INFINITY;
    hxVec2 bestNormal(0.0f, 0.0f);
    for (int i = 0; i < edgesTried; i++) {
        const hxVec2& a = w[(i + 1) % n];
        const hxVec2& b = w[i];
        // On a clockwise outline this normal points inward, so depth is how far inside the edge
        // the point lies. For a square from 0 to 10 and the point (3, 6) the depths are 3 left, 4
        // top, 7 right and 6 bottom; the left edge wins.
        const hxVec2 normal = Normalized(hxVec2(a.y - b.y, b.x - a.x));
        const float offset = -(normal * a);
        const float depth = normal * point + offset;
        if (depth < bestDepth) {
            bestDepth = depth;
            bestEdge = i;
            bestNormal = normal;
        }
    }
    if (bestEdge >= 0) {
        // Going back by the depth puts the point on the edge, and the extra half unit puts it
        // clearly outside. In the square above, (3, 6) becomes (-0.5, 6).
        const hxVec2 candidate = point - bestNormal * (bestDepth + 0.5f);
        if (ObstacleAtPoint(obstacles, count, candidate, false) < 0) {
            point = candidate;
            if (obstacleIndex != nullptr) *obstacleIndex = inside;
            if (edgeNum != nullptr) *edgeNum = bestEdge;
            return;
        }
    }

    // The candidate lies in a touching obstacle: search that cluster breadth first for the
    // nearest free crossing of the grown outlines.
    int queue[MAX_OBSTACLES];
    bool visited[MAX_OBSTACLES] = {};
    int head = 0;
    int tail = 0;
    queue[tail++] = inside;
    visited[inside] = true;
    float bestDist = OBSTACLE_INFINITY;
    hxVec2 bestPoint = point;
    int bestObstacle = -1;
    int bestCrossEdge = -1;
    while (head < tail) {
        const int i = queue[head++];
        hxWinding2D w1 = obstacles[i].outline;
        // The two outlines are grown by different amounts so that a crossing of their borders
        // keeps a little distance from both originals; a crossing on the ungrown borders could
        // count as inside again.
        w1.Expand(0.5f);
        const int n1 = w1.GetNumPoints();
        for (int j = 0; j < count; j++) {
            if (visited[j] || !ExtentsOverlap(obstacles[j].extent, obstacles[i].extent)) continue;
            if (tail >= MAX_OBSTACLES) break;
            queue[tail++] = j;
            visited[j] = true;
            hxWinding2D w2 = obstacles[j].outline;
            w2.Expand(0.2f);
            for (int k = 0; k < n1; k++) {
                const hxVec2 from = w1[k];
                const hxVec2 dir = w1[(k + 1) % n1] - from;
                float s[2] = {0.0f, 0.0f};
                int edges[2] = {-1, -1};
                if (!w2.RayIntersection(from, dir, s[0], s[1], edges)) continue;
                for (int c = 0; c < 2; c++) {
                    const hxVec2 crossing = from + dir * s[c];
                    // A crossing is worth nothing if a third obstacle covers it, so it is checked
                    // against the whole array, predicted copies included.
                    if (ObstacleAtPoint(obstacles, count, crossing, false) >= 0) continue;
                    const hxVec2 d = crossing - point;
                    const float distSqr = d * d;
                    if (distSqr < bestDist) {
                        bestDist = distSqr;
                        bestPoint = crossing;
                        bestObstacle = j;
                        bestCrossEdge = edges[c];
                    }
                }
            }
        }
        // The search ends at the first queued obstacle whose neighbours offer a free crossing. The
        // result is therefore the nearest among that obstacle's crossings, not necessarily the
        // nearest in the whole cluster.
        if (bestDist < OBSTACLE_INFINITY) {
            point = bestPoint;
            if (obstacleIndex != nullptr) *obstacleIndex = bestObstacle;
            if (edgeNum != nullptr) *edgeNum = bestCrossEdge;
            return;
        }
    }
    gameLocal.Warning("GetPointOutsideObstacles: no valid point found");
}

namespace {

// The hull of every corner moved by every box corner: the exact sum, for an outline whose bevels
// would not fit.
void GrowOutlineByBoxCornerHull(hxWinding2D& outline, const hxVec2 box[2]) {
    // Every outline point yields four, one for each box corner. A square from 0 to 10 with a box
    // from -2 to 2 gives 16 points, whose hull is the square from -2 to 12.
    hxVec2 points[MAX_POINTS_ON_2D_WINDING * 4];
    int num = 0;
    for (int i = 0; i < outline.GetNumPoints(); i++) {
        for (int c = 0; c < 4; c++) {
            points[num++] = outline[i] + hxVec2((c & 1) != 0 ? box[1].x : box[0].x, (c & 2) != 0 ? box[1].y : box[0].y);
        }
    }
    // The chain below needs points ordered by x, with y breaking ties; otherwise vertical sides
    // would be walked back and forth.
    std::sort(points, points + num, [](const hxVec2& a, const hxVec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Monotone chain, clockwise: the upper chain left to right, then the lower right to left.
    hxVec2 hull[MAX_POINTS_ON_2D_WINDING * 8];
    int h = 0;
    for (int i = 0; i < num; i++) {
        while (h >= 2 && Cross(hull[h - 2], hull[h - 1], points[i]) >= 0.0f) h--;
        hull[h++] = points[i];
    }
    // The lower chain may pop points down to the end of the upper chain but no further, or it
    // would eat into the half that is already finished.
    const int upper = h + 1;
    for (int i = num - 2; i >= 0; i--) {
        while (h >= upper && Cross(hull[h - 2], hull[h - 1], points[i]) >= 0.0f) h--;
        hull[h++] = points[i];
    }
    if (h > 1) h--;   // the first point closes the chain
    // The hull can have more corners than an outline can store, so the count is capped before
    // copying into the fixed array.
    outline.numPoints = std::min(h, MAX_POINTS_ON_2D_WINDING);
    for (int i = 0; i < outline.numPoints; i++) outline.p[i] = hull[i];
}

}  // namespace

// Turns the outline clockwise, then grows it by the box with bevels, or by the corner hull when
// the bevels are refused. The hull reads the same outline, so a refused bevel must leave it as it
// was. Clockwise order also matters later, for the inward normals in GetPointOutsideObstacles.
void GrowOutlineByAxialBox(hxWinding2D& outline, const hxVec2 box[2]) {
    // The edge lines face outward only on a clockwise outline; a silhouette may run either way.
    if (outline.GetArea() > 0.0f) std::reverse(outline.p, outline.p + outline.numPoints);
    if (!outline.AddAxialBevels(box)) GrowOutlineByBoxCornerHull(outline, box);
}

// =============================================================================================
// Route around obstacles
// =============================================================================================

namespace {

// One array serves each route in turn: RouteAroundObstacles refills it from the start, so its
// contents last until the next call and two routes cannot be worked out at once.
wzObstacle obstacleArray[MAX_OBSTACLES];

// The fast inverse square root estimate with one Newton step, as the branch lengths use it.
float FastInvSqrt(float x) {
    // For x = 4 the bit trick gives about 0.483, and the Newton step brings it to about 0.4992
    // against the exact 0.5. The input must be positive; BranchLength skips zero lengths.
    const uint32_t bits = 0x5f3759dfu - (std::bit_cast<uint32_t>(x) >> 1);
    float y = std::bit_cast<float>(bits);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

// Whether the straight line between two nodes crosses an outline, used to cut corners off a
// branch. The stretched box drops distant obstacles before the exact test. Only border crossings
// within the segment count.
bool ShortcutBlocked(const wzObstacle* obstacles, int count, const wzObstaclePathNode* cur, const wzObstaclePathNode* next) {
    const hxVec2 d = next->start - cur->start;
    const float len = std::sqrt(d * d);
    hxVec2 box[2] = {hxVec2(cur->start.x - 1.0f, cur->start.y - 1.0f), hxVec2(cur->start.x + 1.0f, cur->start.y + 1.0f)};
    (std::signbit(d.x) ? box[0].x : box[1].x) += d.x;
    (std::signbit(d.y) ? box[0].y : box[1].y) += d.y;
    const auto crosses = [&](int i) {
        if (hxWinding2D::RayMissesBounds(obstacles[i].extent, cur->start, d)) return false;
        float s[2] = {0.0f, 0.0f};
        if (!obstacles[i].outline.RayIntersection(cur->start, d, s[0], s[1], nullptr)) return false;
        for (const float scale : s) {
            // The ray test works on the whole line, so crossings behind cur or beyond next are
            // dropped here.
            if (scale < 0.0f || scale > 1.0f) continue;
            // Crossing the next node's own obstacle in the last half unit is where it stands.
            if (i == next->obstacleIndex && scale * len >= len - 0.5f) continue;
            return true;
        }
        return false;
    };
    if (PackedFor(obstacles, count)) {
        uint64_t mask[OVERLAP_WORDS];
        OverlappingExtents(box, mask);
        for (int w = 0; w < OVERLAP_WORDS; w++) {
            for (uint64_t bits = mask[w]; bits != 0; bits &= bits - 1) {
                if (crosses(w * 64 + std::countr_zero(bits))) return true;
            }
        }
        return false;
    }
    for (int i = 0; i < count; i++) {
        if (ExtentsOverlap(obstacles[i].extent, box) && crosses(i)) return true;
    }
    return false;
}

// The shortcut answers of one branch choice: straightening every equal branch asks the same
// pairs of nodes again and again, and the tree and obstacles do not change during the choice.
// Direct-mapped; an entry counts only with its own pair and the choice's stamp.
class ShortcutCache {
public:
    // A new stamp makes every older entry stale at once, without touching the table. This has to
    // happen for each choice, because nodes of a new tree may reuse the addresses of released
    // ones. On wrap to zero the table is wiped, since zero marks entries never used.
    void Begin() {
        if (++stamp == 0) {
            for (Entry& e : entries) e = Entry{};
            stamp = 1;
        }
    }
    bool Blocked(const wzObstacle* obstacles, int count, const wzObstaclePathNode* cur,
                 const wzObstaclePathNode* next) {
        const auto key = reinterpret_cast<uintptr_t>(cur) * 31u + reinterpret_cast<uintptr_t>(next);
        // The shifts mix higher address bits into the index, and the mask works as a modulo
        // because SIZE is a power of two. Two pairs that fall on one entry overwrite each other,
        // which costs a repeated test but not a wrong answer, as the pair itself is compared.
        Entry& e = entries[(key ^ (key >> 7) ^ (key >> 13)) & (SIZE - 1)];
        if (e.stamp == stamp && e.cur == cur && e.next == next) return e.blocked;
        e.cur = cur;
        e.next = next;
        e.stamp = stamp;
        e.blocked = ShortcutBlocked(obstacles, count, cur, next);
        return e.blocked;
    }

private:
    static constexpr size_t SIZE = 1024;
    struct Entry {
        const wzObstaclePathNode* cur = nullptr;
        const wzObstaclePathNode* next = nullptr;
        uint32_t stamp = 0;
        bool blocked = false;
    };
    Entry entries[SIZE];
    uint32_t stamp = 0;
};

ShortcutCache shortcutCache;

// The straightened branch, asking the shortcut cache when one is given.
int StraightenBranchWith(const wzObstaclePathNode* root, const wzObstaclePathNode* leaf, const wzObstacle* obstacles,
                         int count, hxVec2 points[MAX_STRAIGHTENED_POINTS], ShortcutCache* cache) {
    points[0] = root->start;
    // points[1] is filled even for a branch that is just the root, because callers steer to
    // points[1] without looking at the count.
    points[1] = root->start;
    int num = 1;
    if (leaf == root) return 1;
    const wzObstaclePathNode* cur = root;
    while (cur != leaf && num < MAX_STRAIGHTENED_POINTS) {
        const wzObstaclePathNode* next = leaf;
        // Walks from the leaf back towards cur and stops at the farthest node reachable in a
        // straight line. For root, A, B, C with root to C blocked and root to B clear, the result
        // is root, B, C. The direct child of cur is taken untested, so each round makes progress;
        // leaf must descend from root or the walk would run off the tree.
        for (; next->parent != cur; next = next->parent) {
            // Two nodes of the same obstacle are not joined by a shortcut; the walk falls back to
            // nodes nearer cur.
            if (next->obstacleIndex == cur->obstacleIndex) continue;
            const bool blocked = cache != nullptr ? cache->Blocked(obstacles, count, cur, next)
                                                  : ShortcutBlocked(obstacles, count, cur, next);
            if (!blocked) break;
        }
        points[num++] = next->start;
        cur = next;
    }
    return num;
}

// Depth-first successor: children[0], else children[1], else the next second branch above.
const wzObstaclePathNode* NextDepthFirst(const wzObstaclePathNode* node) {
    if (node->children[0] != nullptr) return node->children[0];
    if (node->children[1] != nullptr) return node->children[1];
    const wzObstaclePathNode* from = node;
    for (const wzObstaclePathNode* up = node->parent; up != nullptr; from = up, up = up->parent) {
        if (up->children[1] != nullptr && up->children[1] != from) return up->children[1];
    }
    return nullptr;
}

}  // namespace

wzObstacle* AI_ObstacleArray() { return obstacleArray; }

int StraightenBranch(const wzObstaclePathNode* root, const wzObstaclePathNode* leaf, const wzObstacle* obstacles,
                     int count, hxVec2 points[MAX_STRAIGHTENED_POINTS]) {
    return StraightenBranchWith(root, leaf, obstacles, count, points, nullptr);
}

// Estimated length of the straightened branch. Squared distance times the inverse square root
// gives the distance, so a leg of 2 units counts as about 1.997.
float BranchLength(const hxVec2* points, int count, const hxVec2& moveDir) {
    float length = 0.0f;
    for (int i = 0; i + 1 < count; i++) {
        const hxVec2 d = points[i + 1] - points[i];
        const float dd = d * d;
        if (dd > 0.0f) length += dd * FastInvSqrt(dd);
    }
    // A first leg that leads back against the current movement costs 100 units extra, which keeps
    // a walker from turning round for a slightly shorter way. Legs of 30 and 40 then count as 170
    // and lose to a forward route of 150. Just the sign of the product matters, so moveDir need
    // not be normalized, and a standing walker gets no penalty.
    if (count >= 2 && moveDir * (points[1] - points[0]) < 0.0f) length += 100.0f;
    return length;
}

bool AI_ShowsObstacles(const hxEntity* mover) {
    if (mover == nullptr || mover->health <= 0 || !ai_showObstacleAvoidance.BoolValue()) return false;
    const char* filter = ai_debugFilterString.StringValue();
    // An empty filter shows every living mover; otherwise the name must match, ignoring case.
    return filter == nullptr || filter[0] == '\0' || hxStr::CompareNoCase(filter, mover->NameText()) == 0;
}

// Picks the node that ends nearest the goal and, among nodes about equally near, the one with the
// shorter straightened branch, then steers to the first corner of that branch. Returns whether
// some node reached the goal, that is, came within 0.1 squared.
bool ChooseBestBranch(const wzObstaclePathNode* root, const wzObstacle* obstacles, int count, float height,
                      const hxVec2& moveDir, hxVec3& steerPos, const wzObstaclePathNode** bestNode,
                      const hxEntity* mover) {
    steerPos.Set(0.0f, 0.0f, height);
    bool found = false;
    bool straightened = false;
    const wzObstaclePathNode* best = root;
    float bestLength = 1e30f;
    hxVec2 points[MAX_STRAIGHTENED_POINTS];
    shortcutCache.Begin();
    for (const wzObstaclePathNode* node = root; node != nullptr; node = NextDepthFirst(node)) {
        found = found || node->goalDistSqr < 0.1f;
        if (node->goalDistSqr > best->goalDistSqr) continue;
        // Distances closer than 0.1 squared count as a tie and are settled by length. A node at
        // 0.00 against a best of 0.04 thus wins only if its branch is shorter. The best branch is
        // straightened when the first tie appears, which saves the work for nodes that are soon
        // replaced.
        if (best->goalDistSqr - node->goalDistSqr < 0.1f) {
            if (!straightened) {
                const int num = StraightenBranchWith(root, best, obstacles, count, points, &shortcutCache);
                bestLength = BranchLength(points, num, moveDir);
                steerPos.x = points[1].x;
                steerPos.y = points[1].y;
            }
            const int num = StraightenBranchWith(root, node, obstacles, count, points, &shortcutCache);
            const float length = BranchLength(points, num, moveDir);
            if (length < bestLength) {
                best = node;
                bestLength = length;
                steerPos.x = points[1].x;
                steerPos.y = points[1].y;
            }
            straightened = true;
        } else {
            // A clearly nearer node replaces the best without comparing lengths. Its steering
            // point is not worked out yet, so the flag is dropped and either a later tie or the
            // end of the function does it.
            best = node;
            straightened = false;
        }
    }
    if (!found) {
        // With no branch reaching the goal, the walker still gets a place to go: the first step of
        // the tree, or the start itself if the root has no children.
        const wzObstaclePathNode* first = root->children[0] != nullptr ? root->children[0] : root->children[1];
        const hxVec2 at = first != nullptr ? first->start : root->start;
        steerPos.x = at.x;
        steerPos.y = at.y;
    } else if (!straightened) {
        StraightenBranchWith(root, best, obstacles, count, points, &shortcutCache);
        steerPos.x = points[1].x;
        steerPos.y = points[1].y;
    }
    if (AI_ShowsObstacles(mover) && gameLocal.renderWorld != nullptr) {
        const int num = StraightenBranchWith(root, best, obstacles, count, points, &shortcutCache);
        for (int i = 0; i + 1 < num; i++) {
            gameLocal.renderWorld->DrawDebugArrow(COLOR_CYAN, hxVec3(points[i].x, points[i].y, height + 4.0f),
                                                  hxVec3(points[i + 1].x, points[i + 1].y, height + 4.0f), 1, 0);
        }
    }
    if (bestNode != nullptr) *bestNode = best;
    return found;
}

// Pushes start and goal out of obstacles, grows and trims the path tree between them, and takes
// the steering point of the best branch. Expects clearStart, clearGoal and steerPos to be filled
// in by the caller.
bool RouteAmongObstacles(const wzObstacle* obstacles, int count, const hxBounds& searchBounds, float height,
                         const hxVec2& moveDir, const hxVec3& startPos, const hxVec3& seekPos, wzObstacleRoute& route,
                         const hxEntity* mover) {
    const auto note = [&](hxEntity* owner) {
        // Each owner is listed once. Wall edges have no owner, so the list can hold a null entry
        // and its users must allow for that.
        if (route.blockers.FindIndex(owner) < 0) route.blockers.Append(owner);
    };
    hxVec2 start(route.clearStart.x, route.clearStart.y);
    hxVec2 goal(route.clearGoal.x, route.clearGoal.y);
    int left = -1;
    GetPointOutsideObstacles(obstacles, count, start, &left, nullptr);
    if (left >= 0) {
        route.startBlocker = obstacles[left].owner;
        note(route.startBlocker);
    }
    GetPointOutsideObstacles(obstacles, count, goal, &left, nullptr);
    if (left >= 0) {
        route.goalBlocker = obstacles[left].owner;
        note(route.goalBlocker);
    }
    route.clearStart.x = start.x;
    route.clearStart.y = start.y;
    route.clearGoal.x = goal.x;
    route.clearGoal.y = goal.y;
    const hxVec2 pushed = goal - start;
    const hxVec2 apart(seekPos.x - startPos.x, seekPos.y - startPos.y);
    // Start and goal have been pushed to practically the same spot although the walker wanted to
    // go more than 2 units, so there is no useful route. steerPos keeps the value the caller gave
    // it.
    if (pushed * pushed < 1.0f && apart * apart > 4.0f) return false;

    // The obstacles hold still from here to the end of the search.
    const ScopedPackedExtents packed(obstacles, count);
    // The tree is drawn before trimming so that all branches show. It is released after the
    // choice, which is why the choice hands back a position and is not asked for the node.
    wzObstaclePathNode* root = wzObstaclePathTree::GrowPathTree(obstacles, count, searchBounds, start, goal, route);
    if (AI_ShowsObstacles(mover)) wzObstaclePathTree::ShowPathTree(root, height);
    wzObstaclePathTree::TrimPathTree(root, goal);
    const bool result = ChooseBestBranch(root, obstacles, count, height, moveDir, route.steerPos, nullptr, mover);
    wzObstaclePathTree::ReleasePathTree(root);
    return result;
}

// =============================================================================================
// Obstacle gathering
// =============================================================================================

namespace {

// The interval of a box projected on a direction.
void ProjectBounds(const hxBounds& b, const hxVec3& dir, float& low, float& high) {
    // Centre plus or minus the half-size weighted by the direction, which gives the box's span
    // without visiting its eight corners. Half-sizes (16, 16, 37) along straight up reach 37
    // either way. The direction must have unit length for the result to be in map units.
    const hxVec3 center = b.GetCenter();
    const hxVec3 extent = (b[1] - b[0]) * 0.5f;
    const float c = center * dir;
    const float r = std::fabs(extent.x * dir.x) + std::fabs(extent.y * dir.y) + std::fabs(extent.z * dir.z);
    low = c - r;
    high = c + r;
}

}  // namespace

// Fills the array first with bodies in the way and then with the walls around the area, each as an
// outline grown so that the mover can be treated as a point. Returns 0, whatever has been written
// to the array, when the straight move is free.
int CollectObstacles(const hxActor* actor, const hxPhysics* physics, const hxAAS* aas, const hxEntity* ignoreEntity,
                     int areaNum, const hxVec3& startPos, const hxVec3& seekPos, wzObstacle* obstacles, int maxObstacles,
                     hxBounds& searchBounds) {
    maxObstacles = std::min(maxObstacles, MAX_OBSTACLES);
    // The look-ahead of a friendly local player in a fight.
    hxVec3 lookAhead(0.0f, 0.0f, 0.0f);
    bool lookAheadOn = false;
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player != nullptr && player->team == actor->team) {
        bool fighting = player->HasVisibleEnemies();
        // A shot within the last two seconds counts as fighting even with no enemy in sight.
        if (!fighting && player->weapon != nullptr) fighting = player->weapon->lastAttackTime > gameLocal.gameTime - 2000;
        if (!fighting && actor->IsType(hxAI::Type)) fighting = static_cast<const hxAI*>(actor)->Enemy() != nullptr;
        if (fighting && player->physics != nullptr) {
            lookAheadOn = true;
            hxVec3 view(player->viewAxis[0].x, player->viewAxis[0].y, 0.0f);
            if (view.LengthSqr() > 0.0f) view.Normalize();
            const hxBounds& pb = player->physics->LocalBoundsOf(-1);
            // The look-ahead step is one player width along the level view direction. With a box
            // 32 wide, the two copies stand 32 and 64 units ahead of the player, so that teammates
            // stay out of the line of fire.
            lookAhead = view * (pb[1].x - pb[0].x);
        }
    }

    const hxVec3 seekDelta = seekPos - startPos;
    const hxBounds& local = physics->LocalBoundsOf(-1);
    // One spare unit on each side keeps the steered body from scraping along what it walks around.
    const hxVec2 moverBox[2] = {hxVec2(local[0].x - 1.0f, local[0].y - 1.0f), hxVec2(local[1].x + 1.0f, local[1].y + 1.0f)};
    const hxVec3 up = -physics->GravityDirection();
    float feet = 0.0f;
    float head = 0.0f;
    ProjectBounds(physics->WorldBoundsOf(-1), up, feet, head);
    const hxAASSettings* settings = aas != nullptr ? aas->AreaSettings() : nullptr;
    // Heights are measured along the opposite of gravity, not along z. With feet at 100 and a step
    // height of 14, a body whose top is below 114 can be stepped over and is skipped further down,
    // as is one that begins above the mover's head.
    const float stepHeight = feet + (settings != nullptr ? settings->maxStepHeight : 14.0f);
    searchBounds.Clear();
    searchBounds.AddPoint(startPos);
    searchBounds.AddPoint(seekPos);
    // The margin gives the search room to go around things that stick out beside the straight
    // line; the same bounds also limit the wall edges and the path tree.
    searchBounds[0] -= hxVec3(256.0f, 256.0f, 256.0f);
    searchBounds[1] += hxVec3(256.0f, 256.0f, 256.0f);
    const int clipMask = physics->ClipMaskOf(-1);
    const bool show = AI_ShowsObstacles(actor);

    static hxClipModel* clipModels[MAX_GENTITIES];
    const int numModels = gameLocal.ClipModelsTouchingBounds(actor, searchBounds, clipMask, clipModels, MAX_GENTITIES);
    int count = 0;
    for (int m = 0; m < numModels && count < maxObstacles; m++) {
        const hxClipModel* model = clipModels[m];
        if (model->traceModelIndex == -1) continue;
        hxEntity* e = model->entity;
        if (e == nullptr) continue;
        if (e->IsType(hxActor::Type)) {
            if (e->physics == physics || e == ignoreEntity || e->health <= 0) continue;
        } else if (e->physics == nullptr || e->physics->CanBePushed() || !e->IsType(hxMoveable::Type)) {
            continue;
        }
        float low = 0.0f;
        float high = 0.0f;
        ProjectBounds(model->absoluteBounds, up, low, high);
        if (high < stepHeight || low > head) continue;
        const int copies = lookAheadOn && e == player ? 3 : 1;
        for (int c = 0; c < copies && count < maxObstacles; c++) {
            wzObstacle& o = obstacles[count++];
            const hxVec3 origin = model->origin + lookAhead * float(c);
            // The model's box may lie off its origin, so the centre is turned by the axis before
            // it is added.
            const hxVec3 center = origin + model->bounds.GetCenter() * model->axis;
            const hxBox box(center, (model->bounds[1] - model->bounds[0]) * 0.5f, model->axis);
            hxVec3 silhouette[6];
            const int num = box.SilhouetteVertsAlong(physics->GravityDirection(), silhouette);
            o.outline.numPoints = num;
            for (int i = 0; i < num; i++) o.outline.p[i] = hxVec2(silhouette[i].x, silhouette[i].y);
            if (show) DrawOutline(COLOR_WHITE, o.outline, startPos.z);
            GrowOutlineByAxialBox(o.outline, moverBox);
            // The extent has to be taken after the outline has grown, or the quick overlap tests
            // would miss the added border.
            o.SetExtent();
            o.owner = e;
            o.predicted = c > 0;
        }
    }
    if (count == 0) return 0;

    const hxVec2 start2(startPos.x, startPos.y);
    // Walls are of interest only if a body stands in the way. Standing inside a predicted copy
    // does not count as being stuck, but the move is still tested against such copies.
    if (ObstacleAtPoint(obstacles, count, start2, true) < 0) {
        float scale = 0.0f;
        int index = -1;
        int edge = -1;
        if (!FindBlockingObstacle(obstacles, count, -1, start2, hxVec2(seekDelta.x, seekDelta.y), scale, index, edge)) return 0;
    }

    if (aas == nullptr) {
        if (show) {
            for (int i = 0; i < count; i++) DrawOutline(COLOR_GREEN, obstacles[i].outline, startPos.z);
        }
        return count;
    }
    const float halfSize = (local[1].x - local[0].x) * 0.5f;
    int edges[MAX_OBSTACLES];
    const int numEdges = aas->CollectWallEdges(areaNum, searchBounds, TFL_WALK, edges, MAX_OBSTACLES);
    // The joining below looks just at the edge before and the one after in the list, so edges that
    // meet at a vertex need to be neighbours in it.
    aas->OrderWallEdges(edges, numEdges);
    int prevVerts[2] = {0, 0};
    hxVec2 prevNormal(0.0f, 0.0f);
    int nextVerts[2] = {0, 0};
    hxVec2 nextNormal(0.0f, 0.0f);
    const auto edgeDir = [&](int edgeNum, hxVec2& dir, hxVec2& normal) {
        hxVec3 s;
        hxVec3 e;
        aas->EdgeEndpoints(edgeNum, s, e);
        dir = Normalized(hxVec2(e.x - s.x, e.y - s.y));
        // The direction turned a quarter clockwise: an edge running along (1, 0) has the normal
        // (0, -1). The wall's body is laid on the opposite side.
        normal = hxVec2(dir.y, -dir.x);
    };
    for (int i = 0; i < numEdges && count < maxObstacles; i++) {
        hxVec3 s3;
        hxVec3 e3;
        aas->EdgeEndpoints(edges[i], s3, e3);
        int verts[2];
        aas->EdgeVertexPair(edges[i], verts);
        hxVec2 dir;
        hxVec2 normal;
        edgeDir(edges[i], dir, normal);
        if (i + 1 < numEdges) {
            aas->EdgeVertexPair(edges[i + 1], nextVerts);
            hxVec2 nextDir;
            edgeDir(edges[i + 1], nextDir, nextNormal);
        }
        const hxVec2 s(s3.x, s3.y);
        const hxVec2 e(e3.x, e3.y);
        wzObstacle& o = obstacles[count++];
        o.outline.numPoints = 4;
        hxVec2* p = o.outline.p;
        // A wall becomes a four-cornered strip half a mover wide. An edge from (0, 0) to (100, 0)
        // with halfSize 16 and no neighbours gives (101, 0), (-1, 0), (-1, 16), (101, 16), which
        // is clockwise. The wall line must stay edge 0, since GetPointOutsideObstacles pushes out
        // over that one.
        p[0] = e;
        p[1] = s;
        p[2] = s - dir - normal * halfSize;
        p[3] = e + dir - normal * halfSize;
        // Where two edges share a vertex, the back corner also moves along the neighbour's normal
        // so that the strips close the corner. At a free end the front corner is drawn out by one
        // unit instead.
        if (prevVerts[1] == verts[0]) {
            p[2] -= prevNormal * halfSize;
        } else {
            p[1] -= dir;
        }
        if (verts[1] == nextVerts[0]) {
            p[3] -= nextNormal * halfSize;
        } else {
            p[0] += dir;
        }
        o.SetExtent();
        o.owner = nullptr;
        o.predicted = false;
        prevVerts[0] = verts[0];
        prevVerts[1] = verts[1];
        prevNormal = normal;
    }
    if (show) {
        for (int i = 0; i < count; i++) DrawOutline(COLOR_GREEN, obstacles[i].outline, startPos.z);
    }
    return count;
}

// =============================================================================================
// The route entry and the AI's obstacle avoidance
// =============================================================================================

namespace {

// Whether a walker touching the body could not pass along the link: the body grown by the
// navigation's walker box meets the link's line.
bool StandsOnLink(const hxEntity* body, const hxAASReachability& link, const hxAAS* aas) {
    if (body == nullptr || body->physics == nullptr) return false;
    hxBounds grown = body->physics->WorldBoundsOf(-1);
    if (const hxAASSettings* settings = aas != nullptr ? aas->AreaSettings() : nullptr) {
        const hxBounds& walker = settings->boundingBoxes[0];
        // Growing by the walker's box lets the link be tested as a plain line. A body from 0 to 32
        // and a walker from -16 to 16 give -16 to 48.
        grown = hxBounds(grown[0] - walker[1], grown[1] - walker[0]);
    }
    return grown.LineIntersection(link.start, link.end);
}

}  // namespace

bool hxAI::RouteAroundObstacles(const hxPhysics* physics, const hxAAS* aas, const hxEntity* ignoreEntity,
                                const hxVec3& startPos, const hxVec3& seekPos, wzObstacleRoute& route) {
    // The defaults describe a free, straight way, so the early returns below can answer true and
    // leave the caller a usable route.
    route.steerPos = seekPos;
    route.clearStart = startPos;
    route.clearGoal = seekPos;
    route.firstBlocker = route.startBlocker = route.goalBlocker = nullptr;
    route.blockers.Clear();
    if (aas == nullptr || physics == nullptr) return true;
    const hxAASSettings* settings = aas->AreaSettings();
    hxEntity* owner = physics->OwnerEntity();
    if (settings == nullptr || owner == nullptr || !owner->IsType(hxActor::Type)) return true;
    const hxActor* actor = static_cast<const hxActor*>(owner);

    const hxVec3& boxMax = settings->boundingBoxes[0][1];
    const hxBounds query(-boxMax, hxVec3(boxMax.x, boxMax.y, 32.0f));
    const int area = aas->ReachableAreaAtPoint(route.clearStart, query, AREA_REACHABLE_WALK | AREA_REACHABLE_FLY);
    // The start is moved into the area before gathering, as the wall edges are collected from that
    // area. startPos itself stays as given and is later used to judge how far the walker wanted to
    // go.
    aas->PushPointIntoArea(area, route.clearStart);

    hxBounds searchBounds;
    wzObstacle* obstacles = AI_ObstacleArray();
    const int count = CollectObstacles(actor, physics, aas, ignoreEntity, area, route.clearStart, route.clearGoal, obstacles,
                                       MAX_OBSTACLES, searchBounds);
    const hxVec3& velocity = physics->LinearVelocityOf(0);
    return RouteAmongObstacles(obstacles, count, searchBounds, physics->OriginOf(0).z, hxVec2(velocity.x, velocity.y),
                               startPos, seekPos, route, actor);
}

// Turns a goal into the point to steer at this time and records in move whether and by whom the
// way is obstructed. It may also report the route's link as blocked, and ends with the check for
// teammates.
void hxAI::CheckObstacleAvoidance(const hxVec3& goalPos, hxVec3& steerPos, const hxAASReachability* reach) {
    move.fl.blocked = false;
    move.fl.obstacleInPath = false;
    move.obstacle = hxEntityHandle();
    steerPos = goalPos;
    if (move.fl.ignoreObstacles || g_perfTest_aiNoObstacleAvoid.BoolValue()) return;

    // An AI closing in on its enemy must not be led around that enemy, so the enemy is left out of
    // the obstacles.
    const hxEntity* ignore = move.command == MOVE_TO_ENEMY ? Enemy() : nullptr;
    wzObstacleRoute route;
    route.blockers.SetGranularity(16);
    const bool found = RouteAroundObstacles(&physicsObj, aas, ignore, physicsObj.OriginOf(0), goalPos, route);
    move.fl.blocked = !found;
    move.fl.obstacleInPath = route.firstBlocker != nullptr || route.goalBlocker != nullptr || route.startBlocker != nullptr;
    // A body the walker merely starts in raises obstacleInPath but is not remembered as the
    // obstacle.
    hxEntity* obstacleEntity = route.firstBlocker != nullptr ? route.firstBlocker : route.goalBlocker;
    move.obstacle = hxEntityHandle(obstacleEntity);
    steerPos = route.steerPos;

    const hxVec3 origin = physicsObj.OriginOf(0);
    // A blocker more than 155 units away may be gone by the time the walker arrives, so it is
    // forgotten for now and the walker heads straight for the goal.
    if (obstacleEntity != nullptr && obstacleEntity->physics != nullptr &&
        (obstacleEntity->physics->OriginOf(0) - origin).LengthSqr() > 155.0f * 155.0f) {
        move.fl.blocked = false;
        move.fl.obstacleInPath = false;
        move.obstacle = hxEntityHandle();
        steerPos = goalPos;
    }

    if (move.fl.obstacleInPath && reach != nullptr && (reach->travelType & TFL_DISABLED) == 0) {
        const float hx = steerPos.x - goalPos.x;
        const float hy = steerPos.y - goalPos.y;
        // A steering point within 10 units of the goal, seen from above, is no detour worth
        // reporting.
        if (hx * hx + hy * hy > 100.0f) {
            const hxVec3 seg = goalPos - origin;
            const float len2 = seg.LengthSqr();
            // c is how far along the line to the goal the steering point lies, from 0 at the
            // walker to 1 at the goal. From (0, 0, 0) to (200, 0, 0) with the steering point (100,
            // 60, 0), c is 0.5 and the detour is 60 units, over the limit of 50, so the bodies on
            // the link are looked at.
            const float c = len2 > 0.0f ? ((steerPos - origin) * seg) / len2 : 0.0f;
            const hxVec3 nearest = c < 0.0f ? origin : (c > 1.0f ? goalPos : origin + seg * c);
            if (c < 0.95f && (steerPos - nearest).Length() > 50.0f) {
                // The route's link is often the far end of a straight stretch: only bodies on it
                // shut it. A body bent around in an open room would shut a lone link for every AI
                // for as long as it stood still, itself included.
                std::vector<hxEntity*> blockers;
                for (int i = 0; i < route.blockers.Num(); i++) {
                    if (StandsOnLink(route.blockers[i], *reach, aas)) blockers.push_back(route.blockers[i]);
                }
                if (!blockers.empty()) aiRegistry.MarkReachBlocked(aas, const_cast<hxAASReachability*>(reach), blockers);
            }
        }
    }
    // Runs after the far-blocker reset, so what it sets in the flags survives this call.
    CheckTeammatesInPath();
    if (DebugFilter(ai_showObstacleAvoidance) && gameLocal.renderWorld != nullptr) {
        const hxVec3 nudge(1.0f, 1.0f, 0.0f);
        const hxVec3 up(0.0f, 0.0f, 64.0f);
        gameLocal.renderWorld->DrawDebugLine(COLOR_BLUE, goalPos + nudge, goalPos + nudge + up, gameLocal.frameMsec, false);
        gameLocal.renderWorld->DrawDebugLine(move.fl.blocked ? COLOR_RED : COLOR_YELLOW, steerPos, steerPos + up,
                                             gameLocal.frameMsec, false);
    }
    route.blockers.Clear();
}

// Makes the AI wait briefly when a moving teammate is close, so that two walkers do not press into
// each other. While an earlier wait runs, or when the AI hardly moves, nothing is checked.
void hxAI::CheckTeammatesInPath() {
    if (move.blockTime > gameLocal.gameTime || !move.fl.moving) return;
    const hxVec3& v = physicsObj.LinearVelocityOf(0);
    const float speed = v.Length();
    if (speed < 1.0f) return;
    const hxVec3 u = v * (1.0f / speed);
    const hxVec3 origin = physicsObj.OriginOf(0);
    const hxBounds& own = physicsObj.LocalBoundsOf(-1);
    const float height = own[1].z - own[0].z;
    hxRenderWorld* world = gameLocal.renderWorld;
    const bool showMoves = world != nullptr && DebugFilter(ai_debugMove);
    for (hxActor* mate = aiRegistry.FirstOfTeam(team); mate != nullptr; mate = mate->teamNode.NextOwner()) {
        if (mate == this || mate->IsConcealed() || mate->health <= 0 || !mate->IsType(hxAI::Type)) continue;
        if (mate->physics == nullptr) continue;
        const hxVec3 d = mate->physics->OriginOf(0) - origin;
        const float dist = d.Length();
        if (std::fabs(d.z) > height || dist > 128.0f || dist <= 0.0f) continue;
        const hxVec3 n = d * (1.0f / dist);
        // The cosine of the angle between the own movement and the direction to the teammate.
        // Above 0.85 the mate is within about 32 degrees of straight ahead; below -0.5 it is
        // behind and of no concern.
        const float w = n * u;
        if (w < -0.5f) continue;
        const hxVec3 mateOrigin = mate->physics->OriginOf(0);
        if (w > 0.85f) {
            move.fl.obstacleInPath = true;
            if (showMoves) world->DrawDebugArrow(COLOR_WHITE, origin, mateOrigin, 4, 250);
        }
        const hxVec3& mv = mate->physics->LinearVelocityOf(0);
        const float mateSpeed = mv.Length();
        if (dist < 48.0f && mateSpeed > 50.0f) {
            const hxVec3 t = mv * (1.0f / mateSpeed);
            int wait = 0;
            // Both go the same way with the mate in front, so a second's pause lets it draw ahead.
            if (w > 0.85f && u * t > 0.4f) {
                wait = 1000;
            } else if (mate->entityNumber < entityNumber && t * n < 0.5f) {
                wait = 1500;
            }
            if (wait != 0) {
                move.blockTime = gameLocal.gameTime + wait;
                move.fl.blocked = true;
                if (showMoves) world->DrawDebugArrow(COLOR_RED, origin, mateOrigin, 8, wait);
            }
        }
    }
}

void hxAI::KickObstacles(const hxVec3& direction, float force, hxEntity* blocker) {
    const hxVec3 origin = physicsObj.OriginOf(0);
    // The searched space is the body's box moved 32 units towards the kick, widened by 8 on every
    // side and stretched back to the origin, so things at its feet are included.
    hxBounds box = physicsObj.WorldBoundsOf(-1) + direction * 32.0f;
    box[0] -= hxVec3(8.0f, 8.0f, 8.0f);
    box[1] += hxVec3(8.0f, 8.0f, 8.0f);
    box.AddPoint(origin);
    const auto kick = [&](hxEntity* entity) {
        if (entity->physics == nullptr) return;
        hxVec3 d = entity->physics->OriginOf(0) - origin;
        if (d.LengthSqr() > 0.0f) d.Normalize();
        // The lift makes things hop instead of grinding along the floor, and r turns the push a
        // little sideways so that a pile spreads out.
        d.z += 0.5f;
        const float r = gameLocal.random.RandomFloat() - 0.5f;
        const hxVec3 turned(d.x - d.y * r, d.y + d.x * r, d.z);
        // Scaling by mass gives light and heavy things the same change of speed for a given force.
        const hxVec3 impulse = turned * (force * entity->physics->MassOf(-1));
        entity->ApplyImpulseAt(this, 0, entity->physics->OriginOf(0), impulse);
    };
    static hxClipModel* touching[MAX_GENTITIES];
    const int num = gameLocal.ClipModelsTouchingBounds(this, box, physicsObj.ClipMaskOf(-1), touching, MAX_GENTITIES);
    for (int i = 0; i < num; i++) {
        hxEntity* entity = touching[i]->entity;
        // The named blocker is left out here and kicked once at the end, so it does not get a
        // double push.
        if (entity == nullptr || entity == blocker || entity == this || touching[i]->clipId == -1) continue;
        if (!entity->IsType(hxMoveable::Type) && !entity->IsType(hxAFAttachment::Type)) continue;
        if (entity->physics == nullptr || !entity->physics->CanBePushed()) continue;
        kick(entity);
    }
    // The blocker is kicked even if it lies outside the box or is of another type; having physics
    // is all that is asked of it.
    if (blocker != nullptr) kick(blocker);
}

// =============================================================================================
// Moved-entity tracking
// =============================================================================================

void hxAI::TrackMovedEntity(hxEntity* entity) { obstacleTracker.Track(entity); }

void hxAI::ResetMoveTracking() { obstacleTracker.Reset(); }

// Crosses two segments as seen from above. For (0, 0) to (10, 0) and (5, -5) to (5, 5), cross is
// 100 and both t and u are 0.5, giving (5, 0). The height of the result follows the first segment,
// end points count as hits, and out is left alone when the answer is false.
bool hxAI::SegmentIntersection2D(const hxVec3& a1, const hxVec3& a2, const hxVec3& b1, const hxVec3& b2, hxVec3& out) {
    const float ax = a2.x - a1.x;
    const float ay = a2.y - a1.y;
    const float bx = b2.x - b1.x;
    const float by = b2.y - b1.y;
    const float cross = ax * by - ay * bx;
    // Near zero the segments are parallel and the divisions below would blow up. The value also
    // shrinks with the segments' lengths, so very short ones are turned down as well.
    if (std::fabs(cross) < 0.01f) return false;
    const float dx = b1.x - a1.x;
    const float dy = b1.y - a1.y;
    const float t = (dx * by - dy * bx) / cross;
    const float u = (dx * ay - dy * ax) / cross;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return false;
    out = a1 + (a2 - a1) * t;
    return true;
}
