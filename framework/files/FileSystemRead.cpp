// Reads through the search path: opening files from folders and paks, whole-file reads, the
// pure-list limits on folder files, copy-on-read and the asset record.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/EventLoop.h"
#include "framework/files/PathValidator.h"
#include "framework/files/Unzip.h"
#include "framework/session/Session.h"
#include "framework/Tools.h"
#include "sys/Sys.h"

#include <climits>
#include <cstring>

namespace {

// The caller passes the length so that AllowedFromFolder measures the path once for its many
// tests. The comparison is case-sensitive, and a name equal to the suffix also matches.
bool EndsWith(const char* name, size_t length, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return length >= n && std::strcmp(name + length - n, suffix) == 0;
}

bool StartsWith(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Decides which files may come from a folder instead of a pak. In pure mode OpenFileReadSearch
// refuses the others; outside it they load, but set loadedFileFromFolder and so cost a restart
// when a pure server is joined. Matching is case-sensitive, so "a.CFG" is not accepted.
bool hxFileSystemLocal::AllowedFromFolder(const char* path) const {
    const size_t length = std::strlen(path);
    if (EndsWith(path, length, ".cfg") || EndsWith(path, length, ".dat") || EndsWith(path, length, ".dll") ||
        EndsWith(path, length, ".so")) {
        return true;
    }
    // These two need a name before the extension: "x.dylib" passes and ".dylib" alone does not.
    if ((length > std::strlen(".dylib") && EndsWith(path, length, ".dylib")) ||
        (length > std::strlen(".scriptcfg") && EndsWith(path, length, ".scriptcfg"))) {
        return true;
    }
    // An empty suffix ends every name, so without the first test an unset demoExtension would let
    // every non-empty path through.
    if (demoExtension[0] != '\0' && length > std::strlen(demoExtension) && EndsWith(path, length, demoExtension)) {
        return true;
    }
    // Here the extension alone is not enough: a .tga or .txt file passes only under its listed
    // prefix, which keeps ordinary game images bound to the paks.
    if (StartsWith(path, "savegames") &&
        (EndsWith(path, length, ".tga") || EndsWith(path, length, ".txt") || EndsWith(path, length, ".save"))) {
        return true;
    }
    if (StartsWith(path, "screenshots") && (EndsWith(path, length, ".tga") || EndsWith(path, length, ".jpg"))) {
        return true;
    }
    if (StartsWith(path, "maps/game") && EndsWith(path, length, ".tga")) return true;
    if (StartsWith(path, "textures/splash/addon") && EndsWith(path, length, ".tga")) return true;
    return false;
}

// Walks searchPaths from the head and returns the first hit, so the order set up by
// AddSearchFolder decides which copy wins. The caller receives a new hxFile and must hand it to
// CloseFile. Null means not found, a refused path or an entry that can't be opened. foundInPak
// stays null for a file that came from a folder.
hxFile* hxFileSystemLocal::OpenFileReadSearch(const char* relativePath, int searchFlags, hxPak** foundInPak,
                                              bool allowCopyFiles, const char* onlyGameFolder) {
    hxCommon* common = hxLib::commonService;
    if (FatalIfNoSearchPath()) return nullptr;
    if (relativePath == nullptr) {
        common->FatalError("hxFileSystemLocal::OpenFileRead: NULL 'relativePath' parameter passed\n");
        return nullptr;
    }
    if (foundInPak != nullptr) *foundInPak = nullptr;
    // Once a map is up, a file that its load did not read stalls the frame that asks for it.
    if (session != nullptr && session->IsMapSpawned() && !loadingAllowed &&
        (editorTools == nullptr || editorTools->IsToolActive(-1) == 0)) {
        common->Warning("Loading non pre-cached file %s", relativePath);
    }

    // One leading separator is dropped, so "/maps/a.map" and "maps/a.map" name the same file. This
    // must come before the checks, which are meant for the relative form.
    if (relativePath[0] == '/' || relativePath[0] == '\\') relativePath++;
    if (relativePath[0] == '\0' || std::strstr(relativePath, "..") != nullptr ||
        std::strstr(relativePath, "::") != nullptr || !hxIsSafeRelativePath(relativePath)) {
        return nullptr;
    }

    int hash;
    uint32_t key;
    // Hash and key are computed once for the whole walk. The hash selects a bucket in each pak,
    // and an empty bucket rules that pak out without a lookup.
    FS_HashPathAndKey(relativePath, hash, key);
    const bool pure = pureList.Num() > 0;
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        if (e->folder != nullptr && (searchFlags & SEARCH_FOLDERS)) {
            if (pure && !AllowedFromFolder(relativePath)) continue;
            // onlyGameFolder narrows the folders alone; paks are searched whatever game folder
            // they came from.
            if (onlyGameFolder != nullptr && onlyGameFolder[0] != '\0' && e->folder->gameFolder != onlyGameFolder) {
                continue;
            }
            // A copy is needed here: OpenOSFileFixName may correct the string to the spelling on
            // disk, and CopyOnRead calls MakeOSPath again, which overwrites the shared buffer.
            hxStr osPath = MakeOSPath(e->folder->basePath.Text(), e->folder->gameFolder.Text(), relativePath);
            FILE* stream = OpenOSFileFixName(osPath, "rb");
            if (stream == nullptr) continue;
            hxFile_Permanent* file = new hxFile_Permanent;
            file->handle = stream;
            file->name = relativePath;
            file->fullPath = osPath;
            file->mode = FS_READ;
            file->fileSize = OSFileLength(stream);
            if (fs_debug.IntegerValue()) {
                common->Printf("hxFileSystem::OpenFileRead: %s size %d (found in '%s/%s')\n", relativePath,
                               file->fileSize, e->folder->basePath.Text(), e->folder->gameFolder.Text());
            }
            // In pure mode a restricted path never gets this far, so this marks reads made without
            // a pure list. The flag is set once and makes SetPureServerChecksums ask for a
            // restart. If restart checksums are already waiting, the restart was meant to prevent
            // such a read, hence the fatal error.
            if (!loadedFileFromFolder && !AllowedFromFolder(relativePath)) {
                if (restartChecksums.Num() > 0) {
                    common->FatalError(
                        "'%s' loaded from directory: Failed to restart with pure mode restrictions for server connect",
                        relativePath);
                }
                common->DeveloperPrintf(
                    "filesystem: switching to pure mode will require a restart. '%s' loaded from directory.\n",
                    relativePath);
                loadedFileFromFolder = true;
            }
            if (allowCopyFiles && fs_copyfiles.IntegerValue() != 0) CopyOnRead(e->folder, relativePath, osPath);
            RecordAsset(relativePath);
            return file;
        }
        if (e->pak != nullptr && (searchFlags & SEARCH_PAKS) && e->pak->buckets[hash] != nullptr) {
            hxPak* pak = e->pak;
            // In pure mode a pak outside pureList is passed over, as though it were not there,
            // unless it is exempt. A copy of the file further down the path can still be found.
            if (pure && PakPurity(pak) != PURITY_EXEMPT && pureList.FindIndex(pak) < 0) continue;
            if (searchFlags & SEARCH_CODE_PAKS_ONLY) {
                // Whether a pak holds "binary.conf" is looked up the first time a code search
                // reaches it and then remembered in codeFlag.
                if (pak->codeFlag == PAK_CODE_UNKNOWN) {
                    pak->codeFlag = pak->Find("binary.conf", FS_HashPath("binary.conf")) != nullptr ? PAK_CODE_YES
                                                                                                 : PAK_CODE_NO;
                }
                if (pak->codeFlag == PAK_CODE_NO) continue;
            }
            const hxPakEntry* entry = pak->Find(relativePath, hash, key);
            if (entry == nullptr) continue;
            hxFile* file = OpenPakEntry(pak, entry, relativePath);
            // A damaged entry ends the search instead of falling through to an older copy further
            // down, which would hide the problem behind different content.
            if (file == nullptr) return nullptr;
            if (foundInPak != nullptr) *foundInPak = pak;
            // The flag is what brings a PURITY_IF_REFERENCED pak into BuildPureList.
            // SEARCH_NO_REFERENCE lets a caller read without that effect.
            if (!pak->referenced && !(searchFlags & SEARCH_NO_REFERENCE)) {
                if (fs_debug.IntegerValue()) {
                    common->Printf("hxFileSystem::OpenFileRead: %s -> adding %s to referenced paks\n", relativePath,
                                   pak->osPath.Text());
                }
                pak->referenced = true;
            }
            if (fs_debug.IntegerValue()) {
                common->Printf("hxFileSystem::OpenFileRead: %s (found in '%s')\n", relativePath, pak->osPath.Text());
            }
            RecordAsset(relativePath);
            return file;
        }
    }

    // Addon paks come last and only on request. A hit here is not checked against pureList, does
    // not mark the pak as referenced and is not recorded as an asset.
    if (searchFlags & SEARCH_ADDON_PAKS) {
        for (hxSearchElement* e = addonPaks; e != nullptr; e = e->next) {
            if (e->pak == nullptr || e->pak->buckets[hash] == nullptr) continue;
            const hxPakEntry* entry = e->pak->Find(relativePath, hash, key);
            if (entry == nullptr) continue;
            hxFile* file = OpenPakEntry(e->pak, entry, relativePath);
            if (file == nullptr) return nullptr;
            if (foundInPak != nullptr) *foundInPak = e->pak;
            if (fs_debug.IntegerValue()) {
                common->Printf("hxFileSystem::OpenFileRead: %s (found in addon pk4 '%s')\n", relativePath,
                               e->pak->osPath.Text());
            }
            return file;
        }
    }

    if (fs_debug.IntegerValue()) common->Printf("Can't find %s\n", relativePath);
    return nullptr;
}

// Copies a file just found in a folder into the same game folder under fs_savepath, depending on
// fs_copyfiles. The target takes its file name from osPath, so the copy has the spelling found on
// disk and not the one requested.
void hxFileSystemLocal::CopyOnRead(const hxSearchFolder* folder, const char* relativePath, const hxStr& osPath) {
    hxStr target = MakeOSPath(fs_savepath.StringValue(), folder->gameFolder.Text(), relativePath);
    hxStr fileName;
    osPath.FileNameOf(fileName);
    target.RemoveFileName();
    target = target + "/" + fileName;

    const hxStr& base = folder->basePath;
    const bool fromCD = base == fs_cdpath.StringValue();
    const bool fromSave = base == fs_savepath.StringValue();
    const bool fromBase = base == fs_basepath.StringValue();
    switch (fs_copyfiles.IntegerValue()) {
        case 1:
            if (fromCD) CopyOSFile(osPath.Text(), target.Text());
            break;
        case 2:
            if (fromCD) {
                CopyOSFile(osPath.Text(), target.Text());
            } else if (fromSave || fromBase) {
                // For a file found in the save or base folder, mode 2 refreshes an existing save
                // copy from the CD path when the CD file is newer: stamps 200 and 100 copy, equal
                // stamps don't. If either file is absent, nothing is written.
                hxStr cdPath = MakeOSPath(fs_cdpath.StringValue(), folder->gameFolder.Text(), relativePath);
                FILE* cd = OpenOSFile(cdPath.Text(), "r", nullptr);
                if (cd == nullptr) break;
                FILE* copy = OpenOSFile(target.Text(), "r", nullptr);
                if (copy != nullptr) {
                    const uint32_t cdTime = hxLib::systemService->FileTimeStamp(cd);
                    const uint32_t copyTime = hxLib::systemService->FileTimeStamp(copy);
                    // Both streams were opened just to read their time stamps and are closed
                    // before CopyOSFile works on the same two paths.
                    hxLib::systemService->FileClose(copy);
                    hxLib::systemService->FileClose(cd);
                    if (cdTime > copyTime) CopyOSFile(cdPath.Text(), target.Text());
                } else {
                    hxLib::systemService->FileClose(cd);
                }
            }
            break;
        case 3:
            if (fromCD || fromBase) CopyOSFile(osPath.Text(), target.Text());
            break;
        case 4:
            // The second test matters when fs_cdpath and fs_basepath are the same folder: mode 4
            // then copies nothing, while modes 1 and 3 do.
            if (fromCD && !fromBase) CopyOSFile(osPath.Text(), target.Text());
            break;
        default: break;
    }
}

// Keeps a list of the files read, in order of first use, while both build cvars are set. The scan
// leaves out repeats, so a file opened ten times appears once.
void hxFileSystemLocal::RecordAsset(const char* relativePath) {
    hxCVarSystem* cvars = hxLib::cvarService;
    if (cvars == nullptr || !cvars->GetCVarBool("com_makingBuild") || !cvars->GetCVarBool("com_Bundler")) return;
    for (int i = 0; i < recordedAssets.Num(); i++) {
        if (recordedAssets[i] == relativePath) return;
    }
    recordedAssets.Append(relativePath);
}

// Each opened file gets an archive handle of its own, with its own read position. On success the
// handle passes to the hxFile_InZip; on failure it is closed here, as no file owns it yet.
hxFile* hxFileSystemLocal::OpenPakEntry(hxPak* pak, const hxPakEntry* entry, const char* relativePath) {
    hxZipArchive* z = hxZipReopen(pak->osPath.Text(), pak->archive);
    if (z == nullptr) {
        hxLib::commonService->FatalError("Couldn't reopen %s", pak->osPath.Text());
        return nullptr;
    }
    // The stored directory offset leads straight to the entry, with no search by name through the
    // archive.
    hxZipSetCurrentDirectoryPosition(z, entry->directoryOffset);
    // Lengths are ints: an entry claiming more than that is not handed out.
    if (!z->currentEntryValid || z->currentInfo.uncompressedSize > static_cast<uint32_t>(INT_MAX) ||
        hxZipOpenCurrentEntry(z) != ZIP_OK) {
        hxZipClose(z);
        return nullptr;
    }
    hxFile_InZip* file = new hxFile_InZip;
    file->name = relativePath;
    file->fullPath = pak->osPath + "/" + relativePath;
    file->zipFilePos = entry->directoryOffset;
    file->fileSize = static_cast<int>(z->currentInfo.uncompressedSize);
    file->z = z;
    return file;
}

hxFile* hxFileSystemLocal::OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* onlyGameFolder) {
    return OpenFileReadSearch(relativePath, SEARCH_FOLDERS | SEARCH_PAKS, nullptr, allowCopyFiles, onlyGameFolder);
}

hxFile* hxFileSystemLocal::OpenFileByMode(const char* relativePath, int mode) {
    switch (mode) {
        case 0: return OpenFileRead(relativePath, true, nullptr);
        case 1: return OpenFileWrite(relativePath, "fs_savepath", false);
        case 2: return OpenFileAppend(relativePath, true, "fs_basepath");
        default:
            hxLib::commonService->FatalError("hxFileSystemLocal::OpenFileByMode: bad mode");
            return nullptr;
    }
}

// The object is deleted, so the pointer must not be used afterwards. A null pointer does nothing.
void hxFileSystemLocal::CloseFile(hxFile* file) { delete file; }

// Returns the length, or -1 on failure with *buffer left null. The data gets one extra zero byte
// that isn't counted, so text can be used as a string: a 10-byte file takes 11 bytes and returns
// 10. With no buffer it only reports the length. The caller gives the memory back through
// FreeFile.
int hxFileSystemLocal::ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) {
    hxCommon* common = hxLib::commonService;
    if (FatalIfNoSearchPath()) return -1;
    if (relativePath == nullptr || relativePath[0] == '\0') {
        common->FatalError("hxFileSystemLocal::ReadFile with empty name\n");
        return -1;
    }
    // This value stays in place when the file isn't found, and also when the data comes from the
    // journal, which supplies no time stamp.
    if (timestamp != nullptr) *timestamp = 0xFFFFFFFFu;
    if (buffer != nullptr) *buffer = nullptr;

    // Configuration files come from the journal while it plays back, and go into it while it
    // records. Only reads with a buffer are recorded, so only those are played back.
    const char* cfg = std::strstr(relativePath, ".cfg");
    // The first ".cfg" must also end the name: "a.cfg" counts as configuration and "a.cfg.bak"
    // does not.
    const bool isConfig = cfg != nullptr && cfg[4] == '\0';
    hxFile* journalData = isConfig ? eventLoop.JournalDataFile() : nullptr;
    const int journalLevel = journalData != nullptr ? eventLoop.JournalLevel() : 0;
    if (journalLevel == 2 && buffer != nullptr) return ReadFromJournal(relativePath, journalData, buffer);

    // Asking for the length alone does not trigger copy-on-read, since allowCopyFiles follows the
    // presence of a buffer.
    hxFile* file = OpenFileRead(relativePath, buffer != nullptr, nullptr);
    if (file == nullptr) return -1;
    const int length = file->Length();
    if (timestamp != nullptr) *timestamp = file->Timestamp();
    if (buffer == nullptr) {
        CloseFile(file);
        return length;
    }
    // The length comes from a header an archive may lie in: a short read is a missing file.
    if (length < 0) {
        CloseFile(file);
        return -1;
    }
    char* data = static_cast<char*>(MemoryAlloc(static_cast<size_t>(length) + 1, 0));
    if (data == nullptr) {
        CloseFile(file);
        return -1;
    }
    const int read = length > 0 ? file->Read(data, length) : 0;
    CloseFile(file);
    if (read != length) {
        MemoryFree(data);
        return -1;
    }
    data[length] = '\0';
    // Counted only once the read has fully succeeded. loadStack is the number of buffers handed
    // out and not yet freed, which FreeFile lowers again.
    loadCount++;
    loadStack++;
    *buffer = data;
    if (journalLevel == 1) {
        common->DeveloperPrintf("Writing %s to journal file.\n", relativePath);
        // The length goes before the bytes because ReadFromJournal reads them in that order; the
        // two must change together.
        journalData->WriteInt(length);
        journalData->Write(data, length);
        journalData->Flush();
    }
    return length;
}

// Takes the next record, an int32 length followed by its bytes. A record carries no file name, so
// playback must ask for configuration files in the order they were recorded. The counters are
// raised at the start, and each failure path lowers loadStack again because no buffer is handed
// out.
int hxFileSystemLocal::ReadFromJournal(const char* relativePath, hxFile* journalData, void** buffer) {
    hxCommon* common = hxLib::commonService;
    loadCount++;
    loadStack++;
    common->DeveloperPrintf("Loading %s from journal file.\n", relativePath);
    int32_t length = 0;
    // A length that can't be read in full, as at the end of the journal, counts as a missing file
    // and is not fatal, unlike a record whose data is cut short.
    if (journalData->ReadInt(length) != static_cast<int>(sizeof(length))) {
        loadStack--;
        return -1;
    }
    // The recorded length is checked against what the journal still holds before allocating.
    const int64_t left = static_cast<int64_t>(journalData->Length()) - journalData->Tell();
    char* data = nullptr;
    // A length of 500 with 120 bytes left allocates nothing, so data stays null and the test below
    // reports the failure. Zero is valid and yields a buffer holding just the terminator.
    if (length >= 0 && length <= left) data = static_cast<char*>(MemoryAlloc(static_cast<size_t>(length) + 1, 0));
    if (data == nullptr || journalData->Read(data, length) != length) {
        if (data != nullptr) MemoryFree(data);
        loadStack--;
        common->FatalError("Read from journalDataFile failed");
        return -1;
    }
    data[length] = '\0';
    *buffer = data;
    return length;
}

// Takes buffers from ReadFile, each exactly once, so that loadStack stays equal to the number
// still in use.
void hxFileSystemLocal::FreeFile(void* buffer) {
    if (FatalIfNoSearchPath()) return;
    if (buffer == nullptr) {
        hxLib::commonService->FatalError("hxFileSystemLocal::FreeFile( NULL )");
        return;
    }
    loadStack--;
    MemoryFree(buffer);
}

// Applies the same pure rule as OpenFileReadSearch but opens nothing and does not mark the pak as
// referenced, so asking has no effect on a later BuildPureList. Addon paks are not looked at.
bool hxFileSystemLocal::FileIsInPAK(const char* relativePath) {
    if (FatalIfNoSearchPath()) return false;
    if (relativePath == nullptr) {
        hxLib::commonService->FatalError("hxFileSystemLocal::FileIsInPAK: NULL 'relativePath' parameter passed\n");
        return false;
    }
    if (relativePath[0] == '/' || relativePath[0] == '\\') relativePath++;
    if (std::strstr(relativePath, "..") != nullptr || std::strstr(relativePath, "::") != nullptr) return false;
    const int hash = FS_HashPath(relativePath);
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        hxPak* pak = e->pak;
        if (pak == nullptr || pak->buckets[hash] == nullptr) continue;
        if (pureList.Num() > 0 && PakPurity(pak) != PURITY_EXEMPT && pureList.FindIndex(pak) < 0) continue;
        if (pak->Find(relativePath, hash) != nullptr) return true;
    }
    return false;
}

// Reads the whole file into memory and moves its position: afterwards it stands at the end, or at
// the start if the file is empty. A caller that wants to read on must seek first.
uint32_t hxFileSystemLocal::GetFileChecksum(hxFile* file) {
    file->Seek(0, FS_SEEK_END);
    const int length = file->Tell();
    file->Seek(0, FS_SEEK_SET);
    // An empty file, or one whose length can't be told, gets the checksum of zero bytes without an
    // allocation.
    if (length <= 0) return BlockChecksumMD4("", 0);
    char* data = static_cast<char*>(MemoryAlloc(static_cast<size_t>(length), 0));
    if (file->Read(data, length) != length) {
        MemoryFree(data);
        hxLib::commonService->FatalError("Short read in hxFileSystemLocal::GetFileChecksum()\n");
        return 0;
    }
    const uint32_t checksum = BlockChecksumMD4(data, static_cast<uint32_t>(length));
    MemoryFree(data);
    return checksum;
}
