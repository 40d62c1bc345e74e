// Arbitrary bytes as the one pak of a search path: the file system opens it, then every entry
// it named is read by name, listed, and a name taken from the input is looked up.
#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystemLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/ZipMaker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A base folder in the build folder; the pak is removed after every input.
const std::string& BaseFolder() {
    static const std::string path = std::string(ORVAN_FUZZ_TEMP) + "/fuzz_pak_read_" + std::to_string(getpid());
    return path;
}

std::string PakPath() { return BaseFolder() + "/zvbase/pak000.pk4"; }

struct hxRemovePak {
    ~hxRemovePak() { unlink(PakPath().c_str()); }
};

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    hxLib::cvarService = cvarSystem;
    cvarSystem->Init();
    for (hxCVar* const* v = hxFileSystemLocal::variables; *v != nullptr; v++) cvarSystem->RegisterCVar(*v);
    mkdir(BaseFolder().c_str(), 0700);
    mkdir((BaseFolder() + "/zvbase").c_str(), 0700);
    // A loose default.cfg lets every start succeed whatever the pak holds.
    hxWriteBytes(BaseFolder() + "/zvbase/default.cfg", {'/', '/', '\n'});
    cvarSystem->SetCVarString("fs_basepath", BaseFolder().c_str());
    cvarSystem->SetCVarString("fs_savepath", "");
    cvarSystem->SetCVarString("fs_devpath", "");
    cvarSystem->SetCVarString("fs_cdpath", "");
    cvarSystem->SetCVarString("fs_game", "");
    std::atexit([] {
        fileSystemLocal.Shutdown(false);
        unlink((BaseFolder() + "/zvbase/default.cfg").c_str());
        rmdir((BaseFolder() + "/zvbase").c_str());
        rmdir(BaseFolder().c_str());
    });
}

void ReadByName(const char* name) {
    if (name[0] == '\0') return;   // an empty name is the caller's fault, and fatal
    void* buffer = nullptr;
    const int length = fileSystemLocal.ReadFile(name, &buffer, nullptr);
    if (buffer != nullptr) {
        if (length < 0 || static_cast<const char*>(buffer)[length] != '\0') abort();
        fileSystemLocal.FreeFile(buffer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    SetUpOnce();
    if (size > (256u << 10)) return 0;
    hxRemovePak removeAfterwards;
    if (!hxWriteBytes(PakPath(), std::vector<uint8_t>(data, data + size))) abort();

    fileSystemLocal.Restart();
    for (hxSearchElement* e = fileSystemLocal.searchPaths; e != nullptr; e = e->next) {
        if (e->pak == nullptr) continue;
        if (e->pak->entryCount < 0) abort();
        fileSystemLocal.PakPurity(e->pak);
        const int count = e->pak->entryCount < 64 ? e->pak->entryCount : 64;
        for (int i = 0; i < count; i++) ReadByName(e->pak->entries[i].name.Text());
    }
    // The last bytes of the input as a name, up to the first zero.
    const size_t tail = size < 32 ? size : 32;
    const std::string name(reinterpret_cast<const char*>(data + size - tail), tail);
    ReadByName(name.c_str());
    hxFileNameList* list = fileSystemLocal.ListFiles("", "", false, true, nullptr);
    fileSystemLocal.FreeFileList(list);
    list = fileSystemLocal.ListFilesRecursive("", "/", false, nullptr);
    fileSystemLocal.FreeFileList(list);
    return 0;
}
