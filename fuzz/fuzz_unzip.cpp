// Arbitrary bytes opened as a zip archive: every entry is walked, described and read through a
// reopened handle, the way the file system reads paks.
#include "framework/files/Unzip.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/ZipMaker.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// In the build folder, and removed after every input.
const std::string& ArchivePath() {
    static const std::string path = std::string(ORVAN_FUZZ_TEMP) + "/fuzz_unzip_" + std::to_string(getpid()) + ".pk4";
    return path;
}

struct hxRemoveArchive {
    ~hxRemoveArchive() { unlink(ArchivePath().c_str()); }
};

// Reads the open entry to its end, bounded so that a deflate bomb stays quick.
void Drain(hxZipArchive* zip) {
    static uint8_t buffer[4096];
    int64_t total = 0;
    int got;
    while ((got = hxZipReadCurrentEntry(zip, buffer, 1 + int(total % sizeof(buffer)))) > 0) {
        total += got;
        if (hxZipTellCurrentEntry(zip) != total) abort();
        if (total > (16 << 20)) break;
    }
    hxZipCloseCurrentEntry(zip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (256u << 10)) return 0;
    hxRemoveArchive removeAfterwards;
    if (!hxWriteBytes(ArchivePath(), std::vector<uint8_t>(data, data + size))) abort();

    hxZipArchive* pak = hxZipOpen(ArchivePath().c_str());
    if (pak == nullptr) return 0;
    for (int r = hxZipGoToFirstEntry(pak); r == ZIP_OK; r = hxZipGoToNextEntry(pak)) {
        hxZipEntryInfo info;
        char name[64], comment[16];
        uint8_t extra[8];
        if (hxZipGetCurrentEntryInfo(pak, &info, name, sizeof(name), extra, sizeof(extra), comment,
                                     sizeof(comment)) != ZIP_OK) {
            continue;
        }
        hxZipArchive* file = hxZipReopen(ArchivePath().c_str(), pak);
        if (file == nullptr) abort();
        if (hxZipSetCurrentDirectoryPosition(file, hxZipGetCurrentDirectoryPosition(pak)) != ZIP_OK) abort();
        if (hxZipOpenCurrentEntry(file) == ZIP_OK) Drain(file);
        hxZipClose(file);
        // The pak handle itself, left with an entry open.
        if (hxZipOpenCurrentEntry(pak) == ZIP_OK) {
            uint8_t part[100];
            hxZipReadCurrentEntry(pak, part, sizeof(part));
        }
    }
    hxZipClose(pak);
    return 0;
}
