// hxFileSystemLocal: the engine's file system: the search path of folders and paks, reads
// through it, writes under the save path, listings, pure lists, game-code pak checksums and
// the file system's console commands. Its operations are spread over the FileSystem*.cpp
// files by subject; this header is the one declaration of the object and its records.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/files/FileSystem.h"

#include <cstdint>
#include <cstdio>

struct hxZipArchive;
class hxCmdArgs;
class hxCVar;

// Flags of OpenFileReadSearch.
enum {
    SEARCH_FOLDERS = 1,
    SEARCH_PAKS = 2,
    SEARCH_NO_REFERENCE = 4,     // a pak that supplies the file is not marked referenced
    SEARCH_CODE_PAKS_ONLY = 8,   // only paks that hold "binary.conf"
    SEARCH_ADDON_PAKS = 16,      // with no match on the search path, also the addons off it
};

// Purity of a pak for the pure list.
enum {
    PURITY_UNSET = 0,
    PURITY_IF_REFERENCED = 1,
    PURITY_ALWAYS = 2,
    PURITY_EXEMPT = 3,
};

// Code flag of a pak.
enum {
    PAK_CODE_UNKNOWN = 0,
    PAK_CODE_YES = 1,   // holds "binary.conf"
    PAK_CODE_NO = 2,
};

constexpr int FS_PAK_HASH_SIZE = 1024;
constexpr int FS_FOLDER_CACHE_SIZE = 6;
constexpr int FS_MAX_OSPATH = 1024;
// Paks are addressed with 32-bit sizes and seeks; larger files are not opened.
constexpr int64_t FS_MAX_PAK_LENGTH = 0x7fffffff;

// Lower-cased hash of a relative path up to its first '.', 0-1023.
int FS_HashPath(const char* name);
// True when the names differ, ignoring case and counting '\' and ':' as '/'.
bool FS_PathsDiffer(const char* a, const char* b);
// A 32-bit key of the whole name, equal for names that FS_PathsDiffer calls equal; it lets a
// lookup pass over the other names of a bucket without comparing them.
uint32_t FS_NameKey(const char* name);
// Both in one pass over the name.
void FS_HashPathAndKey(const char* name, int& hash, uint32_t& key);

struct hxAddonDefinition {
    hxList<int32_t> dependencies;
    hxList<hxDict*> mapDecls;   // owned
    ~hxAddonDefinition();
};

struct hxPakEntry {
    hxStr name;                     // lower case, forward slashes
    uint32_t directoryOffset = 0;   // position of its central header, for the zip reader
    uint32_t key = 0;               // FS_NameKey of the name
    hxPakEntry* next = nullptr;     // in the same bucket
};

struct hxPak {
    hxStr osPath;
    hxZipArchive* archive = nullptr;
    int32_t checksum = 0;
    int entryCount = 0;
    int length = 0;
    bool referenced = false;
    int codeFlag = PAK_CODE_UNKNOWN;
    bool addon = false;
    bool addonSearched = false;
    hxAddonDefinition* addonDefinition = nullptr;
    int purity = PURITY_UNSET;
    bool isNew = false;
    bool downloadRefusalShown = false;   // the operator was told once that it is never offered
    hxPakEntry* buckets[FS_PAK_HASH_SIZE] = {};
    hxPakEntry* entries = nullptr;   // entryCount of them
    // The chains again as one open-addressed table on the whole-name key, sized for the entries,
    // so that a lookup reads about one slot and one cache line of name instead of a bucket's
    // chain. A slot has the entry's key and one past its entry number (0 for an empty slot).
    // Entries go in in chain order, so the probe meets an earlier entry of a chain first.
    struct LookupSlot {
        uint32_t key;
        uint32_t entry;
    };
    // Per entry, its name folded as FS_PathsDiffer compares (A-Z in lower case, '\\' and ':' as
    // '/'), zero-padded, so that names compare eight bytes at a time in the one line. A longer
    // name keeps its first kLookupInline bytes here and is compared on from the entry's name.
    static constexpr size_t kLookupInline = 56;
    struct alignas(64) LookupRecord {
        uint32_t length;  // of the name up to its first zero
        uint32_t colon;   // a ':' in the name: a name equal to it may sum to another bucket
        char folded[kLookupInline];
    };
    uint32_t lookupShift = 32;
    uint32_t lookupMask = 0;
    LookupSlot* lookupSlots = nullptr;
    LookupRecord* lookupRecords = nullptr;

    // Builds the lookup arrays over the first `used` entries, which the chains hold.
    void BuildLookup(int used);

    hxPak() = default;
    ~hxPak();
    hxPak(const hxPak&) = delete;
    hxPak& operator=(const hxPak&) = delete;

    // The first entry in the name's bucket equal to it, or null; key is FS_NameKey of the name.
    const hxPakEntry* Find(const char* relativePath, int hash, uint32_t key) const;
    const hxPakEntry* Find(const char* relativePath, int hash) const {
        return Find(relativePath, hash, FS_NameKey(relativePath));
    }
    // Without the bucket: it is summed only where a ':' makes it matter.
    const hxPakEntry* Find(const char* relativePath) const;
};

struct hxSearchFolder {
    hxStr basePath;   // an OS path, such as the value of fs_basepath
    hxStr gameFolder; // "zvbase", a mod folder
};

struct hxSearchElement {
    hxPak* pak = nullptr;          // null for a folder
    hxSearchFolder* folder = nullptr;   // null for a pak
    hxSearchElement* next = nullptr;
};

// One cached OS folder listing.
class hxDEntry : public hxList<hxStr> {
public:
    virtual ~hxDEntry() = default;
    hxStr folder;
    hxStr extension;
};

// What a server says about the game-code paks of one folder.
struct hxGamePakReference {
    hxStr name;
    int32_t checksums[FS_MAX_GAME_OS][FS_MAX_GAMEPAK_CHECKSUMS] = {};
};

class hxFileSystemLocal : public hxFileSystem {
public:
    hxFileSystemLocal();
    ~hxFileSystemLocal() override;
    hxFileSystemLocal(const hxFileSystemLocal&) = delete;
    hxFileSystemLocal& operator=(const hxFileSystemLocal&) = delete;

    void Init() override;
    void Restart() override;
    void Shutdown(bool reloading) override;
    bool HasSearchPath() override { return searchPaths != nullptr; }
    bool IsCopyingFiles() override;
    hxModFolderList* ListModFolders() override;
    void FreeModFolderList(hxModFolderList* list) override;
    hxFileNameList* ListFiles(const char* relativePath, const char* extension, bool sort, bool fullRelativePath,
                              const char* gameFolder) override;
    hxFileNameList* ListFilesRecursive(const char* relativePath, const char* extension, bool sort,
                                       const char* gameFolder) override;
    void FreeFileList(hxFileNameList* list) override;
    const char* OSPathToRelativePath(const char* osPath) override;
    const char* RelativePathToOSPath(const char* relativePath, const char* basePath) override;
    const char* MakeOSPath(const char* base, const char* game, const char* relativePath) override;
    void CreateOSFolders(const char* osPath) override;
    bool FileIsInPAK(const char* relativePath) override;
    void BuildPureList() override;
    bool UpdateGamePakChecksums() override;
    int SetPureServerChecksums(const int32_t pureChecksums[], const int32_t gamePakChecksums[],
                               int32_t missingChecksums[], int32_t* missingGamePakChecksum,
                               int32_t* chosenGamePakChecksum) override;
    void GetPureListChecksums(int32_t checksums[], int osNumber, int32_t gamePakChecksums[]) override;
    void SetRestartChecksums(const int32_t pureChecksums[], int32_t gamePakChecksum) override;
    void ClearPureList() override;
    int GetGamePakOSMask() override;
    int ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) override;
    void FreeFile(void* buffer) override;
    int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) override;
    void RemoveFile(const char* relativePath, const char* basePath) override;
    bool ReplaceFile(const char* relativePath, const void* buffer, int size, const char* basePath) override;
    void RemoveOSFile(const char* osPath) override;
    void SetLoadingAllowed(bool allowed) override { loadingAllowed = allowed; }
    bool IsLoadingAllowed() override { return loadingAllowed; }
    void SetAssetLogName(const char* name) override;
    void WriteAssetLog() override;
    void ClearAssetLog() override;
    const char* GetAssetLogName() override { return assetLogName.Text(); }
    hxFile_Memory* CreateMemoryFile() override;
    hxFile_Permanent* CreatePermanentFile() override;
    hxFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gameFolder) override;
    hxFile* OpenFileWrite(const char* relativePath, const char* basePath, bool textDump) override;
    hxFile* OpenFileAppend(const char* relativePath, bool sync, const char* basePath) override;
    hxFile* OpenFileByMode(const char* relativePath, int mode) override;
    hxFile* OpenExplicitFileRead(const char* osPath) override;
    hxFile* OpenExplicitFileWrite(const char* osPath) override;
    void CloseFile(hxFile* file) override;
    void QueueBackgroundDownload(hxBackgroundDownload* download) override;
    void ResetReadCounter() override { readCounter = 0; }
    int GetReadCounter() override { return readCounter; }
    int AddToReadCounter(int bytes) override {
        readCounter += bytes;
        return bytes;
    }
    void FindDLL(const char* baseName, char* dllPath, bool updateChecksums) override;
    void ClearFolderCache() override;
    int GetPakLengthForChecksum(int32_t checksum, char* relativePath) override;
    int ValidateDownloadPakForChecksum(int32_t checksum, char* relativePath, bool isGamePak) override;
    int GetDownloadPakByName(const char* name, char* osPath, bool* isGamePak) override;
    hxFile* MakeTemporaryFile() override;
    int AddZipFile(const char* path) override;
    int LocateFile(const char* relativePath) override;
    int GetNumMaps() override;
    int FindMapDeclIndex(const char* mapPath) override;
    const hxDict* GetMapDecl(int index) override;
    const hxDict* GetMapDeclByName(const char* mapPath) override;
    void FindMapScreenshot(const char* mapPath, char* buffer, int size) override;
    bool StripImportPath(const char* osPath, hxStr& result, bool stripWorkFolder) override;
    hxFile* OpenImportFileRead(const char* path) override;
    void CopyOSFile(const char* fromOSPath, const char* toOSPath) override;
    void CopyOSFile(hxFile* source, const char* toOSPath) override;
    void WriteDemoPakState(hxFile* file) override;
    int ReadDemoPakState(hxFile* file) override;
    bool StartedWithPakList() override { return startedWithPakList; }
    void ReadGamePakReferences(hxBitMsg& msg) override;
    bool HasGamePakReferences() override { return hasGamePakReferences; }
    void SetLanguageFromPaks() override;
    void ClearAddonChecksums() override { addonChecksums.Clear(); }
    void ForgetReferencedPaks() override;
    // Empties the game-code pak checksums by operating system, which a demo recording collects.
    void ResetGamePakRecords();

    virtual void StartBackgroundDownloadThread();
    virtual hxFile* OpenFileReadSearch(const char* relativePath, int searchFlags, hxPak** foundInPak,
                                       bool allowCopyFiles, const char* gameFolder);

    // ---- search path (folders) ----
    void AddSearchFolders(const char* gameFolder);
    void AddSearchFolder(const char* base, const char* gameFolder);
    // The base path a write goes to: the value of the named variable, else fs_savepath.
    hxStr WriteBase(const char* basePath) const;
    FILE* OpenOSFile(const char* fileName, const char* mode, hxStr* foundName);
    FILE* OpenOSFileFixName(hxStr& fileName, const char* mode);
    int OSFileLength(FILE* stream);
    // Opens the OS file behind the new file object and fills its record; on failure the object
    // is deleted and null returned. Writes start empty; reads and appends take the file's length.
    hxFile_Permanent* AttachOSFile(hxFile_Permanent* file, const char* osPath, const char* mode,
                                   const char* name, int fileMode, bool sync);
    int ListOSFolder(const char* folder, const char* extension, hxList<hxStr>& list);
    // The search path's pak elements and the addon list, by checksum; null when none.
    hxPak* FindPakByChecksum(int32_t checksum) const;
    hxPak* FindAddonPakByChecksum(int32_t checksum) const;

    // ---- paks ----
    hxPak* OpenPak(const char* osPath);
    int PakPurity(hxPak* pak);
    hxFile* OpenPakEntry(hxPak* pak, const hxPakEntry* entry, const char* relativePath);
    void DetectGermanVersion();
    const char* DemoExtension() const { return demoExtension; }

    // ---- reads ----
    bool AllowedFromFolder(const char* relativePath) const;
    int ReadFromJournal(const char* relativePath, hxFile* journalData, void** buffer);
    void CopyOnRead(const hxSearchFolder* folder, const char* relativePath, const hxStr& osPath);
    void RecordAsset(const char* relativePath);
    uint32_t GetFileChecksum(hxFile* file);

    // ---- game-code paks and downloads (their own source file) ----
    hxPak* FindPakWithFileChecksum(const char* relativePath, int32_t checksum, bool markReferenced);
    bool RelativeDownloadPathForPakFile(const char* pakOSPath, char* relativePath);
    bool CheckDownloadablePak(hxPak* pak, bool* isGamePak);

    // ---- addons ----
    hxAddonDefinition* ParseAddonDef(const char* text, int length);
    void ScheduleAddonDependencies(hxPak* pak);

    // ---- listings ----
    int CollectFiles(const char* relativePath, const hxList<hxStr>& extensions, hxList<hxStr>& list,
                     hxHashIndex& hash, bool fullRelativePath, const char* gameFolder);
    int CollectFilesRecursive(const char* relativePath, const hxList<hxStr>& extensions, hxList<hxStr>& list,
                              hxHashIndex& hash, const char* gameFolder);

    // ---- console commands ----
    static void Dir_f(const hxCmdArgs& args);
    static void DirTree_f(const hxCmdArgs& args);
    static void Path_f(const hxCmdArgs& args);
    static void TouchFile_f(const hxCmdArgs& args);
    static void TouchFileList_f(const hxCmdArgs& args);
    static void CompleteDir(const hxCmdArgs& args, void (*callback)(const char* text));
    void PrintSearchPath();

    // ---- settings ----
    static hxCVar fs_debug;
    static hxCVar fs_copyfiles;
    static hxCVar fs_basepath;
    static hxCVar fs_savepath;
    static hxCVar fs_cdpath;
    static hxCVar fs_devpath;
    static hxCVar fs_game;
    static hxCVar fs_game_base;
    static hxCVar fs_caseSensitiveOS;
    static hxCVar fs_searchAddons;
    static hxCVar fs_importpath;
    // All of the above, ending with null.
    static hxCVar* const variables[];

    // ---- state, in the order of the design ----
    hxSearchElement* searchPaths = nullptr;
    int readCounter = 0;
    int loadCount = 0;
    int loadStack = 0;
    hxStr gameFolder;
    hxSearchElement* addonPaks = nullptr;
    hxDict mapDict;
    bool loadingAllowed = false;
    hxStr assetLogName;
    hxStr assetLogBaseName;
    hxList<hxStr> recordedAssets;
    hxBackgroundDownload* backgroundDownloads = nullptr;
    bool backgroundThreadStarted = false;
    hxList<hxPak*> pureList;
    bool loadedFileFromFolder = false;
    hxList<int32_t> restartChecksums;
    hxList<int32_t> addonChecksums;
    int32_t restartGamePakChecksum = 0;
    int32_t gameLibraryChecksum = 0;
    int32_t gamePakChecksum = 0;
    bool startedWithPakList = false;
    int32_t gamePakForOS[FS_MAX_GAME_OS][FS_MAX_GAMEPAK_CHECKSUMS] = {};
    hxDEntry folderCache[FS_FOLDER_CACHE_SIZE];
    int folderCacheIndex = 0;
    int folderCacheCount = 0;
    hxList<hxGamePakReference> gamePakReferences;
    bool hasGamePakReferences = false;
    // The list as last printed: master server 0 sends it with every query, and printing an
    // unchanged list each time floods the console and the log.
    hxStr printedGamePakReferences;
    bool copyFailuresFatal = false;

    char demoExtension[16] = {};
    char osPathBuffer[FS_MAX_OSPATH] = {};
    char relativePathBuffer[FS_MAX_OSPATH] = {};

private:
    // The path in osPathBuffer, or the empty path when it does not fit.
    const char* KeepOSPath(const hxStr& path);
    void BuildSearchPath();
    void ApplyRestartOrder();
    void FreeSearchPath();
    bool FatalIfNoSearchPath(const char* text = "Filesystem call made without initialization\n");
};

extern hxFileSystemLocal fileSystemLocal;
