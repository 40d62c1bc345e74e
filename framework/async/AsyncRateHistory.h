// The last samples of a server's (or relay's) total outgoing rate, one a frame, with their sum
// and their maximum kept as they go.
#pragma once

#include "baselib/text/Str.h"

class hxRateHistory {
public:
    static constexpr int SIZE = 60;

    void Add(int sample);
    void Clear() { *this = hxRateHistory{}; }
    // The average and the maximum, over SIZE frames of snapshotDelay milliseconds.
    hxStr Text(int snapshotDelay) const;

private:
    int samples[SIZE] = {};
    int index = 0;
    int sum = 0;
    int max = 0;
    int maxIndex = 0;
};
