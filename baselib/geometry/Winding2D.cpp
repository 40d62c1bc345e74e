// hxWinding2D: clipping and splitting by lines, point, ray and segment tests, and the
// outward growth (by a distance or by a box with axial bevels) of obstacle outlines.
#include "baselib/geometry/Winding2D.h"
#include "baselib/geometry/PointSides.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Room for the points of one clip or split: every crossing edge adds at most one point.
constexpr int MAX_WORK_POINTS = MAX_POINTS_ON_2D_WINDING + 4;

// The line (x, y, z) stands for the points v with x * v.x + y * v.y + z = 0. Its normal is the
// edge turned a quarter turn to the left and keeps the edge's length, so values against this line
// are distances times that length. For a = (0, 0) and b = (4, 0) the line is (0, 4, 0), and the
// point (1, 2) gives 8 rather than 2.
hxVec3 EdgeLine(const hxVec2& a, const hxVec2& b) {
    hxVec2 normal(a.y - b.y, b.x - a.x);
    return hxVec3(normal.x, normal.y, -(normal * a));
}

// A zero vector, as two equal neighbouring points give, comes back as it is, so no inverse root of
// zero is taken and the caller's sums stay finite.
hxVec2 NormalizedOrZero(const hxVec2& v) {
    float lenSqr = v * v;
    if (lenSqr == 0.0f) {
        return v;
    }
    return v * hxMath::InvSqrt(lenSqr);
}

// The squared length times its inverse root is the length: (3, 4) gives 25 * 0.2 = 5.
float LengthOf(const hxVec2& v) {
    float lenSqr = v * v;
    return lenSqr * hxMath::InvSqrt(lenSqr);
}

// The point where the edge from start (value d1) to other (value d2) crosses the line;
// axial lines give their coordinate exactly.
hxVec2 CrossingPoint(const hxVec3& line, const hxVec2& start, const hxVec2& other, float d1, float d2) {
    // The callers pass values of opposite sign, so the divisor cannot be zero. With d1 = 3 and d2
    // = -1, f is 3 / 4, three quarters of the way to other.
    float f = d1 / (d1 - d2);
    hxVec2 mid;
    for (int j = 0; j < 2; j++) {
        // This shortcut relies on a unit normal, where a component of 1 leaves the other at or
        // near 0. The line (1, 0, -5) gives x = 5 with no rounding from f, so repeated cuts by the
        // same axial line agree exactly.
        if (line[j] == 1.0f) {
            mid[j] = -line.z;
        } else if (line[j] == -1.0f) {
            mid[j] = line.z;
        } else {
            mid[j] = start[j] + f * (other[j] - start[j]);
        }
    }
    return mid;
}

}  // namespace

void hxWinding2D::GetBounds(hxVec2 bounds[2]) const {
    // With no points the bounds come out inside out, low above high, so taking a minimum and
    // maximum with real points afterwards still works.
    if (numPoints == 0) {
        bounds[0].Set(hxMath::INFINITE, hxMath::INFINITE);
        bounds[1].Set(-hxMath::INFINITE, -hxMath::INFINITE);
        return;
    }
    bounds[0] = bounds[1] = p[0];
    for (int i = 1; i < numPoints; i++) {
        for (int j = 0; j < 2; j++) {
            // Both bounds start at the same point, so a value can never be below the low and above
            // the high one, and the else loses nothing.
            if (p[i][j] < bounds[0][j]) {
                bounds[0][j] = p[i][j];
            } else if (p[i][j] > bounds[1][j]) {
                bounds[1][j] = p[i][j];
            }
        }
    }
}

// This is the mean of the corner points, not the centre of the area: extra points along one edge
// pull it towards that edge.
hxVec2 hxWinding2D::GetCenter() const {
    // An empty winding has no centre; the origin keeps the answer finite.
    if (numPoints == 0) {
        return hxVec2(0.0f, 0.0f);
    }
    hxVec2 center(0.0f, 0.0f);
    for (int i = 0; i < numPoints; i++) {
        center += p[i];
    }
    return center * (1.0f / numPoints);
}

// Sums a fan of triangles around p[0]; fewer than three points give 0. The result is signed: (0,
// 0), (0, 1), (1, 1), (1, 0) gives -1, and the same points reversed give 1.
float hxWinding2D::GetArea() const {
    float total = 0.0f;
    for (int i = 2; i < numPoints; i++) {
        hxVec2 d1 = p[i - 1] - p[0];
        hxVec2 d2 = p[i] - p[0];
        total += d1.x * d2.y - d1.y * d2.x;
    }
    return total * 0.5f;
}

// Testing the corners is enough, since the farthest point of a polygon from any centre is a
// corner. Squares are compared so that a single root is taken at the end.
float hxWinding2D::GetRadius(const hxVec2& center) const {
    float radiusSqr = 0.0f;
    for (int i = 0; i < numPoints; i++) {
        hxVec2 d = p[i] - center;
        float r = d * d;
        if (r > radiusSqr) {
            radiusSqr = r;
        }
    }
    return hxMath::Sqrt(radiusSqr);
}

// Tiny means fewer than three edges longer than 0.2. A sliver 10 long with ends of 0.1 has only
// two such edges and counts as tiny, as does any winding of fewer than three points.
bool hxWinding2D::IsTiny() const {
    constexpr float EDGE_LENGTH = 0.2f;
    int edges = 0;
    for (int i = 0; i < numPoints; i++) {
        if (LengthOf(p[(i + 1) % numPoints] - p[i]) > EDGE_LENGTH) {
            if (++edges == 3) {
                return false;
            }
        }
    }
    return true;
}

// One corner on or beyond the limit is enough, and the limit itself already counts as outside. An
// empty winding is not outside.
bool hxWinding2D::IsOutsideWorld() const {
    constexpr float MAX_WORLD_COORD = 131072.0f;
    for (int i = 0; i < numPoints; i++) {
        for (int j = 0; j < 2; j++) {
            if (p[i][j] <= -MAX_WORLD_COORD || p[i][j] >= MAX_WORLD_COORD) {
                return true;
            }
        }
    }
    return false;
}

void hxWinding2D::Print() const {
    for (int i = 0; i < numPoints; i++) {
        hxLib::commonService->Printf("(%5.1f, %5.1f)\n", p[i].x, p[i].y);
    }
}

// The caller owns the new winding and must delete it.
hxWinding2D* hxWinding2D::Copy() const {
    hxWinding2D* w = new hxWinding2D;
    w->numPoints = numPoints;
    for (int i = 0; i < numPoints; i++) {
        w->p[i] = p[i];
    }
    return w;
}

// Turning the order round swaps the two sides of every edge, so PointInside and the sign of
// GetArea change their meaning for the result. The caller owns it.
hxWinding2D* hxWinding2D::Reversed() const {
    hxWinding2D* w = new hxWinding2D;
    w->numPoints = numPoints;
    for (int i = 0; i < numPoints; i++) {
        w->p[numPoints - 1 - i] = p[i];
    }
    return w;
}

float hxWinding2D::PlaneDistance(const hxVec3& line) const {
    return hxPointsPlaneDistance(numPoints, [&](int i) { return hxLineValue(line, p[i]); });
}

int hxWinding2D::PlaneSide(const hxVec3& line, float epsilon) const {
    return hxPointsPlaneSide(numPoints, epsilon, [&](int i) { return hxLineValue(line, p[i]); });
}

// Fills numPoints + 1 entries (the last repeats the first) and returns numPoints.
int hxWinding2D::Classify(const hxVec3& line, float epsilon, float dists[], unsigned char sides[],
                          int counts[3]) const {
    counts[0] = counts[1] = counts[2] = 0;
    for (int i = 0; i < numPoints; i++) {
        float d = hxLineValue(line, p[i]);
        dists[i] = d;
        // Both comparisons are strict, so a value of exactly epsilon or -epsilon still counts as
        // on the line.
        if (d > epsilon) {
            sides[i] = PLANESIDE_FRONT;
        } else if (d < -epsilon) {
            sides[i] = PLANESIDE_BACK;
        } else {
            sides[i] = PLANESIDE_ON;
        }
        // The side value is used as an index, so the three side constants must stay within 0 to 2.
        counts[sides[i]]++;
    }
    // The repeated first entry lets the cutting loops read sides[i + 1] for the closing edge
    // without wrapping. An empty winding has no first entry to repeat, so it gets fixed values.
    dists[numPoints] = numPoints > 0 ? dists[0] : 0.0f;
    sides[numPoints] = numPoints > 0 ? sides[0] : static_cast<unsigned char>(PLANESIDE_ON);
    return numPoints;
}

// Keeps the part in front of the line. False means nothing is left and the winding is now empty;
// true means points remain, whether or not any were cut off.
bool hxWinding2D::ClipSelf(const hxVec3& line, float epsilon, bool keepOn) {
    float dists[MAX_POINTS_ON_2D_WINDING + 1];
    unsigned char sides[MAX_POINTS_ON_2D_WINDING + 1];
    int counts[3];
    Classify(line, epsilon, dists, sides, counts);

    // This has to come before the test for front points, which would otherwise empty a winding
    // that lies wholly on the line.
    if (keepOn && !counts[PLANESIDE_FRONT] && !counts[PLANESIDE_BACK]) {
        return true;
    }
    if (!counts[PLANESIDE_FRONT]) {
        numPoints = 0;
        return false;
    }
    if (!counts[PLANESIDE_BACK]) {
        return true;
    }

    int maxpts = numPoints + 4;
    // The result is built aside, so the early returns in the loop leave the winding as it was.
    // maxpts never exceeds the size of this array.
    hxVec2 newPoints[MAX_WORK_POINTS];
    int newNumPoints = 0;
    for (int i = 0; i < numPoints; i++) {
        const hxVec2& p1 = p[i];
        // Only a point that is emitted counts against the room; a dropped back point does not.
        if (sides[i] != PLANESIDE_BACK && newNumPoints + 1 > maxpts) {
            return true;
        }
        if (sides[i] == PLANESIDE_ON) {
            newPoints[newNumPoints++] = p1;
            continue;
        }
        if (sides[i] == PLANESIDE_FRONT) {
            newPoints[newNumPoints++] = p1;
        }
        // Only a step straight from front to back or back to front needs a new point. If the next
        // point is on the line, it is emitted on its own turn and serves as the corner.
        if (sides[i + 1] == PLANESIDE_ON || sides[i + 1] == sides[i]) {
            continue;
        }
        if (newNumPoints + 1 > maxpts) {
            return true;
        }
        const hxVec2& p2 = p[(i + 1) % numPoints];
        // Cutting (0, 0), (0, 4), (4, 4), (4, 0) by the line (1, 0, -1) gives the values -1, -1,
        // 3, 3. The second edge adds (1, 4), the next two points are kept, and the closing edge
        // adds (1, 0).
        newPoints[newNumPoints++] = CrossingPoint(line, p1, p2, dists[i], dists[i + 1]);
    }

    // One point short of the capacity, as the winding has always been clipped.
    if (newNumPoints > MAX_POINTS_ON_2D_WINDING - 1) {
        return true;
    }
    numPoints = newNumPoints;
    for (int i = 0; i < newNumPoints; i++) {
        p[i] = newPoints[i];
    }
    return true;
}

// Both results are new windings that the caller must delete; the side that has no part is null.
// This winding itself is not changed.
int hxWinding2D::Split(const hxVec3& line, float epsilon, hxWinding2D** front, hxWinding2D** back) const {
    float dists[MAX_POINTS_ON_2D_WINDING + 1];
    unsigned char sides[MAX_POINTS_ON_2D_WINDING + 1];
    int counts[3];
    Classify(line, epsilon, dists, sides, counts);

    *front = *back = nullptr;
    // Because front is tested first, a winding lying wholly on the line, or an empty one, is
    // returned as back.
    if (!counts[PLANESIDE_FRONT]) {
        *back = Copy();
        return PLANESIDE_BACK;
    }
    if (!counts[PLANESIDE_BACK]) {
        *front = Copy();
        return PLANESIDE_FRONT;
    }

    // Built on the stack first: a part of a full winding can exceed the fixed capacity.
    hxVec2 frontPoints[MAX_WORK_POINTS];
    hxVec2 backPoints[MAX_WORK_POINTS];
    int numFront = 0;
    int numBack = 0;
    int maxpts = numPoints + 4;
    bool overflow = false;
    for (int i = 0; i < numPoints && !overflow; i++) {
        const hxVec2& p1 = p[i];
        // A point on the line is a corner of both parts, so it needs room in both.
        if (sides[i] == PLANESIDE_ON) {
            if (numFront >= maxpts || numBack >= maxpts) {
                overflow = true;
                break;
            }
            frontPoints[numFront++] = p1;
            backPoints[numBack++] = p1;
            continue;
        }
        if (sides[i] == PLANESIDE_FRONT) {
            if (numFront >= maxpts) {
                overflow = true;
                break;
            }
            frontPoints[numFront++] = p1;
        }
        if (sides[i] == PLANESIDE_BACK) {
            if (numBack >= maxpts) {
                overflow = true;
                break;
            }
            backPoints[numBack++] = p1;
        }
        if (sides[i + 1] == PLANESIDE_ON || sides[i + 1] == sides[i]) {
            continue;
        }
        if (numFront >= maxpts || numBack >= maxpts) {
            overflow = true;
            break;
        }
        // From the end in front, so both parts get the same point whichever way the edge runs.
        const hxVec2& p2 = p[(i + 1) % numPoints];
        hxVec2 mid = sides[i] == PLANESIDE_FRONT ? CrossingPoint(line, p1, p2, dists[i], dists[i + 1])
                                                 : CrossingPoint(line, p2, p1, dists[i + 1], dists[i]);
        frontPoints[numFront++] = mid;
        backPoints[numBack++] = mid;
    }

    // On overflow no cut is made: the whole winding is handed out as the front part. Unlike
    // ClipSelf, a part may fill the capacity completely.
    if (overflow || numFront > MAX_POINTS_ON_2D_WINDING || numBack > MAX_POINTS_ON_2D_WINDING) {
        hxLib::commonService->Printf("WARNING: hxWinding2D::Split -> MAX_POINTS_ON_2D_WINDING overflowed\n");
        *front = Copy();
        return PLANESIDE_FRONT;
    }

    // Allocated only once both parts are known to fit, so the overflow path has nothing to free.
    hxWinding2D* f = new hxWinding2D;
    hxWinding2D* b = new hxWinding2D;
    f->numPoints = numFront;
    for (int i = 0; i < numFront; i++) {
        f->p[i] = frontPoints[i];
    }
    b->numPoints = numBack;
    for (int i = 0; i < numBack; i++) {
        b->p[i] = backPoints[i];
    }
    *front = f;
    *back = b;
    return PLANESIDE_CROSS;
}

// Inside is to the right of every edge, so the points must run clockwise with y up. The normal is
// not scaled to unit length, so epsilon is a distance times the edge length: with epsilon 1, an
// edge of length 10 lets a point lie 0.1 outside.
bool hxWinding2D::PointInside(const hxVec2& point, float epsilon) const {
    for (int i = 0; i < numPoints; i++) {
        const hxVec2& p1 = p[i];
        const hxVec2& p2 = p[(i + 1) % numPoints];
        hxVec2 normal(p1.y - p2.y, p2.x - p1.x);
        if (normal * (point - p1) > epsilon) {
            return false;
        }
    }
    return true;
}

namespace {

// The first two edges whose end changes side to front or back against the line; false
// unless the points lie on both sides. The sides are kept as bit masks, one bit per point, so
// the classification has no branches and the changes of side come out in one pass of bits.
bool FindCrossingEdges(const hxWinding2D& w, const hxVec3& line, int edges[2], hxVec3 edgeLines[2]) {
    constexpr float SIDE_EPSILON = hxWinding2D::CROSSING_EPSILON;
    static_assert(MAX_POINTS_ON_2D_WINDING < 32, "one bit per point");
    const int n = w.numPoints;
    uint32_t front = 0;
    uint32_t back = 0;
    for (int i = 0; i < n; i++) {
        const float d = hxLineValue(line, w.p[i]);
        front |= static_cast<uint32_t>(d > SIDE_EPSILON) << i;
        back |= static_cast<uint32_t>(d < -SIDE_EPSILON) << i;
    }
    // Past this test there are at least two points, so last is positive and the shifts by it are
    // well defined.
    if (front == 0 || back == 0) {
        return false;
    }
    // Bit i of a turned mask is the side of point i + 1, the last point followed by the first.
    const int last = n - 1;
    const uint32_t nextFront = (front >> 1) | ((front & 1u) << last);
    const uint32_t nextBack = (back >> 1) | ((back & 1u) << last);
    // An edge counts when its end is in front or behind and its start is not on that same side.
    // For front, front, back, back, front is 0011 and back is 1100 in binary, and changes is 1010:
    // edges 1 and 3. For front, on, back, only the edge ending at the back point counts there, so
    // a corner on the line is not found twice.
    uint32_t changes = (nextFront & ~front) | (nextBack & ~back);
    int found = 0;
    // Clearing the lowest set bit each time yields the edges in rising order.
    for (; changes != 0 && found < 2; changes &= changes - 1) {
        const int i = std::countr_zero(changes);
        edges[found] = i;
        edgeLines[found] = EdgeLine(w.p[i], w.p[i == last ? 0 : i + 1]);
        found++;
    }
    // Both sides present means at least one change to each of front and back.
    return found == 2;
}

}  // namespace

// The ray is treated as a full line through start, so a scale is negative when the crossing lies
// behind it. Scales are in units of dir and are meaningful only when the result is true.
bool hxWinding2D::RayIntersection(const hxVec2& start, const hxVec2& dir, float& scale1, float& scale2,
                                  int* edgeNums) const {
    scale1 = scale2 = 0.0f;
    hxVec2 normal(-dir.y, dir.x);
    hxVec3 line(normal.x, normal.y, -(normal * start));
    int edges[2];
    hxVec3 edgeLines[2];
    if (!FindCrossingEdges(*this, line, edges, edgeLines)) {
        return false;
    }
    float* scales[2] = {&scale1, &scale2};
    for (int i = 0; i < 2; i++) {
        hxVec2 n(edgeLines[i].x, edgeLines[i].y);
        // Solving n * (start + s * dir) + z = 0 for s gives the division below. The length of n
        // cancels out, so the unscaled edge lines do. For the edge line (-2, 0, 10), start (0, 0)
        // and dir (1, 0), s is 10 / 2 = 5.
        float d = -(n * dir);
        if (d == 0.0f) {
            return false;
        }
        *scales[i] = (n * start + edgeLines[i].z) / d;
    }
    // The crossing nearer to start comes first by absolute value, and the edge numbers are swapped
    // along with the scales so that they still match.
    if (hxMath::Fabs(scale1) > hxMath::Fabs(scale2)) {
        float s = scale1;
        scale1 = scale2;
        scale2 = s;
        int e = edges[0];
        edges[0] = edges[1];
        edges[1] = e;
    }
    if (edgeNums) {
        edgeNums[0] = edges[0];
        edgeNums[1] = edges[1];
    }
    return true;
}

// The full line through the segment must cross the winding first. The segment then misses only if
// both its ends lie beyond one of the two crossed edges, so a segment wholly inside also counts as
// a hit.
bool hxWinding2D::LineIntersection(const hxVec2& start, const hxVec2& end) const {
    hxVec2 normal(start.y - end.y, end.x - start.x);
    hxVec3 line(normal.x, normal.y, -(normal * start));
    int edges[2];
    hxVec3 edgeLines[2];
    if (!FindCrossingEdges(*this, line, edges, edgeLines)) {
        return false;
    }
    // A clear sign bit means outside, so a value of +0.0, an end exactly on the edge, counts as
    // outside. For the edge from (0, 0) to (0, 4), a segment from (-3, 2) to (-1, 2) gives 12 and
    // 4 and is rejected.
    if (!std::signbit(hxLineValue(edgeLines[0], start)) && !std::signbit(hxLineValue(edgeLines[0], end))) {
        return false;
    }
    return std::signbit(hxLineValue(edgeLines[1], start)) || std::signbit(hxLineValue(edgeLines[1], end));
}

// With points running clockwise the normals face outwards and a positive d grows the winding. All
// normals are taken before any point moves, since a moved point would tilt the edges still to be
// measured.
void hxWinding2D::Expand(float d) {
    hxVec2 normals[MAX_POINTS_ON_2D_WINDING];
    for (int i = 0; i < numPoints; i++) {
        const hxVec2& p1 = p[i];
        const hxVec2& p2 = p[(i + 1) % numPoints];
        normals[i] = NormalizedOrZero(hxVec2(p1.y - p2.y, p2.x - p1.x)) * d;
    }
    for (int i = 0; i < numPoints; i++) {
        // Each corner moves by the normals of the two edges that meet there. At a square's corner
        // (0, 0) with d = 1, these are (-1, 0) and (0, -1), and the corner goes to (-1, -1).
        p[i] += normals[i] + normals[(i + numPoints - 1) % numPoints];
    }
}

// A bevel is due where the outline turns past an axis direction, seen as a change of sign in one
// component of the normals. Normals (-0.7, 0.7) and (0.7, 0.7) meeting at (0, 3) give the bevel
// (0, 1, -3), a flat top through the corner. Components of 0.1 or less are ignored, because such a
// line is already nearly axial.
bool hxWinding2D::GetAxialBevel(const hxVec3& line1, const hxVec3& line2, const hxVec2& point, hxVec3& bevel) {
    constexpr float MIN_COMPONENT = 0.1f;
    if (std::signbit(line1.x) != std::signbit(line2.x) && hxMath::Fabs(line1.x) > MIN_COMPONENT &&
        hxMath::Fabs(line2.x) > MIN_COMPONENT) {
        bevel.x = 0.0f;
        // The sign bit decides the turn above; the bevel's side is by value, so -0.0 faces +1.
        bevel.y = line1.y < 0.0f ? -1.0f : 1.0f;
        bevel.z = -(point.x * bevel.x + point.y * bevel.y);
        return true;
    }
    if (std::signbit(line1.y) != std::signbit(line2.y) && hxMath::Fabs(line1.y) > MIN_COMPONENT &&
        hxMath::Fabs(line2.y) > MIN_COMPONENT) {
        bevel.x = line1.x < 0.0f ? -1.0f : 1.0f;
        bevel.y = 0.0f;
        bevel.z = -(point.x * bevel.x + point.y * bevel.y);
        return true;
    }
    return false;
}

// Grows the outline by a box with low corner bounds[0] and high corner bounds[1], in three steps:
// collect edge lines and bevels in order, push them out, and intersect neighbours. On false the
// points are unchanged.
bool hxWinding2D::AddAxialBevels(const hxVec2 bounds[2]) {
    // One line per edge and at most one bevel per corner.
    hxVec3 lines[MAX_POINTS_ON_2D_WINDING * 2];
    int numLines = 0;
    hxVec3 bevel;
    for (int i = 0; i < numPoints; i++) {
        const hxVec2& p1 = p[i];
        const hxVec2& p2 = p[(i + 1) % numPoints];
        hxVec2 normal(p1.y - p2.y, p2.x - p1.x);
        // The normal is as long as the edge, so edges shorter than 0.1 are dropped.
        if (normal * normal < 0.01f) {
            continue;
        }
        normal = NormalizedOrZero(normal);
        hxVec3 line(normal.x, normal.y, -(normal * p1));
        // The bevel goes in between the two lines it joins, because the corners are later found
        // from neighbouring entries.
        if (numLines > 0 && GetAxialBevel(lines[numLines - 1], line, p1, bevel)) {
            lines[numLines++] = bevel;
        }
        lines[numLines++] = line;
    }
    // The corner between the last line and the first is handled here, once both are known.
    if (numLines > 0 && GetAxialBevel(lines[numLines - 1], lines[0], p[0], bevel)) {
        lines[numLines++] = bevel;
    }

    for (int i = 0; i < numLines; i++) {
        hxVec3& l = lines[i];
        // The sign of each component picks the box corner that reaches farthest against the
        // normal. With a low x of -16, the line (1, 0, -4) becomes (1, 0, -20): the edge at x = 4
        // moves to x = 20, where a box placed there just touches the old edge.
        l.z += l.x * bounds[std::signbit(l.x) ? 1 : 0].x + l.y * bounds[std::signbit(l.y) ? 1 : 0].y;
    }

    hxVec2 newPoints[MAX_POINTS_ON_2D_WINDING * 2];
    int newNumPoints = 0;
    for (int i = 0; i < numLines; i++) {
        const hxVec3& prev = lines[(i + numLines - 1) % numLines];
        const hxVec3& cur = lines[i];
        hxVec2 a(prev.x, prev.y);
        hxVec2 b(cur.x, cur.y);
        float aa = a * a;
        float ab = a * b;
        float bb = b * b;
        float det = aa * bb - ab * ab;
        // For unit normals det is the squared sine of the angle between the lines. Nearly parallel
        // neighbours have no usable crossing, so the corner between them is left out.
        if (hxMath::Fabs(det) < 0.000001f) {
            continue;
        }
        // The corner is written as a * f0 + b * f1 and must satisfy both line equations. For the
        // lines (1, 0, -3) and (0, 1, -5), f0 is 3 and f1 is 5, which gives (3, 5).
        float f0 = (ab * cur.z - bb * prev.z) / det;
        float f1 = (ab * prev.z - aa * cur.z) / det;
        newPoints[newNumPoints++] = a * f0 + b * f1;
    }

    // A corner bevel per turn can double the points; more than fit would be cut wrongly.
    if (newNumPoints > MAX_POINTS_ON_2D_WINDING) {
        hxLib::commonService->Printf("WARNING: hxWinding2D::AddAxialBevels -> MAX_POINTS_ON_2D_WINDING overflowed\n");
        return false;
    }
    numPoints = newNumPoints;
    for (int i = 0; i < newNumPoints; i++) {
        p[i] = newPoints[i];
    }
    return true;
}
