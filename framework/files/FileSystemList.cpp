// Listings over every folder and pak of the search path, merged without duplicates, and the
// mod folders under the base path.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/PathValidator.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds file listings by walking the search path and gathering names from OS folders and pak
// entries into one list. ListFiles and ListFilesRecursive check their arguments, split the
// extensions and hand an empty list and its hash index to the collectors, which add to both. The
// index stores positions in the list, so sorting has to wait until collecting is done.
// ListModFolders works apart from this, reading the base path directly. The results are allocated
// here and go back through the matching Free method.
void SplitExtensions(const char* text, hxList<hxStr>& extensions) {
    extensions.Clear();
    hxStr piece;
    for (const char* c = text;; c++) {
        if (*c == '|' || *c == '\0') {
            extensions.Append(piece);
            piece = "";
            if (*c == '\0') break;
        } else {
            piece.AppendChar(*c);
        }
    }
}

// Weights each character by its position, so the same letters in another order usually give
// another key: "ab" is 119 * 97 + 120 * 98 = 23303. The signed char cast gives one result whether
// or not plain char is signed, and the unsigned sum wraps without undefined behaviour.
int NameKey(const char* name) {
    uint32_t key = 0;
    for (int i = 0; name[i] != '\0'; i++) {
        key += static_cast<uint32_t>((i + 119) * static_cast<int32_t>(static_cast<signed char>(name[i])));
    }
    return static_cast<int>(key);
}

// Returns the position of the name, whether it was found or added. The first spelling stays, so a
// folder or pak earlier in the search path decides how a name is shown.
int AddUniqueName(const char* name, hxList<hxStr>& list, hxHashIndex& hash) {
    const int key = NameKey(name);
    for (int i = hash.First(key); i != -1; i = hash.Next(i)) {
        if (list[i].CompareNoCase(name) == 0) return i;
    }
    const int index = list.Append(name);
    hash.Add(key, index);
    return index;
}

void SortPaths(hxList<hxStr>& list) {
    std::sort(list.Ptr(), list.Ptr() + list.Num(),
              [](const hxStr& a, const hxStr& b) { return hxStr::ComparePaths(a.Text(), b.Text()) < 0; });
}

// The length test keeps the pointer from moving in front of the name. For notes.TXT and .txt the
// comparison starts at 9 - 4 = 5. An empty suffix matches any name.
bool EndsWithNoCase(const char* name, size_t length, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return length >= n && hxStr::CompareNoCase(name + length - n, suffix) == 0;
}

}  // namespace

int hxFileSystemLocal::CollectFiles(const char* relativePath, const hxList<hxStr>& extensions, hxList<hxStr>& list,
                                    hxHashIndex& hash, bool fullRelativePath, const char* onlyGameFolder) {
    if (FatalIfNoSearchPath()) return 0;
    if (extensions.Num() == 0 || relativePath == nullptr) return 0;
    // Counts the separator too: "maps" gives 5, the offset at which the rest of maps/a.map begins.
    // The root gives 0.
    const int pathLength = relativePath[0] != '\0' ? static_cast<int>(std::strlen(relativePath)) + 1 : 0;
    const hxStr prefix = relativePath[0] != '\0' ? hxStr(relativePath) + "/" : hxStr("");
    hxList<hxStr> names;
    hxStr shown;

    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        if (e->folder != nullptr) {
            // This filter applies to folders; paks are listed whatever it says.
            if (onlyGameFolder != nullptr && onlyGameFolder[0] != '\0' && e->folder->gameFolder != onlyGameFolder) {
                continue;
            }
            const hxStr folder = MakeOSPath(e->folder->basePath.Text(), e->folder->gameFolder.Text(), relativePath);
            for (int x = 0; x < extensions.Num(); x++) {
                if (ListOSFolder(folder.Text(), extensions[x].Text(), names) <= 0) continue;
                for (int n = 0; n < names.Num(); n++) {
                    // A folder listing includes these two, and following them would lead the
                    // recursive walk back into itself or out of the folder.
                    if (extensions[x] == "/" && (names[n] == "." || names[n] == "..")) continue;
                    shown = fullRelativePath ? prefix + names[n] : names[n];
                    AddUniqueName(shown.Text(), list, hash);
                }
            }
            continue;
        }
        hxPak* pak = e->pak;
        if (pak == nullptr) continue;
        // With a pure list in force, a pak outside it is left out unless it is exempt. Loose
        // folders are still listed.
        if (pureList.Num() > 0 && PakPurity(pak) != PURITY_EXEMPT && pureList.FindIndex(pak) < 0) continue;
        for (int i = 0; i < pak->entryCount; i++) {
            const hxStr& name = pak->entries[i].name;
            if (name.Length() == 0) continue;
            if (pathLength > 0) {
                // Also drops the entry for the folder itself, such as maps/ when "maps" is listed.
                if (name.Length() <= pathLength) continue;
                if (hxStr::CompareNoCaseLimited(name.Text(), relativePath, pathLength - 1) != 0 ||
                    name[pathLength - 1] != '/') {
                    continue;
                }
            }
            const char* rest = name.Text() + pathLength;
            const size_t restLength = std::strlen(rest);
            const char* slash = std::strchr(rest, '/');
            // Only direct children are kept. Under maps, x/a.map has a slash in the middle and is
            // skipped, while x/ has it at the end and is a folder.
            if (slash != nullptr && slash != rest + restLength - 1) continue;
            bool matches = false;
            for (int x = 0; x < extensions.Num() && !matches; x++) {
                matches = EndsWithNoCase(rest, restLength, extensions[x].Text());
            }
            if (!matches) continue;
            hxStr part = rest;
            // Removes the slash from a pak's folder entry, so it merges with the same folder found
            // on disk.
            part.RemoveTrailingChar('/');
            shown = fullRelativePath ? prefix + part : part;
            AddUniqueName(shown.Text(), list, hash);
        }
    }
    // Counts the whole list, including names that earlier calls added to it.
    return list.Num();
}

int hxFileSystemLocal::CollectFilesRecursive(const char* relativePath, const hxList<hxStr>& extensions,
                                             hxList<hxStr>& list, hxHashIndex& hash, const char* onlyGameFolder) {
    // Each level needs its own folder list and index, since the shared ones hold the matching
    // files. Full relative paths are requested so that a result can be passed straight to the next
    // level.
    hxList<hxStr> folders;
    folders.SetGranularity(128);
    hxHashIndex folderHash(1024, 128);
    hxList<hxStr> folderExtension;
    folderExtension.Append("/");
    CollectFiles(relativePath, folderExtension, folders, folderHash, true, onlyGameFolder);
    for (int i = 0; i < folders.Num(); i++) {
        hxStr name;
        folders[i].FileNameOf(name);
        // Hidden folders are not entered, and the test below stops a folder that lists itself from
        // recursing without end.
        if (name.Length() == 0 || name[0] == '.') continue;
        if (folders[i].CompareNoCase(relativePath) == 0) continue;
        CollectFilesRecursive(folders[i].Text(), extensions, list, hash, onlyGameFolder);
    }
    // Runs last, so before sorting the files of subfolders come ahead of the folder's own.
    return CollectFiles(relativePath, extensions, list, hash, true, onlyGameFolder);
}

hxFileNameList* hxFileSystemLocal::ListFiles(const char* relativePath, const char* extension, bool sort,
                                             bool fullRelativePath, const char* onlyGameFolder) {
    // Null means there is no search path. Bad arguments give an empty list instead, which the
    // caller still has to free.
    if (FatalIfNoSearchPath()) return nullptr;
    hxFileNameList* result = new hxFileNameList;
    result->list.SetGranularity(4096);
    result->basePath = relativePath != nullptr ? relativePath : "";
    // Listings may be asked for by a remote console: a path out of the tree lists nothing.
    if (relativePath == nullptr || extension == nullptr || !hxIsSafeRelativePath(relativePath)) return result;
    hxHashIndex hash(4096, 4096);
    hxList<hxStr> extensions;
    SplitExtensions(extension, extensions);
    CollectFiles(relativePath, extensions, result->list, hash, fullRelativePath, onlyGameFolder);
    if (sort) SortPaths(result->list);
    return result;
}

hxFileNameList* hxFileSystemLocal::ListFilesRecursive(const char* relativePath, const char* extension, bool sort,
                                                      const char* onlyGameFolder) {
    if (FatalIfNoSearchPath()) return nullptr;
    hxFileNameList* result = new hxFileNameList;
    result->list.SetGranularity(4096);
    result->basePath = relativePath != nullptr ? relativePath : "";
    if (relativePath == nullptr || extension == nullptr || !hxIsSafeRelativePath(relativePath)) return result;
    hxHashIndex hash(4096, 4096);
    hxList<hxStr> extensions;
    SplitExtensions(extension, extensions);
    CollectFilesRecursive(relativePath, extensions, result->list, hash, onlyGameFolder);
    if (sort) SortPaths(result->list);
    return result;
}

void hxFileSystemLocal::FreeFileList(hxFileNameList* list) { delete list; }

hxModFolderList* hxFileSystemLocal::ListModFolders() {
    hxModFolderList* result = new hxModFolderList;
    const char* base = fs_basepath.StringValue();
    hxList<hxStr> folders;
    ListOSFolder(base, "/", folders);
    hxList<hxStr> mods;
    hxList<hxStr> paks;
    for (int i = 0; i < folders.Num(); i++) {
        const hxStr& folder = folders[i];
        if (folder == "." || folder == ".." || folder == "zvbase") continue;
        const hxStr folderPath = MakeOSPath(base, folder.Text(), "");
        // A folder counts as a mod once it holds at least one .pk4 file.
        if (ListOSFolder(folderPath.Text(), ".pk4", paks) > 0) mods.Append(folder);
    }
    std::sort(mods.Ptr(), mods.Ptr() + mods.Num(),
              [](const hxStr& a, const hxStr& b) { return hxStr::CompareNoCase(a.Text(), b.Text()) < 0; });

    // Added after the sort so that this entry stays first. mods and descriptions are read by the
    // same index, so both must grow together.
    if (fs_game.StringValue()[0] != '\0') {
        result->mods.Append("");
        result->descriptions.Append("Orvan");
    }
    hxSys* sys = hxLib::systemService;
    for (int i = 0; i < mods.Num(); i++) {
        const hxStr path = MakeOSPath(base, mods[i].Text(), "description.txt");
        // The folder name stands in when there is no description file or its first line cannot be
        // read; only the second case is warned about.
        hxStr description = mods[i];
        FILE* stream = OpenOSFile(path.Text(), "r", nullptr);
        if (stream != nullptr) {
            char line[256];
            if (sys->FileGetLine(line, sizeof(line), stream) != nullptr) {
                description = line;
            } else {
                hxLib::commonService->Warning("Error reading %s/description.txt", mods[i].Text());
            }
            sys->FileClose(stream);
        }
        result->mods.Append(mods[i]);
        result->descriptions.Append(description);
    }
    return result;
}

void hxFileSystemLocal::FreeModFolderList(hxModFolderList* list) { delete list; }
