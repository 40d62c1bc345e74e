// The GUI model: 2,000 rectangles collected and emitted as one full-screen view per frame (aim
// under 1 ms), next to a hand-written loop appending the same vertices and indexes to vectors.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GuiModel.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderMemory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int RECTANGLES = 2000;

void BM_GuiModelRectangles(benchmark::State& state) {
    const bool wasRunning = glConfig.isInitialized;
    glConfig.isInitialized = true;   // collecting and emitting call no GL
    R_InitFrameData();
    hxMaterial material;
    tr.renderCrops[0] = hxRenderCrop{0, 0, 640, 480};
    tr.currentRenderCrop = 0;
    hxGuiModel model;
    for (auto _ : state) {
        model.Clear();
        for (int i = 0; i < RECTANGLES; i++) {
            // Eight colours, so surfaces change as text and panels do.
            if ((i & 31) == 0) model.SetColor(static_cast<float>((i >> 5) & 7) / 7.0f, 1.0f, 1.0f, 1.0f);
            const float x = static_cast<float>((i * 37) % 600);
            const float y = static_cast<float>((i * 53) % 460);
            model.DrawStretchPic(x, y, 16.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f, &material);
        }
        model.EmitFullScreen();
        benchmark::DoNotOptimize(R_CurrentFrameData().cmdTail);
        R_ClearCommandChain();
        R_SwapFrameDataRecords();
    }
    state.SetItemsProcessed(state.iterations() * RECTANGLES);
    glConfig.isInitialized = wasRunning;
}
BENCHMARK(BM_GuiModelRectangles)->Unit(benchmark::kMicrosecond);

// The peer: the same corners and indexes appended by hand, with no clipping or surfaces.
void BM_HandWrittenRectangles(benchmark::State& state) {
    std::vector<hxDrawVert> verts;
    std::vector<int> indexes;
    for (auto _ : state) {
        verts.clear();
        indexes.clear();
        for (int i = 0; i < RECTANGLES; i++) {
            const float x = static_cast<float>((i * 37) % 600);
            const float y = static_cast<float>((i * 53) % 460);
            const int base = static_cast<int>(verts.size());
            verts.push_back(R_MakeGuiVert(x, y, 0.0f, 0.0f, 0.0f));
            verts.push_back(R_MakeGuiVert(x + 16.0f, y, 0.0f, 1.0f, 0.0f));
            verts.push_back(R_MakeGuiVert(x + 16.0f, y + 16.0f, 0.0f, 1.0f, 1.0f));
            verts.push_back(R_MakeGuiVert(x, y + 16.0f, 0.0f, 0.0f, 1.0f));
            for (int k : {3, 0, 2, 2, 0, 1}) indexes.push_back(base + k);
        }
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(indexes.data());
    }
    state.SetItemsProcessed(state.iterations() * RECTANGLES);
}
BENCHMARK(BM_HandWrittenRectangles)->Unit(benchmark::kMicrosecond);

}  // namespace
