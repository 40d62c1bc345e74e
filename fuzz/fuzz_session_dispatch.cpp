// Arbitrary GUI command text through the session's dispatch: the generic variable words, then
// the handler of whichever GUI sent it (main menu, message box, intro, notes, variable editor,
// spawn GUI, restart menu, a game GUI whose answers the input picks, a command handler, none).
// No word may crash or index outside the lists and numbers it reads.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/session/SessionLocal.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullGame.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The answers a game GUI may give: none (the GUI goes), the main menu with or without an event,
// and the words passed on to the main menu's handler.
const char* const kGameAnswers[] = {"",           "main",           "main mpStart", "sound 3 snd",
                                    "FilterMPMapList", "AddMapLive mp/a", "RemoveMapLive", "unknown"};

class AnsweringGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    const char* HandleGuiCommand(const char*) override { return answer; }
    const char* answer = "";
};

hxNullDeclManager noDecls;
hxStateGuiManager guis;
AnsweringGame answeringGame;
int handled = 0;

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    FuzzStartLibrary();
    cvarSystem = &TestCVars();
    declManager = &noDecls;
    uiManager = &guis;
    soundSystem = nullptr;
    hxKeyInput::InitKeys();   // registers its commands first
    cmdSystem = nullptr;
    // Questions are declined and modal frames return at once.
    hxSessionLocal::modalFrame = [](bool, bool) {};
    hxSessionLocal::menuQuestion = [](int, const char*, const char*, const char*) -> const char* { return ""; };
    hxSessionLocal::restartHook = [](const char*, const char*, const char*) {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size < 2 || size > 4096) return 0;
    // The first byte picks the GUI and the in-game flag, the second the game's answer and the
    // mod; the text's first line is the value of a four-number variable, the rest the command.
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t newline = rest.find('\n');
    const std::string value = newline == std::string::npos ? std::string() : rest.substr(0, newline);
    const std::string text = newline == std::string::npos ? rest : rest.substr(newline + 1);
    TestCVars().Clear();
    TestCVars().Set("fz_vec", value);
    TestCVars().Set("fz_other", "1 2");
    if ((data[1] & 8) != 0) TestCVars().Set("fs_game", "virezorizov");
    answeringGame.answer = kGameAnswers[data[1] & 7];
    TestFileSystem().Clear();

    // One session for the process (it is large); each input starts it afresh.
    static hxSessionLocal* const local = new hxSessionLocal;
    hxStateGui mainMenu, msg, intro, notes, editCvars, spawn, restart, gameGui, other;
    gameGui.state.SetInt("gameDraw", 1);
    try {
        local->ResetState();
        local->guiMainMenu = &mainMenu;
        local->guiMsg = &msg;
        local->guiIntro = &intro;
        local->guiTakeNotes = &notes;
        local->guiEditCvars = &editCvars;
        local->guiSpawn = &spawn;
        local->guiRestartMenu = &restart;
        hxUserInterface* const senders[] = {&mainMenu, &msg, &intro, &notes, &editCvars, &spawn, &restart, &gameGui, &other};
        hxUserInterface* sender = senders[(data[0] & 15) % 9];
        local->guiActive = sender;
        game = sender == &gameGui ? &answeringGame : nullptr;
        if ((data[0] & 0x20) != 0) {
            local->guiCommandHandler = [](const char*) -> int { return ++handled & 1; };
        }
        local->DispatchCommand(sender, text.c_str(), (data[0] & 0x10) != 0);
    } catch (const hxException&) {
    }
    // The GUIs go with this input.
    local->ResetState();
    game = nullptr;
    TestFileSystem().Clear();
    TestCommon().Clear();
    return 0;
}
