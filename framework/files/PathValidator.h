// The one check for every relative path that came from outside (the network, a pak, a console
// command a remote console can send) before the file system reads, writes, removes or lists it.
#pragma once

#include <cstddef>

// True when the path stays inside the tree it is relative to: no ".." component, no leading
// '/' or '\', no drive ("c:") or "::" prefix, no NUL within length characters. An empty path
// names the tree itself and passes. A null path fails.
bool hxIsSafeRelativePath(const char* path);
bool hxIsSafeRelativePath(const char* path, size_t length);

// The longest folder or file name the OS takes; a longer one cannot be created.
constexpr size_t MAX_PATH_COMPONENT = 255;

// True when every folder and file name of the path (split at '/' or '\') fits MAX_PATH_COMPONENT.
bool hxPathComponentsFit(const char* path);

// True when a file of that relative name can be made under the save path's game folder: its
// names fit the OS and the joined OS path fits the file system's limit.
bool hxFitsUnderSavePath(const char* relativePath);

// A game folder (fs_game, fs_game_base) from a server, a demo or the command line is taken only
// as one plain folder name of at most this many characters.
constexpr int MAX_GAME_FOLDER_NAME = 63;

// True when text may become fs_game or fs_game_base: empty, or one plain folder name.
bool hxIsPlainGameFolder(const char* text);

// True when the relative path names a file the program keeps for itself under the save path (the
// ban list, the console log, the event journals, the machine mark): a command that writes a file
// under a name from outside ("writeConfig", the remote console's "WriteServerConfig") must not
// overwrite one with settings.
bool hxIsProgramDataFile(const char* relativePath);
