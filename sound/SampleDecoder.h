// hxSampleDecoder: turns a range of a sample into floats at the mixer's 44.1 kHz, from PCM data
// or from Ogg Vorbis bytes kept in memory, keeping the stream open between ranges. Decoders come
// from blocks of 64; the Ogg state belongs to a fixed, pinned decoder memory pool.
#pragma once

#include <cstdint>

class hxSoundSample;
class hxFile;

class hxSampleDecoder {
public:
    virtual ~hxSampleDecoder() = default;
    // Writes exactly sampleCount44k floats to dest; what the sample cannot give is silence.
    virtual void Decode(hxSoundSample* sample, int sampleOffset44k, int sampleCount44k, float* dest) = 0;
    virtual void ClearDecoder() = 0;
    virtual hxSoundSample* GetSample() const = 0;
    virtual int GetLastDecodeTime() const = 0;

    // The decoder pool: 10 base blocks of 1 MB with real-time decoding, else 1, and no more.
    static void Init();
    static void Shutdown();
    static hxSampleDecoder* Alloc();
    static void Free(hxSampleDecoder* decoder);
    static int GetNumUsedBlocks();
    static int GetUsedBlockMemory();
    static int GetFreeBlockMemory();
    // Elements of the decoder blocks, and those handed out.
    static int GetNumTotalDecoders();
    static int GetNumActiveDecoders();
    // How often the open Ogg streams of every decoder were asked to seek (a cost the mixer avoids).
    static int SeekCount();
};

// Where the decoders read the sound time from; the sound system sets it.
using hxSoundTimeFunction = int (*)();
void SetSampleDecoderClock(hxSoundTimeFunction clock);

// The decoder pool's memory functions. The vorbis libraries reach them through the C names their
// malloc, calloc, realloc and free are renamed to at build time (hxVorbisMalloc and its kin).
void* DecoderPoolAlloc(int size);
void* DecoderPoolCalloc(int count, int size);
void* DecoderPoolRealloc(void* pointer, int size);
void DecoderPoolFree(void* pointer);

// Opens a vorbisfile stream (an OggVorbis_File record) over an engine file the caller owns and
// closes; the library's result, negative on failure.
int OpenOggStream(hxFile* file, void* oggVorbisFile);
