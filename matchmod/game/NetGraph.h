// hxNetGraph: the client's lag meter, a ring of 64 samples of how far it predicts ahead of the
// server and how many snapshots came twice, drawn as bars at the left of the screen.
#pragma once

#include <cstdint>

class hxNetGraph {
public:
    static constexpr int NUM_SAMPLES = 64;

    hxNetGraph();

    // One snapshot's prediction lead in ms and its duplicate count.
    void AddSample(int leadMsec, int dupeCount);
    void Draw() const;

    int leadSamples[NUM_SAMPLES];    // pixels, -20..10
    uint8_t dupeSamples[NUM_SAMPLES];   // pixels, 0..12
    int head;                        // the newest sample
};
