// hxAASFileManagerLocal: the engine's loader of navigation area files from the file system.
#include "baselib/Lib.h"
#include "framework/aas/AASFileLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

namespace {

// Turns a file name into a checked hxAASFileLocal on the heap, or nullptr on failure. The caller
// owns the result and gives it back through FreeAasFile; the manager keeps no list of loaded
// files.
class hxAASFileManagerLocal final : public hxAASFileManager {
public:
    hxAASFile* LoadAasFile(const char* fileName, unsigned mapFileCRC) override {
        hxLib::commonService->Printf("[Load AAS]\n");
        hxFileSystem* files = hxLib::fileService;
        void* buffer = nullptr;
        // A missing file service or name becomes length -1, so the test below also guarantees that
        // files is not null when the buffer is freed.
        const int length = files != nullptr && fileName != nullptr ? files->ReadFile(fileName, &buffer, nullptr) : -1;
        if (length < 0 || buffer == nullptr) return nullptr;
        const bool allowOld = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("ai_allowOldAAS");
        auto* file = new hxAASFileLocal;
        const auto result = file->Load(fileName, static_cast<const char*>(buffer), length, mapFileCRC, allowOld);
        // Released before the result is tested, so a refused file gives back its text too.
        files->FreeFile(buffer);
        if (result != hxAASFileLocal::LoadResult::Ok) {
            delete file;
            return nullptr;
        }
        return file;
    }

    void FreeAasFile(hxAASFile* file) override { delete file; }
};

hxAASFileManagerLocal managerLocal;

}  // namespace

hxAASFileManager* AASFileManagerService() { return &managerLocal; }
