// Radio chatter: the display up for "time" without a sound (and with a sound of no length), the
// HUD events and the special flag, the reset that fires the targets once per activation, the
// replay of the last chatter (nothing before any), and the class-wide handle in the save record.
#include "framework/files/File.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mapents/RadioChatter.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

class RadioChatterTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        radioChatterEntity = hxEntityHandle();
        witness = Witness("w1");
    }
    void TearDown() override {
        radioChatterEntity = hxEntityHandle();
        TriggerFixture::TearDown();
    }
    hxPlayer* LocalPlayerWithHud() {
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1));
        gameLocal.localClientNum = 0;
        player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
        hud = guis.Gui("guis/hud.gui");
        return player;
    }
    hxFuncRadioChatter* Radio(const Pairs& keys) {
        Pairs all = {{"name", "radio"}, {"origin", "0 0 100"}, {"target", "w1"}};
        all.insert(all.end(), keys.begin(), keys.end());
        auto* radio = Make<hxFuncRadioChatter>(all);
        if (radio != nullptr) radio->ResolveTargets();
        return radio;
    }
    // Runs the game frames up to the time without passing it, events included.
    void RunTo(int time) {
        while (gameLocal.gameTime + FRAME_MSEC <= time) Tick();
    }
    hxTestWitness* witness = nullptr;
    hxStateGui* hud = nullptr;
};

TEST_F(RadioChatterTest, TheDisplayStaysUpForItsTimeThenGoesDownAndTheTargetsFire) {
    const struct {
        const char* name;
        Pairs keys;
        int upMsec;
    } cases[] = {
        {"default time", {}, 5000},
        {"time 1", {{"time", "1"}}, 1000},
        // The test sounds have no length: "time" stands.
        {"a sound of no length", {{"time", "2"}, {"snd_radiochatter", "radio_hello"}}, 2000},
    };
    hxPlayer* player = LocalPlayerWithHud();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hud->namedEvents.clear();
        witness->activations.clear();
        hxFuncRadioChatter* radio = Radio(c.keys);
        const int start = gameLocal.gameTime;
        radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
        EXPECT_TRUE(radio->playing);
        EXPECT_EQ(radioChatterEntity.GetEntity(), radio);
        EXPECT_EQ(hud->namedEvents, (Events{"radioChatterUp"}));
        EXPECT_EQ(hud->state.GetInt("rhinochatter", "-1"), 0);
        RunTo(start + c.upMsec - 1);
        EXPECT_TRUE(radio->playing);
        EXPECT_TRUE(witness->activations.empty());
        RunTo(start + c.upMsec + FRAME_MSEC);
        EXPECT_FALSE(radio->playing);
        EXPECT_EQ(hud->namedEvents, (Events{"radioChatterUp", "radioChatterDown"}));
        ASSERT_EQ(witness->activations.size(), 1u);
        delete radio;
    }
}

TEST_F(RadioChatterTest, ASeatedPlayersFlagGoesToHisVehiclesHudOrNowhere) {
    hxPlayer* player = LocalPlayerWithHud();
    // Seated in a vehicle without a HUD: the player's own HUD is not the one to tell.
    player->vehicleSeat.seated = true;
    hxFuncRadioChatter* radio = Radio({{"time", "1"}});
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_EQ(hud->state.GetInt("rhinochatter", "-1"), -1);
    player->vehicleSeat.seated = false;
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_EQ(hud->state.GetInt("rhinochatter", "-1"), 0);
    delete radio;
}

TEST_F(RadioChatterTest, WithoutAnyPlayerTheTimeStillRunsAndTheTargetsFire) {
    hxFuncRadioChatter* radio = Radio({{"time", "1"}, {"snd_radiochatter", "radio_hello"}});
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_TRUE(radio->playing);
    EXPECT_FLOAT_EQ(radio->duration, 1.0f);
    RunTo(gameLocal.gameTime + 1000 + FRAME_MSEC);
    EXPECT_FALSE(radio->playing);
    ASSERT_EQ(witness->activations.size(), 1u);
    EXPECT_EQ(witness->activations[0].second, "");
}

TEST_F(RadioChatterTest, EachActivationFiresTheTargetsOnce) {
    LocalPlayerWithHud();
    hxFuncRadioChatter* radio = Radio({{"time", "1"}});
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    RunTo(gameLocal.gameTime + 500);
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    RunTo(gameLocal.gameTime + 2000);
    EXPECT_EQ(witness->activations.size(), 2u);
    EXPECT_FALSE(radio->playing);
}

TEST_F(RadioChatterTest, TheReplayPlaysTheLastChatterForTheLocalPlayerOnly) {
    // Nothing has played yet.
    LocalPlayerWithHud();
    hxFuncRadioChatter::ReplayPrevious();
    RunTo(gameLocal.gameTime + 6000);
    EXPECT_TRUE(hud->namedEvents.empty());
    EXPECT_TRUE(witness->activations.empty());
    gameLocal.localClientNum = -1;
    hxFuncRadioChatter* radio = Radio({{"time", "1"}});
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    RunTo(gameLocal.gameTime + 1100);
    ASSERT_EQ(witness->activations.size(), 1u);
    // A dedicated server has no one to play it for: the targets must not fire again.
    hxFuncRadioChatter::ReplayPrevious();
    EXPECT_FALSE(radio->playing);
    gameLocal.localClientNum = 0;
    hxFuncRadioChatter::ReplayPrevious();
    EXPECT_TRUE(radio->playing);
    EXPECT_EQ(hud->namedEvents, (Events{"radioChatterUp"}));
    RunTo(gameLocal.gameTime + 1100);
    EXPECT_EQ(witness->activations.size(), 2u);
    // A removed chatter is not replayed.
    delete radio;
    hxFuncRadioChatter::ReplayPrevious();
    EXPECT_EQ(hud->namedEvents, (Events{"radioChatterUp", "radioChatterDown"}));
}

TEST_F(RadioChatterTest, TheSaveRecordCarriesTheClassWideHandle) {
    hxFuncRadioChatter* radio = Radio({{"time", "3"}});
    radio->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    const int32_t handle = radioChatterEntity.GetSpawnId();
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { radio->hxFuncRadioChatter::Save(&save); });
    ASSERT_EQ(bytes.size() - Saved([](hxSaveGame&) {}).size(), 4u + 1u + 4u);
    radioChatterEntity = hxEntityHandle();
    auto* restored = new hxFuncRadioChatter;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restored->hxFuncRadioChatter::Restore(&restore);
    EXPECT_FLOAT_EQ(restored->duration, 3.0f);
    EXPECT_TRUE(restored->playing);
    EXPECT_EQ(radioChatterEntity.GetSpawnId(), handle);
    delete restored;
}

}  // namespace
