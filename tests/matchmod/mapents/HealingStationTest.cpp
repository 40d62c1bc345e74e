// The healing station's panel words as the player reads them: "heal" "begin" starts the station
// serving that player, "heal" "end" lets it go; any other second word is refused, and a missing
// one or a panel that is no station leaves the word for the next reader; a press on the panel in
// focus reaches the player's reading.
#include "baselib/text/Lexer.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/HealingStation.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/StateGui.h"

#include <cstring>
#include <string>

namespace {

// Drives the healing station in three ways: by direct calls to StartDispensing and StopDispensing,
// by panel words the player reads, and by a press on the panel in focus, which leads to the same
// words. Health is handed out only in FrameUpdate, so the tests move the clock by 16 ms and call
// it themselves. The patient, the healing state and the amount dispensed are what the calls, the
// updates, the save record and the panel share.
class HealingStationTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
    }
};

TEST_F(HealingStationTest, StartAndStopKeepThePatientAndTheHealingState) {
    wzHealingStation* station = Spawn<wzHealingStation>();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->IsType(hxAnimatedEntity::Type));
    EXPECT_STREQ(wzHealingStation::Type.className, "wzHealingStation");
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    EXPECT_FALSE(station->IsHealing());

    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    station->StartDispensing(player);
    // The patient and the healing state are set by the call itself, before any frame has run.
    EXPECT_EQ(station->Patient().GetEntity(), player);
    EXPECT_TRUE(station->IsHealing());
    station->StopDispensing();
    // Only the patient is checked here. The takeover test below runs a frame after the stop before
    // it expects the healing to have ended.
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    // Started for nobody it serves nobody.
    station->StartDispensing(nullptr);
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    delete player;
    delete station;
}

TEST_F(HealingStationTest, ThePlayersHealWordsDriveTheStation) {
    // A station, an entity of another class and a null pointer: only the first may take the words.
    enum Panel { STATION, PLAIN_ENTITY, NO_ENTITY };
    // A refused second word is used up together with "heal", while a missing one puts "heal" back.
    // "heal more" therefore leaves nothing, but "heal" alone can be read again. A word that merely
    // starts with "heal", such as "healthy", is left whole.
    const struct {
        const char* what;
        const char* words;
        Panel panel;
        bool handled;
        bool serving;          // the station serves the player afterwards
        const char* nextWord;  // what a later reader gets; null for nothing
    } cases[] = {
        {"begin", "heal begin", STATION, true, true, nullptr},
        {"end after begin", "heal begin heal end", STATION, true, false, nullptr},
        {"another second word", "heal more", STATION, false, false, nullptr},
        {"words are case-sensitive", "heal Begin", STATION, false, false, nullptr},
        {"a missing second word", "heal", STATION, false, false, "heal"},
        {"the end of the command", "heal ;", STATION, false, false, nullptr},
        {"a panel that is no station", "heal begin", PLAIN_ENTITY, false, false, "heal"},
        {"no panel at all", "heal begin", NO_ENTITY, false, false, "heal"},
        {"another word", "healthy", STATION, false, false, "healthy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        wzHealingStation* station = Spawn<wzHealingStation>();
        hxEntity* plain = Spawn<hxEntity>();
        ASSERT_NE(station, nullptr);
        ASSERT_NE(plain, nullptr);
        hxEntity* panel = c.panel == STATION ? station : c.panel == PLAIN_ENTITY ? plain : nullptr;

        hxLexer lex(c.words, int32_t(std::strlen(c.words)), "gui", 0);
        // One call reads one command. For "heal begin heal end", 19 characters against the 10 of
        // "heal begin", a second call follows, so the station is started and then let go.
        bool handled = player->HandleGuiWord(panel, &lex);
        // A second command on the same panel is read like the first.
        if (handled && std::strlen(c.words) > std::strlen("heal begin")) handled = player->HandleGuiWord(panel, &lex);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(station->Patient().GetEntity() == player, c.serving);
        hxToken token;
        if (c.nextWord != nullptr) {
            // The reader gave the word back, so a fresh read from the same lexer must return it
            // unchanged.
            ASSERT_TRUE(lex.ReadToken(&token));
            EXPECT_STREQ(token.Text(), c.nextWord);
        }
        delete plain;
        delete station;
        delete player;
    }
}

TEST_F(HealingStationTest, PressingOnThePanelInFocusStartsTheStationForThePresser) {
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    wzHealingStation* station = Spawn<wzHealingStation>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(station, nullptr);
    constexpr uint16_t ATTACK = 1;
    hxStateGui panel;
    // The panel uses up one answer for the press and one for the release, so the number left shows
    // how often it was asked.
    panel.answers = {"heal begin", "heal end"};
    // The focus comes first: RunWeaponGui passes the press on to the panel in focus, and the
    // station is the entity whose words are then read.
    player->SetFocus(hxPlayer::FOCUS_GUI, 300, station, &panel);
    // The press: the panel answers "heal begin", which only the player, its user, understands.
    player->oldButtons = 0;
    player->usercmd.buttons = ATTACK;
    // Old buttons 0 and new buttons ATTACK make a fresh press.
    player->RunWeaponGui();
    EXPECT_EQ(station->Patient().GetEntity(), player);
    EXPECT_TRUE(station->IsHealing());
    // Held, nothing new; let go, "heal end".
    player->oldButtons = ATTACK;
    player->RunWeaponGui();
    // With the button down in both the old and the new state nothing is sent, and "heal end" is
    // still waiting.
    EXPECT_EQ(panel.answers.size(), 1u);
    // The old buttons still hold ATTACK, so this makes a release, and the panel answers "heal
    // end".
    player->usercmd.buttons = 0;
    player->RunWeaponGui();
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    // Lets go of the station and the local panel before either of them disappears.
    player->ClearFocus();
    delete station;
    delete player;
}

TEST_F(HealingStationTest, GiftsComeEveryThirtyTwoMillisecondsAndAreCutToWhatIsLacking) {
    // A gift is the smallest of the set amount, the supply left and the health lacking. With gifts
    // of 5 and a supply of 3, health 95 becomes 98 and the station is empty; with health 98 of 100
    // only 2 are given and only 2 are taken from the supply. A full or dead player gets nothing.
    struct Case {
        const char* what;
        const char* amount;
        const char* supply;
        int health, maxHealth;
        int frames;
        int expectHealth, expectDispensed;
        bool stillHealing;
    };
    // Frame 1 plays the start sound, frame 2 gives the first gift; then one every second frame.
    const Case cases[] = {
        {"defaults", "1", "100", 50, 100, 2, 51, 1, true},
        {"one frame later", "1", "100", 50, 100, 3, 51, 1, true},
        {"the second gift", "1", "100", 50, 100, 4, 52, 2, true},
        {"cut to the supply", "5", "3", 95, 100, 3, 98, 3, false},
        {"cut to what is lacking", "5", "100", 98, 100, 3, 100, 2, false},
        {"full already", "1", "100", 100, 100, 4, 100, 0, false},
        {"dead", "1", "100", 0, 100, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        player->health = c.health;
        player->inventory.maxHealth = c.maxHealth;
        // The station's "max_health" key is its own supply, not to be mixed up with the player's
        // maxHealth set above.
        wzHealingStation* station = Spawn<wzHealingStation>({{"heal_amount", c.amount}, {"max_health", c.supply}});
        ASSERT_NE(station, nullptr);
        gameLocal.frameMsec = 16;
        station->StartDispensing(player);
        for (int i = 0; i < c.frames; i++) {
            // The clock moves before the update, so every update sees a new time; two steps of 16
            // ms make up the 32 ms between gifts.
            gameLocal.gameTime += 16;
            station->FrameUpdate();
        }
        // Compared before the extra frame below, which can bring another gift: in "one frame
        // later" it is the fourth and would raise 51 to 52.
        EXPECT_EQ(player->health, c.expectHealth);
        EXPECT_EQ(station->Dispensed(), c.expectDispensed);
        EXPECT_GE(station->Capacity() - station->Dispensed(), 0);
        // An ended state stays ended.
        gameLocal.gameTime += 16;
        station->FrameUpdate();
        EXPECT_EQ(station->IsHealing(), c.stillHealing);
        delete station;
        delete player;
    }
}

TEST_F(HealingStationTest, ASecondPlayerTakesTheStationOverAndStoppingEndsTheState) {
    hxPlayer* first = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    hxPlayer* second = SpawnPlayer(hxVec3(64.0f, 0.0f, 0.0f), 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (hxPlayer* p : {first, second}) {
        p->health = 50;
        p->inventory.maxHealth = 100;
    }
    wzHealingStation* station = Spawn<wzHealingStation>();
    station->StartDispensing(first);
    // Four frames are the start sound, a gift, a pause and a gift, so 50 becomes 52.
    for (int i = 0; i < 4; i++) {
        gameLocal.gameTime += 16;
        station->FrameUpdate();
    }
    EXPECT_EQ(first->health, 52);
    // The takeover needs no stop in between. The sequence begins anew with the start sound, so the
    // second player also gets two gifts in four frames, and the first gets no more.
    station->StartDispensing(second);
    for (int i = 0; i < 4; i++) {
        gameLocal.gameTime += 16;
        station->FrameUpdate();
    }
    EXPECT_EQ(first->health, 52);
    EXPECT_EQ(second->health, 52);
    station->StopDispensing();
    gameLocal.gameTime += 16;
    // The state ends in this update and no gift is made in it, so the second player stays at 52.
    station->FrameUpdate();
    EXPECT_FALSE(station->IsHealing());
    EXPECT_EQ(second->health, 52);
    delete station;
    delete second;
    delete first;
}

TEST_F(HealingStationTest, TheSaveRecordKeepsTheSupplyAndThePatient) {
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->health = 10;
    player->inventory.maxHealth = 100;
    // Gifts of 7 make the saved amount easy to tell from a default: after two frames exactly one
    // has been given.
    wzHealingStation* station = Spawn<wzHealingStation>({{"heal_amount", "7"}});
    station->StartDispensing(player);
    for (int i = 0; i < 2; i++) {
        gameLocal.gameTime += 16;
        station->FrameUpdate();
    }
    ASSERT_EQ(station->Dispensed(), 7);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { station->Save(&save); });
    // Spawned without keys or patient, so the 7 dispensed and the player can only come from the
    // record.
    wzHealingStation* copy = Spawn<wzHealingStation>();
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->Restore(&restore); }));
    EXPECT_EQ(copy->Dispensed(), 7);
    EXPECT_EQ(copy->Capacity(), 100);
    EXPECT_EQ(copy->Patient().GetEntity(), player);
    EXPECT_TRUE(copy->IsHealing());
    // A cut record is refused.
    const std::vector<uint8_t> part(bytes.begin(), bytes.end() - 4);
    // The record lacks its last four bytes. The restore has to fail, and the target must keep its
    // 0 instead of taking over the 7 that stands in the part still readable.
    wzHealingStation* target = Spawn<wzHealingStation>();
    EXPECT_FALSE(RestoredRecord(part, [&](hxRestoreGame& restore) { target->Restore(&restore); }));
    EXPECT_EQ(target->Dispensed(), 0);
    delete target;
    delete copy;
    delete station;
    delete player;
}

TEST_F(HealingStationTest, ThePanelShowsFullUntilTheFirstGiftAndThreeQuartersAfterAQuarter) {
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->health = 10;
    player->inventory.maxHealth = 200;
    hxStateGui panel;
    wzHealingStation* station = Spawn<wzHealingStation>({{"heal_amount", "5"}});
    ASSERT_NE(station, nullptr);
    // The station now points to a local panel, so the slot is emptied again before the station is
    // deleted.
    station->renderEntity.guis[0] = &panel;
    // Given a charge of 0 the panel still shows full, since nothing has been dispensed yet.
    station->ShowCharge(0.0f);
    // The default of -1 lies outside the range shown, so a value that was never set cannot pass
    // for a real one.
    EXPECT_FLOAT_EQ(panel.state.GetFloat("station_health", "-1"), 1.0f);
    // The face shows a percent, not the bare fraction.
    EXPECT_STREQ(panel.state.GetString("station_supply"), "100%");
    station->StartDispensing(player);
    // Five gifts of 5: frame 1 the start sound, then a gift every second frame.
    for (int i = 0; i < 10; i++) {
        gameLocal.gameTime += 16;
        // Raised before each update, so that none of them leaves out the visual part.
        station->thinkFlags |= TH_UPDATEVISUALS;
        station->FrameUpdate();
    }
    // Gifts fall in frames 2, 4, 6, 8 and 10, which makes 25 of the supply of 100 and leaves 0.75.
    EXPECT_EQ(station->Dispensed(), 25);
    EXPECT_FLOAT_EQ(panel.state.GetFloat("station_health", "-1"), 0.75f);
    EXPECT_STREQ(panel.state.GetString("station_supply"), "75%");
    // Each change of the supply reaches the panel with a redraw at the time it changed.
    ASSERT_FALSE(panel.activations.empty());
    // The last gift falls in the tenth and last frame, so its redraw bears the current time; with
    // an odd number of frames it would be one step behind.
    EXPECT_EQ(panel.activations.back(), std::to_string(gameLocal.gameTime) + " redraw");
    station->renderEntity.guis[0] = nullptr;
    delete station;
    delete player;
}

}  // namespace
