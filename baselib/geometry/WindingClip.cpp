// hxWinding split and clip by a plane: one classification of the points and one rule for the
// point made where an edge crosses, shared by the clips, the split and the fixed split.
#include "baselib/geometry/Winding.h"
#include "baselib/geometry/WindingLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <cstring>

namespace {

// Room for a fixed winding's points plus the four a convex cut can add.
constexpr int LOCAL_POINTS = MAX_POINTS_ON_WINDING + 4;

struct Classification {
    hxWindingScratch<float, LOCAL_POINTS + 1> dists;
    hxWindingScratch<int, LOCAL_POINTS + 1> sides;
    int counts[3] = {0, 0, 0};

    Classification(const hxWinding& w, const hxPlane& plane, float epsilon)
        : dists(w.GetNumPoints() + 1), sides(w.GetNumPoints() + 1) {
        int n = w.GetNumPoints();
        for (int i = 0; i < n; i++) {
            float d = plane.Distance(w[i].ToVec3());
            dists[i] = d;
            // A distance that is not a number is on the plane.
            sides[i] = plane.Side(w[i].ToVec3(), epsilon);
            counts[sides[i]]++;
        }
        // Edge i reads entries i and i + 1.
        dists[n] = n > 0 ? dists[0] : 0.0f;
        sides[n] = n > 0 ? sides[0] : PLANESIDE_ON;
    }
};

// The point where the edge from 'from' to 'to' crosses the plane; f is the fraction along it.
// On an axial plane the coordinate along the axis is the plane's own, exactly.
hxVec5 CrossingPoint(const hxVec5& from, const hxVec5& to, float f, const hxPlane& plane) {
    hxVec5 mid;
    for (int j = 0; j < 3; j++) {
        if (plane[j] == 1.0f) {
            mid[j] = -plane.d;
        } else if (plane[j] == -1.0f) {
            mid[j] = plane.d;
        } else {
            mid[j] = from[j] + f * (to[j] - from[j]);
        }
    }
    mid.s = from.s + f * (to.s - from.s);
    mid.t = from.t + f * (to.t - from.t);
    return mid;
}

}  // namespace

bool hxWinding::ClipSelf(const hxPlane& plane, float epsilon, bool keepOn) {
    Classification c(*this, plane, epsilon);
    if (keepOn && c.counts[PLANESIDE_FRONT] == 0 && c.counts[PLANESIDE_BACK] == 0) {
        return true;
    }
    if (c.counts[PLANESIDE_FRONT] == 0) {
        numPoints = 0;
        return false;
    }
    if (c.counts[PLANESIDE_BACK] == 0) {
        return true;
    }

    const int maxPoints = numPoints + 4;
    hxWindingScratch<hxVec5, LOCAL_POINTS> out(maxPoints);
    int count = 0;
    for (int i = 0; i < numPoints; i++) {
        const hxVec5& p1 = p[i];
        if (c.sides[i] == PLANESIDE_ON) {
            if (count >= maxPoints) {
                return true;
            }
            out[count++] = p1;
            continue;
        }
        if (c.sides[i] == PLANESIDE_FRONT) {
            if (count >= maxPoints) {
                return true;
            }
            out[count++] = p1;
        }
        if (c.sides[i + 1] == PLANESIDE_ON || c.sides[i + 1] == c.sides[i]) {
            continue;
        }
        if (count >= maxPoints) {
            return true;
        }
        const hxVec5& p2 = p[(i + 1) % numPoints];
        float f = c.dists[i] / (c.dists[i] - c.dists[i + 1]);
        out[count++] = CrossingPoint(p1, p2, f, plane);
    }

    if (count > allocedSize && !Reserve(count, false)) {
        return true;
    }
    std::memcpy(p, out.Data(), count * sizeof(p[0]));
    numPoints = count;
    return true;
}

hxWinding* hxWinding::Clip(const hxPlane& plane, float epsilon, bool keepOn) {
    if (ClipSelf(plane, epsilon, keepOn)) {
        return this;
    }
    delete this;
    return nullptr;
}

int hxWinding::Split(const hxPlane& plane, float epsilon, hxWinding** front, hxWinding** back) const {
    Classification c(*this, plane, epsilon);
    *front = nullptr;
    *back = nullptr;

    if (c.counts[PLANESIDE_FRONT] == 0 && c.counts[PLANESIDE_BACK] == 0) {
        // Within the plane: the side its own normal faces.
        hxPlane windingPlane;
        GetPlane(windingPlane);
        if (windingPlane.Normal() * plane.Normal() > 0.0f) {
            *front = Copy();
            return PLANESIDE_FRONT;
        }
        *back = Copy();
        return PLANESIDE_BACK;
    }
    if (c.counts[PLANESIDE_FRONT] == 0) {
        *back = Copy();
        return PLANESIDE_BACK;
    }
    if (c.counts[PLANESIDE_BACK] == 0) {
        *front = Copy();
        return PLANESIDE_FRONT;
    }

    const int maxPoints = numPoints + 4;
    hxWinding* f = new hxWinding(maxPoints);
    hxWinding* b = new hxWinding(maxPoints);
    *front = f;
    *back = b;
    auto emit = [maxPoints](hxWinding* w, const hxVec5& v) {
        if (w->numPoints >= maxPoints) {
            hxLib::commonService->FatalError("hxWinding::Split: points exceeded estimate.");
            return;
        }
        w->p[w->numPoints++] = v;
    };

    for (int i = 0; i < numPoints; i++) {
        const hxVec5& p1 = p[i];
        if (c.sides[i] == PLANESIDE_ON) {
            emit(f, p1);
            emit(b, p1);
            continue;
        }
        if (c.sides[i] == PLANESIDE_FRONT) {
            emit(f, p1);
        } else {
            emit(b, p1);
        }
        if (c.sides[i + 1] == PLANESIDE_ON || c.sides[i + 1] == c.sides[i]) {
            continue;
        }
        // Start from the end in front, so both parts get the same point whichever way the
        // edge runs in a neighbouring winding.
        const hxVec5& p2 = p[(i + 1) % numPoints];
        hxVec5 mid;
        if (c.sides[i] == PLANESIDE_FRONT) {
            mid = CrossingPoint(p1, p2, c.dists[i] / (c.dists[i] - c.dists[i + 1]), plane);
        } else {
            mid = CrossingPoint(p2, p1, c.dists[i + 1] / (c.dists[i + 1] - c.dists[i]), plane);
        }
        emit(f, mid);
        emit(b, mid);
    }
    return PLANESIDE_CROSS;
}

int hxFixedWinding::Split(hxWinding* back, const hxPlane& plane, float epsilon) {
    Classification c(*this, plane, epsilon);
    if (c.counts[PLANESIDE_BACK] == 0) {
        return c.counts[PLANESIDE_FRONT] != 0 ? PLANESIDE_FRONT : PLANESIDE_ON;
    }
    if (c.counts[PLANESIDE_FRONT] == 0) {
        return PLANESIDE_BACK;
    }

    back->SetNumPoints(0);
    hxFixedWinding out;
    // Both parts must take one more point before either is written; when one cannot, the
    // split gives up with this winding unchanged.
    auto room = [&]() { return out.Reserve(out.numPoints + 1, true) && back->EnsureAlloced(back->GetNumPoints() + 1, true); };
    auto emitBack = [&](const hxVec5& v) {
        int n = back->GetNumPoints();
        back->SetNumPoints(n + 1);
        (*back)[n] = v;
    };

    for (int i = 0; i < numPoints; i++) {
        const hxVec5& p1 = p[i];
        if (c.sides[i] == PLANESIDE_ON) {
            if (!room()) {
                return PLANESIDE_FRONT;
            }
            out.p[out.numPoints++] = p1;
            if (!room()) {
                return PLANESIDE_FRONT;
            }
            emitBack(p1);
            continue;
        }
        if (!room()) {
            return PLANESIDE_FRONT;
        }
        if (c.sides[i] == PLANESIDE_FRONT) {
            out.p[out.numPoints++] = p1;
        } else {
            emitBack(p1);
        }
        if (c.sides[i + 1] == PLANESIDE_ON || c.sides[i + 1] == c.sides[i]) {
            continue;
        }
        const hxVec5& p2 = p[(i + 1) % numPoints];
        hxVec5 mid = CrossingPoint(p1, p2, c.dists[i] / (c.dists[i] - c.dists[i + 1]), plane);
        if (!room()) {
            return PLANESIDE_FRONT;
        }
        out.p[out.numPoints++] = mid;
        if (!room()) {
            return PLANESIDE_FRONT;
        }
        emitBack(mid);
    }

    std::memcpy(p, out.p, out.numPoints * sizeof(p[0]));
    numPoints = out.numPoints;
    return PLANESIDE_CROSS;
}
