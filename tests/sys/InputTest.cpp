// Input on SDL2 under the offscreen driver: SDL events pushed into SDL's queue come out as
// system events; the wheel, the pad's curve and hat, the key map and the window's events.
#include "sys/Input.h"
#include "sys/KeyMap.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/EditField.h"
#include "framework/console/KeyInput.h"
#include "renderer/backend/GLConfig.h"
#include "sound/SoundSystem.h"
#include "tests/support/OffscreenInputWindow.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The part of a system event that the tests compare; anything else an event carries is left out.
struct Posted {
    int type, value, value2;
    bool operator==(const Posted& o) const { return type == o.type && value == o.value && value2 == o.value2; }
};

// GoogleTest finds this by its name and argument type, so a failed comparison shows the three
// numbers and not raw bytes.
void PrintTo(const Posted& p, std::ostream* os) { *os << "{" << p.type << ", " << p.value << ", " << p.value2 << "}"; }

// Takes events until SE_NONE reports an empty queue. Each call therefore sees only what was posted
// since the last one, and tests also use it to throw events away.
std::vector<Posted> Drain() {
    std::vector<Posted> out;
    for (hxSysEvent e = Sys_GetEvent(); e.type != SE_NONE; e = Sys_GetEvent()) out.push_back(Posted{e.type, e.value, e.value2});
    return out;
}

// One window serves all the tests of the suite, while queues and global flags are reset around
// each test, so that no test sees what another left behind.
class InputTest : public testing::Test {
protected:
    // A failed start is only noted here. Tests that need the window assert videoUp; those on plain
    // functions, such as the wheel or the key map, run without it.
    static void SetUpTestSuite() { videoUp = OffscreenInputWindow::Start("input", window); }
    static void TearDownTestSuite() { OffscreenInputWindow::Stop(window); }
    void SetUp() override {
        Sys_ClearEvents();
        int key = 0;
        bool down = false;
        // The condition does the work: it takes out transitions until none is left. A leftover one
        // would upset the count that IN_PollKeyboard returns.
        while (Sys_PopKeyTransition(key, down)) {
        }
        // Drops what SDL itself has queued, such as events from making the window, so that a pump
        // handles the pushed events alone.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        TestCommon().Clear();
        glConfig.isFullscreen = false;
        platformState.appActive = true;
        Sys_SetMovingWindow(false);
    }
    void TearDown() override {
        Sys_ClearEvents();
        glConfig.isFullscreen = false;
        platformState.appActive = true;
    }
    // Takes the event by value so that it can fill in the window's ID, which Window() leaves at 0.
    // SDL copies the event into its queue; nothing is handled before IN_PumpEvents runs.
    static void Push(SDL_Event e) {
        if (e.type == SDL_WINDOWEVENT && window != nullptr) e.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&e);
    }
    // Builds a key event by hand. Pushing it does not change SDL's keyboard state, and the
    // modifiers are those given here, not those of keys pushed earlier.
    static SDL_Event Key(SDL_Scancode sc, SDL_Keycode sym, bool down, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }
    // The meaning of the two numbers depends on the event: a position for a move, a size for a
    // resize.
    static SDL_Event Window(Uint8 what, int a = 0, int b = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.data1 = a;
        e.window.data2 = b;
        return e;
    }
    static inline bool videoUp = false;
    static inline SDL_Window* window = nullptr;
};

TEST_F(InputTest, WheelStepsOf120) {
    // Each full 120 units gives one press and one release, the sign choosing the key: -360 gives
    // three pairs. Less than a step gives nothing and is not saved up: 60 left over and then 119
    // would otherwise make a step in the last case.
    const struct {
        int units;
        int pairs;
        int key;
    } cases[] = {{-360, 3, 327}, {-240, 2, 327}, {60, 0, 0}, {240, 2, 328}, {119, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        IN_PostWheel(c.units);
        std::vector<Posted> expected;
        for (int i = 0; i < c.pairs; i++) {
            expected.push_back({SE_KEY, c.key, 1});
            expected.push_back({SE_KEY, c.key, 0});
        }
        EXPECT_EQ(Drain(), expected);
    }
}

TEST_F(InputTest, AxisResponseCurve) {
    // The raw range 0 to 65535 maps to -127 to 127. One fifth of the way out from the centre, at
    // 26214 and 39321, the answer is still 0. At three fifths, 52428, it is 37, where a straight
    // line would give 76, so small movements are damped.
    const struct {
        int raw, expected;
    } cases[] = {{32767, 0}, {65535, 127}, {0, -127}, {26214, 0}, {39320, 0}, {39321, 0}, {52428, 37}, {13107, -37}};
    for (const auto& c : cases) EXPECT_EQ(IN_AxisResponse(c.raw), c.expected) << c.raw;
}

TEST_F(InputTest, HatPressesAndReleasesTheDPad) {
    // The state is kept between the reads below, because events come from comparing a read with
    // the one before.
    hxControllerState pad;
    const int centred[4] = {32768, 32768, 32768, 32768};
    // Hat positions are angles in hundredths of a degree. 4500 lies between two directions and so
    // presses two keys at once.
    IN_ControllerRead(pad, true, IN_HatBits(4500), centred);
    EXPECT_TRUE(pad.justConnected);
    EXPECT_EQ(Drain(), (std::vector<Posted>{{SE_KEY, 280, 1}, {SE_KEY, 282, 1}}));
    // -1 is a hat at rest: both keys pressed by the read before are released.
    IN_ControllerRead(pad, true, IN_HatBits(-1), centred);
    EXPECT_EQ(Drain(), (std::vector<Posted>{{SE_KEY, 280, 0}, {SE_KEY, 282, 0}}));
    // Button A is bit 0; a stick pushed right posts its axis.
    const int pushed[4] = {65535, 32768, 32768, 32768};
    IN_ControllerRead(pad, true, 1, pushed);
    EXPECT_EQ(Drain(), (std::vector<Posted>{{SE_KEY, 274, 1}, {SE_JOYSTICK, 0, 127}}));
    // The pad goes away with button A and the stick still as last read. Only the flag reports it;
    // no release or axis event is posted.
    IN_ControllerRead(pad, false, 0, centred);
    EXPECT_TRUE(pad.justDisconnected);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(IN_HatBits(18000), 1u << 14);
    EXPECT_EQ(IN_HatBits(31500), (1u << 15) | (1u << 12));
}

TEST_F(InputTest, KeyMap) {
    // The scancode names the key's place and the keycode what the layout puts there. Both are
    // needed: the console key is known by its place, letters by the layout. A key the engine has
    // no number for gives 0.
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        int expected;
    } cases[] = {
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 348},   // KP_UPARROW whatever num lock says
        {SDL_SCANCODE_UP, SDLK_UP, 334},
        {SDL_SCANCODE_GRAVE, '^', 1},         // the key left of 1 on a German layout
        {SDL_SCANCODE_GRAVE, '`', 1},
        {SDL_SCANCODE_COMMA, ',', ','},
        {SDL_SCANCODE_Z, 'y', 'y'},           // the layout's letter
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 356},
        {SDL_SCANCODE_F12, SDLK_F12, 315},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 7},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 4},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Sys_MapSdlKey(c.scancode, c.keycode), c.expected) << c.scancode;
}

TEST_F(InputTest, PushedKeysBecomeSystemEvents) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    Push(Key(SDL_SCANCODE_KP_8, SDLK_KP_8, true));
    Push(Key(SDL_SCANCODE_KP_8, SDLK_KP_8, false));
    // One press gives two events, the key and the character 8, though no text event is pushed for
    // it.
    Push(Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true));
    // Left control comes from the keyboard state only, not from its key events.
    Push(Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL delivers text as UTF-8. The two bytes after the "a" are one character, 0xe9, so three
    // bytes make two character events.
    std::strcpy(text.text.text, "a\xc3\xa9");
    Push(text);
    // The console key's character is dropped.
    Push(Key(SDL_SCANCODE_GRAVE, '`', true));
    std::strcpy(text.text.text, "`");
    Push(text);
    IN_PumpEvents();
    EXPECT_EQ(Drain(), (std::vector<Posted>{{SE_KEY, 348, 1},
                                            {SE_KEY, 348, 0},
                                            {SE_KEY, 127, 1},
                                            {SE_CHAR, 8, 0},
                                            {SE_CHAR, 'a', 0},
                                            {SE_CHAR, 0xe9, 0},
                                            {SE_KEY, 1, 1}}));
    // The four are the keypad key down and up, backspace down and the console key down. Characters
    // and the left control event do not count.
    EXPECT_EQ(IN_PollKeyboard(), 4);   // the transitions for the user-command generator
}

// Control with a letter types the letter's control character, as the window's character
// messages carry it; control-V so pastes the desktop's clipboard into the console's line.
TEST_F(InputTest, ControlLettersTypeTheirControlCharacters) {
    ASSERT_TRUE(videoUp) << SDL_GetError();
    // The character is the letter's place in the alphabet: A is 1, C is 3, V is 22 or 0x16. Either
    // control key will do. Control with right alt is how AltGr arrives, which types the layout's
    // own characters, so no control character is sent.
    const struct {
        SDL_Scancode sc;
        SDL_Keycode sym;
        Uint16 mod;
        int character;   // 0: none
    } cases[] = {
        {SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL, 0x16}, {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, 3},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 1},    {SDL_SCANCODE_V, SDLK_v, 0, 0},
        {SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL | KMOD_RALT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        Push(Key(c.sc, c.sym, true, c.mod));
        IN_PumpEvents();
        // The key press itself is posted in each case; the modifiers only decide whether a
        // character follows.
        std::vector<Posted> expected{{SE_KEY, static_cast<int>(c.sym), 1}};
        if (c.character != 0) expected.push_back({SE_CHAR, c.character, 0});
        EXPECT_EQ(Drain(), expected);
        Push(Key(c.sc, c.sym, false, c.mod));
        IN_PumpEvents();
        // The release is posted too and is discarded here, so that the next case compares its own
        // events only.
        Drain();
    }
    // Text another program put on the clipboard reaches the line, cut at its line break.
    ASSERT_EQ(SDL_SetClipboardText("127.0.0.1:28004\nsecond line"), 0) << SDL_GetError();
    Push(Key(SDL_SCANCODE_V, SDLK_v, true, KMOD_LCTRL));
    IN_PumpEvents();
    hxEditField line;
    // Only characters go to the edit field. The control-V character among them makes it read the
    // clipboard.
    for (const Posted& p : Drain()) {
        if (p.type == SE_CHAR) line.CharEvent(p.value);
    }
    EXPECT_STREQ(line.GetBuffer(), "127.0.0.1:28004");
    // What the engine copies, other programs can paste.
    Sys_CopyToClipboard("copied out");
    char* shared = SDL_GetClipboardText();
    EXPECT_STREQ(shared, "copied out");
    // SDL allocates the text it returns, so it is freed by SDL and not by MemoryFree.
    SDL_free(shared);
    Sys_CopyToClipboard("");
}

TEST_F(InputTest, AltEnterTogglesFullScreenWithoutPostingTheKey) {
    ASSERT_TRUE(videoUp);
    // A known start value makes the toggle's result certain: 0 turns to 1.
    hxRealCVars::Set("r_fullscreen", "0");
    Push(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT));
    IN_PumpEvents();
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_fullscreen"), 1);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(InputTest, MouseCaptureFollowsTheWindow) {
    ASSERT_TRUE(videoUp);
    hxRealCVars::Set("in_mouse", "1");
    IN_PumpEvents();
    EXPECT_TRUE(IN_MouseActive());
    // Each change of focus has the sound system choose its world again.
    struct Worlds final : hxSoundSystem {
        // Counts the calls, so that one loss of focus can be shown to ask exactly once.
        int ActivateSoundWorld(bool) override { return ++asked; }
        int asked = 0;
    } worlds;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &worlds;
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    IN_PumpEvents();
    EXPECT_EQ(worlds.asked, 1);
    // Put back before the checks go on, as worlds is a local object and the global must not
    // outlast it.
    soundSystem = savedSound;
    EXPECT_FALSE(platformState.appActive);
    EXPECT_FALSE(IN_MouseActive());
    // Full screen keeps the mouse.
    glConfig.isFullscreen = true;
    // The window is still inactive here, so full screen alone is enough to take the mouse.
    IN_PumpEvents();
    EXPECT_TRUE(IN_MouseActive());
    glConfig.isFullscreen = false;
    TestCommon().editorFocus = true;
    Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    IN_PumpEvents();
    EXPECT_TRUE(IN_MouseActive());
    EXPECT_FALSE(TestCommon().editorFocus);   // the input is the game's again
    Push(Window(SDL_WINDOWEVENT_MOVED, 40, 50));
    IN_PumpEvents();
    // Moving the window lets the mouse go, and the new corner is stored in win_xpos and win_ypos.
    EXPECT_FALSE(IN_MouseActive());
    EXPECT_EQ(cvarSystem->GetCVarInteger("win_xpos"), 40);
    EXPECT_EQ(cvarSystem->GetCVarInteger("win_ypos"), 50);
    // Captured, motion and buttons are posted.
    Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    Push(click);
    IN_PumpEvents();
    IN_PumpEvents();
    EXPECT_TRUE(IN_MouseActive());
    // Drops the click used above, so that the next list holds only the motion and the click after
    // it.
    Drain();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    Push(motion);
    Push(click);
    IN_PumpEvents();
    // One SDL motion becomes two events, one for each axis: x in the first number, y in the
    // second.
    EXPECT_EQ(Drain(), (std::vector<Posted>{{SE_MOUSE, 5, 0}, {SE_MOUSE, 0, -3}, {SE_KEY, 319, 1}}));
    // With in_mouse 0 nothing captures, and the start says so.
    hxRealCVars::Set("in_mouse", "0");
    // The message comes from the start, so the input is shut down first and started again with
    // in_mouse at 0.
    IN_ShutdownInput();
    IN_StartInput();
    EXPECT_NE(TestCommon().printed.find("Mouse control not active.\n"), std::string::npos);
    IN_Frame();
    EXPECT_FALSE(IN_MouseActive());
    hxRealCVars::Set("in_mouse", "1");
}

// The platform's capture operation, as the session's frame calls it while the console is open:
// the mouse is let go, in full screen too, and taken again once the game wants it.
TEST_F(InputTest, TheGameCanLetTheMouseGo) {
    ASSERT_TRUE(videoUp);
    ASSERT_NE(hxLib::systemService, nullptr);
    hxRealCVars::Set("in_mouse", "1");
    IN_PumpEvents();
    ASSERT_TRUE(IN_MouseActive());
    for (const bool fullScreen : {false, true}) {
        glConfig.isFullscreen = fullScreen;
        // Takes effect at once, with no pump needed before the check.
        hxLib::systemService->CaptureMouse(false);
        EXPECT_FALSE(IN_MouseActive()) << fullScreen;
        IN_PumpEvents();   // the window's state alone does not take it back
        EXPECT_FALSE(IN_MouseActive()) << fullScreen;
        hxLib::systemService->CaptureMouse(true);
        EXPECT_TRUE(IN_MouseActive()) << fullScreen;
    }
    // Wanted, it is still the window's state that decides.
    glConfig.isFullscreen = false;
    platformState.appActive = false;
    IN_PumpEvents();
    // The game still wants the mouse from the last round of the loop, yet an inactive window that
    // is not full screen loses it.
    EXPECT_FALSE(IN_MouseActive());
}

TEST_F(InputTest, ResizeEventsHoldTheAspect) {
    ASSERT_TRUE(videoUp);
    const int savedW = glConfig.vidWidth;
    const int savedH = glConfig.vidHeight;
    glConfig.vidWidth = 640;
    glConfig.vidHeight = 480;
    // The width is kept and the height follows from it: 800 times 3/4 gives 600, not the 500 asked
    // for.
    Push(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 500));
    IN_PumpEvents();
    EXPECT_EQ(glConfig.vidWidth, 800);
    EXPECT_EQ(glConfig.vidHeight, 600);
    // In full screen the size is the mode's.
    glConfig.isFullscreen = true;
    Push(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 100, 100));
    IN_PumpEvents();
    // Still the width from the windowed resize, so the event for 100 by 100 was ignored.
    EXPECT_EQ(glConfig.vidWidth, 800);
    glConfig.vidWidth = savedW;
    glConfig.vidHeight = savedH;
}

TEST_F(InputTest, DragsKeepFourToThree) {
    // The side that changed leads: a width of 800 gives a height of 600, and a height of 600 gives
    // a width of 800. A size below 160 by 120 is raised to it, as with a width of 100 or a height
    // of 50. With control held the size is taken as it is.
    const struct {
        int oldW, oldH, w, h;
        bool control;
        int expectedW, expectedH;
    } cases[] = {
        {640, 480, 800, 480, false, 800, 600},
        {640, 480, 100, 480, false, 160, 120},
        {640, 480, 640, 600, false, 800, 600},
        {640, 480, 640, 50, false, 160, 120},
        {640, 480, 800, 300, true, 800, 300},
    };
    for (const auto& c : cases) {
        int w = c.w;
        int h = c.h;
        // The new size goes in and comes back through w and h, so each case works on copies.
        Sys_KeepAspect(c.oldW, c.oldH, w, h, c.control);
        EXPECT_EQ(w, c.expectedW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectedH) << c.w << "x" << c.h;
    }
}

}  // namespace
