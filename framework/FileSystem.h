// hxFileSystem: the virtual file system as both deliverables see it; its open files are hxFile
// (framework/File.h). The order of the virtual operations is part of the engine/module contract.
#pragma once

#include "framework/File.h"

#include <cstdint>

class hxFileSystem {
public:
    virtual ~hxFileSystem() = default;

    // Length of the file on the search path, -1 when it does not exist; with a buffer the whole
    // file is loaded (one zero byte after it) and must go back through FreeFile.
    virtual int ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) = 0;
    virtual void FreeFile(void* buffer) = 0;

    // Null when there is no such file; the caller closes what it gets with CloseFile.
    virtual hxFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gameFolder) = 0;
    // Creates the file under the folder named by the console variable basePath ("fs_savepath").
    virtual hxFile* OpenFileWrite(const char* relativePath, const char* basePath, bool textDump) = 0;
    virtual hxFile* OpenExplicitFileRead(const char* osPath) = 0;
    virtual hxFile* OpenExplicitFileWrite(const char* osPath) = 0;
    // Closes and deletes a file returned by the open operations; null is accepted.
    virtual void CloseFile(hxFile* file) = 0;

    // Counts bytes read from files; returns its argument.
    virtual int AddToReadCounter(int bytes) = 0;
};
