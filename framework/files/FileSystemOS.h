// What the file system needs of the platform layer beyond stdio streams: folder listings,
// folder creation, removal, the default folders and the module's file name.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

// extension "/" lists sub-folders only ("." and ".." included); any other extension, the
// empty one too, lists files whose names end with it, without regard to case. Names keep
// their case. -1 when the folder cannot be read, else the number of names.
int FS_OSListFolder(const char* folder, const char* extension, hxList<hxStr>& list);
// Creates one folder; an existing one is left alone.
void FS_OSMakeFolder(const char* path);
void FS_OSRemoveFile(const char* path);
// The folder of the executable; the save folder ($XDG_DATA_HOME/orvan or
// ~/.local/share/orvan); no CD folder on this platform.
hxStr FS_OSDefaultBasePath();
hxStr FS_OSDefaultSavePath();
hxStr FS_OSDefaultCDPath();
// The executable's full path.
hxStr FS_OSExecutablePath();
// The game module's file name for a base name ("game" gives "gamex86.so").
hxStr FS_OSModuleFileName(const char* baseName);
