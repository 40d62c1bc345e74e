// Arbitrary bytes as a command demo, played tic by tic through the session's game tic: each whole
// record runs once, a cut record ends the demo, the command log never grows past its size, and the
// game's answers (a consistency value the input may break, a session command) are handled.
#include "baselib/Exception.h"
#include "framework/console/CVarSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullGame.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The session commands a game may answer with, the refused map name among them.
const char* const kCommands[] = {"", "objectiveFailed", "died", "disconnect", "map ../outside", "devmap /abs", "endOfGame"};

// Answers each tic with a consistency value the record's own fields give, so a record may agree
// with it or not, and with the session command chosen for this input.
class DemoGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    hxGameReturn RunFrame(const hxUserCmd* cmds, int, bool, int) override {
        hxGameReturn ret{};
        ret.consistencyHash = cmds[0].gameFrame;
        std::strncpy(ret.sessionCommand, command, sizeof(ret.sessionCommand) - 1);
        frames++;
        return ret;
    }
    const char* command = "";
    int frames = 0;
};

hxNullDeclManager noDecls;
hxStateGuiManager guis;
DemoGame demoGame;

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    FuzzStartLibrary();
    cvarSystem = &TestCVars();
    declManager = &noDecls;
    uiManager = &guis;
    soundSystem = nullptr;
    game = &demoGame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size < 1 || size > 64 * COMMAND_DEMO_RECORD_SIZE) return 0;
    // One session for the process (its command log is large); each input starts it afresh.
    static hxSessionLocal* const local = new hxSessionLocal;
    const std::vector<char> bytes(data + 1, data + size);
    const int records = int(bytes.size()) / COMMAND_DEMO_RECORD_SIZE;
    try {
        local->ResetState();
        local->mapSpawned = true;
        // The low bits choose the game's answer; the top bit starts near the log's end.
        demoGame.command = kCommands[(data[0] & 7) % (sizeof(kCommands) / sizeof(kCommands[0]))];
        demoGame.frames = 0;
        const int firstLog = (data[0] & 0x80) != 0 ? COMMAND_LOG_ENTRIES - 2 : 0;
        local->logIndex = firstLog;
        auto* file = new hxFile_Memory("fuzz.cmd");
        file->SetData(bytes.data(), int(bytes.size()));
        local->commandDemoFile = file;
        // The demo's records and the tic that finds its end; a halt or a released map ends it early.
        for (int tic = 0; tic <= records && local->commandDemoFile != nullptr && local->mapSpawned; tic++) {
            local->RunOneGameTic(1);
        }
        Check(demoGame.frames <= records + 1);
        Check(local->logIndex >= firstLog && local->logIndex <= COMMAND_LOG_ENTRIES);
    } catch (const hxException&) {
    }
    local->ReleaseMap();
    if (local->commandDemoFile != nullptr) {
        delete local->commandDemoFile;
        local->commandDemoFile = nullptr;
    }
    return 0;
}
