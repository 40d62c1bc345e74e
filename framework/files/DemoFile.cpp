// Render demo files: the header, the compressed stream, hashed strings and dictionaries.
#include "framework/files/DemoFile.h"

#include "baselib/Lib.h"
#include "baselib/containers/Dict.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/Compressor.h"
#include "framework/files/FileSystem.h"

#include <cstring>

namespace {

hxCVar com_logDemos("com_logDemos", "0", CVF_BOOL | CVF_SYSTEM, "Write demo.log with debug information in it");
hxCVar com_compressDemos("com_compressDemos", "1", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                         "Compression scheme for demo files\n0: None    (Fast, large files)\n"
                         "1: LZW     (Fast to compress, Fast to decompress, medium/small files)\n"
                         "2: LZSS    (Slow to compress, Fast to decompress, small files)\n"
                         "3: Huffman (Fast to compress, Slow to decompress, medium files)\n"
                         "See also: The 'CompressDemo' command");

constexpr char DEMO_MAGIC[hxDemoFile::MAGIC_LENGTH] = "Orvanz RDEMO";
// Indexed by category number, in step with statBytes. A new category needs its name at the same
// position here and a larger NUM_STAT_CATEGORIES.
const char* const statNames[hxDemoFile::NUM_STAT_CATEGORIES] = {
    "Misc",        "RenderView", "RenderState", "EntUpdate",  "EntFree",    "EntAdd",     "EntData",
    "LightUpdate", "LightFree",  "LightAdd",    "LightData",  "EffectUpdate", "EffectFree", "EffectStop",
    "EffectAdd",   "EffectData", "SoundState",  "Sound",      "Hud",
};

}  // namespace

// The number comes from com_compressDemos when writing and from the file's header when reading, so
// this mapping is part of the file format. An unlisted number such as 7 gives LZW on both sides.
// The caller owns the result; Close deletes the one held by an open file.
hxCompressor* hxDemoFile::AllocCompressor(int scheme) {
    switch (scheme) {
        case 0: return hxCompressor::AllocNone();
        case 2: return hxCompressor::AllocLZSS();
        case 3: return hxCompressor::AllocHuffman();
        default: return hxCompressor::AllocLZW();
    }
}

hxDemoFile::~hxDemoFile() { Close(); }

// The name outlives Close: the session names the demo it stopped after closing it.
const char* hxDemoFile::GetName() { return fileName.Text(); }
const char* hxDemoFile::GetFullPath() { return f != nullptr ? f->GetFullPath() : ""; }

bool hxDemoFile::OpenForWriting(const char* name) {
    Close();
    f = hxLib::fileService->OpenFileWrite(name, "fs_savepath", false);
    if (f == nullptr) return false;
    fileName = f->GetName();
    if (com_logDemos.BoolValue()) fLog = hxLib::fileService->OpenFileWrite("demowrite.log", "fs_savepath", false);
    writing = true;
    // Read once, so that the number in the header and the compressor in use agree even if the
    // variable changes later.
    const int scheme = com_compressDemos.IntegerValue();
    // Magic and scheme go straight to the file, uncompressed, because the reader needs the scheme
    // before it can create a compressor. From Init on, records pass through Write and the
    // compressor.
    f->Write(DEMO_MAGIC, MAGIC_LENGTH);
    f->WriteInt(scheme);
    f->Flush();
    compressor = AllocCompressor(scheme);
    compressor->Init(f, true, 8);
    return true;
}

bool hxDemoFile::OpenForReading(const char* name) {
    Close();
    f = hxLib::fileService->OpenFileRead(name, true, nullptr);
    if (f == nullptr) return false;
    fileName = f->GetName();
    char magic[MAGIC_LENGTH];
    int32_t scheme = 0;
    // The tests run in file order, and a file too short for the magic or the scheme is refused
    // like one with a wrong magic. Close then releases the file opened above, though its name
    // stays in fileName.
    if (f->Read(magic, MAGIC_LENGTH) != MAGIC_LENGTH || std::memcmp(magic, DEMO_MAGIC, MAGIC_LENGTH) != 0 ||
        f->ReadInt(scheme) != 4) {
        Close();
        return false;
    }
    writing = false;
    compressor = AllocCompressor(scheme);
    compressor->Init(f, false, 8);
    return true;
}

void hxDemoFile::Close() {
    // Must come before CloseFile, since the compressor was set up on f and finishes its output
    // there.
    if (writing && compressor != nullptr) compressor->FinishCompress();
    if (f != nullptr) hxLib::fileService->CloseFile(f);
    if (fLog != nullptr) hxLib::fileService->CloseFile(fLog);
    // Clearing the pointers lets Close run again without harm, as it does when the destructor or
    // another open follows it.
    f = nullptr;
    fLog = nullptr;
    delete compressor;
    compressor = nullptr;
    for (hxStr* s : demoStrings) delete s;
    demoStrings.clear();
    writing = false;
    atEnd = false;
}

int hxDemoFile::Write(const void* buffer, int len) {
    if (compressor == nullptr) return 0;
    // Counts the bytes handed in, before compression, so the statistics show the size of the
    // records and not of the file.
    statBytes[statCategory] += len;
    return compressor->Write(buffer, len);
}

int hxDemoFile::Read(void* buffer, int len) {
    if (compressor == nullptr) {
        atEnd = true;
        return 0;
    }
    const int read = compressor->Read(buffer, len);
    // A text buffer that got nothing then reads as an empty string.
    if (read == 0 && len >= 1) static_cast<char*>(buffer)[0] = '\0';
    // Stays set until Close, so ReadDict can test it after several reads in a row.
    if (read < len) atEnd = true;
    statBytes[statCategory] += read;
    return read;
}

// A new string is sent as -1 followed by its text, a known one as its index alone. Writing "a",
// "b", "a" gives -1 "a", -1 "b", 0. The search is linear and compares case.
void hxDemoFile::WriteIndexedString(const char* text) {
    if (log && fLog != nullptr) fLog->Printf("%s > Writing hash string\n", fileName.Text());
    for (size_t i = 0; i < demoStrings.size(); i++) {
        if (std::strcmp(demoStrings[i]->Text(), text) == 0) {
            WriteInt(static_cast<int32_t>(i));
            return;
        }
    }
    demoStrings.push_back(new hxStr(text));
    WriteInt(-1);
    WriteString(text);
}

const char* hxDemoFile::ReadIndexedString() {
    if (log && fLog != nullptr) fLog->Printf("%s > Reading hash string\n", fileName.Text());
    int32_t index = 0;
    ReadInt(index);
    if (index == -1) {
        hxStr* text = new hxStr;
        ReadString(*text);
        // Appended in the order of arrival, as the writer did, so that later indexes name the same
        // strings on both sides.
        demoStrings.push_back(text);
        return text->Text();
    }
    if (index < -1 || index >= static_cast<int32_t>(demoStrings.size())) {
        Close();
        hxLib::commonService->Error("demo hash index out of range");
        return "";
    }
    return demoStrings[static_cast<size_t>(index)]->Text();
}

void hxDemoFile::WriteDict(const hxDict& dict) {
    WriteInt(dict.Count());
    // Keys and values share the string table, so a repeated one costs four bytes before
    // compression.
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* kv = dict.PairAt(i);
        WriteIndexedString(kv->Key().Text());
        WriteIndexedString(kv->Value().Text());
    }
}

void hxDemoFile::ReadDict(hxDict& dict) {
    dict.Clear();
    int32_t count = 0;
    ReadInt(count);
    for (int32_t i = 0; i < count && !atEnd; i++) {
        // The key is copied because reading the value can close the file, which deletes the
        // strings of the table.
        hxStr key(ReadIndexedString());
        if (atEnd) break;
        const char* value = ReadIndexedString();
        // A pair cut off by the end of the data is dropped whole.
        if (atEnd) break;
        dict.Set(key.Text(), value);
    }
}

void hxDemoFile::SetStatCategory(int category) {
    // An index outside the counters would write past them.
    if (category >= 0 && category < NUM_STAT_CATEGORIES) statCategory = category;
}

// Close leaves the counters alone, so they add up over several files until this is called.
void hxDemoFile::ResetStats() {
    statCategory = 0;
    for (int& bytes : statBytes) bytes = 0;
}

void hxDemoFile::PrintStats() {
    // Wider than the counters, whose sum may not fit an int.
    int64_t total = 0;
    for (int i = 0; i < NUM_STAT_CATEGORIES; i++) {
        hxLib::commonService->Printf("%16s: %.2fk\n", statNames[i], static_cast<double>(statBytes[i]) / 1024.0);
        total += statBytes[i];
    }
    hxLib::commonService->Printf("Total: %.2fk\n", static_cast<double>(total) / 1024.0);
}
