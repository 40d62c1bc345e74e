// The back end: 1,000 surfaces of 1,000 triangles in GL buffers drawn through the command list,
// the 2D view pass and the surface walker, next to a hand-written loop issuing the same draws
// and state straight to GL (aim at least 0.8x). Runs on SDL's offscreen driver on Mesa.
#include "framework/decl/DeclManagerLocal.h"
#include "renderer/image/Material.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"
#include "tests/support/RealCVars.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Draws one prepared scene in two ways and times both: by handing a view command to the engine's
// back end, and by direct GL calls. The first benchmark to run has StartScene bring up GL, parse
// the material, upload the buffers and fill in the view; the next one reuses all of it from the
// one file-scope scene. Surfaces, space, view and list hold pointers into that scene, so it has to
// stay in place while a benchmark runs. Each pass ends in qglFinish, so both times cover finished
// drawing and not just queued calls.
constexpr int SURFACES = 1000;
constexpr int TRIANGLES = 1000;

struct hxSurfaceScene {
    std::vector<hxDrawVert> verts;
    std::vector<int32_t> indexes;
    std::vector<hxVertexCacheBlock> blocks;   // vertices then indexes, per surface
    std::vector<hxTriangleSurface> tris;
    std::vector<hxDrawSurf> surfs;
    std::vector<hxDrawSurf*> list;
    hxViewEntity space;
    hxViewDef view;
    const hxMaterial* material = nullptr;
    float registers[64] = {};
    bool ready = false;
};

// A strip of small triangles across the screen, the same for every surface.
void BuildGeometry(hxSurfaceScene& s) {
    // 1,001 columns of two vertices make 2,002, because a triangle also takes a vertex from the
    // column after its own: triangle 999 uses 1998, 1999 and 2000. The x wraps at 640, so column
    // 640 is back at x 0 and no vertex leaves the 640-wide screen.
    for (int i = 0; i <= TRIANGLES; i++) {
        const float x = static_cast<float>(i % 640);
        s.verts.push_back(R_MakeGuiVert(x, 100.0f + static_cast<float>(i & 1) * 4.0f, 0.0f, 0.0f, 0.0f));
        s.verts.push_back(R_MakeGuiVert(x, 108.0f, 0.0f, 0.0f, 1.0f));
    }
    for (int i = 0; i < TRIANGLES; i++) {
        s.indexes.insert(s.indexes.end(), {i * 2, i * 2 + 1, i * 2 + 2});
    }
}

bool StartScene(hxSurfaceScene& s) {
    if (s.ready) return true;
    // The final 0 keeps a value that the environment already has, so a caller can still pick
    // another driver or thread count. These come before R_InitOpenGL because they are read while
    // the context is brought up.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    hxRealCVars::Start();
    hxRealCVars::Set("r_fullscreen", "0");
    hxRealCVars::Set("r_mode", "3");
    hxRealCVars::Set("r_useIndexBuffers", "1");
    R_InitOpenGL();
    if (!glConfig.isInitialized) {
        hxRealCVars::Stop();
        return false;
    }
    R_InitFrameData();
    BuildGeometry(s);

    // One stage drawing its colour unblended: no texture, as the 2D pass draws.
    declManager = &declManagerLocal;
    declManagerLocal.Init();
    hxDecl* decl = declManagerLocal.AllocateDecl(DECL_MATERIAL);
    const char text[] = "bench/solid\n{\n{\nblend gl_one, gl_zero\nmap _white\ncolored\n}\n}\n";
    decl->Parse(text, static_cast<int>(sizeof(text) - 1), false);
    s.material = static_cast<const hxMaterial*>(decl);
    // The register array has room for 64 floats, so a larger material is turned away before
    // EvaluateRegisters writes to it.
    if (s.material->GetNumStages() != 1 || s.material->GetNumRegisters() > 64) {
        hxRealCVars::Stop();
        return false;
    }
    // The stage's colour comes from the first four parms, the same 0, 0.5, 1, 1 that the
    // hand-written loop gives to qglColor4f; the remaining parms are zero.
    const float parms[MAX_ENTITY_PARMS] = {0.0f, 0.5f, 1.0f, 1.0f};
    s.material->EvaluateRegisters(s.registers, parms, nullptr, 0, nullptr);
    // The three arrays get their full size before the loop, which stores the addresses of their
    // elements; growing them later would move the elements and leave those pointers dangling.
    s.blocks.resize(SURFACES * 2);
    s.tris.resize(SURFACES);
    s.surfs.resize(SURFACES);
    for (int i = 0; i < SURFACES; i++) {
        // Surface i owns blocks 2i and 2i + 1: surface 3 has its vertices in 6 and its indexes in
        // 7. The contents are the same for all surfaces, but separate buffers make each draw need
        // its own two binds.
        hxVertexCacheBlock& vb = s.blocks[static_cast<size_t>(i) * 2];
        hxVertexCacheBlock& ib = s.blocks[static_cast<size_t>(i) * 2 + 1];
        for (hxVertexCacheBlock* b : {&vb, &ib}) {
            GLuint name = 0;
            qgl.qglGenBuffersARB(1, &name);
            b->vbo = static_cast<int32_t>(name);
            b->state = 1;
        }
        ib.indexBuffer = true;
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(vb.vbo));
        qgl.qglBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(s.verts.size() * sizeof(hxDrawVert)),
                             s.verts.data(), GL_STATIC_DRAW_ARB);
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(ib.vbo));
        qgl.qglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(s.indexes.size() * 4),
                             s.indexes.data(), GL_STATIC_DRAW_ARB);
        hxTriangleSurface& tri = s.tris[static_cast<size_t>(i)];
        tri = hxTriangleSurface{};
        tri.numVerts = static_cast<int32_t>(s.verts.size());
        tri.numIndexes = static_cast<int32_t>(s.indexes.size());
        tri.ambientCache = &vb;
        tri.indexCache = &ib;
        hxDrawSurf& ds = s.surfs[static_cast<size_t>(i)];
        ds.geo = &tri;
        ds.space = &s.space;
        ds.material = s.material;
        ds.shaderRegisters = s.registers;
        ds.scissor = hxPixelRect{0, 0, 639, 479, 0.0f, 1.0f};
        s.list.push_back(&ds);
    }
    // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, which makes it the identity:
    // vertices are already in screen units.
    for (int k : {0, 5, 10, 15}) s.space.modelViewMatrix[k] = 1.0f;
    // The corners are inclusive: 0 to 639 is the 640 pixels that the hand-written loop passes to
    // qglViewport.
    s.view.viewport = hxPixelRect{0, 0, 639, 479, 0.0f, 1.0f};
    s.view.scissor = s.view.viewport;
    s.view.numDrawSurfs = SURFACES;
    s.view.drawSurfs = s.list.data();
    // A column-major orthographic projection with y pointing down: x 0 to 640 maps to -1 to 1, and
    // y 0 to 480 maps to 1 to -1. A vertex at y 108 lands at 1 - 216 / 480 = 0.55.
    s.view.projectionMatrix[0] = 2.0f / 640.0f;
    s.view.projectionMatrix[5] = -2.0f / 480.0f;
    s.view.projectionMatrix[10] = -2.0f;
    s.view.projectionMatrix[12] = -1.0f;
    s.view.projectionMatrix[13] = 1.0f;
    s.view.projectionMatrix[14] = -1.0f;
    s.view.projectionMatrix[15] = 1.0f;
    // The other benchmarks keep their quiet variables; the render variables stay registered.
    hxRealCVars::Stop();
    // Set last, so that a failed start leaves it false and the next caller is not handed a
    // half-built scene.
    s.ready = true;
    return true;
}

hxSurfaceScene scene;

void BM_BackEndSurfaces(benchmark::State& state) {
    if (!StartScene(scene)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &scene.view};
        // The list runs from the empty head to the draw command, whose null link ends it. The draw
        // is declared first because the head stores its address.
        hxEmptyCommand head{{RCMD_NOP, &draw.header}};
        RB_ExecuteBackEndCommands(&head.header);
        qgl.qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * SURFACES * TRIANGLES);
}
BENCHMARK(BM_BackEndSurfaces)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer: the same buffers, matrix, state and draws written out by hand.
void BM_HandWrittenSurfaces(benchmark::State& state) {
    if (!StartScene(scene)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        qgl.qglViewport(0, 0, 640, 480);
        qgl.qglMatrixMode(GL_PROJECTION);
        qgl.qglLoadMatrixf(scene.view.projectionMatrix);
        qgl.qglMatrixMode(GL_MODELVIEW);
        qgl.qglLoadMatrixf(scene.space.modelViewMatrix);
        qgl.qglDisable(GL_DEPTH_TEST);
        qgl.qglEnableClientState(GL_VERTEX_ARRAY);
        qgl.qglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (int i = 0; i < SURFACES; i++) {
            const hxTriangleSurface& tri = scene.tris[static_cast<size_t>(i)];
            qgl.qglColor4f(0.0f, 0.5f, 1.0f, 1.0f);
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(tri.ambientCache->vbo));
            // The pointer calls follow the array buffer's bind because GL ties each pointer to the
            // buffer bound at that moment. Null and 56 are therefore byte offsets within a 64-byte
            // vertex, not addresses.
            qgl.qglVertexPointer(3, GL_FLOAT, 64, nullptr);
            qgl.qglTexCoordPointer(2, GL_FLOAT, 64, reinterpret_cast<const void*>(static_cast<uintptr_t>(56)));
            qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(tri.indexCache->vbo));
            qgl.qglDrawElements(GL_TRIANGLES, tri.numIndexes, GL_UNSIGNED_INT, nullptr);
        }
        qgl.qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * SURFACES * TRIANGLES);
}
BENCHMARK(BM_HandWrittenSurfaces)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
