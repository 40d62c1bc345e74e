// hxBox operations; only FromPoints needs scratch (the eigen solve of the covariance).
#include "baselib/geometry/Box.h"

#include "baselib/math/MatX.h"

#include <bit>
#include <cstdint>

// Most of the work here is projection: along a direction n, a box reaches from its centre's dot
// product by a radius, the sum of |n * axis[k]| * extents[k]. The plane and box tests compare such
// radii directly. Fitting and growing measure bounds along the rows of a candidate frame, and
// Rebuild turns those bounds back into centre, extents and axis, which holds only while the rows
// are orthonormal. The silhouette queries pick corners from BoxToPoints through a table indexed by
// the visible faces, so corner numbering and table must change together.
const hxBox hxBox::ZERO(hxVec3(0.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY);

namespace {

// Count, then six corners (unused slots 0), indexed by the 6-bit face code.
struct SilhouetteEntry {
    int count;
    int corners[6];
};

constexpr SilhouetteEntry MakeEntry(int count, int a, int b, int c, int d, int e = 0, int f = 0) {
    return SilhouetteEntry{count, {a, b, c, d, e, f}};
}

// Two bits per axis k: 1 << 2k for the low face (at -extents[k]) and 2 << 2k for the high one. One
// face gives its own four corners, two or three faces the outline of their union. Code 21 is the
// three low faces, which meet at corner 0, so its outline leaves out corner 0 and the opposite
// corner 6. Code 0 and codes with both bits of a pair keep count 0.
struct SilhouetteTable {
    SilhouetteEntry entries[64];
    constexpr SilhouetteTable() : entries{} {
        entries[1] = MakeEntry(4, 7, 4, 0, 3);
        entries[2] = MakeEntry(4, 5, 6, 2, 1);
        entries[4] = MakeEntry(4, 4, 5, 1, 0);
        entries[5] = MakeEntry(6, 3, 7, 4, 5, 1, 0);
        entries[6] = MakeEntry(6, 4, 5, 6, 2, 1, 0);
        entries[8] = MakeEntry(4, 6, 7, 3, 2);
        entries[9] = MakeEntry(6, 6, 7, 4, 0, 3, 2);
        entries[10] = MakeEntry(6, 5, 6, 7, 3, 2, 1);
        entries[16] = MakeEntry(4, 0, 1, 2, 3);
        entries[17] = MakeEntry(6, 0, 1, 2, 3, 7, 4);
        entries[18] = MakeEntry(6, 3, 2, 6, 5, 1, 0);
        entries[20] = MakeEntry(6, 1, 2, 3, 0, 4, 5);
        entries[21] = MakeEntry(6, 1, 2, 3, 7, 4, 5);
        entries[22] = MakeEntry(6, 2, 3, 0, 4, 5, 6);
        entries[24] = MakeEntry(6, 0, 1, 2, 6, 7, 3);
        entries[25] = MakeEntry(6, 0, 1, 2, 6, 7, 4);
        entries[26] = MakeEntry(6, 0, 1, 5, 6, 7, 3);
        entries[32] = MakeEntry(4, 7, 6, 5, 4);
        entries[33] = MakeEntry(6, 7, 6, 5, 4, 0, 3);
        entries[34] = MakeEntry(6, 5, 4, 7, 6, 2, 1);
        entries[36] = MakeEntry(6, 4, 7, 6, 5, 1, 0);
        entries[37] = MakeEntry(6, 3, 7, 6, 5, 1, 0);
        entries[38] = MakeEntry(6, 4, 7, 6, 2, 1, 0);
        entries[40] = MakeEntry(6, 6, 5, 4, 7, 3, 2);
        entries[41] = MakeEntry(6, 6, 5, 4, 0, 3, 2);
        entries[42] = MakeEntry(6, 5, 4, 7, 3, 2, 1);
    }
};

constexpr SilhouetteTable silhouette;

// Reads the top bit, so -0.0f counts as negative, where f < 0.0f would say otherwise.
bool SignBit(float f) { return (std::bit_cast<uint32_t>(f) >> 31) != 0; }

int CopySilhouette(int code, const hxVec3 points[8], hxVec3 silVerts[6]) {
    const SilhouetteEntry& entry = silhouette.entries[code];
    for (int i = 0; i < entry.count; i++) silVerts[i] = points[entry.corners[i]];
    return entry.count;
}

// The axis with the least signed dot with dir: the one that makes the other new axis.
int LeastDotAxis(const hxVec3& dir, const hxMat3& axis) {
    const float d0 = dir * axis[0];
    const float d1 = dir * axis[1];
    const float d2 = dir * axis[2];
    if (d1 > d0) {
        return d2 > d0 ? 0 : 2;
    }
    return d2 > d1 ? 1 : 2;
}

// An orthonormal frame with row 0 along dir and row 1 from the least-dot axis; false when
// either would be zero (dir opposite that axis), since a frame without it holds no volume.
bool MakeFrame(const hxVec3& dir, const hxMat3& from, hxMat3& frame) {
    if (dir.LengthSqr() == 0.0f) {
        return false;
    }
    const hxVec3& pick = from[LeastDotAxis(dir, from)];
    // Removes the part of pick that lies along dir. This leaves a perpendicular row only when dir
    // has unit length, so callers normalise it first.
    hxVec3 q1 = pick - dir * (pick * dir);
    q1.Normalize();
    if (q1.LengthSqr() == 0.0f) {
        return false;
    }
    frame[0] = dir;
    frame[1] = q1;
    // The factors are perpendicular unit vectors, so the product needs no Normalize and the frame
    // is right-handed.
    frame[2] = dir.Cross(q1);
    return true;
}

// The box as bounds along the rows of frame (centre projection plus projected radius).
hxBounds ProjectBox(const hxBox& box, const hxMat3& frame) {
    hxBounds b;
    for (int k = 0; k < 3; k++) {
        const float c = frame[k] * box.center;
        // Fabs makes each term reach toward the far corner whichever way the axis points. A cube
        // of half-size 1 turned 45 degrees about axis 2 gives 0.707 + 0.707 + 0 = 1.414 along the
        // frame's row 0.
        const float r = hxMath::Fabs((frame[k] * box.axis[0]) * box.extents[0]) +
                        hxMath::Fabs((frame[k] * box.axis[1]) * box.extents[1]) +
                        hxMath::Fabs((frame[k] * box.axis[2]) * box.extents[2]);
        b[0][k] = c - r;
        b[1][k] = c + r;
    }
    return b;
}

// k holds coordinates along the rows of frame, so both must come from the same frame. Multiplying
// the middle of k by frame brings it back to the coordinates the points were given in. FromPoints
// passes box.axis itself as frame.
void Rebuild(hxBox& box, const hxBounds& k, const hxMat3& frame) {
    const hxVec3 c = k.GetCenter();
    box.extents = k[1] - c;
    box.center = c * frame;
    box.axis = frame;
}

}  // namespace

// With centre 0, extents (1, 2, 3) and identity axes, t3 is (0, 2, 3) and t2 is (0, 2, -3), so
// corner 0 is (-1, -2, -3), corner 2 is (1, 2, -3) and corner 6 is (1, 2, 3). The silhouette code
// relies on corners 0 and 6 being the all-low and all-high ones.
void BoxToPoints(const hxVec3& center, const hxVec3& extents, const hxMat3& axis, hxVec3 points[8]) {
    const hxVec3 a0 = axis[0] * extents[0];
    const hxVec3 a1 = axis[1] * extents[1];
    const hxVec3 a2 = axis[2] * extents[2];
    const hxVec3 t0 = center - a0;
    const hxVec3 t1 = center + a0;
    const hxVec3 t2 = a1 - a2;
    const hxVec3 t3 = a1 + a2;
    points[0] = t0 - t3;
    points[1] = t1 - t3;
    points[2] = t1 + t2;
    points[3] = t0 + t2;
    points[4] = t0 - t2;
    points[5] = t1 - t2;
    points[6] = t1 + t3;
    points[7] = t0 + t3;
}

void hxBox::ToPoints(hxVec3 points[8]) const { BoxToPoints(center, extents, axis, points); }

// Signed: positive in front, negative behind. With the centre at 5 and a radius of 2 the result is
// 3, with the centre at -5 it is -3. These are true lengths only for a unit normal.
float hxBox::PlaneDistance(const hxPlane& plane) const {
    const hxVec3 n = plane.Normal();
    const float d1 = n * center + plane.d;
    const float d2 = hxMath::Fabs((n * axis[0]) * extents[0]) + hxMath::Fabs((n * axis[1]) * extents[1]) +
                     hxMath::Fabs((n * axis[2]) * extents[2]);
    if (d1 - d2 > 0.0f) return d1 - d2;
    if (d1 + d2 < 0.0f) return d1 + d2;
    return 0.0f;
}

// epsilon widens the crossing band: a box whose nearest corner is 0.05 in front still gives
// PLANESIDE_CROSS with an epsilon of 0.1.
int hxBox::PlaneSide(const hxPlane& plane, const float epsilon) const {
    const hxVec3 n = plane.Normal();
    const float d1 = n * center + plane.d;
    const float d2 = hxMath::Fabs((n * axis[0]) * extents[0]) + hxMath::Fabs((n * axis[1]) * extents[1]) +
                     hxMath::Fabs((n * axis[2]) * extents[2]);
    if (d1 - d2 > epsilon) return PLANESIDE_FRONT;
    if (d1 + d2 < -epsilon) return PLANESIDE_BACK;
    return PLANESIDE_CROSS;
}

// Separating-axis test over 15 directions: three axes of each box, then the nine cross products of
// one axis from each. One direction with a gap proves the boxes apart, and with none they meet.
// c[i][j] and axisdir express the other box in this one's axes, so the later tests need few new
// dot products.
bool hxBox::IntersectsBox(const hxBox& a) const {
    const hxVec3 dir = a.center - center;
    float c[3][3], ac[3][3], axisdir[3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            c[i][j] = axis[i] * a.axis[j];
            ac[i][j] = hxMath::Fabs(c[i][j]);
        }
        axisdir[i] = dir * axis[i];
    }
    const hxVec3& e = extents;
    const hxVec3& f = a.extents;
    for (int i = 0; i < 3; i++) {
        const float r = e[i] + f[0] * ac[i][0] + f[1] * ac[i][1] + f[2] * ac[i][2];
        // Strict, so contact is no gap: two cubes of half-size 1 with centres 2 apart along an
        // axis compare 2 > 2.
        if (hxMath::Fabs(axisdir[i]) > r) return false;
    }
    for (int j = 0; j < 3; j++) {
        const float r = f[j] + e[0] * ac[0][j] + e[1] * ac[1][j] + e[2] * ac[2][j];
        if (hxMath::Fabs(dir * a.axis[j]) > r) return false;
    }
    for (int i = 0; i < 3; i++) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; j++) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The centre offset along axis[i] x a.axis[j], expanded from the stored dots. When
            // those two axes are exactly parallel, the product is zero and so are d and r, and 0 >
            // 0 reports no gap.
            const float d = hxMath::Fabs(axisdir[i2] * c[i1][j] - axisdir[i1] * c[i2][j]);
            const float r = e[i1] * ac[i2][j] + e[i2] * ac[i1][j] + f[j1] * ac[i][j2] + f[j2] * ac[i][j1];
            if (d > r) return false;
        }
    }
    return true;
}

// Separating axes again, with the segment as a midpoint and a half vector: first the three box
// axes, then their cross products with the segment. A zero-length segment makes g and w zero,
// which leaves a point-in-box test.
bool hxBox::LineIntersection(const hxVec3& start, const hxVec3& end) const {
    const hxVec3 lineDir = (end - start) * 0.5f;
    const hxVec3 lineCenter = start + lineDir;
    const hxVec3 m = lineCenter - center;
    float g[3];
    for (int k = 0; k < 3; k++) {
        g[k] = hxMath::Fabs(lineDir * axis[k]);
        if (hxMath::Fabs(m * axis[k]) > g[k] + extents[k]) return false;
    }
    const hxVec3 w = lineDir.Cross(m);
    if (hxMath::Fabs(w * axis[0]) > extents[1] * g[2] + extents[2] * g[1]) return false;
    if (hxMath::Fabs(w * axis[1]) > extents[0] * g[2] + extents[2] * g[0]) return false;
    if (hxMath::Fabs(w * axis[2]) > extents[0] * g[1] + extents[1] * g[0]) return false;
    return true;
}

namespace {

// One Liang-Barsky clip step against a face plane; false when the line misses it.
bool BoxPlaneClip(const float denom, const float numer, float& scale0, float& scale1) {
    if (denom > 0.0f) {
        if (numer > denom * scale1) return false;
        if (numer > denom * scale0) scale0 = numer / denom;
        return true;
    }
    if (denom < 0.0f) {
        if (numer > denom * scale0) return false;
        if (numer > denom * scale1) scale1 = numer / denom;
        return true;
    }
    return numer <= 0.0f;
}

}  // namespace

bool hxBox::RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const {
    const hxVec3 rel = start - center;
    scale1 = -hxMath::INFINITE;
    scale2 = hxMath::INFINITE;
    for (int k = 0; k < 3; k++) {
        const float s = rel * axis[k];
        const float v = dir * axis[k];
        // The low face, then the high face with both signs flipped. For extents[k] 1, s = -5 and v
        // = 1, the first call has numer 4 and sets scale1 to 4, the second has denom -1 and numer
        // -6 and sets scale2 to 6. Scales count in lengths of dir, and a miss can leave them
        // partly clipped.
        if (!BoxPlaneClip(v, -s - extents[k], scale1, scale2)) return false;
        if (!BoxPlaneClip(-v, s - extents[k], scale1, scale2)) return false;
    }
    return true;
}

int hxBox::SilhouetteVertsAlong(const hxVec3& dir, hxVec3 silVerts[6]) const {
    hxVec3 points[8];
    ToPoints(points);
    int code = 0;
    for (int k = 0; k < 3; k++) {
        const float f = dir * axis[k];
        // A face seen edge-on adds nothing to the outline, and without this skip a zero would set
        // a bit. A dir along axis[0] gives code 1, the low face 7, 4, 0, 3; a zero dir gives no
        // corners.
        if (f == 0.0f) continue;
        code |= SignBit(f) ? (2 << (2 * k)) : (1 << (2 * k));
    }
    return CopySilhouette(code, points, silVerts);
}

int hxBox::SilhouetteVertsSeenFrom(const hxVec3& point, hxVec3 silVerts[6]) const {
    hxVec3 points[8];
    ToPoints(points);
    // Corner 0 lies on all three low faces and corner 6 on all three high ones, so two vectors
    // settle six faces. From (-5, 0, 0), a cube of half-size 1 at the origin has u = (4, -1, -1)
    // and w = (6, 1, 1), giving code 1. A point inside gives code 0 and no corners.
    const hxVec3 u = points[0] - point;
    const hxVec3 w = points[6] - point;
    int code = 0;
    for (int k = 0; k < 3; k++) {
        if (!SignBit(u * axis[k])) code |= 1 << (2 * k);
        if (SignBit(w * axis[k])) code |= 2 << (2 * k);
    }
    return CopySilhouette(code, points, silVerts);
}

void hxBox::FromPoints(const hxVec3* points, const int numPoints) {
    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < numPoints; i++) sum += points[i];
    const float invNum = 1.0f / numPoints;
    // Only the mean for now, used for the covariance. Rebuild replaces it with the middle of the
    // extremes: values 0, 0 and 3 have mean 1 but middle 1.5.
    center = sum * invNum;

    float sumXX = 0, sumXY = 0, sumXZ = 0, sumYY = 0, sumYZ = 0, sumZZ = 0;
    for (int i = 0; i < numPoints; i++) {
        const hxVec3 q = points[i] - center;
        sumXX += q.x * q.x;
        sumXY += q.x * q.y;
        sumXZ += q.x * q.z;
        sumYY += q.y * q.y;
        sumYZ += q.y * q.z;
        sumZZ += q.z * q.z;
    }
    hxMatX covariance(3, 3);
    hxVecX eigenValues(3);
    covariance[0][0] = sumXX * invNum;
    covariance[0][1] = covariance[1][0] = sumXY * invNum;
    covariance[0][2] = covariance[2][0] = sumXZ * invNum;
    covariance[1][1] = sumYY * invNum;
    covariance[1][2] = covariance[2][1] = sumYZ * invNum;
    covariance[2][2] = sumZZ * invNum;
    covariance.Eigen_SolveSymmetric(eigenValues);
    covariance.SortEigenvaluesAscending(eigenValues);
    // The eigenvectors are read from the columns of the solved matrix and become rows of axis.
    for (int k = 0; k < 3; k++) axis[k].Set(covariance[0][k], covariance[1][k], covariance[2][k]);

    hxBounds b;
    b.Clear();
    for (int i = 0; i < numPoints; i++) {
        for (int k = 0; k < 3; k++) {
            const float d = points[i] * axis[k];
            if (d < b[0][k]) b[0][k] = d;
            if (d > b[1][k]) b[1][k] = d;
        }
    }
    Rebuild(*this, b, axis);
}

// Tries two boxes, one along the present axes and one with row 0 turned toward the point, and
// keeps the smaller. A point within the present box leaves it untouched.
bool hxBox::AddPoint(const hxVec3& v) {
    if (IsCleared()) {
        extents.Zero();
        center = v;
        axis = hxMat3::IDENTITY;
        return true;
    }
    hxBounds b1;
    hxVec3 local;
    for (int k = 0; k < 3; k++) {
        const float c = center * axis[k];
        b1[0][k] = c - extents[k];
        b1[1][k] = c + extents[k];
        local[k] = v * axis[k];
    }
    if (!b1.AddPoint(local)) {
        return false;
    }

    hxVec3 q0 = v - center;
    q0.Normalize();
    hxMat3 frame;
    const hxMat3 oldAxis = axis;
    if (MakeFrame(q0, axis, frame)) {
        hxBounds b2 = ProjectBox(*this, frame);
        b2.AddPoint(hxVec3(v * frame[0], v * frame[1], v * frame[2]));
        // Equal volumes go to the turned frame. This matters for flat boxes, whose volume is 0:
        // growing a point box at the origin by (0, 3, 0) leaves axis[0] along (0, 1, 0) with
        // extents (1.5, 0, 0).
        if (!(b1.GetVolume() < b2.GetVolume())) {
            Rebuild(*this, b2, frame);
            return true;
        }
    }
    Rebuild(*this, b1, oldAxis);
    return true;
}

// Measures the union in up to four frames and keeps the least volume. Containment is settled
// first: if a adds nothing along these axes the box stays as it is, and if this box adds nothing
// along a's axes the result is a itself.
bool hxBox::AddBox(const hxBox& a) {
    if (a.IsCleared()) {
        return false;
    }
    if (IsCleared()) {
        *this = a;
        return true;
    }
    hxMat3 frames[4];
    hxBounds bounds[4];
    bool usable[4] = {true, true, false, false};

    // frame 0: this box's axes, grown by a
    frames[0] = axis;
    bounds[0] = ProjectBox(*this, axis);
    const hxBounds a0 = ProjectBox(a, axis);
    bool grew = false;
    for (int k = 0; k < 3; k++) {
        if (a0[0][k] < bounds[0][0][k]) { bounds[0][0][k] = a0[0][k]; grew = true; }
        if (a0[1][k] > bounds[0][1][k]) { bounds[0][1][k] = a0[1][k]; grew = true; }
    }
    if (!grew) {
        return false;
    }

    // frame 1: a's axes, grown by this box
    frames[1] = a.axis;
    bounds[1] = ProjectBox(a, a.axis);
    const hxBounds b1 = ProjectBox(*this, a.axis);
    grew = false;
    for (int k = 0; k < 3; k++) {
        if (b1[0][k] < bounds[1][0][k]) { bounds[1][0][k] = b1[0][k]; grew = true; }
        if (b1[1][k] > bounds[1][1][k]) { bounds[1][1][k] = b1[1][k]; grew = true; }
    }
    if (!grew) {
        *this = a;
        return true;
    }

    // frames 2 and 3: along the line of centres, second axis from either box
    hxVec3 dir = a.center - center;
    dir.Normalize();
    for (int f = 2; f < 4; f++) {
        usable[f] = MakeFrame(dir, f == 2 ? axis : a.axis, frames[f]);
        if (usable[f]) {
            bounds[f] = ProjectBox(*this, frames[f]);
            // Both projections use the same frame, so their bounds can be merged directly.
            bounds[f].AddBounds(ProjectBox(a, frames[f]));
        }
    }

    int best = 0;
    float bestVolume = hxMath::INFINITE;
    for (int f = 0; f < 4; f++) {
        if (!usable[f]) continue;
        const float volume = bounds[f].GetVolume();
        // Strict, so ties keep the earliest frame, and all-flat candidates keep this box's axes.
        // Two aligned cubes of half-size 1 with centres 0 and 4 along axis 0 span -1 to 5, giving
        // volume 24, centre 2 and extents (3, 1, 1).
        if (volume < bestVolume) {
            bestVolume = volume;
            best = f;
        }
    }
    Rebuild(*this, bounds[best], frames[best]);
    return true;
}
