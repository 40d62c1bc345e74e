// hxWaveFile: 16-bit PCM RIFF/WAVE files read through the file system, Ogg Vorbis files (their
// compressed bytes, or decoded 16-bit values), or PCM data already in memory, handing out the
// format and the sample bytes.
#pragma once

#include <cstdint>

class hxFile;

// The format record: the first 18 bytes are the file's own fields, the rest stays zero.
struct hxWaveFormat {
    int16_t formatTag = 0;
    int16_t channels = 0;
    int32_t samplesPerSec = 0;
    int32_t avgBytesPerSec = 0;
    int16_t blockAlign = 0;
    int16_t bitsPerSample = 0;
    int16_t extraSize = 0;
    uint8_t reserved[10] = {};
};
static_assert(sizeof(hxWaveFormat) == 28);

class hxWaveFile {
public:
    static constexpr uint16_t FORMAT_PCM = 1;

    hxWaveFile() = default;
    hxWaveFile(const hxWaveFile&) = delete;
    hxWaveFile& operator=(const hxWaveFile&) = delete;
    ~hxWaveFile();

    // 0 on success, -1 on failure (the file is closed then; nothing is printed).
    int Open(const char* name, hxWaveFormat* formatOut = nullptr, bool allowOgg = false);
    // Wraps PCM bytes the caller keeps alive; always 0.
    int OpenFromMemory(const void* data, int sizeBytes, const hxWaveFormat* format);
    // Positions at the first data byte: 0, or -1.
    int ResetFile();
    // Bytes read, or -1.
    int Read(void* buffer, int bytes, int* bytesRead = nullptr);
    void Close();

    const hxWaveFormat& Format() const { return format; }
    int SampleCount() const { return sampleCount; }   // 16-bit values
    int ByteSize() const { return byteSize; }
    uint32_t DataSize() const { return dataSize; }
    int DataStart() const { return dataStart; }
    uint32_t Timestamp() const { return timestamp; }
    bool FromMemory() const { return fromMemory; }
    bool IsOgg() const { return isOgg; }
    bool IsOpen() const { return file != nullptr || fromMemory; }

private:
    hxWaveFormat format;
    hxFile* file = nullptr;
    uint32_t dataSize = 0;
    int32_t riff[3] = {};
    int32_t firstChunkOffset = 12;
    int32_t sampleCount = 0;
    int32_t byteSize = 0;
    int32_t dataStart = 0;
    uint32_t timestamp = 0;
    bool fromMemory = false;
    const uint8_t* memoryStart = nullptr;
    const uint8_t* memoryCursor = nullptr;
    int32_t memorySize = 0;
    void* ogg = nullptr;   // the open vorbisfile stream of a decoding Ogg reader
    bool isOgg = false;
    bool noSwap = false;

    int ReadHeader();
    int OpenOGG(const char* name, hxWaveFormat* formatOut);
    int ReadOGG(void* buffer, int bytes, int* bytesRead);
    int CloseOGG();
};
