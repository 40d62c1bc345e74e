// The sample cache and its samples: loading with the WAV/Ogg choice and the voice-over folders,
// the default beep, the 22 kHz down-sample, level-load purging and the sound memory pool.
#include "sound/SoundCache.h"

#include "baselib/Lib.h"
#include "baselib/heap/BlockHeap.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/MemInfo.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "sound/SampleDecoder.h"
#include "sound/QAL.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sys/Platform.h"
#include "sound/WaveFile.h"
#include "sys/Platform.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

// Keeps the loaded sound samples and the pinned memory their data lives in. FindSound looks a name
// up without its extension and, for a new or purged sample, runs Load, which reads a WAV or Ogg
// file or falls back to a generated beep. PCM data may then move into an OpenAL buffer, while Ogg
// bytes stay compressed until a sound shader has them expanded through ExpandOgg. A level load is
// a bracket: BeginLevelLoad clears the reference marks, FindSound sets them, and EndLevelLoad
// purges what stayed unmarked. A purged sample keeps its slot and name, so it can be loaded again.
hxSoundCache* soundCache = nullptr;

namespace {

// Sample data lives in 1 MB pinned blocks, so the mixer never touches paged-out memory.
constexpr int kSoundPoolBlock = 1 << 20;
// Code that allocates goes through Pool(), which sets this up first; code that only reads or bumps
// a counter uses it directly.
hxBlockHeap<uint8_t, kSoundPoolBlock, 1024> soundPool;
bool soundPoolReady = false;

// Sets the pool up on first use, and again if it is needed after ~hxSoundCache has shut it down
// and cleared the flag.
hxBlockHeap<uint8_t, kSoundPoolBlock, 1024>& Pool() {
    if (!soundPoolReady) {
        soundPool.Init();
        soundPool.pinMemory = true;
        soundPoolReady = true;
    }
    return soundPool;
}

constexpr int kInitialSlots = 1024;
constexpr int kSlotGranularity = 256;

// Without a variable service these read as false, 0 and 0.0, so the features they switch stay off.
bool CVarBool(const char* name) { return hxLib::cvarService && hxLib::cvarService->GetCVarBool(name); }
int CVarInteger(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0; }
float CVarFloat(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarFloat(name) : 0.0f; }

void Warn(const char* fmt, const char* name) {
    if (hxLib::commonService) hxLib::commonService->DeveloperWarning(fmt, name);
}

// For the values 1 and 3, LoadFile gives samples the default beep and does not look for their
// files.
bool QuickLoadSkipsSounds() {
    const int quick = CVarInteger("com_QuickLoad");
    return quick == 1 || quick == 3;
}

// Compares the first 8 characters only, so it accepts sound/vo/x.wav and also
// sound/vo_english/x.wav, the form LoadFile gives the name. The comparison is case-sensitive;
// FindSound has lowered the name before.
bool IsVoiceOver(const hxStr& name) { return std::strncmp(name.Text(), "sound/vo", 8) == 0; }

// Passes no buffer, since only the time is wanted. The result is -1 when there is no such file or
// no file service.
int32_t FileTime(const char* name) {
    if (!hxLib::fileService) return -1;
    uint32_t time = 0;
    if (hxLib::fileService->ReadFile(name, nullptr, &time) == -1) return -1;
    return static_cast<int32_t>(time);
}

// Sound declarations are type 3 of the declaration manager.
constexpr int kSoundDeclType = 3;

void ExpandAllShaders() {
    if (declManager == nullptr) return;
    const int count = declManager->GetNumDecls(kSoundDeclType);
    for (int i = 0; i < count; ++i) {
        const hxSoundShader* shader =
            dynamic_cast<const hxSoundShader*>(declManager->DeclByIndex(kSoundDeclType, i, false));
        // Not forced, so the length limit and the voice-over exception still hold.
        if (shader) shader->ExpandSamples(false);
    }
}

hxStr WithoutExtension(const char* name) {
    hxStr s = name;
    s.RemoveExtension();
    return s;
}

}  // namespace

// Expands the compressed lead-ins and entries that are short enough, or all of them when forced or
// when the shader is frequently used. ExpandOgg clears the compressed flag on success, so a sample
// that several shaders share is decoded once.
void hxSoundShader::ExpandSamples(bool force) const {
    const float limit = CVarFloat("s_decompressionLimit");
    auto expand = [&](hxSoundSample* sample) {
        if (sample == nullptr || sample->purged || !sample->compressed) return;
        // With a limit of 2, a 1.5 second sample is expanded and a 3 second one stays Ogg.
        // ExpandOgg may still refuse, as it does for voice-overs without force.
        if (force || frequentlyUsed || sample->LengthInSeconds() < limit) sample->ExpandOgg(force);
    };
    for (int i = 0; i < numLeadins; ++i) expand(leadins[i]);
    for (int i = 0; i < numEntries; ++i) expand(entries[i]);
}

// ---- the sound memory pool ----

void* hxSoundCache::AllocSoundMemory(int bytes) { return Pool().Alloc(bytes); }

// Null is accepted and only counted, without setting the pool up; ExpandOgg relies on this when
// just one of its two buffers could be had.
void hxSoundCache::FreeSoundMemory(void* block) {
    if (block == nullptr) {
        soundPool.freeCount++;
        return;
    }
    Pool().Free(static_cast<uint8_t*>(block));
}

int hxSoundCache::PoolBaseBlocks() { return soundPool.baseBlockCount; }

// ---- the sample ----

hxSoundSample::~hxSoundSample() { Purge(); }

// Counts single values, not frames, so a stereo sample has two per moment. 1000 values at 11025 Hz
// give 4000. A rate other than the two tested is taken as 44100.
int hxSoundSample::LengthIn44kHzSamples() const {
    if (samplesPerSec == 11025) return numSamples * 4;
    if (samplesPerSec == 22050) return numSamples * 2;
    return numSamples;
}

// Example: 44100 stereo values at 22050 Hz are 88200 at 44.1 kHz; times 10 / 441 is 2000, and
// divided by 2 channels gives 1000 ms. The 64-bit product keeps long samples from overflowing.
int hxSoundSample::LengthInMsec() const {
    if (channels <= 0) return 0;
    const int64_t ms = int64_t{LengthIn44kHzSamples()} * 10 / 441;
    return static_cast<int>(ms / channels);
}

// Takes ownership of the block but does not free the one held before, so callers run ReleaseData
// or Purge first.
void hxSoundSample::SetPoolData(void* block, int bytes) {
    data = block;
    poolData = block != nullptr;
    memSize = bytes;
}

// Frees only memory that came from the pool. memSize and numSamples stay, so a sample whose data
// moved to OpenAL still knows its size and length.
void hxSoundSample::ReleaseData() {
    if (data != nullptr && poolData) hxSoundCache::FreeSoundMemory(data);
    data = nullptr;
    poolData = false;
}

// Gives up the data but keeps the name, format and timestamp, from which Load can bring the sample
// back. If OpenAL refuses the delete, the buffer's id and flag stay, so another Purge tries again.
void hxSoundSample::Purge() {
    purged = true;
    if (hardwareBuffer && soundSystemLocal.UsingOpenAL() && QAL_Loaded()) {
        Sys_LockSection(0);
        // alGetError returns the recorded error and clears it. Calling it here drops an older
        // error, so the test below speaks of the delete alone.
        qalGetError();
        qalDeleteBuffers(1, &openalBuffer);
        if (qalGetError() != AL_NO_ERROR) {
            Warn("hxSoundCache: error unloading data from OpenAL hardware buffer", name.Text());
        } else {
            openalBuffer = 0;
            hardwareBuffer = false;
        }
        Sys_UnlockSection(0);
    }
    ReleaseData();
}

// Moves PCM data from the pool into an OpenAL buffer; compressed samples, and those without data,
// are left alone. When a step fails, the pool copy stays and hardwareBuffer remains false. On
// success data becomes null, so FetchFromCache refuses the sample from then on.
void hxSoundSample::UploadToOpenAL() {
    if (!soundSystemLocal.UsingOpenAL() || !QAL_Loaded() || formatTag != FORMAT_PCM || data == nullptr) return;
    // The same section Purge takes, so the error state one of them tests is not disturbed by the
    // other.
    Sys_LockSection(0);
    qalGetError();
    qalGenBuffers(1, &openalBuffer);
    if (qalGetError() != AL_NO_ERROR) Warn("hxSoundCache: error generating OpenAL hardware buffer", name.Text());
    if (qalIsBuffer(openalBuffer)) {
        qalGetError();
        // alBufferData copies the bytes, which is why the pool block can be released afterwards.
        // The 16-bit formats fit because LoadFile turns away any other width.
        qalBufferData(openalBuffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, memSize, samplesPerSec);
        if (qalGetError() != AL_NO_ERROR) {
            Warn("hxSoundCache: error loading data into OpenAL hardware buffer", name.Text());
        } else {
            // The buffer holds the only copy from now on.
            ReleaseData();
            hardwareBuffer = true;
        }
    }
    Sys_UnlockSection(0);
}

// Hands out a pointer into the sample's own data, valid only until that data is released. The
// pointer already includes the offset, so position is always 0. Sizes are in bytes of 16-bit PCM:
// with 1000 values and byteOffset 1501, the offset becomes 1500 and 500 bytes are left, or
// FETCH_LIMIT if that is less. An offset exactly at the end succeeds with size 0.
bool hxSoundSample::FetchFromCache(int byteOffset, const uint8_t** output, int* position, int* size) const {
    if (numSamples == 0 || byteOffset < 0 || data == nullptr) return false;
    // Rounds down to a whole 16-bit value, so a reader never starts in the middle of one.
    const int offset = byteOffset & ~1;
    const int64_t total = int64_t{numSamples} * 2;
    if (offset > total) return false;
    if (output) *output = static_cast<const uint8_t*>(data) + offset;
    if (position) *position = 0;
    if (size) {
        const int64_t left = total - offset;
        *size = static_cast<int>(left > FETCH_LIMIT ? FETCH_LIMIT : left);
    }
    return true;
}

// Builds the beep used in place of a file that cannot be used. If the pool has no memory the
// sample has no data, yet it still counts as the default.
void hxSoundSample::MakeDefault() {
    ReleaseData();
    formatTag = FORMAT_PCM;
    compressed = false;
    channels = 1;
    bitsPerSample = 16;
    samplesPerSec = 44100;
    avgBytesPerSec = samplesPerSec * 2;
    numSamples = DEFAULT_SAMPLES;
    void* block = hxSoundCache::AllocSoundMemory(DEFAULT_SAMPLES * 2);
    SetPoolData(block, DEFAULT_SAMPLES * 2);
    if (block != nullptr) {
        int16_t* values = static_cast<int16_t*>(block);
        const float pi = 3.14159265358979323846f;
        // Each sine value is written twice, so half as many steps fill the block. One period is 64
        // steps or 128 values, about 345 Hz at 44100 Hz, with a peak of about 16384 at step 16.
        for (int i = 0; i < DEFAULT_SAMPLES / 2; ++i) {
            const float angle = static_cast<float>(i) * pi / 32.0f;
            const int16_t v = static_cast<int16_t>(16384.0f * std::sin(angle));
            values[2 * i] = v;
            values[2 * i + 1] = v;
        }
    }
    UploadToOpenAL();
    // Reload reads this to avoid warning again about a file that is still missing.
    defaultSound = true;
}

// Halves the rate by keeping every second value, or every second frame in stereo, without
// filtering. If the new block cannot be had, the sample stays at 44100 Hz.
void hxSoundSample::CheckForDownSample() {
    if (!CVarBool("s_force22kHz") || formatTag != FORMAT_PCM || samplesPerSec != 44100) return;
    if (data == nullptr) return;
    // Half the values at 2 bytes each take as many bytes as there were values: 1000 values become
    // 500, in 1000 bytes.
    const int bytes = numSamples & ~1;
    int16_t* converted = static_cast<int16_t*>(hxSoundCache::AllocSoundMemory(bytes));
    if (converted == nullptr) return;
    const int16_t* old = static_cast<const int16_t*>(data);
    const int half = numSamples / 2;
    if (channels == 1) {
        for (int i = 0; i < half; ++i) converted[i] = old[2 * i];
    } else {
        // Left and right move as a pair: frame 0 comes from values 0 and 1, frame 1 from values 4
        // and 5.
        for (int i = 0; i + 1 < half; i += 2) {
            converted[i] = old[2 * i];
            converted[i + 1] = old[2 * i + 1];
        }
    }
    ReleaseData();
    SetPoolData(converted, memSize / 2);
    numSamples /= 2;
    avgBytesPerSec /= 2;
    samplesPerSec /= 2;
}

// Expects a purged sample: clearing hardwareBuffer while a buffer is alive would lose track of it.
// The language is -1 except when FindSound walks through all languages for a build.
void hxSoundSample::Load(int language) {
    defaultSound = false;
    purged = false;
    hardwareBuffer = false;
    LoadFile(language);
}

// Settles the final name, chooses between WAV and Ogg, checks the format and fills the pool block.
// Files that are missing, cannot be opened or have an unsupported format end in MakeDefault.
void hxSoundSample::LoadFile(int language) {
    // The default sound shader's sample is the engine's own beep, never a file: looking for one
    // would warn of it missing at every level load that brings the sample back.
    if (QuickLoadSkipsSounds() || WithoutExtension(name.Text()).CompareNoCase(DEFAULT_SAMPLE_NAME) == 0) {
        MakeDefault();
        return;
    }
    hxCommon* common = hxLib::commonService;
    if (IsVoiceOver(name)) {
        if (language != -1) {
            Purge();
            // Purge has just set the flag, and the sample is about to be filled again.
            purged = false;
        }
        if (common && !common->LanguageHasVoice(language)) language = 0;
        // Both sound/vo/x.wav and sound/vo_<language>/x.wav keep the path after their folder.
        hxStr rest = name;
        // For sound/vo/a/x.wav the rest ends as /a/x.wav with its slash kept, so the language
        // folder can be put straight in front of it.
        rest.RemoveLeadingUntilChar('/');
        rest.RemoveLeadingChar('/');
        rest.RemoveLeadingUntilChar('/');
        const char* languageName = common ? common->GetLanguageName(language) : "english";
        name = hxStr("sound/vo_") + (languageName ? languageName : "") + rest;
    }

    hxStr wavName = name;
    wavName.ReplaceExtension("wav");
    hxStr oggName = name;
    oggName.ReplaceExtension("ogg");
    const int32_t wavTime = FileTime(wavName.Text());
    const int32_t oggTime = FileTime(oggName.Text());
    if (wavTime == -1 && oggTime == -1) {
        Warn("Couldn't load sound '%s' using default", name.Text());
        MakeDefault();
        return;
    }
    if (CVarInteger("com_makingBuild") == 2 && hxLib::fileService) {
        hxStr xmaName = name;
        xmaName.ReplaceExtension("xma");
        // Opened and closed without reading; the sample itself still comes from the WAV or Ogg
        // file.
        if (hxFile* touched = hxLib::fileService->OpenFileRead(xmaName.Text(), true, nullptr))
            hxLib::fileService->CloseFile(touched);
    }
    // Ogg wins only when it is strictly newer or there is no WAV: times 100 and 200 pick Ogg,
    // equal times pick WAV. The tests for -1 come first because as unsigned it would be the latest
    // time of all.
    const bool useOgg = oggTime != -1 && (wavTime == -1 || static_cast<uint32_t>(wavTime) < static_cast<uint32_t>(oggTime));
    // From here the name is that of the real file, and Reload compares its time with the one kept
    // here. The changed extension does not disturb FindSound, which ignores extensions.
    name = useOgg ? oggName : wavName;
    timestamp = useOgg ? oggTime : wavTime;

    hxWaveFile reader;
    hxWaveFormat format;
    if (reader.Open(name.Text(), &format, true) != 0) {
        Warn("Couldn't load sound '%s' using default", name.Text());
        MakeDefault();
        return;
    }
    if (format.channels != 1 && format.channels != 2) {
        if (common) common->DeveloperWarning("hxSoundSample: %s has %i channels, using default", name.Text(), format.channels);
        reader.Close();
        MakeDefault();
        return;
    }
    // Buffer sizes here and in FetchFromCache count 2 bytes per value.
    if (format.bitsPerSample != 16) {
        if (common)
            common->DeveloperWarning("hxSoundSample: %s is %dbits, expected 16bits using default", name.Text(),
                                     format.bitsPerSample);
        reader.Close();
        MakeDefault();
        return;
    }
    // LengthIn44kHzSamples and ExpandOgg know only these three rates, each a whole fraction of
    // 44100.
    if (format.samplesPerSec != 11025 && format.samplesPerSec != 22050 && format.samplesPerSec != 44100) {
        if (common)
            common->DeveloperWarning("hxSoundCache: %s is %dHz, expected 11025, 22050 or 44100 Hz. Using default",
                                     name.Text(), format.samplesPerSec);
        reader.Close();
        MakeDefault();
        return;
    }
    ReleaseData();
    formatTag = format.formatTag;
    channels = format.channels;
    samplesPerSec = format.samplesPerSec;
    numSamples = reader.SampleCount();
    bitsPerSample = 16;
    avgBytesPerSec = format.avgBytesPerSec;
    compressed = formatTag == FORMAT_OGG;
    // The reader has already cut a claimed size to what the file holds.
    const int64_t bytes = compressed ? int64_t{reader.ByteSize()} : int64_t{numSamples} * 2;
    // An empty file gives a sample without data, which plays as silence; it is not replaced by the
    // beep.
    if (bytes <= 0 || bytes > INT32_MAX) {
        SetPoolData(nullptr, 0);
        numSamples = 0;
        reader.Close();
        return;
    }
    void* block = hxSoundCache::AllocSoundMemory(static_cast<int>(bytes));
    SetPoolData(block, static_cast<int>(bytes));
    if (block != nullptr) {
        const int read = reader.Read(block, static_cast<int>(bytes));
        // A short read leaves the rest of the block with whatever it held before, so it is zeroed:
        // 600 of 1000 bytes read means 400 zeros. A failed read zeroes it all.
        if (read < bytes) std::memset(static_cast<uint8_t*>(block) + (read > 0 ? read : 0), 0,
                                      static_cast<size_t>(bytes - (read > 0 ? read : 0)));
    }
    // Has to come before the upload, which releases the data this step converts.
    CheckForDownSample();
    UploadToOpenAL();
    reader.Close();
}

int32_t hxSoundSample::GetNewTimeStamp() const {
    int32_t time = FileTime(name.Text());
    if (time == -1) {
        hxStr oggName = name;
        oggName.ReplaceExtension("ogg");
        time = FileTime(oggName.Text());
    }
    return time;
}

// Without force, a sample is loaded again only when its file's time differs, whether newer or
// older. A file that has disappeared turns the sample into the beep, once.
void hxSoundSample::Reload(bool force) {
    if (!force) {
        const int32_t time = GetNewTimeStamp();
        if (time == -1) {
            if (!defaultSound) {
                Warn("Couldn't load sound '%s' using default", name.Text());
                MakeDefault();
            }
            return;
        }
        if (time == timestamp) return;
    }
    if (hxLib::commonService) hxLib::commonService->Printf("reloading %s\n", name.Text());
    Purge();
    Load(-1);
}

// Replaces the Ogg bytes with 16-bit PCM at the sample's own rate. The whole sample is decoded at
// 44.1 kHz first, so the float buffer needs 4 bytes for each of those values. If memory is short
// or the stream does not open, the sample is left as it was.
void hxSoundSample::ExpandOgg(bool force) {
    if (!compressed || data == nullptr) return;
    if (!force && IsVoiceOver(name)) return;
    hxSampleDecoder* decoder = hxSampleDecoder::Alloc();
    const int n = LengthIn44kHzSamples();
    float* floats = static_cast<float*>(hxSoundCache::AllocSoundMemory(n * 4 + 4));
    int16_t* pcm = static_cast<int16_t*>(hxSoundCache::AllocSoundMemory(n * 2 + 2));
    if (floats == nullptr || pcm == nullptr) {
        hxSoundCache::FreeSoundMemory(floats);
        hxSoundCache::FreeSoundMemory(pcm);
        hxSampleDecoder::Free(decoder);
        return;
    }
    decoder->Decode(this, 0, n, floats);
    // A stream that did not open (held back by a full decoder pool, or broken) gave only silence:
    // the sample stays compressed and is decoded as it plays, rather than turned into silence.
    if (decoder->GetSample() != this) {
        hxSoundCache::FreeSoundMemory(floats);
        hxSoundCache::FreeSoundMemory(pcm);
        hxSampleDecoder::Free(decoder);
        return;
    }
    // Undoes the decoder's up-sampling: at 22050 Hz, values 0, 1 and 2 come from floats 0, 2 and
    // 4.
    const int step = samplesPerSec == 11025 ? 4 : samplesPerSec == 22050 ? 2 : 1;
    for (int i = 0; i < numSamples; ++i) {
        const float v = floats[int64_t{i} * step];
        // Clamped before rounding, because a loud passage can decode beyond 16 bits: 40000 becomes
        // 32767 instead of wrapping.
        pcm[i] = v < -32768.0f ? int16_t{-32768} : v > 32767.0f ? int16_t{32767} : static_cast<int16_t>(std::lround(v));
    }
    // The open stream reads straight from this sample's bytes, so the decoder has to go before
    // Purge releases them.
    hxSampleDecoder::Free(decoder);
    Purge();
    SetPoolData(pcm, numSamples * 2);
    // Must be PCM before the upload below, which ignores other formats.
    formatTag = FORMAT_PCM;
    bitsPerSample = 16;
    purged = false;
    UploadToOpenAL();
    hxSoundCache::FreeSoundMemory(floats);
    compressed = false;
}

// ---- the cache ----

hxSoundCache::hxSoundCache() {
    samples.SetNum(kInitialSlots);
    for (int i = 0; i < kInitialSlots; ++i) samples[i] = nullptr;
    samples.SetGranularity(kSlotGranularity);
    // Readies the pool now instead of at the first allocation.
    Pool();
}

hxSoundCache::~hxSoundCache() {
    // The samples go before the pool, because their destructors give their blocks back to it.
    for (int i = 0; i < samples.Num(); ++i) delete samples[i];
    samples.Clear();
    soundPool.Shutdown();
    soundPoolReady = false;
}

// Returns the sample for a name, loading it if needed; a file that cannot be loaded still gives a
// sample. Slashes and case are made uniform, so different spellings of one path meet. The search
// passes over empty slots and remembers the first for a new sample.
hxSoundSample* hxSoundCache::FindSound(const char* fileName) {
    hxStr name = fileName ? fileName : "";
    name.ToForwardSlashes();
    name.ToLower();
    if (declManager) declManager->LogMediaUsage("%s\n", name.Text());
    const hxStr bare = WithoutExtension(name.Text());
    int freeSlot = -1;
    for (int i = 0; i < samples.Num(); ++i) {
        hxSoundSample* sample = samples[i];
        if (sample == nullptr) {
            if (freeSlot < 0) freeSlot = i;
            continue;
        }
        if (WithoutExtension(sample->name.Text()).CompareNoCase(bare.Text()) == 0) {
            sample->levelLoadReferenced = true;
            // A sample purged by an earlier level comes back under the same pointer, so references
            // to it stay valid.
            if (sample->purged) sample->Load(-1);
            return sample;
        }
    }
    hxSoundSample* sample = new hxSoundSample;
    if (freeSlot >= 0) {
        samples[freeSlot] = sample;
    } else {
        samples.Append(sample);
    }
    sample->name = name;
    sample->levelLoadReferenced = true;
    sample->purged = true;
    if (CVarInteger("com_makingBuild") != 0 && IsVoiceOver(name) && hxLib::commonService) {
        // When making a build, each language's voice file is loaded once and dropped again. The
        // Purge matters because the next Load forgets a buffer still held.
        for (int language = 0; language < hxLib::commonService->LanguageCount(); ++language) {
            sample->Load(language);
            sample->Purge();
        }
    }
    sample->Load(-1);
    return sample;
}

// Null for an index out of range and also for an empty slot, so callers test the result.
hxSoundSample* hxSoundCache::GetObject(int index) const {
    if (index < 0 || index >= samples.Num()) return nullptr;
    return samples[index];
}

int hxSoundCache::NumSamples() const {
    int count = 0;
    for (int i = 0; i < samples.Num(); ++i) count += samples[i] != nullptr ? 1 : 0;
    return count;
}

void hxSoundCache::ReloadSounds(bool force) {
    for (int i = 0; i < samples.Num(); ++i)
        if (samples[i]) samples[i]->Reload(force);
    // A reload brings Ogg samples back compressed, so the short ones are expanded again.
    ExpandAllShaders();
}

// Clears the marks but, without com_purgeAll, keeps the data, so a sound the next level shares
// need not be read again.
void hxSoundCache::BeginLevelLoad() {
    insideLevelLoad = true;
    const bool purgeAll = CVarBool("com_purgeAll");
    for (int i = 0; i < samples.Num(); ++i) {
        if (!samples[i]) continue;
        if (purgeAll) samples[i]->Purge();
        samples[i]->levelLoadReferenced = false;
    }
    CompactMemory();
}

// Purging comes before expanding, so the decoded PCM can use the freed memory and no unwanted
// sample is decoded. The second compaction gives back blocks emptied by the expansion's temporary
// buffers.
void hxSoundCache::EndLevelLoad() {
    hxCommon* common = hxLib::commonService;
    if (common) common->Printf("-------- hxSoundCache::EndLevelLoad ---------\n");
    insideLevelLoad = false;
    int64_t referenced = 0;
    int64_t purgedBytes = 0;
    for (int i = 0; i < samples.Num(); ++i) {
        hxSoundSample* sample = samples[i];
        if (!sample || sample->purged) continue;
        if (sample->levelLoadReferenced) {
            referenced += sample->memSize;
        } else {
            purgedBytes += sample->memSize;
            sample->Purge();
        }
    }
    const int start = Sys_ElapsedMs();
    ExpandAllShaders();
    const int elapsed = Sys_ElapsedMs() - start;
    CompactMemory();
    if (common) {
        common->Printf("%.2f seconds to expand oggs\n", elapsed * 0.001);
        common->Printf("%5ik referenced\n", static_cast<int>(referenced / 1024));
        common->Printf("%5ik purged\n", static_cast<int>(purgedBytes / 1024));
        common->Printf("---------------------------------------------\n");
    }
}

// These samples have no pool copy, so losing the buffer means purging them; FindSound loads them
// from file when next asked. Run it while OpenAL is still loaded, since Purge deletes no buffer
// otherwise.
void hxSoundCache::ReleaseOpenALBuffers() {
    for (int i = 0; i < samples.Num(); ++i)
        if (samples[i] && samples[i]->hardwareBuffer) samples[i]->Purge();
}

void hxSoundCache::PurgeAll() {
    for (int i = 0; i < samples.Num(); ++i)
        if (samples[i]) samples[i]->Purge();
}

// Summed in 64 bits and capped at INT32_MAX, so a huge total does not turn negative.
int hxSoundCache::TotalSampleMemory() const {
    int64_t total = 0;
    for (int i = 0; i < samples.Num(); ++i)
        if (samples[i] && !samples[i]->purged) total += samples[i]->MemSize();
    return static_cast<int>(total > INT32_MAX ? INT32_MAX : total);
}

int hxSoundCache::UsedPoolMemory() const { return soundPool.usedBlockBytes; }

// Emptied base blocks are unpinned and freed, so a level's purged samples give their memory back.
void hxSoundCache::CompactMemory() {
    // Tested here because going through Pool() would create the pool just to compact it.
    if (soundPoolReady) soundPool.Compact();
}

void hxSoundCache::PrintMemInfo(hxMemInfo* info) const {
    if (info == nullptr || hxLib::fileService == nullptr) return;
    const hxStr fileName = info->fileName + "_sounds.txt";
    hxFile* f = hxLib::fileService->OpenFileWrite(fileName.Text(), "fs_savepath", false);
    if (f == nullptr) return;
    // The samples up to the first hole, largest first; equal sizes keep their order.
    std::vector<int> order;
    while (static_cast<int>(order.size()) < samples.Num() && samples[static_cast<int>(order.size())] != nullptr)
        order.push_back(static_cast<int>(order.size()));
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return samples[a]->memSize > samples[b]->memSize; });
    int64_t total = 0;
    for (int i : order) {
        const hxSoundSample* s = samples[i];
        // A purged sample keeps its old memSize, which would otherwise count as memory in use.
        if (s->purged) continue;
        total += s->memSize;
        f->Printf("%s %s\n", hxStr::FormatNumber(s->memSize).Text(), s->name.Text());
    }
    info->soundBytes = static_cast<int32_t>(total > INT32_MAX ? INT32_MAX : total);
    info->soundItemCount = static_cast<int32_t>(order.size());
    f->Printf("\nTotal sound bytes allocated: %s (%s items)\n", hxStr::FormatNumber(info->soundBytes).Text(),
              hxStr::FormatNumber(info->soundItemCount).Text());
    hxLib::fileService->CloseFile(f);
}
