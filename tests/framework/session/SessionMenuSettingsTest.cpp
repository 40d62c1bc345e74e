// The settings words: at most two keys per command, the menu sound's channel, video presets,
// display modes per aspect, the crosshair walk, and what a configuration restart keeps.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class SessionMenuSettingsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        // Paired with ShutdownKeys in TearDown, so that the bindings of one test do not count
        // towards the two-key limit in the next.
        hxKeyInput::InitKeys();
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
        savedGame = game;
        game = nullptr;
        savedDecls = declManager;
        declManager = &decls;
        // The replacements for the sound system and the declarations are members, so TearDown must
        // put the process's pointers back before they are destroyed.
        savedSound = soundSystem;
        soundSystem = &sound;
    }
    void TearDown() override {
        hxKeyInput::ShutdownKeys();
        game = savedGame;
        declManager = savedDecls;
        soundSystem = savedSound;
    }
    void Run(const char* text) { local->HandleMainMenuCommands(text); }
    // Walks the whole key range upwards. The result is in ascending order whatever order the keys
    // were bound in, and expected lists must be written that way.
    std::vector<int> KeysOf(const char* command) {
        std::vector<int> keys;
        for (int key = 0; key < hxKeyInput::NUM_KEYS; key++) {
            if (hxKeyInput::IsKeyBoundTo(key, command)) keys.push_back(key);
        }
        return keys;
    }

    hxSessionClock clock;
    hxStateGui menu;
    hxEntityDefDeclManager decls;
    hxRecordingSoundSystem sound;
    hxGame* savedGame = nullptr;
    hxDeclManager* savedDecls = nullptr;
    hxSoundSystem* savedSound = nullptr;
    std::unique_ptr<hxSessionLocal> local;
};

TEST_F(SessionMenuSettingsTest, BindKeepsAtMostTwoKeys) {
    hxKeyInput::SetBinding(30, "_attack");
    hxKeyInput::SetBinding(31, "_attack");
    // With two keys already on the command, the new one replaces both. Further down "_jump" has
    // only key 40, so 66 is added beside it.
    Run("bind 65 _attack");
    EXPECT_EQ(KeysOf("_attack"), (std::vector<int>{65}));

    hxKeyInput::SetBinding(40, "_jump");
    Run("bind 66 _jump");
    EXPECT_EQ(KeysOf("_jump"), (std::vector<int>{40, 66}));

    // A key number without a command consumes nothing: "chatdone" still runs.
    menu.state.Set("chattext", "x");
    Run("bind chatdone");
    EXPECT_STREQ(menu.state.GetString("chattext"), "");
    // The key number does not fit a 32-bit integer. No key may end up with the command, not even
    // one that a wrapped value would name.
    Run("bind 99999999999 _crouch");
    EXPECT_TRUE(KeysOf("_crouch").empty());
}

TEST_F(SessionMenuSettingsTest, PlayChannelParsing) {
    struct Case {
        const char* text;
        const char* call;   // the recorded local sound, "" for none
    };
    // The last number of a recorded call is the channel: a single digit if given, otherwise 1, and
    // 2 for "music". "12" has two digits, so it is taken as the sound's name. "play 4" uses up its
    // only word as the channel and leaves the name empty.
    const Case cases[] = {
        {"play 3 snd", "restart 2 'snd' 3"},
        {"play snd", "restart 2 'snd' 1"},
        {"play 12 snd", "restart 2 '12' 1"},   // "snd" is the next word
        {"play 4", "restart 2 '' 4"},
        {"play", ""},
        {"music theme", "restart 2 'theme' 2"},
    };
    for (const Case& c : cases) {
        sound.calls.clear();
        Run(c.text);
        // Only the first recorded call is compared, and no call at all reads as "", which is what
        // a bare "play" expects.
        EXPECT_EQ(sound.calls.empty() ? std::string() : sound.calls.front(), c.call) << c.text;
    }
}

TEST_F(SessionMenuSettingsTest, VideoPresets) {
    struct Case {
        const char* text;
        int spec;    // "com_machineSpec" afterwards
        int mode;    // "r_mode" afterwards
    };
    cvarSystem->SetCVarInteger("com_machineSpec", 1);
    // The order of the cases matters, as the preset carries over. "video" alone keeps the 0 set by
    // "low" and so mode 3, and the unknown word keeps the 2 set by "high" and so mode 4.
    const Case cases[] = {{"video ultra", 3, 5}, {"video low", 0, 3}, {"video", 0, 3}, {"video high", 2, 4}, {"video unknown", 2, 4}};
    for (const Case& c : cases) {
        // Moved away from 0 before each case, so the check below shows that even a text without a
        // known preset resets the aspect.
        cvarSystem->SetCVarInteger("r_aspectRatio", 2);
        menu.namedEvents.clear();
        Run(c.text);
        EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), c.spec) << c.text;
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), c.mode) << c.text;
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_aspectRatio"), 0) << c.text;
        EXPECT_EQ(menu.namedEvents, (std::vector<std::string>{"forceAspect0"})) << c.text;
    }
    Run("video restart");
    EXPECT_EQ(menu.namedEvents.back(), "cvar write render");
}

TEST_F(SessionMenuSettingsTest, FixupModeByAspect) {
    local->defaultDisplayMode[0] = 3;
    local->defaultDisplayMode[1] = 7;
    local->defaultDisplayMode[2] = 9;
    // The aspect is an index into the three modes set above. 3 and -1 both lie outside and take
    // the last entry, 9; -1 does not become 0. A missing number counts as aspect 0 and gives 3.
    const std::pair<const char*, int> cases[] = {{"fixup_mode 1", 7}, {"fixup_mode 2", 9}, {"fixup_mode 3", 9},
                                                 {"fixup_mode -1", 9}, {"fixup_mode", 3}};
    for (const auto& [text, mode] : cases) {
        Run(text);
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), mode) << text;
    }
}

TEST_F(SessionMenuSettingsTest, CrosshairWraps) {
    // "other" does not have the crosshair prefix and is passed over, so the walk goes a, b, c and
    // round again.
    decls.DefineEntity("player_marine_mp", {{"mtr_crosshair_a", "a"}, {"other", "z"}, {"mtr_crosshair_b", "b"}, {"mtr_crosshair_c", "c"}});
    struct Case {
        const char* current;
        const char* text;
        const char* chosen;
    };
    // A current value that is not in the table starts the walk at the near end: forwards gives a,
    // backwards gives c. 255 acts as a step of -1, so b goes to a; 255 single steps forward would
    // come back to b.
    const Case cases[] = {{"c", "chooseCrosshair 1", "a"},   {"a", "chooseCrosshair -1", "c"},
                          {"a", "chooseCrosshair 1", "b"},   {"none", "chooseCrosshair 1", "a"},
                          {"none", "chooseCrosshair -1", "c"}, {"b", "chooseCrosshair 255", "a"}};
    for (const Case& c : cases) {
        cvarSystem->SetCVarString("g_crosshairCustomFile", c.current);
        Run(c.text);
        EXPECT_STREQ(cvarSystem->GetCVarString("g_crosshairCustomFile"), c.chosen) << c.current << " " << c.text;
        EXPECT_STREQ(menu.state.GetString("crossImage"), c.chosen);
    }
}

TEST_F(SessionMenuSettingsTest, CvarRestartKeepsLanguageAndQuickSave) {
    cvarSystem->SetCVarString("sys_lang", "french");
    cvarSystem->SetCVarString("com_lastQuicksave", "Quick2");
    // Both variables were changed above, so a restart that did not carry them over would lose the
    // language and the name of the last quick save.
    Run("exec cvar_restart");
    EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "french");
    EXPECT_STREQ(cvarSystem->GetCVarString("com_lastQuicksave"), "Quick2");
}

TEST_F(SessionMenuSettingsTest, PlayerNameInAndOut) {
    cvarSystem->SetCVarString("ui_name", "Player");
    Run("initMPSettings");
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_ui_name"), "Player");
    // The menu edits a copy. "initMPSettings" fills it from "ui_name", and the new name reaches
    // "ui_name" only when "exitMPSettings" copies it back.
    cvarSystem->SetCVarString("gui_ui_name", "Renamed");
    Run("exitMPSettings");
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_name"), "Renamed");
}

}  // namespace
