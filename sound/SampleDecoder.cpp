// The sample decoder: the PCM and Ogg paths, the decoder blocks, the decoder memory pool and the
// vorbisfile callbacks over engine files.
#include "sound/SampleDecoder.h"

#include "baselib/Lib.h"
#include "baselib/heap/BlockAlloc.h"
#include "baselib/heap/BlockHeap.h"
#include "baselib/simd/Simd.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "sound/SoundCache.h"
#include "sys/Platform.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Critical section 1 guards the vorbis library and the pool behind it.
constexpr int kDecoderSection = 1;
constexpr int kPoolBaseBlock = 1 << 20;
constexpr int kRealTimePoolBlocks = 10;
constexpr int kPlainPoolBlocks = 1;
// A stream is opened only while this much pool is free, so a channel that cannot open now stays
// silent and tries again on the next pass instead of failing.
constexpr int kMinFreeForStream = 0xC0000;

hxBlockHeap<uint8_t, kPoolBaseBlock, 128> decoderPool;
// Before Init the pool has nothing to give.
bool decoderPoolReady = false;

// Without a sound system the stamp only tells idle decoders apart, seconds apart, so the coarse
// clock will do: it is a memory read where the fine clock reads a counter on every block.
int DefaultClock() {
    return static_cast<int>(static_cast<int64_t>(Sys_ElapsedMsCoarse()) * 441 / 10);
}
hxSoundTimeFunction soundClock = DefaultClock;
int seeks = 0;

struct SectionLock {
    SectionLock() { Sys_LockSection(kDecoderSection); }
    ~SectionLock() { Sys_UnlockSection(kDecoderSection); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;
};

// ---- vorbisfile callbacks over an engine file ----

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source) {
    const uint64_t bytes = static_cast<uint64_t>(size) * count;
    if (bytes == 0) return 0;
    const int wanted = static_cast<int>(std::min<uint64_t>(bytes, INT32_MAX));
    const int got = static_cast<hxFile*>(source)->Read(ptr, wanted);
    return got < 0 ? 0 : static_cast<size_t>(got);
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    hxFile* file = static_cast<hxFile*>(source);
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    const int32_t at = static_cast<int32_t>(offset);
    switch (whence) {
        case SEEK_SET: return file->Seek(at, FS_SEEK_SET);
        case SEEK_CUR: return file->Seek(at, FS_SEEK_CUR);
        // The engine's end origin counts back from the end, the library's forward.
        case SEEK_END: return file->Seek(-at, FS_SEEK_END);
        default:
            if (hxLib::commonService) hxLib::commonService->FatalError("fs_seekOGG: seek without type\n");
            return -1;
    }
}

// The owner closes the file.
int CloseCallback(void*) { return 0; }

long TellCallback(void* source) { return static_cast<hxFile*>(source)->Tell(); }

const ov_callbacks kFileCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

// ---- the decoder ----

class hxSampleDecoderLocal final : public hxSampleDecoder {
public:
    void Decode(hxSoundSample* sample, int sampleOffset44k, int sampleCount44k, float* dest) override;
    void ClearDecoder() override;
    hxSoundSample* GetSample() const override { return lastSample; }
    int GetLastDecodeTime() const override { return lastDecodeTime; }

    void Reset() {
        failed = false;
        lastFormat = hxSoundSample::FORMAT_PCM;
        lastSample = nullptr;
        lastSampleOffset = 0;
        lastDecodeTime = 0;
    }

private:
    bool failed = false;
    int32_t lastFormat = hxSoundSample::FORMAT_PCM;
    hxSoundSample* lastSample = nullptr;
    int32_t lastSampleOffset = 0;
    int32_t lastDecodeTime = 0;
    hxFile_Memory file;
    OggVorbis_File ogg{};
    int32_t oggSection = 0;

    int DecodePCM(hxSoundSample* sample, int offset44k, int count44k, float* dest);
    int DecodeOGG(hxSoundSample* sample, int offset44k, int count44k, float* dest);
    int Fail() {
        failed = true;
        return 0;
    }
};

hxBlockAlloc<hxSampleDecoderLocal, 64> decoderBlocks;

// The three rates a sample can have skip the division; any other keeps its quotient.
int RateShift(int samplesPerSec) {
    switch (samplesPerSec) {
        case 44100: return 0;
        case 22050: return 1;
        case 11025: return 2;
        default: return samplesPerSec > 0 ? 22050 / samplesPerSec : 0;
    }
}

void hxSampleDecoderLocal::ClearDecoder() {
    // Only an open stream reaches the vorbis library and the pool.
    if (lastFormat == hxSoundSample::FORMAT_OGG) {
        SectionLock lock;
        ov_clear(&ogg);
        std::memset(&ogg, 0, sizeof(ogg));
        oggSection = 0;
    }
    Reset();
}

void hxSampleDecoderLocal::Decode(hxSoundSample* sample, int sampleOffset44k, int sampleCount44k, float* dest) {
    if (sampleCount44k <= 0 || dest == nullptr) return;
    if (sample == nullptr) {
        std::fill(dest, dest + sampleCount44k, 0.0f);
        return;
    }
    if (sample->formatTag != lastFormat || sample != lastSample) ClearDecoder();
    lastDecodeTime = soundClock();
    if (failed) {
        std::fill(dest, dest + sampleCount44k, 0.0f);
        return;
    }
    int produced = 0;
    // PCM reads only this decoder and the sample's own data, so only the Ogg path waits for the
    // section: a PCM channel never stalls behind a stream being opened elsewhere.
    if (sample->formatTag == hxSoundSample::FORMAT_PCM) {
        produced = DecodePCM(sample, sampleOffset44k, sampleCount44k, dest);
    } else if (sample->formatTag == hxSoundSample::FORMAT_OGG) {
        SectionLock lock;
        produced = DecodeOGG(sample, sampleOffset44k, sampleCount44k, dest);
    }
    if (produced < 0) produced = 0;
    if (produced < sampleCount44k) std::fill(dest + produced, dest + sampleCount44k, 0.0f);
}

int hxSampleDecoderLocal::DecodePCM(hxSoundSample* sample, int offset44k, int count44k, float* dest) {
    const int shift = RateShift(sample->samplesPerSec);
    const int offset = offset44k >> shift;
    int count = count44k >> shift;
    lastFormat = hxSoundSample::FORMAT_PCM;
    lastSample = sample;
    const uint8_t* piece = nullptr;
    int position = 0;
    int size = 0;
    if (sample->data == nullptr || offset < 0 || offset > INT32_MAX / 2 ||
        !sample->FetchFromCache(offset * 2, &piece, &position, &size)) {
        return Fail();
    }
    if (size - position < count * 2) count = (size - position) / 2;
    // Stereo values come in whole frames.
    if (sample->channels == 2) count &= ~1;
    if (count <= 0) return 0;
    hxSIMDProcessor* simd = activeSIMD ? activeSIMD : genericSIMD;
    // Pool data is 16-byte aligned and the position even, so the values are aligned.
    simd->UpSamplePCMTo44kHz(dest, reinterpret_cast<const int16_t*>(piece + position), count, sample->samplesPerSec,
                             sample->channels);
    return count << shift;
}

int hxSampleDecoderLocal::DecodeOGG(hxSoundSample* sample, int offset44k, int count44k, float* dest) {
    const int shift = RateShift(sample->samplesPerSec);
    const int offset = offset44k >> shift;
    const int count = count44k >> shift;
    const int channels = sample->channels == 2 ? 2 : 1;
    if (lastSample == nullptr) {
        if (decoderPool.freeBlockBytes < kMinFreeForStream) return 0;
        if (sample->data == nullptr || sample->memSize <= 0) return Fail();
        file.SetData(static_cast<const char*>(sample->data), sample->memSize);
        std::memset(&ogg, 0, sizeof(ogg));
        if (OpenOggStream(&file, &ogg) < 0) {
            std::memset(&ogg, 0, sizeof(ogg));
            return Fail();
        }
        lastFormat = hxSoundSample::FORMAT_OGG;
        lastSample = sample;
        lastSampleOffset = 0;
    }
    if (offset != lastSampleOffset) {
        seeks++;
        if (offset < 0 || ov_pcm_seek(&ogg, offset / channels) != 0) return Fail();
    }
    lastSampleOffset = offset;
    hxSIMDProcessor* simd = activeSIMD ? activeSIMD : genericSIMD;
    int produced = 0;
    int remaining = count;
    while (remaining > 0) {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&ogg, &pcm, remaining / channels > 0 ? remaining / channels : 1, &section);
        oggSection = section;
        if (frames == 0) {
            lastSampleOffset += produced;
            failed = true;
            return produced << shift;
        }
        if (frames < 0) return Fail();
        // A chained stream may change its layout; only the sample's channels are taken.
        const vorbis_info* info = ov_info(&ogg, -1);
        if (info == nullptr || info->channels < channels) return Fail();
        const int n = std::min(static_cast<int>(frames) * channels, remaining);
        simd->UpSampleOGGTo44kHz(dest + (produced << shift), pcm, n, sample->samplesPerSec, channels);
        produced += n;
        remaining -= n;
    }
    lastSampleOffset += produced;
    return produced << shift;
}

}  // namespace

void SetSampleDecoderClock(hxSoundTimeFunction clock) { soundClock = clock ? clock : DefaultClock; }

void hxSampleDecoder::Init() {
    SectionLock lock;
    decoderPool.Shutdown();
    decoderPool.Init();
    decoderPool.pinMemory = true;
    decoderPool.allowGrowth = true;
    const bool realTime = hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarBool("s_realTimeDecoding");
    const int blocks = realTime ? kRealTimePoolBlocks : kPlainPoolBlocks;
    uint8_t* taken[kRealTimePoolBlocks] = {};
    for (int i = 0; i < blocks; ++i) taken[i] = decoderPool.Alloc(kPoolBaseBlock - kBlockHeapHeaderSize);
    for (int i = 0; i < blocks; ++i) decoderPool.Free(taken[i]);
    decoderPool.allocCount = decoderPool.freeCount = 0;
    decoderPool.allowGrowth = false;
    decoderPoolReady = true;
}

void hxSampleDecoder::Shutdown() {
    {
        SectionLock lock;
        decoderPool.Shutdown();
        decoderPoolReady = false;
    }
    decoderBlocks.Shutdown();
}

hxSampleDecoder* hxSampleDecoder::Alloc() {
    hxSampleDecoderLocal* decoder = decoderBlocks.Alloc();
    decoder->Reset();
    return decoder;
}

void hxSampleDecoder::Free(hxSampleDecoder* decoder) {
    if (decoder == nullptr) return;
    decoder->ClearDecoder();
    decoderBlocks.Free(static_cast<hxSampleDecoderLocal*>(decoder));
}

int hxSampleDecoder::GetNumUsedBlocks() { return decoderPool.usedBlockCount; }
int hxSampleDecoder::GetUsedBlockMemory() { return decoderPool.usedBlockBytes; }
int hxSampleDecoder::GetFreeBlockMemory() { return decoderPool.freeBlockBytes; }
int hxSampleDecoder::GetNumTotalDecoders() { return decoderBlocks.GetTotalCount(); }
int hxSampleDecoder::GetNumActiveDecoders() { return decoderBlocks.GetAllocCount(); }
int hxSampleDecoder::SeekCount() { return seeks; }

// The pool counts every request, refused ones too.
void* DecoderPoolAlloc(int size) {
    if (!decoderPoolReady) {
        decoderPool.allocCount++;
        return nullptr;
    }
    return decoderPool.Alloc(size);
}

void* DecoderPoolCalloc(int count, int size) {
    const int64_t bytes = static_cast<int64_t>(count) * size;
    if (count <= 0 || size <= 0 || bytes > INT32_MAX) {
        decoderPool.allocCount++;
        return nullptr;
    }
    void* block = DecoderPoolAlloc(static_cast<int>(bytes));
    if (block != nullptr) std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

void* DecoderPoolRealloc(void* pointer, int size) {
    decoderPool.resizeCount++;
    if (pointer == nullptr) return DecoderPoolAlloc(size);
    uint8_t* data = static_cast<uint8_t*>(pointer);
    if (size <= 0) {
        decoderPool.Free(data);
        return nullptr;
    }
    auto* block = decoderPool.HeaderOf(data);
    const int oldSize = decoderPool.DataSize(block);
    auto* resized = decoderPool.Resize(block, size);
    if (resized == nullptr) return nullptr;
    decoderPool.usedBlockBytes += decoderPool.DataSize(resized) - oldSize;
    return decoderPool.DataOf(resized);
}

void DecoderPoolFree(void* pointer) {
    if (pointer == nullptr) {
        decoderPool.freeCount++;
        return;
    }
    decoderPool.Free(static_cast<uint8_t*>(pointer));
}

// ---- the vorbis libraries' memory functions ----
// The build renames malloc, calloc, realloc and free inside libogg, libvorbis and libvorbisfile
// to these, so every block the libraries take comes from the decoder pool. The libraries write
// through most of their blocks without checking for null, so a request the pool cannot meet (no
// pool yet, or too little left) is served by the C library's heap instead: the free-space test
// before a stream opens keeps that rare, and a stream never crashes for want of pool memory.
// Such a block carries a pool-sized header whose owner marks it, so free and realloc tell the
// two apart.

namespace {

int heapBlockOwner;

bool FromPool(void* data) {
    return decoderPool.HeaderOf(static_cast<uint8_t*>(data))->owner == &decoderPool;
}

void* HeapBlock(size_t size) {
    if (size > SIZE_MAX - kBlockHeapHeaderSize) return nullptr;
    void* raw = std::malloc(kBlockHeapHeaderSize + size);
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<hxBlockHeapBlock*>(raw);
    std::memset(header, 0, sizeof(*header));
    header->owner = &heapBlockOwner;
    return decoderPool.DataOf(header);
}

// The pool's own sizes are 32-bit.
constexpr size_t kPoolRequestMax = INT32_MAX;

}  // namespace

extern "C" void* hxVorbisMalloc(size_t size) {
    if (size <= kPoolRequestMax)
        if (void* block = DecoderPoolAlloc(static_cast<int>(size))) return block;
    return HeapBlock(size);
}

extern "C" void* hxVorbisCalloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    if (count <= kPoolRequestMax && size <= kPoolRequestMax && count * size <= kPoolRequestMax)
        if (void* block = DecoderPoolCalloc(static_cast<int>(count), static_cast<int>(size))) return block;
    void* block = HeapBlock(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

extern "C" void hxVorbisFree(void* pointer) {
    if (pointer == nullptr || FromPool(pointer)) {
        DecoderPoolFree(pointer);
        return;
    }
    std::free(decoderPool.HeaderOf(static_cast<uint8_t*>(pointer)));
}

extern "C" void* hxVorbisRealloc(void* pointer, size_t size) {
    if (pointer == nullptr) return hxVorbisMalloc(size);
    // As the C library's: a size of 0 frees.
    if (size == 0) {
        hxVorbisFree(pointer);
        return nullptr;
    }
    if (!FromPool(pointer)) {
        if (size > SIZE_MAX - kBlockHeapHeaderSize) return nullptr;
        void* raw = std::realloc(decoderPool.HeaderOf(static_cast<uint8_t*>(pointer)), kBlockHeapHeaderSize + size);
        return raw != nullptr ? decoderPool.DataOf(static_cast<hxBlockHeapBlock*>(raw)) : nullptr;
    }
    if (size <= kPoolRequestMax)
        if (void* block = DecoderPoolRealloc(pointer, static_cast<int>(size))) return block;
    // The pool block stays as it was when it cannot grow; its contents move to the heap.
    void* moved = HeapBlock(size);
    if (moved == nullptr) return nullptr;
    const int32_t oldSize = decoderPool.DataSize(decoderPool.HeaderOf(static_cast<uint8_t*>(pointer)));
    std::memcpy(moved, pointer, std::min(static_cast<size_t>(oldSize), size));
    DecoderPoolFree(pointer);
    return moved;
}

int OpenOggStream(hxFile* file, void* oggVorbisFile) {
    OggVorbis_File* vf = static_cast<OggVorbis_File*>(oggVorbisFile);
    std::memset(vf, 0, sizeof(*vf));
    return ov_open_callbacks(file, vf, nullptr, 0, kFileCallbacks);
}
