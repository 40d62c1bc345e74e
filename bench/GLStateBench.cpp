// The GL state cache: a frame's worth of redundant GL_State changes (the same word again, as
// consecutive surfaces of one material ask for) next to issuing the GL calls that word stands for
// each time (aim at least 20x faster). Runs on SDL's offscreen driver on Mesa.
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "sys/QGL.h"
#include "tests/support/RealCVars.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int CHANGES = 1000;
// A blended 2D word: every group but the alpha test differs from the reset state.
constexpr uint32_t WORD = GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHFUNC_ALWAYS | GS_DEPTHMASK_OFF;

bool StartGL() {
    if (glConfig.isInitialized) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    hxRealCVars::Start();
    hxRealCVars::Set("r_fullscreen", "0");
    hxRealCVars::Set("r_mode", "3");
    R_InitOpenGL();
    hxRealCVars::Stop();
    return glConfig.isInitialized;
}

void BM_GLStateRedundant(benchmark::State& state) {
    if (!StartGL()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    RB_ResetGLState();
    for (auto _ : state) {
        for (int i = 0; i < CHANGES; i++) GL_State(WORD);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CHANGES);
}
BENCHMARK(BM_GLStateRedundant)->Unit(benchmark::kMicrosecond);

// The peer: the six calls a forced change of that word makes, straight to the driver.
void BM_RawGLStateCalls(benchmark::State& state) {
    if (!StartGL()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < CHANGES; i++) {
            qgl.qglDepthFunc(GL_ALWAYS);
            qgl.qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            qgl.qglDepthMask(GL_FALSE);
            qgl.qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            qgl.qglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            qgl.qglDisable(GL_ALPHA_TEST);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CHANGES);
}
BENCHMARK(BM_RawGLStateCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
