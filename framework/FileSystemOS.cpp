// The file system's operating-system calls on POSIX.
#include "framework/FileSystemOS.h"

#include "framework/FileSystem.h"
#include "sys/Platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Lists folders, creates and removes files, and works out the default paths from the environment
// and the running program. Failures come back as -1 or a fallback path, or are ignored when
// creating and removing. The save path falls back to the base path, which is itself derived from
// the executable's path.
int FS_OSListFolder(const char* folder, const char* extension, hxList<hxStr>& list) {
    list.Clear();
    if (folder == nullptr) return -1;
    if (extension == nullptr) extension = "";
    const bool folders = std::strcmp(extension, "/") == 0;
    DIR* dir = opendir(folder[0] != '\0' ? folder : ".");
    if (dir == nullptr) return -1;
    const size_t extensionLength = std::strlen(extension);
    hxStr path;
    for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
        const char* name = entry->d_name;
        path = folder;
        path.AppendChar('/');
        path.AppendText(name);
        struct stat info;
        // Follows symbolic links, so a link counts as what it points to; an entry that can't be
        // examined, such as a dangling link, is left out.
        if (stat(path.Text(), &info) != 0) continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (folders != isFolder) continue;
        if (!folders) {
            const size_t length = std::strlen(name);
            // The length test keeps the pointer below from starting before the name. For "a.cfg"
            // and ".cfg" the comparison starts at offset 1; an empty extension matches every file.
            if (length < extensionLength ||
                hxStr::CompareNoCase(name + length - extensionLength, extension) != 0) {
                continue;
            }
        }
        list.Append(name);
    }
    closedir(dir);
    return list.Num();
}

void FS_OSMakeFolder(const char* path) {
    // Creates the last component only, so parent folders must exist; an existing folder is left as
    // it is.
    if (path != nullptr && path[0] != '\0') mkdir(path, 0777);
}

void FS_OSRemoveFile(const char* path) {
    if (path != nullptr) std::remove(path);
}

hxStr FS_OSExecutablePath() {
    char buffer[4096];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return hxStr("");
    buffer[length] = '\0';
    return hxStr(buffer);
}

hxStr FS_OSDefaultBasePath() {
    hxStr path = FS_OSExecutablePath();
    const int slash = path.FindLast('/');
    // For "/opt/orvan/server" the last slash is at 10, giving "/opt/orvan"; an unknown executable
    // path gives ".".
    if (slash <= 0) return hxStr(".");
    return path.Prefix(slash);
}

hxStr FS_OSDefaultSavePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, as it would depend on the working directory.
    if (data != nullptr && data[0] == '/') return hxStr(data) + "/orvan";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return hxStr(home) + "/.local/share/orvan";
    return FS_OSDefaultBasePath();
}

hxStr FS_OSDefaultCDPath() { return hxStr(""); }

hxStr FS_OSModuleFileName(const char* baseName) {
    // The platform layer forms the name, so finding, hashing and loading agree on it.
    char name[FS_MAX_DLL_PATH];
    Sys_DLL_FileName(baseName != nullptr ? baseName : "", name, sizeof(name));
    return hxStr(name);
}
