// The liquid model: a grid whose heights follow a two-page wave simulation stepped by the view's
// time; each snapshot is one surface over the topology built at load.
#include "renderer/model/ModelLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// Loading reads keyword and value pairs, builds the grid, its topology and the two height pages,
// and ends in Reset, which flattens the liquid and reseeds the drops. At draw time
// InstantiateDynamicModel moves the clock forward in whole steps, and BuildSurface blends the two
// pages by the time left over. Step and AddDrop both leave the border cells alone, so the rim
// stays at height zero. Clock and pages belong to the model, so a second entity drawn at the same
// view time runs no further steps and gets the same heights.
extern hxCVar r_useDeferredTangents;

namespace {

// Bounds the simulation work of one view: at the default 33 ms a step, five steps cover 165 ms.
constexpr int MAX_STEPS_PER_VIEW = 5;

}  // namespace

// Without a "shader" key the surface draws with the default material.
hxRenderModelLiquid::hxRenderModelLiquid() = default;

hxRenderModelLiquid::~hxRenderModelLiquid() {
    // Null when no load has got as far as building the grid.
    if (deformInfo != nullptr) R_FreeDeformInfo(deformInfo);
}

void hxRenderModelLiquid::InitFromFile(const char* fileName) {
    name = fileName;
    hxParser parser(0x90);
    if (!parser.loadFile(fileName)) {
        MakeDefaultModel();
        return;
    }
    // Taken before the keys are read, so a file that sets only verts_x keeps the overall size and
    // changes the spacing. On a first load that size is 32 * 256 = 8192 units, and 65 vertices
    // then stand 8192 / 64 = 128 apart.
    float sizeX = static_cast<float>(verts_x) * spacingX;
    float sizeY = static_cast<float>(verts_y) * spacingY;
    hxToken token;
    auto fail = [&](const char* text) {
        parser.Warning("%s", text);
        MakeDefaultModel();
    };
    while (parser.ReadToken(&token)) {
        if (token.CompareNoCase("seed") == 0) {
            seed = parser.ParseInt();
        } else if (token.CompareNoCase("size_x") == 0) {
            sizeX = parser.ParseFloat();
        } else if (token.CompareNoCase("size_y") == 0) {
            sizeY = parser.ParseFloat();
        } else if (token.CompareNoCase("verts_x") == 0 || token.CompareNoCase("verts_y") == 0) {
            // Read as a float so that NaN and huge values fail the range test before the cast to
            // int. The minimum of 2 also keeps the divisions by verts_x - 1 and verts_y - 1 below
            // from dividing by zero.
            const float value = parser.ParseFloat();
            // Past a thousand vertices a side the grid is no surface a map can show.
            const int count = value >= 2.0f && value <= 1024.0f ? static_cast<int>(value) : 0;
            if (count < 2) return fail("Invalid # of verts.  Using default model.");
            (token.CompareNoCase("verts_x") == 0 ? verts_x : verts_y) = count;
        } else if (token.CompareNoCase("liquid_type") == 0) {
            const int type = parser.ParseInt();
            if (type < 1 || type > 3) return fail("Invalid liquid_type.  Using default model.");
            // The file counts the types from 1, the switch in Step from 0.
            liquid_type = type - 1;
        } else if (token.CompareNoCase("density") == 0) {
            density = parser.ParseFloat();
        } else if (token.CompareNoCase("drop_height") == 0) {
            drop_height = parser.ParseFloat();
        } else if (token.CompareNoCase("drop_radius") == 0) {
            drop_radius = std::max(parser.ParseInt(), 0);
        } else if (token.CompareNoCase("drop_delay") == 0) {
            // Seconds in the file, milliseconds here: 0.5 becomes 500. The upper clamp keeps the
            // later cast to int in range.
            const double ms = std::nearbyint(static_cast<double>(parser.ParseFloat()) * 1000.0);
            drop_delay = static_cast<float>(std::clamp(ms, 0.0, 2.0e9));
        } else if (token.CompareNoCase("shader") == 0) {
            parser.ReadToken(&token);
            if (declManager != nullptr) material = declManager->FindMaterial(token.Text(), true);
        } else if (token.CompareNoCase("update_rate") == 0) {
            const float rate = parser.ParseFloat();
            // Written as a negation so that NaN is refused along with zero and negative rates.
            if (!(rate > 0.0f) || rate > 60.0f)
                return fail("Invalid update_rate.  Must be between 0 and 60.  Using default model.");
            // Truncated to whole milliseconds: a rate of 30 gives 33, a rate of 60 gives 16.
            stepMs = static_cast<int>(1000.0f / rate);
        } else {
            parser.Warning("Unknown parameter '%s'.  Using default model.", token.Text());
            MakeDefaultModel();
            return;
        }
    }

    spacingX = sizeX / static_cast<float>(verts_x - 1);
    spacingY = sizeY / static_cast<float>(verts_y - 1);
    const size_t cells = static_cast<size_t>(verts_x) * static_cast<size_t>(verts_y);
    // Both pages share one allocation. The assign may move it, so the two page pointers are set
    // again after it.
    heightPages.assign(2 * cells, 0.0f);
    currentPage = heightPages.data();
    previousPage = currentPage + cells;
    gridVerts.assign(cells, hxDrawVert{});
    size_t i = 0;
    for (int y = 0; y < verts_y; y++) {
        for (int x = 0; x < verts_x; x++, i++) {
            hxDrawVert& v = gridVerts[i];
            std::memset(static_cast<void*>(&v), 0, sizeof(hxDrawVert));
            v.position.Set(static_cast<float>(x) * spacingX, static_cast<float>(y) * spacingY, 0.0f);
            v.texCoords.Set(static_cast<float>(x) / static_cast<float>(verts_x - 1),
                            -static_cast<float>(y) / static_cast<float>(verts_y - 1));
        }
    }
    std::vector<int> indexes;
    indexes.reserve(static_cast<size_t>(verts_x - 1) * static_cast<size_t>(verts_y - 1) * 6);
    const int w = verts_x;
    for (int y = 0; y < verts_y - 1; y++) {
        for (int x = 1; x < verts_x; x++) {
            // Two triangles for the cell between columns x - 1 and x. With 32 columns the first
            // cell gives 1, 0, 32 and 32, 33, 1.
            indexes.insert(indexes.end(), {y * w + x, y * w + x - 1, (y + 1) * w + x - 1, (y + 1) * w + x - 1,
                                           (y + 1) * w + x, y * w + x});
        }
    }
    // A repeated load replaces the topology, so the old one is freed first.
    if (deformInfo != nullptr) R_FreeDeformInfo(deformInfo);
    deformInfo = R_CreateDeformInfo(static_cast<int>(gridVerts.size()), gridVerts.data(),
                                    static_cast<int>(indexes.size()), indexes.data(), true);
    bounds.Clear();
    // The height range is an allowance of ten drops either way, -40 to 40 with the default
    // drop_height of 4.
    bounds.AddPoint(hxVec3(0.0f, 0.0f, -10.0f * drop_height));
    bounds.AddPoint(hxVec3(static_cast<float>(verts_x - 1) * spacingX, static_cast<float>(verts_y - 1) * spacingY,
                           10.0f * drop_height));
    // No buffer is passed, as only the timestamp is wanted here.
    if (hxLib::fileService != nullptr) hxLib::fileService->ReadFile(fileName, nullptr, &timeStamp);
    Reset();
}

// Restarts the simulation from the seed, so the same sequence of random drops plays again. Without
// two full pages, as before a load, it changes nothing. With nextDropMs at 0 the first step
// already lets a drop fall.
void hxRenderModelLiquid::Reset() {
    const size_t cells = static_cast<size_t>(verts_x) * static_cast<size_t>(verts_y);
    if (heightPages.size() < 2 * cells) return;
    dropRandom.SetSeed(seed);
    currentPage = heightPages.data();
    previousPage = currentPage + cells;
    nextDropMs = 0;
    simTime = 0;
    std::fill(heightPages.begin(), heightPages.end(), 0.0f);
    for (hxDrawVert& v : gridVerts) v.position.z = 0.0f;
}

// Adds a cosine bump to the given page; a negative x or y asks for a random place on that axis.
void hxRenderModelLiquid::AddDrop(int x, int y, float* page) {
    const int r = drop_radius;
    // A random place keeps the whole drop inside the grid; a grid too small for it takes its
    // inner cells.
    if (x < 0) {
        // With 32 vertices and radius 4, n is 23 and the centre falls on 5 to 27. The bump then
        // reaches cells 1 to 30 at most, short of both borders.
        const int n = verts_x - 2 * r - 1;
        x = 1 + r + (n <= 0 ? 0 : dropRandom.RandomInt() % n);
    }
    if (y < 0) {
        const int n = verts_y - 2 * r - 1;
        y = 1 + r + (n <= 0 ? 0 : dropRandom.RandomInt() % n);
    }
    x = std::clamp(x, 0, verts_x - 1);
    y = std::clamp(y, 0, verts_y - 1);
    // The offsets are cut so that column 0 and the last column stay untouched: at x = 2 with
    // radius 4, left is -1, which is column 1. The right and bottom ends are exclusive. A radius
    // of 0 leaves the loops empty, so r2 is never a zero divisor.
    int left = std::max(-r, 1 - x), right = r;
    if (x + r > verts_x - 1) right = verts_x - x - 1;
    int top = std::max(-r, 1 - y), bottom = r;
    if (y + r > verts_y - 1) bottom = verts_y - y - 1;
    const float r2 = static_cast<float>(r * r);
    for (int dy = top; dy < bottom; dy++) {
        for (int dx = left; dx < right; dx++) {
            const int d2 = dx * dx + dy * dy;
            if (static_cast<float>(d2) >= r2) continue;
            // The factor is 1 at the centre and falls to 0 at the rim. Halfway out it is cos(pi /
            // 4), about 0.71, so a drop_height of 4 adds about 2.8.
            const float f = std::cos(std::sqrt(static_cast<float>(d2) / r2) * std::numbers::pi_v<float> * 0.5f);
            page[(y + dy) * verts_x + x + dx] += f * drop_height;
        }
    }
}

void hxRenderModelLiquid::Step() {
    simTime += stepMs;
    // After the swap previousPage holds the newest finished heights and currentPage those of one
    // step earlier, which the loop reads as the old value and then overwrites.
    std::swap(currentPage, previousPage);
    if (simTime > nextDropMs) {
        // The drop goes into the page the loop reads from, so it spreads in this same step.
        AddDrop(-1, -1, previousPage);
        nextDropMs = simTime + static_cast<int>(drop_delay);
    } else if (simTime < nextDropMs - static_cast<int>(drop_delay)) {
        nextDropMs = simTime + static_cast<int>(drop_delay);
    }
    const int w = verts_x;
    for (int y = 1; y < verts_y - 1; y++) {
        for (int x = 1; x < verts_x - 1; x++) {
            const float* p = previousPage + y * w + x;
            const float s8 = p[-w - 1] + p[-w] + p[-w + 1] + p[-1] + p[1] + p[w - 1] + p[w] + p[w + 1];
            const float s9 = s8 + p[0];
            float& out = currentPage[y * w + x];
            // Types 0 and 1 take twice the neighbourhood's mean less the old height, which makes
            // waves; the default case only averages, so bumps spread and fade. For a lone height
            // of 4 on flat liquid with density 0.97, the centre becomes about 0.86, 0 and 0.43 in
            // the three cases.
            switch (liquid_type) {
                case 0:
                    out = (s9 * (2.0f / 9.0f) - out) * density;
                    break;
                case 1:
                    out = (s8 * 0.25f - out) * density;
                    break;
                default:
                    out = s9 * (1.0f / 9.0f) * density;
                    break;
            }
        }
    }
}

hxModelSurface hxRenderModelLiquid::BuildSurface(float lerp) {
    for (size_t i = 0; i < gridVerts.size(); i++)
        gridVerts[i].position.z = previousPage[i] * (1.0f - lerp) + currentPage[i] * lerp;
    hxTriangleSurface* tri = R_SurfaceOnDeformInfo(deformInfo);
    tr.pc.c_deformedSurfaces++;
    tr.pc.c_deformedVerts += deformInfo->numOutputVerts;
    tr.pc.c_deformedIndexes += deformInfo->numIndexes;
    const int source = std::min(deformInfo->numSourceVerts, static_cast<int>(gridVerts.size()));
    std::memcpy(static_cast<void*>(tri->verts), gridVerts.data(), static_cast<size_t>(source) * sizeof(hxDrawVert));
    // The mirrored vertices sit at the end of the array and copy source vertices, so this must
    // follow the memcpy, and the bounds and tangents must follow both.
    for (int m = 0; m < deformInfo->numMirroredVerts; m++)
        tri->verts[tri->numVerts - deformInfo->numMirroredVerts + m] = tri->verts[deformInfo->mirroredVerts[m]];
    R_ComputeSurfaceBounds(tri);
    if (!r_useDeferredTangents.BoolValue()) R_ComputeSurfaceTangents(tri, true);
    hxModelSurface surface;
    surface.surfaceId = 0;
    surface.material = material != nullptr ? material : R_DefaultMaterial();
    surface.geometry = tri;
    return surface;
}

hxRenderModel* hxRenderModelLiquid::InstantiateDynamicModel(const hxRenderEntityParms*, const hxViewDef* view,
                                                            hxRenderModel* cachedModel, int) {
    // Takes over the previous snapshot and frees it even when null is returned, so the caller must
    // not use it again.
    delete cachedModel;
    if (deformInfo == nullptr) return nullptr;
    const int t = view != nullptr ? view->renderView.time : 0;
    // A long pause drops the time it skipped instead of simulating every step of it.
    int64_t frames = stepMs > 0 ? (int64_t(t) - simTime) / stepMs : 0;
    if (frames > MAX_STEPS_PER_VIEW) {
        // With 33 ms steps, a clock at 0 and a view at 1000 ms, 30 steps are due. The clock jumps
        // 25 of them to 825, five are run to reach 990, and lerp becomes 10 / 33, about 0.3.
        simTime += static_cast<int>(int64_t(stepMs) * (frames - MAX_STEPS_PER_VIEW));
        frames = MAX_STEPS_PER_VIEW;
    }
    for (int64_t i = 0; i < frames; i++) Step();
    const float lerp = stepMs > 0 ? static_cast<float>(t - simTime) / static_cast<float>(stepMs) : 0.0f;
    hxRenderModelStatic* snapshot = R_NewStaticModel();
    if (snapshot == nullptr) return nullptr;
    snapshot->StartEmpty("_liquid_Snapshot_");
    const hxModelSurface surface = BuildSurface(lerp);
    snapshot->AppendSurface(surface);
    // The box of the heights just built, not the wider allowance made at load.
    snapshot->bounds = surface.geometry->bounds;
    return snapshot;
}
