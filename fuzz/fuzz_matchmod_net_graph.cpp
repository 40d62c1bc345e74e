// The lag meter over arbitrary leads and duplicate counts: the first byte is the resolution set
// on its variable (0 and values outside 1..100 included), then eight bytes a sample. Every stored
// bar stays within the graph's rows and the newest sample's column is one of its 64.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/NetGraph.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1) return 0;
    net_clientLagOMeterResolution.SetInteger(int(int8_t(data[0])) * 2);
    hxNetGraph graph;
    for (size_t at = 1; at + 8 <= size; at += 8) {
        uint32_t lead = 0;
        uint32_t dupes = 0;
        std::memcpy(&lead, data + at, 4);
        std::memcpy(&dupes, data + at + 4, 4);
        graph.AddSample(static_cast<int32_t>(lead), static_cast<int32_t>(dupes));
        if (graph.head < 0 || graph.head >= hxNetGraph::NUM_SAMPLES) std::abort();
        const int stored = graph.leadSamples[graph.head];
        if (stored < -20 || stored > 10 || graph.dupeSamples[graph.head] > 12) std::abort();
    }
    net_clientLagOMeterResolution.SetInteger(16);
    return 0;
}
