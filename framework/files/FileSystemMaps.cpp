// The numbered map list: the mapDef declarations first, then the maps of searched addons that no
// declaration names, then every map of the addons off the search path. Load screens of addon
// maps are copied out of their paks under the save path.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/PathValidator.h"

namespace {

const hxList<hxDict*>* MapsOf(const hxPak* pak) {
    return pak != nullptr && pak->addon && pak->addonDefinition != nullptr ? &pak->addonDefinition->mapDecls : nullptr;
}

// Before the declaration manager has its types there are no map declarations.
bool HaveMapDecls() { return declManager != nullptr && declManager->GetNumDeclTypes() > DECL_MAPDEF; }

bool IsDeclaredMap(const hxDict* map) {
    return HaveMapDecls() && declManager->FindType(DECL_MAPDEF, map->GetString("path"), false, false) != nullptr;
}

int DeclaredMapCount() { return HaveMapDecls() ? declManager->GetNumDecls(DECL_MAPDEF) : 0; }

}  // namespace

// The addon maps after the declarations, in numbering order; stops when visit answers true.
template <typename Visit>
static bool ForEachAddonMap(hxSearchElement* searchPaths, hxSearchElement* addonPaks, Visit visit) {
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        const hxList<hxDict*>* maps = MapsOf(e->pak);
        if (maps == nullptr) continue;
        for (int i = 0; i < maps->Num(); i++)
            if (!IsDeclaredMap((*maps)[i]) && visit((*maps)[i])) return true;
    }
    for (hxSearchElement* e = addonPaks; e != nullptr; e = e->next) {
        const hxList<hxDict*>* maps = MapsOf(e->pak);
        if (maps == nullptr) continue;
        for (int i = 0; i < maps->Num(); i++)
            if (visit((*maps)[i])) return true;
    }
    return false;
}

int hxFileSystemLocal::GetNumMaps() {
    int count = DeclaredMapCount();
    ForEachAddonMap(searchPaths, addonPaks, [&count](const hxDict*) {
        count++;
        return false;
    });
    return count;
}

int hxFileSystemLocal::FindMapDeclIndex(const char* mapPath) {
    if (mapPath == nullptr) return -1;
    if (HaveMapDecls()) {
        const hxDecl* decl = declManager->FindType(DECL_MAPDEF, mapPath, false, false);
        if (decl != nullptr) return decl->Index();
    }
    int index = DeclaredMapCount();
    const bool found = ForEachAddonMap(searchPaths, addonPaks, [&](const hxDict* map) {
        if (hxStr::CompareNoCase(map->GetString("path"), mapPath) == 0) return true;
        index++;
        return false;
    });
    return found ? index : -1;
}

const hxDict* hxFileSystemLocal::GetMapDecl(int index) {
    if (index < 0) return nullptr;
    const int declared = DeclaredMapCount();
    if (index < declared) {
        const hxDeclEntityDef* decl = dynamic_cast<const hxDeclEntityDef*>(declManager->DeclByIndex(DECL_MAPDEF, index, true));
        if (decl == nullptr) hxLib::commonService->Error("hxFileSystemLocal::GetMapDecl %d: not found\n", index);
        mapDict = decl->dict;
        mapDict.Set("path", decl->GetName());
        for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
            const hxList<hxDict*>* maps = MapsOf(e->pak);
            if (maps == nullptr) continue;
            for (int i = 0; i < maps->Num(); i++) {
                if (hxStr::CompareNoCase((*maps)[i]->GetString("path"), decl->GetName()) != 0) continue;
                hxLib::commonService->DeveloperWarning(
                    "Declaring a mapDef outside of addon.conf is deprecated for addons; use only addon.conf");
                mapDict.Copy(*(*maps)[i]);
                return &mapDict;
            }
        }
        return &mapDict;
    }
    int place = declared;
    const hxDict* entry = nullptr;
    ForEachAddonMap(searchPaths, addonPaks, [&](const hxDict* map) {
        if (place++ != index) return false;
        entry = map;
        return true;
    });
    if (entry == nullptr) return nullptr;
    mapDict = *entry;
    return &mapDict;
}

const hxDict* hxFileSystemLocal::GetMapDeclByName(const char* mapPath) {
    const int index = FindMapDeclIndex(mapPath);
    return index < 0 ? nullptr : GetMapDecl(index);
}

namespace {
// A 4096 by 4096 image of four bytes a pixel, with room for its header.
constexpr int MAX_LOAD_SCREEN_BYTES = 4096 * 4096 * 4 + 65536;
}  // namespace

void hxFileSystemLocal::FindMapScreenshot(const char* mapPath, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    hxStr name = mapPath != nullptr ? mapPath : "";
    name.RemoveDirectory();
    name.RemoveExtension();
    hxStr::snPrintf(buffer, size, "gfx/guis/loadscreens/%s.tga", name.Text());
    if (ReadFile(buffer, nullptr, nullptr) >= 0) return;
    // The name comes from a map path that a server or an addon may give: it must stay a plain
    // name inside the save path's splash folder.
    const hxStr copied = FormatTemp("textures/splash/addon/%s.tga", name.Text());
    hxPak* pak = nullptr;
    hxFile* file = name.Length() > 0 && hxIsSafeRelativePath(copied.Text())
                       ? OpenFileReadSearch(buffer, SEARCH_ADDON_PAKS, &pak, false, nullptr)
                       : nullptr;
    if (file == nullptr) {
        hxStr::Copynz(buffer, "gfx/guis/loadscreens/generic.tga", size);
        return;
    }
    // The length is what the addon's zip header claims, up to 2 GB from a damaged or hostile
    // pak: a load screen larger than any real image, or one that does not read whole, is not
    // copied, and the map shows the generic screen.
    const int length = file->Length();
    char* data = length > 0 && length <= MAX_LOAD_SCREEN_BYTES
                     ? static_cast<char*>(MemoryAlloc(static_cast<size_t>(length), 0))
                     : nullptr;
    const int read = data != nullptr ? file->Read(data, length) : -1;
    CloseFile(file);
    if (read != length) {
        if (data != nullptr) MemoryFree(data);
        hxStr::Copynz(buffer, "gfx/guis/loadscreens/generic.tga", size);
        return;
    }
    WriteFile(copied.Text(), data, read, "fs_savepath");
    MemoryFree(data);
    hxStr::Copynz(buffer, copied.Text(), size);
}
