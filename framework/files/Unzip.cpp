// The zip reader: finds the end record, walks the central directory, checks local headers and
// streams entry data, inflating deflated entries with zlib's raw inflate.
#include "framework/files/Unzip.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/Common.h"
#include "sys/Sys.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Opens a zip archive for reading, steps through its central directory and hands out the data of
// one entry at a time. hxZipOpen locates the directory through the end record; the calls that move
// through it load one central header into currentInfo, and hxZipOpenCurrentEntry checks that
// against the local header and sets up the hxZipReadState that hxZipReadCurrentEntry works from.
// Offsets stored in the archive count from its own start, so seeks to them add bytesBefore.
// Directory calls and entry data share the handle's single stream, so nothing may move it between
// the reads of an open entry.
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr int kZip64LocatorSize = 20;

// Fixed sizes of the three records, before their variable parts.
constexpr int kEndRecordSize = 22;
constexpr int kCentralHeaderSize = 46;
constexpr int kLocalHeaderSize = 30;

// The end record is 22 bytes followed by a comment of up to 65535; the search must reach the
// start of the longest one.
constexpr int64_t kEndRecordSearchLimit = kEndRecordSize + 0xffff;
constexpr int kSearchStep = 1024;

constexpr uint32_t kReadBufferSize = 65536;

// Stream origins, the platform's own numbers.
constexpr int kSeekSet = SYS_SEEK_SET;
constexpr int kSeekCur = SYS_SEEK_CUR;
constexpr int kSeekEnd = SYS_SEEK_END;
// A mask for bit 3 of the header's flags word, not a bit number.
constexpr int kFlagDataDescriptor = 8;

// The copy allows any alignment of p, and the unsigned cast undoes the sign of the 16-bit value: a
// stored 0xFFFF comes back as 65535, not -1.
uint32_t Get16(const uint8_t* p) {
    int16_t value;
    std::memcpy(&value, p, sizeof(value));
    return static_cast<uint16_t>(LittleEndianShort(value));
}

uint32_t Get32(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, sizeof(value));
    return static_cast<uint32_t>(LittleEndianLong(value));
}

// File position of the end record, -1 when there is none (position 0 is a valid answer: an
// archive without entries is the end record alone).
int64_t FindEndRecord(IGSS_FileSystem* stream) {
    if (stream->Seek(0, kSeekEnd) != 0) return -1;
    const int64_t size = stream->Tell();
    if (size < 0) return -1;
    const int64_t maxBack = std::min(size, kEndRecordSearchLimit);
    // Blocks overlap by 4 bytes so that a signature across a block boundary is found. The hit
    // is the record's signature; reading the record does not test it again.
    uint8_t block[kSearchStep + 4];
    // Starting at 4 makes each block reach 4 bytes into the one read before it. In a file of 5000
    // bytes the first block covers 3972 to 4999 and the second 2948 to 3975. A file of 4 bytes or
    // fewer never enters the loop.
    int64_t back = 4;
    while (back < maxBack) {
        back = std::min(back + kSearchStep, maxBack);
        const int64_t readPos = size - back;
        // Inside the loop back is at least 5, so readSize is too, and the subtraction of 3 below
        // cannot wrap.
        const size_t readSize = static_cast<size_t>(std::min<int64_t>(kSearchStep + 4, size - readPos));
        if (stream->Seek(readPos, kSeekSet) != 0) return -1;
        if (stream->Read(block, static_cast<int>(readSize), 1) != 1) return -1;
        // The scan begins at readSize - 4, the last place where four bytes fit, and runs
        // backwards, so the signature nearest the end of the file wins.
        for (size_t i = readSize - 3; i-- > 0;) {
            if (block[i] == 'P' && block[i + 1] == 'K' && block[i + 2] == 5 && block[i + 3] == 6) {
                return readPos + static_cast<int64_t>(i);
            }
        }
    }
    return -1;
}

// Reads up to count bytes (at most 64 KB here); the number that came.
size_t ReadBytes(IGSS_FileSystem* stream, void* buffer, size_t count) {
    if (count == 0) return 0;
    // Items of one byte make a short read return the number that came; the callers that read a
    // block as a single item get all or nothing.
    const int got = stream->Read(buffer, 1, static_cast<int>(count));
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// Reads the central header at the current directory position; the stream is left just after
// its fixed part.
int ReadCentralHeader(hxZipArchive* zip, hxZipEntryInfo& info, uint32_t& localHeaderOffset) {
    if (zip->stream->Seek(zip->bytesBefore + zip->currentDirectoryPosition, kSeekSet) != 0) {
        return ZIP_IO_ERROR;
    }
    uint8_t h[kCentralHeaderSize];
    const size_t got = ReadBytes(zip->stream, h, sizeof(h));
    if (got < 4) return ZIP_IO_ERROR;
    // The signature is tested before the full length so that other data near the end of the file
    // is reported as a bad archive. The 22-byte end record of an archive without entries is such a
    // case: it is shorter than a central header but still long enough to be recognised as
    // something else.
    if (Get32(h) != kCentralHeaderSignature) return ZIP_BAD_ARCHIVE;
    if (got < sizeof(h)) return ZIP_IO_ERROR;

    info.versionMadeBy = static_cast<int>(Get16(h + 4));
    info.versionNeeded = static_cast<int>(Get16(h + 6));
    info.flags = static_cast<int>(Get16(h + 8));
    info.compressionMethod = static_cast<int>(Get16(h + 10));
    info.dosDate = Get32(h + 12);
    info.crc = Get32(h + 16);
    info.compressedSize = Get32(h + 20);
    info.uncompressedSize = Get32(h + 24);
    info.nameLength = static_cast<int>(Get16(h + 28));
    info.extraLength = static_cast<int>(Get16(h + 30));
    info.commentLength = static_cast<int>(Get16(h + 32));
    info.diskNumber = static_cast<int>(Get16(h + 34));
    info.internalAttributes = static_cast<int>(Get16(h + 36));
    info.externalAttributes = Get32(h + 38);
    localHeaderOffset = Get32(h + 42);

    const uint32_t dos = info.dosDate;
    // DOS time counts seconds in steps of two, so a field of 15 means 30 seconds.
    info.date.seconds = static_cast<int>((dos & 0x1f) * 2);
    info.date.minutes = static_cast<int>((dos >> 5) & 0x3f);
    info.date.hours = static_cast<int>((dos >> 11) & 0x1f);
    info.date.day = static_cast<int>((dos >> 16) & 0x1f);
    // Months are kept from 0 while the DOS field counts from 1: a field of 5 becomes 4, and a
    // field of 0 becomes -1. The year field counts from 1980.
    info.date.month = static_cast<int>((dos >> 21) & 0x0f) - 1;
    info.date.year = static_cast<int>(dos >> 25) + 1980;
    return ZIP_OK;
}

// Loads the header at currentDirectoryPosition into the handle. ReadCentralHeader fills its
// outputs only after its last failure test, so after an error currentInfo still describes the
// earlier entry; currentEntryValid is what tells callers not to use it.
int ReadCurrentHeader(hxZipArchive* zip) {
    const int result = ReadCentralHeader(zip, zip->currentInfo, zip->currentLocalHeaderOffset);
    zip->currentEntryValid = result == ZIP_OK;
    return result;
}

// Reads a variable field of the central header into a buffer, or skips it. skip carries the
// bytes left unread before the field; on return, those left unread of this one.
int ReadField(IGSS_FileSystem* stream, int64_t& skip, int length, uint8_t* buffer, size_t room) {
    const size_t take = buffer != nullptr ? std::min(static_cast<size_t>(length), room) : 0;
    if (take > 0) {
        // Skipped bytes are gathered and sought over only when a later field is wanted. With a
        // 20-byte name of which 10 were taken and an unwanted 8-byte extra field, skip is 18 when
        // the comment is read.
        if (skip > 0 && stream->Seek(skip, kSeekCur) != 0) return ZIP_IO_ERROR;
        skip = 0;
        if (ReadBytes(stream, buffer, take) != take) return ZIP_IO_ERROR;
    }
    skip += length - static_cast<int64_t>(take);
    return ZIP_OK;
}

// Checks the local header against the central one; the size of its variable part.
bool CheckLocalHeader(hxZipArchive* zip, uint32_t& variableSize) {
    const hxZipEntryInfo& info = zip->currentInfo;
    if (zip->stream->Seek(zip->bytesBefore + zip->currentLocalHeaderOffset, kSeekSet) != 0) return false;
    uint8_t h[kLocalHeaderSize];
    if (ReadBytes(zip->stream, h, sizeof(h)) != sizeof(h)) return false;
    if (Get32(h) != kLocalHeaderSignature) return false;
    const uint32_t flags = Get16(h + 6);
    const uint32_t method = Get16(h + 8);
    // The local method must equal the central one, because the read state is later built from the
    // central header alone. Only stored (0) and deflated entries pass the next test.
    if (method != static_cast<uint32_t>(info.compressionMethod)) return false;
    if (method != 0 && method != Z_DEFLATED) return false;
    // With a trailing data descriptor the local header holds zeroes in their place.
    if ((flags & kFlagDataDescriptor) == 0) {
        if (Get32(h + 14) != info.crc) return false;
        if (Get32(h + 18) != info.compressedSize) return false;
        if (Get32(h + 22) != info.uncompressedSize) return false;
    }
    // Only the length of the name is compared, not its text. The extra length may differ between
    // the two headers, so the size that locates the data has to come from the local one.
    if (Get16(h + 26) != static_cast<uint32_t>(info.nameLength)) return false;
    variableSize = Get16(h + 26) + Get16(h + 28);
    return true;
}

}  // namespace

// The entry being read.
struct hxZipReadState {
    uint8_t* buffer;               // kReadBufferSize bytes of compressed input
    z_stream inflater;
    // Stays false for a stored entry, which has no inflater to end on closing.
    bool inflaterInitialised;
    int64_t dataPosition;          // local header offset + 30 + local name and extra lengths
    int64_t localExtraOffset;
    uint32_t localExtraSize;
    uint32_t localExtraPosition;
    uint32_t crc;                  // of the bytes produced so far
    uint32_t expectedCrc;
    // Input not yet fetched from the stream; bytes waiting in buffer are already subtracted.
    uint32_t compressedLeft;
    // Output still owed by the size in the central header; it caps each read and, at zero, allows
    // the CRC verdict.
    uint32_t uncompressedLeft;
    int64_t produced;
    bool started;                  // the first input read was made (and sought to the data)
    // Borrowed from the archive handle, which closes and deletes it.
    IGSS_FileSystem* stream;
    int method;
    int64_t bytesBefore;
};

// Closing here lets the failure paths of hxZipOpen and hxZipReopen simply delete the object.
CGSS_NormalFileSystem::~CGSS_NormalFileSystem() {
    Close();
}

bool CGSS_NormalFileSystem::Open(const char* name, const char* mode) {
    // One object carries one open file at a time; a second Open is refused until Close has cleared
    // stream.
    if (stream != nullptr || name == nullptr || mode == nullptr) return false;
    const size_t length = std::strlen(name);
    // The name must leave room for its terminator; a longer one is refused, not cut, since a cut
    // name could open another file.
    if (length >= sizeof(fileName)) return false;
    std::memcpy(fileName, name, length + 1);
    stream = hxLib::systemService->FileOpen(fileName, mode);
    return stream != nullptr;
}

int CGSS_NormalFileSystem::Seek(int64_t offset, int origin) {
    // An offset that the platform's stream cannot carry is refused rather than cut.
    if (stream == nullptr || offset < INT_MIN || offset > INT_MAX) return -1;
    return hxLib::systemService->FileSeek(stream, static_cast<int32_t>(offset), origin);
}

int64_t CGSS_NormalFileSystem::Tell() {
    if (stream == nullptr) return -1;
    return hxLib::systemService->FileTell(stream);
}

int CGSS_NormalFileSystem::Read(void* buffer, int size, int count) {
    if (stream == nullptr) return 0;
    return hxLib::systemService->FileRead(buffer, size, count, stream);
}

bool CGSS_NormalFileSystem::Close() {
    if (stream != nullptr) {
        hxLib::systemService->FileClose(stream);
        stream = nullptr;
    }
    return true;
}

// On success the handle owns its stream and hxZipClose releases both; on failure nothing stays
// open. No central header is read here, so a caller must go to an entry before opening one.
hxZipArchive* hxZipOpen(const char* osPath) {
    CGSS_NormalFileSystem* stream = new (std::nothrow) CGSS_NormalFileSystem;
    if (stream == nullptr) return nullptr;
    if (!stream->Open(osPath, "rb")) {
        delete stream;
        return nullptr;
    }

    bool ok = false;
    const int64_t endPosition = FindEndRecord(stream);
    uint8_t r[kEndRecordSize];
    if (endPosition >= 0 && stream->Seek(endPosition, kSeekSet) == 0 &&
        ReadBytes(stream, r, sizeof(r)) == sizeof(r)) {
        ok = true;
    }
    uint32_t entriesHere = 0, entries = 0, size = 0, offset = 0;
    if (ok) {
        const uint32_t diskNumber = Get16(r + 4);
        const uint32_t directoryDisk = Get16(r + 6);
        entriesHere = Get16(r + 8);
        entries = Get16(r + 10);
        size = Get32(r + 12);
        offset = Get32(r + 16);
        // The directory must end at or before the end record. The sum is made in 64 bits, as two
        // 32-bit fields could wrap to a small number and pass. Archives split over several disks
        // are refused by the disk numbers and the two entry counts.
        ok = entriesHere == entries && diskNumber == 0 && directoryDisk == 0 &&
             endPosition >= static_cast<int64_t>(offset) + size;
    }
    // A Zip64 archive keeps its true directory in a record in front of this one: every
    // position read from here would be shifted, so it is refused.
    uint8_t locator[4];
    // The Zip64 locator stands directly in front of the end record, so its fixed size gives the
    // one place to look. An end record nearer than that to the file's start leaves no room for
    // one.
    if (ok && endPosition >= kZip64LocatorSize && stream->Seek(endPosition - kZip64LocatorSize, kSeekSet) == 0 &&
        ReadBytes(stream, locator, sizeof(locator)) == sizeof(locator) && Get32(locator) == kZip64LocatorSignature) {
        if (hxLib::commonService != nullptr) {
            hxLib::commonService->Printf("%s: Zip64 archives are not supported\n", osPath);
        }
        ok = false;
    }
    hxZipArchive* zip = ok ? new (std::nothrow) hxZipArchive{} : nullptr;
    if (zip == nullptr) {
        stream->Close();
        delete stream;
        return nullptr;
    }
    zip->stream = stream;
    zip->entryCount = static_cast<int>(entries);
    zip->commentSize = static_cast<int>(Get16(r + 20));
    // Data placed in front of the archive shifts every stored offset. With the end record at 1700,
    // offset 1000 and size 200, the archive starts 500 bytes into the file. The range test above
    // keeps this from being negative.
    zip->bytesBefore = endPosition - (static_cast<int64_t>(offset) + size);
    zip->centralDirectoryPosition = endPosition;
    zip->centralDirectorySize = size;
    zip->centralDirectoryOffset = offset;
    zip->readState = nullptr;
    return zip;
}

// Makes a second handle on the archive without searching for the end record again. The path must
// lead to the same file, because the directory positions are taken from existing unchecked. The
// new handle starts at the same current entry but has a stream of its own, so the two can read
// independently.
hxZipArchive* hxZipReopen(const char* osPath, const hxZipArchive* existing) {
    if (existing == nullptr) return nullptr;
    CGSS_NormalFileSystem* stream = new (std::nothrow) CGSS_NormalFileSystem;
    if (stream == nullptr) return nullptr;
    if (!stream->Open(osPath, "rb")) {
        delete stream;
        return nullptr;
    }
    // The copy briefly holds the other handle's stream and readState. Both are replaced below;
    // otherwise closing one handle would free what the other still uses.
    hxZipArchive* zip = new (std::nothrow) hxZipArchive(*existing);
    if (zip == nullptr) {
        delete stream;
        return nullptr;
    }
    zip->stream = stream;
    zip->readState = nullptr;
    return zip;
}

int hxZipClose(hxZipArchive* zip) {
    if (zip == nullptr) return ZIP_BAD_PARAMETER;
    // The result of closing the entry is dropped here; a caller that wants the CRC verdict must
    // call hxZipCloseCurrentEntry first.
    if (zip->readState != nullptr) hxZipCloseCurrentEntry(zip);
    zip->stream->Close();
    delete zip->stream;
    delete zip;
    return ZIP_OK;
}

int hxZipGetGlobalInfo(const hxZipArchive* zip, int* entryCount, int* commentSize) {
    if (zip == nullptr) return ZIP_BAD_PARAMETER;
    if (entryCount != nullptr) *entryCount = zip->entryCount;
    if (commentSize != nullptr) *commentSize = zip->commentSize;
    return ZIP_OK;
}

int hxZipGoToFirstEntry(hxZipArchive* zip) {
    if (zip == nullptr) return ZIP_BAD_PARAMETER;
    zip->currentEntry = 0;
    zip->currentDirectoryPosition = zip->centralDirectoryOffset;
    return ReadCurrentHeader(zip);
}

int hxZipGoToNextEntry(hxZipArchive* zip) {
    if (zip == nullptr) return ZIP_BAD_PARAMETER;
    // An invalid current header ends the walk too, since its lengths cannot give the next
    // position. With three entries the last index is 2, and 2 + 1 >= 3 stops there.
    if (!zip->currentEntryValid || zip->currentEntry + 1 >= zip->entryCount) return ZIP_END_OF_LIST;
    const hxZipEntryInfo& info = zip->currentInfo;
    // Central headers follow each other without gaps: one at 100 with a 10-byte name and no extra
    // field or comment puts the next at 156. The 64-bit sum lets the test below notice a position
    // that 32 bits cannot hold.
    const int64_t next = static_cast<int64_t>(zip->currentDirectoryPosition) + kCentralHeaderSize +
                         info.nameLength + info.extraLength + info.commentLength;
    if (next > UINT32_MAX) {
        zip->currentEntryValid = false;
        return ZIP_BAD_ARCHIVE;
    }
    zip->currentDirectoryPosition = static_cast<uint32_t>(next);
    zip->currentEntry++;
    return ReadCurrentHeader(zip);
}

int hxZipGetCurrentEntryInfo(hxZipArchive* zip, hxZipEntryInfo* info, char* name, int nameSize,
                             void* extra, int extraSize, char* comment, int commentSize,
                             uint32_t* localHeaderOffset) {
    if (zip == nullptr) return ZIP_BAD_PARAMETER;
    hxZipEntryInfo read;
    uint32_t offset = 0;
    // The header is read again although currentInfo holds its values, because this leaves the
    // stream at the name, where the variable fields begin.
    int result = ReadCentralHeader(zip, read, offset);
    if (result != ZIP_OK) return result;

    // Texts keep one byte for their terminator; a buffer without room for one is not used.
    char* nameOut = nameSize > 0 ? name : nullptr;
    char* commentOut = commentSize > 0 ? comment : nullptr;
    uint8_t* extraOut = extraSize > 0 ? static_cast<uint8_t*>(extra) : nullptr;
    int64_t skip = 0;
    // A 12-character name in a buffer of 8 is cut to 7 characters and a terminator.
    // info.nameLength still reports 12, so a caller can tell that it was cut.
    const size_t nameTake = nameOut != nullptr ? std::min(read.nameLength, nameSize - 1) : 0;
    result = ReadField(zip->stream, skip, read.nameLength, reinterpret_cast<uint8_t*>(nameOut),
                       static_cast<size_t>(nameSize > 0 ? nameSize - 1 : 0));
    if (result != ZIP_OK) return result;
    if (nameOut != nullptr) nameOut[nameTake] = '\0';
    // The extra field is binary: it may fill its whole buffer and gets no terminator.
    result = ReadField(zip->stream, skip, read.extraLength, extraOut, static_cast<size_t>(std::max(extraSize, 0)));
    if (result != ZIP_OK) return result;
    const size_t commentTake = commentOut != nullptr ? std::min(read.commentLength, commentSize - 1) : 0;
    result = ReadField(zip->stream, skip, read.commentLength, reinterpret_cast<uint8_t*>(commentOut),
                       static_cast<size_t>(commentSize > 0 ? commentSize - 1 : 0));
    if (result != ZIP_OK) return result;
    if (commentOut != nullptr) commentOut[commentTake] = '\0';

    // The structure and the offset are written only once all fields were read; the text buffers
    // may already be filled when an error is returned.
    if (info != nullptr) *info = read;
    if (localHeaderOffset != nullptr) *localHeaderOffset = offset;
    return ZIP_OK;
}

// A bookmark to hand back to hxZipSetCurrentDirectoryPosition. For a null handle it gives 0, which
// can also be a real position.
uint32_t hxZipGetCurrentDirectoryPosition(const hxZipArchive* zip) {
    return zip != nullptr ? zip->currentDirectoryPosition : 0;
}

int hxZipSetCurrentDirectoryPosition(hxZipArchive* zip, uint32_t position) {
    if (zip == nullptr) return ZIP_BAD_PARAMETER;
    zip->currentDirectoryPosition = position;
    // ZIP_OK says only that the handle was not null. Whether a header was found at the position is
    // recorded in currentEntryValid, which hxZipOpenCurrentEntry tests.
    ReadCurrentHeader(zip);
    return ZIP_OK;
}

int hxZipOpenCurrentEntry(hxZipArchive* zip) {
    if (zip == nullptr || !zip->currentEntryValid) return ZIP_BAD_PARAMETER;
    // An archive has one open entry at most; the earlier one is released here and its CRC verdict
    // is lost.
    if (zip->readState != nullptr) hxZipCloseCurrentEntry(zip);

    uint32_t variableSize = 0;
    if (!CheckLocalHeader(zip, variableSize)) return ZIP_BAD_ARCHIVE;

    // The braces zero the whole state. zlib needs that: null allocator pointers select its own
    // allocators, and no input is pending when inflateInit2 runs.
    hxZipReadState* state = new (std::nothrow) hxZipReadState{};
    if (state == nullptr) return ZIP_OUT_OF_MEMORY;
    state->buffer = static_cast<uint8_t*>(MemoryAlloc(kReadBufferSize, 0));
    if (state->buffer == nullptr) {
        delete state;
        return ZIP_OUT_OF_MEMORY;
    }
    const hxZipEntryInfo& info = zip->currentInfo;
    state->expectedCrc = info.crc;
    state->crc = 0;
    state->compressedLeft = info.compressedSize;
    state->uncompressedLeft = info.uncompressedSize;
    // Counted from the archive's start: a local header at 200 with a 10-byte name and 4 extra
    // bytes puts the data at 200 + 30 + 14 = 244.
    state->dataPosition = static_cast<int64_t>(zip->currentLocalHeaderOffset) + kLocalHeaderSize + variableSize;
    state->localExtraOffset = static_cast<int64_t>(zip->currentLocalHeaderOffset) + kLocalHeaderSize +
                              info.nameLength;
    // Cannot wrap, because CheckLocalHeader accepted the entry only with a local name length equal
    // to info.nameLength.
    state->localExtraSize = variableSize - static_cast<uint32_t>(info.nameLength);
    state->localExtraPosition = 0;
    state->stream = zip->stream;
    state->method = info.compressionMethod;
    state->bytesBefore = zip->bytesBefore;
    if (state->method == Z_DEFLATED) {
        // Zip entries carry bare deflate data without the zlib header.
        if (inflateInit2(&state->inflater, -MAX_WBITS) != Z_OK) {
            MemoryFree(state->buffer);
            delete state;
            return ZIP_OUT_OF_MEMORY;
        }
        state->inflaterInitialised = true;
    }
    // Set only after every step succeeded, so a failed open leaves the archive with no entry open.
    zip->readState = state;
    return ZIP_OK;
}

// Returns the number of bytes produced, 0 once the entry is used up, or an error code. Input left
// over from one call stays in the inflater's fields for the next, so calls may use buffers of any
// size.
int hxZipReadCurrentEntry(hxZipArchive* zip, void* buffer, int length) {
    if (zip == nullptr || zip->readState == nullptr) return ZIP_BAD_PARAMETER;
    hxZipReadState* state = zip->readState;
    if (state->buffer == nullptr) return ZIP_END_OF_LIST;
    if (length == 0) return 0;
    if (length < 0 || buffer == nullptr) return ZIP_BAD_PARAMETER;

    z_stream& z = state->inflater;
    z.next_out = static_cast<Bytef*>(buffer);
    // Output is capped at what the directory declared, so data that would inflate to more cannot
    // go past it; with nothing owed the loop is not entered.
    z.avail_out = std::min(static_cast<uint32_t>(length), state->uncompressedLeft);
    int produced = 0;
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && state->compressedLeft > 0) {
            // An entry of 150000 compressed bytes is fetched as 65536, 65536 and 18928. Stopping
            // at compressedLeft keeps the read out of the next entry's header.
            const uint32_t take = std::min(kReadBufferSize, state->compressedLeft);
            // Only the first read seeks: this handle's stream is moved by nobody else.
            if (!state->started &&
                state->stream->Seek(state->bytesBefore + state->dataPosition, kSeekSet) != 0) {
                return ZIP_IO_ERROR;
            }
            state->started = true;
            // Read as a single item, so a file that ends early gives an error and not a short
            // block.
            if (state->stream->Read(state->buffer, static_cast<int>(take), 1) != 1) return ZIP_IO_ERROR;
            state->compressedLeft -= take;
            z.next_in = state->buffer;
            z.avail_in = take;
        }
        uint32_t out = 0;
        int status = Z_OK;
        if (state->method == 0) {
            // A stored entry whose sizes disagree runs out of input before the output is full.
            if (z.avail_in == 0) break;
            out = std::min(z.avail_out, z.avail_in);
            std::memcpy(z.next_out, z.next_in, out);
            z.next_in += out;
            z.avail_in -= out;
            z.next_out += out;
            z.avail_out -= out;
        } else {
            const uint32_t before = z.avail_out;
            status = inflate(&z, Z_SYNC_FLUSH);
            // inflate moves next_out and avail_out itself, so the amount is the drop in avail_out.
            // Both branches leave next_out behind the new bytes, which is why the CRC below starts
            // at next_out - out.
            out = before - z.avail_out;
        }
        state->crc = static_cast<uint32_t>(crc32(state->crc, z.next_out - out, out));
        state->uncompressedLeft -= out;
        state->produced += out;
        produced += static_cast<int>(out);
        if (status == Z_STREAM_END) return produced;
        // zlib's errors are negative and pass through as they are. A positive status other than
        // the end of the stream, such as a request for a preset dictionary, becomes Z_DATA_ERROR
        // so that it cannot be taken for a byte count.
        if (status != Z_OK) return status < 0 ? status : Z_DATA_ERROR;
    }
    return produced;
}

int64_t hxZipTellCurrentEntry(const hxZipArchive* zip) {
    if (zip == nullptr || zip->readState == nullptr) return ZIP_BAD_PARAMETER;
    return zip->readState->produced;
}

bool hxZipCurrentEntryDamaged(const hxZipArchive* zip) {
    if (zip == nullptr || zip->readState == nullptr) return false;
    const hxZipReadState* state = zip->readState;
    // The CRC means something only when all declared bytes were produced, so a partly read entry
    // is not called damaged. An empty entry qualifies at once, with a running CRC of 0.
    return state->uncompressedLeft == 0 && state->crc != state->expectedCrc;
}

int hxZipCloseCurrentEntry(hxZipArchive* zip) {
    if (zip == nullptr || zip->readState == nullptr) return ZIP_BAD_PARAMETER;
    hxZipReadState* state = zip->readState;
    int result = ZIP_OK;
    // The verdict needs the read state, so it is taken before the state is deleted. A mismatch is
    // only reported: everything is released either way.
    if (hxZipCurrentEntryDamaged(zip)) result = ZIP_CRC_MISMATCH;
    MemoryFree(state->buffer);
    if (state->inflaterInitialised) inflateEnd(&state->inflater);
    delete state;
    // Cleared so that later reads are refused and hxZipClose does not free the state again.
    zip->readState = nullptr;
    return result;
}
