// The file system's operating-system calls, through the platform layer.
#include "framework/files/FileSystemOS.h"

#include "sys/Platform.h"

#include <cstdio>

// A null extension is passed on as the empty one, which every name ends with, so the listing then
// holds all files of the folder and the platform layer never sees the null.
int FS_OSListFolder(const char* folder, const char* extension, hxList<hxStr>& list) {
    return Sys_ListDirectory(folder, extension != nullptr ? extension : "", list);
}

void FS_OSMakeFolder(const char* path) { Sys_MakeDirectory(path); }

// A null path is ignored, and the result of the removal is dropped.
void FS_OSRemoveFile(const char* path) {
    if (path != nullptr) std::remove(path);
}

hxStr FS_OSExecutablePath() { return hxStr(Sys_ExecutablePath()); }

hxStr FS_OSDefaultBasePath() { return hxStr(Sys_BasePathDefault()); }

hxStr FS_OSDefaultSavePath() { return hxStr(Sys_SavePathDefault()); }

hxStr FS_OSDefaultCDPath() { return hxStr(Sys_CDPathDefault()); }

hxStr FS_OSModuleFileName(const char* baseName) {
    char name[256];
    Sys_DLL_FileName(baseName != nullptr ? baseName : "", name, sizeof(name));
    return hxStr(name);
}
