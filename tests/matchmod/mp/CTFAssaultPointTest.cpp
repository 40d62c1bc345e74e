// The assault point chain of the arena flag games and the flags it works with: numbering,
// captures outward from a team's own base, broken chains, and taking, dropping and capturing.
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mapents/ItemCTFFlag.h"
#include "matchmod/mp/CTFAssaultPoint.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/mp/MatchFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class CTFAssaultPointTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        decls.DefineEntity("mp_ctf_marine_flag", {{"spawnclass", "wzItemCTFFlag"}, {"team", "0"}});
        decls.DefineEntity("mp_ctf_vornak_flag", {{"spawnclass", "wzItemCTFFlag"}, {"team", "1"}});
        decls.DefineEntity("ctf_assault_point", {{"spawnclass", "wzCTF_AssaultPoint"}});
        decls.DefineEntity("ctf_assault_player_start", {{"spawnclass", "wzCTFAssaultPlayerStart"}});
    }
    // The corridor: marine flag, the points given (name, Vornak-side neighbour), Vornak flag.
    // The load's error text, empty when the chain linked.
    std::string LoadChain(const std::vector<std::pair<std::string, std::string>>& points) {
        std::vector<MapPairs> ents{{{"classname", "worldspawn"}},
                                   {{"classname", "info_player_deathmatch"}, {"name", "s1"}, {"origin", "-900 0 1"}},
                                   {{"classname", "info_player_deathmatch"}, {"name", "s2"}, {"origin", "900 0 1"}},
                                   {{"classname", "mp_ctf_marine_flag"}, {"name", "marine_flag"}, {"origin", "-640 0 1"}},
                                   {{"classname", "mp_ctf_vornak_flag"}, {"name", "vornak_flag"}, {"origin", "640 0 1"}}};
        std::string marineSide = "marine_flag";
        int x = -256;
        for (const auto& [name, vornakSide] : points) {
            ents.push_back({{"classname", "ctf_assault_point"},
                            {"name", name},
                            {"origin", std::to_string(x) + " 0 32"},
                            {"targetMarineAP", marineSide},
                            {"targetVornakAP", vornakSide},
                            {"target", name + "_marine"}});
            ents.push_back({{"classname", "ctf_assault_player_start"},
                            {"name", name + "_marine"},
                            {"team", "marine"},
                            {"origin", std::to_string(x - 64) + " 0 1"}});
            marineSide = name;
            x += 128;
        }
        PutMap("chain", ents);
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        TestCommon().Clear();
        // Loaded as a deathmatch map: the team spawns are not what is tested.
        gameLocal.serverInfo.Set("si_gameType", "DM");
        Match().SetGameType();
        const std::string error = Load("maps/chain");
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.serverInfo.Set("si_gameType", "Arena CTF");
        Match().SetGameType();
        return error;
    }
    wzCTF_AssaultPoint* Point(const char* name) {
        hxEntity* entity = gameLocal.FindEntity(name);
        return entity != nullptr && entity->IsType(wzCTF_AssaultPoint::Type) ? static_cast<wzCTF_AssaultPoint*>(entity)
                                                                              : nullptr;
    }
    wzCTFGameState* CTF() { return Match().CTFState(); }
};

// The front of each team: the first point, counted from its own end, that it does not hold.
TEST_F(CTFAssaultPointTest, EachTeamsFrontIsTheFirstPointFromItsEndThatItDoesNotHold) {
    ASSERT_EQ(LoadChain({{"ap_a", "ap_b"}, {"ap_b", "ap_c"}, {"ap_c", "vornak_flag"}}), "");
    Point("ap_a")->PostSpawn();
    ASSERT_EQ(Match().assaultPoints.Num(), 3);
    const struct {
        int a, b, c;   // owners, 2 nobody
        const char* marineFront;
        const char* vornakFront;
    } cases[] = {
        {2, 2, 2, "ap_a", "ap_c"},
        {0, 2, 1, "ap_b", "ap_b"},
        {0, 0, 1, "ap_c", "ap_b"},
        {0, 1, 1, "ap_b", "ap_a"},
        {1, 1, 1, "ap_a", nullptr},
        {0, 0, 0, nullptr, "ap_c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + std::to_string(c.b) + std::to_string(c.c));
        Point("ap_a")->owner = c.a;
        Point("ap_b")->owner = c.b;
        Point("ap_c")->owner = c.c;
        EXPECT_EQ(Match().GetFrontAssaultPoint(0), c.marineFront != nullptr ? Point(c.marineFront) : nullptr);
        EXPECT_EQ(Match().GetFrontAssaultPoint(1), c.vornakFront != nullptr ? Point(c.vornakFront) : nullptr);
    }
    // A point gone from the map is passed over; with none listed there is no front.
    Point("ap_b")->owner = 0;
    Point("ap_c")->owner = 2;
    delete Point("ap_a");
    EXPECT_EQ(Match().GetFrontAssaultPoint(0), Point("ap_c"));
    Match().assaultPoints.Clear();
    EXPECT_EQ(Match().GetFrontAssaultPoint(0), nullptr);
    EXPECT_EQ(Match().GetFrontAssaultPoint(1), nullptr);
}

TEST_F(CTFAssaultPointTest, TheChainIsNumberedFromTheMarineEnd) {
    ASSERT_EQ(LoadChain({{"ap_a", "ap_b"}, {"ap_b", "vornak_flag"}}), "");
    // Linking the Vornak end first still numbers from the marine end.
    Point("ap_b")->PostSpawn();
    Point("ap_a")->PostSpawn();
    EXPECT_EQ(Point("ap_a")->chainIndex, 0);
    EXPECT_EQ(Point("ap_b")->chainIndex, 1);
    ASSERT_EQ(Match().assaultPoints.Num(), 2);
    EXPECT_EQ(Match().assaultPoints[0], hxEntityHandle(Point("ap_a")).GetSpawnId());
    EXPECT_TRUE(Point("ap_b")->linked);
}

TEST_F(CTFAssaultPointTest, PointsBeyondTheFifthAreLinkedButHaveNoSlot) {
    gameLocal.serverInfo.Set("si_map", "mp/longchain");
    std::vector<std::pair<std::string, std::string>> chain;
    for (int i = 0; i < 6; i++) {
        chain.push_back({"ap_" + std::to_string(i), i < 5 ? "ap_" + std::to_string(i + 1) : "vornak_flag"});
    }
    ASSERT_EQ(LoadChain(chain), "");
    EXPECT_EQ(Match().assaultPoints.Num(), 6);
    EXPECT_EQ(Point("ap_5")->chainIndex, 5);
    EXPECT_TRUE(Warned("map 'mp/longchain' has 6 assault points; only the first 5 are sent to clients"));
    // A capture of the sixth changes its owner but no slot.
    Players(1);
    State()->currentState = GAMESTATE_GAMEON;
    for (int i = 0; i < 6; i++) Point(("ap_" + std::to_string(i)).c_str())->owner = 0;
    wzCTF_AssaultPoint* last = Point("ap_5");
    last->owner = 2;
    players[0]->GrantPowerup(POWERUP_KIND_VORNAK_FLAG, -1);
    last->Touch(players[0], nullptr);
    EXPECT_EQ(last->owner, 0);
    for (int i = 0; i < wzCTFGameState::MAX_ASSAULT_POINTS; i++) EXPECT_EQ(CTF()->apState[i], 2);
}

TEST_F(CTFAssaultPointTest, BrokenChainsAreErrorsAndALoopDoesNotHang) {
    ASSERT_EQ(LoadChain({{"ap_a", "ap_b"}, {"ap_b", "vornak_flag"}}), "");
    wzCTF_AssaultPoint* a = Point("ap_a");
    wzCTF_AssaultPoint* b = Point("ap_b");
    const struct {
        const char* name;
        const char* aVornakSide;
        const char* bVornakSide;
        const char* error;
    } cases[] = {
        {"missing neighbour", "nowhere", "vornak_flag", "break in assault point chain"},
        {"not a point", "ap_a_marine", "vornak_flag", "non assault point targeted"},
        {"a loop", "ap_b", "ap_a", "break in assault point chain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        a->spawnArgs.Set("targetVornakAP", c.aVornakSide);
        b->spawnArgs.Set("targetVornakAP", c.bVornakSide);
        a->linked = b->linked = false;
        TestCommon().Clear();
        EXPECT_THROW(a->PostSpawn(), hxException);
        const std::string text = TestCommon().LastErrorText();
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
}

TEST_F(CTFAssaultPointTest, PointsAreTakenInOrderFromEachBase) {
    ASSERT_EQ(LoadChain({{"ap_a", "ap_b"}, {"ap_b", "vornak_flag"}}), "");
    Point("ap_a")->PostSpawn();
    Point("ap_a")->ResolveTargets();
    // The HUD's count of the chain.
    EXPECT_EQ(Match().assaultPointCount, 2);
    Players(2);   // 0 marine, 1 Vornak
    State()->currentState = GAMESTATE_GAMEON;
    wzCTF_AssaultPoint* a = Point("ap_a");
    wzCTF_AssaultPoint* b = Point("ap_b");
    // Without the flag, or in warmup, nothing happens.
    b->Touch(players[0], nullptr);
    EXPECT_EQ(b->owner, 2);
    players[0]->GrantPowerup(POWERUP_KIND_VORNAK_FLAG, -1);
    State()->currentState = GAMESTATE_WARMUP;
    a->Touch(players[0], nullptr);
    EXPECT_EQ(a->owner, 2);
    State()->currentState = GAMESTATE_GAMEON;
    // B before A is refused; A then B is taken.
    b->Touch(players[0], nullptr);
    EXPECT_EQ(b->owner, 2);
    // Sudden death plays on: a point is taken there as in the game, or no capture could end it.
    State()->currentState = GAMESTATE_SUDDENDEATH;
    a->Touch(players[0], nullptr);
    State()->currentState = GAMESTATE_GAMEON;
    EXPECT_EQ(a->owner, 0);
    EXPECT_TRUE(Printed("Assault point ap_a captured by marines! The Vornak flag goes back to its base."));
    EXPECT_EQ(CTF()->apState[0], 0);
    EXPECT_EQ(Match().playerState[0].teamFragCount, 2);
    // The carried flag went home with the capture.
    EXPECT_FALSE(players[0]->PowerupActive(POWERUP_KIND_VORNAK_FLAG));
    // The point's marine start joined the marines' spawn list.
    EXPECT_EQ(gameLocal.currentTeamSpawnSpots[0].Num(), 1);
    // A Vornak carrier takes B (next to his base) at once, not A while B is not his.
    players[1]->GrantPowerup(POWERUP_KIND_MARINE_FLAG, -1);
    a->Touch(players[1], nullptr);
    EXPECT_EQ(a->owner, 0);
    b->Touch(players[1], nullptr);
    EXPECT_EQ(b->owner, 1);
    EXPECT_TRUE(Printed("Assault point ap_b captured by vornak! The Marine flag goes back to its base."));
    // Both captures went to every client as the match's printed texts, for their HUDs and chat.
    std::vector<std::string> texts;
    for (const auto& sent : net.sent) {
        if (sent.bytes.size() < 2 || sent.bytes[0] != GAMEMSG_PRINT_TEXT) continue;
        const std::string text(sent.bytes.begin() + 1, std::find(sent.bytes.begin() + 1, sent.bytes.end(), 0));
        if (text.rfind("Assault point", 0) != 0) continue;
        EXPECT_EQ(sent.target, -1);
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Assault point ap_a captured by marines! The Vornak flag goes back to its base.",
                         "Assault point ap_b captured by vornak! The Marine flag goes back to its base."}));
    // Touching one's own point does nothing.
    players[0]->GrantPowerup(POWERUP_KIND_VORNAK_FLAG, -1);
    a->Touch(players[0], nullptr);
    EXPECT_EQ(Match().playerState[0].teamFragCount, 2);
    // Outside the flag games a point ignores touches.
    gameLocal.serverInfo.Set("si_gameType", "Team DM");
    Match().SetGameType();
    players[1]->GrantPowerup(POWERUP_KIND_MARINE_FLAG, -1);
    a->Touch(players[1], nullptr);
    EXPECT_EQ(a->owner, 0);
}

TEST_F(CTFAssaultPointTest, FlagsAreTakenDroppedReturnedAndCaptured) {
    ASSERT_EQ(LoadChain({}), "");
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    Match().SetGameType();
    Players(2);
    // A map load keeps team scores; the match clears them when it starts, which setting the
    // state directly skips.
    State()->currentState = GAMESTATE_GAMEON;
    Match().ClearTeamScores();
    auto* vornakFlag = static_cast<wzItemCTFFlag*>(gameLocal.FindEntity("vornak_flag"));
    auto* marineFlag = static_cast<wzItemCTFFlag*>(gameLocal.FindEntity("marine_flag"));
    ASSERT_NE(vornakFlag, nullptr);
    ASSERT_NE(marineFlag, nullptr);
    EXPECT_EQ(Match().GetFlagEntity(1), vornakFlag);
    // The marine takes the Vornak flag.
    EXPECT_TRUE(vornakFlag->Pickup(players[0]));
    EXPECT_TRUE(players[0]->PowerupActive(POWERUP_KIND_VORNAK_FLAG));
    EXPECT_EQ(CTF()->flagStatus[1].state, wzCTFGameState::FLAGSTATE_TAKEN);
    EXPECT_EQ(CTF()->flagStatus[1].clientNum, 0);
    EXPECT_EQ(Match().GetFlagEntity(1), nullptr);
    // He falls: a dropped flag lies there; the Vornak player returns it and it goes.
    wzItemCTFFlag::DropFlag(players[0]);
    EXPECT_EQ(CTF()->flagStatus[1].state, wzCTFGameState::FLAGSTATE_DROPPED);
    EXPECT_FALSE(players[0]->PowerupActive(POWERUP_KIND_VORNAK_FLAG));
    wzItemCTFFlag* lying = nullptr;
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        if (e->IsType(wzItemCTFFlag::Type) && static_cast<wzItemCTFFlag*>(e)->dropped) lying = static_cast<wzItemCTFFlag*>(e);
    }
    ASSERT_NE(lying, nullptr);
    EXPECT_EQ(lying->team, 1);
    const hxEntityHandle lyingHandle(lying);
    EXPECT_FALSE(lying->Pickup(players[1]));
    EXPECT_EQ(CTF()->flagStatus[1].state, wzCTFGameState::FLAGSTATE_AT_BASE);
    hxEvent::ServiceEvents();
    EXPECT_EQ(lyingHandle.GetEntity(), nullptr);
    EXPECT_FALSE(vornakFlag->IsConcealed());
    EXPECT_EQ(Match().GetFlagEntity(1), vornakFlag);
    // Taken again and brought to the marine flag at its base: a capture.
    EXPECT_TRUE(vornakFlag->Pickup(players[0]));
    EXPECT_FALSE(marineFlag->Pickup(players[0]));
    EXPECT_EQ(Match().teamScore[0], 1);
    // Two takes of one point each and the capture's five.
    EXPECT_EQ(Match().playerState[0].teamFragCount, 7);
    EXPECT_EQ(CTF()->flagStatus[1].state, wzCTFGameState::FLAGSTATE_AT_BASE);
    EXPECT_FALSE(players[0]->PowerupActive(POWERUP_KIND_VORNAK_FLAG));
}

TEST_F(CTFAssaultPointTest, EveryFlagEventIsPrintedToEveryPlayer) {
    ASSERT_EQ(LoadChain({}), "");
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    Match().SetGameType();
    Players(2);
    gameLocal.userInfo[0].Set("ui_name", "Ana");
    gameLocal.userInfo[1].Set("ui_name", "Bo");
    State()->currentState = GAMESTATE_GAMEON;
    Match().ClearTeamScores();
    auto* vornakFlag = static_cast<wzItemCTFFlag*>(gameLocal.FindEntity("vornak_flag"));
    auto* marineFlag = static_cast<wzItemCTFFlag*>(gameLocal.FindEntity("marine_flag"));
    ASSERT_NE(vornakFlag, nullptr);
    ASSERT_NE(marineFlag, nullptr);
    auto lyingFlag = [&]() -> wzItemCTFFlag* {
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (e->IsType(wzItemCTFFlag::Type) && static_cast<wzItemCTFFlag*>(e)->dropped) {
                return static_cast<wzItemCTFFlag*>(e);
            }
        }
        return nullptr;
    };
    // Taken, dropped and returned by the other side.
    ASSERT_TRUE(vornakFlag->Pickup(players[0]));
    wzItemCTFFlag::DropFlag(players[0]);
    wzItemCTFFlag* lying = lyingFlag();
    ASSERT_NE(lying, nullptr);
    EXPECT_FALSE(lying->Pickup(players[1]));
    hxEvent::ServiceEvents();
    // Taken, dropped and left until it goes home by itself.
    ASSERT_TRUE(vornakFlag->Pickup(players[0]));
    wzItemCTFFlag::DropFlag(players[0]);
    lying = lyingFlag();
    ASSERT_NE(lying, nullptr);
    lying->Event_ResetFlag();
    hxEvent::ServiceEvents();
    EXPECT_EQ(CTF()->flagStatus[1].state, wzCTFGameState::FLAGSTATE_AT_BASE);
    // Taken and captured; a name too long for one line cuts the line, which still goes out.
    ASSERT_TRUE(vornakFlag->Pickup(players[0]));
    const std::string longName(150, 'x');
    gameLocal.userInfo[0].Set("ui_name", longName.c_str());
    EXPECT_FALSE(marineFlag->Pickup(players[0]));
    EXPECT_EQ(Match().teamScore[0], 1);

    std::vector<std::string> texts;
    for (const auto& sent : net.sent) {
        if (sent.bytes.size() < 2 || sent.bytes[0] != GAMEMSG_PRINT_TEXT) continue;
        EXPECT_EQ(sent.target, -1);
        texts.emplace_back(sent.bytes.begin() + 1, std::find(sent.bytes.begin() + 1, sent.bytes.end(), 0));
    }
    const std::string captured = (longName + "^0 captured the Vornak flag!").substr(0, 127);
    EXPECT_EQ(texts, (std::vector<std::string>{"Ana^0 took the Vornak flag!", "Ana^0 dropped the Vornak flag!",
                                               "Bo^0 returned the Vornak flag!", "Ana^0 took the Vornak flag!",
                                               "Ana^0 dropped the Vornak flag!",
                                               "The Vornak flag goes back to its base.", "Ana^0 took the Vornak flag!",
                                               captured}));
    // The server's own players read them in the chat as well.
    EXPECT_TRUE(Printed("Bo^0 returned the Vornak flag!"));
}

}  // namespace
