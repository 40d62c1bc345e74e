// The main menu's state keys: in-game mode, tint, crosshair and model fallbacks, audio devices,
// the mods list, and the multiplayer map list filtered by game type.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/ListGUILocal.h"
#include "sound/SoundSystem.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/MapDeclManager.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class DeviceSoundSystem final : public hxSoundSystem {
public:
    const char* AudioDeviceName(int index) override {
        // An index past the end yields an empty name, which is also how a reader of the list
        // learns that there are no more devices.
        return index >= 0 && index < int(devices.size()) ? devices[size_t(index)].c_str() : "";
    }
    std::vector<std::string> devices;
};

class SessionMenuStateTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &menu;
        local->guiActive = &menu;
        savedDecls = declManager;
        declManager = &decls;
        savedSound = soundSystem;
        soundSystem = &sound;
        // The order of the keys counts, since the first crosshair is the fallback for an unknown
        // one. "def_default_model" names the model that replaces an unknown "ui_model".
        entities.DefineEntity("player_marine_mp_ui", {{"mtr_crosshair1", "gfx/cross/one"},
                                                      {"mtr_crosshair2", "gfx/cross/two"},
                                                      {"def_default_model", "model_default"}});
        entities.DefineEntity("head_ui", {{"skin", "skins/head"}});
        // This model has no title and is listed under its own name, while the next one is listed
        // under "#str_other".
        entities.DefinePlayerModel("model_default", "marine", "", "models/default.md5", "", "skins/default");
        entities.DefinePlayerModel("model_other", "marine", "#str_other", "models/other.md5", "", "");
    }
    void TearDown() override {
        declManager = savedDecls;
        soundSystem = savedSound;
    }
    // Returns a std::string so that EXPECT_EQ compares the text. On two plain character pointers
    // it would compare addresses.
    std::string Key(const char* key) { return menu.state.GetString(key); }

    hxSessionClock clock;
    hxStateGui menu;
    hxEntityDefDeclManager entities;
    // Built on top of entities and therefore declared after it. The session sees only this
    // manager: maps are defined on it, and the entity definitions are reached through it.
    hxMapDeclManager decls{&entities};
    DeviceSoundSystem sound;
    hxDeclManager* savedDecls = nullptr;
    hxSoundSystem* savedSound = nullptr;
    std::unique_ptr<hxSessionLocal> local;
};

TEST_F(SessionMenuStateTest, InGameAndTint) {
    // Only the first of the four components is checked, as the number read from the start of the
    // state value.
    cvarSystem->SetCVarString("ui_hitscanTint", "0.5 1 1 1");
    local->FillMainMenuGuiState();
    EXPECT_EQ(Key("inGame"), "0");
    EXPECT_FLOAT_EQ(menu.state.GetFloat("ui_hitscanTint"), 0.5f);
    EXPECT_EQ(Key("browser_levelshot"), "gfx/guis/loadscreens/generic");
    EXPECT_EQ(Key("serverlist_sel_0"), "-1");
    local->mapSpawned = true;
    local->FillMainMenuGuiState();
    EXPECT_EQ(Key("inGame"), "1");
    // The flag belongs to the process and not to the session, so its old value is kept and put
    // back straight after the call. With the map still spawned, it raises "inGame" from 1 to 2.
    const bool serving = hxAsyncNetwork::serverActive;
    hxAsyncNetwork::serverActive = true;
    local->FillMainMenuGuiState();
    hxAsyncNetwork::serverActive = serving;
    EXPECT_EQ(Key("inGame"), "2");
}

TEST_F(SessionMenuStateTest, CrosshairFallsBackToTheFirstKey) {
    // A known crosshair is kept. An unknown or empty one is replaced in the variable as well as in
    // the menu, so the two cannot disagree.
    const std::pair<const char*, const char*> cases[] = {
        {"gfx/cross/two", "gfx/cross/two"}, {"gfx/cross/unknown", "gfx/cross/one"}, {"", "gfx/cross/one"}};
    for (const auto& [before, after] : cases) {
        cvarSystem->SetCVarString("g_crosshairCustomFile", before);
        local->UpdateCrosshairGuiState();
        EXPECT_EQ(Key("crossImage"), after) << before;
        EXPECT_STREQ(cvarSystem->GetCVarString("g_crosshairCustomFile"), after) << before;
    }
}

TEST_F(SessionMenuStateTest, UnknownModelIsRewrittenToTheDefault) {
    cvarSystem->SetCVarString("ui_model", "no_such_model");
    local->FillPlayerModelGuiState();
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_model"), "model_default");
    EXPECT_EQ(Key("player_model_name"), "models/default.md5");
    EXPECT_EQ(Key("player_skin_name"), "skins/default");
    EXPECT_EQ(Key("model_values"), "model_default;model_other");
    EXPECT_EQ(Key("model_names"), "model_default;#str_other");
    EXPECT_EQ(Key("need_update"), "1");

    // The active GUI's update has no fallback.
    menu.state.Clear();
    cvarSystem->SetCVarString("ui_model", "no_such_model");
    // FillPlayerModelGuiState rewrote this same unknown name to the default; here no model name is
    // written.
    local->UpdatePlayerModelGuiState();
    EXPECT_EQ(menu.state.FindKey("player_model_name"), nullptr);
    cvarSystem->SetCVarString("ui_model", "model_other");
    local->UpdatePlayerModelGuiState();
    EXPECT_EQ(Key("player_model_name"), "models/other.md5");
}

TEST_F(SessionMenuStateTest, AudioDevicesQuotedAndJoined) {
    // "C" lies behind the empty name and is never reached, so only two names are joined.
    sound.devices = {"A", "B", "", "C"};   // the empty name ends the list
    local->FillMainMenuGuiState();
    EXPECT_EQ(Key("device_name"), "'A';'B'");
    sound.devices.clear();
    // The key is written again when there are no devices, or the menu would go on offering the two
    // from before.
    local->FillMainMenuGuiState();
    EXPECT_EQ(Key("device_name"), "");
}

TEST_F(SessionMenuStateTest, ModsListFromTheFolders) {
    // A row from an earlier listing has to go even when there is nothing to put in its place, and
    // the selection becomes -1.
    menu.state.Set("modsList_item_0", "stale");
    local->FillModsList();   // the memory file system has no mods
    EXPECT_EQ(menu.state.FindKey("modsList_item_0"), nullptr);
    EXPECT_EQ(Key("modsList_sel_0"), "-1");
    EXPECT_EQ(local->modsList.Num(), 0);
}

TEST_F(SessionMenuStateTest, MapListKeepsMapsOfTheGameType) {
    decls.DefineMap("mp/alpha", {{"DM", "1"}});
    decls.DefineMap("mp/beta", {{"CTF", "1"}});          // lacks the game-type key
    // Having the game type's key is not enough: a value of "0" leaves the map out just as a
    // missing key does. Alpha and epsilon are the two that remain.
    decls.DefineMap("mp/gamma", {{"DM", "0"}});
    decls.DefineMap("sp/delta", {{"DM", "1"}});          // not a multiplayer map
    decls.DefineMap("mp/epsilon", {{"DM", "1"}});
    // The list is filled from the cache and not from the declarations, so the cache has to be
    // built after the last map is defined.
    BuildMapListCache();
    cvarSystem->SetCVarString("si_gametype", "DM");
    // Two maps fill rows 0 and 1, which makes this the first row that has to be deleted.
    menu.state.Set("maps_item_2", "stale");
    hxListGUILocal list;
    list.Configure(&menu, "maps");
    local->FillMultiplayerMapList("maps", &list);
    EXPECT_EQ(Key("maps_item_0"), "mp/alpha");
    EXPECT_EQ(Key("maps_item_1"), "mp/epsilon");
    EXPECT_EQ(menu.state.FindKey("maps_item_2"), nullptr);
    EXPECT_EQ(Key("maps_sel_0"), "0");
    EXPECT_EQ(list.ItemCount(), 2);
    // Without a manager the rebuild finds no maps and leaves the cache empty. TearDown then puts
    // the process's manager back.
    declManager = nullptr;
    BuildMapListCache();   // the cache is the process's: leave it empty for later suites
}

// The console build's first "Init" fills the available lists of both pairs with the maps of the
// game type, less those already in the cycle; the cycle commands then pick from those rows.
TEST_F(SessionMenuStateTest, TheConsoleMenusInitListsTheGameTypesMaps) {
    decls.DefineMap("mp/alpha", {{"DM", "1"}});
    decls.DefineMap("mp/beta", {{"CTF", "1"}});
    decls.DefineMap("mp/gamma", {{"DM", "1"}});
    decls.DefineMap("mp/epsilon", {{"DM", "1"}});
    BuildMapListCache();
    cvarSystem->SetCVarString("si_gametype", "DM");
    // Of the three "DM" maps this one is already in the cycle, which leaves alpha and epsilon as
    // rows 0 and 1 of both available lists.
    local->cycleMaps.Append("mp/gamma");
    local->HandleConsoleMenuCommands("Init");
    EXPECT_EQ(Key("availmaplist_item_0"), "mp/alpha");
    EXPECT_EQ(Key("availmaplist_item_1"), "mp/epsilon");
    EXPECT_EQ(menu.state.FindKey("availmaplist_item_2"), nullptr);
    EXPECT_EQ(Key("syslinkavailmaplist_item_1"), "mp/epsilon");
    EXPECT_EQ(Key("mapcyclelist_item_0"), "mp/gamma");
    EXPECT_EQ(local->availableMaps.Num(), 2);
    EXPECT_EQ(menu.state.GetInt("MpMapListPopulated"), 1);
    // Row 1 is epsilon. It is appended behind gamma, and "si_mapList" then holds the whole cycle
    // in order.
    menu.state.Set("availmaplist_sel_0", "1");
    local->HandleConsoleMenuCommands("AddMapLive");
    EXPECT_STREQ(cvarSystem->GetCVarString("si_mapList"), "mp/gamma;mp/epsilon;");
    declManager = nullptr;
    BuildMapListCache();   // the cache is the process's: leave it empty for later suites
}

}  // namespace
