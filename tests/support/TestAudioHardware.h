// An audio output the tests drive: a ring of 10 blocks in memory, a play position the test sets,
// and optionally a block buffer of its own that Write counts.
#pragma once

#include "sound/AudioHardware.h"

#include <cstdint>
#include <vector>

class hxTestAudioHardware final : public hxAudioHardware {
public:
    explicit hxTestAudioHardware(int speakerCount = 2, bool ownMixBuffer = false)
        : speakers(speakerCount),
          ring(static_cast<size_t>(speakerCount) * SOUND_RING_BLOCKS * 4096, 0),
          block(ownMixBuffer ? static_cast<size_t>(speakerCount) * 4096 : 0, 0) {}

    bool Initialize() override { return speakers > 0; }
    bool Lock(void** pointer, unsigned* bytes) override {
        ++locks;
        *pointer = ring.data();
        *bytes = static_cast<unsigned>(ring.size() * sizeof(int16_t));
        return true;
    }
    bool Unlock(void*, unsigned) override {
        ++unlocks;
        return true;
    }
    bool GetCurrentPosition(unsigned* p) override {
        *p = position;
        return positionKnown;
    }
    bool Flush() override { return true; }
    void Write(bool) override { ++writes; }
    int GetNumberOfSpeakers() override { return speakers; }
    int GetMixBufferSize() override { return speakers * 2 * 4096; }
    int16_t* GetMixBuffer() override { return block.empty() ? nullptr : block.data(); }

    // The 16-bit value of a frame's speaker in the ring.
    int16_t RingValue(int frame, int speaker) const { return ring[static_cast<size_t>(frame * speakers + speaker)]; }

    int speakers;
    std::vector<int16_t> ring;
    std::vector<int16_t> block;
    unsigned position = 0;
    bool positionKnown = true;
    int locks = 0;
    int unlocks = 0;
    int writes = 0;
};
