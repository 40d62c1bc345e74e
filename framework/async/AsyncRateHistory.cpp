/*
 * Keeps a ring of the last SIZE samples with a running sum and maximum, so Text needs no scan and
 * Add rescans only when the slot holding the maximum is overwritten by nothing larger.
 */
#include "framework/async/AsyncRateHistory.h"

#include <cstdio>

void hxRateHistory::Add(int sample) {
    sum += sample - samples[index];
    samples[index] = sample;
    if (sample > max) {
        max = sample;
        maxIndex = index;
    } else if (index == maxIndex) {
        // The sample that held the maximum is gone: look again.
        max = samples[0];
        maxIndex = 0;
        for (int i = 1; i < SIZE; i++) {
            if (samples[i] > max) {
                max = samples[i];
                maxIndex = i;
            }
        }
    }
    index = (index + 1) % SIZE;
}

hxStr hxRateHistory::Text(int snapshotDelay) const {
    char text[128];
    // Unfilled slots count as zero: a single sample of 600 prints an average of 10.
    std::snprintf(text, sizeof(text), "avrg out: %d B/s - max %d B/s ( over %d ms )", sum / SIZE, max,
                  snapshotDelay * SIZE);
    return hxStr(text);
}
