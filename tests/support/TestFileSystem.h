// A file system held in memory for tests, fuzzing and benchmarks: relative and OS paths name
// byte vectors in one table, and every open and close is counted so leaks show.
#pragma once

#include "baselib/containers/Dict.h"
#include "framework/files/FileSystem.h"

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
    int writeLimit = -1;  // when 0 or more, the writes take at most this many bytes in all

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
    int writeLimit = -1;         // given to every file opened for writing: a storage that fills up
    bool snapshotReads = true;   // false: readers share the stored bytes (large files, no copy per open)
    std::string lastWriteBase;   // the base-path variable of the last OpenFileWrite
    std::map<std::string, std::string> writeBaseOf;   // each path's at its last OpenFileWrite
    std::string lastOSPathBase;  // the base-path variable of the last RelativePathToOSPath
    std::string osRoot;          // put before the paths RelativePathToOSPath answers
    std::string osPath;
    std::string dllModule;       // the path FindDLL answers; empty: no module
    // Non-empty: OpenExplicitFileRead opens this folder + the OS path on disk, a file of the
    // real kind (the table still answers names and sizes).
    std::string diskRoot;
    int readCounter = 0;         // what the files added through AddToReadCounter
    bool loadingAllowed = false;
    // A pure server's lists: the referenced paks and the game-code paks, with the names and
    // sizes the checksum queries answer. Empty: no pure list (and no game-code checksums).
    std::vector<int32_t> pureChecksums;
    std::vector<int32_t> gamePakChecksums;
    std::map<int32_t, std::pair<std::string, int>> paksByChecksum;

    void Clear() {
        pureChecksums.clear();
        gamePakChecksums.clear();
        paksByChecksum.clear();
        files.clear();
        openFiles = 0;
        opened = 0;
        refuseWrites = false;
        readLimit = -1;
        writeLimit = -1;
        snapshotReads = true;
        lastWriteBase.clear();
        writeBaseOf.clear();
        lastOSPathBase.clear();
        osRoot.clear();
        readCounter = 0;
        loadingAllowed = false;
        dllModule.clear();
        diskRoot.clear();
    }
    void Put(const std::string& path, const std::string& bytes, uint32_t time = 1);
    bool Has(const std::string& path) const { return files.count(path) != 0; }
    // The bytes at the path, "" when there is no such file.
    std::string Get(const std::string& path) const;

    // The table's own operations.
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
    int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) override;
    void RemoveFile(const char* relativePath, const char*) override { files.erase(relativePath ? relativePath : ""); }
    hxFile* OpenFileByMode(const char* relativePath, int mode) override;
    hxFileNameList* ListFiles(const char* relativePath, const char* extension, bool sort, bool fullRelativePath,
                              const char* gameFolder) override;
    void FreeFileList(hxFileNameList* list) override { delete list; }

    // Everything else answers neutrally: nothing found, nothing pending, nothing done.
    void Init() override {}
    void Restart() override {}
    void Shutdown(bool) override {}
    bool HasSearchPath() override { return true; }
    bool IsCopyingFiles() override { return false; }
    hxModFolderList* ListModFolders() override { return new hxModFolderList; }
    void FreeModFolderList(hxModFolderList* list) override { delete list; }
    hxFileNameList* ListFilesRecursive(const char* relativePath, const char*, bool, const char*) override;
    const char* OSPathToRelativePath(const char*) override { return ""; }
    const char* RelativePathToOSPath(const char* relativePath, const char* basePath) override {
        lastOSPathBase = basePath != nullptr ? basePath : "";
        if (osRoot.empty()) return relativePath;
        osPath = osRoot + relativePath;
        return osPath.c_str();
    }
    const char* MakeOSPath(const char*, const char*, const char* relativePath) override { return relativePath; }
    void CreateOSFolders(const char*) override {}
    bool FileIsInPAK(const char*) override { return false; }
    void BuildPureList() override {}
    bool UpdateGamePakChecksums() override { return !gamePakChecksums.empty(); }
    int SetPureServerChecksums(const int32_t[], const int32_t[], int32_t missingChecksums[],
                               int32_t* missingGamePakChecksum, int32_t* chosenGamePakChecksum) override;
    void GetPureListChecksums(int32_t checksums[], int, int32_t gamePakChecksums[]) override;
    void SetRestartChecksums(const int32_t[], int32_t) override {}
    void ClearPureList() override {}
    int GetGamePakOSMask() override { return -1; }
    void RemoveOSFile(const char*) override {}
    void SetLoadingAllowed(bool allowed) override { loadingAllowed = allowed; }
    bool IsLoadingAllowed() override { return loadingAllowed; }
    void SetAssetLogName(const char*) override {}
    void WriteAssetLog() override {}
    void ClearAssetLog() override {}
    const char* GetAssetLogName() override { return ""; }
    hxFile_Memory* CreateMemoryFile() override { return new hxFile_Memory; }
    hxFile_Permanent* CreatePermanentFile() override { return new hxFile_Permanent; }
    // Writes after what the path already holds.
    hxFile* OpenFileAppend(const char* relativePath, bool, const char* basePath) override;
    // Kept, not run: a test plays the download thread on the record itself.
    void QueueBackgroundDownload(hxBackgroundDownload* download) override { queuedDownloads.push_back(download); }
    std::vector<hxBackgroundDownload*> queuedDownloads;
    void ResetReadCounter() override { readCounter = 0; }
    int GetReadCounter() override { return readCounter; }
    // Answers dllModule, cut like the engine's answer.
    void FindDLL(const char*, char* dllPath, bool) override {
        if (dllPath) hxStr::Copynz(dllPath, dllModule.c_str(), FS_MAX_DLL_PATH);
    }
    void ClearFolderCache() override {}
    int GetPakLengthForChecksum(int32_t, char* relativePath) override;
    int ValidateDownloadPakForChecksum(int32_t, char* relativePath, bool) override;
    int GetDownloadPakByName(const char*, char* osPath, bool* isGamePak) override;
    // None unless a test asks for them; each is an unnamed writable file in the table.
    hxFile* MakeTemporaryFile() override { return makeTemporaryFiles ? OpenWrite("<temporary>") : nullptr; }
    bool makeTemporaryFiles = false;
    int AddZipFile(const char*) override { return 0; }
    int LocateFile(const char* relativePath) override { return Has(relativePath ? relativePath : "") ? 1 : 0; }
    // The map declarations a test gives, each with its "path".
    int GetNumMaps() override { return int(mapDecls.size()); }
    int FindMapDeclIndex(const char* path) override {
        for (size_t i = 0; i < mapDecls.size(); i++) {
            if (path != nullptr && hxStr::CompareNoCase(mapDecls[i].GetString("path"), path) == 0) return int(i);
        }
        return -1;
    }
    const hxDict* GetMapDecl(int index) override {
        return index >= 0 && index < int(mapDecls.size()) ? &mapDecls[size_t(index)] : nullptr;
    }
    const hxDict* GetMapDeclByName(const char* path) override {
        const int index = FindMapDeclIndex(path);
        return index >= 0 ? &mapDecls[size_t(index)] : nullptr;
    }
    std::vector<hxDict> mapDecls;
    void FindMapScreenshot(const char*, char* buffer, int size) override {
        if (buffer && size > 0) buffer[0] = '\0';
    }
    bool StripImportPath(const char* osPath, hxStr& result, bool) override {
        result = osPath;
        return false;
    }
    hxFile* OpenImportFileRead(const char*) override { return nullptr; }
    void CopyOSFile(const char*, const char*) override {}
    void CopyOSFile(hxFile*, const char*) override {}
    void WriteDemoPakState(hxFile*) override {}
    int ReadDemoPakState(hxFile*) override { return 1; }
    bool StartedWithPakList() override { return false; }
    // Counts the lists handed over, without reading them.
    void ReadGamePakReferences(hxBitMsg&) override { gamePakReferenceReads++; }
    bool HasGamePakReferences() override { return gamePakReferenceReads > 0; }
    int gamePakReferenceReads = 0;
    void SetLanguageFromPaks() override {}
    void ClearAddonChecksums() override {}
    void ForgetReferencedPaks() override {}
    // All or nothing, as on disk: a write past writeLimit, or any while refuseWrites, leaves the old bytes.
    bool ReplaceFile(const char* relativePath, const void* buffer, int size, const char* basePath) override;

private:
    hxFile* OpenRead(const char* path);
    hxFile* OpenWrite(const char* path);
};

// The instance that the test, fuzz and benchmark mains install as hxLib::fileService.
hxTestFileSystem& TestFileSystem();
