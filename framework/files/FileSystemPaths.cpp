// The search path's folders, relative and OS paths, OS streams and the folder listing cache.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/FileSystemOS.h"
#include "sys/Sys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

// Each AddSearchFolder call puts its folder at the head of searchPaths, so the order here is the
// reverse of the search order: fs_savepath is searched first and fs_cdpath last. An empty path is
// skipped. When two of them name the same folder, the second call returns early and the folder
// keeps the place the first call gave it.
void hxFileSystemLocal::AddSearchFolders(const char* game) {
    for (const hxCVar* base : {&fs_cdpath, &fs_basepath, &fs_devpath, &fs_savepath}) {
        if (base->StringValue()[0] != '\0') AddSearchFolder(base->StringValue(), game);
    }
}

void hxFileSystemLocal::AddSearchFolder(const char* base, const char* game) {
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        if (e->folder != nullptr && e->folder->basePath == base && e->folder->gameFolder == game) return;
    }

    // An element holds either a folder or a pak, and the search tells them apart by which pointer
    // is set. The folder goes to the head, in front of what earlier calls added.
    hxSearchElement* folderElement = new hxSearchElement;
    folderElement->folder = new hxSearchFolder;
    folderElement->folder->basePath = base;
    folderElement->folder->gameFolder = game;
    folderElement->next = searchPaths;
    searchPaths = folderElement;

    // MakeOSPath returns a pointer into the shared osPathBuffer, which the next call overwrites,
    // so the result is copied into a string before anything else builds a path.
    hxStr folderPath = MakeOSPath(base, game, "");
    hxList<hxStr> names;
    ListOSFolder(folderPath.Text(), ".pk4", names);
    // Sorting without regard to case makes pak priority depend on the names and not on the order
    // in which the system lists them. With pak0.pk4 and pak1.pk4 the loop below leaves the folder,
    // then pak1, then pak0.
    std::sort(names.Ptr(), names.Ptr() + names.Num(),
              [](const hxStr& a, const hxStr& b) { return hxStr::CompareNoCase(a.Text(), b.Text()) < 0; });
    // Each pak goes right after its folder, so the last in name order is searched first.
    for (int i = 0; i < names.Num(); i++) {
        hxStr pakPath = MakeOSPath(base, game, names[i].Text());
        hxPak* pak = OpenPak(pakPath.Text());
        if (pak == nullptr) continue;
        hxSearchElement* pakElement = new hxSearchElement;
        pakElement->pak = pak;
        pakElement->next = folderElement->next;
        folderElement->next = pakElement;
        hxLib::commonService->Printf("Loaded pk4 %s with checksum 0x%x\n", pakPath.Text(),
                                     static_cast<unsigned>(pak->checksum));
    }
}

// Joins the three parts into osPathBuffer, with null taken as an empty part. The pointer stays
// good until the next call. With fs_caseSensitiveOS set, a game or relative folder containing
// capitals is lowered, but the base and the file name keep their case: base "/opt", game "Base"
// and "Maps/Town.map" give "/opt/base/maps/Town.map". With just the developer cvar set, the
// capitals are reported and the path is built unchanged.
const char* hxFileSystemLocal::MakeOSPath(const char* base, const char* game, const char* relativePath) {
    if (base == nullptr) base = "";
    if (game == nullptr) game = "";
    if (relativePath == nullptr) relativePath = "";
    hxCVarSystem* cvars = hxLib::cvarService;
    const bool developer = cvars != nullptr && cvars->GetCVarBool("developer");
    if (fs_caseSensitiveOS.BoolValue() || developer) {
        hxStr testPath = hxStr(game) + "/" + relativePath;
        hxStr fileName;
        // The file name must be taken out before it is removed from testPath. Capitals in the file
        // name alone then don't count, because the HasUpper test below sees folders only.
        testPath.FileNameOf(fileName);
        testPath.RemoveFileName();
        if (hxStr::HasUpper(testPath.Text())) {
            hxLib::commonService->DeveloperPrintf("Non-portable: path contains uppercase characters: %s\n",
                                                  testPath.Text());
            if (fs_caseSensitiveOS.BoolValue()) {
                testPath.ToLower();
                hxStr fixed = base;
                fixed.AppendPath(testPath.Text());
                fixed.AppendPath(fileName.Text());
                fixed.ToForwardSlashes();
                hxLib::commonService->DeveloperPrintf("Fixed up to %s\n", fixed.Text());
                return KeepOSPath(fixed);
            }
        }
    }
    hxStr path = base;
    path.RemoveTrailingChar('/');
    path.RemoveTrailingChar('\\');
    path.AppendPath(game);
    path.AppendPath(relativePath);
    path.ToForwardSlashes();
    return KeepOSPath(path);
}

// A path cut to the buffer would name another file: one too long names none.
const char* hxFileSystemLocal::KeepOSPath(const hxStr& path) {
    // The comparison is strict to leave room for the terminating zero: a path of
    // sizeof(osPathBuffer) - 1 characters is the longest that fits.
    const bool fits = path.Length() < static_cast<int32_t>(sizeof(osPathBuffer));
    hxStr::Copynz(osPathBuffer, fits ? path.Text() : "", sizeof(osPathBuffer));
    return osPathBuffer;
}

// basePath is the name of a cvar such as "fs_savepath", not a path. A null name, a missing cvar
// system or an empty value all fall back to fs_savepath.
hxStr hxFileSystemLocal::WriteBase(const char* basePath) const {
    hxCVarSystem* cvars = hxLib::cvarService;
    const char* value = (basePath != nullptr && cvars != nullptr) ? cvars->GetCVarString(basePath) : "";
    if (value == nullptr || value[0] == '\0') value = fs_savepath.StringValue();
    return hxStr(value);
}

const char* hxFileSystemLocal::RelativePathToOSPath(const char* relativePath, const char* basePath) {
    const hxStr base = WriteBase(basePath);
    return MakeOSPath(base.Text(), gameFolder.Text(), relativePath);
}

// Finds the game folder in an OS path and returns what follows the next separator:
// "/x/zvbase/maps/a.map" becomes "maps/a.map". A path without the marker gives an empty string,
// not null. The result lives in relativePathBuffer until the next call; that is a different buffer
// from MakeOSPath's, so a MakeOSPath result can be passed straight in.
const char* hxFileSystemLocal::OSPathToRelativePath(const char* osPath) {
    if (osPath == nullptr) osPath = "";
    const char* marker = std::strstr(osPath, "zvbase");
    bool quiet = false;
    hxStr lower = osPath;
    lower.ToLower();
    // The lowered copy serves just for this test. The result is cut from osPath itself, so its
    // spelling survives: "w:/vexa/base/maps/a.map" becomes "maps/a.map".
    if ((lower.FindText("//") >= 0 || lower.FindText("w:") >= 0) && lower.FindText("/vexa/base/") >= 0) {
        marker = std::strstr(osPath, "base");
        quiet = true;
    }
    if (marker != nullptr) {
        const char* separator = std::strchr(marker, '/');
        if (separator == nullptr) separator = std::strchr(marker, '\\');
        if (separator != nullptr) {
            hxStr::Copynz(relativePathBuffer, separator + 1, sizeof(relativePathBuffer));
            if (fs_debug.IntegerValue() > 1) {
                hxLib::commonService->Printf("hxFileSystem::OSPathToRelativePath: %s becomes %s\n", osPath,
                                             relativePathBuffer);
            }
            return relativePathBuffer;
        }
    }
    hxCVarSystem* cvars = hxLib::cvarService;
    if (!quiet && cvars != nullptr && cvars->GetCVarBool("developer")) {
        hxLib::commonService->DeveloperWarning("hxFileSystem::OSPathToRelativePath failed on %s", osPath);
    }
    relativePathBuffer[0] = '\0';
    return relativePathBuffer;
}

// Creates the folders above a file, outermost first, by ending the string at each slash in turn.
// For "/a/b/c.txt" it makes "/a" and then "/a/b"; starting at index 1 passes over the root, and
// the part after the last slash is left alone. Only '/' separates folders here, so the path should
// come from MakeOSPath, which converts backslashes.
void hxFileSystemLocal::CreateOSFolders(const char* osPath) {
    if (osPath == nullptr || std::strstr(osPath, "..") != nullptr || std::strstr(osPath, "::") != nullptr) return;
    hxStr path = osPath;
    for (int i = 1; i < path.Length(); i++) {
        if (path[i] != '/') continue;
        path[i] = '\0';
        FS_OSMakeFolder(path.Text());
        path[i] = '/';
    }
}

namespace {

// Only a regular file is read: opening a FIFO would wait for a writer, a device could
// block or never end, and a folder opens like a file on POSIX systems.
bool ReadsOnly(const char* mode) { return std::strpbrk(mode, "wa+") == nullptr; }

FILE* OpenStream(const char* fileName, const char* mode) {
    struct stat info;
    if (mode != nullptr && ReadsOnly(mode) && (stat(fileName, &info) != 0 || !S_ISREG(info.st_mode))) return nullptr;
    FILE* stream = hxLib::systemService->FileOpen(fileName, mode);
    // This second test looks at the opened stream itself. It covers the writing modes, which skip
    // the test above because their file may not exist yet, and a name that changed between stat
    // and open.
    if (stream != nullptr && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
        hxLib::systemService->FileClose(stream);
        return nullptr;
    }
    return stream;
}

}  // namespace

// Tries the exact name first, then, with fs_caseSensitiveOS set, looks through the folder for a
// name that differs only in case. The folder part is used as spelled. A caller must judge success
// by the stream, since foundName can be filled even when the open failed.
FILE* hxFileSystemLocal::OpenOSFile(const char* fileName, const char* mode, hxStr* foundName) {
    FILE* stream = OpenStream(fileName, mode);
    if (stream != nullptr || !fs_caseSensitiveOS.BoolValue()) {
        if (foundName != nullptr) hxStr(fileName).FileNameOf(*foundName);
        return stream;
    }
    hxStr folder = fileName;
    folder.RemoveFileName();
    folder.RemoveTrailingChar('/');
    hxList<hxStr> names;
    if (ListOSFolder(folder.Text(), "", names) == -1) return nullptr;
    for (int i = 0; i < names.Num(); i++) {
        hxStr candidate = folder + "/" + names[i];
        // Several names in one folder can match, such as "A.cfg" and "a.cfg", so a candidate that
        // won't open doesn't end the loop.
        if (candidate.CompareNoCase(fileName) != 0) continue;
        stream = OpenStream(candidate.Text(), mode);
        if (stream != nullptr) {
            if (foundName != nullptr) *foundName = names[i];
            if (fs_debug.IntegerValue()) {
                hxLib::commonService->Printf("hxFileSystemLocal::OpenFileRead: changed %s to %s\n", fileName,
                                             candidate.Text());
            }
            return stream;
        }
        hxLib::commonService->DeveloperWarning(
            "hxFileSystemLocal::OpenFileRead: fs_caseSensitiveOS 1 could not open %s", candidate.Text());
    }
    return nullptr;
}

// fileName is changed only on success, when its last part takes the spelling found on disk.
FILE* hxFileSystemLocal::OpenOSFileFixName(hxStr& fileName, const char* mode) {
    hxStr found;
    FILE* stream = OpenOSFile(fileName.Text(), mode, &found);
    if (stream != nullptr) {
        fileName.RemoveFileName();
        fileName.AppendPath(found.Text());
    }
    return stream;
}

// Measures by seeking to the end and then restores the position, so it can be called on a stream
// already in use. It returns -1 if the position can't be read or the seek fails.
int hxFileSystemLocal::OSFileLength(FILE* stream) {
    hxSys* sys = hxLib::systemService;
    const int position = sys->FileTell(stream);
    if (position < 0 || sys->FileSeek(stream, 0, SYS_SEEK_END) != 0) return -1;
    const int end = sys->FileTell(stream);
    sys->FileSeek(stream, position, SYS_SEEK_SET);
    return end;
}

// Listings are cached only with fs_caseSensitiveOS set, when OpenOSFile lists a folder after each
// failed open. A cached listing is a snapshot: later changes on disk show after ClearFolderCache
// or once the slot has been reused.
int hxFileSystemLocal::ListOSFolder(const char* folder, const char* extension, hxList<hxStr>& list) {
    if (extension == nullptr) extension = "";
    if (!fs_caseSensitiveOS.BoolValue()) return FS_OSListFolder(folder, extension, list);

    for (int n = 0; n < folderCacheCount; n++) {
        // Walks the ring from the newest entry back. With a size of 4 and folderCacheIndex 1, the
        // slots tried are 0, 3, 2 and 1. Adding the size keeps the left side of % from going
        // negative.
        const int slot = (folderCacheIndex - 1 - n + FS_FOLDER_CACHE_SIZE) % FS_FOLDER_CACHE_SIZE;
        const hxDEntry& cached = folderCache[slot];
        if (cached.folder.CompareNoCase(folder) == 0 && cached.extension.CompareNoCase(extension) == 0) {
            list = cached;
            return list.Num();
        }
    }
    const int count = FS_OSListFolder(folder, extension, list);
    // A failed listing is not cached, so a folder created later is found on the next call. An
    // empty one is cached like any other.
    if (count == -1) return -1;
    hxDEntry& slot = folderCache[folderCacheIndex];
    // The cast assigns the list part of the entry alone; the folder and extension that form its
    // lookup key are set separately below.
    static_cast<hxList<hxStr>&>(slot) = list;
    slot.folder = folder;
    slot.extension = extension;
    folderCacheIndex = (folderCacheIndex + 1) % FS_FOLDER_CACHE_SIZE;
    if (folderCacheCount < FS_FOLDER_CACHE_SIZE) folderCacheCount++;
    return count;
}

void hxFileSystemLocal::ClearFolderCache() {
    for (hxDEntry& entry : folderCache) {
        entry.Clear();
        entry.folder = "";
        entry.extension = "";
    }
    folderCacheIndex = 0;
    folderCacheCount = 0;
}

// Returns the first match in search order, or null. Paks on the addon list are not covered;
// callers that accept those ask FindAddonPakByChecksum next.
hxPak* hxFileSystemLocal::FindPakByChecksum(int32_t checksum) const {
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        if (e->pak != nullptr && e->pak->checksum == checksum) return e->pak;
    }
    return nullptr;
}

hxPak* hxFileSystemLocal::FindAddonPakByChecksum(int32_t checksum) const {
    for (hxSearchElement* e = addonPaks; e != nullptr; e = e->next) {
        if (e->pak != nullptr && e->pak->checksum == checksum) return e->pak;
    }
    return nullptr;
}
