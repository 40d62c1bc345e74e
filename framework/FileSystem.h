// hxFileSystem and hxFile: the virtual file system and its open files as both deliverables see
// them. The order of the virtual operations is part of the engine/module contract.
#pragma once

#include <cstdint>

#define HX_FILE_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

// Origins of hxFile::Seek.
enum {
    FS_SEEK_CUR = 0,
    FS_SEEK_END = 1,   // the offset counts back from the end
    FS_SEEK_SET = 2,
};

// An open file, whatever holds its bytes. Typed values on file are little-endian.
class hxFile {
public:
    virtual ~hxFile() = default;

    virtual const char* GetFullPath() = 0;
    // Reads up to len bytes at the position and returns how many came.
    virtual int Read(void* buffer, int len) = 0;
    virtual int Write(const void* buffer, int len) = 0;
    virtual int Length() = 0;
    // Modification time in seconds since 1970, 0 when the storage has none.
    virtual uint32_t Timestamp() = 0;
    virtual int Tell() = 0;
    // 0 on success, -1 on failure.
    virtual int Seek(int32_t offset, int origin) = 0;
    // A bare "%f" prints without trailing zeros ("1", "0.03125"); other conversions as printf.
    virtual int WriteFloatString(const char* fmt, ...) HX_FILE_PRINTF_LIKE(2, 3) = 0;
    virtual int ReadInt(int32_t& value) = 0;
    virtual int WriteInt(int32_t value) = 0;
};

class hxFileSystem {
public:
    virtual ~hxFileSystem() = default;

    // Length of the file on the search path, -1 when it does not exist; with a buffer the whole
    // file is loaded (one zero byte after it) and must go back through FreeFile.
    virtual int ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) = 0;
    virtual void FreeFile(void* buffer) = 0;

    // Null when there is no such file; the caller closes what it gets with CloseFile.
    virtual hxFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gameFolder) = 0;
    // Creates the file under the folder named by the console variable basePath ("fs_savepath").
    virtual hxFile* OpenFileWrite(const char* relativePath, const char* basePath, bool textDump) = 0;
    virtual hxFile* OpenExplicitFileRead(const char* osPath) = 0;
    virtual hxFile* OpenExplicitFileWrite(const char* osPath) = 0;
    // Closes and deletes a file returned by the open operations; null is accepted.
    virtual void CloseFile(hxFile* file) = 0;
};
