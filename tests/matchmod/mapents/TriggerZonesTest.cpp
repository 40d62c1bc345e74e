// Buy and control zones: which team's players a buy zone takes, that its flags come while the
// trigger itself waits, the control zone's controller and count for each roster, the situation
// codes, and a roster that stays bounded outside a dead-zone match.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/mp/MultiplayerGame.h"

namespace {

// Touches buy zones and control zones with three players, two on team 0 and one on team 1, and
// checks what the zones record. A touch puts a player on a control zone's roster. FrameUpdate then
// turns the roster into a controller and a control factor in the shared multiplayer game, and
// empties it, so each frame must touch first and update second. The game type lives in the global
// gameLocal, which the tests set themselves. This constant is the bit number of the powerup that
// Powerup switches.
constexpr int DEADZONE = 12;

class TriggerZonesTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        for (int i = 0; i < 3; i++) {
            players[i] = SpawnPlayer(hxVec3(0, 0, 1), i);
            ASSERT_NE(players[i], nullptr);
            players[i]->spectating = false;
        }
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        players[0]->team = 0;
        players[1]->team = 0;
        players[2]->team = 1;
    }
    void TearDown() override {
        // gameLocal outlives the test, so a match type left here would reach the next one.
        gameLocal.gameType = 0;
        TriggerFixture::TearDown();
    }
    void Powerup(hxPlayer* p, bool on) {
        // Changes the one bit, 1 << 12 = 4096, and keeps the player's other powerups.
        p->inventory.powerups = on ? (p->inventory.powerups | (1 << DEADZONE)) : (p->inventory.powerups & ~(1 << DEADZONE));
    }
    hxPlayer* players[3] = {};
};

TEST_F(TriggerZonesTest, ABuyZoneTakesItsTeamsPlayersForTheFrameTheyTouch) {
    const struct {
        const char* buyZone;
        bool team0, team1;
    } cases[] = {{"1", true, false}, {"2", false, true}, {"3", true, true}, {"0", false, false}};
    for (const auto& c : cases) {
        auto* zone = Volume<hxTrigger_Multi>({{"buyZone", c.buyZone}, {"requires", "nothing_held"}});
        // The trigger is held back twice, by an item nobody has and by a next time far ahead, yet
        // the buy flags must still be set.
        zone->nextTriggerTime = gameLocal.gameTime + 100000;
        for (hxPlayer* p : players) p->inBuyZone = false;
        Touch(zone, players[0]);
        Touch(zone, players[2]);
        EXPECT_EQ(players[0]->inBuyZone, c.team0) << c.buyZone;
        EXPECT_EQ(players[2]->inBuyZone, c.team1) << c.buyZone;
        EXPECT_EQ(players[0]->inBuyZoneThisFrame, c.team0) << c.buyZone;
        // Cleared by hand so that the next case's zone has to set the flag itself.
        players[0]->inBuyZoneThisFrame = false;
        players[2]->inBuyZoneThisFrame = false;
        delete zone;
    }
    TestCommon().Clear();
    // A value of -1 is reported as if the key were absent.
    Volume<hxTrigger_Multi>({{"name", "nokey"}, {"buyZone", "-1"}});
    EXPECT_NE(Warnings().find("trigger_buyzone 'nokey' at (0 0 32) has no buyZone key set!"), std::string::npos);
}

TEST_F(TriggerZonesTest, SituationCodesFollowTheChangeOfController) {
    // Indexed by controller + 1, so that -1, nobody, lands in row 0. From 0 to 1 reads
    // table[1][2], which is 8. The diagonal is 0: no change, no situation.
    const int table[4][4] = {
        // to -1, 0, 1, 2 from -1
        {0, 4, 6, 10},
        // from 0
        {5, 0, 8, 10},
        // from 1
        {7, 9, 0, 11},
        // from 2
        {5, 12, 13, 0},
    };
    for (int from = -1; from <= 2; from++) {
        for (int to = -1; to <= 2; to++) {
            EXPECT_EQ(hxTrigger_Multi::ZoneSituationCode(from, to), table[from + 1][to + 1]) << from << " " << to;
        }
    }
}

TEST_F(TriggerZonesTest, TheControlZoneReportsWhoHoldsItEachFrame) {
    gameLocal.gameType = 8;
    struct Frame {
        const char* what;
        const char* controlZone;
        std::vector<int> touching;
        int controller, count;
    };
    // With both teams inside a zone of kind "3" the controller is 2 and the count 0. In a zone of
    // kind "1" the same mix gives -1, and so does team 1 alone.
    const Frame frames[] = {
        {"two marines", "3", {0, 1}, 0, 2},
        {"the same again", "3", {0, 1}, 0, 2},
        {"a vornak joins", "3", {0, 1, 2}, 2, 0},
        {"nobody", "3", {}, -1, 0},
        {"contested in a marine zone", "1", {0, 2}, -1, 0},
        {"a vornak alone in a marine zone", "1", {2}, -1, 0},
        {"a marine alone in a marine zone", "1", {0}, 0, 1},
    };
    for (hxPlayer* p : players) Powerup(p, true);
    hxTrigger_Multi* zone = nullptr;
    const char* kind = "";
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        // The zone is kept while its kind stays the same, so each frame starts from the controller
        // the last one left. Deleting the null pointer of the first round does nothing.
        if (zone == nullptr || std::string(kind) != f.controlZone) {
            delete zone;
            zone = Volume<hxTrigger_Multi>({{"name", "zone"}, {"controlZone", f.controlZone}});
            kind = f.controlZone;
        }
        for (int i : f.touching) Touch(zone, players[i]);
        // Everyone who touched is listed, even team 1 in a zone of kind "1". Who counts is decided
        // in FrameUpdate.
        EXPECT_EQ(zone->zonePlayers.Num(), static_cast<int>(f.touching.size()));
        zone->FrameUpdate();
        EXPECT_EQ(zone->zoneController, f.controller);
        EXPECT_EQ(gameLocal.multiplayerGame.deadZoneControlFactor, f.count);
        EXPECT_EQ(zone->zonePlayers.Num(), 0);
    }
    delete zone;
}

TEST_F(TriggerZonesTest, PlayersWithoutThePowerupAreNeitherListedNorCredited) {
    gameLocal.gameType = 8;
    auto* zone = Volume<hxTrigger_Multi>({{"name", "zone"}, {"controlZone", "3"}});
    Powerup(players[0], false);
    Touch(zone, players[0]);
    EXPECT_EQ(zone->zonePlayers.Num(), 0);
    // Without the key's demand, players are credited but count nothing.
    auto* open = Volume<hxTrigger_Multi>({{"name", "open"}, {"controlZone", "3"}, {"requiresDeadZonePowerup", "0"}});
    // Read before the update, because only growth of the score is checked and not its amount.
    const int before = gameLocal.multiplayerGame.playerState[0].deadZoneScore;
    Touch(open, players[0]);
    open->FrameUpdate();
    EXPECT_EQ(open->zoneController, 0);
    EXPECT_EQ(gameLocal.multiplayerGame.deadZoneControlFactor, 0);
    EXPECT_GT(gameLocal.multiplayerGame.playerState[0].deadZoneScore, before);
}

TEST_F(TriggerZonesTest, OutsideADeadZoneMatchTheRosterIsEmptiedEveryFrame) {
    gameLocal.gameType = 1;
    for (hxPlayer* p : players) Powerup(p, true);
    auto* zone = Volume<hxTrigger_Multi>({{"name", "zone"}, {"controlZone", "3"}});
    for (int frame = 0; frame < 100; frame++) {
        Touch(zone, players[0]);
        Touch(zone, players[1]);
        zone->FrameUpdate();
        EXPECT_EQ(zone->zonePlayers.Num(), 0);
    }
    // Two players of team 0 stood in the zone in every frame, yet no controller was ever named.
    EXPECT_EQ(zone->zoneController, -1);
}

}  // namespace
