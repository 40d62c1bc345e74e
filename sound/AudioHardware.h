// hxAudioHardware: the output the software mix is written to, a looping ring of 10 blocks that
// the mixer locks and fills ahead of the play position. With OpenAL it only reports speakers.
#pragma once

#include <cstdint>

// The ring holds this many blocks of 4096 frames.
constexpr int SOUND_RING_BLOCKS = 10;

class hxAudioHardware {
public:
    virtual ~hxAudioHardware() = default;
    virtual bool Initialize() = 0;
    // The whole ring: a pointer and its size in bytes.
    virtual bool Lock(void** pointer, unsigned* bytes) = 0;
    virtual bool Unlock(void* pointer, unsigned bytes) = 0;
    // Byte offset in the ring that is playing now.
    virtual bool GetCurrentPosition(unsigned* position) = 0;
    virtual bool Flush() = 0;
    virtual void Write(bool flushing) = 0;
    virtual int GetNumberOfSpeakers() = 0;
    // Bytes of one block of 4096 frames.
    virtual int GetMixBufferSize() = 0;
    // Null for an output that is written only through Lock.
    virtual int16_t* GetMixBuffer() = 0;

    // The platform's output, not yet initialised.
    static hxAudioHardware* Alloc();
};
