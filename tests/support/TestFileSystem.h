// A file system held in memory for tests, fuzzing and benchmarks: relative and OS paths name
// byte vectors in one table, and every open and close is counted so leaks show.
#pragma once

#include "framework/FileSystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class hxTestFile final : public hxFile_Common {
public:
    // Reads a snapshot of the bytes, or writes into the shared vector.
    hxTestFile(std::string path, std::shared_ptr<std::vector<uint8_t>> data, bool writing, uint32_t time);
    int readLimit = -1;   // when 0 or more, the reads deliver at most this many bytes in all

    const char* GetName() override { return path.c_str(); }
    const char* GetFullPath() override { return path.c_str(); }
    int Read(void* buffer, int len) override;
    int Write(const void* buffer, int len) override;
    int Length() override { return static_cast<int>(data->size()); }
    uint32_t Timestamp() override { return time; }
    int Tell() override { return position; }
    void ForceFlush() override {}
    void Flush() override {}
    int Seek(int32_t offset, int origin) override;

private:
    std::string path;
    std::shared_ptr<std::vector<uint8_t>> data;
    bool writing;
    uint32_t time;
    int position = 0;
};

class hxTestFileSystem final : public hxFileSystem {
public:
    struct Entry {
        std::shared_ptr<std::vector<uint8_t>> data;
        uint32_t time = 0;
    };
    std::map<std::string, Entry> files;
    int openFiles = 0;        // opened and not yet closed
    int opened = 0;           // every successful open
    bool refuseWrites = false;
    int readLimit = -1;          // given to every file opened for reading: a storage that fails midway
    std::string lastWriteBase;   // the base-path variable of the last OpenFileWrite
    int readCounter = 0;         // what the files added through AddToReadCounter

    void Clear() {
        files.clear();
        openFiles = 0;
        opened = 0;
        refuseWrites = false;
        readLimit = -1;
        lastWriteBase.clear();
        readCounter = 0;
    }
    void Put(const std::string& path, const std::string& bytes, uint32_t time = 1);
    bool Has(const std::string& path) const { return files.count(path) != 0; }
    // The bytes at the path, "" when there is no such file.
    std::string Get(const std::string& path) const;

    int ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) override;
    void FreeFile(void* buffer) override;
    hxFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gameFolder) override;
    hxFile* OpenFileWrite(const char* relativePath, const char* basePath, bool textDump) override;
    hxFile* OpenExplicitFileRead(const char* osPath) override;
    hxFile* OpenExplicitFileWrite(const char* osPath) override;
    void CloseFile(hxFile* file) override;
    int AddToReadCounter(int bytes) override {
        readCounter += bytes;
        return bytes;
    }

private:
    hxFile* OpenRead(const char* path);
    hxFile* OpenWrite(const char* path);
};

// The instance that the test, fuzz and benchmark mains install as hxLib::fileService.
hxTestFileSystem& TestFileSystem();
