// A file system held in memory for tests, fuzzing and benchmarks.
#include "tests/support/TestFileSystem.h"

#include "framework/files/File.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps files as byte vectors in a path-keyed map and hands out heap-allocated file objects that
// work on them. An open finds or creates the map entry, gives the new object a shared pointer to
// the bytes or a copy of them, and raises the open counters; CloseFile lowers the open count and
// deletes the object. A writer shares the entry's vector, so its bytes can be seen in the table
// before it is closed. The exception is OpenExplicitFileRead, which reads from disk when diskRoot
// is set.
hxTestFile::hxTestFile(std::string path_, std::shared_ptr<std::vector<uint8_t>> data_, bool writing_,
                       uint32_t time_)
    : path(std::move(path_)), data(std::move(data_)), writing(writing_), time(time_) {}

int hxTestFile::Read(void* buffer, int len) {
    if (writing || len <= 0) return 0;
    int left = static_cast<int>(data->size()) - position;
    int count = len < left ? len : left;
    // The limit is a budget for the life of the file, charged after the clamp to the bytes left.
    // With readLimit 10 on a long file, two reads of 6 deliver 6 and then 4, and later ones 0.
    if (readLimit >= 0) {
        if (count > readLimit) count = readLimit;
        readLimit -= count;
    }
    if (count <= 0) return 0;
    std::memcpy(buffer, data->data() + position, static_cast<size_t>(count));
    position += count;
    return count;
}

int hxTestFile::Write(const void* buffer, int len) {
    if (!writing || len <= 0) return 0;
    // A write that crosses the limit is cut short, not refused: with writeLimit 5, writes of 3 and
    // 4 bytes store 3 and then 2.
    if (writeLimit >= 0) {
        if (len > writeLimit) len = writeLimit;
        writeLimit -= len;
        if (len == 0) return 0;
    }
    size_t end = static_cast<size_t>(position) + static_cast<size_t>(len);
    // The vector only grows, so overwriting in the middle keeps the tail. In a 10-byte file, 3
    // bytes at position 4 leave the size at 10, while 4 bytes at position 8 make it 12.
    if (end > data->size()) data->resize(end);
    std::memcpy(data->data() + position, buffer, static_cast<size_t>(len));
    position += len;
    return len;
}

int hxTestFile::Seek(int32_t offset, int origin) {
    int64_t target;
    switch (origin) {
        case FS_SEEK_CUR: target = int64_t{position} + offset; break;
        // The offset counts backwards from the end: in a 100-byte file, offset 10 lands at 90, and
        // a negative offset is rejected below.
        case FS_SEEK_END: target = static_cast<int64_t>(data->size()) - offset; break;
        case FS_SEEK_SET: target = offset; break;
        default: return -1;
    }
    // The end itself is a valid position, which appending relies on. A refused seek leaves the
    // position where it was.
    if (target < 0 || target > static_cast<int64_t>(data->size())) return -1;
    position = static_cast<int>(target);
    return 0;
}

void hxTestFileSystem::Put(const std::string& path, const std::string& bytes, uint32_t time) {
    Entry& e = files[path];
    // A new vector replaces the old one, so a file that is already open keeps working on the bytes
    // it was opened with.
    e.data = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    e.time = time;
}

std::string hxTestFileSystem::Get(const std::string& path) const {
    auto it = files.find(path);
    if (it == files.end()) return "";
    return std::string(it->second.data->begin(), it->second.data->end());
}

int hxTestFileSystem::ReadFile(const char* relativePath, void** buffer, uint32_t* timestamp) {
    // Both outputs get their failure values before the lookup, so a missing path leaves a null
    // buffer and an all-ones timestamp along with the -1.
    if (buffer) *buffer = nullptr;
    if (timestamp) *timestamp = 0xFFFFFFFFu;
    auto it = files.find(relativePath ? relativePath : "");
    if (it == files.end()) return -1;
    const std::vector<uint8_t>& bytes = *it->second.data;
    if (timestamp) *timestamp = it->second.time;
    if (buffer) {
        // One extra byte holds a terminating zero so that text can be used as a C string; the
        // returned size leaves it out. The caller owns the copy and gives it back through
        // FreeFile, which matches this malloc.
        char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = '\0';
        *buffer = copy;
    }
    return static_cast<int>(bytes.size());
}

void hxTestFileSystem::FreeFile(void* buffer) { std::free(buffer); }

hxFile* hxTestFileSystem::OpenRead(const char* path) {
    auto it = files.find(path ? path : "");
    if (it == files.end()) return nullptr;
    // A copy holds the reader's bytes still while an appending file grows the stored vector; with
    // snapshotReads false the reader sees that growth.
    auto snapshot = snapshotReads ? std::make_shared<std::vector<uint8_t>>(*it->second.data) : it->second.data;
    ++openFiles;
    ++opened;
    hxTestFile* file = new hxTestFile(path, std::move(snapshot), false, it->second.time);
    file->readLimit = readLimit;
    return file;
}

hxFile* hxTestFileSystem::OpenWrite(const char* path) {
    if (refuseWrites || !path) return nullptr;
    Entry& e = files[path];
    // Opening for write empties the path at once, before anything is written. Readers that share
    // the former vector still hold it.
    e.data = std::make_shared<std::vector<uint8_t>>();
    e.time = 1;
    ++openFiles;
    ++opened;
    hxTestFile* file = new hxTestFile(path, e.data, true, e.time);
    file->writeLimit = writeLimit;
    return file;
}

hxFile* hxTestFileSystem::OpenFileRead(const char* relativePath, bool, const char*) { return OpenRead(relativePath); }

hxFile* hxTestFileSystem::OpenFileWrite(const char* relativePath, const char* basePath, bool) {
    hxFile* f = OpenWrite(relativePath);
    // Both records change only when the open succeeds, so a refused write leaves the previous base
    // in place.
    if (f) lastWriteBase = writeBaseOf[relativePath] = basePath ? basePath : "";
    return f;
}

hxFile* hxTestFileSystem::OpenFileAppend(const char* relativePath, bool, const char* basePath) {
    if (refuseWrites || !relativePath) return nullptr;
    Entry& e = files[relativePath];
    // A path new to the table has a null pointer here, since the map lookup has just created its
    // entry; an existing one keeps its vector and bytes.
    if (!e.data) e.data = std::make_shared<std::vector<uint8_t>>();
    e.time = 1;
    ++openFiles;
    ++opened;
    lastWriteBase = basePath ? basePath : "";
    hxFile* f = new hxTestFile(relativePath, e.data, true, e.time);
    f->Seek(0, FS_SEEK_END);
    return f;
}

hxFile* hxTestFileSystem::OpenExplicitFileRead(const char* osPath) {
    if (diskRoot.empty() || osPath == nullptr) return OpenRead(osPath);
    const std::string path = diskRoot + osPath;
    FILE* handle = std::fopen(path.c_str(), "rb");
    if (handle == nullptr) return nullptr;
    // The length is measured by seeking to the end, and the handle must then be rewound or the
    // first read would start there.
    std::fseek(handle, 0, SEEK_END);
    const long length = std::ftell(handle);
    std::fseek(handle, 0, SEEK_SET);
    hxFile_Permanent* file = new hxFile_Permanent;
    file->handle = handle;
    file->name = osPath;
    file->fullPath = path.c_str();
    file->mode = FS_READ;
    file->fileSize = int(length);
    // Disk files are counted too, because CloseFile lowers the count for whichever kind it is
    // given.
    ++openFiles;
    ++opened;
    return file;
}

hxFile* hxTestFileSystem::OpenExplicitFileWrite(const char* osPath) { return OpenWrite(osPath); }

void hxTestFileSystem::CloseFile(hxFile* file) {
    if (!file) return;
    --openFiles;
    delete file;
}

int hxTestFileSystem::WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) {
    hxFile* f = OpenFileWrite(relativePath, basePath, false);
    if (!f) return -1;
    // Under a writeLimit this may be less than size, and the path then holds just that first part;
    // ReplaceFile is the variant that keeps the old bytes instead.
    const int written = f->Write(buffer, size);
    CloseFile(f);
    return written;
}

bool hxTestFileSystem::ReplaceFile(const char* relativePath, const void* buffer, int size, const char* basePath) {
    if (refuseWrites || relativePath == nullptr || size < 0) return false;
    lastWriteBase = basePath ? basePath : "";
    // The new bytes go beside the old ones and take their place only once all of them are written.
    if (writeLimit >= 0 && size > writeLimit) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    Entry& e = files[relativePath];
    // Swapping the pointer leaves the former vector untouched for files still open on it.
    e.data = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    e.time = 1;
    return true;
}

hxFile* hxTestFileSystem::OpenFileByMode(const char* relativePath, int mode) {
    if (mode == 0) return OpenFileRead(relativePath, true, nullptr);
    if (mode == 1) return OpenFileWrite(relativePath, "fs_savepath", false);
    return nullptr;
}

// The table's names directly under the folder (or, with "/", its sub-folders) that end with one
// of the '|'-joined extensions.
hxFileNameList* hxTestFileSystem::ListFiles(const char* relativePath, const char* extension, bool,
                                            bool fullRelativePath, const char*) {
    hxFileNameList* list = new hxFileNameList;
    std::string folder = relativePath ? relativePath : "";
    list->basePath = folder.c_str();
    std::string prefix = folder.empty() ? "" : folder + "/";
    std::vector<std::string> extensions;
    std::string all = extension ? extension : "";
    // Splits at the bars: ".a|.b" gives two entries. An empty extension still gives one empty
    // entry, which matches each file directly in the folder.
    for (size_t start = 0;;) {
        size_t bar = all.find('|', start);
        extensions.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    auto add = [&](const std::string& name) {
        std::string shown = fullRelativePath ? prefix + name : name;
        // Several files can lie in one sub-folder, and a file can match two extensions, so names
        // already listed are skipped.
        for (int i = 0; i < list->list.Num(); i++) {
            if (list->list[i] == shown.c_str()) return;
        }
        list->list.Append(shown.c_str());
    };
    for (const auto& [path, entry] : files) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = path.substr(prefix.size());
        // For folder "maps", the path "maps/game/a.map" leaves "game/a.map": the "/" extension
        // adds "game", while ".map" adds nothing because the file lies deeper.
        size_t slash = rest.find('/');
        for (const std::string& ext : extensions) {
            if (ext == "/") {
                if (slash != std::string::npos) add(rest.substr(0, slash));
            } else if (slash == std::string::npos && rest.size() >= ext.size() &&
                       rest.compare(rest.size() - ext.size(), ext.size(), ext) == 0) {
                add(rest);
            }
        }
    }
    return list;
}

// Every file under the folder with the one extension, by its full relative path, in path order.
hxFileNameList* hxTestFileSystem::ListFilesRecursive(const char* relativePath, const char* extension, bool,
                                                     const char*) {
    hxFileNameList* list = new hxFileNameList;
    list->basePath = relativePath ? relativePath : "";
    const std::string prefix = relativePath && relativePath[0] ? std::string(relativePath) + "/" : "";
    const std::string ext = extension ? extension : "";
    for (const auto& [path, entry] : files) {
        // The size test keeps the subtraction below from wrapping round when the path is shorter
        // than the extension.
        if (path.compare(0, prefix.size(), prefix) != 0 || path.size() < ext.size()) continue;
        if (path.compare(path.size() - ext.size(), ext.size(), ext) == 0) list->list.Append(path.c_str());
    }
    return list;
}

int hxTestFileSystem::SetPureServerChecksums(const int32_t[], const int32_t[], int32_t missingChecksums[],
                                             int32_t* missingGamePakChecksum, int32_t* chosenGamePakChecksum) {
    // The lists end at a zero, so a zero in front means that nothing is missing, whatever the
    // server's lists hold.
    if (missingChecksums) missingChecksums[0] = 0;
    if (missingGamePakChecksum) *missingGamePakChecksum = 0;
    if (chosenGamePakChecksum) *chosenGamePakChecksum = 0;
    return PURE_REPLY_OK;
}

void hxTestFileSystem::GetPureListChecksums(int32_t checksums[], int, int32_t gamePaks[]) {
    if (checksums) {
        // One slot is held back for the closing zero; entries past the cap are dropped. The
        // caller's array needs room for the copied entries plus that zero.
        size_t n = std::min(pureChecksums.size(), size_t(FS_MAX_PURE_PAKS - 1));
        for (size_t i = 0; i < n; i++) checksums[i] = pureChecksums[i];
        checksums[n] = 0;
    }
    if (gamePaks) {
        size_t n = std::min(gamePakChecksums.size(), size_t(FS_MAX_GAMEPAK_CHECKSUMS - 1));
        for (size_t i = 0; i < n; i++) gamePaks[i] = gamePakChecksums[i];
        gamePaks[n] = 0;
    }
}

int hxTestFileSystem::GetPakLengthForChecksum(int32_t checksum, char* relativePath) {
    if (relativePath) relativePath[0] = '\0';
    auto found = paksByChecksum.find(checksum);
    // An unknown checksum gives length 0 and an empty path. When given, the path buffer must hold
    // FS_MAX_DOWNLOAD_PATH bytes.
    if (found == paksByChecksum.end()) return 0;
    if (relativePath) hxStr::Copynz(relativePath, found->second.first.c_str(), FS_MAX_DOWNLOAD_PATH);
    return found->second.second;
}

int hxTestFileSystem::ValidateDownloadPakForChecksum(int32_t checksum, char* relativePath, bool) {
    return GetPakLengthForChecksum(checksum, relativePath);
}

// As the engine's: the last table path that ends with "/" + name, refused when its file name
// begins with "pak"; the table path serves as the OS path.
int hxTestFileSystem::GetDownloadPakByName(const char* name, char* osPath, bool* isGamePak) {
    if (osPath) osPath[0] = '\0';
    if (isGamePak) *isGamePak = false;
    const std::string tail = std::string("/") + (name ? name : "");
    const Entry* found = nullptr;
    std::string foundPath;
    for (const auto& [path, entry] : files) {
        // The first test rejects an empty name, whose tail is a bare slash. There is no early
        // exit, so among several matches the last in path order wins.
        if (tail.size() > 1 && path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
            found = &entry;
            foundPath = path;
        }
    }
    if (found == nullptr) return 0;
    const size_t slash = foundPath.find_last_of('/');
    // The tail begins with a slash, so one is always found. A match such as "base/pak000.x" gives
    // 0 and leaves osPath empty.
    if (foundPath.compare(slash + 1, 3, "pak") == 0) return 0;
    if (osPath) hxStr::Copynz(osPath, foundPath.c_str(), FS_MAX_DOWNLOAD_PATH);
    return static_cast<int>(found->data->size());
}

hxTestFileSystem& TestFileSystem() {
    // Built on the first call and shared by all callers, so files, limits and counters carry over
    // from one test to the next until they are reset.
    static hxTestFileSystem fileSystem;
    return fileSystem;
}
