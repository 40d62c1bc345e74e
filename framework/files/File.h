// hxFile, the one interface of every open file whatever holds its bytes; hxFile_Common, which
// builds rewinding, formatted text, typed values and sync markers on Read, Write and Seek once;
// and the file classes over memory, bit messages, OS files and zip entries.
#pragma once

#include "baselib/text/Str.h"

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

class hxBitMsg;
struct hxZipArchive;
class hxVec2;
class hxVec3;
class hxVec4;
class hxVec5;
class hxVec6;
class hxMat3;
class hxBounds;

#define HX_FILE_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

// Origins of hxFile::Seek; any other value is a bad origin.
enum {
    FS_SEEK_CUR = 0,
    FS_SEEK_END = 1,   // the offset counts back from the end: position = length - offset
    FS_SEEK_SET = 2,
};

// Bits of a file's mode word.
enum {
    FS_READ = 1,
    FS_WRITE = 2,
    FS_APPEND = 4,   // set by the file system; the file classes do not test it
};

// Written little-endian between blocks that must stay in step; read back by ReadSyncId.
constexpr int32_t FILE_SYNC_ID = 0x1EE7D00D;

// An open file. Typed values on file are little-endian; a string is a 32-bit length and its
// bytes without a terminator; bounds store the maximum corner first. Counts are the bytes that
// the underlying Read or Write reported. The order of the operations is part of the
// engine/module contract.
class hxFile {
public:
    virtual ~hxFile() = default;

    virtual const char* GetName() = 0;
    virtual const char* GetFullPath() = 0;
    // Reads up to len bytes at the position and returns how many came.
    virtual int Read(void* buffer, int len) = 0;
    virtual int Write(const void* buffer, int len) = 0;
    virtual int Length() = 0;
    // Modification time in seconds since 1970, 0 when the storage has none.
    virtual uint32_t Timestamp() = 0;
    virtual int Tell() = 0;
    // Switches output buffering off.
    virtual void ForceFlush() = 0;
    virtual void Flush() = 0;
    // 0 on success, -1 on failure.
    virtual int Seek(int32_t offset, int origin) = 0;
    virtual int Rewind() = 0;
    // Every "\n" goes to the file as "\r\n".
    virtual int Printf(const char* fmt, ...) HX_FILE_PRINTF_LIKE(2, 3) = 0;
    // The text as formatted, line ends unchanged.
    virtual int VPrintf(const char* fmt, va_list args) HX_FILE_PRINTF_LIKE(2, 0) = 0;
    // A bare "%f" prints without trailing zeros ("1", "0.03125"); "\\", "\n", "\t" and "\v" in the
    // format are escapes; other conversions as printf.
    virtual int WriteFloatString(const char* fmt, ...) HX_FILE_PRINTF_LIKE(2, 3) = 0;

    virtual int ReadInt(int32_t& value) = 0;
    virtual int ReadUnsignedInt(uint32_t& value) = 0;
    virtual int ReadShort(int16_t& value) = 0;
    virtual int ReadUnsignedShort(uint16_t& value) = 0;
    virtual int ReadChar(char& value) = 0;
    virtual int ReadUnsignedChar(uint8_t& value) = 0;
    virtual int ReadFloat(float& value) = 0;
    virtual int ReadBool(bool& value) = 0;
    // A negative stored length reads nothing and leaves the string as it was.
    virtual int ReadString(hxStr& string) = 0;
    virtual int ReadVec2(hxVec2& vec) = 0;
    virtual int ReadVec3(hxVec3& vec) = 0;
    virtual int ReadVec4(hxVec4& vec) = 0;
    virtual int ReadVec5(hxVec5& vec) = 0;
    virtual int ReadVec6(hxVec6& vec) = 0;
    virtual int ReadMat3(hxMat3& mat) = 0;
    virtual int ReadBounds(hxBounds& bounds) = 0;

    virtual int WriteInt(int32_t value) = 0;
    virtual int WriteUnsignedInt(uint32_t value) = 0;
    virtual int WriteShort(int16_t value) = 0;
    virtual int WriteUnsignedShort(uint16_t value) = 0;
    virtual int WriteChar(char value) = 0;
    virtual int WriteUnsignedChar(uint8_t value) = 0;
    virtual int WriteFloat(float value) = 0;
    virtual int WriteBool(bool value) = 0;
    // Returns the count of the characters, the length prefix not included.
    virtual int WriteString(const char* string) = 0;
    virtual int WriteVec2(const hxVec2& vec) = 0;
    virtual int WriteVec3(const hxVec3& vec) = 0;
    virtual int WriteVec4(const hxVec4& vec) = 0;
    virtual int WriteVec5(const hxVec5& vec) = 0;
    virtual int WriteVec6(const hxVec6& vec) = 0;
    virtual int WriteMat3(const hxMat3& mat) = 0;
    virtual int WriteBounds(const hxBounds& bounds) = 0;

    // A text table: each row starts with rowPrefix, then one value per column, "%f " when bit 7
    // of the column's descriptor is set (the value holds float bits), else "%u ", then "\n".
    virtual void WriteValueTable(int numColumns, const uint32_t* columnDescriptors, int numRows,
                                 const uint32_t* values, const char* rowPrefix) = 0;
    virtual int WriteSyncId() = 0;
    // Raises an error when the next 32-bit value is not FILE_SYNC_ID; className may be null.
    virtual void ReadSyncId(const char* detail, const char* className) = 0;
};

// Everything of hxFile that Read, Write and Seek can express; the file classes supply the rest.
class hxFile_Common : public hxFile {
public:
    int Rewind() override;
    int Printf(const char* fmt, ...) override HX_FILE_PRINTF_LIKE(2, 3);
    int VPrintf(const char* fmt, va_list args) override HX_FILE_PRINTF_LIKE(2, 0);
    int WriteFloatString(const char* fmt, ...) override HX_FILE_PRINTF_LIKE(2, 3);

    int ReadInt(int32_t& value) override;
    int ReadUnsignedInt(uint32_t& value) override;
    int ReadShort(int16_t& value) override;
    int ReadUnsignedShort(uint16_t& value) override;
    int ReadChar(char& value) override;
    int ReadUnsignedChar(uint8_t& value) override;
    int ReadFloat(float& value) override;
    int ReadBool(bool& value) override;
    int ReadString(hxStr& string) override;
    int ReadVec2(hxVec2& vec) override;
    int ReadVec3(hxVec3& vec) override;
    int ReadVec4(hxVec4& vec) override;
    int ReadVec5(hxVec5& vec) override;
    int ReadVec6(hxVec6& vec) override;
    int ReadMat3(hxMat3& mat) override;
    int ReadBounds(hxBounds& bounds) override;

    int WriteInt(int32_t value) override;
    int WriteUnsignedInt(uint32_t value) override;
    int WriteShort(int16_t value) override;
    int WriteUnsignedShort(uint16_t value) override;
    int WriteChar(char value) override;
    int WriteUnsignedChar(uint8_t value) override;
    int WriteFloat(float value) override;
    int WriteBool(bool value) override;
    int WriteString(const char* string) override;
    int WriteVec2(const hxVec2& vec) override;
    int WriteVec3(const hxVec3& vec) override;
    int WriteVec4(const hxVec4& vec) override;
    int WriteVec5(const hxVec5& vec) override;
    int WriteVec6(const hxVec6& vec) override;
    int WriteMat3(const hxMat3& mat) override;
    int WriteBounds(const hxBounds& bounds) override;

    void WriteValueTable(int numColumns, const uint32_t* columnDescriptors, int numRows, const uint32_t* values,
                         const char* rowPrefix) override;
    int WriteSyncId() override;
    void ReadSyncId(const char* detail, const char* className) override;
};

// The float-trimming formatter behind WriteFloatString: appends into buffer (at most size - 1
// characters, always terminated) and returns how many characters it holds.
int FS_WriteFloatString(char* buffer, int size, const char* fmt, va_list args);

// A file in a heap buffer that grows while it is written, or a read-only view of a buffer the
// caller owns. An owned buffer always holds a zero after its content, so it can be handed on
// as text.
class hxFile_Memory : public hxFile_Common {
public:
    hxFile_Memory();
    explicit hxFile_Memory(const char* name);
    ~hxFile_Memory() override;
    hxFile_Memory(const hxFile_Memory&) = delete;
    hxFile_Memory& operator=(const hxFile_Memory&) = delete;

    const char* GetName() override { return name.Text(); }
    const char* GetFullPath() override { return name.Text(); }
    // Final, so that the typed values below may stand in for them.
    int Read(void* buffer, int len) final;
    int Write(const void* buffer, int len) final;
    int Length() override { return fileSize; }
    uint32_t Timestamp() override { return 0; }
    int Tell() override { return static_cast<int>(curPtr - filePtr); }
    void ForceFlush() override {}
    void Flush() override {}
    // Outside the content the position is clamped to its start or end and -1 returned.
    int Seek(int32_t offset, int origin) override;
    // Switches the file to reading.
    int Rewind() override;

    virtual void MakeReadOnly();
    // Empties the file; the mode stays. Without freeMemory an owned buffer is kept for reuse.
    virtual void Clear(bool freeMemory);

    // Becomes a read-only view of the caller's bytes, which the file never frees.
    void SetData(const char* data, int length);
    const char* GetDataPtr() const { return filePtr; }

    static constexpr int kGranularity = 16384;

    // Typed values of 2 and 4 bytes move straight between the value and the buffer when the mode
    // allows it and they fit without growth; any other case is the common form through Write and
    // Read, so the bytes, counts and errors are the same either way.
    int ReadInt(int32_t& value) override {
        return ReadTyped(value, [this](int32_t& v) { return hxFile_Common::ReadInt(v); });
    }
    int ReadUnsignedInt(uint32_t& value) override {
        return ReadTyped(value, [this](uint32_t& v) { return hxFile_Common::ReadUnsignedInt(v); });
    }
    int ReadShort(int16_t& value) override {
        return ReadTyped(value, [this](int16_t& v) { return hxFile_Common::ReadShort(v); });
    }
    int ReadUnsignedShort(uint16_t& value) override {
        return ReadTyped(value, [this](uint16_t& v) { return hxFile_Common::ReadUnsignedShort(v); });
    }
    int ReadFloat(float& value) override {
        return ReadTyped(value, [this](float& v) { return hxFile_Common::ReadFloat(v); });
    }
    int WriteInt(int32_t value) override { return WriteDirect(value) ? 4 : hxFile_Common::WriteInt(value); }
    int WriteUnsignedInt(uint32_t value) override {
        return WriteDirect(value) ? 4 : hxFile_Common::WriteUnsignedInt(value);
    }
    int WriteShort(int16_t value) override { return WriteDirect(value) ? 2 : hxFile_Common::WriteShort(value); }
    int WriteUnsignedShort(uint16_t value) override {
        return WriteDirect(value) ? 2 : hxFile_Common::WriteUnsignedShort(value);
    }
    int WriteFloat(float value) override { return WriteDirect(value) ? 4 : hxFile_Common::WriteFloat(value); }

private:
    void FreeOwnedBuffer();

    // Values on file are little-endian: the direct forms exist only where that is the host's order.
    // The fields are read before the stores into the buffer, which may alias anything.
    template <typename T>
    bool WriteDirect(T value) {
        if constexpr (std::endian::native != std::endian::little) {
            return false;
        } else {
            char* const start = filePtr;
            char* const at = curPtr;
            const int64_t offset = at - start;
            const int64_t end = offset + static_cast<int64_t>(sizeof(T));
            // As in Write: one byte stays free for the terminating zero.
            if (!(mode & FS_WRITE) || end + 1 > allocated) return false;
            const int size = end > fileSize ? static_cast<int>(end) : fileSize;
            curPtr = at + sizeof(T);
            fileSize = size;
            std::memcpy(at, &value, sizeof(T));
            start[size] = '\0';
            return true;
        }
    }
    // The common form reads into a copy, so the caller's value never has its address taken on
    // the direct path and may stay in a register.
    template <typename T, typename Common>
    int ReadTyped(T& value, Common common) {
        if (ReadDirect(value)) return static_cast<int>(sizeof(T));
        T copy = value;
        const int result = common(copy);
        value = copy;
        return result;
    }
    template <typename T>
    bool ReadDirect(T& value) {
        if constexpr (std::endian::native != std::endian::little) {
            return false;
        } else {
            char* const at = curPtr;
            if (readEnd - at < static_cast<ptrdiff_t>(sizeof(T))) return false;
            curPtr = at + sizeof(T);
            std::memcpy(&value, at, sizeof(T));
            return true;
        }
    }

    // The end of what may be read: the content's end in read mode, else the buffer's start, so
    // that one comparison with curPtr settles both the mode and the room.
    void TrackReadEnd() { readEnd = (mode & FS_READ) ? filePtr + fileSize : filePtr; }

    hxStr name;
    int mode = FS_WRITE;
    int fileSize = 0;
    int allocated = 0;   // 0 when the buffer is not owned
    int granularity = kGranularity;
    char* filePtr = nullptr;
    char* curPtr = nullptr;
    char* readEnd = nullptr;
};

// A file over a bit message that it does not own: a writable message makes a file for writing,
// a read-only one a file for reading. It cannot seek.
class hxFile_BitMsg : public hxFile_Common {
public:
    explicit hxFile_BitMsg(hxBitMsg& msg);
    explicit hxFile_BitMsg(const hxBitMsg& msg);
    hxFile_BitMsg(const hxFile_BitMsg&) = delete;
    hxFile_BitMsg& operator=(const hxFile_BitMsg&) = delete;

    const char* GetName() override { return name.Text(); }
    const char* GetFullPath() override { return name.Text(); }
    int Read(void* buffer, int len) override;
    int Write(const void* buffer, int len) override;
    int Length() override;
    uint32_t Timestamp() override { return 0; }
    // Bytes read so far when reading, the message's size when writing.
    int Tell() override;
    void ForceFlush() override {}
    void Flush() override {}
    int Seek(int32_t, int) override { return -1; }

private:
    hxStr name;
    int mode;
    hxBitMsg* msg;
};

// A file on disk over an OS stream reached through the platform layer. The file system opens
// the stream and fills the fields below before it hands the file out; the file closes the
// stream when it is deleted.
class hxFile_Permanent : public hxFile_Common {
public:
    hxFile_Permanent();
    ~hxFile_Permanent() override;
    hxFile_Permanent(const hxFile_Permanent&) = delete;
    hxFile_Permanent& operator=(const hxFile_Permanent&) = delete;

    const char* GetName() override { return name.Text(); }
    const char* GetFullPath() override { return fullPath.Text(); }
    // Stops at the end of the file after the stream has twice delivered nothing.
    int Read(void* buffer, int len) override;
    // 0 when the stream twice takes nothing or fails; what was written stays counted.
    int Write(const void* buffer, int len) override;
    int Length() override { return fileSize; }
    uint32_t Timestamp() override;
    int Tell() override;
    void ForceFlush() override;
    void Flush() override;
    int Seek(int32_t offset, int origin) override;

    hxStr name;              // the relative name it was opened by
    hxStr fullPath;          // the OS path
    int mode = 0;            // FS_READ, FS_WRITE, FS_APPEND
    int fileSize = 0;        // the length when opened for reading, 0 for writing; grows with each write
    FILE* handle = nullptr;
    bool handleSync = false; // flush after every complete write
};

// A permanent file that writes a readable line for every typed write instead of its bytes, and
// a hexadecimal line for raw bytes written from outside. It reads nothing.
class hxFile_ASCII : public hxFile_Permanent {
public:
    int Read(void* buffer, int len) override;
    int Write(const void* buffer, int len) override;

    int ReadInt(int32_t& value) override;
    int ReadUnsignedInt(uint32_t& value) override;
    int ReadShort(int16_t& value) override;
    int ReadUnsignedShort(uint16_t& value) override;
    int ReadChar(char& value) override;
    int ReadUnsignedChar(uint8_t& value) override;
    int ReadFloat(float& value) override;
    int ReadBool(bool& value) override;
    int ReadString(hxStr& string) override;
    int ReadVec2(hxVec2& vec) override;
    int ReadVec3(hxVec3& vec) override;
    int ReadVec4(hxVec4& vec) override;
    int ReadVec5(hxVec5& vec) override;
    int ReadVec6(hxVec6& vec) override;
    int ReadMat3(hxMat3& mat) override;

    int WriteInt(int32_t value) override;
    int WriteUnsignedInt(uint32_t value) override;
    int WriteShort(int16_t value) override;
    int WriteUnsignedShort(uint16_t value) override;
    int WriteChar(char value) override;
    int WriteUnsignedChar(uint8_t value) override;
    int WriteFloat(float value) override;
    int WriteBool(bool value) override;
    int WriteString(const char* string) override;
    int WriteVec2(const hxVec2& vec) override;
    int WriteVec3(const hxVec3& vec) override;
    int WriteVec4(const hxVec4& vec) override;
    int WriteVec5(const hxVec5& vec) override;
    int WriteVec6(const hxVec6& vec) override;
    int WriteMat3(const hxMat3& mat) override;

    void WriteValueTable(int, const uint32_t*, int, const uint32_t*, const char*) override {}
    int WriteSyncId() override;
    void ReadSyncId(const char*, const char*) override {}

private:
    int nesting = 0;   // non-zero while the dump's own text is written
};

// A read-only file that is one entry of a zip pak, read through a zip handle of its own. Seeking
// forward decompresses and discards; seeking to a position from the start or end reopens the
// entry first. The file system fills the fields; the file closes the handle when deleted.
class hxFile_InZip : public hxFile_Common {
public:
    hxFile_InZip();
    ~hxFile_InZip() override;
    hxFile_InZip(const hxFile_InZip&) = delete;
    hxFile_InZip& operator=(const hxFile_InZip&) = delete;

    const char* GetName() override { return name.Text(); }
    const char* GetFullPath() override { return fullPath.Text(); }
    int Read(void* buffer, int len) override;
    int Write(const void* buffer, int len) override;
    int Length() override { return fileSize; }
    uint32_t Timestamp() override { return 0; }
    // Uncompressed bytes produced so far.
    int Tell() override;
    void ForceFlush() override;
    void Flush() override;
    // Backwards from the current position, or to before the start, fails with -1.
    int Seek(int32_t offset, int origin) override;

    static constexpr int kSkipChunk = 32768;

    hxStr name;
    hxStr fullPath;
    uint32_t zipFilePos = 0;      // the entry's position in the central directory, to reopen it
    int fileSize = 0;             // the entry's uncompressed length
    hxZipArchive* z = nullptr;    // owned, with the entry open

private:
    int Skip(int bytes);
    void ReportDamage(const char* what);

    bool damageReported = false;  // once per file: a seek back reads the same bytes again
};
