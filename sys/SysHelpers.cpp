// System helpers: libraries, folders and paths, listings, the time-stamp text, the clipboard,
// memory facts, the user name, the hardware address and call stacks.
#include "sys/Input.h"
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "baselib/containers/List.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <ifaddrs.h>
#include <limits.h>
#include <link.h>
#include <malloc.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Answers the platform layer's small questions through Linux and POSIX calls, and through SDL for
// the desktop clipboard. Failures mostly come back as null, zero, -1 or a fallback text;
// Sys_DLL_Unload instead reports through Sys_Error. Several functions return a static buffer of
// their own, so a result lasts until the next call of the same function and is shared between
// threads. The base path is cut from the executable's path and falls back to the working
// directory. This string is the process's own clipboard copy, written by one clipboard function
// and read by the other.
std::string clipboard;

// The length test comes first so that the compared tail cannot start before the name does. For
// "maps.PK4" and ".pk4" the lengths are 8 and 4, so comparison begins at index 4 and matches
// despite the case.
bool EndsWithNoCase(const char* name, const char* suffix) {
    size_t nameLength = std::strlen(name);
    size_t suffixLength = std::strlen(suffix);
    return nameLength >= suffixLength && strcasecmp(name + nameLength - suffixLength, suffix) == 0;
}

// Uses the type readdir already gave and calls stat only for symbolic links and for file systems
// that report no type. stat follows links, so a link to a folder counts as a folder and a dangling
// link does not.
bool IsDirectory(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat status;
    return stat((folder + "/" + entry->d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

// ---- libraries ----

hxLibraryHandle Sys_DLL_Load(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    // A bare name would send the loader through the system's library folders.
    std::string named = std::strchr(path, '/') != nullptr ? std::string(path) : std::string("./") + path;
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call, and
    // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* handle = dlopen(named.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Sys_DebugPrintf("Sys_DLL_Load: %s\n", dlerror());
        return 0;
    }
    // The loader may answer with a library it already holds under the same soname from another
    // path. Comparing resolved paths catches that, while two spellings of one file still match.
    // The refused library is closed again because dlopen took a reference.
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        char wanted[PATH_MAX];
        char loaded[PATH_MAX];
        bool same = realpath(named.c_str(), wanted) != nullptr && realpath(map->l_name, loaded) != nullptr &&
                    std::strcmp(wanted, loaded) == 0;
        if (!same) {
            Sys_DebugOutput("ERROR: LoadLibrary '%s' wants to load '%s'\n", path, map->l_name);
            dlclose(handle);
            return 0;
        }
    }
    return reinterpret_cast<hxLibraryHandle>(handle);
}

void* Sys_DLL_GetSymbol(hxLibraryHandle handle, const char* name) {
    // A zero handle must stop here: dlsym would take a null handle as RTLD_DEFAULT and search the
    // whole program.
    if (handle == 0 || name == nullptr) return nullptr;
    return dlsym(reinterpret_cast<void*>(handle), name);
}

void Sys_DLL_Unload(hxLibraryHandle handle) {
    if (handle == 0) return;
    // dlclose drops one reference and the library stays mapped while others remain, so each
    // successful load needs its own unload.
    if (dlclose(reinterpret_cast<void*>(handle)) != 0) {
        const char* text = dlerror();
        Sys_Error("Sys_DLL_Unload: FreeLibrary failed - %s (%d)", text != nullptr ? text : "", errno);
    }
}

// "game" becomes "gamex86.so". A name that does not fit is cut but still terminated, so the buffer
// needs room for the base name, six more characters and the zero.
void Sys_DLL_FileName(const char* baseName, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%sx86.so", baseName != nullptr ? baseName : "");
}

// ---- folders and paths ----

// Names keep their case: on a case-sensitive file system a lower-cased name would not open.
// -1 when the folder is missing or nothing in it matches.
int Sys_ListDirectory(const char* directory, const char* extension, hxList<hxStr>& list) {
    list.Clear();
    if (directory == nullptr) return -1;
    DIR* folder = opendir(directory[0] != '\0' ? directory : ".");
    if (folder == nullptr) return -1;
    // An extension of "/" asks for folders instead of files. The entries "." and ".." are folders
    // too and are listed with the rest. The order is whatever readdir gives, unsorted.
    const bool folders = extension != nullptr && std::strcmp(extension, "/") == 0;
    const char* suffix = folders || extension == nullptr ? "" : extension;
    std::string base = directory[0] != '\0' ? directory : ".";
    while (const dirent* entry = readdir(folder)) {
        if (IsDirectory(base, entry) != folders) continue;
        if (!folders && !EndsWithNoCase(entry->d_name, suffix)) continue;
        list.Append(hxStr(entry->d_name));
    }
    closedir(folder);
    return list.Num() > 0 ? list.Num() : -1;
}

// Creates the last component only, so the parents must exist. A folder already there counts as
// success, a plain file of that name does not. errno is tested before stat runs, because stat may
// overwrite it.
bool Sys_MakeDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    if (mkdir(path, 0755) == 0) return true;
    struct stat status;
    return errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

const char* Sys_WorkingDirectory() {
    static char folder[PATH_MAX];
    if (getcwd(folder, sizeof(folder)) == nullptr) folder[0] = '\0';
    return folder;
}

const char* Sys_ExecutablePath() {
    static char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for it and the returned length
    // says where it goes. A failure returns -1 and becomes an empty path.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    path[n > 0 ? n : 0] = '\0';
    return path;
}

// The program's own folder, not the working directory: the game module and the packed default
// data sit beside the executable, and a server started from anywhere (a service manager, a
// script in another folder) still finds them.
const char* Sys_BasePathDefault() {
    static char folder[PATH_MAX];
    std::snprintf(folder, sizeof(folder), "%s", Sys_ExecutablePath());
    // Cutting at the last slash turns "/opt/game/server" into "/opt/game". For "/server" the slash
    // is the first character and is kept, which gives "/" and not an empty path.
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) return Sys_WorkingDirectory();
    *(slash == folder ? slash + 1 : slash) = '\0';
    return folder;
}

// A folder of the user's own, not the base path: an installed program's folder is often
// read-only, and the user's saves, configurations and downloads outlive a reinstall.
const char* Sys_SavePathDefault() {
    static char folder[PATH_MAX];
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, since it would make the save folder move with the working
    // directory.
    if (data != nullptr && data[0] == '/') {
        std::snprintf(folder, sizeof(folder), "%s/orvan", data);
        return folder;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // HOME can be absent, for example under a service manager, so the account database is
        // asked next.
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "";
    }
    std::snprintf(folder, sizeof(folder), "%s/.local/share/orvan", home);
    return folder;
}

const char* Sys_CDPathDefault() {
    return "";
}

// ---- texts ----

const char* Sys_TimeStampText(time_t when) {
    static char text[1024];
    tm local;
    if (localtime_r(&when, &local) == nullptr) {
        text[0] = '\0';
        return text;
    }
    const char* language = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString("sys_lang") : "";
    // English puts the month before the day and uses a twelve-hour clock; other languages put the
    // day first and use 24 hours. tm_mon counts from 0 and tm_year from 1900, hence the additions
    // in both branches.
    bool english = language[0] == '\0' || strcasecmp(language, "english") == 0;
    if (!english) {
        std::snprintf(text, sizeof(text), "%02d/%02d/%d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                      local.tm_year + 1900, local.tm_hour, local.tm_min);
    } else {
        // Midnight and noon both show as 12: hour 0 becomes 12am, 12 stays 12pm, and 15 becomes
        // 03pm.
        int hour = local.tm_hour > 12 ? local.tm_hour - 12 : (local.tm_hour == 0 ? 12 : local.tm_hour);
        std::snprintf(text, sizeof(text), "%02d/%02d/%d %02d:%02d%s", local.tm_mon + 1, local.tm_mday,
                      local.tm_year + 1900, hour, local.tm_min, local.tm_hour < 12 ? "am" : "pm");
    }
    return text;
}

// With a window the clipboard is the desktop's, shared with other programs; a server without
// one keeps its own.
void Sys_CopyToClipboard(const char* text) {
    clipboard = text != nullptr ? text : "";
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_SetClipboardText(clipboard.c_str());
}

// Returns a block from MemoryAlloc that the caller owns, or null when there is no text. While SDL
// video is up, the desktop's text replaces the private copy, even when the desktop has none.
char* Sys_ClipboardText() {
    std::string current = clipboard;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        char* shared = SDL_GetClipboardText();
        current = shared != nullptr ? shared : "";
        SDL_free(shared);
    }
    if (current.empty()) return nullptr;
    char* copy = static_cast<char*>(MemoryAlloc(current.size() + 1, 19));
    std::memcpy(copy, current.c_str(), current.size() + 1);
    // Cut at the first line break that follows other characters.
    for (size_t i = 0; copy[i] != '\0'; i++) {
        // Leading breaks are kept: a break, "abc", a break and "def" come back as the first break
        // and "abc". Text made only of breaks is returned whole. A backspace counts as a break
        // here.
        if (i > 0 && (copy[i] == '\n' || copy[i] == '\r' || copy[i] == '\b')) {
            bool others = false;
            for (size_t j = 0; j < i; j++) {
                if (copy[j] != '\n' && copy[j] != '\r' && copy[j] != '\b') others = true;
            }
            if (others) {
                copy[i] = '\0';
                break;
            }
        }
    }
    return copy;
}

const char* Sys_GetUserName() {
    static char name[1024];
    // The effective user's account decides. USER is consulted only when that id has no account
    // entry, as can happen in a container, and a missing or blank name becomes "player".
    const passwd* user = getpwuid(geteuid());
    const char* found = user != nullptr ? user->pw_name : std::getenv("USER");
    std::snprintf(name, sizeof(name), "%s", found != nullptr && found[0] != '\0' ? found : "player");
    return name;
}

// ---- locale ----

namespace {

struct hxLocaleName {
    const char* code;
    const char* name;
};

// ISO 639-1 codes of the languages a locale commonly names.
constexpr hxLocaleName kLanguageNames[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},  {"ca", "Catalan"},
    {"cs", "Czech"},     {"cy", "Welsh"},      {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},
    {"en", "English"},   {"eo", "Esperanto"},  {"es", "Spanish"},    {"et", "Estonian"},   {"eu", "Basque"},
    {"fa", "Persian"},   {"fi", "Finnish"},    {"fr", "French"},     {"ga", "Irish"},      {"gl", "Galician"},
    {"he", "Hebrew"},    {"hi", "Hindi"},      {"hr", "Croatian"},   {"hu", "Hungarian"},  {"id", "Indonesian"},
    {"is", "Icelandic"}, {"it", "Italian"},    {"ja", "Japanese"},   {"ko", "Korean"},     {"lt", "Lithuanian"},
    {"lv", "Latvian"},   {"mk", "Macedonian"}, {"ms", "Malay"},      {"mt", "Maltese"},    {"nb", "Norwegian"},
    {"nl", "Dutch"},     {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},
    {"ro", "Romanian"},  {"ru", "Russian"},    {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sq", "Albanian"},
    {"sr", "Serbian"},   {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},
    {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

// ISO 3166-1 codes of the countries a locale commonly names.
constexpr hxLocaleName kCountryNames[] = {
    {"AR", "Argentina"},     {"AT", "Austria"},        {"AU", "Australia"},    {"BE", "Belgium"},
    {"BG", "Bulgaria"},      {"BR", "Brazil"},         {"BY", "Belarus"},      {"CA", "Canada"},
    {"CH", "Switzerland"},   {"CL", "Chile"},          {"CN", "China"},        {"CO", "Colombia"},
    {"CZ", "Czech Republic"}, {"DE", "Germany"},       {"DK", "Denmark"},      {"EE", "Estonia"},
    {"EG", "Egypt"},         {"ES", "Spain"},          {"FI", "Finland"},      {"FR", "France"},
    {"GB", "United Kingdom"}, {"GR", "Greece"},        {"HK", "Hong Kong"},    {"HR", "Croatia"},
    {"HU", "Hungary"},       {"ID", "Indonesia"},      {"IE", "Ireland"},      {"IL", "Israel"},
    {"IN", "India"},         {"IR", "Iran"},           {"IS", "Iceland"},      {"IT", "Italy"},
    {"JP", "Japan"},         {"KR", "Korea"},          {"LT", "Lithuania"},    {"LU", "Luxembourg"},
    {"LV", "Latvia"},        {"MX", "Mexico"},         {"MY", "Malaysia"},     {"NL", "Netherlands"},
    {"NO", "Norway"},        {"NZ", "New Zealand"},    {"PE", "Peru"},         {"PH", "Philippines"},
    {"PL", "Poland"},        {"PT", "Portugal"},       {"RO", "Romania"},      {"RS", "Serbia"},
    {"RU", "Russia"},        {"SA", "Saudi Arabia"},   {"SE", "Sweden"},       {"SG", "Singapore"},
    {"SI", "Slovenia"},      {"SK", "Slovakia"},       {"TH", "Thailand"},     {"TR", "Turkey"},
    {"TW", "Taiwan"},        {"UA", "Ukraine"},        {"US", "United States"}, {"VE", "Venezuela"},
    {"VN", "Vietnam"},       {"ZA", "South Africa"},
};

// Taking the array by reference carries its length along, so one function serves both tables. The
// scan ignores case, and null tells the caller to fall back to the raw code.
template <size_t N>
const char* FindLocaleName(const hxLocaleName (&table)[N], const char* code) {
    for (const hxLocaleName& entry : table)
        if (strcasecmp(entry.code, code) == 0) return entry.name;
    return nullptr;
}

}  // namespace

void Sys_LocaleNames(char* country, int countrySize, char* language, int languageSize) {
    std::snprintf(country, size_t(countrySize), "unknown");
    std::snprintf(language, size_t(languageSize), "unknown");
    const char* locale = nullptr;
    // The first non-empty variable wins, in the precedence POSIX gives them: LC_ALL, then
    // LC_MESSAGES, then LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    // "C" and "POSIX" name no language; "ll_CC.codeset@modifier" does.
    if (locale == nullptr || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0) return;
    char languageCode[16] = {};
    char countryCode[16] = {};
    size_t i = 0;
    // Past 15 characters the loop stops storing but goes on counting, so i still lands on the
    // separator, and the zeroed arrays stay terminated. "pt_BR.UTF-8" gives "pt" and "BR", hence
    // Portuguese and Brazil; "de" has no underscore, so its country stays "unknown".
    for (; locale[i] != '\0' && locale[i] != '_' && locale[i] != '.' && locale[i] != '@'; i++)
        if (i < sizeof(languageCode) - 1) languageCode[i] = locale[i];
    if (locale[i] == '_') {
        const char* rest = locale + i + 1;
        for (size_t j = 0; rest[j] != '\0' && rest[j] != '.' && rest[j] != '@'; j++)
            if (j < sizeof(countryCode) - 1) countryCode[j] = rest[j];
    }
    // A code the tables do not hold is still the locale's answer: better than "unknown".
    if (languageCode[0] != '\0') {
        const char* found = FindLocaleName(kLanguageNames, languageCode);
        std::snprintf(language, size_t(languageSize), "%s", found != nullptr ? found : languageCode);
    }
    if (countryCode[0] != '\0') {
        const char* found = FindLocaleName(kCountryNames, countryCode);
        std::snprintf(country, size_t(countrySize), "%s", found != nullptr ? found : countryCode);
    }
}

// ---- memory ----

void Sys_GetMemoryStatus(hxMemoryStatus& status) {
    status = hxMemoryStatus{};
    struct sysinfo info;
    if (sysinfo(&info) != 0) return;
    // sysinfo counts in blocks of mem_unit bytes. The product is formed in 64 bits before the
    // shift to megabytes: 4194304 blocks of 4096 bytes give 16384.
    auto mb = [&info](unsigned long amount) {
        return static_cast<int>((static_cast<uint64_t>(amount) * info.mem_unit) >> 20);
    };
    status.totalPhysical = mb(info.totalram);
    status.availablePhysical = mb(info.freeram + info.bufferram);
    status.totalPageFile = mb(info.totalswap);
    status.availablePageFile = mb(info.freeswap);
    status.totalVirtual = status.totalPhysical + status.totalPageFile;
    status.availableVirtual = status.availablePhysical + status.availablePageFile;
    status.availableExtendedVirtual = 0;
    // The used share in percent: 16000 MB with 4000 available gives 100 - 25 = 75. 100LL keeps the
    // product from overflowing an int, and a total of zero skips the division.
    status.memoryLoad =
        status.totalPhysical > 0 ? 100 - static_cast<int>(100LL * status.availablePhysical / status.totalPhysical) : 0;
}

void Sys_SetWorkingSetSize(int, int) {
    // Linux sets no working-set bounds for a process; the kernel pages as it needs.
}

// Linux keeps no working-set bounds to trim to; what a trim after a load is for, handing back the
// memory the load freed, malloc_trim does for the heap.
void Sys_TrimWorkingSet(int minimum, int maximum) {
    // Only the pair -1, -1 asks for a trim; other bounds do nothing.
    if (minimum == -1 && maximum == -1) malloc_trim(0);
}

int Sys_SystemRamMB() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    uint64_t megabytes = (static_cast<uint64_t>(info.totalram) * info.mem_unit) >> 20;
    // Rounds to the nearest multiple of 16, halves upwards: 7953 + 8 = 7961, and clearing the low
    // four bits gives 7952, while 24 becomes 32.
    return static_cast<int>((megabytes + 8) & ~static_cast<uint64_t>(15));
}

int Sys_VideoRamMB() {
    return 0;
}

// ---- hardware address ----

int Sys_ReadEthernetAddress(unsigned char* buffer, int maxLength) {
    if (buffer == nullptr || maxLength <= 0) return 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int copied = 0;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // The list has a separate entry for each address of an interface, and ifa_addr may be
        // null. The hardware address is in the AF_PACKET entries.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Loopback has another hardware type and is passed over. The first Ethernet interface
        // listed wins, which need not be the one carrying the traffic. Leaving by break lets the
        // list be freed below.
        if (link->sll_hatype != ARPHRD_ETHER) continue;
        copied = link->sll_halen < maxLength ? link->sll_halen : maxLength;
        std::memcpy(buffer, link->sll_addr, static_cast<size_t>(copied));
        break;
    }
    freeifaddrs(list);
    return copied;
}

// ---- call stacks ----

void Sys_CaptureCallStack(uintptr_t* addresses, int count) {
    if (addresses == nullptr || count <= 0) return;
    // One of the 128 frames is dropped, so at most 127 callers are reported. Slots left over are
    // zeroed: 5 frames found for a count of 8 give four addresses and four zeros.
    void* frames[128];
    int found = backtrace(frames, 128);
    int taken = 0;
    // Frame 0 is this function.
    for (int i = 1; i < found && taken < count; i++) addresses[taken++] = reinterpret_cast<uintptr_t>(frames[i]);
    while (taken < count) addresses[taken++] = 0;
}

const char* Sys_FormatCallStack(const uintptr_t* addresses, int count) {
    static char text[4096];
    size_t used = 0;
    text[0] = '\0';
    // Walks backwards so that the outermost caller comes first and the arrows read in call order.
    // Zero entries from a shallow stack are printed too, ahead of the real ones.
    for (int i = count - 1; i >= 0 && addresses != nullptr; i--) {
        int n = std::snprintf(text + used, sizeof(text) - used, " -> 0x%016llx",
                              static_cast<unsigned long long>(addresses[i]));
        // snprintf returns the length it wanted, so a total reaching the buffer's size means the
        // entry was cut. At 22 characters an entry, 186 fit; beyond that the innermost callers are
        // missing.
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof(text)) break;
        used += static_cast<size_t>(n);
    }
    return text;
}

// ---- the two helpers that start nothing ----

void Sys_OpenURL(const char* url, bool) {
    const char* shown = url != nullptr ? url : "";
    // During the exit sequence the request goes to the developer print alone and the ordinary
    // messages are skipped.
    if (platformState.exitSequence) {
        if (hxLib::commonService != nullptr) {
            hxLib::commonService->DeveloperPrintf("OpenURL: already in an exit sequence, ignoring %s\n", shown);
        }
        return;
    }
    // A server opens no browser: the address may have come from the network.
    if (hxLib::commonService != nullptr) {
        hxLib::commonService->Printf("Open URL: %s\n", shown);
        hxLib::commonService->Printf("Could not open url: '%s' \n", shown);
    }
}

void Sys_LaunchProcess(const char* path, bool) {
    char copied[260];
    std::snprintf(copied, sizeof(copied), "%s", path != nullptr ? path : "");
    // A downloaded program is never run.
    if (hxLib::commonService != nullptr) {
        hxLib::commonService->Printf("Could not start process: '%s' \n", copied);
    }
}

// ---- input devices ----

int Sys_KeyboardEventCount() { return IN_PollKeyboard(); }
bool Sys_KeyboardEvent(int index, int& key, bool& down) { return IN_ReturnKeyboardEvent(index, key, down); }
int Sys_MouseEventCount() { return IN_PollMouse(); }
bool Sys_MouseEvent(int index, int& action, int& value) { return IN_ReturnMouseEvent(index, action, value); }
int Sys_JoystickEventCount() { return IN_PollJoystick(); }
bool Sys_JoystickEvent(int index, int& action, int& value) { return IN_ReturnJoystickEvent(index, action, value); }
