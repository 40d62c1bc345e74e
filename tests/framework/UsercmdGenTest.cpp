// The user-command generator: button table, key and button counts, toggles, impulses, view
// angles from keys, mouse and joystick, blocking and the buffered tic commands.
#include "framework/UsercmdGenLocal.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/async/AsyncNetwork.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct FakeEvents {
    std::vector<std::pair<int, bool>> keys;
    std::vector<std::pair<int, int>> mouse;
    std::vector<std::pair<int, int>> joystick;
    int ticCounter = 0;
    std::string debug;
};
FakeEvents events;

const hxUsercmdInput fakeInput = {
    [] { return static_cast<int>(events.keys.size()); },
    [](int i, int& key, bool& down) {
        key = events.keys[i].first;
        down = events.keys[i].second;
        return true;
    },
    [] { return static_cast<int>(events.mouse.size()); },
    [](int i, int& action, int& value) {
        action = events.mouse[i].first;
        value = events.mouse[i].second;
        return true;
    },
    [] { return static_cast<int>(events.joystick.size()); },
    [](int i, int& action, int& value) {
        action = events.joystick[i].first;
        value = events.joystick[i].second;
        return true;
    },
    [] { return events.ticCounter; },
    [](const char* text) { events.debug += text; },
};

constexpr int KEY_A = 'a', KEY_B = 'b', KEY_C = 'c', KEY_D = 'd', KEY_E = 'e';
constexpr int MOUSE1 = 319, MWHEELDOWN = 327, JOY1 = 272;

const char* const generatorDefaults[][2] = {
    {"in_alwaysRun", "1"}, {"in_freeLook", "1"}, {"in_toggleRun", "0"}, {"in_toggleCrouch", "0"},
    {"in_toggleZoom", "0"}, {"in_yawspeed", "140"}, {"in_pitchspeed", "140"}, {"in_joystickLeftStickMove", "1"},
    {"sensitivity", "5"}, {"m_accel", "0"}, {"m_yaw", "0.022"}, {"m_pitch", "0.022"}, {"m_smooth", "1"},
    {"m_strafeSmooth", "4"}, {"m_strafeScale", "6.25"}, {"m_maxInput", "0"}, {"m_showMouseRate", "0"},
    {"pm_isZoomed", "0"},
};

class UsercmdGenTest : public testing::Test {
protected:
    hxUsercmdGenLocal gen;
    hxCVarSystem* savedCVarService = nullptr;

    static void SetUpTestSuite() {
        hxRealCVars::Start();
    }
    static void TearDownTestSuite() {
        hxRealCVars::ShutDown();
    }
    void SetUp() override {
        savedCVarService = hxLib::cvarService;
        hxLib::cvarService = cvarSystem;
        for (const auto& var : generatorDefaults) cvarSystem->SetCVarString(var[0], var[1]);
        events = FakeEvents{};
        hxKeyInput::InitKeys();
        gen.SetInput(&fakeInput);
        gen.ResetForMap();
        TestCommon().Clear();
    }
    void TearDown() override {
        hxKeyInput::ShutdownKeys();
        hxLib::cvarService = savedCVarService;
    }

    // One command from the events given; the queues empty afterwards, as the platform's do.
    hxUserCmd Build() {
        hxUserCmd cmd = gen.BuildCommand();
        events.keys.clear();
        events.mouse.clear();
        events.joystick.clear();
        return cmd;
    }
    hxUserCmd Keys(std::vector<std::pair<int, bool>> keys) {
        events.keys = std::move(keys);
        return Build();
    }
    static void Set(const char* name, const char* value) { cvarSystem->SetCVarString(name, value); }
};

TEST_F(UsercmdGenTest, ButtonTableNamesAndNumbers) {
    struct Case { const char* name; int number; } cases[] = {
        {"_moveUp", 1}, {"_MOVERIGHT", 11}, {"_attack", 20}, {"_tourney", 27}, {"_button0", 12}, {"_button7", 19},
        {"_impulse0", 28}, {"_impulse63", 91}, {"_impulse100", 92}, {"_impulse127", 119}, {"_impulse64", 0},
        {"say hi", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(gen.ButtonForCommand(c.name), c.number) << c.name;
    EXPECT_EQ(gen.ButtonCount(), 120);
    EXPECT_STREQ(gen.ButtonName(0), "_moveUp");
    EXPECT_STREQ(gen.ButtonName(11), "_attack");
    EXPECT_STREQ(gen.ButtonName(19), "_button0");
    EXPECT_STREQ(gen.ButtonName(91), "_impulse100");
    EXPECT_STREQ(gen.ButtonName(118), "_impulse127");
    EXPECT_STREQ(gen.ButtonName(119), "");
    EXPECT_STREQ(gen.ButtonName(-1), "");
    EXPECT_EQ(gen.ButtonState(120), -1);
    EXPECT_EQ(gen.ButtonState(-1), -1);
    EXPECT_EQ(gen.KeyState(-1), -1);
    EXPECT_EQ(gen.KeyState(366), -1);
    EXPECT_EQ(gen.KeyState(365), 0);

    // The program's generator gives bindings their numbers, so such keys never run as text.
    hxKeyInput::SetBinding(KEY_A, "_attack");
    EXPECT_EQ(hxKeyInput::GetButtonNumber(KEY_A), 20);
    EXPECT_FALSE(hxKeyInput::RunKeyBinding(KEY_A));
    EXPECT_EQ(Keys({{KEY_A, true}}).buttons & UB_ATTACK, UB_ATTACK);
    EXPECT_EQ(gen.ButtonState(20), 1);
    EXPECT_EQ(gen.KeyState(KEY_A), 1);
}

TEST_F(UsercmdGenTest, AnglesRoundToEvenAndKeepSixteenBits) {
    struct Case { float degrees; int16_t expected; } cases[] = {
        {0.0f, 0}, {90.0f, 16384}, {-90.0f, -16384}, {180.0f, -32768}, {360.0f, 0}, {450.0f, 16384},
        {1.0f, 182}, {0.00274658203125f, 0},   // 0.5 rounds to 0
        {0.00823974609375f, 2},                 // 1.5 rounds to 2
        {0.01922607421875f, 4},                 // 3.5 rounds to 4
        {-0.00823974609375f, -2}, {720.5f, 91}, {1.0e9f, -16384}, {-1.0e9f, 16384},
    };
    for (const Case& c : cases) EXPECT_EQ(hxAngleToShort(c.degrees), c.expected) << c.degrees;
    EXPECT_EQ(hxAngleToShort(1.0e30f), hxAngleToShort(1.0e30f));   // no overflow trap
}

TEST_F(UsercmdGenTest, MovementFromKeys) {
    hxKeyInput::SetBinding(KEY_A, "_forward");
    hxKeyInput::SetBinding(KEY_B, "_forward");
    hxKeyInput::SetBinding(KEY_C, "_back");
    EXPECT_EQ(Keys({{KEY_A, true}, {KEY_B, true}}).forwardmove, 127);
    EXPECT_EQ(Keys({{KEY_A, false}}).forwardmove, 127);   // the other key still holds it
    EXPECT_EQ(Keys({{KEY_A, false}}).forwardmove, 127);   // a repeated release counts once
    EXPECT_EQ(Keys({{KEY_C, true}}).forwardmove, 0);
    EXPECT_EQ(Keys({{KEY_B, false}, {KEY_C, false}}).forwardmove, 0);

    hxKeyInput::SetBinding(KEY_A, "_moveRight");
    hxKeyInput::SetBinding(KEY_B, "_strafe");
    hxKeyInput::SetBinding(KEY_C, "_right");
    const hxUserCmd cmd = Keys({{KEY_A, true}, {KEY_B, true}, {KEY_C, true}});
    EXPECT_EQ(cmd.rightmove, 127);
    EXPECT_EQ(cmd.buttons & UB_BUTTON0, UB_BUTTON0);   // _strafe shows as button 0
    EXPECT_EQ(gen.ViewAngles()[1], 0.0f);              // strafing turns nothing
}

TEST_F(UsercmdGenTest, RunFollowsAlwaysRunAndTheRunState) {
    hxKeyInput::SetBinding(KEY_A, "_speed");
    struct Case { const char* alwaysRun; bool speedHeld; bool running; } cases[] = {
        {"1", false, true}, {"1", true, false}, {"0", false, false}, {"0", true, true},
    };
    for (const Case& c : cases) {
        Set("in_alwaysRun", c.alwaysRun);
        gen.ResetForMap();
        const hxUserCmd cmd = Keys({{KEY_A, c.speedHeld}});
        EXPECT_EQ((cmd.buttons & UB_RUN) != 0, c.running) << c.alwaysRun << c.speedHeld;
    }
    // Toggle mode counts only in a network game: otherwise _speed acts as held.
    Set("in_alwaysRun", "0");
    Set("in_toggleRun", "1");
    gen.ResetForMap();
    EXPECT_NE(Keys({{KEY_A, true}}).buttons & UB_RUN, 0);
    EXPECT_EQ(Keys({{KEY_A, false}}).buttons & UB_RUN, 0);
}

TEST_F(UsercmdGenTest, ToggleCrouchHoldsUntilTheNextPress) {
    hxKeyInput::SetBinding(KEY_A, "_moveDown");
    Set("in_toggleCrouch", "1");
    EXPECT_EQ(Keys({{KEY_A, true}}).upmove, -127);
    EXPECT_EQ(Keys({{KEY_A, false}}).upmove, -127);
    EXPECT_EQ(Build().upmove, -127);
    EXPECT_EQ(Keys({{KEY_A, true}}).upmove, 0);
    Set("in_toggleCrouch", "0");
    EXPECT_EQ(Build().upmove, -127);   // without toggling, held means crouching
}

TEST_F(UsercmdGenTest, ImpulsesFlipTheFlagBit) {
    hxKeyInput::SetBinding(KEY_A, "_impulse100");
    hxKeyInput::SetBinding(KEY_B, "_impulse5");
    const hxUserCmd first = Keys({{KEY_A, true}});
    EXPECT_EQ(first.impulse, 100);
    EXPECT_EQ(Keys({{KEY_A, true}}).flags, first.flags);   // auto-repeat is no new press
    const hxUserCmd second = Keys({{KEY_A, false}, {KEY_A, true}});
    EXPECT_EQ(second.impulse, 100);
    EXPECT_NE(second.flags & 1, first.flags & 1);

    // Blocked input: keys give no impulse, a pending one still goes out, once.
    gen.SetInputBlocked(0, true);
    gen.SetPendingImpulse(5);
    const hxUserCmd pending = Keys({{KEY_B, true}});
    EXPECT_EQ(pending.impulse, 5);
    EXPECT_NE(pending.flags & 1, second.flags & 1);
    const hxUserCmd after = Keys({{KEY_B, false}});
    EXPECT_EQ(after.impulse, 5);
    EXPECT_EQ(after.flags, pending.flags);
    EXPECT_EQ(after.buttons, UB_RUN | UB_MLOOK);   // what a blocked command carries
    gen.Clear();                                   // lifts every block
    EXPECT_EQ(Keys({{KEY_B, true}}).flags & 1, (after.flags & 1) ^ 1);

    // Three wheel notches down: three presses, so the bit flips three times.
    hxKeyInput::SetBinding(MWHEELDOWN, "_impulse7");
    const uint8_t before = Build().flags;
    events.mouse = {{10, -3}};
    const hxUserCmd wheel = Build();
    EXPECT_EQ(wheel.impulse, 7);
    EXPECT_EQ(wheel.flags, before ^ 1);
    int x, y, button;
    bool down;
    gen.ReadMouseState(&x, &y, &button, &down);
    EXPECT_EQ(button, MWHEELDOWN);
    EXPECT_TRUE(down);
    EXPECT_EQ(gen.KeyState(MWHEELDOWN), 0);
}

TEST_F(UsercmdGenTest, KeyTurningAndThePitchLimit) {
    hxKeyInput::SetBinding(KEY_A, "_left");
    hxKeyInput::SetBinding(KEY_B, "_lookDown");
    // 16 ms tics, running by default: 0.016 x 1.5 x 140 degrees a command.
    Keys({{KEY_A, true}});
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], 0.016f * 1.5f * 140.0f);
    // A turn of 100 degrees in one command is held to 90.
    Set("in_pitchspeed", "4166.667");
    const hxUserCmd cmd = Keys({{KEY_B, true}});
    EXPECT_FLOAT_EQ(gen.ViewAngles()[0], 90.0f);
    EXPECT_EQ(cmd.angles[0], 16384);
    gen.ResetViewAngles();
    EXPECT_EQ(gen.ViewAngles()[0], 0.0f);
}

TEST_F(UsercmdGenTest, MouseMovement) {
    Set("m_smooth", "1");
    Set("m_strafeSmooth", "1");
    events.mouse = {{8, 10}, {9, -4}};
    hxUserCmd cmd = Build();
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], -0.022f * 50.0f);   // sensitivity 5
    EXPECT_FLOAT_EQ(gen.ViewAngles()[0], 0.022f * -20.0f);
    EXPECT_EQ(cmd.mx, 10);
    EXPECT_EQ(cmd.my, -4);

    // Zoomed to half: half the turn; a zoom of 0 counts fully.
    cvarSystem->SetCVarString("pm_isZoomed", "50");
    gen.ResetViewAngles();
    events.mouse = {{8, 10}};
    Build();
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], -0.022f * 25.0f);
    cvarSystem->SetCVarString("pm_isZoomed", "0");
    gen.ResetViewAngles();
    events.mouse = {{8, 10}};
    Build();
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], -0.022f * 50.0f);

    // A ridiculous delta turns nothing, but still moves a strafing player.
    gen.ResetViewAngles();
    events.mouse = {{8, 1500}};
    Build();
    EXPECT_EQ(gen.ViewAngles()[1], 0.0f);
    EXPECT_NE(events.debug.find("hxUsercmdGenLocal::MouseMove: Ignoring ridiculous mouse delta.\n"),
              std::string::npos);
    hxKeyInput::SetBinding(KEY_A, "_strafe");
    events.keys = {{KEY_A, true}};
    events.mouse = {{8, 1500}};
    EXPECT_EQ(Build().rightmove, 127);

    // m_maxInput caps the view movement.
    Keys({{KEY_A, false}});
    Set("m_maxInput", "2");
    gen.ResetViewAngles();
    events.mouse = {{8, -10}};
    Build();
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], 0.022f * 10.0f);

    // Smoothing blends the newest samples; the range holds m_smooth to 1-8.
    Set("m_maxInput", "0");
    Set("m_smooth", "20");
    EXPECT_EQ(cvarSystem->GetCVarInteger("m_smooth"), 8);
    for (int i = 0; i < 8; i++) Build();
    gen.ResetViewAngles();
    events.mouse = {{8, 80}};
    Build();
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], -0.022f * 50.0f);   // 80 / 8 x 5
}

TEST_F(UsercmdGenTest, JoystickAxesKeepTheirValues) {
    hxKeyInput::SetBinding(KEY_A, "_forward");
    struct Case { int axis; int forward; } cases[] = {{-127, 127}, {127, 0}, {0, 127}};
    for (const Case& c : cases) {
        events.keys = {{KEY_A, true}};
        events.joystick = {{17, c.axis}};   // left stick: 17 is forward
        EXPECT_EQ(Build().forwardmove, c.forward) << c.axis;
    }
    events.joystick = {{16, 50}};   // side, kept for every command
    EXPECT_EQ(Build().rightmove, 50);
    EXPECT_EQ(Build().rightmove, 50);
    Set("in_joystickLeftStickMove", "0");
    events.joystick = {{16, 10}, {18, 0}};   // now 16 is yaw
    Build();
    EXPECT_FLOAT_EQ(gen.ViewAngles()[1], -10.0f * 0.022f);
    // Buttons of the stick are keys.
    hxKeyInput::SetBinding(JOY1 + 2, "_attack");
    events.joystick = {{2, 1}, {16, 0}};
    EXPECT_NE(Build().buttons & UB_ATTACK, 0);
    // Mouse buttons too.
    hxKeyInput::SetBinding(MOUSE1, "_zoom");
    events.mouse = {{0, 1}};
    EXPECT_NE(Build().buttons & UB_ZOOM, 0);
}

TEST_F(UsercmdGenTest, TicCommandsAndNamedButtons) {
    events.ticCounter = 10;
    gen.SampleTic();   // not started: nothing stored
    EXPECT_EQ(gen.TicCmd(11).sampleTic, 0);
    gen.Init();
    gen.SetNamedButton("_ATTACK", true);
    gen.SetNamedButton("_attack", true);   // held to one
    gen.SetNamedButton("_button0", true);  // not among the named ones
    gen.SampleTic();
    const hxUserCmd cmd = gen.TicCmd(11);
    EXPECT_EQ(cmd.sampleTic, 11);
    EXPECT_EQ(cmd.buttons & (UB_ATTACK | UB_BUTTON0), UB_ATTACK);
    events.ticCounter = 100;
    EXPECT_EQ(gen.TicCmd(11 + 64).sampleTic, 11);   // the ring of 64
    EXPECT_EQ(gen.TicCmd(101).sampleTic, 0);
    gen.SetNamedButton("_attack", false);
    EXPECT_EQ(gen.ButtonState(20), 0);
    EXPECT_EQ(gen.BuildCommand().sampleTic, 0);
    EXPECT_THROW(gen.TicCmd(102), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "hxUsercmdGenLocal::TicCmd ticNumber > com_ticNumber");
    gen.Shutdown();
}

TEST_F(UsercmdGenTest, ByteSwapTouchesAnglesAndTicOnly) {
    hxUserCmd cmd{};
    cmd.angles[0] = 0x1234;
    cmd.sampleTic = 0x01020304;
    cmd.buttons = 0xabcd;
    cmd.ByteSwap();
    // A little-endian host keeps everything as it is.
    EXPECT_EQ(cmd.angles[0], 0x1234);
    EXPECT_EQ(cmd.sampleTic, 0x01020304);
    EXPECT_EQ(cmd.buttons, 0xabcd);
}

}  // namespace

// The engine's generator is built with the program, before any variable is registered, and its
// run toggle starts on as in_alwaysRun's default says: with the toggle kept in a network game and
// no _speed press yet, the first command does not run. Only a fresh process shows that start.
TEST(UsercmdGenStartTest, RunToggleStartsFromAlwaysRunsDefault) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            hxRealCVars::Start();
            cvarSystem->SetCVarString("in_toggleRun", "1");
            hxAsyncNetwork::clientActive = true;
            auto& gen = static_cast<hxUsercmdGenLocal&>(UsercmdGenLocal());
            gen.SetInput(&fakeInput);
            const hxUserCmd cmd = gen.BuildCommand();
            // No exit handlers: the statics are torn down by nobody in this child.
            _exit((cmd.buttons & UB_RUN) != 0 ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
