// Rotation traces: the cutting of large angles into pieces, the end position and orientation,
// and random rotations of a point and two trace models checked against a brute force that
// turns the shape in fine steps and tests every brush for overlap in double precision.
#include "baselib/math/Angles.h"
#include "tests/collision/CollisionFixture.h"

#include <cfenv>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>

using namespace cmtest;

namespace {

class RotationTest : public CollisionTest {
protected:
    hxTrace Rotate(const hxVec3& start, const hxRotation& rotation, const hxTraceModel* trm,
                   const hxMat3& trmAxis = hxMat3::IDENTITY) {
        hxTrace t;
        cm.TraceRotation(&t, start, rotation, trm, trmAxis, -1, world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        return t;
    }
    // A floor slab 512 units across, its top at z = 0.
    void LoadFloor() {
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(-256, -256, -16), hxVec3(256, 256, 0), SOLID);
        m.EndEntity();
        world = LoadWorld(m.Text(), "floor");
    }
    hxCollisionModelLocal* world = nullptr;
};

// The shape turned by angle degrees about the rotation, as a hull in double precision.
Hull TurnedHull(const hxTraceModel* trm, const hxVec3& start, const hxVec3& origin, const hxVec3& axis, double angle) {
    const hxRotation r(origin, axis, static_cast<float>(angle));
    const hxMat3 m = r.ToMat3();
    Hull h;
    auto turn = [&](const hxVec3& p) { return D((p - origin) * m + origin); };
    if (trm == nullptr) {
        h.verts.push_back(turn(start));
        return h;
    }
    for (int i = 0; i < trm->numVerts; i++) h.verts.push_back(turn(trm->verts[i] + start));
    for (int i = 1; i <= trm->numEdges; i++) {
        h.edgeDirs.push_back(D((trm->verts[trm->edges[i].v[1]] - trm->verts[trm->edges[i].v[0]]) * m));
    }
    for (int i = 0; i < trm->numPolys; i++) h.normals.push_back(D(trm->polys[i].normal * m));
    return h;
}

// First angle, in steps of the whole angle / steps, at which the turned shape overlaps a brush.
double FirstOverlap(const std::vector<Brush>& brushes, double grow, const hxTraceModel* trm, const hxVec3& start,
                    const hxVec3& origin, const hxVec3& axis, double angle, int steps) {
    // Only brushes the turning shape can reach: within its distance of the axis plus its size.
    const hxVec3 fromOrigin = start - origin;
    const hxVec3 centre = origin + axis * (fromOrigin * axis);
    const double reach = (fromOrigin - axis * (fromOrigin * axis)).Length() + (trm != nullptr ? trm->bounds.GetRadius() : 0.0f) + 2.0;
    std::vector<Hull> hulls;
    for (const Brush& b : brushes) {
        Hull h = BrushHull(b, grow);
        double nearest = 1e30;
        for (const Vec3d& v : h.verts) nearest = std::min(nearest, (v - D(centre)).Length());
        double radius = 0;
        Vec3d mid{0, 0, 0};
        for (const Vec3d& v : h.verts) mid = mid + v * (1.0 / h.verts.size());
        for (const Vec3d& v : h.verts) radius = std::max(radius, (v - mid).Length());
        if ((mid - D(centre)).Length() - radius > reach) continue;
        hulls.push_back(h);
    }
    for (int i = 0; i <= steps; i++) {
        const double a = angle * i / steps;
        const Hull h = TurnedHull(trm, start, origin, axis, a);
        for (const Hull& b : hulls) {
            if (SweepHulls(h, Vec3d{0, 0, 0}, b) <= 1.0) return a;
        }
    }
    return 1e9;
}

TEST_F(RotationTest, PointAgainstADiagonalWallStopsHalfWay) {
    MapText m;
    m.BeginEntity();
    // A wall on the line x = y, facing the point that turns from +y towards +x.
    const double s = std::sqrt(0.5);
    m.Brush({{{-s, s, 0}, 0}, {{s, -s, 0}, -8}, {{0, 0, 1}, -64}, {{0, 0, -1}, -64}, {{s, s, 0}, -100}, {{-s, -s, 0}, 0}},
            SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "diagonal");
    ASSERT_NE(world, nullptr);
    const hxTrace t = Rotate(hxVec3(0, 50, 0), hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 90.0f), nullptr);
    // 0.25 short of the wall at a radius of 50 is a little less than 45 degrees.
    EXPECT_NEAR(t.fraction, 0.5f - (0.25f / 50.0f) * (180.0f / hxMath::PI) / 90.0f, 1e-3f);
    EXPECT_EQ(t.contact.kind, CONTACT_TRMVERTEX);
    EXPECT_NEAR(t.contact.normal.x, -s, 1e-5);
    EXPECT_EQ(t.endOrientation, hxMat3::IDENTITY);
    const float reached = 90.0f * t.fraction * hxMath::PI / 180.0f;
    EXPECT_NEAR((t.endPosition - hxVec3(50 * std::sin(reached), 50 * std::cos(reached), 0)).Length(), 0.0f, 1e-3f);
}

// A point on the axis does not move, so it never collides, even starting within the clip margin
// of a face (0.1 away, or on it); one off the axis beside the face turns into it.
TEST_F(RotationTest, PointOnTheAxisNeverCollides) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-8, -16.1f, -8), hxVec3(8, -0.1f, 8), SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "axis");
    ASSERT_NE(world, nullptr);
    struct Case {
        hxVec3 start, origin;
        float angle;
        bool hit;
    } cases[] = {
        {hxVec3(0, 0, 0), hxVec3(0, 0, 0), 90.0f, false},
        {hxVec3(0, 0, 0), hxVec3(0, 0, 0), -90.0f, false},
        {hxVec3(0.002f, 0, 0), hxVec3(0, 0, 0), 90.0f, false},
        {hxVec3(0, -0.1f, 3), hxVec3(0, -0.1f, -5), 45.0f, false},
        {hxVec3(2, 0, 0), hxVec3(0, 0, 0), 90.0f, true},
    };
    for (const Case& c : cases) {
        const hxTrace t = Rotate(c.start, hxRotation(c.origin, hxVec3(0, 0, 1), c.angle), nullptr);
        SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << " " << c.start.z << " by " << c.angle);
        if (c.hit) {
            EXPECT_LT(t.fraction, 1.0f);
        } else {
            EXPECT_EQ(t.fraction, 1.0f);
        }
    }
}

TEST_F(RotationTest, LargeAnglesAreCutIntoPieces) {
    MapText m;
    m.BeginEntity();
    // A block on the -y side: a point turning from +x reaches it after 90 degrees the positive way
    // and after 270 the negative way.
    m.Box(hxVec3(-8, -60, -8), hxVec3(8, -40, 8), SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "pieces");
    ASSERT_NE(world, nullptr);
    const hxVec3 start(50, 0, 0);
    struct Case {
        float angle;
        bool hit;
    } cases[] = {{200.0f, true}, {-200.0f, false}, {400.0f, true}, {180.0f, true}, {-180.0f, false}, {-400.0f, true}};
    for (const Case& c : cases) {
        const hxTrace t = Rotate(start, hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), c.angle), nullptr);
        if (!c.hit) {
            EXPECT_EQ(t.fraction, 1.0f) << c.angle;
            const hxRotation whole(hxVec3(0, 0, 0), hxVec3(0, 0, 1), c.angle);
            EXPECT_NEAR((t.endPosition - start * whole.ToMat3()).Length(), 0.0f, 1e-3f) << c.angle;
            continue;
        }
        ASSERT_LT(t.fraction, 1.0f) << c.angle;
        // Where the point first meets the block, measured the way the angle turns.
        const float turned = c.angle * t.fraction;
        const hxRotation at(hxVec3(0, 0, 0), hxVec3(0, 0, 1), turned);
        const hxVec3 p = start * at.ToMat3();
        // The circle of radius 50 meets the block's side face, x = 8 or x = -8 by the sense.
        EXPECT_NEAR(p.x, c.angle > 0 ? 8.25f : -8.25f, 0.01f) << c.angle;
        EXPECT_GT(p.y, -60.0f) << c.angle;
        EXPECT_LT(p.y, -40.0f) << c.angle;
    }
}

TEST_F(RotationTest, NoModelTurnsAllTheWay) {
    hxTrace t;
    const hxRotation r(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 90.0f);
    hxTraceModel box;
    box.SetupBox(4);
    cm.TraceRotation(&t, hxVec3(10, 0, 0), r, &box, hxMat3::IDENTITY, -1, nullptr, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    EXPECT_EQ(t.fraction, 1.0f);
    EXPECT_NEAR((t.endPosition - hxVec3(10, 0, 0) * r.ToMat3()).Length(), 0.0f, 1e-4f);
    EXPECT_EQ(t.endOrientation, r.ToMat3());
}

TEST_F(RotationTest, RandomRotationsMatchTheSteppedBruteForce) {
    MapText m;
    m.BeginEntity();
    std::vector<Brush> brushes;
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> pos(-150, 150), size(8, 80);
    for (int i = 0; i < 30; i++) {
        const hxVec3 mins(std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng)));
        const hxVec3 maxs = mins + hxVec3(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)));
        m.Box(mins, maxs, SOLID);
        brushes.push_back({MapText::BoxPlanes(mins, maxs), CONTENTS_SOLID});
    }
    m.EndEntity();
    world = LoadWorld(m.Text(), "spin");
    ASSERT_NE(world, nullptr);

    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-6, -6, -10), hxVec3(6, 6, 10)));
    hxTraceModel octahedron;
    octahedron.SetupOctahedron(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    const hxTraceModel* shapes[] = {nullptr, &box, &octahedron};
    std::uniform_real_distribution<float> unit(-1, 1), angleDist(-170, 170), offset(-60, 60);
    int hits = 0;
    for (const hxTraceModel* trm : shapes) {
        int done = 0;
        while (done < 80) {
            const hxVec3 start(pos(rng), pos(rng), pos(rng));
            hxVec3 axis(unit(rng), unit(rng), unit(rng));
            if (axis.Normalize() < 0.1f) continue;
            const hxVec3 origin = start + hxVec3(offset(rng), offset(rng), offset(rng));
            const float angle = angleDist(rng);
            if (FirstOverlap(brushes, ORACLE_OUTER_MARGIN, trm, start, origin, axis, 0.0, 1) < 1e9) continue;
            done++;
            const hxTrace t = Rotate(start, hxRotation(origin, axis, angle), trm);
            const float radius = ((start - origin) - axis * ((start - origin) * axis)).Length() + 20.0f;
            // Steps of at most 0.05 units along the largest arc.
            const int steps = std::max(200, static_cast<int>(radius * std::fabs(angle) * hxMath::PI / 180.0f / 0.05f));
            const double step = std::fabs(angle) / steps;
            const double touch = FirstOverlap(brushes, -0.01, trm, start, origin, axis, angle, steps);
            const double outer = FirstOverlap(brushes, ORACLE_OUTER_MARGIN, trm, start, origin, axis, angle, steps);
            const double turned = static_cast<double>(t.fraction) * angle;
            SCOPED_TRACE(testing::Message() << std::setprecision(9) << (trm ? trm->numVerts : 1) << " verts, start "
                                            << start.x << " " << start.y << " " << start.z << " origin " << origin.x
                                            << " " << origin.y << " " << origin.z << " axis " << axis.x << " " << axis.y
                                            << " " << axis.z << " angle " << angle);
            if (outer > 1e8) {
                EXPECT_EQ(t.fraction, 1.0f);
            }
            if (touch < 1e8) {
                EXPECT_LT(t.fraction, 1.0f);
                EXPECT_LE(std::fabs(turned), std::fabs(touch) + step + 1e-3);
            }
            if (t.fraction < 1.0f) {
                hits++;
                EXPECT_GE(std::fabs(turned), std::fabs(outer) - step - 1e-3);
                EXPECT_NEAR(t.contact.normal.Length(), 1.0f, 1e-3f);
            }
        }
    }
    EXPECT_GT(hits, 30);
}

// A box placed with its own axis, as a hull in double precision.
Hull PlacedBox(const hxTraceModel& box, const hxVec3& origin, const hxMat3& axis) {
    Hull h;
    for (int i = 0; i < box.numVerts; i++) h.verts.push_back(D(box.verts[i] * axis + origin));
    for (int i = 1; i <= box.numEdges; i++) {
        h.edgeDirs.push_back(D((box.verts[box.edges[i].v[1]] - box.verts[box.edges[i].v[0]]) * axis));
    }
    for (int i = 0; i < box.numPolys; i++) h.normals.push_back(D(box.polys[i].normal * axis));
    return h;
}

// Boxes tilted against each other and starting closer than the clip margin, as boxes in a pile
// lie: a turn never passes the first pose at which the two overlap. Edges whose infinite lines
// start inside the margin band were once judged to be leaving while the edges closed in.
TEST_F(RotationTest, TiltedBoxesStartingInsideTheMarginNeverPassThroughEachOther) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxCollisionModelHandle other = cm.ModelFromTraceModel("", "crate", box, nullptr);
    ASSERT_NE(other, nullptr);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1, 1);
    int tried = 0, hits = 0;
    while (tried < 600) {
        // Case 0: the model turned; 1: the trace model; 2: both.
        const int which = tried % 3;
        auto randomAxis = [&] { return hxAngles(unit(rng) * 180, unit(rng) * 180, unit(rng) * 180).ToMat3(); };
        const hxMat3 modelAxis = which != 1 ? randomAxis() : hxMat3::IDENTITY;
        const hxMat3 trmAxis = which != 0 ? randomAxis() : hxMat3::IDENTITY;
        const hxVec3 modelOrigin(unit(rng) * 100, unit(rng) * 100, unit(rng) * 100);
        const hxVec3 start = modelOrigin + hxVec3(unit(rng), unit(rng), unit(rng)) * 17.0f;
        const Hull fixed = PlacedBox(box, modelOrigin, modelAxis);
        // Apart, but within the margin.
        if (SweepHulls(PlacedBox(box, start, trmAxis), Vec3d{0, 0, 0}, fixed) <= 1.0) continue;
        hxTraceModel grown;
        grown.SetupBox(hxBounds(hxVec3(-8.3f, -8.3f, -8.3f), hxVec3(8.3f, 8.3f, 8.3f)));
        if (SweepHulls(PlacedBox(grown, start, trmAxis), Vec3d{0, 0, 0}, fixed) > 1.0) continue;
        hxVec3 axis(unit(rng), unit(rng), unit(rng));
        if (axis.Normalize() < 0.1f) continue;
        const hxRotation rotation(start + hxVec3(unit(rng), unit(rng), unit(rng)) * 4.0f, axis, unit(rng) * 60.0f);
        tried++;
        hxTrace t;
        cm.TraceRotation(&t, start, rotation, &box, trmAxis, -1, other, modelOrigin, modelAxis);
        if (t.fraction < 1.0f) hits++;
        // The first of 400 steps at which the turned box overlaps the other.
        constexpr int STEPS = 400;
        int first = STEPS + 1;
        for (int k = 1; k <= STEPS && first > STEPS; k++) {
            const hxRotation part(rotation.GetOrigin(), axis, rotation.GetAngle() * k / STEPS);
            const hxVec3 at = (start - part.GetOrigin()) * part.ToMat3() + part.GetOrigin();
            if (SweepHulls(PlacedBox(box, at, trmAxis * part.ToMat3()), Vec3d{0, 0, 0}, fixed) <= 1.0) first = k;
        }
        if (first <= STEPS) {
            SCOPED_TRACE(testing::Message() << "case " << tried << " angle " << rotation.GetAngle());
            EXPECT_LT(t.fraction, static_cast<float>(first) / STEPS);
        }
    }
    EXPECT_GT(hits, 100);
    cm.ReleaseModel(other);
}

// The end pose is the start turned by exactly the angle reached, about the caller's axis: for a
// free turn and a blocked one, against the model in place and against one turned and moved.
TEST_F(RotationTest, EndPoseIsTheStartTurnedByTheAngleReached) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-8, -60, -8), hxVec3(8, -40, 8), SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "endpose");
    ASSERT_NE(world, nullptr);
    hxTraceModel box;
    box.SetupBox(4);
    const hxMat3 tilted = hxAngles(10.0f, 20.0f, 30.0f).ToMat3();
    const hxVec3 axis = hxVec3(0.2f, -0.1f, 1.0f) * (1.0f / hxVec3(0.2f, -0.1f, 1.0f).Length());
    struct Case {
        const char* what;
        float angle;
        hxVec3 modelOrigin;
        hxMat3 modelAxis;
        bool hit;
    } cases[] = {
        {"free, model in place", 30.0f, hxVec3(0, 0, 0), hxMat3::IDENTITY, false},
        {"free, model turned", 30.0f, hxVec3(0, 0, 200), tilted, false},
        {"blocked, model in place", 120.0f, hxVec3(0, 0, 0), hxMat3::IDENTITY, true},
        {"free backwards, model turned", -45.0f, hxVec3(5, -3, 0), tilted, false},
    };
    const hxVec3 start(50, 0, 0);
    const hxVec3 origin(0, 0, 0);
    for (const Case& c : cases) {
        const hxRotation r(origin, axis, c.angle);
        hxTrace t;
        cm.TraceRotation(&t, start, r, &box, tilted, -1, world, c.modelOrigin, c.modelAxis);
        EXPECT_EQ(t.fraction < 1.0f, c.hit) << c.what;
        const hxMat3 reached = hxRotation(origin, axis, c.angle * t.fraction).ToMat3();
        EXPECT_EQ(t.endOrientation, tilted * reached) << c.what;
        EXPECT_EQ(t.endPosition, (start - origin) * reached + origin) << c.what;
    }
}

// The trace model's vertex array past its count may hold anything, as a larger shape set up there
// before: a turn reads nothing of it, even with invalid operations trapping, and ends on the same
// floats as with zeros there. The octahedron's six vertices leave a short group of two.
TEST_F(RotationTest, VerticesPastTheCountAreNeverRead) {
    LoadFloor();
    ASSERT_NE(world, nullptr);
    hxTraceModel clean;
    clean.SetupOctahedron(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    ASSERT_EQ(clean.numVerts % 4, 2);
    hxTraceModel stale = clean;
    const float junk = std::numeric_limits<float>::signaling_NaN();
    for (int i = stale.numVerts; i < TRACE_MAX_VERTICES; i++) stale.verts[i] = hxVec3(junk, junk, junk);
    struct Case {
        const char* what;
        hxVec3 start, origin;
        float angle;
    } cases[] = {
        {"swung down onto the floor", hxVec3(0, 0, 12), hxVec3(0, 0, 40), 90.0f},
        {"spun on the spot above it", hxVec3(0, 0, 20), hxVec3(0, 0, 20), 60.0f},
        {"a piece starting part of the way round", hxVec3(0, 0, 12), hxVec3(0, 0, 40), 300.0f},
    };
    for (const Case& c : cases) {
        const hxRotation r(c.origin, hxVec3(1, 0, 0), c.angle);
        const hxTrace want = Rotate(c.start, r, &clean);
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_INVALID);
        const hxTrace got = Rotate(c.start, r, &stale);
        fedisableexcept(FE_INVALID);
        EXPECT_EQ(std::memcmp(&got.fraction, &want.fraction, sizeof(float)), 0) << c.what;
        EXPECT_EQ(std::memcmp(&got.endPosition, &want.endPosition, sizeof(hxVec3)), 0) << c.what;
        EXPECT_EQ(std::memcmp(&got.contact.point, &want.contact.point, sizeof(hxVec3)), 0) << c.what;
        EXPECT_EQ(got.contact.kind, want.contact.kind) << c.what;
    }
}

// A box renumbered in place between turns, the same way each time, tips its edge onto a rail
// across it at the same angle as it did before: only its edges meet the rail.
TEST_F(RotationTest, ATraceModelRenumberedInPlaceTurnsAsItIsNow) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-64, -1, -16), hxVec3(64, 1, 0), SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "floor");
    ASSERT_NE(world, nullptr);
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    const hxTraceModel renumbered = WithVerticesRenumbered(box);
    // Turned about y through its centre 10 up, its lower edges along y reach the rail's top
    // before 45 degrees.
    const hxRotation tip(hxVec3(0, 0, 10), hxVec3(0, 1, 0), 60.0f);
    hxTraceModel trm = box;
    const hxTrace want = Rotate(hxVec3(0, 0, 10), tip, &trm);
    ASSERT_LT(want.fraction, 1.0f);
    EXPECT_EQ(want.contact.kind, CONTACT_EDGE);
    for (int round = 0; round < 4; round++) {
        trm = round % 2 == 0 ? renumbered : box;
        const hxTrace got = Rotate(hxVec3(0, 0, 10), tip, &trm);
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(std::memcmp(&got.fraction, &want.fraction, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&got.endOrientation, &want.endOrientation, sizeof(hxMat3)), 0);
        EXPECT_EQ(std::memcmp(&got.contact.normal, &want.contact.normal, sizeof(hxVec3)), 0);
    }
}

// Boxes of two sizes and one topology turned in turn, as a figure's bodies are: each tips onto
// the rail at the angle it reaches after a trace model of another topology.
TEST_F(RotationTest, BoxesOfOtherSizesInTurnTurnAsEachAlone) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-64, -1, -16), hxVec3(64, 1, 0), SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "floor");
    ASSERT_NE(world, nullptr);
    hxTraceModel boxes[2];
    boxes[0].SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    boxes[1].SetupBox(hxBounds(hxVec3(-7, -7, -9), hxVec3(7, 7, 9)));
    hxTraceModel small;
    small.SetupBox(hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)));
    const hxTraceModel other = WithVerticesRenumbered(small);
    const hxRotation tip(hxVec3(0, 0, 10), hxVec3(0, 1, 0), 60.0f);
    hxTrace alone[2];
    for (int b = 0; b < 2; b++) {
        hxTraceModel trm = other;
        Rotate(hxVec3(0, 0, 10), tip, &trm);
        trm = boxes[b];
        alone[b] = Rotate(hxVec3(0, 0, 10), tip, &trm);
        ASSERT_LT(alone[b].fraction, 1.0f);
    }
    EXPECT_NE(alone[0].fraction, alone[1].fraction);
    for (int round = 0; round < 4; round++) {
        const int b = round % 2;
        hxTraceModel trm = boxes[b];
        const hxTrace got = Rotate(hxVec3(0, 0, 10), tip, &trm);
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(std::memcmp(&got.fraction, &alone[b].fraction, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&got.endOrientation, &alone[b].endOrientation, sizeof(hxMat3)), 0);
        EXPECT_EQ(std::memcmp(&got.contact.normal, &alone[b].contact.normal, sizeof(hxVec3)), 0);
    }
}

// A box lying within the clip margin of a floor and tipped into it stops at once, on the first of
// its vertices (in their order) that turns down into the floor: a later vertex touching at the
// start as well never takes the contact, and the edges and faces tested after them find none nearer.
TEST_F(RotationTest, ABoxTippedIntoTheFloorItLiesOnStopsOnItsFirstVertexGoingDown) {
    LoadFloor();
    ASSERT_NE(world, nullptr);
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -6, -4), hxVec3(8, 6, 4)));
    const hxVec3 start(0, 0, 4.1f);
    for (const float angle : {10.0f, -10.0f, 30.0f}) {
        for (const hxVec3& axis : {hxVec3(0, 1, 0), hxVec3(1, 0, 0)}) {
            const hxRotation tip(start, axis, angle);
            const hxTrace t = Rotate(start, tip, &box);
            SCOPED_TRACE(testing::Message() << "angle " << angle << " axis " << axis.x << " " << axis.y);
            EXPECT_EQ(t.fraction, 0.0f);
            ASSERT_EQ(t.contact.kind, CONTACT_TRMVERTEX);
            // The vertices on the floor's side that a slight turn takes down, in order.
            const hxMat3 slight = hxRotation(start, axis, angle * 0.01f).ToMat3();
            int first = -1;
            for (int i = 0; i < box.numVerts && first < 0; i++) {
                if (box.verts[i].z < 0.0f && (box.verts[i] * slight).z < box.verts[i].z) first = i;
            }
            EXPECT_EQ(t.contact.trmPart, first);
            EXPECT_NEAR(t.contact.point.z, 0.1f, 1e-4f);
            EXPECT_EQ(t.endPosition, start);
        }
    }
}

}  // namespace
