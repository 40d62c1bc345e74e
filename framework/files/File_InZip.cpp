// hxFile_InZip: one entry of a zip pak as a read-only file.
#include "framework/files/File.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/files/Unzip.h"

#include <climits>

hxFile_InZip::hxFile_InZip() : name("invalid"), fullPath("invalid") {}

hxFile_InZip::~hxFile_InZip() {
    if (z) {
        hxZipCloseCurrentEntry(z);
        hxZipClose(z);
    }
}

int hxFile_InZip::Read(void* buffer, int len) {
    if (!z || len <= 0) return 0;
    int read = hxZipReadCurrentEntry(z, buffer, len);
    // A failing entry delivers nothing: its error code is no byte count.
    if (read < 0) {
        ReportDamage("its data cannot be unpacked");
        read = 0;
    }
    // The bytes have gone out by now; a wrong CRC-32 shows only once the last of them was read.
    if (read > 0 && hxZipCurrentEntryDamaged(z)) ReportDamage("its CRC-32 does not match the pak's directory");
    if (hxLib::fileService) hxLib::fileService->AddToReadCounter(read);
    return read;
}

void hxFile_InZip::ReportDamage(const char* what) {
    if (damageReported) return;
    damageReported = true;
    hxLib::commonService->Warning("%s is damaged: %s", fullPath.Text(), what);
}

int hxFile_InZip::Write(const void*, int) {
    hxLib::commonService->FatalError("hxFile_InZip::Write: cannot write to the zipped file %s", name.Text());
    return 0;
}

int hxFile_InZip::Tell() {
    if (!z) return 0;
    int64_t position = hxZipTellCurrentEntry(z);
    return position < 0 || position > INT_MAX ? -1 : static_cast<int>(position);
}

void hxFile_InZip::ForceFlush() {
    hxLib::commonService->FatalError("hxFile_InZip::ForceFlush: cannot flush the zipped file %s", name.Text());
}

void hxFile_InZip::Flush() {
    hxLib::commonService->FatalError("hxFile_InZip::Flush: cannot flush the zipped file %s", name.Text());
}

int hxFile_InZip::Skip(int bytes) {
    char scratch[kSkipChunk];
    while (bytes > kSkipChunk) {
        if (Read(scratch, kSkipChunk) != kSkipChunk) return -1;
        bytes -= kSkipChunk;
    }
    return Read(scratch, bytes) == bytes ? 0 : -1;
}

int hxFile_InZip::Seek(int32_t offset, int origin) {
    int64_t target;
    switch (origin) {
        case FS_SEEK_CUR:
            // The stream only runs forward; going back would need a reopen the caller did not ask for.
            if (offset < 0 || !z) return -1;
            return offset == 0 ? 0 : Skip(offset);
        case FS_SEEK_END: target = static_cast<int64_t>(fileSize) - offset; break;
        case FS_SEEK_SET: target = offset; break;
        default:
            hxLib::commonService->FatalError("hxFile_InZip::Seek: bad origin for %s\n", name.Text());
            return -1;
    }
    if (!z) return -1;
    // Reopening restarts the entry at its first byte.
    hxZipSetCurrentDirectoryPosition(z, zipFilePos);
    if (hxZipOpenCurrentEntry(z) != ZIP_OK) return -1;
    if (target == 0) return 0;
    // A target before the start leaves the entry at its start, as a failed seek.
    if (target < 0 || target > INT_MAX) return -1;
    return Skip(static_cast<int>(target));
}
