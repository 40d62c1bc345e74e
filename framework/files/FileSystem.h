// hxFileSystem: the virtual file system as both deliverables see it: one read-only tree of
// relative paths over folders and zip paks, writes under the save path, listings, pure lists
// and game-code pak checksums. Its open files are hxFile (framework/files/File.h). The order of the
// virtual operations is part of the engine/module contract.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/files/File.h"

#include <atomic>
#include <cstdint>

class hxBitMsg;
class hxDict;

// Operations of a background request.
enum {
    DLTYPE_URL = 0,
    DLTYPE_FILE = 1,   // read a block of a file
};

// Status of a background download.
enum {
    DL_WAIT = 0,
    DL_INPROGRESS = 1,
    DL_DONE = 2,
    DL_ABORTING = 3,   // set by the requester to cancel
    DL_FAILED = 4,
};

// One background request, owned by the requester until completed is set.
struct hxBackgroundDownload {
    hxBackgroundDownload* next = nullptr;
    int operation = DLTYPE_FILE;
    hxFile* file = nullptr;
    int position = 0;
    int length = 0;
    void* buffer = nullptr;
    hxStr url;
    hxStr credentials;
    hxStr referrer;
    char errorText[1024] = {};
    // The transfer thread's progress, read by the session's progress box while it runs.
    std::atomic<int> total{0};
    std::atomic<int> received{0};
    int resultCode = 0;
    std::atomic<int> status{DL_WAIT};   // the requester may set DL_ABORTING while the thread runs
    hxStr proxy;
    hxStr proxyCredentials;
    int64_t sizeLimit = -1;   // a URL transfer ends as failed past this many bytes; -1 the default cap
    int httpStatus = 0;       // the server's last HTTP status of a URL transfer, 0 when none came
    std::atomic<bool> completed{false};   // set last by the download thread, polled by the requester
};

// Results of SetPureServerChecksums.
enum {
    PURE_REPLY_OK = 0,        // the client matches the server
    PURE_REPLY_RESTART = 1,   // a restart with SetRestartChecksums is needed
    PURE_REPLY_MISSING = 2,   // paks are missing; their checksums are reported
    PURE_REPLY_NO_CODE = 3,   // no usable game-code pak for this client
};

// Sizes of the checksum lists that cross the interface.
constexpr int FS_MAX_PURE_PAKS = 128;        // a pure list holds at most one less
constexpr int FS_MAX_GAME_OS = 6;            // operating-system rows of the game-code table
constexpr int FS_MAX_GAMEPAK_CHECKSUMS = 10; // places per row
constexpr int FS_MAX_DLL_PATH = 256;         // FindDLL's path output
constexpr int FS_MAX_DOWNLOAD_PATH = 1024;   // the download queries' path outputs
// The base folder every game builds on, and the game folder served when none is named.
constexpr const char* FS_BASE_GAME_FOLDER = "zvbase";
constexpr const char* FS_DEFAULT_GAME_FOLDER = "ruvu";

// A listing: the relative path that was listed and the names found.
class hxFileNameList {
public:
    int GetNumFiles() const { return list.Num(); }
    const char* GetFile(int index) const { return list[index].Text(); }
    const hxList<hxStr>& GetList() const { return list; }

    hxStr basePath;
    hxList<hxStr> list;
};

// The mod folders under the base path: folder names and their descriptions, of equal length.
class hxModFolderList {
public:
    int GetNumMods() const { return mods.Num(); }
    const char* GetMod(int index) const { return mods[index].Text(); }
    const char* GetDescription(int index) const { return descriptions[index].Text(); }

    hxList<hxStr> mods;
    hxList<hxStr> descriptions;
};

class hxFileSystem {
public:
    virtual ~hxFileSystem() = default;

    // Reads the start-up settings; the search path is built by the first Restart.
    virtual void Init() = 0;
    // Rebuilds the search path and needs "default.cfg" on it.
    virtual void Restart() = 0;
    // A reload keeps the pending restart and addon checksums.
    virtual void Shutdown(bool reloading) = 0;
    virtual bool HasSearchPath() = 0;
    virtual bool IsCopyingFiles() = 0;

    virtual hxModFolderList* ListModFolders() = 0;
    virtual void FreeModFolderList(hxModFolderList* list) = 0;
    // extension is one or more extensions joined by '|'; "/" lists folders. Free the result
    // with FreeFileList.
    virtual hxFileNameList* ListFiles(const char* relativePath, const char* extension, bool sort,
                                      bool fullRelativePath, const char* gameFolder) = 0;
    virtual hxFileNameList* ListFilesRecursive(const char* relativePath, const char* extension, bool sort,
                                               const char* gameFolder) = 0;
    virtual void FreeFileList(hxFileNameList* list) = 0;

    // Both answer in a buffer that the next call overwrites.
    virtual const char* OSPathToRelativePath(const char* osPath) = 0;
    // basePath names a console variable ("fs_savepath", "fs_basepath", ...).
    virtual const char* RelativePathToOSPath(const char* relativePath, const char* basePath) = 0;
    virtual const char* MakeOSPath(const char* base, const char* game, const char* relativePath) = 0;
    virtual void CreateOSFolders(const char* osPath) = 0;

    virtual bool FileIsInPAK(const char* relativePath) = 0;

    virtual void BuildPureList() = 0;
    virtual bool UpdateGamePakChecksums() = 0;
    // Lists end with 0. missingChecksums has room for FS_MAX_PURE_PAKS values.
    virtual int SetPureServerChecksums(const int32_t pureChecksums[], const int32_t gamePakChecksums[],
                                       int32_t missingChecksums[], int32_t* missingGamePakChecksum,
                                       int32_t* chosenGamePakChecksum) = 0;
    // checksums has room for FS_MAX_PURE_PAKS values, gamePakChecksums for
    // FS_MAX_GAMEPAK_CHECKSUMS; a negative osNumber asks for the current game pak only.
    virtual void GetPureListChecksums(int32_t checksums[], int osNumber, int32_t gamePakChecksums[]) = 0;
    virtual void SetRestartChecksums(const int32_t pureChecksums[], int32_t gamePakChecksum) = 0;
    virtual void ClearPureList() = 0;
    // Bit i for each OS row holding a game pak; -1 when none does.
    virtual int GetGamePakOSMask() = 0;

    // Length of the file on the search path, -1 when it does not exist; with a buffer the whole
    // file is loaded (one zero byte after it) and must go back through FreeFile.
    virtual int ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) = 0;
    virtual void FreeFile(void* buffer) = 0;

    // Bytes written, -1 when the file cannot be made.
    virtual int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) = 0;
    virtual void RemoveFile(const char* relativePath, const char* basePath) = 0;
    virtual void RemoveOSFile(const char* osPath) = 0;

    virtual void SetLoadingAllowed(bool allowed) = 0;
    virtual bool IsLoadingAllowed() = 0;

    virtual void SetAssetLogName(const char* name) = 0;
    virtual void WriteAssetLog() = 0;
    virtual void ClearAssetLog() = 0;
    virtual const char* GetAssetLogName() = 0;

    virtual hxFile_Memory* CreateMemoryFile() = 0;
    // Not yet open.
    virtual hxFile_Permanent* CreatePermanentFile() = 0;

    // Null when there is no such file; the caller closes what it gets with CloseFile.
    virtual hxFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gameFolder) = 0;
    // Creates the file under the folder named by the console variable basePath ("fs_savepath").
    virtual hxFile* OpenFileWrite(const char* relativePath, const char* basePath, bool textDump) = 0;
    virtual hxFile* OpenFileAppend(const char* relativePath, bool sync, const char* basePath) = 0;
    // 0 read, 1 write under the save path, 2 append under the base path.
    virtual hxFile* OpenFileByMode(const char* relativePath, int mode) = 0;
    virtual hxFile* OpenExplicitFileRead(const char* osPath) = 0;
    virtual hxFile* OpenExplicitFileWrite(const char* osPath) = 0;
    // Closes and deletes a file returned by the open operations; null is accepted.
    virtual void CloseFile(hxFile* file) = 0;

    // The record stays the caller's until its completed flag is set.
    virtual void QueueBackgroundDownload(hxBackgroundDownload* download) = 0;

    virtual void ResetReadCounter() = 0;
    virtual int GetReadCounter() = 0;
    // Counts bytes read from files; returns its argument.
    virtual int AddToReadCounter(int bytes) = 0;

    // dllPath (FS_MAX_DLL_PATH characters) receives the module's full path, empty when none.
    virtual void FindDLL(const char* baseName, char* dllPath, bool updateChecksums) = 0;

    virtual void ClearFolderCache() = 0;

    // Path outputs hold FS_MAX_DOWNLOAD_PATH characters; the answers are pak lengths, 0 for none.
    virtual int GetPakLengthForChecksum(int32_t checksum, char* relativePath) = 0;
    virtual int ValidateDownloadPakForChecksum(int32_t checksum, char* relativePath, bool isGamePak) = 0;
    virtual int GetDownloadPakByName(const char* name, char* osPath, bool* isGamePak) = 0;

    // A read-write file with no name on disk, or null.
    virtual hxFile* MakeTemporaryFile() = 0;

    // Appends a pak relative to the save path; its checksum, 0 on failure.
    virtual int AddZipFile(const char* path) = 0;
    // 0 not found, 1 found, 2 found in an addon off the search path (scheduled for the next start).
    virtual int LocateFile(const char* relativePath) = 0;

    virtual int GetNumMaps() = 0;
    virtual int FindMapDeclIndex(const char* mapPath) = 0;
    // The file system's own dictionary, overwritten by the next call; null past the end.
    virtual const hxDict* GetMapDecl(int index) = 0;
    virtual const hxDict* GetMapDeclByName(const char* mapPath) = 0;
    virtual void FindMapScreenshot(const char* mapPath, char* buffer, int size) = 0;

    virtual bool StripImportPath(const char* osPath, hxStr& result, bool stripWorkFolder) = 0;
    virtual hxFile* OpenImportFileRead(const char* path) = 0;

    virtual void CopyOSFile(const char* fromOSPath, const char* toOSPath) = 0;
    virtual void CopyOSFile(hxFile* source, const char* toOSPath) = 0;

    virtual void WriteDemoPakState(hxFile* file) = 0;
    // 1 play, 0 abort, -1 a restart is needed first.
    virtual int ReadDemoPakState(hxFile* file) = 0;

    virtual bool StartedWithPakList() = 0;

    virtual void ReadGamePakReferences(hxBitMsg& msg) = 0;
    virtual bool HasGamePakReferences() = 0;

    // Sets sys_lang from the language paks on the search path.
    virtual void SetLanguageFromPaks() = 0;
    virtual void ClearAddonChecksums() = 0;
    // No pak counts as referenced until a file is read from it again.
    virtual void ForgetReferencedPaks() = 0;
    // Writes the bytes as relativePath under the base path by way of a new file beside it, on the
    // disk before it is renamed over the old one: a full disk, a write error or a kill part way
    // leaves the old file whole. False when any step failed; the old file is then untouched.
    virtual bool ReplaceFile(const char* relativePath, const void* buffer, int size, const char* basePath) = 0;
};

// The engine's instance; in the game module the pointer copied from the engine's import record.
extern hxFileSystem* fileSystem;
