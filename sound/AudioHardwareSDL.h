// hxAudioHardwareSDL and hxAudioBufferSDL: the software mix's output over SDL2 audio. The mixer
// fills a looping ring of 10 blocks ahead of a play position that SDL's audio callback advances.
#pragma once

#include "sound/AudioHardware.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The looping ring of 16-bit frames that the device plays from.
class hxAudioBufferSDL {
public:
    explicit hxAudioBufferSDL(int bytes) : data(static_cast<size_t>(bytes) / sizeof(int16_t), 0) {}
    int16_t* Data() { return data.data(); }
    unsigned Bytes() const { return static_cast<unsigned>(data.size() * sizeof(int16_t)); }
    unsigned PlayPosition() const { return playPosition.load(std::memory_order_acquire); }
    // Copies the next bytes of the ring to the device, wrapping, and moves the play position.
    void Play(uint8_t* out, int bytes);

private:
    std::vector<int16_t> data;
    std::atomic<unsigned> playPosition{0};
};

class hxAudioHardwareSDL final : public hxAudioHardware {
public:
    hxAudioHardwareSDL() = default;
    ~hxAudioHardwareSDL() override;
    hxAudioHardwareSDL(const hxAudioHardwareSDL&) = delete;
    hxAudioHardwareSDL& operator=(const hxAudioHardwareSDL&) = delete;

    bool Initialize() override;
    bool Lock(void** pointer, unsigned* bytes) override;
    bool Unlock(void* pointer, unsigned bytes) override;
    bool GetCurrentPosition(unsigned* position) override;
    bool Flush() override { return true; }
    void Write(bool) override {}
    int GetNumberOfSpeakers() override { return numSpeakers; }
    int GetMixBufferSize() override { return blockAlign * 4096; }
    int16_t* GetMixBuffer() override { return nullptr; }

    // Opens the device for a format: 44100 Hz, 16 bits, 2 or 6 speakers.
    bool InitializeSpeakers(int sampleRate, int bitsPerSample, int speakers);

private:
    void Close();

    uint32_t device = 0;   // SDL's audio device id, 0 when none is open
    hxAudioBufferSDL* speakers = nullptr;
    int numSpeakers = 0;
    int bufferSize = 0;
    int blockAlign = 0;
    bool subsystemStarted = false;
};
