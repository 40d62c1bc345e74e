// Shared pieces of the collision tests: materials, map text made of boxes and patches, maps
// loaded through the memory file system, and the brute-force sweep oracle in double precision.
#pragma once

#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace cmtest {

// Material names of the tests and their bodies.
constexpr const char* SOLID = "textures/solid";
constexpr const char* WATER = "textures/water";
constexpr const char* CLIP = "textures/playerclip";
constexpr const char* NODRAW = "textures/nonsolid";
constexpr const char* TWOSIDED = "textures/twosided";
constexpr const char* COLLIDE = "textures/collide";

inline void DefineMaterials(hxTestDeclManager& decls) {
    decls.Define(SOLID, "{ solid }");
    decls.Define(WATER, "{ water }");
    decls.Define(CLIP, "{ nonsolid playerclip }");
    decls.Define(NODRAW, "{ nonsolid }");
    decls.Define(TWOSIDED, "{ twoSided }");
    decls.Define(COLLIDE, "{ collision }");
    decls.Define("_tracemodel", "{ }");
}

struct Plane {
    double n[3];
    double d;   // n . p + d <= 0 inside
};

// Map source text: entities of brushes (boxes and cut boxes) and patches.
class MapText {
public:
    void BeginEntity(const std::string& keys = "") {
        text += "{\n\"classname\" \"" + std::string(entities == 0 ? "worldspawn" : "func_static") + "\"\n" + keys;
        entities++;
    }
    void EndEntity() { text += "}\n"; }
    void Brush(const std::vector<Plane>& planes, const std::string& material) {
        text += "{\n brushDef3\n {\n";
        for (const Plane& p : planes) {
            text += "  ( " + Num(p.n[0]) + " " + Num(p.n[1]) + " " + Num(p.n[2]) + " " + Num(p.d) +
                    " ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"" + material + "\"\n";
        }
        text += " }\n}\n";
    }
    void Box(const hxVec3& mins, const hxVec3& maxs, const std::string& material) { Brush(BoxPlanes(mins, maxs), material); }
    // A flat patch in z = height over the square, width x height control points.
    void FlatPatch(float x0, float y0, float x1, float y1, float z, int w, int h, const std::string& material) {
        text += "{\n patchDef3\n {\n  \"" + material + "\"\n  ( " + std::to_string(w) + " " + std::to_string(h) +
                " 1 1 0 0 0 )\n  (\n";
        for (int i = 0; i < w; i++) {
            text += "   (";
            for (int j = 0; j < h; j++) {
                const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(w - 1);
                const float y = y0 + (y1 - y0) * static_cast<float>(j) / static_cast<float>(h - 1);
                text += " ( " + Num(x) + " " + Num(y) + " " + Num(z) + " 0 0 )";
            }
            text += " )\n";
        }
        text += "  )\n }\n}\n";
    }
    std::string Text() const { return "Version 3\n" + text; }

    static std::vector<Plane> BoxPlanes(const hxVec3& mins, const hxVec3& maxs) {
        return {{{1, 0, 0}, -maxs.x}, {{-1, 0, 0}, mins.x}, {{0, 1, 0}, -maxs.y},
                {{0, -1, 0}, mins.y}, {{0, 0, 1}, -maxs.z}, {{0, 0, -1}, mins.z}};
    }
    static std::string Num(double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.9g", v);
        return buffer;
    }

private:
    std::string text;
    int entities = 0;
};

// A ".proc" file with an empty area tree, so no face counts as outside the world.
inline std::string EmptyProc(uint32_t crc) { return "PROC \"4\"\n\n" + std::to_string(crc) + "\n\nnodes {\n 0\n}\n"; }

class CollisionTest : public testing::Test {
protected:
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    hxTestDeclManager decls;
    hxDeclManager* savedDecls = nullptr;

    void SetUp() override {
        savedDecls = declManager;
        declManager = &decls;
        DefineMaterials(decls);
        TestFileSystem().Clear();
        TestCommon().Clear();
        cm.Init();
    }
    void TearDown() override {
        cm.Shutdown();
        declManager = savedDecls;
        TestFileSystem().Clear();
    }

    // Parses the map text as maps/<name>.map, with an empty area tree beside it.
    std::unique_ptr<hxMapFile> ParseMap(const std::string& text, const std::string& name = "test") {
        TestFileSystem().Put("maps/" + name + ".map", text);
        auto map = std::make_unique<hxMapFile>();
        EXPECT_TRUE(map->Parse(("maps/" + name).c_str()));
        TestFileSystem().Put("maps/" + name + ".proc", EmptyProc(map->GetGeometryCRC()));
        return map;
    }
    // Loads the map and returns its world model.
    hxCollisionModelLocal* LoadWorld(const std::string& text, const std::string& name = "test") {
        map = ParseMap(text, name);
        cm.LoadMap(map.get(), false);
        return cm.FindModel(("maps/" + name + "/worldMap").c_str());
    }

    std::unique_ptr<hxMapFile> map;
};

// ---- the brute-force oracle ----

struct Brush {
    std::vector<Plane> planes;
    int contents;
};

struct Vec3d {
    double x, y, z;
    Vec3d operator+(const Vec3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3d operator-(const Vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3d operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3d Cross(const Vec3d& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Length() const { return std::sqrt(Dot(*this)); }
};

inline Vec3d D(const hxVec3& v) { return {v.x, v.y, v.z}; }

// A convex polyhedron as vertices and edge directions.
struct Hull {
    std::vector<Vec3d> verts;
    std::vector<Vec3d> edgeDirs;
    std::vector<Vec3d> normals;
};

// The brush with every plane moved out by offset.
inline Hull BrushHull(const Brush& b, double offset) {
    Hull h;
    const size_t n = b.planes.size();
    auto normal = [&](size_t i) { return Vec3d{b.planes[i].n[0], b.planes[i].n[1], b.planes[i].n[2]}; };
    for (size_t i = 0; i < n; i++) h.normals.push_back(normal(i));
    for (size_t i = 0; i < n; i++) {
        for (size_t j = i + 1; j < n; j++) {
            const Vec3d dir = normal(i).Cross(normal(j));
            if (dir.Length() < 1e-9) continue;
            bool edge = false;
            for (size_t k = 0; k < n; k++) {
                if (k == i || k == j) continue;
                const Vec3d a = normal(i), bb = normal(j), c = normal(k);
                const double det = a.Dot(bb.Cross(c));
                if (std::fabs(det) < 1e-12) continue;
                const double da = -(b.planes[i].d - offset), db = -(b.planes[j].d - offset), dc = -(b.planes[k].d - offset);
                const Vec3d p = (bb.Cross(c) * da + c.Cross(a) * db + a.Cross(bb) * dc) * (1.0 / det);
                bool inside = true;
                for (size_t m = 0; m < n && inside; m++) {
                    inside = normal(m).Dot(p) + b.planes[m].d - offset <= 1e-6;
                }
                if (!inside) continue;
                edge = true;
                if (k > j) h.verts.push_back(p);
            }
            if (edge) h.edgeDirs.push_back(dir);
        }
    }
    return h;
}

// Earliest t in [0, 1] at which the moving hull (at t: verts + t dir) overlaps the fixed one
// along every separating axis; 2 when it never does.
inline double SweepHulls(const Hull& moving, const Vec3d& dir, const Hull& fixed) {
    std::vector<Vec3d> axes = moving.normals;
    axes.insert(axes.end(), fixed.normals.begin(), fixed.normals.end());
    for (const Vec3d& a : moving.edgeDirs) {
        for (const Vec3d& b : fixed.edgeDirs) {
            Vec3d c = a.Cross(b);
            if (c.Length() > 1e-9) axes.push_back(c * (1.0 / c.Length()));
        }
    }
    double enter = -1e30, exit = 1e30;
    for (const Vec3d& axis : axes) {
        double amin = 1e30, amax = -1e30, bmin = 1e30, bmax = -1e30;
        for (const Vec3d& v : moving.verts) {
            amin = std::min(amin, v.Dot(axis));
            amax = std::max(amax, v.Dot(axis));
        }
        for (const Vec3d& v : fixed.verts) {
            bmin = std::min(bmin, v.Dot(axis));
            bmax = std::max(bmax, v.Dot(axis));
        }
        const double s = dir.Dot(axis);
        // Overlap while amin + t s < bmax and amax + t s > bmin.
        if (std::fabs(s) < 1e-12) {
            if (amin >= bmax || amax <= bmin) return 2.0;
            continue;
        }
        double t0 = (bmin - amax) / s, t1 = (bmax - amin) / s;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit) return 2.0;
    }
    if (exit < 0.0 || enter > 1.0) return 2.0;
    return std::max(enter, 0.0);
}

// The moving shape: a trace model's vertices placed at start (or one point).
inline Hull TrmHull(const hxTraceModel* trm, const hxVec3& start) {
    Hull h;
    if (trm == nullptr) {
        h.verts.push_back(D(start));
        return h;
    }
    for (int i = 0; i < trm->numVerts; i++) h.verts.push_back(D(trm->verts[i] + start));
    for (int i = 1; i <= trm->numEdges; i++) h.edgeDirs.push_back(D(trm->verts[trm->edges[i].v[1]] - trm->verts[trm->edges[i].v[0]]));
    for (int i = 0; i < trm->numPolys; i++) h.normals.push_back(D(trm->polys[i].normal));
    return h;
}

// The model stops 0.25 before what it touches; sharp edges (faces at more than about 134
// degrees) stand out further, up to 0.83, so the outer bound grows the brushes by 0.9.
constexpr double ORACLE_OUTER_MARGIN = 0.9;

struct OracleResult {
    double touch = 2.0;   // first overlap with the brushes as they are (slightly shrunk)
    double outer = 2.0;   // first overlap with the brushes grown past every margin
};

inline OracleResult Oracle(const std::vector<Brush>& brushes, int mask, const hxTraceModel* trm, const hxVec3& start,
                           const hxVec3& end) {
    OracleResult r;
    const Hull moving = TrmHull(trm, start);
    const Vec3d dir = D(end - start);
    for (const Brush& b : brushes) {
        if ((b.contents & mask) == 0) continue;
        r.touch = std::min(r.touch, SweepHulls(moving, dir, BrushHull(b, -0.01)));
        r.outer = std::min(r.outer, SweepHulls(moving, dir, BrushHull(b, ORACLE_OUTER_MARGIN)));
    }
    return r;
}

// The same shape with every vertex numbered one on: every answer is the same, but an edge's
// old ends would now be other corners.
inline hxTraceModel WithVerticesRenumbered(const hxTraceModel& trm) {
    hxTraceModel out = trm;
    const int n = trm.numVerts;
    for (int i = 0; i < n; i++) out.verts[(i + 1) % n] = trm.verts[i];
    for (int e = 1; e <= trm.numEdges; e++) {
        for (int k = 0; k < 2; k++) out.edges[e].v[k] = (trm.edges[e].v[k] + 1) % n;
    }
    return out;
}

}  // namespace cmtest
