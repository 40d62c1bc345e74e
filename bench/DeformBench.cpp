// Surface deforms of 10,000 quads a frame, sprites (ten surfaces of 1,000 quads) and flares
// (10,000 single-quad surfaces), next to a plain loop writing the same camera-facing vertexes
// into one buffer (aim at most 1.5x).
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/Deform.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// All four benchmarks read the same grid of quads, built once by Scene. The two deform benchmarks
// call StartFrame in each pass, which swaps the frame memory and publishes a new view through
// tr.viewDef, then hand every surface to the renderer in a temporary hxDrawSurf. The two plain
// loops do the same geometry without the renderer, writing to one buffer allocated beforehand.
// Each reports quads as items, so the rates compare directly.
constexpr int QUADS = 10000;
constexpr int SPRITE_SURFACES = 10;
constexpr int QUADS_PER_SPRITE = QUADS / SPRITE_SURFACES;

// The surfaces in sprites and flares point into verts and indexes, so those two vectors must not
// be resized once the surfaces exist.
struct hxDeformScene {
    hxTestDeclManager decls;
    std::vector<hxDrawVert> verts;
    std::vector<int32_t> indexes;
    std::vector<hxTriangleSurface> sprites;
    std::vector<hxTriangleSurface> flares;
    const hxMaterial* sprite = nullptr;
    const hxMaterial* flare = nullptr;
    bool ready = false;
};

// Builds on the first call and returns the same scene afterwards. The benchmarks call it before
// their timed loops, so the setup isn't measured.
hxDeformScene& Scene() {
    static hxDeformScene s;
    if (s.ready) return s;
    hxRealCVars::Start();
    // The scene is static, so the manager behind this global pointer stays alive until the program
    // exits. It must be set before the materials are looked up.
    declManager = &s.decls;
    s.decls.Define("bench/sprite", "{ deform sprite { blend add map _white } }");
    s.decls.Define("bench/flare", "{ deform flare 4 { blend add map _white } }");
    s.sprite = s.decls.FindMaterial("bench/sprite", true);
    s.flare = s.decls.FindMaterial("bench/flare", true);
    // Prepares the frame memory that StartFrame swaps and allocates from.
    R_InitFrameData();
    // Both arrays get their final size, 40,000 vertexes and 60,000 indexes, before any surface
    // takes a pointer into them.
    s.verts.resize(QUADS * 4);
    s.indexes.resize(QUADS * 6);
    for (int q = 0; q < QUADS; q++) {
        // Quads form a 100 by 100 grid with 20 units between starts. Quad 250 is in column 50, row
        // 2, so its first corner is at (0, 1000, 40).
        const float x = static_cast<float>(q % 100) * 20.0f, y = static_cast<float>(q / 100) * 20.0f;
        const hxVec3 corners[4] = {{0, x, y}, {0, x + 8, y}, {0, x + 8, y + 8}, {0, x, y + 8}};
        for (int k = 0; k < 4; k++) {
            hxDrawVert& v = s.verts[static_cast<size_t>(q * 4 + k)];
            v = hxDrawVert{};
            v.position = corners[k];
        }
        const int32_t quad[6] = {0, 1, 2, 0, 2, 3};
        // Indexes count from the first vertex of the quad's own sprite surface, not from the start
        // of the array. Quad 1001 is the second of its surface and gets 4, 5, 6, 4, 6, 7.
        for (int k = 0; k < 6; k++) s.indexes[static_cast<size_t>(q * 6 + k)] = quad[k] + (q % QUADS_PER_SPRITE) * 4;
    }
    for (int i = 0; i < SPRITE_SURFACES; i++) {
        hxTriangleSurface tri{};
        tri.numVerts = QUADS_PER_SPRITE * 4;
        // Surface 2 starts at vertex 8000 and index 12000.
        tri.verts = &s.verts[static_cast<size_t>(i * QUADS_PER_SPRITE * 4)];
        tri.numIndexes = QUADS_PER_SPRITE * 6;
        tri.indexes = &s.indexes[static_cast<size_t>(i * QUADS_PER_SPRITE * 6)];
        s.sprites.push_back(tri);
    }
    for (int q = 0; q < QUADS; q++) {
        hxTriangleSurface tri{};
        tri.numVerts = 4;
        tri.verts = &s.verts[static_cast<size_t>(q * 4)];
        tri.numIndexes = 6;
        tri.indexes = &s.indexes[0];   // the first quad's 0-3 pattern
        s.flares.push_back(tri);
    }
    s.ready = true;
    return s;
}

// The swap comes before the allocation, so the view lies in the frame memory now in use. It is
// built there with placement new and is never deleted.
hxViewDef* StartFrame() {
    R_SwapFrameDataRecords();
    auto* view = new (R_FrameAllocZeroed(sizeof(hxViewDef))) hxViewDef();
    // The eye is 500 units from the plane of the quads, roughly opposite the middle of the grid.
    // The plain flare loop repeats this point and must change with it.
    view->renderView.viewOrigin = hxVec3(-500.0f, 1000.0f, 1000.0f);
    R_BuildViewMatrix(view->renderView, view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix);
    tr.viewDef = view;
    return view;
}

void BM_SpriteDeform(benchmark::State& state) {
    hxDeformScene& s = Scene();
    for (auto _ : state) {
        StartFrame();
        for (hxTriangleSurface& tri : s.sprites) {
            // The surface record is made anew for each call, so a deform that replaces surf.geo
            // leaves the scene's own list as it was.
            hxDrawSurf surf;
            surf.geo = &tri;
            surf.material = s.sprite;
            R_AutospriteDeform(&surf, true);
            benchmark::DoNotOptimize(surf.geo);
        }
    }
    // The view lives in frame memory that later swaps can reuse, so the global pointer is not left
    // aimed at it.
    tr.viewDef = nullptr;
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_SpriteDeform);

// The peer: the same mean, radius and four corners per quad into one buffer.
void BM_SpritePlainLoop(benchmark::State& state) {
    hxDeformScene& s = Scene();
    std::vector<hxDrawVert> out(s.verts.size());
    // The quads lie in the plane x = 0, so fixed axes along y and z serve for every one of them.
    const hxVec3 left(0, 1, 0), up(0, 0, 1);
    for (auto _ : state) {
        for (int i = 0; i < QUADS * 4; i += 4) {
            const hxVec3 mid = (s.verts[static_cast<size_t>(i)].position + s.verts[static_cast<size_t>(i + 1)].position +
                                s.verts[static_cast<size_t>(i + 2)].position + s.verts[static_cast<size_t>(i + 3)].position) *
                               0.25f;
            // The distance from centre to corner times 0.707 is half the side: for an 8-unit quad
            // 5.657 becomes 4, so the new square is as large as the old.
            const float radius = (s.verts[static_cast<size_t>(i)].position - mid).Length() * 0.707f;
            const hxVec3 l = left * radius, u = up * radius;
            out[static_cast<size_t>(i)].position = mid + l + u;
            out[static_cast<size_t>(i + 1)].position = mid - l + u;
            out[static_cast<size_t>(i + 2)].position = mid - l - u;
            out[static_cast<size_t>(i + 3)].position = mid + l - u;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_SpritePlainLoop);

void BM_FlareDeform(benchmark::State& state) {
    hxDeformScene& s = Scene();
    // All eight registers hold 4, the spread used in the plain loop, so the value is the same
    // whichever of them the material reads.
    static const float registers[8] = {4, 4, 4, 4, 4, 4, 4, 4};
    for (auto _ : state) {
        StartFrame();
        for (hxTriangleSurface& tri : s.flares) {
            hxDrawSurf surf;
            surf.geo = &tri;
            surf.material = s.flare;
            surf.shaderRegisters = registers;
            R_FlareDeform(&surf);
            benchmark::DoNotOptimize(surf.geo);
        }
    }
    tr.viewDef = nullptr;
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_FlareDeform);

// The peer: per quad the same plane, shade, corner edge directions, spread corners and pull back
// onto the plane, sixteen vertexes each into one buffer.
void BM_FlarePlainLoop(benchmark::State& state) {
    hxDeformScene& s = Scene();
    std::vector<hxDrawVert> out(static_cast<size_t>(QUADS) * 16);
    const hxVec3 viewer(-500.0f, 1000.0f, 1000.0f);
    const float spread = 4.0f;
    // Takes the vector by value because Normalize changes it in place and returns the length.
    const auto unit = [](hxVec3 v) {
        v.Normalize();
        return v;
    };
    for (auto _ : state) {
        for (int q = 0; q < QUADS; q++) {
            const hxDrawVert* in = &s.verts[static_cast<size_t>(q * 4)];
            hxDrawVert* o = &out[static_cast<size_t>(q * 16)];
            hxPlane plane{};
            plane.FromPoints(in[0].position, in[1].position, in[2].position);
            const hxVec3 normal = plane.Normal();
            // Multiplying two vectors gives their dot product, so this is the signed distance from
            // eye to plane, here 500 in size.
            const float dist = viewer * normal + plane.d;
            const hxVec3 centre = (in[0].position + in[1].position + in[2].position + in[3].position) * 0.25f;
            // The cosine between the normal and the direction to the eye is scaled by 2048 and
            // clamped, so full brightness is reached at about 0.125 and a quad facing away gets 0.
            const float shade = std::clamp(std::floor(unit(viewer - centre) * normal * 2048.0f + 0.5f), 0.0f, 255.0f);
            const auto c = static_cast<uint8_t>(shade);
            for (int k = 0; k < 16; k++) {
                o[k].color[0] = o[k].color[1] = o[k].color[2] = c;
                o[k].color[3] = 255;
            }
            for (int k = 0; k < 4; k++) {
                const hxVec3 corner = in[k].position;
                const hxVec3 toEye = unit(corner - viewer);
                // The cross product of two sight lines is perpendicular to the plane through the
                // eye and that edge. The edge to the next corner gives the opposite sign from the
                // edge to the previous one, so it is negated to make both directions point out of
                // the quad. The masks wrap: corner 3 is followed by 0, and 0 is preceded by 3.
                const hxVec3 right = -unit(toEye.Cross(unit(in[(k + 1) & 3].position - viewer)));
                const hxVec3 left = unit(toEye.Cross(unit(in[(k + 3) & 3].position - viewer)));
                o[k].position = corner;
                o[k].texCoords = hxVec2(0.5f, 0.5f);
                // Vertexes 0 to 3 are the corners and each corner adds three more; corner 2 fills
                // 10, 11 and 12. The diagonal is normalized, so it too is 4 units out.
                o[4 + 3 * k].position = corner + left * spread;
                o[5 + 3 * k].position = corner + unit(left + right) * spread;
                o[6 + 3 * k].position = corner + right * spread;
            }
            for (int k = 4; k < 16; k++) {
                hxVec3 d = o[k].position - viewer;
                const float len = d.Normalize();
                const float along = d * normal;
                if (along != 0.0f) {
                    // The length along the sight line at which it meets the plane. A vertex is
                    // moved if that point is in front of the eye and nearer than the vertex:
                    // looking straight on, one at 504 comes back to 500. A line parallel to the
                    // plane is skipped, which avoids dividing by zero.
                    const float newLen = -(dist / along);
                    if (newLen > 0.0f && newLen < len) o[k].position = viewer + d * newLen;
                }
                o[k].texCoords = hxVec2(0.0f, 0.5f);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * QUADS);
}
BENCHMARK(BM_FlarePlainLoop);

}  // namespace
