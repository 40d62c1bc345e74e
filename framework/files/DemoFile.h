// hxDemoFile: the container of render demos: a magic, the compression scheme and a compressed
// stream of records, with a table that stores each distinct string once and byte counts per
// kind of record.
#pragma once

#include "framework/files/File.h"

#include <vector>

class hxCompressor;
class hxDict;

class hxDemoFile : public hxFile_Common {
public:
    static constexpr int NUM_STAT_CATEGORIES = 19;
    static constexpr int MAGIC_LENGTH = 13;   // "Orvanz RDEMO" and its zero

    hxDemoFile() = default;
    ~hxDemoFile() override;
    hxDemoFile(const hxDemoFile&) = delete;
    hxDemoFile& operator=(const hxDemoFile&) = delete;

    const char* GetName() override;
    const char* GetFullPath() override;
    int Read(void* buffer, int len) override;
    int Write(const void* buffer, int len) override;
    int Length() override { return 0; }
    uint32_t Timestamp() override { return 0; }
    int Tell() override { return 0; }
    void ForceFlush() override {}
    void Flush() override {}
    int Seek(int32_t, int) override { return -1; }

    bool OpenForWriting(const char* fileName);
    // False when the file is missing or does not begin with the magic.
    bool OpenForReading(const char* fileName);
    void Close();

    void WriteIndexedString(const char* text);
    // Valid until Close; a bad index closes the file and raises an error.
    const char* ReadIndexedString();
    void WriteDict(const hxDict& dict);
    // Stops at the end of the data whatever the count says.
    void ReadDict(hxDict& dict);

    // Categories outside 0-18 are ignored.
    void SetStatCategory(int category);
    void ResetStats();
    void PrintStats();
    int StatBytes(int category) const { return statBytes[category]; }

    // The compressor of a scheme: 0 none, 2 LZSS, 3 Huffman, anything else LZW.
    static hxCompressor* AllocCompressor(int scheme);

private:
    bool writing = false;
    hxFile* f = nullptr;
    hxCompressor* compressor = nullptr;
    std::vector<hxStr*> demoStrings;
    hxFile* fLog = nullptr;
    bool log = false;
    hxStr fileName;
    int statCategory = 0;
    int statBytes[NUM_STAT_CATEGORIES] = {};
    bool atEnd = false;   // a read came back short
};
