// hxSurface_Patch: layouts and their fatal errors, control normals (flat and across a
// seam), Bezier evaluation against the closed form, fixed and adaptive subdivision grids
// and triangle counts, straight-line removal and the adaptive size cap.
#include "baselib/geometry/Surface_Patch.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

class TestPatch : public hxSurface_Patch {
public:
    TestPatch(int w, int h, const std::function<hxVec3(int r, int c)>& position) : hxSurface_Patch(w, h) {
        SetSize(w, h);
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                hxDrawVert& v = (*this)[r * w + c];
                v = hxDrawVert{};
                v.position = position(r, c);
                v.texCoords.Set(static_cast<float>(c), static_cast<float>(r));
            }
        }
    }
    hxDrawVert& V(int r, int c) { return (*this)[r * (IsExpanded() ? GetMaxWidth() : GetWidth()) + c]; }
};

// The test grid of the curved case: rows at y = 0, 16, 32, control x = 0, 16, 32, z = 0, 8, 0.
TestPatch Arch() {
    return TestPatch(3, 3, [](int r, int c) { return hxVec3(16.0f * c, 16.0f * r, c == 1 ? 8.0f : 0.0f); });
}

double Quadratic(double a, double b, double c, double t) { return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c; }

}  // namespace

TEST(SurfacePatch, ConstructAndSize) {
    hxSurface_Patch patch(3, 5);
    EXPECT_EQ(patch.GetWidth(), 0);
    EXPECT_EQ(patch.GetHeight(), 0);
    EXPECT_FALSE(patch.IsExpanded());
    ASSERT_EQ(patch.GetNumVertices(), 15);
    EXPECT_EQ(patch.GetVertices().NumAllocated(), 15);
    EXPECT_EQ(patch[14].position, hxVec3(0.0f, 0.0f, 0.0f));

    patch[4].position = hxVec3(1.0f, 2.0f, 3.0f);
    patch.SetSize(3, 3);
    EXPECT_EQ(patch.GetWidth(), 3);
    EXPECT_EQ(patch.GetHeight(), 3);
    ASSERT_EQ(patch.GetNumVertices(), 9);
    EXPECT_EQ(patch[4].position, hxVec3(1.0f, 2.0f, 3.0f));
    patch.SetSize(3, 5);
    EXPECT_EQ(patch.GetNumVertices(), 15);
    EXPECT_EQ(patch[4].position, hxVec3(1.0f, 2.0f, 3.0f));

    struct Case {
        int width, height;
        const char* message;
    } cases[] = {
        {0, 1, "hxSurface_Patch::SetSize: invalid patchWidth"},
        {4, 1, "hxSurface_Patch::SetSize: invalid patchWidth"},
        {-1, 1, "hxSurface_Patch::SetSize: invalid patchWidth"},
        {1, 0, "hxSurface_Patch::SetSize: invalid patchHeight"},
        {1, 6, "hxSurface_Patch::SetSize: invalid patchHeight"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(patch.SetSize(c.width, c.height), hxTestFatalError);
        EXPECT_EQ(TestCommon().errors.back(), c.message);
    }
    EXPECT_EQ(patch.GetWidth(), 3);
    EXPECT_EQ(patch.GetHeight(), 5);
}

TEST(SurfacePatch, LayoutFatalErrors) {
    hxSurface_Patch p(5, 3);
    p.SetSize(3, 3);
    TestCommon().Clear();
    EXPECT_THROW(p.Collapse(), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxSurface_Patch::Collapse: patch not expanded");
    p.Expand();
    EXPECT_THROW(p.Expand(), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxSurface_Patch::Expand: patch alread expanded");
    // Adaptive subdivision starts by expanding.
    EXPECT_THROW(p.SubdivideAdaptive(1, 1, 0, false), hxTestFatalError);
}

TEST(SurfacePatch, ExpandCollapseRoundTrip) {
    TestPatch p(5, 4, [](int r, int c) { return hxVec3(c, r, 0); });
    p.SetSize(3, 2);  // keeps the first six vertices, now rows of three
    for (int i = 0; i < 6; i++) p[i].position.Set(i % 3, i / 3, 7);
    p.Expand();
    EXPECT_EQ(p.GetNumVertices(), 20);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(p[r * 5 + c].position, hxVec3(c, r, 7));
    p.Collapse();
    EXPECT_EQ(p.GetNumVertices(), 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(p[i].position, hxVec3(i % 3, i / 3, 7));
}

TEST(SurfacePatch, FlatGridSharesOneNormal) {
    // The middle vertex lifted off the plane of the corners; up to 0.1 still counts as flat,
    // and a distance that is not a number does not.
    struct Case {
        float lift;
        bool flat;
    } cases[] = {{0.05f, true}, {0.1f, true}, {0.15f, false}, {NAN, false}};
    for (const Case& k : cases) {
        TestPatch p(3, 3, [&](int r, int c) { return hxVec3(c * 10.0f, r * 10.0f, r == 1 && c == 1 ? k.lift : 0.0f); });
        p.BuildNormals();
        int shared = 0;
        for (int i = 0; i < 9; i++) shared += p[i].normal == hxVec3(0, 0, 1);
        EXPECT_EQ(shared == 9, k.flat) << k.lift;
    }
}

TEST(SurfacePatch, SeamNormalsAreSmooth) {
    // A ring of 9 columns, the last coinciding with the first, three rows up z.
    auto ring = [](int r, int c) {
        double a = 2 * M_PI * c / 8;
        return hxVec3(static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)), 10.0f * r);
    };
    TestPatch p(9, 3, ring);
    p.BuildNormals();
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 9; c++) {
            hxVec3 radial(p.V(r, c).position.x, p.V(r, c).position.y, 0);
            radial.Normalize();
            // Every normal is radial, the seam columns included.
            EXPECT_NEAR(std::fabs(p.V(r, c).normal * radial), 1.0f, 1e-4f) << r << "," << c;
        }
        EXPECT_NEAR((p.V(r, 0).normal - p.V(r, 8).normal).Length(), 0.0f, 1e-5f);
    }
    // Moved apart beyond distance 1 the seam no longer wraps, and the seam vertex sees only
    // one side of the ring.
    TestPatch open(9, 3, [&](int r, int c) { return c == 8 ? ring(r, 8) + hxVec3(0, -2, 0) : ring(r, c); });
    open.BuildNormals();
    EXPECT_GT((open.V(1, 0).normal - p.V(1, 0).normal).Length(), 0.05f);
}

TEST(SurfacePatch, EvaluatePointMatchesBezier) {
    hxDrawVert ctrl[3][3];
    for (int k = 0; k < 3; k++) {
        for (int l = 0; l < 3; l++) {
            ctrl[k][l] = hxDrawVert{};
            ctrl[k][l].position.Set(k * 2.0f + l, l * 3.0f - k, static_cast<float>(k * k + l * l * l));
            ctrl[k][l].normal.Set(static_cast<float>(k), static_cast<float>(l), 1.0f);
            ctrl[k][l].texCoords.Set(k * 0.5f, l * 0.25f);
        }
    }
    // The eight evaluated floats at the corners and half way along the first row; the other
    // fields are left as they were.
    auto floats = [](const hxDrawVert& d) {
        return std::vector<float>{d.position.x, d.position.y, d.position.z, d.normal.x,
                                  d.normal.y,   d.normal.z,   d.texCoords.x, d.texCoords.y};
    };
    std::vector<float> half(8);
    for (int f = 0; f < 8; f++) {
        half[f] = 0.25f * floats(ctrl[0][0])[f] + 0.5f * floats(ctrl[1][0])[f] + 0.25f * floats(ctrl[2][0])[f];
    }
    struct Case {
        float u, v;
        std::vector<float> expect;
    } corners[] = {{0, 0, floats(ctrl[0][0])}, {1, 1, floats(ctrl[2][2])}, {0.5f, 0, half}};
    for (const Case& k : corners) {
        hxDrawVert out{};
        out.color[0] = 77;
        out.tangents[0].Set(5, 6, 7);
        hxSurface_Patch::EvaluatePoint(ctrl, k.u, k.v, out);
        for (int f = 0; f < 8; f++) EXPECT_NEAR(floats(out)[f], k.expect[f], 1e-6f) << k.u << "," << k.v << " " << f;
        EXPECT_EQ(out.color[0], 77);
        EXPECT_EQ(out.tangents[0], hxVec3(5, 6, 7));
    }
    hxDrawVert out{};
    for (float u : {0.1f, 0.37f, 0.8f}) {
        for (float v : {0.2f, 0.5f, 0.93f}) {
            hxSurface_Patch::EvaluatePoint(ctrl, u, v, out);
            for (int f = 0; f < 3; f++) {
                double row[3];
                for (int l = 0; l < 3; l++) row[l] = Quadratic(ctrl[0][l].position[f], ctrl[1][l].position[f], ctrl[2][l].position[f], u);
                EXPECT_NEAR(out.position[f], Quadratic(row[0], row[1], row[2], v), 1e-5);
            }
        }
    }
}

TEST(SurfacePatch, FixedSubdivisionGrids) {
    struct Case {
        int hs, vs, width, height, triangles;
    } cases[] = {{4, 4, 5, 5, 32}, {2, 2, 3, 3, 8}, {4, 1, 5, 2, 8}};
    for (const Case& c : cases) {
        TestPatch p = Arch();
        hxDrawVert ctrl[3][3];
        for (int k = 0; k < 3; k++)
            for (int l = 0; l < 3; l++) ctrl[k][l] = p[l * 3 + k];
        p.SubdivideFixed(c.hs, c.vs, false, false);
        EXPECT_EQ(p.GetWidth(), c.width);
        EXPECT_EQ(p.GetHeight(), c.height);
        EXPECT_EQ(p.GetMaxWidth(), c.width);
        EXPECT_EQ(p.GetNumVertices(), c.width * c.height);
        EXPECT_EQ(p.GetIndexes().Num(), c.triangles * 3);
        EXPECT_EQ(p.GetEdgeNumbers().Num(), c.triangles * 3);
        EXPECT_TRUE(p.IsConnected());
        for (int r = 0; r < c.height; r++) {
            for (int col = 0; col < c.width; col++) {
                hxDrawVert expect{};
                hxSurface_Patch::EvaluatePoint(ctrl, col / float(c.hs), r / float(c.vs), expect);
                EXPECT_EQ(p[r * c.width + col].position, expect.position);
            }
        }
    }
    // Two blocks side by side share their border column.
    TestPatch wide(5, 3, [](int r, int c) { return hxVec3(8.0f * c, 8.0f * r, c % 2 ? 4.0f : 0.0f); });
    wide.SubdivideFixed(2, 2, true, false);
    EXPECT_EQ(wide.GetWidth(), 5);
    EXPECT_EQ(wide.GetIndexes().Num(), 4 * 2 * 6);
    for (int i = 0; i < wide.GetNumVertices(); i++) EXPECT_NEAR(wide[i].normal.Length(), 1.0f, 1e-5f);
}

TEST(SurfacePatch, TwoByTwoTriangulation) {
    TestPatch p(2, 2, [](int r, int c) { return hxVec3(c, r, 0); });
    p.BuildIndexes();
    const hxList<int>& idx = p.GetIndexes();
    ASSERT_EQ(idx.Num(), 6);
    EXPECT_EQ((std::vector<int>(idx.Ptr(), idx.Ptr() + 6)), (std::vector<int>{0, 3, 1, 0, 2, 3}));
}

TEST(SurfacePatch, StraightLimitIsTheSinglePrecisionProduct) {
    // The middle of three points off their line by (y, z): straight while the squared
    // distance is below 0.2f * 0.2f, which is one step above 0.04f; a distance that is not a
    // number is not straight.
    float z = 0.2f;
    while (z * z >= 0.04f) z = std::nextafter(z, 0.0f);
    float y = 1e-6f;
    while (hxVec3(0, y, z).LengthSqr() < 0.04f) y = std::nextafter(y, 1.0f);
    ASSERT_EQ(hxVec3(0, y, z).LengthSqr(), 0.04f);
    struct Case {
        float y, z;
        int width;
    } cases[] = {{y, z, 2}, {0, 0.2f, 3}, {0, NAN, 3}};
    for (const Case& k : cases) {
        TestPatch p(3, 1, [&](int, int c) { return c == 1 ? hxVec3(0.5f, k.y, k.z) : hxVec3(c, 0, 0); });
        p.Expand();
        p.DropStraightColumnsRows();
        EXPECT_EQ(p.GetWidth(), k.width) << k.z;
    }
}

TEST(SurfacePatch, DropStraightColumns) {
    TestPatch p(5, 3, [](int r, int c) { return hxVec3(c * 3.0f, r * 2.0f, r == 1 ? 5.0f : 0.0f); });
    p.Expand();
    p.DropStraightColumnsRows();
    EXPECT_EQ(p.GetWidth(), 2);
    EXPECT_EQ(p.GetHeight(), 3);  // the middle row bends
    EXPECT_EQ(p.V(0, 1).position, hxVec3(12, 0, 0));
    EXPECT_EQ(p.V(1, 1).position, hxVec3(12, 2, 5));
    p.Collapse();
    EXPECT_EQ(p.GetNumVertices(), 6);
}

TEST(SurfacePatch, AdaptiveFlatGrids) {
    TestPatch flat(3, 3, [](int r, int c) { return hxVec3(5.0f * c, 5.0f * r, 0); });
    flat.SubdivideAdaptive(1, 1, 0, false);
    EXPECT_EQ(flat.GetWidth(), 2);
    EXPECT_EQ(flat.GetHeight(), 2);
    EXPECT_EQ(flat.GetIndexes().Num(), 6);
    EXPECT_EQ(flat.GetMaxWidth(), 3);

    // Spanning 64 with spans of at most 10: refined to 9 x 9 (the maxima show the growth),
    // then reduced again as straight.
    TestPatch big(3, 3, [](int r, int c) { return hxVec3(32.0f * c, 32.0f * r, 0); });
    big.SubdivideAdaptive(1, 1, 10, true);
    EXPECT_EQ(big.GetMaxWidth(), 11);
    EXPECT_EQ(big.GetMaxHeight(), 11);
    EXPECT_EQ(big.GetWidth(), 2);
    EXPECT_EQ(big.GetHeight(), 2);
    EXPECT_EQ(big.GetIndexes().Num(), 6);
    for (int i = 0; i < 4; i++) EXPECT_EQ(big[i].normal, hxVec3(0, 0, 1));
}

TEST(SurfacePatch, AdaptiveArch) {
    TestPatch p = Arch();
    p.SubdivideAdaptive(1, 1, 0, false);
    ASSERT_EQ(p.GetWidth(), 5);
    ASSERT_EQ(p.GetHeight(), 2);
    EXPECT_EQ(p.GetIndexes().Num(), 8 * 3);
    const float z[5] = {0, 3, 4, 3, 0};
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 5; c++) {
            EXPECT_EQ(p[r * 5 + c].position, hxVec3(8.0f * c, 32.0f * r, z[c])) << r << "," << c;
        }
    }
}

TEST(SurfacePatch, AdaptiveMeetsErrorAndLengthLimits) {
    // A doubly curved block: every vertex of the result lies on the surface, every chord's
    // midpoint is within the error (plus the straight-line tolerance) of it, and with a
    // length limit no edge is longer. The large blocks bend too much at the spacing their
    // limits give for straight-line removal to merge any spans.
    struct Case {
        float size, bendX, bendY, horizontal, vertical, length;
    } cases[] = {{40, 12, 6, 0.5f, 0.5f, 0},
                 {400, 240, 160, 2, 1, 0},
                 {400, 240, 160, 1000, 1000, 60},
                 {400, 240, 160, 2, 1000, 30}};
    for (const Case& k : cases) {
        hxDrawVert ctrl[3][3];
        TestPatch p(3, 3, [&](int r, int c) {
            return hxVec3(k.size / 2 * c, k.size / 2 * r, (c == 1 ? k.bendX : 0.0f) + (r == 1 ? k.bendY : 0.0f));
        });
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++) ctrl[c][r] = p[r * 3 + c];
        p.SubdivideAdaptive(k.horizontal, k.vertical, k.length, false);
        const int w = p.GetWidth(), h = p.GetHeight();
        EXPECT_GT(w, 3);
        EXPECT_GT(h, 3);
        auto surface = [&](float x, float y) {
            hxDrawVert on{};
            hxSurface_Patch::EvaluatePoint(ctrl, x / k.size, y / k.size, on);
            return on.position;
        };
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                const hxVec3& pos = p[r * w + c].position;
                EXPECT_NEAR(pos.z, surface(pos.x, pos.y).z, 1e-3f) << r << "," << c;
                const int next[2][2] = {{r, c + 1}, {r + 1, c}};
                const float error[2] = {k.horizontal, k.vertical};
                for (int d = 0; d < 2; d++) {
                    if (next[d][0] >= h || next[d][1] >= w) continue;
                    const hxVec3& other = p[next[d][0] * w + next[d][1]].position;
                    hxVec3 mid = (pos + other) * 0.5f;
                    EXPECT_LE(std::fabs(mid.z - surface(mid.x, mid.y).z), error[d] + 0.2f) << r << "," << c;
                    if (k.length > 0) {
                        EXPECT_LE((other - pos).Length(), k.length * 1.0001f) << r << "," << c;
                    }
                }
            }
        }
    }
}

TEST(SurfacePatch, EvenGridsKeepTheirLastRowAndColumn) {
    // A last odd row or column has no neighbour beyond it: it is neither snapped nor read past.
    auto bumpy = [](int r, int c) { return hxVec3(10.0f * c, 10.0f * r, static_cast<float>((r * 3 + c * 5) % 4)); };
    struct Case {
        int width, height;
        float error;
    } cases[] = {{4, 4, 100}, {4, 4, 0.5f}, {4, 3, 0.5f}, {3, 4, 0.5f}, {2, 2, 0.5f}, {6, 5, 0.5f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " error " << k.error);
        TestPatch p(k.width, k.height, bumpy);
        p.SubdivideAdaptive(k.error, k.error, 0, false);
        const int w = p.GetWidth(), h = p.GetHeight();
        EXPECT_EQ(p.GetNumVertices(), w * h);
        EXPECT_EQ(p.GetIndexes().Num(), (w - 1) * (h - 1) * 6);
        if (k.width % 2 == 0) {
            EXPECT_EQ(p[w - 1].position, bumpy(0, k.width - 1));
        }
        if (k.height % 2 == 0) {
            EXPECT_EQ(p[(h - 1) * w].position, bumpy(k.height - 1, 0));
        }
        EXPECT_EQ(p[(h - 1) * w + w - 1].position, bumpy(k.height - 1, k.width - 1));
    }
}

TEST(SurfacePatch, GeneratedVerticesTakeTheirColourFromTheBlock) {
    // Samples carry the colour, auxBytes and tangents of their block's first control vertex,
    // the later block writing the shared border; inserted vertices those of the span's first.
    auto paint = [](TestPatch& p, int w, int h) {
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                hxDrawVert& v = p[r * w + c];
                v.color[0] = static_cast<uint8_t>(10 * r + c);
                v.auxBytes[0] = static_cast<uint8_t>(100 + 10 * r + c);
                v.tangents[1].Set(static_cast<float>(c), static_cast<float>(r), 1);
            }
        }
    };
    TestPatch wide(5, 3, [](int r, int c) { return hxVec3(8.0f * c, 8.0f * r, c % 2 ? 4.0f : 0.0f); });
    paint(wide, 5, 3);
    wide.SubdivideFixed(2, 2, false, false);
    ASSERT_EQ(wide.GetWidth(), 5);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 5; c++) {
            const int first = c >= 2 ? 2 : 0;
            EXPECT_EQ(wide.V(r, c).color[0], first) << r << "," << c;
            EXPECT_EQ(wide.V(r, c).auxBytes[0], 100 + first);
            EXPECT_EQ(wide.V(r, c).tangents[1], hxVec3(first, 0, 1));
        }
    }

    TestPatch arch = Arch();
    paint(arch, 3, 3);
    arch.SubdivideAdaptive(1, 1, 0, false);
    ASSERT_EQ(arch.GetWidth(), 5);
    ASSERT_EQ(arch.GetHeight(), 2);
    // Columns 1 to 3 were inserted into the span starting at column 0; the result's second
    // row is the control grid's last.
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 5; c++) {
            const int source = 20 * r + (c == 4 ? 2 : 0);
            EXPECT_EQ(arch.V(r, c).color[0], source) << r << "," << c;
            EXPECT_EQ(arch.V(r, c).auxBytes[0], 100 + source);
        }
    }
}

TEST(SurfacePatch, AdaptiveGrowthIsCapped) {
    // Limits no grid can meet: refinement stops at the cap with a warning.
    TestCommon().Clear();
    TestPatch p = Arch();
    p.SubdivideAdaptive(1e-6f, 1e-6f, 0.01f, false);
    // The maxima show how far it grew; straight-line removal thins the result afterwards.
    EXPECT_GE(p.GetMaxWidth(), hxSurface_Patch::MAX_ADAPTIVE_SIZE);
    EXPECT_LE(p.GetMaxWidth(), hxSurface_Patch::MAX_ADAPTIVE_SIZE + 4);
    EXPECT_GE(p.GetMaxHeight(), hxSurface_Patch::MAX_ADAPTIVE_SIZE);
    EXPECT_LE(p.GetMaxHeight(), hxSurface_Patch::MAX_ADAPTIVE_SIZE + 4);
    EXPECT_LE(p.GetWidth(), hxSurface_Patch::MAX_ADAPTIVE_SIZE);
    // One warning for the call, however many spans it left unsplit.
    const std::string warning = "WARNING: hxSurface_Patch::SubdivideAdaptive -> MAX_ADAPTIVE_SIZE reached\n";
    EXPECT_EQ(TestCommon().printed, warning);
    EXPECT_EQ(p.GetIndexes().Num(), (p.GetWidth() - 1) * (p.GetHeight() - 1) * 6);
}

TEST(SurfacePatch, GrowExpandedWithinMaximaChangesNothing) {
    TestPatch p = Arch();
    p.Expand();
    p.GrowExpanded(3, 3);
    EXPECT_EQ(p.GetMaxWidth(), 3);
    EXPECT_EQ(p.GetNumVertices(), 9);
    p.GrowExpanded(3, 7);
    EXPECT_EQ(p.GetMaxWidth(), 7);
    EXPECT_EQ(p.GetNumVertices(), 21);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(p.V(r, c).position, hxVec3(16.0f * c, 16.0f * r, c == 1 ? 8.0f : 0.0f));
}
