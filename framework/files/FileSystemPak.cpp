// Pak archives: opening and hashing their directories, the pak checksum, downloaded paks,
// purity for the pure list, the language from the language paks and the protocol variant.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/files/Unzip.h"
#include "sys/Sys.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kEntryNameSize = 2048;

// Entries that do not make a pak matter for purity.
struct PureExclusion {
    enum Test { BY_EXTENSION, PREFIX_AND_EXTENSION, FULL_NAME };
    Test test;
    const char* name;
    const char* extension;
};

// One entry that matches no row is enough to make its pak matter. The "/" and "\\" rows take the
// folder entries, so these never count against a pak.
const PureExclusion kPureExclusions[] = {
    {PureExclusion::BY_EXTENSION, "", "/"},
    {PureExclusion::BY_EXTENSION, "", "\\"},
    {PureExclusion::BY_EXTENSION, "", ".gui"},
    {PureExclusion::PREFIX_AND_EXTENSION, "strings/", ".lang"},
    {PureExclusion::PREFIX_AND_EXTENSION, "sound/vo_", ".ogg"},
    {PureExclusion::PREFIX_AND_EXTENSION, "fonts/", ".dds"},
    {PureExclusion::PREFIX_AND_EXTENSION, "fonts/", ".tga"},
    {PureExclusion::PREFIX_AND_EXTENSION, "fonts/", ".fontdat"},
    {PureExclusion::PREFIX_AND_EXTENSION, "video/", ".roq"},
    {PureExclusion::PREFIX_AND_EXTENSION, "lipsync/", ".lipsync"},
    {PureExclusion::FULL_NAME, "default.cfg", ""},
};

// The length test comes first because name + length - n would point before the name when the
// suffix is longer.
bool EndsWithNoCase(const char* name, size_t length, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return length >= n && hxStr::CompareNoCase(name + length - n, suffix) == 0;
}

// The comparisons with '>' leave out a name that is nothing but the extension or the prefix.
// "strings/english.lang" has 20 characters against a prefix of 8 and ends in ".lang", so it is
// excluded; "strings/english.txt" is not.
bool IsExcluded(const char* name) {
    const size_t length = std::strlen(name);
    for (const PureExclusion& row : kPureExclusions) {
        switch (row.test) {
            case PureExclusion::BY_EXTENSION:
                if (length > std::strlen(row.extension) && EndsWithNoCase(name, length, row.extension)) return true;
                break;
            case PureExclusion::PREFIX_AND_EXTENSION: {
                const size_t prefixLength = std::strlen(row.name);
                if (length > prefixLength && EndsWithNoCase(name, length, row.extension) &&
                    hxStr::ComparePathsLimited(name, row.name, static_cast<int32_t>(prefixLength)) == 0) {
                    return true;
                }
                break;
            }
            case PureExclusion::FULL_NAME:
                if (length == std::strlen(row.name) && hxStr::CompareNoCase(name, row.name) == 0) return true;
                break;
        }
    }
    return false;
}

// The result points into path and lives only as long as it does; a path that ends in a slash gives
// the empty string.
const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; c++) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

}  // namespace

// Returns a new pak that is on no list yet, or null after printing the reason. The caller links it
// into a search list.
hxPak* hxFileSystemLocal::OpenPak(const char* osPath) {
    hxSys* sys = hxLib::systemService;
    // Only a regular file can be a pak: opening a FIFO of that name would wait for a writer
    // for ever, and a folder's length means nothing.
    // Each pak skipped is named with its reason: an addon cut short by a failed copy would
    // otherwise be missing with no word, its maps "not found".
    struct stat info {};
    if (stat(osPath, &info) != 0) {
        hxLib::commonService->Printf("pak file %s cannot be read (%s), skipped\n", osPath, std::strerror(errno));
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        hxLib::commonService->Printf("pak file %s is not a regular file, skipped\n", osPath);
        return nullptr;
    }
    // Cleared so that the message below cannot print the reason of some earlier failure.
    errno = 0;
    FILE* stream = OpenOSFile(osPath, "rb", nullptr);
    if (stream == nullptr) {
        hxLib::commonService->Printf("pak file %s cannot be read (%s), skipped\n", osPath,
                                     errno != 0 ? std::strerror(errno) : "it does not open");
        return nullptr;
    }
    // Paks use int sizes and 32-bit seeks: a file beyond them is skipped like one that does not open.
    const int length = OSFileLength(stream);
    // The stream serves only to measure the file; the zip reader opens the path by itself.
    sys->FileClose(stream);
    if (length < 0) {
        hxLib::commonService->Printf("pak file %s is larger than a pak can be (2 GB), skipped\n", osPath);
        return nullptr;
    }

    hxZipArchive* archive = hxZipOpen(osPath);
    int entryCount = 0;
    if (archive == nullptr || hxZipGetGlobalInfo(archive, &entryCount, nullptr) != ZIP_OK || entryCount < 0) {
        if (archive != nullptr) hxZipClose(archive);
        hxLib::commonService->Printf("pak file %s is not a whole zip archive (cut short or damaged), skipped\n",
                                     osPath);
        return nullptr;
    }

    hxPak* pak = new hxPak;
    pak->osPath = osPath;
    pak->archive = archive;
    pak->entryCount = entryCount;
    pak->length = length;
    // The buckets and the next links point into this array, so it is made in its full size at once
    // and must not move. An empty archive still gets one element.
    pak->entries = new hxPakEntry[entryCount > 0 ? entryCount : 1];

    // The checksum's input: four bytes for each entry that has content, in directory order. Names
    // and empty entries do not change the checksum, but the order of the files does.
    std::vector<uint8_t> crcs;
    crcs.reserve(static_cast<size_t>(entryCount) * 4);
    bool folderEntry = false;
    bool nameWithFolder = false;
    int read = 0;
    char name[kEntryNameSize];
    // Stops at the claimed count even if the directory goes on, which keeps read inside the array.
    // An error midway ends the loop too, and the entries read so far are kept.
    for (int status = entryCount > 0 ? hxZipGoToFirstEntry(archive) : ZIP_END_OF_LIST;
         status == ZIP_OK && read < entryCount; status = hxZipGoToNextEntry(archive)) {
        hxZipEntryInfo info;
        if (hxZipGetCurrentEntryInfo(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != ZIP_OK) break;
        if (info.uncompressedSize > 0) {
            // Fixes the byte order, so that every machine gets the same checksum: a CRC of
            // 0x11223344 is hashed as 44 33 22 11.
            const int32_t crc = LittleEndianLong(static_cast<int32_t>(info.crc));
            uint8_t bytes[4];
            std::memcpy(bytes, &crc, sizeof(bytes));
            crcs.insert(crcs.end(), bytes, bytes + 4);
        }
        const int hash = FS_HashPath(name);
        hxPakEntry& entry = pak->entries[read++];
        entry.name = name;
        entry.name.ToLower();
        entry.name.ToForwardSlashes();
        const int nameLength = entry.name.Length();
        if (nameLength > 0 && entry.name[nameLength - 1] == '/') folderEntry = true;
        if (std::strchr(name, '/') != nullptr) nameWithFolder = true;
        entry.directoryOffset = hxZipGetCurrentDirectoryPosition(archive);
        entry.key = FS_NameKey(entry.name.Text());
        // Each entry goes to the head of its chain, so of two entries with the same name the later
        // one in the directory is found: with "a.cfg" as entries 3 and 7, a lookup answers 7.
        entry.next = pak->buckets[hash];
        pak->buckets[hash] = &entry;
    }
    // An archive that claims entries but whose directory yields none would answer nothing.
    if (entryCount > 0 && read == 0) {
        hxLib::commonService->Printf("pak file %s has no readable entries, skipped\n", osPath);
        delete pak;
        return nullptr;
    }

    // This only warns; the pak is still used. Paks with all their files at the root are not
    // concerned.
    if (nameWithFolder && !folderEntry && std::strstr(osPath, "pak017.pk4") == nullptr &&
        std::strstr(osPath, "zpak_english_01.pk4") == nullptr) {
        hxLib::commonService->DeveloperWarning(
            "pak file %s does not have directory entries ( FS subsystem requires it )", osPath);
    }

    // Must follow the loop, when the chains are complete, and come before the lookup of
    // "addon.conf". It takes read, not entryCount, because elements past read hold no name.
    pak->BuildLookup(read);
    const hxPakEntry* addonConf = pak->Find("addon.conf", FS_HashPath("addon.conf"));
    if (addonConf != nullptr) {
        // The presence of the file alone makes the pak an addon. When it is empty or reads short,
        // addonDefinition stays null, so users of the definition must test for that.
        pak->addon = true;
        hxFile* file = OpenPakEntry(pak, addonConf, "addon.conf");
        if (file != nullptr) {
            const int size = file->Length();
            if (size > 0) {
                char* text = static_cast<char*>(MemoryAlloc(static_cast<size_t>(size) + 1, 0));
                const int got = file->Read(text, size);
                if (got == size) {
                    text[size] = '\0';
                    pak->addonDefinition = ParseAddonDef(text, size);
                }
                // The text goes away here, so nothing in the definition may point into it.
                MemoryFree(text);
            }
            CloseFile(file);
        }
    }

    pak->checksum = static_cast<int32_t>(BlockChecksumMD4(crcs.data(), static_cast<uint32_t>(crcs.size())));
    return pak;
}

// The path is relative to the save path. Returns the pak's checksum, or 0 on failure.
int hxFileSystemLocal::AddZipFile(const char* path) {
    if (path == nullptr) return 0;
    hxStr osPath = fs_savepath.StringValue();
    osPath.AppendPath(path);
    hxPak* pak = OpenPak(osPath.Text());
    if (pak == nullptr) {
        hxLib::commonService->DeveloperWarning("AddZipFile %s failed\n", path);
        return 0;
    }
    pak->isNew = true;
    hxSearchElement* element = new hxSearchElement;
    element->pak = pak;
    // Walking the links themselves lets an empty search path need no case of its own. The pak goes
    // last, so it is searched after everything already there.
    hxSearchElement** link = &searchPaths;
    while (*link != nullptr) link = &(*link)->next;
    *link = element;
    hxLib::commonService->Printf("Appended pk4 %s with checksum 0x%x\n", osPath.Text(),
                                 static_cast<unsigned>(pak->checksum));
    return pak->checksum;
}

// Worked out once and then kept in the pak. A pak of "fonts/", "fonts/a.tga" and "default.cfg" has
// 3 of 3 entries excluded and is exempt; with "maps/a.map" added, the file name decides:
// "pak004.pk4" is always pure, "mymod.pk4" only if referenced.
int hxFileSystemLocal::PakPurity(hxPak* pak) {
    if (pak->purity != PURITY_UNSET) return pak->purity;
    int excluded = 0;
    bool stopped = false;
    for (int b = 0; b < FS_PAK_HASH_SIZE && !stopped; b++) {
        for (const hxPakEntry* entry = pak->buckets[b]; entry != nullptr; entry = entry->next) {
            if (!IsExcluded(entry->name.Text())) {
                // The break leaves only this chain; the flag ends the walk over the buckets as
                // well.
                stopped = true;
                break;
            }
            excluded++;
        }
    }
    // Tested before the file name, so even a "pak" file is exempt when all its entries are
    // excluded. A pak without entries is exempt too, 0 being equal to 0.
    if (excluded == pak->entryCount) {
        pak->purity = PURITY_EXEMPT;
    } else if (hxStr::CompareNoCaseLimited(FileNamePart(pak->osPath.Text()), "pak", 3) == 0) {
        pak->purity = PURITY_ALWAYS;
    } else {
        pak->purity = PURITY_IF_REFERENCED;
    }
    return pak->purity;
}

// Needs the search path in place. The order of the table is the priority: with both the Spanish
// and the French pak present, Spanish wins, and English remains when none is found.
void hxFileSystemLocal::SetLanguageFromPaks() {
    static const char* const languages[] = {"spanish", "french", "italian", "russian", "polish", "czech"};
    const char* chosen = "english";
    for (const char* language : languages) {
        const hxStr wanted = FormatTemp("zpak_%s.pk4", language);
        bool found = false;
        for (hxSearchElement* e = searchPaths; e != nullptr && !found; e = e->next) {
            // Folders have no pak and are passed over. The whole file name must match, so
            // "zpak_french_01.pk4" does not select French.
            found = e->pak != nullptr && hxStr::CompareNoCase(FileNamePart(e->pak->osPath.Text()), wanted.Text()) == 0;
        }
        if (found) {
            chosen = language;
            break;
        }
    }
    if (hxLib::cvarService != nullptr) hxLib::cvarService->SetCVarString("sys_lang", chosen);
}

// The pak is recognised by its checksum, whatever its file name, so the search path must be filled
// before this runs.
void hxFileSystemLocal::DetectGermanVersion() {
    int protocolMinor = int(ASYNC_PROTOCOL_VERSION & 0xFFFF);
    if (FindPakByChecksum(static_cast<int32_t>(0x9ef595cfu)) == nullptr) {
        hxStr::snPrintf(demoExtension, sizeof(demoExtension), ".ndmo%d", protocolMinor);
        return;
    }
    // Written before the minor is changed below: at minor 62 the extension is ".ndmo62G" although
    // the protocol becomes 2.63.
    hxStr::snPrintf(demoExtension, sizeof(demoExtension), ".ndmo%dG", protocolMinor);
    if (protocolMinor == 62) {
        protocolMinor = 63;
        ASYNC_PROTOCOL_VERSION = 0x2003f;
    } else if (protocolMinor > 63 && (protocolMinor & 0x8000) == 0) {
        // The high bit marks the variant: minor 65 (0x41) becomes 0x8041, and the whole version
        // 0x28041. A minor that already has the bit, or is 63, takes the last branch, so a second
        // call does not change the version again.
        protocolMinor |= 0x8000;
        ASYNC_PROTOCOL_VERSION = uint32_t(protocolMinor) + 0x20000u;
    } else {
        return;
    }
    hxLib::commonService->Printf("German version of Orvan detected, setting protocol to %d.%d\n", 2, protocolMinor);
}
