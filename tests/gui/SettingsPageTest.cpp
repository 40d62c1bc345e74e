// The main menu's settings page driven as a player drives it: SDL events pushed under the
// offscreen driver become system events, the menu answers them, and every change shows in the
// next frame the menu draws.
#include "tests/gui/GuiFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/session/SessionLocal.h"
#include "framework/UsercmdGen.h"
#include "gui/ChoiceWindow.h"
#include "gui/ListWindow.h"
#include "gui/PopupWindow.h"
#include "gui/SliderWindow.h"
#include "renderer/backend/GLConfig.h"
#include "sound/SoundSystem.h"
#include "sys/Input.h"
#include "sys/Net.h"
#include "sys/Platform.h"
#include "tests/support/OffscreenInputWindow.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> connects;
void Connect_f(const hxCmdArgs& args) { connects.push_back(args.Argc() > 1 ? args.Argv(1) : ""); }

std::string ReadMainMenu() {
    std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/guis/mainmenu.gui", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsPageTest : public GuiTest {
protected:
    static void SetUpTestSuite() { videoUp = OffscreenInputWindow::Start("menu", window); }
    static void TearDownTestSuite() { OffscreenInputWindow::Stop(window); }
    void SetUp() override {
        GuiTest::SetUp();
        hxKeyInput::InitKeys();
        cvarSystem->SetCVarString("ui_name", "");
        cvarSystem->SetCVarInteger("r_mode", 3);
        cvarSystem->SetCVarFloat("s_volume", 0.5f);
        cvarSystem->SetCVarInteger("in_mouse", 1);
        // The create page's settings, which the game module registers in the program.
        for (const char* name : {"si_gameType", "si_name", "si_maxPlayers", "g_password", "si_usePass"})
            cvarSystem->SetCVarString(name, "");
        glConfig.isFullscreen = false;
        platformState.appActive = true;
        Sys_ClearEvents();
        // The first pump starts input and takes the mouse.
        IN_PumpEvents();
        Sys_ClearEvents();
        gui = Load("guis/mainmenu.gui", ReadMainMenu());
        ASSERT_NE(gui, nullptr);
        // The session in the main menu: it runs what the menu answers.
        savedGame = game;
        game = nullptr;
        savedSound = soundSystem;
        soundSystem = &sound;
        session = std::make_unique<hxSessionLocal>();
        session->guiMainMenu = gui;
        session->guiActive = gui;
        gui->Activate(true, now);
        Frame();
        // The first frame filled the map rows; the session tells the menu its state changed.
        gui->NotifyStateChanged(now);
        // The thumb's picture size, which the test's materials do not carry.
        if (auto* volume = dynamic_cast<hxSliderWindow*>(Win("volume"))) volume->thumbWidth = volume->thumbHeight = 16.0f;
    }
    void TearDown() override {
        session.reset();
        game = savedGame;
        soundSystem = savedSound;
        hxKeyInput::ShutdownKeys();
        Sys_ClearEvents();
        GuiTest::TearDown();
    }

    // Pumps SDL, hands every posted event to the menu and its answers to the session, as the
    // session's main menu does; then one frame.
    std::vector<std::string> Pump() {
        IN_PumpEvents();
        std::vector<std::string> answers;
        for (hxSysEvent e = Sys_GetEvent(); e.type != SE_NONE; e = Sys_GetEvent()) {
            const std::string answer = gui->ProcessEvent(&e, now);
            if (answer.empty()) continue;
            answers.push_back(answer);
            session->HandleMainMenuCommands(answer.c_str());
        }
        Frame();
        return answers;
    }
    // The draw calls of one frame, the picture a screenshot would hold.
    std::vector<std::string> Frame() {
        now += 16;
        render.calls.clear();
        gui->DrawFrame(now);
        lastFrame = render.calls;
        return lastFrame;
    }
    void MoveTo(float x, float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = static_cast<int>(x - gui->CursorPosX());
        e.motion.yrel = static_cast<int>(y - gui->CursorPosY());
        SDL_PushEvent(&e);
    }
    static void Button(bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    std::vector<std::string> ClickAt(float x, float y) {
        MoveTo(x, y);
        Button(true);
        Button(false);
        return Pump();
    }
    static void Key(SDL_Scancode sc, SDL_Keycode sym) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = sym;
            SDL_PushEvent(&e);
        }
    }
    static void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }
    hxWindow* Win(const char* name) { return Child(gui, name); }
    // Whether one of the frame's draw calls holds the given piece.
    static bool Drew(const std::vector<std::string>& frame, const std::string& piece) {
        for (const std::string& call : frame) {
            if (call.find(piece) != std::string::npos) return true;
        }
        return false;
    }

    static inline bool videoUp = false;
    static inline SDL_Window* window = nullptr;
    hxSessionClock clock;
    hxRecordingSoundSystem sound;
    hxGame* savedGame = nullptr;
    hxSoundSystem* savedSound = nullptr;
    std::unique_ptr<hxSessionLocal> session;
    hxUserInterfaceLocal* gui = nullptr;
    int now = 0;
    std::vector<std::string> lastFrame;
};

TEST_F(SettingsPageTest, ClicksAndKeysChangeEverySetting) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    ASSERT_TRUE(IN_MouseActive());
    for (const std::string& w : TestCommon().warnings) ADD_FAILURE() << w;
    hxWindow* settings = Win("settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->visible.Value());

    // The settings button opens the page over the menu.
    const std::vector<std::string> menuFrame = lastFrame;
    ClickAt(320.0f, 360.0f);
    ASSERT_TRUE(settings->visible.Value());
    EXPECT_NE(lastFrame, menuFrame);

    // A click on the second map row selects it; the down arrow moves on to the third.
    auto* maps = dynamic_cast<hxListWindow*>(Win("maps"));
    ASSERT_NE(maps, nullptr);
    std::vector<std::string> before = lastFrame;
    ClickAt(60.0f, 60.0f + 16.0f + 8.0f);
    EXPECT_STREQ(gui->StateText("mapList_sel_0"), "1");
    EXPECT_NE(lastFrame, before);
    before = lastFrame;
    Key(SDL_SCANCODE_DOWN, SDLK_DOWN);
    Pump();
    EXPECT_STREQ(gui->StateText("mapList_sel_0"), "2");

    // The video-mode choice steps with a click and with the right arrow, through the modes
    // the choices name: 640x480 is mode 3, then 800x600 and 1024x768.
    ClickAt(500.0f, 70.0f);
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), 4);
    Key(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
    Pump();
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), 5);

    // The volume thumb follows a drag from the middle to the right end.
    auto* volume = dynamic_cast<hxSliderWindow*>(Win("volume"));
    ASSERT_NE(volume, nullptr);
    before = lastFrame;
    MoveTo(510.0f, 108.0f);
    Button(true);
    Pump();
    MoveTo(620.0f, 108.0f);
    Pump();
    Button(false);
    Pump();
    EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("s_volume"), 1.0f);
    EXPECT_NE(lastFrame, before);
    // The thumb is drawn at the track's right end.
    EXPECT_TRUE(Drew(lastFrame, "image 604 100 16 16 "));

    // A typed name lands in the player's name.
    before = lastFrame;
    ClickAt(500.0f, 150.0f);
    Type("Zed");
    Pump();
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_name"), "Zed");

    // A click on the jump binding waits for a key; space binds it through the session, to the
    // button that jumps, so the key jumps in the match.
    const std::string unbound = gui->StateText("_moveUp");
    ClickAt(500.0f, 190.0f);
    Key(SDL_SCANCODE_SPACE, SDLK_SPACE);
    const std::vector<std::string> answers = Pump();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "bind 32 \"_moveUp\"");
    EXPECT_STREQ(hxKeyInput::GetBinding(32), "_moveUp");
    EXPECT_NE(hxKeyInput::GetButtonNumber(32), 0);
    EXPECT_EQ(hxKeyInput::GetButtonNumber(32), usercmdGen->ButtonForCommand("_moveUp"));
    // The bound key's name is what the binding window shows.
    EXPECT_STREQ(gui->StateText("_moveUp"), hxKeyInput::KeyNamesForBinding("_moveUp"));
    EXPECT_NE(gui->StateText("_moveUp"), unbound);

    // The detail opens its list, typing picks a level and a click takes it: the machine-spec
    // level, which the menu's "video" then applies (the video mode of that level).
    cvarSystem->SetCVarInteger("com_machineSpec", 0);
    session->FillMainMenuGuiState();
    gui->NotifyStateChanged(now);
    Frame();
    auto* detail = dynamic_cast<wzPopupWindow*>(Win("detail"));
    ASSERT_NE(detail, nullptr);
    // Escape leaves the open list alone, not the page.
    ClickAt(500.0f, 270.0f);
    ASSERT_TRUE(detail->visible.Value());
    Type("m");
    Pump();
    Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    Pump();
    EXPECT_FALSE(detail->visible.Value());
    EXPECT_TRUE(settings->visible.Value());
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), 0);
    ClickAt(500.0f, 270.0f);
    ASSERT_TRUE(detail->visible.Value());
    Type("h");
    Pump();
    std::vector<std::string> taken = ClickAt(500.0f, 300.0f);
    EXPECT_FALSE(detail->visible.Value());
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), 2);
    // The closing's "video" comes with the next event, at the latest the frame's empty one that
    // the session sends.
    const hxSysEvent none{};
    const std::string frameAnswer = gui->ProcessEvent(&none, now);
    if (!frameAnswer.empty()) {
        taken.push_back(frameAnswer);
        session->HandleMainMenuCommands(frameAnswer.c_str());
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"video"}));
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), 4);
    Frame();
    // The button names the level taken.
    for (const auto& [name, shown] : {std::pair{"detailLow", false}, {"detailMedium", false}, {"detailHigh", true}, {"detailUltra", false}}) {
        hxChildEntry* entry = gui->Desktop()->FindChild(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->win != nullptr ? entry->win->visible.Value() : entry->simple->visible.Value(), shown) << name;
    }

    // Back closes the page again.
    ClickAt(80.0f, 445.0f);
    EXPECT_FALSE(settings->visible.Value());
}

// The video-mode choice shows the mode that runs: each choice names the size of the mode it
// sets, and the one shown is the size "r_mode" gives the window.
TEST_F(SettingsPageTest, TheVideoModeChoiceShowsTheModeThatRuns) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    ClickAt(320.0f, 360.0f);
    auto* mode = dynamic_cast<hxChoiceWindow*>(Win("mode"));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->choices.size(), mode->values.size());
    ASSERT_FALSE(mode->values.empty());
    for (size_t i = 0; i < mode->values.size(); i++) {
        const int number = std::atoi(mode->values[i].Text());
        ASSERT_GE(number, 0);
        ASSERT_LT(number, NUM_VIDEO_MODES);
        const std::string size =
            std::to_string(r_vidModes[number].width) + " x " + std::to_string(r_vidModes[number].height);
        EXPECT_EQ(std::string(mode->choices[i].Text()), size) << "choice " << i;
    }
    for (int running : {3, 7, 9}) {
        cvarSystem->SetCVarInteger("r_mode", running);
        gui->NotifyStateChanged(now);
        Frame();
        ASSERT_GE(mode->currentChoice, 0);
        ASSERT_LT(static_cast<size_t>(mode->currentChoice), mode->choices.size());
        EXPECT_EQ(std::atoi(mode->values[static_cast<size_t>(mode->currentChoice)].Text()), running);
    }
}

// The menu's JOIN button leads to a match: it opens the address line, and CONNECT has the session
// connect to what was typed there.
TEST_F(SettingsPageTest, JoinConnectsToTheTypedAddress) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    connects.clear();
    cmdSystem->AddCommand("connect", Connect_f, CMDFLAG_SYSTEM, "");
    hxWindow* page = Win("joinPage");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->visible.Value());

    ClickAt(320.0f, 240.0f);
    ASSERT_TRUE(page->visible.Value());
    // Nothing typed yet: CONNECT stays on the page and connects nowhere.
    ClickAt(320.0f, 280.0f);
    EXPECT_TRUE(connects.empty());
    EXPECT_TRUE(page->visible.Value());

    ClickAt(380.0f, 210.0f);
    Type("127.0.0.1:28210");
    Pump();
    EXPECT_STREQ(gui->StateText("inetGame"), "127.0.0.1:28210");
    const std::vector<std::string> answers = ClickAt(320.0f, 280.0f);
    EXPECT_EQ(answers, (std::vector<std::string>{"inetConnect"}));
    EXPECT_EQ(connects, (std::vector<std::string>{"127.0.0.1:28210"}));
    cmdSystem->RemoveCommand("connect");

    // Back leaves the page for the menu's buttons.
    ClickAt(80.0f, 445.0f);
    EXPECT_FALSE(page->visible.Value());
}

// Opening the create page shows the address other players join this machine at.
TEST_F(SettingsPageTest, CreatePageShowsThisMachinesAddress) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    hxWindow* page = Win("createPage");
    ASSERT_NE(page, nullptr);
    gui->RemoveStateKey("net_ip");
    const uint32_t ip = 0xC0A80105u, mask = 0xFFFFFF00u;   // 192.168.1.5/24
    Sys_SetLocalInterfaces(&ip, &mask, 1);
    const std::vector<std::string> answers = ClickAt(320.0f, 184.0f);
    Sys_SetLocalInterfaces(nullptr, nullptr, 0);
    ASSERT_TRUE(page->visible.Value());
    EXPECT_EQ(answers, (std::vector<std::string>{"MAPScan getClientIP"}));
    EXPECT_STREQ(gui->StateText("net_ip"), "192.168.1.5");
}

// The crosshair arrows of the settings page step back and forward through the crosshairs; its
// DEFAULTS button restores the default configuration.
TEST_F(SettingsPageTest, CrosshairArrowsAndDefaultsButton) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    gui->ForwardNamedEvent("showSettings");
    Frame();
    ASSERT_TRUE(Win("settings")->visible.Value());
    EXPECT_EQ(ClickAt(573.0f, 393.0f), (std::vector<std::string>{"chooseCrosshair 1"}));
    EXPECT_EQ(ClickAt(475.0f, 393.0f), (std::vector<std::string>{"chooseCrosshair -1"}));
    // DEFAULTS beside BACK restores the default configuration and leaves the page open.
    EXPECT_EQ(ClickAt(220.0f, 445.0f), (std::vector<std::string>{"resetdefaults"}));
    EXPECT_TRUE(Win("settings")->visible.Value());
}

// The pages open by name as well, one at a time, as the console's "GuiEvent" sends the name.
TEST_F(SettingsPageTest, EachPageOpensByNameAndShowMainClosesThem) {
    struct Case {
        const char* event;
        bool join, settings, demo;
    };
    const Case cases[] = {{"showSettings", false, true, false}, {"showJoin", true, false, false},
                          {"showDemo", false, false, true},     {"showSettings", false, true, false},
                          {"showMain", false, false, false}};
    hxWindow* join = Win("joinPage");
    hxWindow* settings = Win("settings");
    hxWindow* demo = Win("demo");
    ASSERT_TRUE(join != nullptr && settings != nullptr && demo != nullptr);
    std::vector<std::string> previous = lastFrame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        gui->ForwardNamedEvent(c.event);
        Frame();
        EXPECT_EQ(join->visible.Value(), c.join);
        EXPECT_EQ(settings->visible.Value(), c.settings);
        EXPECT_EQ(demo->visible.Value(), c.demo);
        EXPECT_NE(lastFrame, previous);
        previous = lastFrame;
    }
}

}  // namespace
