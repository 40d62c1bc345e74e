// hxSoundSample and hxSoundCache: every sample file the engine plays, loaded once by name into
// the pinned sound memory pool (16-bit PCM, or Ogg Vorbis bytes decoded while playing), purged
// and reloaded around level loads.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxSampleDecoder;
struct hxMemInfo;

// The operations every kind of sample answers; a bare one holds nothing.
class wzCommonSample {
public:
    virtual ~wzCommonSample() = default;
    virtual const void* Data() const { return nullptr; }
    virtual int Channels() const { return 0; }
    virtual int NumSamples() const { return 0; }
    virtual int SampleRate() const { return 0; }
    virtual int MemSize() const { return 0; }
    virtual int LengthInMsec() const { return 0; }
    virtual float LengthInSeconds() const { return 0.0f; }
    // language -1: the current one.
    virtual void Load(int) {}
    virtual void Purge() {}
    virtual bool IsOgg() const { return false; }
    virtual void ExpandOgg(bool) {}

    hxStr name;                 // lower case, forward slashes, with the extension of the file read
    int32_t timestamp = -1;
    bool defaultSound = false;  // holds the built-in default beep
    bool purged = false;
    bool levelLoadReferenced = false;
};

class hxSoundSample final : public wzCommonSample {
public:
    static constexpr int FORMAT_PCM = 1;
    static constexpr int FORMAT_OGG = 2;
    // The default beep: 8192 values of a 44.1 kHz tone.
    static constexpr int DEFAULT_SAMPLES = 8192;
    // The sample the default sound shader names ("sound/_default.wav"), without its extension.
    static constexpr const char* DEFAULT_SAMPLE_NAME = "sound/_default";
    // What one FetchFromCache hands out at most.
    static constexpr int FETCH_LIMIT = 81920;

    hxSoundSample() = default;
    hxSoundSample(const hxSoundSample&) = delete;
    hxSoundSample& operator=(const hxSoundSample&) = delete;
    ~hxSoundSample() override;

    const void* Data() const override { return data; }
    int Channels() const override { return channels; }
    int NumSamples() const override { return numSamples; }
    int SampleRate() const override { return samplesPerSec; }
    int MemSize() const override { return memSize; }
    int LengthInMsec() const override;
    float LengthInSeconds() const override { return static_cast<float>(LengthInMsec()) * 0.001f; }
    void Load(int language) override;
    void Purge() override;
    bool IsOgg() const override { return compressed; }
    void ExpandOgg(bool force) override;

    // Values at the mixer's 44.1 kHz, both channels of a stereo sample counted.
    int LengthIn44kHzSamples() const;
    // The file's current time under this name, else under its ".ogg" name; -1 for none.
    int32_t GetNewTimeStamp() const;
    void Reload(bool force);
    void MakeDefault();
    void CheckForDownSample();
    // With OpenAL output, PCM data moves into a buffer of its own and leaves the pool.
    void UploadToOpenAL();
    // The data from byteOffset (rounded down to even) on, at most FETCH_LIMIT bytes of it.
    bool FetchFromCache(int byteOffset, const uint8_t** output, int* position, int* size) const;

    int32_t channels = 1;
    int32_t samplesPerSec = 44100;
    int32_t numSamples = 0;     // 16-bit values, all channels counted
    int32_t memSize = 0;        // bytes of data: the compressed size for a compressed sample
    void* data = nullptr;       // in the sound memory pool, or held by whoever set it
    uint32_t openalBuffer = 0;
    bool hardwareBuffer = false;
    int32_t formatTag = FORMAT_PCM;
    int32_t bitsPerSample = 16;
    int32_t avgBytesPerSec = 0;
    bool compressed = false;

private:
    // Only data the sample took from the pool goes back to it.
    bool poolData = false;

    void SetPoolData(void* block, int bytes);
    void ReleaseData();
    void LoadFile(int language);
};

class hxSoundCache {
public:
    hxSoundCache();
    ~hxSoundCache();
    hxSoundCache(const hxSoundCache&) = delete;
    hxSoundCache& operator=(const hxSoundCache&) = delete;

    // Never null: a name not found is created and loaded, a purged one loaded again.
    hxSoundSample* FindSound(const char* name);
    hxSoundSample* GetObject(int index) const;
    int Num() const { return samples.Num(); }
    // The samples ever created.
    int NumSamples() const;
    void ReloadSounds(bool force);
    void BeginLevelLoad();
    void EndLevelLoad();
    bool IsInsideLevelLoad() const { return insideLevelLoad; }
    void PurgeAll();
    // Before the OpenAL context goes: the samples it holds are purged, to load again later.
    void ReleaseOpenALBuffers();
    int TotalSampleMemory() const;
    int UsedPoolMemory() const;
    void CompactMemory();
    // Writes "<fileName>_sounds.txt" (the samples by size, largest first) and fills the record's
    // sound bytes and count.
    void PrintMemInfo(hxMemInfo* info) const;

    // The sound memory pool, which every sample's data comes from; null for 0 bytes or less.
    static void* AllocSoundMemory(int bytes);
    static void FreeSoundMemory(void* block);
    static int PoolBaseBlocks();

private:
    bool insideLevelLoad = false;
    hxList<hxSoundSample*> samples;
};

// The one cache, while a sound system with samples runs; null on a dedicated server.
extern hxSoundCache* soundCache;
