// The event queue: 1,000 events posted at scattered delays and serviced within the frame, next to
// a std::multimap keyed by due time; and processing an event at once through the handler slots,
// next to a direct virtual call.
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

namespace {

constexpr int POSTS_PER_FRAME = 1000;

class BenchTarget : public hxClass {
    HX_CLASS_PROTOTYPE(BenchTarget)

public:
    // Each hit is cut to a whole number before it is added: amount 3 at scale 0.5 adds 1, not 1.5.
    // One frame's posts, amounts 0 to 999 at 0.5, therefore add 249,500.
    void Hit(int amount, float scale) { total += static_cast<int64_t>(static_cast<float>(amount) * scale); }
    virtual void VirtualHit(int amount, float scale);
    int64_t total = 0;
};

// Goes through the same Hit as the event handler, so the routes differ in dispatch and not in
// arithmetic.
void BenchTarget::VirtualHit(int amount, float scale) { Hit(amount, scale); }

// The two letters stand for Hit's arguments in order, an int and a float; the format, Hit's
// signature and the arguments at each post must change together.
const hxEventDef EV_BenchHit("benchHit", "df");

// Delays spread over one frame interval, so the queue keeps order over many distinct times.
int Delay(int i) { return static_cast<int>((static_cast<uint32_t>(i) * 2654435761u) >> 28); }

// Both event benchmarks call this and neither shuts the systems down, so the checks let later
// calls find them running.
void StartEvents() {
    if (!hxEvent::IsInitialized()) hxEvent::Init();
    if (!hxClass::IsInitialized()) hxClass::Init();
}

void BM_EventQueuePostAndService(benchmark::State& state) {
    StartEvents();
    BenchTarget* target = static_cast<BenchTarget*>(hxClass::CreateInstanceByName("BenchTarget"));
    gameLocal.gameTime = 0;
    for (auto _ : state) {
        for (int i = 0; i < POSTS_PER_FRAME; i++) target->PostEventAfterMs(&EV_BenchHit, Delay(i), i, 0.5f);
        // Delay keeps the top four bits of a 32-bit product, so it gives 0 to 15 (0, 9, 3 and 13
        // for the first four). A step of 16 makes each event posted above due in this same pass,
        // and no backlog builds up.
        gameLocal.gameTime += 16;
        hxEvent::ServiceEvents();
    }
    benchmark::DoNotOptimize(target->total);
    // Emptied before the delete, so that no queued event can refer to a freed target.
    hxEvent::ClearEventList();
    delete target;
    state.SetItemsProcessed(state.iterations() * POSTS_PER_FRAME);
}
BENCHMARK(BM_EventQueuePostAndService);

struct PeerEvent {
    BenchTarget* target;
    int amount;
    float scale;
};

void BM_MultimapPostAndService(benchmark::State& state) {
    BenchTarget target;
    std::multimap<int, PeerEvent> queue;
    int now = 0;
    for (auto _ : state) {
        for (int i = 0; i < POSTS_PER_FRAME; i++) queue.emplace(now + Delay(i), PeerEvent{&target, i, 0.5f});
        now += 16;
        while (!queue.empty() && queue.begin()->first <= now) {
            // Copied out, because the erase destroys the node that holds it.
            const PeerEvent e = queue.begin()->second;
            queue.erase(queue.begin());
            e.target->VirtualHit(e.amount, e.scale);
        }
    }
    benchmark::DoNotOptimize(target.total);
    state.SetItemsProcessed(state.iterations() * POSTS_PER_FRAME);
}
BENCHMARK(BM_MultimapPostAndService);

void BM_ProcessEvent(benchmark::State& state) {
    StartEvents();
    BenchTarget* target = static_cast<BenchTarget*>(hxClass::CreateInstanceByName("BenchTarget"));
    int i = 0;
    for (auto _ : state) {
        target->ProcessEvent(&EV_BenchHit, i++, 0.5f);
    }
    benchmark::DoNotOptimize(target->total);
    delete target;
}
BENCHMARK(BM_ProcessEvent);

void BM_DirectVirtualCall(benchmark::State& state) {
    BenchTarget* target = static_cast<BenchTarget*>(hxClass::CreateInstanceByName("BenchTarget"));
    // The volatile pointer is read again for each call, which keeps the compiler from proving the
    // object's type and calling VirtualHit directly.
    BenchTarget* volatile through = target;
    int i = 0;
    for (auto _ : state) {
        through->VirtualHit(i++, 0.5f);
    }
    benchmark::DoNotOptimize(target->total);
    delete target;
}
BENCHMARK(BM_DirectVirtualCall);

}  // namespace

// Ties EV_BenchHit to Hit; the posted and the processed events reach the method through this
// entry.
HX_CLASS_DECLARATION_EVENTS(hxClass, BenchTarget)
HX_EVENT(EV_BenchHit, BenchTarget::Hit)
HX_END_CLASS
