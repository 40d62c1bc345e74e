// The player's match rules: team balance, readiness, buying and its impulse numbers, the cash
// bounds, the credit for a push into the world, team-mate damage and the voice talkers a listener
// hears.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/weapon/Projectile.h"
#include "matchmod/ai/AI.h"
#include "matchmod/af/AFEntity.h"
#include "tests/support/AFFigures.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <limits>

// Checks a player's match rules by setting the shared gameLocal state directly and calling one
// rule at a time on spawned players. SetUp turns that state into a server's team match, and Teams
// fills the slots with players who count as playing. Tests then change one condition, such as the
// game type, the clock or a server setting, and compare the answer before and after. Because
// gameLocal, the settings and the network pointer are global, what a test changes has to be put
// back, partly by TearDown and partly by the test itself.
class PlayerTeamTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        // Type 3 is handled as a team game; the damage effect test switches to type 1 to get a
        // match where team numbers do not matter.
        gameLocal.gameType = 3;
        // Eight covers the largest line-up used here, six players in slots 0 to 5.
        gameLocal.numClients = 8;
    }
    void TearDown() override {
        gameLocal.multiplayerGame.Reset();
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
        PlayerFixture::TearDown();
    }
    // Players in slots 0.., the first `marines` on team 0 and the rest on team 1, all in the game.
    std::vector<hxPlayer*> Teams(int marines, int vornaks) {
        std::vector<hxPlayer*> players;
        for (int slot = 0; slot < marines + vornaks; slot++) {
            hxPlayer* player = SpawnPlayer(hxVec3(100.0f * float(slot), 0, 0.25f), slot);
            // The slot alone decides the side: Teams(4, 2) puts slots 0 to 3 on team 0 and slots 4
            // and 5 on team 1. Tests rely on this when they pick a player by index.
            player->team = slot < marines ? 0 : 1;
            // A match's player starts among the spectators; these are in play.
            player->spectating = false;
            gameLocal.multiplayerGame.EnterGame(slot);
            players.push_back(player);
        }
        return players;
    }
};

TEST_F(PlayerTeamTest, TheLargerTeamGivesUpAPlayerOnlyWhenTwoAhead) {
    // A lead of one is left alone because a move would only mirror it, 3:2 becoming 2:3, while 4:2
    // becomes 3:3. The mover must belong to the larger side: in the third case slot 5 is on team
    // 1, the side with two.
    const struct {
        const char* what;
        int marines, vornaks;
        int mover;   // the slot asked to balance
        bool moved;
    } cases[] = {
        {"3:2 keeps a member of the larger team", 3, 2, 0, false},
        {"4:2 moves a member of the larger team", 4, 2, 1, true},
        {"4:2 never moves one of the smaller team", 4, 2, 5, false},
        {"2:4 moves a vornak to the marines", 2, 4, 3, true},
        {"equal teams stay", 2, 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<hxPlayer*> players = Teams(c.marines, c.vornaks);
        // Taken before the call, since BalanceTeam writes the new team into the player.
        const int before = players[c.mover]->team;
        TestCommon().Clear();
        // The forcing message is looked for in the printed text, so developer output is on just
        // for this call.
        developer.SetInteger(1);
        EXPECT_EQ(players[c.mover]->BalanceTeam(), c.moved);
        developer.SetInteger(0);
        // With teams 0 and 1, 1 - before gives the other side.
        EXPECT_EQ(players[c.mover]->team, c.moved ? 1 - before : before);
        if (c.moved) {
            const char* name = before == 0 ? "Vornak" : "Marine";
            // The move must also reach the user info, where the team is stored by name and not by
            // number.
            EXPECT_STREQ(gameLocal.userInfo[c.mover].GetString("ui_team"), name);
            const std::string line = std::string("team balance: forcing player ") + std::to_string(c.mover) + " to " +
                                     (before == 0 ? "vornak" : "marine") + " team\n";
            EXPECT_NE(TestCommon().printed.find(line), std::string::npos) << TestCommon().printed;
        }
        // The next case spawns into the same slots from 0, so the players, the match state and any
        // ui_team left by a forced move are cleared first.
        for (hxPlayer* player : players) delete player;
        gameLocal.multiplayerGame.Reset();
        for (hxDict& info : gameLocal.userInfo) info.Clear();
    }
}

TEST_F(PlayerTeamTest, SpectatorsOutsidersAndBadTeamsAreNotCounted) {
    std::vector<hxPlayer*> players = Teams(4, 2);
    players[3]->spectating = true;   // 3:2 of those who play
    EXPECT_FALSE(players[0]->BalanceTeam());
    // Each exclusion is undone before the next is tried, so every refusal has a single cause.
    players[3]->spectating = false;
    gameLocal.multiplayerGame.inGame[2] = false;   // not in the game yet: 3:2 again
    EXPECT_FALSE(players[0]->BalanceTeam());
    gameLocal.multiplayerGame.inGame[2] = true;
    EXPECT_TRUE(players[0]->BalanceTeam());   // 4:2 of those in the game
    // The successful call above moved player 0 to team 1; it goes back so that the asker is again
    // on the larger side.
    players[0]->team = 0;
    players[1]->team = 7;   // a team of neither side: 2:2 of the counted ones
    // Slots 0, 2 and 3 remain on team 0 against 4 and 5 on team 1, a lead of only one.
    EXPECT_FALSE(players[0]->BalanceTeam());
    EXPECT_EQ(players[0]->team, 0);
}

TEST_F(PlayerTeamTest, ReadinessBuyingAndCash) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f), 0);
    // A player fails to count only when si_useReady is 1 and neither flag is set; a missing key
    // acts like 0.
    const struct {
        const char* useReady;   // null: missing
        bool ready, forced, counts;
    } readiness[] = {
        {nullptr, false, false, true}, {"0", false, false, true}, {"1", false, false, false},
        {"1", true, false, true},      {"1", false, true, true},
    };
    for (const auto& c : readiness) {
        if (c.useReady != nullptr) gameLocal.serverInfo.Set("si_useReady", c.useReady);
        else gameLocal.serverInfo.Delete("si_useReady");
        player->ready = c.ready;
        player->forcedReady = c.forced;
        EXPECT_EQ(player->CountsAsReady(), c.counts) << (c.useReady ? c.useReady : "missing") << c.ready << c.forced;
    }

    // The lookup ignores case, as both spellings of the damage boost give 125. Unknown, empty and
    // null names all give 0, so 0 means that there is nothing to buy.
    const struct {
        const char* item;
        int impulse;
    } impulses[] = {{"weapon_shotgun", 100}, {"DAMAGE_BOOST", 125}, {"damage_boost", 125}, {"Weapon_NapalmGun", 109},
                    {"ammo_regen", 123},     {"weapon_nothing", 0}, {"", 0},               {nullptr, 0}};
    for (const auto& c : impulses) {
        EXPECT_EQ(hxPlayer::BuyImpulseForItem(c.item), c.impulse) << (c.item ? c.item : "null");
    }

    // Buying needs the server setting on, a player who is not spectating and a game type other
    // than tourney. Starting from a state that allows it, each condition is broken in turn.
    gameLocal.gameType = 1;
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    player->spectating = false;  // a match's player starts among the spectators
    EXPECT_TRUE(player->CanBuy());
    player->spectating = true;
    EXPECT_FALSE(player->CanBuy());
    player->spectating = false;
    gameLocal.gameType = hxMultiplayerGame::GAME_TOURNEY;
    EXPECT_FALSE(player->CanBuy());
    gameLocal.gameType = 1;
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "0");
    EXPECT_FALSE(player->CanBuy());

    // When the bounds cross, the maximum wins: 50 with bounds 80 and 60 is raised to 80, then cut
    // to 60.
    const struct {
        float cash, minimum, maximum, result;
    } cash[] = {{50, 0, 100, 50}, {-5, 0, 100, 0}, {500, 0, 100, 100}, {50, 80, 60, 60}, {10, 80, 60, 60}};
    for (const auto& c : cash) {
        player->cash = c.cash;
        player->ClampCash(c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(player->cash, c.result) << c.cash << " " << c.minimum << " " << c.maximum;
    }
}

TEST_F(PlayerTeamTest, APushIntoTheWorldIsCreditedForASecond) {
    std::vector<hxPlayer*> players = Teams(1, 1);
    hxPlayer* victim = players[0];
    hxPlayer* pusher = players[1];
    const hxVec3 point = victim->physics->OriginOf(0);
    gameLocal.gameTime = 10000;
    victim->ApplyImpulseAt(pusher, 0, point, hxVec3(0, 0, 10));
    EXPECT_EQ(victim->ImpulseCreditNow(), pusher);
    // Despite its name, the field holds the time the credit runs out: 10000 + 1000. The end is
    // exclusive, so 10999 still credits the pusher and 11000 does not.
    EXPECT_EQ(victim->lastImpulseTime, 11000);
    gameLocal.gameTime = 10999;
    EXPECT_EQ(victim->ImpulseCreditNow(), pusher);
    gameLocal.gameTime = 11000;
    EXPECT_EQ(victim->ImpulseCreditNow(), nullptr);

    // A rocket credits its owner; pushing oneself credits nobody, and resets the old credit.
    hxProjectile* rocket = Spawn<hxProjectile>();
    ASSERT_NE(rocket, nullptr);
    rocket->owner = hxEntityHandle(pusher);
    victim->ApplyImpulseAt(rocket, 0, point, hxVec3(0, 0, 10));
    EXPECT_EQ(victim->ImpulseCreditNow(), pusher);
    victim->ApplyImpulseAt(victim, 0, point, hxVec3(0, 0, 10));
    EXPECT_EQ(victim->ImpulseCreditNow(), nullptr);
    rocket->owner = hxEntityHandle(victim);
    // The pusher is credited first, so the null below proves that the victim's own rocket wiped a
    // live credit.
    victim->ApplyImpulseAt(pusher, 0, point, hxVec3(0, 0, 10));
    victim->ApplyImpulseAt(rocket, 0, point, hxVec3(0, 0, 10));
    EXPECT_EQ(victim->ImpulseCreditNow(), nullptr);

    // Without an instigator: a warning and nothing else.
    victim->ApplyImpulseAt(pusher, 0, point, hxVec3(0, 0, 10));
    // Cleared after the valid push, so that the warning found below can only come from the null
    // call.
    TestCommon().Clear();
    victim->ApplyImpulseAt(nullptr, 0, point, hxVec3(0, 0, 10));
    EXPECT_EQ(victim->ImpulseCreditNow(), pusher);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("hxPlayer::ApplyImpulse called with null entity as instigator."),
              std::string::npos);
    delete rocket;
}

TEST_F(PlayerTeamTest, TeamMatesMayNotHurtEachOther) {
    std::vector<hxPlayer*> players = Teams(2, 1);
    si_teamDamage.SetBool(false);
    EXPECT_FALSE(players[1]->DamageAllowedBetween(players[0], players[1]));
    EXPECT_TRUE(players[2]->DamageAllowedBetween(players[0], players[2]));
    // The setting is switched on both as a variable and in the server info, and both are undone
    // before the AI checks.
    si_teamDamage.SetBool(true);
    gameLocal.serverInfo.Set("si_teamDamage", "1");
    EXPECT_TRUE(players[1]->DamageAllowedBetween(players[0], players[1]));
    si_teamDamage.SetBool(false);
    gameLocal.serverInfo.Delete("si_teamDamage");

    // Outside a match an AI spares the players of its own team.
    gameLocal.isMultiplayer = false;
    hxAI* ally = Spawn<hxAI>();
    ASSERT_NE(ally, nullptr);
    ally->team = 0;
    EXPECT_FALSE(players[0]->DamageAllowedBetween(ally, players[0]));
    EXPECT_TRUE(players[2]->DamageAllowedBetween(ally, players[2]));
    // ... and a player spares an AI of its own team, also when the hit is on a part of its figure.
    EXPECT_FALSE(ally->DamageAllowedBetween(players[0], ally));
    EXPECT_TRUE(ally->DamageAllowedBetween(players[2], ally));
    hxAFAttachment* head = Spawn<hxAFAttachment>({{"name", "allyhead"}});
    ASSERT_NE(head, nullptr);
    // The attachment answers for the body that owns it: with the ally as owner it is spared by
    // player 0 and open to player 2.
    head->SetOwnerBody(ally);
    EXPECT_FALSE(head->DamageAllowedBetween(players[0], head));
    EXPECT_TRUE(head->DamageAllowedBetween(players[2], head));
    // With no owner there is no team to share, so the same attacker is now allowed. This also
    // unties the head before the ally is deleted.
    head->SetOwnerBody(nullptr);
    EXPECT_TRUE(head->DamageAllowedBetween(players[0], head));
    delete head;
    delete ally;
}

TEST_F(PlayerTeamTest, AFourthTalkerIsRefused) {
    hxPlayer* listener = SpawnPlayer(hxVec3(0, 0, 0.25f), 0);
    gameLocal.gameTime = 1000;
    EXPECT_TRUE(listener->NoteTalker(1));
    EXPECT_TRUE(listener->NoteTalker(2));
    EXPECT_TRUE(listener->NoteTalker(3));
    EXPECT_EQ(listener->lastNewTalkerTime, 1000);
    gameLocal.gameTime = 1150;
    // Talkers 1 to 3 hold all three slots and were heard 150 ms ago, which is too recent to give
    // one up.
    EXPECT_FALSE(listener->NoteTalker(4));
    EXPECT_TRUE(listener->NoteTalker(2));   // already heard: its hold starts again
    gameLocal.gameTime = 1201;
    // Talkers 1 and 3 fell silent 201 ms ago; the last such slot (talker 1's) goes to 4.
    EXPECT_TRUE(listener->NoteTalker(4));
    // Slots fill from the end, so talker 1 had index 2 and talker 3 index 0, the one that 5 takes
    // next.
    EXPECT_EQ(listener->talkers[2].client, 4);
    EXPECT_EQ(listener->lastNewTalkerTime, 1201);
    EXPECT_TRUE(listener->NoteTalker(5));
    EXPECT_EQ(listener->talkers[0].client, 5);
    // Talker 2 was heard 51 ms ago, thanks to the renewal at 1150, and 4 and 5 just now, so no
    // slot is free.
    EXPECT_FALSE(listener->NoteTalker(6));
}

TEST_F(PlayerTeamTest, ASameTeamHitWithoutTeamDamageShowsNoEffect) {
    std::vector<hxPlayer*> players = Teams(2, 1);
    decls.DefineEntity("damage_bleeding", {{"bleed", "1"}, {"snd_none", "flesh_hit"}});
    players[0]->spawnArgs.Set("bleed", "1");
    si_teamDamage.SetBool(false);
    hxRecordingNetworkSystem net;
    // Remembers the network system before the swap and puts it back on any exit, including an
    // early return from a failed ASSERT. Being declared after the recorder, it is destroyed first,
    // so the global never points to a dead object.
    struct Restore {
        hxNetworkSystem* net = networkSystem;
        ~Restore() { networkSystem = net; }
    } restore;
    networkSystem = &net;
    // A hit on the body: the animated body's effect tells the clients of it.
    hxTrace collision{};
    collision.contact.material = materials.FindMaterial(cmtest::SOLID, false);
    ASSERT_NE(collision.contact.material, nullptr);
    // Player 0 is always the one hit; attacker 1 shares its team and attacker 2 does not. Only a
    // team game with team damage off hides the effect.
    const struct {
        const char* what;
        int gameType;
        int attacker;
        bool teamDamage;
        bool shown;
    } cases[] = {
        {"a team mate", 3, 1, false, false},
        {"an enemy", 3, 2, false, true},
        {"a team mate with team damage on", 3, 1, true, true},
        {"the same team number outside a team game", 1, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.gameType = c.gameType;
        si_teamDamage.SetBool(c.teamDamage);
        net.sent.clear();
        players[0]->ShowDamageEffect(collision, hxVec3(1, 0, 0), "damage_bleeding", players[c.attacker]);
        size_t events = 0;
        // Only messages of the server kind count, and one is enough, since the number sent is not
        // part of the rule.
        for (const auto& sent : net.sent) events += sent.kind == "server" ? 1 : 0;
        EXPECT_EQ(events > 0, c.shown);
    }
    si_teamDamage.SetBool(false);
}

// A push reaches the figure as well as the body: a figure loaded for the next death starts from it.
TEST_F(PlayerTeamTest, APushReachesTheBodysFigure) {
    std::vector<hxPlayer*> players = Teams(2, 0);
    hxPlayer* victim = players[0];
    victim->GetAF()->AddBodyOnJoint(BoxBody("body", hxVec3(0, 0, 20)), -1);
    ASSERT_TRUE(victim->GetAF()->LoadAssembled(victim, "ragdoll"));
    // The figure is loaded but not running, so any speed found on its body must have been passed
    // on by the push itself.
    ASSERT_FALSE(victim->IsActiveAF());
    victim->ApplyImpulseAt(players[1], 0, hxVec3(0, 0, 20), hxVec3(500, 0, 0));
    EXPECT_GT(victim->GetAF()->GetPhysics()->GetBody(0)->LinearVelocity().x, 0.0f);
}
