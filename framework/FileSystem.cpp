// The engine's file system pointer.
#include "framework/FileSystem.h"

// Set to the engine's instance at start-up.
hxFileSystem* fileSystem = nullptr;
