// A client's frame with effects: 200 live client effects (half a looping trail of a sprite and
// a light, half a looping burst of eight particles), each followed, updated through the render
// world and shown by the effects manager's own render entities and lights, on top of a frame
// that moves 300 render entities and pushes them into the world; beside the same frame without
// the effects (Arg 0). The difference of the two per-frame times is what the effects cost.
#include "bench/support/FloorWorld.h"
#include "framework/BSEManager.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/EffectDecls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

extern wzBSEManager* bse;

namespace {

constexpr int ENTITIES = 300;
constexpr int STEP_MSEC = 16;
constexpr float SPAN = 1500.0f;

void BM_ClientFrameWithEffectsBesideNone(benchmark::State& state) {
    FloorWorld world;
    R_InitFrameData();
    renderModelManager->Init();
    auto renderWorld = std::make_unique<hxRenderWorldLocal>();
    gameLocal.renderWorld = renderWorld.get();
    gameLocal.newFrame = true;
    gameLocal.gameTime = 1000;
    bse = &bseManagerLocal;
    bseManagerLocal.Init();
    {
        hxTestEffect trail("effects/bench/trail", "{ length 0.25 sprite { duration 0.25 size 14 } "
                                                  "light { duration 0.25 size 160 color 1 0.5 0.2 } }");
        hxTestEffect burst("effects/bench/burst",
                           "{ length 1 particles { duration 0.8 count 8 spread 60 size 6 2 fade 0.3 } }");
        std::mt19937 rng(142);
        std::uniform_real_distribution<float> pos(-SPAN, SPAN), speed(-8.0f, 8.0f);

        hxRenderEntityParms ent;
        ent.model = renderModelManager->LookupModel("_SPRITE");
        ent.shaderParms[8] = ent.shaderParms[9] = 16.0f;
        std::vector<int> handles;
        std::vector<hxVec3> origins, velocities;
        for (int i = 0; i < ENTITIES; i++) {
            origins.emplace_back(pos(rng), pos(rng), 32.0f);
            velocities.emplace_back(speed(rng), speed(rng), 0.0f);
            ent.origin = origins.back();
            ent.bounds = ent.model->GetBounds(&ent);
            handles.push_back(renderWorld->CreateEntityDef(ent));
        }
        std::vector<wzClientEffect*> effects;
        for (int i = 0; i < int(state.range(0)); i++) {
            auto* effect = new wzClientEffect(i % 2 == 0 ? &trail.decl : &burst.decl);
            effect->PlaceOrigin(hxVec3(pos(rng), pos(rng), 48.0f));
            effect->Play(gameLocal.gameTime, true, hxVec3(0.0f, 0.0f, 0.0f));
            effects.push_back(effect);
        }

        double seconds = 0.0;
        for (auto _ : state) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += STEP_MSEC;
            const auto t0 = std::chrono::steady_clock::now();
            for (size_t i = 0; i < handles.size(); i++) {
                origins[i] += velocities[i];
                for (int axis = 0; axis < 2; axis++) {
                    if (std::fabs(origins[i][axis]) > SPAN) velocities[i][axis] = -velocities[i][axis];
                }
                ent.origin = origins[i];
                renderWorld->UpdateEntityDef(handles[i], ent);
            }
            for (wzClientEffect* effect : effects) effect->FrameUpdate();
            renderWorld->PushEntityDefs();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.counters["frame_us"] = seconds * 1e6 / static_cast<double>(state.iterations());
        state.counters["effects_alive"] = bseManagerLocal.LiveEffects();
        for (wzClientEffect* effect : effects) delete effect;
        for (int handle : handles) renderWorld->FreeEntityDef(handle);
    }
    renderWorld.reset();
    gameLocal.renderWorld = nullptr;
    bse = nullptr;
    bseManagerLocal.Shutdown();
    renderModelManager->Shutdown();
    R_ShutdownFrameData();
}
BENCHMARK(BM_ClientFrameWithEffectsBesideNone)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
