// Debug drawing: shapes reduced to line, polygon and text records with an expiry time, which the
// back end draws after the view and the frame code drops with ClearDebugOlderThan.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "baselib/math/Angles.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/image/Image.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/ViewDef.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Builds debug shapes from three basic calls, DrawDebugLine, DrawDebugPolygon and DrawDebugText,
// which append records to the world's lists; the other shapes work out their geometry and go
// through these. A record's expiry is its lifetime added to the time last given to
// ClearDebugOlderThan, so that call both drops old records and sets the clock for new ones. Two
// tables are kept between calls, the arrow head's circle for all worlds and the unit sphere's
// triangles for each world. ShowSurfaceInfo uses the same text records to label what the view's
// centre line hits.
extern hxCVar r_debugArrowStep, r_debugSphereSubdivision, r_drawBoundInfo, r_showSurfaceInfo;

namespace {

// False while there is no common service, so drawing is harmless before the services are up.
// Compound shapes ask it first to save the geometry work, and the basic calls ask again.
bool DebugAllowed() { return hxLib::commonService != nullptr && hxLib::commonService->DebugDrawEnabled(); }

// White, green and blue mark rows 0, 1 and 2 in DrawDebugAxis; orange labels the corners and pink
// the edge lengths in DrawDebugBounds.
const hxVec4 WHITE(1, 1, 1, 1), GREEN(0, 1, 0, 1), BLUE(0, 0, 1, 1), ORANGE(1, 0.5f, 0, 1), PINK(0.73f, 0.4f, 0.48f, 1);

// The arrow head's circle, shared by every world: cosines and sines per step, one more at the end.
struct hxArrowTable {
    // The step in degrees that the table was built for; 0 means not built yet.
    int step = 0;
    // The number of distinct points on the circle, at most 40. The closing copy sits at this index
    // and is not counted, which is why the arrays hold 41.
    int count = 0;
    float cosines[41] = {};
    float sines[41] = {};
} arrowTable;

// A zero vector comes back as it is, so an arrow or cone of no length does not divide by zero.
hxVec3 NormalisedOrSame(hxVec3 v) {
    if (v.Length() != 0.0f) v.Normalize();
    return v;
}

// Pushes the middle of an edge out onto the unit sphere: (1, 0, 0) and (0, 0, 1) average to (0.5,
// 0, 0.5), which becomes about (0.707, 0, 0.707).
hxVec3 Midpoint(const hxVec3& a, const hxVec3& b) { return NormalisedOrSame((a + b) * 0.5f); }

// The distance with one Newton step from the classic reciprocal square-root guess.
float R_FastDistance(const hxVec3& a, const hxVec3& b) {
    const hxVec3 d = a - b;
    // The product of two vectors is the dot product, so x is the squared distance.
    const float x = d * d;
    const uint32_t bits = 0x5f3759dfu - (std::bit_cast<uint32_t>(x) >> 1);
    float r = std::bit_cast<float>(bits);
    // r approximates 1 / sqrt(x), and this step brings it within about 0.2 percent. Multiplying by
    // x then gives sqrt(x), and exactly 0 when the points coincide. Good enough for a label, not
    // for geometry.
    r = r * (1.5f - 0.5f * x * r * r);
    return x * r;
}

}  // namespace

// A record stays while its expiry is greater than the time given. After a call with 1000, a line
// drawn with lifetime 500 expires at 1500 and is dropped by a call with 1500. Lifetime 0 lasts
// until the next call whose time is not earlier. Time 0 is special and empties everything.
void hxRenderWorldLocal::ClearDebugOlderThan(int time) {
    // The lists shrink to what they keep, so a burst of debug drawing does not hold its memory
    // for the rest of the map; the dropped polygons' windings stay as spares for the next ones.
    debugLineTime = debugPolygonTime = debugTextTime = time;
    if (time == 0) {
        // Everything goes, the spares too, so no storage of the drawing so far outlives the call.
        std::vector<hxDebugLine>().swap(debugLines);
        // Swapping with an empty temporary gives the storage back, where clear() would keep the
        // capacity.
        std::vector<hxDebugText>().swap(debugTexts);
        std::vector<hxDebugPolygon>().swap(debugPolygons);
        std::vector<hxDebugWinding>().swap(spareDebugWindings);
        // The next DrawDebugSphere finds the table empty and builds it with the subdivision set at
        // that time.
        std::vector<hxVec3>().swap(debugSphereTriangles);
        return;
    }
    // Dropped polygons give their windings to the spares; the kept ones close up in order.
    size_t kept = 0;
    for (size_t i = 0; i < debugPolygons.size(); i++) {
        hxDebugPolygon& polygon = debugPolygons[i];
        if (polygon.lifeTime > time) {
            // Moves a kept polygon down over the gap. With the middle one of three expired, the
            // third moves to slot 1 and kept ends at 2. The index test avoids moving a record onto
            // itself.
            if (kept != i) debugPolygons[kept] = std::move(polygon);
            kept++;
        } else {
            spareDebugWindings.push_back(std::move(polygon.winding));
        }
    }
    // From kept onwards there are only records already moved from, so cutting off the tail loses
    // nothing.
    debugPolygons.erase(debugPolygons.begin() + static_cast<std::ptrdiff_t>(kept), debugPolygons.end());
    debugPolygons.shrink_to_fit();
    auto keep = [time](auto& list) {
        // The exact opposite of the polygons' test, so all three lists expire by one rule.
        std::erase_if(list, [time](const auto& record) { return !(record.lifeTime > time); });
        list.shrink_to_fit();
    };
    keep(debugLines);
    keep(debugTexts);
}

// The end of the path for all line shapes. The colour and points are stored in world space, and
// the lifetime is counted from debugLineTime, not from the moment of the call.
void hxRenderWorldLocal::DrawDebugLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int lifetime,
                                       bool depthTest) {
    if (!DebugAllowed()) return;
    // Capacity is 0 at the start and after a full clear; starting at 16 avoids the first few small
    // regrowths.
    if (debugLines.capacity() == 0) debugLines.reserve(16);
    debugLines.push_back(hxDebugLine{colour, start, end, depthTest, lifetime + debugLineTime});
}

// Reuses the winding of an expired polygon where there is one, so polygons redrawn every frame
// need not allocate each time.
void hxRenderWorldLocal::DrawDebugPolygon(const hxVec4& colour, const hxWinding& winding, int lifetime, bool depthTest) {
    if (!DebugAllowed()) return;
    if (debugPolygons.capacity() == 0) debugPolygons.reserve(16);
    if (spareDebugWindings.empty()) {
        debugPolygons.push_back(hxDebugPolygon{colour, hxDebugWinding(winding), depthTest, lifetime + debugPolygonTime});
        return;
    }
    // The spare's storage holds the copy when it is large enough; otherwise the copy grows it.
    debugPolygons.push_back(
        hxDebugPolygon{colour, std::move(spareDebugWindings.back()), depthTest, lifetime + debugPolygonTime});
    // The back element was moved from just above; removing it keeps a winding from being both a
    // spare and in use.
    spareDebugWindings.pop_back();
    hxDebugPolygon& record = debugPolygons.back();
    // Assigned through the base class because the source is a plain hxWinding. Until this line the
    // record still holds the spare's old points.
    static_cast<hxWinding&>(record.winding) = winding;
}

// A null text is stored as an empty one, so the record never carries a null.
void hxRenderWorldLocal::DrawDebugText(const char* text, const hxVec3& origin, float scale, const hxVec4& colour,
                                       const hxMat3& viewAxis, int align, int lifetime, bool depthTest) {
    if (!DebugAllowed()) return;
    if (debugTexts.capacity() == 0) debugTexts.reserve(16);
    debugTexts.push_back(hxDebugText{text != nullptr ? text : "", origin, scale, colour, viewAxis, align,
                                     lifetime + debugTextTime, depthTest});
}

// Draws the shaft, then a head shaped as a cone of lines around the tip, without depth test.
void hxRenderWorldLocal::DrawDebugArrow(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int size,
                                        int lifetime) {
    if (!DebugAllowed()) return;
    DrawDebugLine(colour, start, end, lifetime, false);
    const int step = r_debugArrowStep.IntegerValue();
    // Steps of 10 degrees or less draw the shaft alone. The smallest step that passes, 11, gives
    // 33 points, which fits the table's 40.
    if (step <= 10) return;
    // Rebuilt only when the variable has changed. A step of 90 gives the angles 0, 90, 180 and
    // 270; a step that does not divide 360, such as 100, leaves a shorter last side.
    if (step != arrowTable.step) {
        arrowTable.count = 0;
        for (int a = 0; a < 360 && arrowTable.count < 40; a += step) {
            const float r = static_cast<float>(a) * hxMath::PI / 180.0f;
            arrowTable.cosines[arrowTable.count] = std::cos(r);
            arrowTable.sines[arrowTable.count] = std::sin(r);
            arrowTable.count++;
        }
        // Repeats the first point after the last, so that i + 1 is valid for the last side and
        // closes the ring.
        arrowTable.cosines[arrowTable.count] = arrowTable.cosines[0];
        arrowTable.sines[arrowTable.count] = arrowTable.sines[0];
        arrowTable.step = step;
    }
    const hxVec3 forward = NormalisedOrSame(end - start);
    const float xy = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    // A horizontal vector at right angles to the arrow. A vertical arrow has no horizontal part to
    // divide by, so it takes the x axis.
    const hxVec3 left = xy == 0.0f ? hxVec3(1, 0, 0) : hxVec3(-forward.y / xy, forward.x / xy, 0.0f);
    const hxVec3 up = left.Cross(forward);
    const float fsize = static_cast<float>(size);
    // The head reaches size units back from the tip and its circle has half that as radius: size 2
    // makes a head 2 long and 2 across.
    const hxVec3 base = end - forward * fsize;
    for (int i = 0; i < arrowTable.count; i++) {
        const hxVec3 p1 = base + left * (0.5f * fsize * arrowTable.cosines[i]) + up * (0.5f * fsize * arrowTable.sines[i]);
        const hxVec3 p2 =
            base + left * (0.5f * fsize * arrowTable.cosines[i + 1]) + up * (0.5f * fsize * arrowTable.sines[i + 1]);
        DrawDebugLine(colour, p1, end, lifetime, false);
        DrawDebugLine(colour, p1, p2, lifetime, false);
    }
}

// The winding's points are local to origin and axis: each coordinate scales its row of the axis.
// Fewer than two points have no edge and draw nothing.
void hxRenderWorldLocal::DrawDebugWinding(const hxVec4& colour, const hxWinding& winding, const hxVec3& origin,
                                          const hxMat3& axis, int lifetime, bool depthTest) {
    if (!DebugAllowed() || winding.GetNumPoints() < 2) return;
    auto place = [&](int i) {
        const hxVec5& p = winding[i];
        return origin + axis[0] * p.x + axis[1] * p.y + axis[2] * p.z;
    };
    // Starting from the last point makes the first line the closing edge, so 4 points give 4
    // lines.
    hxVec3 last = place(winding.GetNumPoints() - 1);
    for (int i = 0; i < winding.GetNumPoints(); i++) {
        const hxVec3 point = place(i);
        DrawDebugLine(colour, last, point, lifetime, depthTest);
        last = point;
    }
}

void hxRenderWorldLocal::DrawDebugCircle(const hxVec4& colour, const hxVec3& origin, const hxVec3& dir, float radius,
                                         int steps, int lifetime, bool depthTest) {
    if (!DebugAllowed() || steps <= 0) return;
    hxVec3 left, up;
    // Chooses which two components go under the root. For a dir of (0, 0, 1) x and y are both 0,
    // and the other branch would divide by zero.
    if (std::fabs(dir.z) > 0.7f) {
        const float s = 1.0f / std::sqrt(dir.y * dir.y + dir.z * dir.z);
        up = hxVec3(0.0f, dir.z * s, -dir.y * s);
        left = hxVec3((dir.y * dir.y + dir.z * dir.z) * s, -dir.x * up.z, dir.x * up.y);
    } else {
        // With a unit dir, z is at most 0.7 in size here, so x * x + y * y is at least 0.51 and
        // the root cannot be zero.
        const float s = 1.0f / std::sqrt(dir.x * dir.x + dir.y * dir.y);
        left = hxVec3(-dir.y * s, dir.x * s, 0.0f);
        up = hxVec3(-dir.z * left.y, dir.z * left.x, (dir.x * dir.x + dir.y * dir.y) * s);
    }
    left *= radius;
    up *= radius;
    // Angle 0 lies on up, since the loop puts the sine on left and the cosine on up.
    hxVec3 last = origin + up;
    for (int i = 1; i <= steps; i++) {
        // i runs through steps itself, so the last point is a full turn and closes the circle: 4
        // steps stop at 90, 180, 270 and 360 degrees.
        const float a = 2.0f * hxMath::PI * static_cast<float>(i) / static_cast<float>(steps);
        const hxVec3 point = origin + left * std::sin(a) + up * std::cos(a);
        DrawDebugLine(colour, last, point, lifetime, depthTest);
        last = point;
    }
}

void hxRenderWorldLocal::DrawDebugSphere(const hxVec4& colour, const hxSphere& sphere, int lifetime, bool depthTest) {
    if (!DebugAllowed()) return;
    // The triangles are built once for a unit sphere and then only scaled and moved. A changed
    // subdivision setting shows after the table has been emptied by ClearDebugOlderThan(0).
    if (debugSphereTriangles.empty()) {
        const hxVec3 px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
        // An octahedron, four triangles above and four below. The order of corners matters to the
        // drawing loop, which leaves out the edge from third to first.
        std::vector<hxVec3> tris = {px, pz, py, py, pz, nx, nx, pz, ny, ny, pz, px,
                                    px, py, nz, py, nx, nz, nx, ny, nz, ny, px, nz};
        // Each level turns a triangle into four: a setting of 3 goes from 8 to 32 to 128. A
        // setting of 1 or less keeps the octahedron.
        for (int level = 1; level < r_debugSphereSubdivision.IntegerValue(); level++) {
            std::vector<hxVec3> finer;
            finer.reserve(tris.size() * 4);
            for (size_t t = 0; t + 2 < tris.size(); t += 3) {
                const hxVec3 &a = tris[t], &b = tris[t + 1], &c = tris[t + 2];
                const hxVec3 ab = Midpoint(a, b), ac = Midpoint(a, c), bc = Midpoint(b, c);
                // The corner at a, the corner at b, the middle one, then the corner at c. This
                // order keeps each undrawn third edge on a side that a neighbour draws.
                for (const hxVec3& p : {a, ab, ac, ab, b, bc, ac, ab, bc, ac, bc, c}) finer.push_back(p);
            }
            tris.swap(finer);
        }
        debugSphereTriangles.swap(tris);
    }
    for (size_t t = 0; t + 2 < debugSphereTriangles.size(); t += 3) {
        const hxVec3 a = sphere.origin + debugSphereTriangles[t] * sphere.radius;
        const hxVec3 b = sphere.origin + debugSphereTriangles[t + 1] * sphere.radius;
        const hxVec3 c = sphere.origin + debugSphereTriangles[t + 2] * sphere.radius;
        // Two edges per triangle are enough, because the edge from c back to a is drawn by the
        // triangle on its other side.
        DrawDebugLine(colour, a, b, lifetime, depthTest);
        DrawDebugLine(colour, b, c, lifetime, depthTest);
    }
}

void hxRenderWorldLocal::DrawDebugBounds(const hxVec4& colour, const hxBounds& bounds, const hxVec3& origin,
                                         int lifetime, bool depthTest) {
    // Bounds whose minimum x exceeds the maximum are empty and draw nothing.
    if (!DebugAllowed() || bounds[0].x > bounds[1].x) return;
    hxVec3 bottom[4], top[4];
    // Paired with ys, the corners go round the rectangle: (min, min), (max, min), (max, max),
    // (min, max). Neighbouring indices are therefore always joined by an edge.
    const float xs[4] = {bounds[0].x, bounds[1].x, bounds[1].x, bounds[0].x};
    const float ys[4] = {bounds[0].y, bounds[0].y, bounds[1].y, bounds[1].y};
    for (int i = 0; i < 4; i++) {
        bottom[i] = origin + hxVec3(xs[i], ys[i], bounds[0].z);
        top[i] = origin + hxVec3(xs[i], ys[i], bounds[1].z);
    }
    // Labels are turned to the primary view so they can be read from there; without one they lie
    // along the world axes.
    const hxMat3 facing = tr_primaryView != nullptr ? tr_primaryView->renderView.viewAxis : hxMat3::IDENTITY;
    for (int i = 0; i < 4; i++) {
        const int j = (i + 1) % 4;
        DrawDebugLine(colour, bottom[i], bottom[j], lifetime, depthTest);
        DrawDebugLine(colour, top[i], top[j], lifetime, depthTest);
        DrawDebugLine(colour, bottom[i], top[i], lifetime, depthTest);
        // The labels below take lifetime 0 and no depth test, whatever the caller chose for the
        // lines.
        if (!r_drawBoundInfo.BoolValue()) continue;
        DrawDebugText(bottom[i].ToString(2), bottom[i], 0.05f, ORANGE, facing, 1, 0, false);
        DrawDebugText(top[i].ToString(2), top[i], 0.05f, ORANGE, facing, 1, 0, false);
        // One bottom edge, one top edge and one upright per turn, so four turns label all 12 edges
        // once.
        const hxVec3* edges[3][2] = {{&bottom[i], &bottom[j]}, {&top[i], &top[j]}, {&bottom[i], &top[i]}};
        for (const auto& edge : edges) {
            char length[64];
            std::snprintf(length, sizeof(length), "%f", R_FastDistance(*edge[0], *edge[1]));
            DrawDebugText(length, (*edge[0] + *edge[1]) * 0.5f, 0.05f, PINK, facing, 1, 0, false);
        }
    }
}

// Draws flat fans that open in yaw around the axis, not a solid cone. The inner fan covers the
// inner angle on both sides, and the outer fans cover only the band from the inner to the outer
// angle.
void hxRenderWorldLocal::DrawDebugFrustumShape(const hxVec4& colour, const hxVec3& origin, const hxMat3& axis,
                                               float innerCos, float innerRadius, float outerCos, float outerRadius,
                                               float alpha, int lifetime) {
    if (!DebugAllowed()) return;
    // Turns a cosine into degrees. The ends are handled apart because acos gives no number outside
    // -1 to 1, which rounding can produce.
    auto angleOf = [](float c) {
        if (c <= -1.0f) return 180.0f;
        if (c >= 1.0f) return 0.0f;
        return std::acos(c) * 180.0f / hxMath::PI;
    };
    const float innerAngle = angleOf(innerCos), outerAngle = angleOf(outerCos);
    hxVec4 drawn = colour;
    // An alpha of 1 or more leaves the colour's own alpha in place.
    if (alpha < 1.0f) drawn.w = alpha;
    const hxAngles start = axis.ToAngles();
    // A fan is one polygon: the origin followed by steps + 1 points on the arc, hence steps + 2.
    // Only the yaw varies, so the pitch and roll of the axis are kept.
    auto fan = [&](float radius, float firstYaw, float stepYaw, int steps) {
        hxWinding w(steps + 2);
        w.SetNumPoints(steps + 2);
        w[0] = hxVec5(origin.x, origin.y, origin.z, 0.0f, 0.0f);
        for (int i = 0; i <= steps; i++) {
            hxAngles a = start;
            a.yaw = firstYaw + stepYaw * static_cast<float>(i);
            const hxVec3 p = origin + a.ToForward() * radius;
            w[i + 1] = hxVec5(p.x, p.y, p.z, 0.0f, 0.0f);
        }
        DrawDebugPolygon(drawn, w, lifetime, false);
    };
    // Five steps of a fifth each reach the full angle: a cosine of 0.5 is 60 degrees, so the yaw
    // moves by 12 at a time, once to each side.
    fan(innerRadius, start.yaw, -innerAngle * 0.2f, 5);
    fan(innerRadius, start.yaw, innerAngle * 0.2f, 5);
    // An outer angle no wider than the inner one leaves no band to fill. With 60 and 90 degrees,
    // nine steps of about 3.3 fill the 30 between them.
    if (outerRadius != 0.0f && outerAngle > innerAngle) {
        const float stepYaw = (outerAngle - innerAngle) / 9.0f;
        fan(outerRadius, start.yaw + innerAngle, stepYaw, 9);
        fan(outerRadius, start.yaw - innerAngle, -stepYaw, 9);
    }
}

void hxRenderWorldLocal::DrawDebugBox(const hxVec4& colour, const hxBox& box, int lifetime) {
    if (!DebugAllowed()) return;
    hxVec3 v[8];
    box.ToPoints(v);
    // Relies on the order of ToPoints: 0 to 3 go round one face, 4 to 7 round the opposite one,
    // with v[4 + i] across from v[i].
    for (int i = 0; i < 4; i++) {
        const int j = (i + 1) % 4;
        DrawDebugLine(colour, v[i], v[j], lifetime, false);
        DrawDebugLine(colour, v[4 + i], v[4 + j], lifetime, false);
        DrawDebugLine(colour, v[i], v[4 + i], lifetime, false);
    }
}

void hxRenderWorldLocal::DrawDebugScreenRect(const hxVec4& colour, const hxFrustum& frustum, bool showFromOrigin,
                                             int lifetime) {
    if (!DebugAllowed()) return;
    hxVec3 v[8];
    frustum.ToPoints(v);
    // A near distance of 0 leaves out the near face and the lines from the origin to it; the far
    // face and the four side edges are drawn in either case.
    if (frustum.nearDistance > 0.0f) {
        for (int i = 0; i < 4; i++) DrawDebugLine(colour, v[i], v[(i + 1) % 4], lifetime, false);
        if (showFromOrigin) {
            for (int i = 0; i < 4; i++) DrawDebugLine(colour, frustum.origin, v[i], lifetime, false);
        }
    }
    for (int i = 0; i < 4; i++) {
        DrawDebugLine(colour, v[4 + i], v[4 + (i + 1) % 4], lifetime, false);
        DrawDebugLine(colour, v[i], v[4 + i], lifetime, false);
    }
}

void hxRenderWorldLocal::DrawDebugCone(const hxVec4& colour, const hxVec3& apex, const hxVec3& dir, float radius1,
                                       float radius2, int lifetime) {
    if (!DebugAllowed()) return;
    // Unit length is wanted for the circle's axes only. The length of dir itself is the cone's
    // height, so top is computed from the unscaled vector.
    const hxVec3 axis2 = NormalisedOrSame(dir);
    const float xy = std::sqrt(axis2.x * axis2.x + axis2.y * axis2.y);
    const hxVec3 axis0 = xy == 0.0f ? hxVec3(1, 0, 0) : hxVec3(-axis2.y / xy, axis2.x / xy, 0.0f);
    const hxVec3 axis1 = -(axis0.Cross(axis2));
    const hxVec3 top = apex + dir;
    // Both rings start at angle 0, which lies on axis1, as the sine goes with axis0 and the cosine
    // with axis1.
    hxVec3 lastTop = top + axis1 * radius2;
    hxVec3 lastApex = apex + axis1 * radius1;
    // 18 steps of 20 degrees; the last, at 360, comes back to the start and closes the rings.
    for (int degrees = 20; degrees <= 360; degrees += 20) {
        const float a = static_cast<float>(degrees) * hxMath::PI / 180.0f;
        const hxVec3 d = axis0 * std::sin(a) + axis1 * std::cos(a);
        const hxVec3 pTop = top + d * radius2;
        // With no apex radius the small ring is a single point, so a step needs two lines instead
        // of three.
        if (radius1 == 0.0f) {
            DrawDebugLine(colour, lastTop, pTop, lifetime, false);
            DrawDebugLine(colour, pTop, apex, lifetime, false);
        } else {
            const hxVec3 pApex = apex + d * radius1;
            DrawDebugLine(colour, lastApex, pApex, lifetime, false);
            DrawDebugLine(colour, lastTop, pTop, lifetime, false);
            DrawDebugLine(colour, pApex, pTop, lifetime, false);
            lastApex = pApex;
        }
        lastTop = pTop;
    }
}

void hxRenderWorldLocal::DrawDebugAxis(const hxVec3& origin, const hxMat3& axis) {
    if (!DebugAllowed()) return;
    const hxVec4* colours[3] = {&WHITE, &GREEN, &BLUE};
    for (int i = 0; i < 3; i++) {
        // Each row gets an arrow both ways, 20 units long if the axis is unit length. Lifetime 0
        // means the caller draws it again each frame to keep it visible.
        DrawDebugArrow(*colours[i], origin, origin + axis[i] * 20.0f, 2, 0);
        DrawDebugArrow(*colours[i], origin, origin - axis[i] * 20.0f, 2, 0);
    }
}

// ---- the surface under the crosshair ----------------------------------------------------------

// The trace runs here, on the front end: it may build an entity's dynamic model, and the back end
// can run on its own thread while the front end changes the world.
void hxRenderWorldLocal::ShowSurfaceInfo(hxViewDef& view) {
    // Cleared before any return, so a view never keeps the result of an earlier call when the mode
    // is off or the trace misses.
    view.surfaceInfoEntity = nullptr;
    view.surfaceInfoMaterial = nullptr;
    // 0 turns the display off, 1 shows the model and material names, and anything above 1 adds a
    // line per material stage.
    const int mode = r_showSurfaceInfo.IntegerValue();
    if (mode == 0) return;
    const hxRenderViewParms& eye = view.renderView;
    const hxVec3 forward = eye.viewAxis[0];
    // Starts 16 units ahead of the eye and ends 1016 from it, so surfaces right at the eye are
    // passed over. Unlike R_ReloadSurface, the trace does not skip the player's models.
    const hxVec3 start = eye.viewOrigin + forward * 16.0f;
    const hxVec3 end = start + forward * 1000.0f;
    hxModelTraceResult hit;
    if (!TraceAllEntities(hit, start, end, 0.0f, false, false) || hit.material == nullptr) return;
    view.surfaceInfoEntity = hit.entity;
    view.surfaceInfoMaterial = hit.material;

    const hxVec3 up = eye.viewAxis[2];
    // A hit may come without an entity or a model; the material's name is then shown alone.
    if (hit.entity != nullptr && hit.entity->model != nullptr) {
        DrawDebugText(hit.entity->model->Name(), hit.point + up * 12.0f, 0.35f, hxVec4(1, 0, 0, 1), eye.viewAxis, 1, 0,
                      false);
    }
    const hxMaterial* material = hit.material;
    DrawDebugText(material->GetName(), hit.point, 0.35f, hxVec4(0, 0, 1, 1), eye.viewAxis, 1, 0, false);
    if (mode <= 1) return;
    for (int i = 0; i < material->GetNumStages(); i++) {
        const hxMaterialStage* stage = material->GetStage(i);
        char line[512];
        // A stage with a program is tested first and gets a fixed label, even if it has an image
        // too.
        if (stage->programStage != nullptr || stage->newShaderStage != nullptr) {
            std::snprintf(line, sizeof(line), "%d: newStage/newShaderStage", i);
        } else if (stage->image != nullptr) {
            const hxImage* image = stage->image;
            std::snprintf(line, sizeof(line), "%d: %s (%dx%dx%s - %d)", i, image->name.Text(), image->uploadWidth,
                          image->uploadHeight, image->FormatShortName(), image->StorageBytes());
        } else {
            std::snprintf(line, sizeof(line), "%d: %s", i, "<null image>");
        }
        // The lines go down the screen from the material's name, 12 units apart: stage 0 is 12
        // below the hit point and stage 2 is 36 below.
        DrawDebugText(line, hit.point - up * (12.0f * static_cast<float>(i + 1)), 0.3f, hxVec4(0, 1, 0, 1), eye.viewAxis,
                      1, 0, false);
    }
}
