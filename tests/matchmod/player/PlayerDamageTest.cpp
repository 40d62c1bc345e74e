// A player taking hits: the armour split, "noArmor", the team rule, knockback strength and
// hold time, god mode and undying, the health floor against absurd definitions, the debug line,
// unknown definitions and the health station's "addhealth".
#include "baselib/text/Lexer.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/AFFigures.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Fixture for hits taken in a match of game type 1, with a floor under the players. The game state
// it changes is global and outlives a test: SetUp sets the multiplayer flag afresh, TearDown
// resets the damage cvar, the server info and the game type, and a test that changes the sound
// system, the local client or the listen server flag puts that back itself.
class PlayerDamageTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.gameType = 1;
    }
    void TearDown() override {
        g_debugDamage.SetInteger(0);
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    // A healthy player of the slot and team with the armour, standing still.
    hxPlayer* Victim(int slot = 0, int armor = 0, int team = 0) {
        // The slot also sets the place, 100 units apart along x, so a victim in slot 0 and an
        // attacker in slot 1 do not start on the same spot.
        hxPlayer* player = SpawnPlayer(hxVec3(float(slot) * 100.0f, 0.0f, 0.0f), slot);
        if (player == nullptr) return nullptr;
        player->health = 100;
        player->inventory.armor = armor;
        player->team = team;
        // Starting from zero velocity lets the knockback tests read the velocity after the hit as
        // the push alone.
        player->physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
        // As a life started at a spawn spot: damage pushes it.
        player->SetFlag(EF_NOKNOCKBACK, false);
        return player;
    }
};

// One hit and how it splits. In each row healthLost and armorLost add up to the damage, so armour
// moves the loss but never shrinks it.
struct ArmourCase {
    const char* what;
    int damage;
    int armor;
    bool noArmor;
    int healthLost;
    int armorLost;
};

TEST_F(PlayerDamageTest, ArmourTakesItsShareButNeverTheLastPoint) {
    // The armour saves ceil(0.66667 x damage), limited first by the armour left and then so that
    // at least one point reaches the health. A hit of 5 saves 4 and costs 1 health; with only 2
    // armour it saves 2 and costs 3. A hit of 3 would round up to a save of 3, the whole hit, so
    // the save drops to 2; a hit of 1 saves nothing for the same reason.
    const ArmourCase cases[] = {
        {"5 against 100", 5, 100, false, 1, 4},
        {"1 against 100", 1, 100, false, 1, 0},
        {"3 against 100: the whole save would be the hit", 3, 100, false, 1, 2},
        {"5 against 2", 5, 2, false, 3, 2},
        {"30 against none", 30, 0, false, 30, 0},
        {"5 with noArmor", 5, 100, true, 5, 0},
    };
    for (const ArmourCase& c : cases) {
        SCOPED_TRACE(c.what);
        decls.DefineEntity("damage_case", {{"damage", std::to_string(c.damage).c_str()},
                                           {"noArmor", c.noArmor ? "1" : "0"}});
        hxPlayer* victim = Victim(0, c.armor);
        ASSERT_NE(victim, nullptr);
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_case", 1.0f, -1);
        EXPECT_EQ(victim->health, 100 - c.healthLost);
        EXPECT_EQ(victim->inventory.armor, c.armor - c.armorLost);
        // The hit stamps the victim with the current game time even when the armour takes most of
        // it.
        EXPECT_EQ(victim->lastDamageTime, gameLocal.gameTime);
        delete victim;
    }
}

TEST_F(PlayerDamageTest, TeamMatesKeepTheirHealthButLoseArmourAndArePushed) {
    decls.DefineEntity("damage_team_case", {{"damage", "10"}, {"knockback", "100"}, {"knockback_team", "40"}});
    // Game type 3 brings in the team rule. It also makes "knockback_team" replace "knockback" for
    // both rows, opponent included: the plain 100 would push at 500, not 200.
    gameLocal.gameType = 3;
    gameLocal.serverInfo.Set("si_teamDamage", "0");
    struct Case {
        const char* what;
        int attackerTeam;
        int health;
        float push;   // velocity along x: 40 x 1000 / 200
    };
    // The hit of 10 loses 7 to the armour, so 3 are left for the health. An opponent drops to 97,
    // while a team mate's 3 are dropped only after the armour has paid, which is why both rows end
    // with 93 armour.
    const Case cases[] = {
        {"team mate", 0, 100, 200.0f},
        {"opponent", 1, 97, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* victim = Victim(0, 100, 0);
        hxPlayer* attacker = Victim(1, 0, c.attackerTeam);
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(attacker, nullptr);
        // The direction is 2 long on purpose. The push is still 200 and not 400, so the length of
        // the direction must not scale the knockback.
        victim->ReceiveDamage(attacker, attacker, hxVec3(2.0f, 0.0f, 0.0f), "damage_team_case", 1.0f, -1);
        EXPECT_EQ(victim->health, c.health);
        EXPECT_EQ(victim->inventory.armor, 93);   // ceil(0.66667 x 10) either way
        EXPECT_NEAR(victim->physicsObj.LinearVelocityOf().x, c.push, 1e-3f);
        // The hold is twice the knockback in milliseconds, here 2 x 40, which lies between the
        // limits of 50 and 200 that the next test reaches.
        EXPECT_EQ(victim->physicsObj.State().moveTimer, 80);
        delete attacker;
        delete victim;
    }
    // With team damage on, a team mate hurts like anybody.
    gameLocal.serverInfo.Set("si_teamDamage", "1");
    hxPlayer* victim = Victim(0, 100, 0);
    hxPlayer* mate = Victim(1, 0, 0);
    victim->ReceiveDamage(mate, mate, hxVec3(1.0f, 0.0f, 0.0f), "damage_team_case", 1.0f, -1);
    EXPECT_EQ(victim->health, 97);
    delete mate;
    delete victim;
}

TEST_F(PlayerDamageTest, KnockbackPushesHarderOnesOwnHitAndHoldsTheMoveByItsStrength) {
    struct Case {
        const char* what;
        bool multiplayer;
        bool self;
        const char* knockback;
        float push;
        int hold;
    };
    // Each point of knockback adds 1000 / 200 = 5 to the velocity, so 60 gives 300. The hold is
    // twice the knockback kept within 50 to 200: 10 would give 20 and is raised to 50, 60 gives
    // 120, and 150 would give 300 and is cut to 200. One's own hit doubles the push in a match and
    // loses it alone, but the hold remains in both.
    const Case cases[] = {
        {"another's 10", true, false, "10", 50.0f, 50},
        {"own 10 in a match: attackerPushScale 2", true, true, "10", 100.0f, 50},
        {"own 10 alone: no push", false, true, "10", 0.0f, 50},
        {"60", true, false, "60", 300.0f, 120},
        {"150", true, false, "150", 750.0f, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        // Zero damage keeps the health out of the test and shows that the push and the hold do not
        // depend on the hit hurting.
        decls.DefineEntity("damage_push", {{"damage", "0"}, {"knockback", c.knockback}});
        hxPlayer* victim = Victim(0);
        hxPlayer* other = Victim(1);
        // The hold has to start at 0, or the value read after the hit could be left over from the
        // spawn.
        ASSERT_EQ(victim->physicsObj.State().moveTimer, 0);
        hxEntity* attacker = c.self ? victim : other;
        victim->ReceiveDamage(attacker, attacker, hxVec3(0.0f, 3.0f, 0.0f), "damage_push", 1.0f, -1);
        EXPECT_NEAR(victim->physicsObj.LinearVelocityOf().y, c.push, 1e-3f);
        EXPECT_EQ(victim->physicsObj.State().moveTimer, c.hold);
        EXPECT_EQ(victim->health, 100);
        delete other;
        delete victim;
    }
}

TEST_F(PlayerDamageTest, GodModeSwallowsAndUndyingHoldsUnlessTheDefinitionSaysNoGod) {
    struct Case {
        const char* what;
        bool god;
        bool undying;
        bool noGod;
        const char* damage;
        int health;
        int swallowed;
    };
    // God mode takes the whole hit and records it in godmodeDamage, while undying lets the hit
    // through and stops the health at 1. "noGod" switches both off: 100 - 30 = 70 with nothing
    // recorded, and 100 - 1000 = -900, which is still above the -999 floor and so shows the full
    // damage.
    const Case cases[] = {
        {"god", true, false, false, "30", 100, 30},
        {"god against noGod", true, false, true, "30", 70, 0},
        {"undying", false, true, false, "1000", 1, 0},
        {"undying against noGod", false, true, true, "1000", -900, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        decls.DefineEntity("damage_god", {{"damage", c.damage}, {"noGod", c.noGod ? "1" : "0"}});
        hxPlayer* victim = Victim(0);
        victim->godmode = c.god;
        victim->undying = c.undying;
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_god", 1.0f, -1);
        EXPECT_EQ(victim->health, c.health);
        EXPECT_EQ(victim->godmodeDamage, c.swallowed);
        // The dead bit must agree with the health in each row, so an undying player held at 1 must
        // not be marked dead.
        EXPECT_EQ(victim->HasStateBit(PLAYER_STATEBIT_DEAD), c.health <= 0);
        delete victim;
    }
}

TEST_F(PlayerDamageTest, AbsurdDefinitionsStopAtTheHealthFloorWithoutOverflow) {
    struct Case {
        const char* what;
        const char* damage;
        float scale;
        int health;
    };
    // 50 x 1e30 does not fit an int, and converting such a float, or a NaN, to an int is undefined
    // in C++, so the damage has to be bounded before the conversion. Too much ends at the -999
    // floor, while a negative or NaN result counts as no damage and leaves the health at 100.
    const Case cases[] = {
        {"int maximum", "2147483647", 1.0f, -999},
        {"scaled past the int range", "50", 1e30f, -999},
        {"scaled below it: heals nothing", "50", -1e30f, 100},
        {"NaN scale", "50", std::numeric_limits<float>::quiet_NaN(), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The knockback is the int maximum too, so that doubling it for the hold would overflow if
        // it were done in plain int before the limit.
        decls.DefineEntity("damage_absurd", {{"damage", c.damage}, {"knockback", "2147483647"}});
        hxPlayer* victim = Victim(0, 100);
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_absurd", c.scale, -1);
        EXPECT_EQ(victim->health, c.health);
        // Only the range is checked, since the rows use up different amounts of armour. A negative
        // hit must not add armour above 100, and a huge one must not take it below 0.
        EXPECT_GE(victim->inventory.armor, 0);
        EXPECT_LE(victim->inventory.armor, 100);
        delete victim;
    }
}

TEST_F(PlayerDamageTest, TheDebugLineShowsHealthBeforeTheHitAndUnknownDefinitionsChangeNothing) {
    decls.DefineEntity("damage_five", {{"damage", "5"}});
    hxPlayer* victim = Victim(0, 100);
    g_debugDamage.SetInteger(1);
    TestCommon().Clear();
    victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_five", 1.0f, -1);
    // The line gives the health before the hit, then the share that reaches the health and the
    // share the armour took, not the armour left. For a hit of 5 that is 1 and 4, and the player
    // ends with 99 and 96.
    EXPECT_NE(TestCommon().printed.find("client:0 health:100 damage:1 armor:4\n"), std::string::npos)
        << TestCommon().printed;

    // The first hit's line has to go, or the search for "client:0" below would find it and say
    // nothing about the unknown definition.
    TestCommon().Clear();
    victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_nothing", 1.0f, -1);
    EXPECT_EQ(victim->health, 99);
    EXPECT_EQ(victim->inventory.armor, 96);
    bool warned = false;
    // All recorded warnings are searched, so the test does not depend on this one being the only
    // one or the last.
    for (const std::string& warning : TestCommon().warnings) {
        warned = warned || warning.find("Unknown damageDef 'damage_nothing'") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(TestCommon().printed.find("client:0"), std::string::npos);
    delete victim;
}

TEST_F(PlayerDamageTest, AddHealthHealsTenAtMostUpToAHundredAndKeepsTheRest) {
    struct Case {
        const char* what;
        int health;
        const char* parm;
        int healed;
        const char* left;
    };
    // A use takes up to 10 from "gui_parm1" and caps the health at 100. At 95 the station still
    // pays the full 10, 25 - 10 = 15, though only 5 are gained; with 4 left it gives 4 and is
    // empty; at 100 nothing is taken.
    const Case cases[] = {
        {"95 with 25", 95, "25", 100, "15"},
        {"50 with 4", 50, "4", 54, "0"},
        {"already 100", 100, "25", 100, "25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* player = Victim(0);
        player->health = c.health;
        hxEntity* station = Spawn<hxEntity>({{"gui_parm1", c.parm}});
        ASSERT_NE(station, nullptr);
        const char* text = "addhealth";
        hxLexer lex(text, int32_t(std::strlen(text)), "gui", 0);
        EXPECT_TRUE(player->HandleGuiWord(station, &lex));
        EXPECT_EQ(player->health, c.healed);
        EXPECT_STREQ(station->spawnArgs.GetString("gui_parm1"), c.left);
        delete station;
        delete player;
    }
    // A word that is not the player's is left for the next reader.
    hxPlayer* player = Victim(0);
    const char* text = "somethingElse";
    hxLexer lex(text, int32_t(std::strlen(text)), "gui", 0);
    // The word has to be read to be recognised, so the player must put it back when it is not its
    // own. The token read below proves that the lexer still delivers it.
    EXPECT_FALSE(player->HandleGuiWord(nullptr, &lex));
    hxToken token;
    ASSERT_TRUE(lex.ReadToken(&token));
    EXPECT_STREQ(token.Text(), "somethingElse");
    delete player;
}

TEST_F(PlayerDamageTest, HearingLossFadesOnceAndOnlyWhereSomebodyListens) {
    decls.DefineEntity("damage_shell", {{"damage", "1"}, {"hl_volumeDB", "-40"}, {"hl_fadeOutTime", "0.5"}});
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    // The global now points at a recorder on this function's stack, so it must be set back before
    // the function returns. The victims are spawned and deleted while the recorder is in place.
    soundSystem = &sound;
    struct Case {
        const char* what;
        bool multiplayer;
        bool listenServer;
        std::vector<std::string> fades;   // after two hits
    };
    // The hearing loss bit set by the first hit keeps the second from fading again, so two hits
    // leave one call, which carries the volume and fade time of the definition. A dedicated server
    // neither fades nor sets the bit.
    const Case cases[] = {
        {"alone: the second hit fades nothing again", false, false, {"fade 1 0 -40 0.5"}},
        {"listen server", true, true, {"fade 1 0 -40 0.5"}},
        {"dedicated server", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        gameLocal.isListenServer = c.listenServer;
        hxPlayer* victim = Victim(0);
        // The spawn's own reset of the fade is not the hits'.
        sound.calls.clear();
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_shell", 1.0f, -1);
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_shell", 1.0f, -1);
        EXPECT_EQ(sound.calls, c.fades);
        EXPECT_EQ(victim->HasStateBit(PLAYER_STATEBIT_HEARING_LOSS), !c.fades.empty());
        delete victim;
    }
    gameLocal.isListenServer = false;
    soundSystem = saved;
}

TEST_F(PlayerDamageTest, TheHitKicksTheViewOfTheVictimAndOfASpectatorWatchingHim) {
    decls.DefineEntity("damage_kick", {{"damage", "1"}, {"kick_time", "300"}});
    const hxDict* def = gameLocal.FindEntityDefDict("damage_kick", false);
    ASSERT_NE(def, nullptr);
    gameLocal.isMultiplayer = false;
    struct Case {
        const char* what;
        int viewer;
        bool spectating;
        int followed;
        int damage;
        bool kicked;
    };
    // The kick belongs to whoever looks through the victim's eyes at the local client.
    // followedClient counts only while spectating: the player in play also has 0 there, yet causes
    // no kick. Zero damage kicks nothing even in the victim's own view.
    const Case cases[] = {
        {"the victim's own view", 0, false, -1, 5, true},
        {"a spectator following the victim", 1, true, 0, 5, true},
        {"a spectator following another", 1, true, 1, 5, false},
        {"another player in play", 1, false, 0, 5, false},
        {"no damage", 0, false, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* victim = Victim(0);
        hxPlayer* other = Victim(1);
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(other, nullptr);
        other->spectating = c.spectating;
        other->followedClient = c.followed;
        gameLocal.localClientNum = c.viewer;
        // With older effects cleared, a finish time later than now can come only from the feedback
        // call that follows.
        victim->playerView.ClearEffects();
        victim->PlayDamageFeedback(*def, hxVec3(1.0f, 0.0f, 0.0f), c.damage);
        EXPECT_EQ(victim->playerView.kickFinishTime > gameLocal.gameTime, c.kicked);
        delete other;
        delete victim;
    }
    gameLocal.localClientNum = 0;
}

// The HUD hears where a hit came from as 180 plus the yaw of the blow's way in the victim's view,
// and then "playerHit": its marks read 360 as ahead, 450 as the left, 180 as behind, 270 as the
// right. A dead victim's HUD hears nothing.
TEST_F(PlayerDamageTest, TheHudHearsTheSideAHitCameFrom) {
    decls.DefineEntity("damage_side", {{"damage", "1"}});
    const hxDict* def = gameLocal.FindEntityDefDict("damage_side", false);
    ASSERT_NE(def, nullptr);
    gameLocal.isMultiplayer = false;
    hxPlayer* victim = Victim(0);
    ASSERT_NE(victim, nullptr);
    hxStateGui hud;
    victim->hud = &hud;
    // With the identity as view axis, world directions are view directions, so the yaw can be read
    // straight from the travel vector. The yaw runs from 0 to 360: a blow travelling along -y has
    // yaw 270 and gives 450, not 90.
    victim->viewAxis = hxMat3::IDENTITY;
    const struct {
        const char* what;
        hxVec3 travel;
        float hitdir;
    } cases[] = {{"ahead", hxVec3(-1, 0, 0), 360.0f},
                 {"from the left", hxVec3(0, -1, 0), 450.0f},
                 {"from behind", hxVec3(1, 0, 0), 180.0f},
                 {"from the right", hxVec3(0, 1, 0), 270.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hud.namedEvents.clear();
        // The factor of 7 shows that only the direction of the blow counts, not its length.
        victim->PlayDamageFeedback(*def, c.travel * 7.0f, 5);
        EXPECT_NEAR(hud.State().GetFloat("hitdir"), c.hitdir, 0.01f);
        EXPECT_EQ(hud.namedEvents, std::vector<std::string>{"playerHit"});
    }
    hud.namedEvents.clear();
    victim->health = 0;
    victim->PlayDamageFeedback(*def, hxVec3(-1, 0, 0), 5);
    EXPECT_TRUE(hud.namedEvents.empty());
    // The HUD lives on this function's stack, so the player lets go of it before either of them is
    // destroyed.
    victim->hud = nullptr;
    delete victim;
}

TEST_F(PlayerDamageTest, HitscanTintsFollowTheTeamOrThePlayersOwnAsTheServerAllows) {
    const hxVec4 own(0.1f, 0.2f, 0.3f, 1.0f);
    struct Case {
        const char* what;
        int gameType;
        const char* allow;
        int team;
        hxVec4 tint;
    };
    // "0" gives everybody the default green, "1" allows a player's own tint outside team games,
    // and "2" adds the team tints in team games. A team game at "1" therefore falls back to the
    // default and not to the player's own colour. Type 7 shows that a number above 3 does not make
    // a team game.
    const Case cases[] = {
        {"team game, team 0", 3, "2", 0, hxVec4(0.69f, 1.0f, 0.4f, 1.0f)},
        {"team game, team 1", 3, "2", 1, hxVec4(1.0f, 0.5f, 0.0f, 1.0f)},
        {"team game without team tints", 3, "1", 1, hxVec4(0.4f, 1.0f, 0.4f, 1.0f)},
        {"deathmatch: its own", 1, "1", 1, own},
        {"deathmatch without tints", 1, "0", 1, hxVec4(0.4f, 1.0f, 0.4f, 1.0f)},
        {"game type 7 is no team game", 7, "2", 1, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.gameType = c.gameType;
        gameLocal.serverInfo.Set("si_allowHitscanTint", c.allow);
        hxPlayer* player = Victim(0, 0, c.team);
        player->hitscanTint = own;
        const hxVec4& tint = player->GetHitscanTint();
        EXPECT_FLOAT_EQ(tint.x, c.tint.x);
        EXPECT_FLOAT_EQ(tint.y, c.tint.y);
        EXPECT_FLOAT_EQ(tint.z, c.tint.z);
        EXPECT_FLOAT_EQ(tint.w, c.tint.w);
        delete player;
    }
}

}  // namespace

// A hit that does no damage settles the body's figure and lets its physics run again; a hit that
// hurts does so too, through the pain it causes.
TEST_F(PlayerDamageTest, AHarmlessHitPutsTheFigureToRest) {
    decls.DefineEntity("damage_nothing", {{"damage", "0"}});
    decls.DefineEntity("damage_some", {{"damage", "5"}});
    const struct {
        const char* def;
        bool settled;
    } cases[] = {{"damage_nothing", true}, {"damage_some", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def);
        hxPlayer* victim = Victim(0, 0);
        ASSERT_NE(victim, nullptr);
        victim->GetAF()->AddBodyOnJoint(BoxBody("body", hxVec3(0, 0, 20)), -1);
        ASSERT_TRUE(victim->GetAF()->LoadAssembled(victim, "ragdoll"));
        // The figure is woken and physics thinking switched off first, so that rest and the flag
        // seen afterwards are the work of the hit.
        victim->GetAF()->GetPhysics()->WakeUp();
        victim->DisableThinking(TH_PHYSICS);
        victim->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), c.def, 1.0f, -1);
        EXPECT_EQ(victim->GetAF()->GetPhysics()->IsResting(), c.settled);
        EXPECT_EQ((victim->thinkFlags & TH_PHYSICS) != 0, c.settled);
        delete victim;
    }
}
