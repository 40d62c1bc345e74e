// Addon paks: "addon.conf", dependencies and file lookups that reach addons off the search path.
// The map list that joins their maps with the mapDef declarations is in FileSystemMaps.cpp.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"

#include <cstdio>

namespace {

// Turns the text of an addon definition into a new hxAddonDefinition and follows the checksums it
// holds. The parsed dependencies feed ScheduleAddonDependencies, which marks the paks it finds
// with addonSearched and walks on through their own dependencies. LocateFile looks a file up with
// the addon paks included and notes the checksum of the addon that holds it. Both work on
// addonChecksums: LocateFile adds to the list, and scheduling a dependency takes its checksum out.
constexpr uint32_t kAddonLexerFlags = 0x189c;

// Takes hex digits with or without the prefix: "0x1a2b" and "1a2b" both give 6699. A value above
// 0x7fffffff comes out negative, so 0xffffffff becomes -1. On failure out is left as it was.
bool ParseChecksum(const char* text, int32_t& out) {
    unsigned value = 0;
    if (std::sscanf(text, "0x%x", &value) != 1 && std::sscanf(text, "%x", &value) != 1) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

// The caller owns the returned definition; null means the text was rejected. The dependency block
// is read first, as quoted checksums up to the closing brace, then the map blocks.
hxAddonDefinition* hxFileSystemLocal::ParseAddonDef(const char* text, int length) {
    hxLexer src(text, length, "<addon.conf>", kAddonLexerFlags);
    hxToken token;
    hxToken value;
    if (!src.SkipPastString("addonDef")) {
        src.Warning("ParseAddonDef: no addonDef");
        return nullptr;
    }
    if (!src.ReadToken(&token)) {
        src.Warning("Expected {");
        return nullptr;
    }
    hxAddonDefinition* def = new hxAddonDefinition;
    for (;;) {
        if (!src.ReadToken(&token)) {
            delete def;
            return nullptr;
        }
        if (token.CompareNoCase("}") == 0) break;
        if (token.type != TOKEN_STRING) {
            src.Warning("Expected quoted string, but found '%s'", token.Text());
            delete def;
            return nullptr;
        }
        int32_t checksum = 0;
        if (!ParseChecksum(token.Text(), checksum)) {
            src.Warning("Could not parse checksum '%s'", token.Text());
            delete def;
            return nullptr;
        }
        def->dependencies.Append(checksum);
    }
    // A definition without map blocks is valid and leaves mapDecls empty.
    while (src.SkipPastString("mapDef")) {
        if (!src.ReadToken(&token)) {
            src.Warning("Expected map path");
            delete def;
            return nullptr;
        }
        // Until it is appended to mapDecls the dictionary belongs to this function, so a failure
        // on the way has to delete it as well as def.
        hxDict* dict = new hxDict;
        dict->Set("path", token.Text());
        if (!src.ReadToken(&token)) {
            src.Warning("Expected {");
            delete dict;
            delete def;
            return nullptr;
        }
        bool failed = false;
        while (src.ReadToken(&token) && token != "}") {
            if (token.type != TOKEN_STRING) {
                src.Warning("Expected quoted string, but found '%s'", token.Text());
                failed = true;
                break;
            }
            if (!src.ReadToken(&value)) {
                src.Warning("Unexpected end of file");
                failed = true;
                break;
            }
            // A repeated key only warns and parsing goes on. The path stored above counts too, so
            // a "path" key inside the block draws the warning.
            if (dict->FindKey(token.Text()) != nullptr) src.Warning("'%s' already defined", token.Text());
            dict->Set(token.Text(), value.Text());
        }
        if (failed) {
            delete dict;
            delete def;
            return nullptr;
        }
        def->mapDecls.Append(dict);
    }
    return def;
}

// Walks the dependencies depth first. A pak without a definition ends its branch, and an unknown
// checksum is reported and skipped so that the remaining ones are still handled.
void hxFileSystemLocal::ScheduleAddonDependencies(hxPak* pak) {
    if (pak == nullptr || pak->addonDefinition == nullptr) return;
    const hxList<int32_t>& dependencies = pak->addonDefinition->dependencies;
    for (int i = 0; i < dependencies.Num(); i++) {
        const int32_t checksum = dependencies[i];
        hxPak* dependency = FindPakByChecksum(checksum);
        if (dependency == nullptr) dependency = FindAddonPakByChecksum(checksum);
        if (dependency == nullptr) {
            hxLib::commonService->Printf("Addon pk4 %s 0x%x depends on unknown pak 0x%x\n", pak->osPath.Text(),
                                         static_cast<unsigned>(pak->checksum), static_cast<unsigned>(checksum));
            continue;
        }
        if (dependency->addonSearched) continue;
        const int index = addonChecksums.FindIndex(checksum);
        if (index >= 0) addonChecksums.RemoveIndex(index);
        // Must be set before the recursion: if A needs B and B needs A, the second visit to B
        // finds the mark and stops instead of recursing without end.
        dependency->addonSearched = true;
        hxLib::commonService->Printf("Addon pk4 %s 0x%x depends on pak %s 0x%x, will be searched\n",
                                     pak->osPath.Text(), static_cast<unsigned>(pak->checksum),
                                     dependency->osPath.Text(), static_cast<unsigned>(dependency->checksum));
        ScheduleAddonDependencies(dependency);
    }
}

int hxFileSystemLocal::LocateFile(const char* relativePath) {
    hxPak* pak = nullptr;
    // The pure list is the running map's: the map change that asks builds its own, from what the
    // new map reads. Searched under it, a pure server could never change to a map in a pak the
    // running map had not read ("Can't find map" after its "Loaded pk4" line).
    const hxList<hxPak*> runningPureList = pureList;
    pureList.Clear();
    hxFile* file = OpenFileReadSearch(relativePath, SEARCH_FOLDERS | SEARCH_PAKS | SEARCH_ADDON_PAKS, &pak, true,
                                      nullptr);
    // Put back before the first return, so a failed lookup also leaves the running map's list
    // intact.
    pureList = runningPureList;
    if (file == nullptr) return 0;
    CloseFile(file);
    // A null pak with an open file means that it came from a folder.
    if (pak == nullptr || !pak->addon) return 1;
    // Asking twice for a file in the same unsearched addon adds its checksum once, yet answers 2
    // both times.
    if (addonChecksums.FindIndex(pak->checksum) < 0) addonChecksums.Append(pak->checksum);
    return pak->addonSearched ? 1 : 2;
}

