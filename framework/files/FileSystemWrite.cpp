// Writes under a base path, safe replacements, OS-path opens, removals, temporary files, import-path reads and
// OS-to-OS copies. Relative names that may come from outside go through the path validator.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/FileSystemOS.h"
#include "framework/files/PathValidator.h"
#include "sys/Sys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Opens, writes, replaces, removes and copies files on disk. The open methods each settle an OS
// path and hand a new file object to AttachOSFile, which owns it from then on: it comes back
// filled in, or is deleted and null is returned when the stream cannot be opened. WriteFile runs
// through OpenFileWrite, so it truncates the target first, while ReplaceFile works on a temporary
// file and renames it over the target at the end. Both CopyOSFile methods load the whole source
// into memory and pass the buffer to WriteCopyTarget, which frees it.
hxFile_Permanent* hxFileSystemLocal::AttachOSFile(hxFile_Permanent* file, const char* osPath, const char* mode,
                                                 const char* name, int fileMode, bool sync) {
    file->handle = OpenOSFile(osPath, mode, nullptr);
    if (file->handle == nullptr) {
        delete file;
        return nullptr;
    }
    file->name = name;
    file->fullPath = osPath;
    file->mode = fileMode;
    file->handleSync = sync;
    // A "w" mode has just emptied the file, so its size needs no query. "ab" and "rb" ask the
    // stream: appending to a 120-byte file starts at 120, and later writes add to that.
    file->fileSize = mode[0] == 'w' ? 0 : OSFileLength(file->handle);
    return file;
}

// Opens for writing from scratch: an existing file of that name loses its content here, before the
// first Write. Null means that the name was refused or the stream did not open.
hxFile* hxFileSystemLocal::OpenFileWrite(const char* relativePath, const char* basePath, bool textDump) {
    if (FatalIfNoSearchPath("Filesystem call made without initialization")) return nullptr;
    // A name that climbs out of the game folder writes nothing.
    if (relativePath == nullptr || relativePath[0] == '\0' || !hxIsSafeRelativePath(relativePath)) return nullptr;
    const hxStr base = WriteBase(basePath);
    hxStr osPath = MakeOSPath(base.Text(), gameFolder.Text(), relativePath);
    if (fs_debug.IntegerValue()) hxLib::commonService->Printf("hxFileSystem::OpenFileWrite: %s\n", osPath.Text());
    ClearFolderCache();
    hxLib::commonService->DeveloperPrintf("writing to: %s\n", osPath.Text());
    // Mode "wb" creates a missing file but not the folders above it, so they have to exist before
    // the open.
    CreateOSFolders(osPath.Text());

    // hxFile_ASCII derives from hxFile_Permanent, so both kinds share the same setup; only the
    // form of the later writes differs.
    hxFile_Permanent* file = textDump ? new hxFile_ASCII : new hxFile_Permanent;
    return AttachOSFile(file, osPath.Text(), "wb", relativePath, FS_WRITE, false);
}

// Mode "ab" keeps the old content and puts new bytes at the end, creating the file if there is
// none. With sync set, hxFile_Permanent::Write flushes the stream after each complete write.
hxFile* hxFileSystemLocal::OpenFileAppend(const char* relativePath, bool sync, const char* basePath) {
    if (FatalIfNoSearchPath()) return nullptr;
    if (relativePath == nullptr || relativePath[0] == '\0' || !hxIsSafeRelativePath(relativePath)) return nullptr;
    const hxStr base = WriteBase(basePath);
    hxStr osPath = MakeOSPath(base.Text(), gameFolder.Text(), relativePath);
    CreateOSFolders(osPath.Text());
    if (fs_debug.IntegerValue()) hxLib::commonService->Printf("hxFileSystem::OpenFileAppend: %s\n", osPath.Text());

    return AttachOSFile(new hxFile_Permanent, osPath.Text(), "ab", relativePath, FS_WRITE | FS_APPEND, sync);
}

// The path is used as given, with no base or game folder added, and serves as both the name and
// the full path of the file.
hxFile* hxFileSystemLocal::OpenExplicitFileRead(const char* osPath) {
    if (FatalIfNoSearchPath()) return nullptr;
    if (osPath == nullptr) return nullptr;
    if (fs_debug.IntegerValue()) hxLib::commonService->Printf("hxFileSystem::OpenExplicitFileRead: %s\n", osPath);
    hxLib::commonService->DeveloperPrintf("hxFileSystem::OpenExplicitFileRead - reading from: %s\n", osPath);
    return AttachOSFile(new hxFile_Permanent, osPath, "rb", osPath, FS_READ, false);
}

// Like OpenExplicitFileRead for the path, but it makes the folders first and empties an existing
// file.
hxFile* hxFileSystemLocal::OpenExplicitFileWrite(const char* osPath) {
    if (FatalIfNoSearchPath()) return nullptr;
    if (osPath == nullptr) return nullptr;
    if (fs_debug.IntegerValue()) hxLib::commonService->Printf("hxFileSystem::OpenExplicitFileWrite: %s\n", osPath);
    hxLib::commonService->DeveloperPrintf("writing to: %s\n", osPath);
    CreateOSFolders(osPath);
    return AttachOSFile(new hxFile_Permanent, osPath, "wb", osPath, FS_WRITE, false);
}

// The path is taken relative to fs_importpath. The file's name is the joined OS path, not the path
// passed in, so messages show where it was read from.
hxFile* hxFileSystemLocal::OpenImportFileRead(const char* path) {
    if (FatalIfNoSearchPath()) return nullptr;
    if (path == nullptr) return nullptr;
    if (fs_debug.IntegerValue()) hxLib::commonService->Printf("hxFileSystemLocal::OpenImportFileRead: %s\n", path);
    hxStr osPath = fs_importpath.StringValue();
    osPath.AppendPath(path);
    hxLib::commonService->DeveloperPrintf("reading from: %s\n", osPath.Text());
    return AttachOSFile(new hxFile_Permanent, osPath.Text(), "rb", osPath.Text(), FS_READ, false);
}

// Cuts the import path off the front, ignoring case, and tells whether it was there; otherwise
// result is osPath unchanged. With the import path "/src" and stripWorkFolder set,
// "/src/work/maps/a.map" becomes "/work/maps/a.map", then "work/maps/a.map", then "/maps/a.map"
// and at last "maps/a.map".
bool hxFileSystemLocal::StripImportPath(const char* osPath, hxStr& result, bool stripWorkFolder) {
    const char* importPath = fs_importpath.StringValue();
    const int length = static_cast<int>(std::strlen(importPath));
    if (hxStr::CompareNoCaseLimited(osPath, importPath, length) != 0) {
        result = osPath;
        return false;
    }
    // The prefix matched, so osPath has at least length characters and rest points at worst to its
    // terminating zero.
    const char* rest = osPath + length;
    if (*rest == '/' || *rest == '\\') rest++;
    if (stripWorkFolder) {
        if (hxStr::CompareNoCaseLimited(rest, "work", 4) == 0) rest += 4;
        if (hxStr::CompareNoCaseLimited(rest, "final", 5) == 0) rest += 5;
        if (*rest == '/' || *rest == '\\') rest++;
    }
    result = rest;
    return true;
}

// Returns -1 if nothing could be opened, otherwise what Write reports: size on success, 0 when the
// write failed. A size of 0 leaves an empty file and also returns 0. As the target is truncated
// first, a failed write has already lost the old content; ReplaceFile keeps it.
int hxFileSystemLocal::WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) {
    if (FatalIfNoSearchPath()) return -1;
    if (relativePath == nullptr || buffer == nullptr) {
        hxLib::commonService->FatalError("hxFileSystemLocal::WriteFile: NULL parameter");
        return -1;
    }
    hxFile* file = OpenFileWrite(relativePath, basePath, false);
    if (file == nullptr) {
        hxLib::commonService->Printf("Failed to open %s\n", relativePath);
        return -1;
    }
    const int written = file->Write(buffer, size);
    CloseFile(file);
    return written;
}

// For "fs_savepath" the file goes from two places, under fs_devpath and under fs_savepath, so that
// no second copy stays behind. Other bases lose just the one file that WriteBase leads to.
void hxFileSystemLocal::RemoveFile(const char* relativePath, const char* basePath) {
    if (relativePath == nullptr || relativePath[0] == '\0' || !hxIsSafeRelativePath(relativePath)) return;
    if (basePath != nullptr && std::strcmp(basePath, "fs_savepath") == 0) {
        if (fs_devpath.StringValue()[0] != '\0') {
            FS_OSRemoveFile(MakeOSPath(fs_devpath.StringValue(), gameFolder.Text(), relativePath));
        }
        FS_OSRemoveFile(MakeOSPath(fs_savepath.StringValue(), gameFolder.Text(), relativePath));
    } else {
        const hxStr base = WriteBase(basePath);
        FS_OSRemoveFile(MakeOSPath(base.Text(), gameFolder.Text(), relativePath));
    }
    ClearFolderCache();
}

void hxFileSystemLocal::RemoveOSFile(const char* osPath) { FS_OSRemoveFile(osPath); }

namespace {

// All of the bytes, or false: a write cut short by a signal goes on where it stopped.
bool WriteAll(int fd, const char* bytes, int size) {
    while (size > 0) {
        // write may take fewer bytes than asked. If it takes 10 of 16, the pointer moves on by 10
        // and the next round asks for the last 6.
        const ssize_t written = write(fd, bytes, size_t(size));
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 ends the loop too, as repeating a write that makes no progress could go on
        // forever.
        if (written <= 0) return false;
        bytes += written;
        size -= int(written);
    }
    return true;
}

}  // namespace

// Readers see either the old file or the whole new one, because the content goes to a temporary
// file that is renamed over the target only once it is complete. A failure before that leaves the
// old file as it was and returns false.
bool hxFileSystemLocal::ReplaceFile(const char* relativePath, const void* buffer, int size, const char* basePath) {
    if (FatalIfNoSearchPath()) return false;
    if (relativePath == nullptr || relativePath[0] == '\0' || !hxIsSafeRelativePath(relativePath)) return false;
    // A null buffer is fine with size 0: WriteAll then never touches it, and the result is an
    // empty file.
    if (buffer == nullptr && size > 0) return false;
    const hxStr base = WriteBase(basePath);
    const hxStr osPath = MakeOSPath(base.Text(), gameFolder.Text(), relativePath);
    CreateOSFolders(osPath.Text());
    ClearFolderCache();
    // A name of its own for each writer: two servers saving one file never share a half-written one.
    std::string temporary = std::string(osPath.Text()) + ".XXXXXX";
    // mkstemp overwrites the six X characters in place, so it needs the writable data() and not
    // c_str(). The file lies beside its target because rename cannot cross file systems.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        hxLib::commonService->Printf("couldn't write %s: %s\n", osPath.Text(), std::strerror(errno));
        return false;
    }
    // The new file keeps the old one's permissions; a first one gets the usual ones.
    struct stat old;
    // mkstemp creates the file for its owner alone, so without this step other users could no
    // longer read the replaced file. The mask 07777 drops the file-type bits of st_mode; the
    // fallback is 0644.
    fchmod(fd, stat(osPath.Text(), &old) == 0 ? (old.st_mode & 07777) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));
    // The data must reach the disk before the rename does, or a power cut could leave the final
    // name on a file with missing content.
    bool written = WriteAll(fd, static_cast<const char*>(buffer), size) && fsync(fd) == 0;
    // errno is saved at once, since close and unlink below may overwrite it.
    int error = written ? 0 : errno;
    // close can be the first call to report a failed write. An earlier error is kept, as it names
    // the real cause.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::rename(temporary.c_str(), osPath.Text()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        // The temporary name is unique to this call, so no later save would overwrite it; left
        // alone, such files would pile up.
        unlink(temporary.c_str());
        hxLib::commonService->Printf("couldn't write %s: %s\n", osPath.Text(),
                                     std::strerror(error != 0 ? error : EIO));
        return false;
    }
    // The rename is kept across a power cut only once its folder is on the disk too.
    const char* slash = std::strrchr(osPath.Text(), '/');
    if (slash != nullptr) {
        // For "/save/a.cfg" the folder is "/save". For "/a.cfg" the slash is the first character
        // and the text before it is empty, so the root is named outright.
        const std::string folder = slash == osPath.Text() ? std::string("/") : std::string(osPath.Text(), slash);
        const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        // The new file is already in place here, so a folder that cannot be opened or synced does
        // not turn the result into a failure.
        if (folderFd >= 0) {
            fsync(folderFd);
            close(folderFd);
        }
    }
    return true;
}

// The system deletes a tmpfile stream's file when it is closed, which the destructor of
// hxFile_Permanent sees to. It has no usable path, hence the placeholder in both names.
hxFile* hxFileSystemLocal::MakeTemporaryFile() {
    FILE* stream = std::tmpfile();
    if (stream == nullptr) {
        hxLib::commonService->DeveloperWarning("hxFileSystem::MakeTemporaryFile failed: %s", std::strerror(errno));
        return nullptr;
    }
    hxFile_Permanent* file = new hxFile_Permanent;
    file->name = "<tempfile>";
    file->fullPath = "<tempfile>";
    file->handle = stream;
    file->mode = FS_READ | FS_WRITE;
    file->fileSize = 0;
    return file;
}

namespace {

// The copy's target is opened after its folders exist; a read-only game-module copy under a
// "/game/" folder is made writable first, as the copy replaces it.
FILE* OpenCopyTarget(hxFileSystemLocal& fs, const char* toOSPath, bool clearReadOnly) {
    fs.CreateOSFolders(toOSPath);
    if (clearReadOnly && std::strstr(toOSPath, "/game/") != nullptr) {
        struct stat info;
        // Only the owner's write bit is added: 0444 becomes 0644. If stat fails, as for a target
        // that does not exist yet, there is nothing to change.
        if (stat(toOSPath, &info) == 0 && (info.st_mode & S_IWUSR) == 0) chmod(toOSPath, info.st_mode | S_IWUSR);
    }
    return fs.OpenOSFile(toOSPath, "wb", nullptr);
}

// Writes a copy's bytes to its destination and frees them; both copies end the same way.
void WriteCopyTarget(hxFileSystemLocal& fs, const char* toOSPath, bool clearReadOnly, bool failuresFatal, char* data,
                     int length, const char* diskFullMessage) {
    hxCommon* common = hxLib::commonService;
    hxSys* sys = hxLib::systemService;
    FILE* target = OpenCopyTarget(fs, toOSPath, clearReadOnly);
    if (target == nullptr) {
        // The buffer belongs to this function, so it is freed on this way out too, before the
        // failure is reported.
        MemoryFree(data);
        if (failuresFatal) {
            common->FatalError("could not create destination file %s\n", toOSPath);
        } else {
            common->Printf("could not create destination file %s\n", toOSPath);
        }
        return;
    }
    // An empty source skips the write, but the open above has already created the empty target.
    const bool shortWrite = length > 0 && sys->FileWrite(data, 1, length, target) != length;
    sys->FileClose(target);
    MemoryFree(data);
    // Running short of space is fatal whatever failuresFatal says; that flag only governs a target
    // that cannot be opened.
    if (shortWrite) common->FatalError("%s", diskFullMessage);
}

}  // namespace

// The source is read whole and closed before the target is opened. A source that cannot be opened
// ends the copy, fatally only with copyFailuresFatal set; a short read is fatal either way.
void hxFileSystemLocal::CopyOSFile(const char* fromOSPath, const char* toOSPath) {
    hxCommon* common = hxLib::commonService;
    hxSys* sys = hxLib::systemService;
    common->Printf("copy %s to %s\n", fromOSPath, toOSPath);
    FILE* source = OpenOSFile(fromOSPath, "rb", nullptr);
    if (source == nullptr) {
        if (copyFailuresFatal) common->FatalError("failed to open source file %s\n", fromOSPath);
        return;
    }
    const int length = OSFileLength(source);
    if (length < 0) {
        sys->FileClose(source);
        common->FatalError("short read in hxFileSystemLocal::CopyOSFile()\n");
        return;
    }
    // The extra byte keeps the request above zero for an empty file. The cast comes before the
    // addition, so a length of INT_MAX does not overflow int.
    char* data = static_cast<char*>(MemoryAlloc(static_cast<size_t>(length) + 1, 0));
    if (length > 0 && sys->FileRead(data, 1, length, source) != length) {
        MemoryFree(data);
        sys->FileClose(source);
        common->FatalError("short read in hxFileSystemLocal::CopyOSFile()\n");
        return;
    }
    sys->FileClose(source);

    WriteCopyTarget(*this, toOSPath, true, copyFailuresFatal, data, length, "Orvan cannot run due to insufficient disk space.\n");
}

// Copies from an open file of any kind, a pak entry included, so the length comes from seeking to
// the end and asking for the position. The source stays open for its owner, with its position at
// the end after a full read.
void hxFileSystemLocal::CopyOSFile(hxFile* source, const char* toOSPath) {
    hxCommon* common = hxLib::commonService;
    if (source == nullptr) return;
    common->Printf("copy %s to %s\n", source->GetName(), toOSPath);
    source->Seek(0, FS_SEEK_END);
    const int length = source->Tell();
    source->Seek(0, FS_SEEK_SET);
    if (length < 0) {
        common->FatalError("Short read in hxFileSystemLocal::CopyOSFile");
        return;
    }
    char* data = static_cast<char*>(MemoryAlloc(static_cast<size_t>(length) + 1, 0));
    // Unlike the stdio copy this needs no test for length 0: reading 0 bytes returns 0, which
    // equals length.
    if (source->Read(data, length) != length) {
        MemoryFree(data);
        common->FatalError("Short read in hxFileSystemLocal::CopyOSFile");
        return;
    }
    WriteCopyTarget(*this, toOSPath, false, copyFailuresFatal, data, length, "Orvan cannot run due to insufficient disk space.");
}
