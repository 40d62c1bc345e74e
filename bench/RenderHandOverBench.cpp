// Handing a command list to the back-end thread and waiting until it is idle again, through the
// platform's two events and the list pointer's exchange, next to a bare condition-variable
// ping-pong between two threads (aim at most 1.5x). The list is a lone NOP, so only the hand-over
// is timed.
#include "renderer/backend/BackEnd.h"
#include "sys/GLWindow.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

void BM_RenderThreadHandOver(benchmark::State& state) {
    if (!GLimp_SpawnRenderThread(RB_BackEndThreadLoop)) {
        state.SkipWithError("one processor: no back-end thread");
        return;
    }
    hxEmptyCommand nop{{RCMD_NOP, nullptr}};
    for (auto _ : state) {
        GLimp_WakeBackEnd(&nop.header);
        GLimp_FrontEndSleep();
    }
    GLimp_StopRenderThread();
}
BENCHMARK(BM_RenderThreadHandOver)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: one mutex, a flag for each direction and a condition variable for each.
void BM_ConditionVariablePingPong(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable workSignal, idleSignal;
    bool work = false, idle = true, stop = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            workSignal.wait(guard, [&] { return work || stop; });
            if (stop) return;
            work = false;
            idle = true;
            idleSignal.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> guard(lock);
        idleSignal.wait(guard, [&] { return idle; });
        idle = false;
        work = true;
        workSignal.notify_one();
        idleSignal.wait(guard, [&] { return idle; });
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    workSignal.notify_one();
    worker.join();
}
BENCHMARK(BM_ConditionVariablePingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
