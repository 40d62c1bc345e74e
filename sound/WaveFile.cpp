// The RIFF chunk walk. Chunk sizes are unsigned and never trusted past the file's end: a header
// chunk that runs past it ends the walk, the data chunk is cut to what remains.
#include "sound/WaveFile.h"

#include "baselib/Lib.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "sound/SampleDecoder.h"
#include "sys/Platform.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace {

// The value is put together byte by byte, so neither the host's byte order nor the pointer's
// alignment matters: 10 00 00 00 in hex gives 16.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// The cast brings the sign back: bytes FF FF give -1, not 65535.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(uint16_t{p[0]} | (uint16_t(p[1]) << 8)); }
// Packs a chunk name in the same byte order as U32, so an id read from the file compares as one
// integer: "RIFF" is 0x46464952 on both sides. The array of 5 is four characters and the
// terminator, so a literal of another length does not compile.
constexpr uint32_t FourCC(const char (&id)[5]) {
    return uint32_t(uint8_t(id[0])) | (uint32_t(uint8_t(id[1])) << 8) | (uint32_t(uint8_t(id[2])) << 16) |
           (uint32_t(uint8_t(id[3])) << 24);
}

// A short read counts as failure, which is how the chunk walks notice the end of the file.
bool ReadExactly(hxFile* f, void* buffer, int bytes) { return f->Read(buffer, bytes) == bytes; }

}  // namespace

hxWaveFile::~hxWaveFile() {
    Close();
    format = hxWaveFormat{};
}

// Works in any state, also when nothing is open. The format and the counts keep their last values;
// the next successful open sets them anew.
void hxWaveFile::Close() {
    // Goes first because the decoder reads through file. CloseOGG closes file as well and nulls
    // it, so the block below then has nothing to do.
    if (ogg) CloseOGG();
    isOgg = false;
    if (file) {
        hxLib::fileService->CloseFile(file);
        file = nullptr;
    }
    fromMemory = false;
    // The memory belongs to the caller and is only forgotten here, not freed.
    memoryStart = memoryCursor = nullptr;
    memorySize = 0;
}

namespace {

// Critical section 1 serialises every use of the vorbis library.
struct OggSection {
    OggSection() { Sys_LockSection(1); }
    ~OggSection() { Sys_UnlockSection(1); }
    OggSection(const OggSection&) = delete;
    OggSection& operator=(const OggSection&) = delete;
};

}  // namespace

// Opens the stream to learn its layout and length, then ends in one of two states: real-time
// decoding drops the decoder and leaves the raw file for Read, otherwise the decoder stays in ogg
// and Read hands out PCM.
int hxWaveFile::OpenOGG(const char* name, hxWaveFormat* formatOut) {
    format = hxWaveFormat{};
    file = hxLib::fileService->OpenFileRead(name, true, nullptr);
    if (!file) return -1;
    // Held until the function returns, failure paths included. Close() can run under it because
    // ogg is still null there, so CloseOGG, which takes the same section, is not entered.
    OggSection section;
    OggVorbis_File* stream = new OggVorbis_File;
    if (OpenOggStream(file, stream) < 0) {
        delete stream;
        Close();
        return -1;
    }
    timestamp = file->Timestamp();
    const vorbis_info* info = ov_info(stream, -1);
    // Counted per channel, so it is multiplied by the channels below: 44100 stereo frames are
    // 88200 values.
    const ogg_int64_t frames = ov_pcm_total(stream, -1);
    const int channels = info ? info->channels : 0;
    // A stream whose length or layout the library cannot give, or whose values do not fit the
    // 32-bit counts, is refused here rather than cut.
    if (info == nullptr || channels <= 0 || channels > 0x7FFF || frames < 0 ||
        frames * channels > INT32_MAX / 2 || info->rate <= 0 || info->rate > INT32_MAX) {
        ov_clear(stream);
        delete stream;
        Close();
        return -1;
    }
    format.channels = static_cast<int16_t>(channels);
    format.samplesPerSec = static_cast<int32_t>(info->rate);
    format.bitsPerSample = 16;
    sampleCount = static_cast<int32_t>(frames * channels);
    // Without a cvar service the compressed bytes are kept, as if the cvar were set.
    const bool realTime = hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarBool("s_realTimeDecoding");
    if (realTime) {
        // The caller keeps the compressed bytes and decodes them while they play.
        ov_clear(stream);
        delete stream;
        hxLib::fileService->CloseFile(file);
        // Probing the stream moved the file position; a fresh open starts again at byte 0,
        // matching the dataStart set below.
        file = hxLib::fileService->OpenFileRead(name, true, nullptr);
        if (!file) return -1;
        format.formatTag = 2;
        byteSize = file->Length();
        dataStart = 0;
        dataSize = static_cast<uint32_t>(byteSize);
        // Compressed bytes are not 16-bit values, so Read must pass them on untouched.
        noSwap = true;
    } else {
        ogg = stream;
        format.formatTag = FORMAT_PCM;
        // The limit of INT32_MAX / 2 checked above keeps this doubling within 32 bits.
        byteSize = sampleCount * 2;
    }
    if (formatOut) *formatOut = format;
    isOgg = true;
    return 0;
}

// Fills the buffer from as many ov_read calls as it takes, since one call may return less than
// asked. The result is below bytes only when the stream ends.
int hxWaveFile::ReadOGG(void* buffer, int bytes, int* bytesRead) {
    OggVorbis_File* stream = static_cast<OggVorbis_File*>(ogg);
    char* out = static_cast<char*>(buffer);
    int total = 0;
    int remaining = bytes;
    {
        OggSection section;
        while (remaining > 0) {
            int current = 0;
            // The arguments 0, 2, 1 ask for little-endian, two-byte, signed values.
            const long got = ov_read(stream, out + total, remaining < 4096 ? remaining : 4096, 0, 2, 1, &current);
            if (got == 0) break;
            // Whatever was decoded before the error is not reported, and bytesRead is left
            // unwritten.
            if (got < 0) return -1;
            total += static_cast<int>(got);
            remaining -= static_cast<int>(got);
        }
    }
    if (bytesRead) *bytesRead = total;
    return total;
}

// Returns -1 when no decoder is open, which includes an Ogg file kept as compressed bytes.
int hxWaveFile::CloseOGG() {
    if (!ogg) return -1;
    {
        OggSection section;
        OggVorbis_File* stream = static_cast<OggVorbis_File*>(ogg);
        ov_clear(stream);
        delete stream;
        ogg = nullptr;
    }
    if (file) {
        hxLib::fileService->CloseFile(file);
        file = nullptr;
    }
    return 0;
}

int hxWaveFile::Open(const char* name, hxWaveFormat* formatOut, bool allowOgg) {
    Close();
    if (!name || !hxLib::fileService) return -1;
    if (allowOgg) {
        hxStr extension;
        hxStr(name).ExtensionOf(extension);
        // A name with the ogg extension for which ReadFile gives -1 falls through to the RIFF path
        // below.
        if (extension.CompareNoCase("ogg") == 0 && hxLib::fileService->ReadFile(name, nullptr, nullptr) != -1)
            return OpenOGG(name, formatOut);
    }
    format = hxWaveFormat{};
    file = hxLib::fileService->OpenFileRead(name, true, nullptr);
    if (!file) {
        sampleCount = 0;
        return -1;
    }
    if (file->Length() == 0 || ReadHeader() != 0) {
        Close();
        return -1;
    }
    timestamp = file->Timestamp();
    // ReadHeader stops after the format fields. This second walk finds dataStart and dataSize,
    // which the lines below need, and leaves the file at the first sample.
    if (ResetFile() != 0) {
        Close();
        return -1;
    }
    if (dataSize == 0xFFFFFFFFu) {
        Close();
        return -1;
    }
    // Counts 16-bit values over all channels, not frames: 1000 data bytes give 500.
    sampleCount = static_cast<int32_t>(dataSize / 2);
    byteSize = static_cast<int32_t>(dataSize);
    if (formatOut) {
        *formatOut = hxWaveFormat{};
        formatOut->formatTag = format.formatTag;
        formatOut->channels = format.channels;
        formatOut->samplesPerSec = format.samplesPerSec;
        formatOut->avgBytesPerSec = format.avgBytesPerSec;
        formatOut->blockAlign = format.blockAlign;
        formatOut->bitsPerSample = format.bitsPerSample;
        formatOut->extraSize = format.extraSize;
    }
    return 0;
}

// Expects file at its start. Checks the RIFF and WAVE ids, then skips chunks until "fmt " and
// takes its first 16 bytes.
int hxWaveFile::ReadHeader() {
    format = hxWaveFormat{};
    uint8_t header[12];
    if (!ReadExactly(file, header, 12)) return -1;
    for (int i = 0; i < 3; ++i) riff[i] = static_cast<int32_t>(U32(header + 4 * i));
    firstChunkOffset = 12;
    if (U32(header) != FourCC("RIFF") || U32(header + 8) != FourCC("WAVE")) return -1;

    const int64_t length = file->Length();
    // Follows the file offset by hand, so each size can be checked against what is left before
    // seeking.
    int64_t position = 12;
    uint32_t chunkSize = 0;
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExactly(file, chunk, 8)) return -1;
        position += 8;
        chunkSize = U32(chunk + 4);
        if (chunkSize > static_cast<uint64_t>(length - position)) return -1;   // runs past the end
        if (U32(chunk) == FourCC("fmt ")) break;
        // Chunks are padded to an even size, and the pad byte is not in the stored size: a chunk
        // of 5 bytes is skipped as 6.
        const int64_t skip = int64_t{chunkSize} + (chunkSize & 1u);
        if (skip > length - position) return -1;
        if (file->Seek(static_cast<int32_t>(skip), FS_SEEK_CUR) != 0) return -1;
        position += skip;
    }
    if (chunkSize < 16) return -1;
    uint8_t fields[16];
    if (!ReadExactly(file, fields, 16)) return -1;
    format.formatTag = I16(fields);
    format.channels = I16(fields + 2);
    format.samplesPerSec = static_cast<int32_t>(U32(fields + 4));
    format.avgBytesPerSec = static_cast<int32_t>(U32(fields + 8));
    format.blockAlign = I16(fields + 12);
    format.bitsPerSample = I16(fields + 14);
    if (static_cast<uint16_t>(format.formatTag) != FORMAT_PCM) return -1;
    format.extraSize = 0;   // extra format bytes are never read
    return 0;
}

// Besides rewinding, this sets dataStart and dataSize for a file, so Open depends on it. It walks
// from the first chunk again, so the data chunk may stand before or after "fmt ".
int hxWaveFile::ResetFile() {
    if (fromMemory) {
        memoryCursor = memoryStart;
        return 0;
    }
    if (!file) return -1;
    if (file->Seek(firstChunkOffset, FS_SEEK_SET) != 0) return -1;
    // Chunk by chunk, each padded to an even size: the four bytes "data" inside another chunk
    // (a title in LIST/INFO) are text, not the samples.
    const int64_t length = file->Length();
    int64_t position = firstChunkOffset;
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExactly(file, chunk, 8)) return -1;   // the walk stops at the end
        position += 8;
        const uint32_t chunkSize = U32(chunk + 4);
        if (U32(chunk) == FourCC("data")) {
            dataSize = chunkSize;
            break;
        }
        const int64_t skip = int64_t{chunkSize} + (chunkSize & 1u);
        if (skip > length - position) return -1;
        if (file->Seek(static_cast<int32_t>(skip), FS_SEEK_CUR) != 0) return -1;
        position += skip;
    }
    dataStart = file->Tell();
    const int64_t remaining = int64_t{file->Length()} - dataStart;
    if (remaining < 0) return -1;
    // A header that claims 1000 bytes with 600 left in the file gives 600.
    if (dataSize > static_cast<uint64_t>(remaining)) dataSize = static_cast<uint32_t>(remaining);
    return 0;
}

// Serves the decoder, the memory block or the file, in that order of choice. Running out of data
// is not an error: the count shrinks, down to 0.
int hxWaveFile::Read(void* buffer, int bytes, int* bytesRead) {
    if (ogg) {
        if (!buffer) return -1;
        return ReadOGG(buffer, bytes, bytesRead);
    }
    int count = 0;
    if (fromMemory) {
        if (!memoryCursor || !buffer) return -1;
        const int64_t left = int64_t{memorySize} - (memoryCursor - memoryStart);
        // With 100 bytes left, a request for 256 gives 100; a negative request gives 0.
        count = bytes < 0 ? 0 : static_cast<int>(bytes < left ? bytes : left);
        if (count > 0) {
            if (activeSIMD)
                activeSIMD->Memcpy(buffer, memoryCursor, count);
            else
                std::memcpy(buffer, memoryCursor, static_cast<size_t>(count));
        }
        memoryCursor += count;
    } else {
        if (!file || !buffer) return -1;
        // Stop at the end of the data chunk: chunks after it are not samples.
        const int64_t left = int64_t{dataStart} + dataSize - file->Tell();
        // The count is cut in 64 bits first, so the cast to int cannot overflow.
        const int wanted = bytes < 0 ? 0 : static_cast<int>(left <= 0 ? 0 : (bytes < left ? bytes : left));
        count = wanted > 0 ? file->Read(buffer, wanted) : 0;
        if (count < 0) return -1;
        if (!noSwap) {
            uint8_t* p = static_cast<uint8_t*>(buffer);
            // Turns little-endian file values into the host's order, in place; on a little-endian
            // host the bytes stay the same. An odd last byte is left alone.
            for (int i = 0; i + 1 < count; i += 2) {
                const int16_t value = I16(p + i);
                std::memcpy(p + i, &value, 2);
            }
        }
    }
    if (bytesRead) *bytesRead = count;
    return count;
}

int hxWaveFile::OpenFromMemory(const void* data, int sizeBytes, const hxWaveFormat* formatIn) {
    Close();
    format = formatIn ? *formatIn : hxWaveFormat{};
    memoryStart = memoryCursor = static_cast<const uint8_t*>(data);
    // A negative size becomes an empty block, so Read returns 0 bytes.
    memorySize = sizeBytes < 0 ? 0 : sizeBytes;
    sampleCount = memorySize / 2;
    byteSize = memorySize;
    fromMemory = true;
    return 0;
}
