// A game module for the binding tests: it binds like the real one, prints each Init with the
// memory functions it was given and each Shutdown, and registers a game command (flag 16) that
// it never removes, so the engine has to; each media precache prints a line.
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "matchmod/Game.h"
#include "tests/support/NullGame.h"

namespace {

hxCommon* engine = nullptr;
hxCmdSystem* commands = nullptr;

void RecorderCommand(const hxCmdArgs&) { engine->Printf("recorder command ran\n"); }

class hxRecordingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn allocate, hxGameFreeFn release, hxGameBlockSizeFn blockSize) override {
        engine->Printf("recorder Init %p %p %p\n", reinterpret_cast<void*>(allocate),
                       reinterpret_cast<void*>(release), reinterpret_cast<void*>(blockSize));
        if (commands != nullptr) commands->AddCommand("recorderCommand", RecorderCommand, CMDFLAG_GAME, "left behind");
    }
    void Shutdown() override { engine->Printf("recorder Shutdown\n"); }
    void PrecacheDictMedia(const hxDict* dict) override {
        engine->Printf(dict != nullptr ? "recorder precache\n" : "recorder precache of nothing\n");
    }
};

hxRecordingGame recordingGame;
hxGameEdit recordingEdit;
class hxRecordingLog final : public wzGameLog {
public:
    void Init() override {}
    void Shutdown() override {}
    void SyncWithCvar(int) override {}
    void RunFrame() override {}
    void SetInt(const char*, int) override {}
    void SetFloat(const char*, float) override {}
    void SetString(const char*, const char*) override {}
    void SetBool(const char*, bool) override {}
    void AddInt(const char*, int) override {}
    void AddFloat(const char*, float) override {}
};
hxRecordingLog recordingLog;
hxGameExport recordingExport;

}  // namespace

extern "C" __attribute__((visibility("default"))) hxGameExport* GetGameAPI(hxGameImport* import) {
    if (import->version == GAME_INTERFACE_VERSION) {
        engine = import->common;
        commands = import->cmdSystem;
    }
    recordingExport = {GAME_INTERFACE_VERSION, &recordingGame, &recordingEdit, &recordingLog};
    return &recordingExport;
}
