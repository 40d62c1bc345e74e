// The zip reader behind pak files: the end record, the central directory, local headers and
// entry data (stored, or raw deflate through zlib), read through a small stream interface.
#pragma once

#include <cstdint>
#include <cstdio>

// Result codes; reads also pass zlib's own (negative) codes through.
enum {
    ZIP_OK = 0,
    ZIP_IO_ERROR = -1,
    ZIP_END_OF_LIST = -100,
    ZIP_BAD_PARAMETER = -102,
    ZIP_BAD_ARCHIVE = -103,
    ZIP_OUT_OF_MEMORY = -104,
    ZIP_CRC_MISMATCH = -105,
};

// The reader reaches its file only through this. Origins: 0 set, 1 current, 2 end.
class IGSS_FileSystem {
public:
    virtual ~IGSS_FileSystem() = default;

    virtual bool Open(const char* name, const char* mode) = 0;
    // 0 on success.
    virtual int Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() = 0;
    // Items read.
    virtual int Read(void* buffer, int size, int count) = 0;
    virtual bool Close() = 0;
};

// The one stream: the platform layer's stdio slots.
class CGSS_NormalFileSystem final : public IGSS_FileSystem {
public:
    ~CGSS_NormalFileSystem() override;

    // Names of 256 characters or more are refused.
    bool Open(const char* name, const char* mode) override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int Read(void* buffer, int size, int count) override;
    bool Close() override;

private:
    char fileName[256] = {};
    FILE* stream = nullptr;
};

struct hxZipDate {
    int seconds;
    int minutes;
    int hours;
    int day;     // 1-31
    int month;   // 0-11
    int year;    // four digits
};

// The fields of a central directory file header. The 32-bit fields stay unsigned so that
// sizes and offsets above 2 GB never turn negative in arithmetic.
struct hxZipEntryInfo {
    int versionMadeBy;
    int versionNeeded;
    int flags;
    int compressionMethod;   // 0 stored, 8 deflated
    uint32_t dosDate;        // date in the high half, time in the low half
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    int nameLength;
    int extraLength;
    int commentLength;
    int diskNumber;
    int internalAttributes;
    uint32_t externalAttributes;
    hxZipDate date;
};

struct hxZipReadState;

// One open handle on an archive; a reopen copies it whole and gives it a stream of its own.
struct hxZipArchive {
    IGSS_FileSystem* stream;          // owned
    int entryCount;
    int commentSize;
    int64_t bytesBefore;              // bytes in front of the archive proper
    int currentEntry;
    uint32_t currentDirectoryPosition;   // of the current header, within the central directory
    bool currentEntryValid;
    int64_t centralDirectoryPosition;    // file position of the end-of-central-directory record
    uint32_t centralDirectorySize;
    uint32_t centralDirectoryOffset;
    hxZipEntryInfo currentInfo;
    uint32_t currentLocalHeaderOffset;
    hxZipReadState* readState;        // the entry being read, or null
};

// Null when the file does not open or is no single-disk zip archive.
hxZipArchive* hxZipOpen(const char* osPath);
// A copy of the existing handle's state with its own stream and no entry open; null when the
// file cannot be opened.
hxZipArchive* hxZipReopen(const char* osPath, const hxZipArchive* existing);
int hxZipClose(hxZipArchive* zip);

int hxZipGetGlobalInfo(const hxZipArchive* zip, int* entryCount, int* commentSize);

int hxZipGoToFirstEntry(hxZipArchive* zip);
// ZIP_END_OF_LIST after the last entry or when the current one is not valid.
int hxZipGoToNextEntry(hxZipArchive* zip);
// Any pointer may be null. The name and comment are cut to size - 1 characters and always
// terminated; the extra field is binary and cut to size bytes.
int hxZipGetCurrentEntryInfo(hxZipArchive* zip, hxZipEntryInfo* info, char* name, int nameSize,
                             void* extra, int extraSize, char* comment, int commentSize,
                             uint32_t* localHeaderOffset = nullptr);
uint32_t hxZipGetCurrentDirectoryPosition(const hxZipArchive* zip);
// ZIP_OK whenever there is a handle; currentEntryValid tells whether a header was read there.
int hxZipSetCurrentDirectoryPosition(hxZipArchive* zip, uint32_t position);

// Opens the current entry for reading, closing one left open.
int hxZipOpenCurrentEntry(hxZipArchive* zip);
// Bytes produced, 0 at the end of the entry, or a negative code.
int hxZipReadCurrentEntry(hxZipArchive* zip, void* buffer, int length);
// Uncompressed bytes produced so far, or a negative code.
int64_t hxZipTellCurrentEntry(const hxZipArchive* zip);
// ZIP_CRC_MISMATCH when the whole entry was read and its CRC-32 differs from the directory's.
int hxZipCloseCurrentEntry(hxZipArchive* zip);
// The close's answer ahead of the close: true once the whole entry was read and its CRC-32
// differs from the directory's, false while bytes remain or without an open entry.
bool hxZipCurrentEntryDamaged(const hxZipArchive* zip);
