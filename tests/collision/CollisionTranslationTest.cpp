// Translation traces: the table of cases around a floor and a rail, the refused huge movement,
// content masks, rotated models, and random sweeps of a point and three trace models through a
// generated map, each checked against the brute-force sweep of every brush in double precision.
#include "tests/collision/CollisionFixture.h"

#include "baselib/math/Angles.h"

#include <cfenv>
#include <cstring>
#include <limits>
#include <random>

using namespace cmtest;

namespace {

class TranslationTest : public CollisionTest {
protected:
    hxTrace Trace(const hxVec3& start, const hxVec3& end, const hxTraceModel* trm, int mask = -1,
                  const hxMat3& trmAxis = hxMat3::IDENTITY, hxCollisionModelHandle model = nullptr,
                  const hxVec3& origin = hxVec3(0, 0, 0), const hxMat3& axis = hxMat3::IDENTITY) {
        hxTrace t;
        cm.Translation(&t, start, end, trm, trmAxis, mask, model != nullptr ? model : world, origin, axis);
        return t;
    }
    void LoadFloor() {
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(-512, -512, -16), hxVec3(512, 512, 0), SOLID);
        // A narrow rail along y, away from the floor.
        m.Box(hxVec3(1996, -64, -16), hxVec3(2004, 64, 0), SOLID);
        m.EndEntity();
        world = LoadWorld(m.Text(), "floor");
        ASSERT_NE(world, nullptr);
    }
    hxCollisionModelLocal* world = nullptr;
};

hxTraceModel Box(float half) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
    return trm;
}

// A box stood on its edge comes down across a wedge's ridge: the edges meet first, the margin
// off both faces, wherever along the box's edge the ridge lies, out to a fifth of a unit from its end.
TEST_F(TranslationTest, EdgeComesDownOntoARidge) {
    MapText m;
    m.BeginEntity();
    const float s = std::sqrt(0.5f);
    // The wedge z <= -|x|, 128 long in y, with its ridge along y at z = 0.
    m.Brush({{{-s, 0, s}, 0}, {{s, 0, s}, 0}, {{0, 1, 0}, -64}, {{0, -1, 0}, -64}, {{0, 0, -1}, -32}}, SOLID);
    m.EndEntity();
    world = LoadWorld(m.Text(), "ridge");
    ASSERT_NE(world, nullptr);
    const hxTraceModel box = Box(16);
    // Turned about x, its lowest edge runs along x, 16 * sqrt(2) below its centre.
    const hxMat3 onEdge = hxAngles(0.0f, 0.0f, 45.0f).ToMat3();
    const float drop = 16.0f * std::sqrt(2.0f);
    const float stop = drop + CM_CLIP_EPSILON / s;
    for (const float x : {0.0f, -9.0f, 15.8f}) {
        const hxTrace t = Trace(hxVec3(x, 0, 24), hxVec3(x, 0, 21), &box, -1, onEdge);
        EXPECT_EQ(t.contact.kind, CONTACT_EDGE) << x;
        EXPECT_NEAR(t.fraction, (24.0f - stop) / 3.0f, 1e-3f) << x;
        EXPECT_NEAR(t.contact.point.x, 0.0f, 1e-3f) << x;
    }
}

TEST_F(TranslationTest, BoxAgainstTheFloor) {
    LoadFloor();
    const hxTraceModel box = Box(16);
    struct Case {
        const char* what;
        hxVec3 start, end;
        float fraction;
        hxContactKind kind;
    } cases[] = {
        {"down by 20 from 10 above", hxVec3(0, 0, 26), hxVec3(0, 0, 6), (10 - 0.25f) / 20, CONTACT_TRMVERTEX},
        {"from 0.1 above into it", hxVec3(0, 0, 16.1f), hxVec3(0, 0, 6), 0.0f, CONTACT_TRMVERTEX},
        {"touching and moving away", hxVec3(0, 0, 16), hxVec3(0, 0, 40), 1.0f, CONTACT_NONE},
        {"parallel to the floor, clear of it", hxVec3(0, 0, 17), hxVec3(100, 0, 17), 1.0f, CONTACT_NONE},
        {"beside the floor", hxVec3(600, 0, 26), hxVec3(600, 0, -40), 1.0f, CONTACT_NONE},
    };
    for (const Case& c : cases) {
        const hxTrace t = Trace(c.start, c.end, &box);
        EXPECT_NEAR(t.fraction, c.fraction, 1e-5f) << c.what;
        EXPECT_EQ(t.contact.kind, c.kind) << c.what;
        EXPECT_EQ(t.endOrientation, hxMat3::IDENTITY);
        if (c.fraction == 0.0f) {
            EXPECT_EQ(t.endPosition, c.start) << c.what;
        }
        if (c.kind != CONTACT_NONE) {
            EXPECT_EQ(t.contact.normal, hxVec3(0, 0, 1)) << c.what;
            EXPECT_FLOAT_EQ(t.contact.dist, 0.0f) << c.what;
            EXPECT_EQ(t.contact.contents, CONTENTS_SOLID) << c.what;
            EXPECT_NE(t.contact.material, nullptr) << c.what;
            EXPECT_EQ(t.contact.entityNumber, 0);
        }
    }
}

TEST_F(TranslationTest, PointSweepReturnsTheIdentityAndShapeSweepItsAxis) {
    LoadFloor();
    hxTrace t = Trace(hxVec3(0, 0, 10), hxVec3(0, 0, -10), nullptr);
    EXPECT_NEAR(t.fraction, (10 - 0.25f) / 20, 1e-6f);
    EXPECT_EQ(t.endOrientation, hxMat3::IDENTITY);
    EXPECT_EQ(t.contact.kind, CONTACT_TRMVERTEX);
    const hxTraceModel box = Box(8);
    const hxMat3 turned = hxAngles(0, 30, 0).ToMat3();
    t = Trace(hxVec3(0, 0, 40), hxVec3(0, 0, 100), &box, -1, turned);
    EXPECT_EQ(t.fraction, 1.0f);
    EXPECT_EQ(t.endOrientation, turned);
    EXPECT_EQ(t.endPosition, hxVec3(0, 0, 100));
}

TEST_F(TranslationTest, BoxEdgeAcrossARailEdge) {
    LoadFloor();
    hxTraceModel box = Box(16);
    // Turned 45 degrees about x, the box leads with an edge along x that crosses the rail's top.
    box.Rotate(hxAngles(0, 0, 45).ToMat3());
    const float lowest = box.bounds[0].z;
    const hxTrace t = Trace(hxVec3(2000, 0, 10 - lowest), hxVec3(2000, 0, -10 - lowest), &box);
    EXPECT_NEAR(t.fraction, (10 - 0.25f) / 20, 1e-4f);
    EXPECT_EQ(t.contact.kind, CONTACT_EDGE);
    EXPECT_NEAR(t.contact.normal.z, 1.0f, 1e-5f);
    hxVec3 a, b;
    ASSERT_TRUE(world->GetModelEdge(t.contact.modelPart, a, b));
    EXPECT_EQ(a.z, 0.0f);
    EXPECT_EQ(b.z, 0.0f);
    EXPECT_EQ(std::fabs(a.x - 2000), 4.0f);
    bool listed = false;
    for (int i = 0; i < world->numPolygons; i++) {
        for (int j = 0; j < world->polygons[i].numEdges; j++) listed |= world->polygons[i].edges[j] == t.contact.modelPart;
    }
    EXPECT_TRUE(listed);
}

// The turned box's leading edge along x, lowered onto the rail at sideways offsets: the rail's
// top edges along y are met while the box's edge reaches across one of them, on either side and
// just inside the box's reach, and the box passes clear when both lie beyond its end.
TEST_F(TranslationTest, BoxEdgeMeetsTheRailEdgeOnlyWhereItReachesAcross) {
    LoadFloor();
    hxTraceModel box = Box(16);
    box.Rotate(hxAngles(0, 0, 45).ToMat3());
    const float lowest = box.bounds[0].z;
    const struct {
        float dx;
        bool met;
    } cases[] = {{0, true}, {16, true}, {19.5f, true}, {-19.5f, true}, {20.5f, false},
                 {-20.5f, false}, {22, false}, {-30, false}};
    for (const auto& c : cases) {
        const float x = 2000 + c.dx;
        const hxTrace t = Trace(hxVec3(x, 0, 10 - lowest), hxVec3(x, 0, -10 - lowest), &box);
        if (c.met) {
            EXPECT_NEAR(t.fraction, (10 - 0.25f) / 20, 1e-4f) << c.dx;
            EXPECT_EQ(t.contact.kind, CONTACT_EDGE) << c.dx;
            hxVec3 a, b;
            ASSERT_TRUE(world->GetModelEdge(t.contact.modelPart, a, b)) << c.dx;
            EXPECT_EQ(a.x, b.x) << c.dx;
            EXPECT_LE(std::fabs(a.x - x), 16.0f) << c.dx;
        } else {
            EXPECT_EQ(t.fraction, 1.0f) << c.dx;
        }
    }
}

TEST_F(TranslationTest, HugeMovementIsRefused) {
    LoadFloor();
    const hxTraceModel box = Box(4);
    hxTrace t = Trace(hxVec3(0, 0, 100), hxVec3(4096, 0, 100), &box);
    EXPECT_EQ(t.fraction, 1.0f);
    TestCommon().Clear();
    t = Trace(hxVec3(0, 0, 100), hxVec3(4096.01f, 0, 100), &box);
    EXPECT_EQ(t.fraction, 0.0f);
    EXPECT_EQ(t.endPosition, hxVec3(0, 0, 100));
    EXPECT_EQ(t.contact.point, hxVec3(0, 0, 100));
    EXPECT_EQ(t.contact.material, nullptr);
    EXPECT_NE(TestCommon().printed.find("hxCollisionModelManagerLocal::Translation: huge translation\n"), std::string::npos);
}

TEST_F(TranslationTest, NoModelAndNoMovement) {
    const hxTraceModel box = Box(4);
    hxTrace t;
    cm.Translation(&t, hxVec3(0, 0, 0), hxVec3(5, 0, 0), &box, hxMat3::IDENTITY, -1, nullptr, hxVec3(0, 0, 0),
                   hxMat3::IDENTITY);
    EXPECT_EQ(t.fraction, 1.0f);
    EXPECT_EQ(t.endPosition, hxVec3(5, 0, 0));
    LoadFloor();
    // Not moving is a position test: in the floor gives fraction 0 and its contents.
    t = Trace(hxVec3(0, 0, 0), hxVec3(0, 0, 0), &box);
    EXPECT_EQ(t.fraction, 0.0f);
    EXPECT_EQ(t.contact.contents, CONTENTS_SOLID);
    t = Trace(hxVec3(0, 0, 50), hxVec3(0, 0, 50), &box);
    EXPECT_EQ(t.fraction, 1.0f);
}

TEST_F(TranslationTest, ContentMaskOfSolidAndPlayerClipPassesThroughWater) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-64, -64, 0), hxVec3(64, 64, 32), WATER);
    m.Box(hxVec3(-64, -64, -64), hxVec3(64, 64, -32), SOLID);
    m.Box(hxVec3(-64, -64, 100), hxVec3(64, 64, 120), CLIP);
    m.EndEntity();
    world = LoadWorld(m.Text(), "water");
    ASSERT_NE(world, nullptr);
    const hxTraceModel box = Box(4);
    hxTrace t = Trace(hxVec3(0, 0, 60), hxVec3(0, 0, -40), &box, CONTENTS_SOLID | CONTENTS_PLAYERCLIP);
    EXPECT_EQ(t.contact.contents, CONTENTS_SOLID);
    EXPECT_NEAR(t.endPosition.z, -32 + 4 + 0.25f, 1e-3f);
    t = Trace(hxVec3(0, 0, 60), hxVec3(0, 0, -20), &box, -1);
    EXPECT_EQ(t.contact.contents, CONTENTS_WATER);
    t = Trace(hxVec3(0, 0, 60), hxVec3(0, 0, 200), &box, CONTENTS_SOLID | CONTENTS_PLAYERCLIP);
    EXPECT_EQ(t.contact.contents, CONTENTS_PLAYERCLIP);
    t = Trace(hxVec3(0, 0, 60), hxVec3(0, 0, 200), &box, CONTENTS_SOLID);
    EXPECT_EQ(t.fraction, 1.0f);
}

// ---- against the brute force ----

struct World {
    std::string text;
    std::vector<Brush> brushes;
};

// Boxes, slanted wedges and water in a 1024-unit cube, the same every run.
World GeneratedWorld(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-512, 512), size(8, 160);
    MapText m;
    World w;
    m.BeginEntity();
    for (int i = 0; i < count; i++) {
        hxVec3 mins(std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng)));
        hxVec3 maxs = mins + hxVec3(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)));
        std::vector<Plane> planes = MapText::BoxPlanes(mins, maxs);
        if (i % 4 == 3) {
            // A slanted cut through the box's centre.
            double n[3] = {std::uniform_real_distribution<double>(-1, 1)(rng), std::uniform_real_distribution<double>(-1, 1)(rng),
                           std::uniform_real_distribution<double>(0.2, 1)(rng)};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (double& v : n) v /= len;
            const hxVec3 c = (mins + maxs) * 0.5f;
            planes.push_back({{n[0], n[1], n[2]}, -(n[0] * c.x + n[1] * c.y + n[2] * c.z)});
        }
        const bool water = i % 7 == 5;
        m.Brush(planes, water ? WATER : SOLID);
        w.brushes.push_back({planes, water ? CONTENTS_WATER : CONTENTS_SOLID});
    }
    m.EndEntity();
    w.text = m.Text();
    return w;
}

// Map planes go through the text with nine digits; the oracle reads them back the same way.
std::vector<Brush> AsWritten(std::vector<Brush> brushes) {
    for (Brush& b : brushes) {
        for (Plane& p : b.planes) {
            for (double& v : p.n) v = std::strtod(MapText::Num(v).c_str(), nullptr);
            p.d = std::strtod(MapText::Num(p.d).c_str(), nullptr);
        }
    }
    return brushes;
}

TEST_F(TranslationTest, RandomSweepsMatchTheBruteForce) {
    const World gen = GeneratedWorld(7, 48);
    world = LoadWorld(gen.text, "random");
    ASSERT_NE(world, nullptr);
    const std::vector<Brush> brushes = AsWritten(gen.brushes);

    hxTraceModel box = Box(12);
    hxTraceModel cylinder;
    cylinder.SetupCylinder(hxBounds(hxVec3(-10, -10, -20), hxVec3(10, 10, 20)), 8, false);
    hxTraceModel octahedron;
    octahedron.SetupOctahedron(hxBounds(hxVec3(-14, -14, -14), hxVec3(14, 14, 14)));
    const hxTraceModel* shapes[] = {nullptr, &box, &cylinder, &octahedron};
    const char* names[] = {"point", "box", "cylinder", "octahedron"};

    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-600, 600), step(-300, 300);
    int hits = 0, tested = 0;
    for (int s = 0; s < 4; s++) {
        const hxTraceModel* trm = shapes[s];
        int done = 0;
        while (done < 2500) {
            const hxVec3 start(pos(rng), pos(rng), pos(rng));
            const hxVec3 end = start + hxVec3(step(rng), step(rng), step(rng));
            // Starts inside the margin of a brush are the table's business.
            bool clear = true;
            const Hull at = TrmHull(trm, start);
            for (const Brush& b : brushes) {
                if (SweepHulls(at, Vec3d{0, 0, 0}, BrushHull(b, ORACLE_OUTER_MARGIN)) <= 1.0) clear = false;
            }
            if (!clear) continue;
            done++;
            tested++;
            const int mask = done % 3 == 0 ? CONTENTS_SOLID : -1;
            const OracleResult r = Oracle(brushes, mask, trm, start, end);
            const hxTrace t = Trace(start, end, trm, mask);
            const float length = (end - start).Length();
            const double tol = 0.02 / length;
            SCOPED_TRACE(testing::Message() << names[s] << " " << start.ToString() << " -> " << end.ToString());
            if (r.outer > 1.0) {
                EXPECT_EQ(t.fraction, 1.0f);
            }
            if (r.touch <= 1.0) {
                EXPECT_LT(t.fraction, 1.0f);
                EXPECT_LE(t.fraction, r.touch + tol);
            }
            if (t.fraction < 1.0f) {
                hits++;
                EXPECT_GE(t.fraction, r.outer - tol);
                EXPECT_NEAR(t.contact.normal.Length(), 1.0f, 1e-3f);
                EXPECT_NE(t.contact.contents & mask, 0);
                EXPECT_LT(t.contact.normal * (end - start), 1e-3f);   // against the movement
            }
            const hxVec3 expectEnd = start + (end - start) * t.fraction;
            EXPECT_EQ(t.endPosition, expectEnd);
        }
    }
    EXPECT_EQ(tested, 10000);
    EXPECT_GT(hits, 500);   // the map is dense enough that the oracle is put to work
}

TEST_F(TranslationTest, RotatedModelMatchesTheTurnedSweep) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-8, -8, -8), hxVec3(8, 8, 8), NODRAW);
    m.EndEntity();
    m.BeginEntity("\"model\" \"crate\"\n");
    m.Box(hxVec3(-32, -48, -16), hxVec3(32, 48, 16), SOLID);
    m.Box(hxVec3(32, -16, -16), hxVec3(64, 16, 48), SOLID);
    m.EndEntity();
    LoadWorld(m.Text(), "turned");
    hxCollisionModelLocal* crate = cm.FindModel("maps/turned/crate");
    ASSERT_NE(crate, nullptr);
    const hxMat3 axis = hxAngles(20, 35, 10).ToMat3();
    const hxVec3 origin(100, -50, 30);
    const hxTraceModel box = Box(6);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-150, 150);
    int hits = 0;
    for (int i = 0; i < 300; i++) {
        const hxVec3 start = origin + hxVec3(pos(rng), pos(rng), pos(rng));
        const hxVec3 end = origin + hxVec3(pos(rng), pos(rng), pos(rng));
        const hxTrace a = Trace(start, end, &box, -1, hxMat3::IDENTITY, crate, origin, axis);
        // The same sweep in the model's own frame, with the box turned the other way.
        const hxMat3 inv = axis.Transpose();
        const hxTrace b = Trace((start - origin) * inv, (end - origin) * inv, &box, -1, inv, crate);
        EXPECT_NEAR(a.fraction, b.fraction, 1e-3f) << i;
        if (a.fraction < 1.0f && b.fraction < 1.0f && std::fabs(a.fraction - b.fraction) < 1e-4f) {
            hits++;
            EXPECT_NEAR((a.contact.normal - b.contact.normal * axis).Length(), 0.0f, 1e-3f) << i;
            EXPECT_NEAR((a.contact.point - (b.contact.point * axis + origin)).Length(), 0.0f, 0.05f) << i;
        }
    }
    EXPECT_GT(hits, 20);
}

// Two turned boxes 3.6 units apart, one moving a twentieth of a unit on a path that grazes the
// other's edge: the lines of two edges lie within the margin band along the path while the
// edges themselves are far apart, which once stopped the move at once with a contact off the
// end of the moving edge.
TEST_F(TranslationTest, AGrazingMoveFarFromAnEdgeIsFree) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxCollisionModelHandle other = cm.ModelFromTraceModel("", "crate", box, nullptr);
    ASSERT_NE(other, nullptr);
    const hxVec3 start(-359.990448f, -240.022705f, 25.5122356f);
    const hxVec3 end(-360.00943f, -239.983826f, 25.4728508f);
    const hxVec3 origin(-384.774628f, -238.129669f, 14.1038103f);
    const hxMat3 trmAxis(0.645367146f, -0.376730233f, -0.664511561f, -0.292954952f, 0.68133992f, -0.670785666f,
                         0.705463409f, 0.62757504f, 0.329349339f);
    const hxMat3 modelAxis(-0.381407887f, -0.169323862f, -0.908766985f, -0.257760435f, 0.963570595f,
                           -0.0713534132f, 0.887742996f, 0.207029417f, -0.411158413f);
    hxTrace t;
    cm.Translation(&t, start, end, &box, trmAxis, -1, other, origin, modelAxis);
    EXPECT_EQ(t.fraction, 1.0f);
    // Moved on to the other box, it is stopped short of it.
    const hxVec3 towards = (origin - start) * 0.5f;
    cm.Translation(&t, start, start + towards, &box, trmAxis, -1, other, origin, modelAxis);
    EXPECT_LT(t.fraction, 1.0f);
    EXPECT_GT(t.fraction, 0.0f);
    cm.ReleaseModel(other);
}

// A shape whose box lies far from its own origin, turned or not, meets the floor where its box
// comes over it, its origin beyond the floor's edge; the same sweeps moved clear of everything
// answer a free move to the end. Contact queries likewise.
TEST_F(TranslationTest, AShapeFarFromItsOriginMeetsWhatItsBoxReaches) {
    LoadFloor();
    hxTraceModel far;
    far.SetupBox(hxBounds(hxVec3(100, -8, -8), hxVec3(116, 8, 8)));
    struct Case {
        const char* what;
        hxMat3 axis;
        hxVec3 origin;   // beyond the floor's edge, 40 above it
    } cases[] = {
        {"along x", hxMat3::IDENTITY, hxVec3(-600, 0, 40)},
        {"turned a quarter about z", hxAngles(0, 90, 0).ToMat3(), hxVec3(0, -600, 40)},
        {"turned about z and x", hxAngles(0, 90, 30).ToMat3(), hxVec3(0, -600, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxBounds placed;
        placed.FromTransformedBounds(far.bounds, c.origin, c.axis);
        ASSERT_GT(placed[0].x, -512.0f);
        ASSERT_GT(placed[0].y, -512.0f);
        const hxVec3 down(0, 0, -40);
        hxTrace t = Trace(c.origin, c.origin + down, &far, -1, c.axis);
        EXPECT_NEAR(t.fraction, (placed[0].z - CM_CLIP_EPSILON) / 40.0f, 1e-4f);
        EXPECT_EQ(t.contact.normal, hxVec3(0, 0, 1));
        hxContactInfo contacts[8];
        const hxVec3 resting = c.origin - hxVec3(0, 0, placed[0].z - 0.1f);
        EXPECT_GT(cm.ContactsInVolume(contacts, 8, resting, hxVec3(0, 0, -1), 2.0f, &far, c.axis, -1, world,
                                      hxVec3(0, 0, 0), hxMat3::IDENTITY),
                  0);

        const hxVec3 clear = c.origin + hxVec3(0, 0, 200);
        t = Trace(clear, clear + down, &far, -1, c.axis);
        EXPECT_EQ(t.fraction, 1.0f);
        EXPECT_EQ(t.endPosition, clear + (down * 1.0f));
        EXPECT_EQ(t.endOrientation, c.axis);
        // Nothing of the hit before it: the floor's contents and material are not reported.
        EXPECT_EQ(t.contact.kind, CONTACT_NONE);
        EXPECT_EQ(t.contact.contents, 0);
        EXPECT_EQ(t.contact.material, nullptr);
        EXPECT_EQ(cm.ContactsInVolume(contacts, 8, clear, hxVec3(0, 0, -1), 2.0f, &far, c.axis, -1, world,
                                      hxVec3(0, 0, 0), hxMat3::IDENTITY),
                  0);
    }
}

// The trace model's vertex array past its count may hold anything, as a larger shape set up there
// before: a sweep or a contact query reads nothing of it, even with invalid operations trapping,
// and ends on the same floats as with zeros there. The octahedron's six vertices leave a short
// group of two.
TEST_F(TranslationTest, VerticesPastTheCountAreNeverRead) {
    LoadFloor();
    hxTraceModel clean;
    clean.SetupOctahedron(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    ASSERT_EQ(clean.numVerts % 4, 2);
    hxTraceModel stale = clean;
    const float junk = std::numeric_limits<float>::signaling_NaN();
    for (int i = stale.numVerts; i < TRACE_MAX_VERTICES; i++) stale.verts[i] = hxVec3(junk, junk, junk);
    const hxMat3 tilted = hxAngles(10.0f, 30.0f, 0.0f).ToMat3();
    struct Case {
        const char* what;
        hxVec3 start, end;
        hxMat3 axis;
    } cases[] = {
        {"down onto the floor", hxVec3(0, 0, 20), hxVec3(0, 0, 0), hxMat3::IDENTITY},
        {"tilted, down and across", hxVec3(0, 0, 30), hxVec3(40, 10, -5), tilted},
        {"clear above it", hxVec3(0, 0, 40), hxVec3(100, 0, 40), hxMat3::IDENTITY},
    };
    for (const Case& c : cases) {
        const hxTrace want = Trace(c.start, c.end, &clean, -1, c.axis);
        hxContactInfo wantContacts[8], gotContacts[8];
        const int wantCount =
            cm.ContactsInVolume(wantContacts, 8, c.start, hxVec3(0, 0, -1), 4.0f, &clean, c.axis, -1, world,
                                hxVec3(0, 0, 0), hxMat3::IDENTITY);
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_INVALID);
        const hxTrace got = Trace(c.start, c.end, &stale, -1, c.axis);
        const int gotCount = cm.ContactsInVolume(gotContacts, 8, c.start, hxVec3(0, 0, -1), 4.0f, &stale, c.axis, -1,
                                                 world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        fedisableexcept(FE_INVALID);
        EXPECT_EQ(std::memcmp(&got.fraction, &want.fraction, sizeof(float)), 0) << c.what;
        EXPECT_EQ(std::memcmp(&got.endPosition, &want.endPosition, sizeof(hxVec3)), 0) << c.what;
        EXPECT_EQ(std::memcmp(&got.contact.point, &want.contact.point, sizeof(hxVec3)), 0) << c.what;
        EXPECT_EQ(got.contact.kind, want.contact.kind) << c.what;
        ASSERT_EQ(gotCount, wantCount) << c.what;
        for (int i = 0; i < gotCount; i++) {
            EXPECT_EQ(std::memcmp(&gotContacts[i].point, &wantContacts[i].point, sizeof(hxVec3)), 0) << c.what;
        }
    }
}

// One trace model renumbered in place between queries, the same way each time: each query sweeps
// the shape it holds then, not the features its last one led with.
TEST_F(TranslationTest, ATraceModelRenumberedInPlaceSweepsAsItIsNow) {
    LoadFloor();
    const hxTraceModel box = Box(8);
    const hxTraceModel renumbered = WithVerticesRenumbered(box);
    const hxMat3 tilted = hxAngles(10.0f, 30.0f, 0.0f).ToMat3();
    struct Case {
        const char* what;
        hxVec3 start, end;
        hxMat3 axis;
    } cases[] = {
        {"down onto the floor", hxVec3(0, 0, 20), hxVec3(0, 0, 0), hxMat3::IDENTITY},
        {"tilted, down and across", hxVec3(0, 0, 30), hxVec3(40, 10, -5), tilted},
    };
    for (const Case& c : cases) {
        hxTraceModel trm = box;
        const hxTrace want = Trace(c.start, c.end, &trm, -1, c.axis);
        ASSERT_LT(want.fraction, 1.0f) << c.what;
        hxContactInfo wantContacts[8];
        const int wantCount = cm.ContactsInVolume(wantContacts, 8, want.endPosition, hxVec3(0, 0, -1), 4.0f, &trm,
                                                  c.axis, -1, world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        ASSERT_GT(wantCount, 0) << c.what;
        for (int round = 0; round < 4; round++) {
            trm = round % 2 == 0 ? renumbered : box;
            const hxTrace got = Trace(c.start, c.end, &trm, -1, c.axis);
            hxContactInfo gotContacts[8];
            const int gotCount = cm.ContactsInVolume(gotContacts, 8, want.endPosition, hxVec3(0, 0, -1), 4.0f, &trm,
                                                     c.axis, -1, world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            EXPECT_EQ(std::memcmp(&got.fraction, &want.fraction, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&got.endPosition, &want.endPosition, sizeof(hxVec3)), 0);
            EXPECT_EQ(std::memcmp(&got.contact.normal, &want.contact.normal, sizeof(hxVec3)), 0);
            // Vertices that touch at once may come in another order.
            ASSERT_EQ(gotCount, wantCount);
            for (int i = 0; i < gotCount; i++) {
                int same = 0;
                for (int j = 0; j < wantCount; j++) same += gotContacts[i].point == wantContacts[j].point ? 1 : 0;
                EXPECT_EQ(same, 1) << gotContacts[i].point.ToString();
            }
        }
    }
}

// Boxes of two sizes and one topology swept in turn, as a figure's bodies are: each sweeps and
// touches as it does after a trace model of another topology.
TEST_F(TranslationTest, BoxesOfOtherSizesInTurnSweepAsEachAlone) {
    LoadFloor();
    const hxTraceModel boxes[2] = {Box(8), Box(5)};
    const hxTraceModel other = WithVerticesRenumbered(Box(3));
    const hxMat3 tilted = hxAngles(10.0f, 30.0f, 0.0f).ToMat3();
    const hxVec3 start(0, 0, 30);
    const hxVec3 end(40, 10, -5);
    struct Result {
        hxTrace trace;
        hxContactInfo contacts[8];
        int count;
    };
    const auto sweep = [&](const hxTraceModel& box) {
        hxTraceModel trm = box;
        Result r{};
        r.trace = Trace(start, end, &trm, -1, tilted);
        r.count = cm.ContactsInVolume(r.contacts, 8, r.trace.endPosition, hxVec3(0, 0, -1), 4.0f, &trm, tilted, -1,
                                      world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        return r;
    };
    Result alone[2];
    for (int b = 0; b < 2; b++) {
        sweep(other);
        alone[b] = sweep(boxes[b]);
        ASSERT_LT(alone[b].trace.fraction, 1.0f);
        ASSERT_GT(alone[b].count, 0);
    }
    EXPECT_NE(alone[0].trace.fraction, alone[1].trace.fraction);
    for (int round = 0; round < 4; round++) {
        const int b = round % 2;
        const Result got = sweep(boxes[b]);
        const Result& want = alone[b];
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(std::memcmp(&got.trace.fraction, &want.trace.fraction, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&got.trace.endPosition, &want.trace.endPosition, sizeof(hxVec3)), 0);
        EXPECT_EQ(std::memcmp(&got.trace.contact.normal, &want.trace.contact.normal, sizeof(hxVec3)), 0);
        ASSERT_EQ(got.count, want.count);
        for (int i = 0; i < got.count; i++) {
            EXPECT_EQ(std::memcmp(&got.contacts[i].point, &want.contacts[i].point, sizeof(hxVec3)), 0);
        }
    }
}


// The topology memo matches a trace model with the same edge ends and loops only: a change of
// any edge end or any entry within a loop (the caps' five-edge loops end inside a group of four
// compared at once) is seen, and a change in a slot past a loop's length is not part of it.
TEST(TrmTopologyMemoTest, MatchesTheSameEdgeEndsAndLoopsOnly) {
    hxTraceModel cylinder;
    cylinder.SetupCylinder(hxBounds(hxVec3(-4, -4, -8), hxVec3(4, 4, 8)), 5, false);
    const int nv = cylinder.numVerts, ne = cylinder.numEdges, np = cylinder.numPolys;
    hxTrmTopologyMemo memo;
    EXPECT_FALSE(memo.Matches(&cylinder, nv, ne, np));
    memo.Keep(&cylinder, nv, ne, np);
    ASSERT_TRUE(memo.Matches(&cylinder, nv, ne, np));
    int fiveEdgeLoops = 0;
    for (int i = 0; i < np; i++) {
        const int length = cylinder.polys[i].numEdges;
        fiveEdgeLoops += length == 5 ? 1 : 0;
        for (int j = 0; j < TRACE_MAX_POLYGON_EDGES; j++) {
            hxTraceModel changed = cylinder;
            changed.polys[i].edges[j] = -changed.polys[i].edges[j] + 1;
            EXPECT_EQ(memo.Matches(&changed, nv, ne, np), j >= length) << "polygon " << i << ", slot " << j;
        }
        hxTraceModel shorter = cylinder;
        shorter.polys[i].numEdges--;
        EXPECT_FALSE(memo.Matches(&shorter, nv, ne, np)) << "polygon " << i;
    }
    EXPECT_EQ(fiveEdgeLoops, 2);
    for (int e = 1; e <= ne; e++) {
        for (int k = 0; k < 2; k++) {
            hxTraceModel changed = cylinder;
            changed.edges[e].v[k] = (changed.edges[e].v[k] + 1) % nv;
            EXPECT_FALSE(memo.Matches(&changed, nv, ne, np)) << "edge " << e << ", end " << k;
        }
    }
    EXPECT_FALSE(memo.Matches(&cylinder, nv, ne - 1, np));
}

}  // namespace
