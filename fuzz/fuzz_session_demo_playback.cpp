// Arbitrary render-demo bytes played through the session's demo advance, frame by frame against
// a tic count the input moves: tokens are read until the data ends (which reads as the end
// token), a frame is rendered or a bad token stops the demo; nothing is read past the file and
// no file stays open.
#include "baselib/Exception.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "fuzz/support/FuzzServices.h"
#include "gui/UserInterface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

hxNullDeclManager noDecls;
hxStateGuiManager guis;

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    FuzzStartLibrary();
    cvarSystem = &TestCVars();
    declManager = &noDecls;
    uiManager = &guis;
    soundSystem = nullptr;
    cmdSystem = nullptr;
    game = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size < 2 || size > 1 << 16) return 0;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    // The one map a load record can name and load.
    fs.Put("maps/f.proc", "PROC 4 0 nodes { 1 ( 1 0 0 0 ) -1 -2 }");
    // The demo file's header as the writer makes it, uncompressed, then the input's tokens.
    std::string file("Orvanz RDEMO\0", 13);
    file.append(4, '\0');
    file.append(reinterpret_cast<const char*>(data + 2), size - 2);
    fs.Put("demos/fuzz.demo", file);

    // One session for the process (it is large); each input starts it afresh.
    static hxSessionLocal* const local = new hxSessionLocal;
    hxStateGui menu;
    {
        hxRenderWorldLocal world;
        try {
            local->ResetState();
            local->guiMainMenu = &menu;
            auto* demo = new hxDemoFile;
            if (!demo->OpenForReading("demos/fuzz.demo")) __builtin_trap();
            local->readDemo = demo;
            local->renderWorld = &world;
            local->mapSpawned = true;
            local->demoTic = -1;
            local->demoFramesRead = 0;
            // The first byte: a timed playback (2 quits when it ends; 1 would wait on its result box),
            // one frame per call, and how far the tics move between calls.
            local->timedemoMode = (data[0] & 1) != 0 ? 2 : 0;
            const bool singleFrame = (data[0] & 2) != 0;
            const int ticsPerFrame = (data[0] >> 2) & 15;
            local->ticLatch = 1000;
            for (int frame = 0; frame < 64 && local->readDemo != nullptr; frame++) {
                local->ticLatch += ticsPerFrame;
                local->AdvanceDemoPlayback(singleFrame);
            }
        } catch (const hxException&) {
        }
        local->ReleaseMap();
        local->renderWorld = nullptr;
        local->guiActive = local->guiMainMenu = nullptr;
    }
    if (local->readDemo != nullptr || fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    TestCommon().Clear();
    return 0;
}
