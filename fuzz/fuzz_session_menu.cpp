// Arbitrary main-menu command text (GUI files are outside data) through the main-menu handler,
// the console build's handler and the save words, over a GUI that is only its state: no word
// may crash, and no selection read from the state may index outside its list.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/session/SessionLocal.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "sound/SoundSystem.h"
#include "tests/support/NullDecl.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

hxNullDeclManager noDecls;

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    FuzzStartLibrary();
    // Commands run nowhere, questions are declined and modal frames return at once.
    cvarSystem = &TestCVars();
    declManager = &noDecls;
    game = nullptr;
    soundSystem = nullptr;
    hxKeyInput::InitKeys();   // registers its commands first
    cmdSystem = nullptr;
    hxSessionLocal::modalFrame = [](bool, bool) {};
    hxSessionLocal::menuQuestion = [](int, const char*, const char*, const char*) -> const char* { return ""; };
    hxSessionLocal::restartHook = [](const char*, const char*, const char*) {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size < 2) return 0;
    // The first byte picks the handler, the second fills a few list keys, the rest is the text.
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    // One session for the process (it is large); each input starts it afresh.
    static hxSessionLocal* const local = new hxSessionLocal;
    try {
        local->ResetState();
        local->availableMaps.Clear();
        local->cycleMaps.Clear();
        hxStateGui menu;
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
        local->mapSpawned = (data[0] & 4) != 0;
        local->modsList.Append("modA");
        local->availableMaps.Append("mp/one");
        local->cycleMaps.Append("mp/two");
        local->loadGameList.Append("Quick0");
        for (const char* key : {"modsList_sel_0", "loadgame_sel_0", "serverList_sel_0", "friendslist_sel_0",
                                "mapList_sel_0", "sa_banList_sel_0", "availmaplist_sel_0", "mapcyclelist_sel_0"})
            menu.state.SetInt(key, int(int8_t(data[1])));
        switch (data[0] & 3) {
            case 0: local->HandleMainMenuCommands(text.c_str()); break;
            case 1: local->HandleConsoleMenuCommands(text.c_str()); break;
            case 2: local->HandleRestartMenuCommands(text.c_str()); break;
            default: local->HandleInGameCommands(text.c_str()); break;
        }
        // The GUI goes with this input.
        local->guiActive = local->guiMainMenu = nullptr;
    } catch (const hxException&) {
        local->guiActive = local->guiMainMenu = nullptr;
    }
    return 0;
}
