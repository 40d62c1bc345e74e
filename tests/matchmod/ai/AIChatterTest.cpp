// Buddy chatter: which line key an AI speaks (read through the sound look-ups it makes), the
// chances, the per-team clocks, the death lines and the same lines from the same seed.
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/MediaRecorders.h"

#include <string>
#include <vector>

namespace {

// Checks which voice line an AI speaks by recording the sound look-ups made while it announces
// something. Buddy spawns an AI with a known set of line keys. Listen then puts the recording
// declaration manager in the global declManager, a test calls an announce method directly, and
// Said and LinesSaid read the record. What decides whether a line comes out is shared state: the
// game time, the seeded random generator, the per-team clocks in aiRegistry and an AI's own
// speakTime. Tests therefore move or reset these by hand between calls.
class AIChatterTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        // Starting well above zero makes a clock or speakTime of 0 count as long expired.
        gameLocal.gameTime = 10000;
        gameLocal.random.SetSeed(1234);
        for (const char* line : {"line_back", "line_high", "line_left", "line_right", "line_default", "line_traitor",
                                 "line_mandown", "line_shorty", "line_niceshot", "line_checkfire", "line_rush"}) {
            media.DefineSound(line, "{ sound/vo/line.wav }");
        }
        // Taken after the base SetUp, so it holds the manager that the fixture runs with.
        savedDecls = declManager;
    }
    void TearDown() override {
        // Most tests end while still listening. The global must leave media, a member that dies
        // with the fixture, before the base teardown runs.
        declManager = savedDecls;
        aiRegistry.Shutdown();
        EntityFixture::TearDown();
    }
    // The voice lines are looked up while the recording declarations answer.
    void Listen() {
        media.finds.clear();
        declManager = &media;
    }
    void StopListening() { declManager = savedDecls; }
    bool Said(const std::string& line) const { return media.Found("sound " + line); }
    int LinesSaid() const {
        int n = 0;
        // rfind with position 0 is a prefix test, so look-ups of other declaration kinds are not
        // counted. The same line found twice counts twice.
        for (const std::string& find : media.finds) n += find.rfind("sound ", 0) == 0 ? 1 : 0;
        return n;
    }

    hxAI* Buddy(const char* name, int team, const hxVec3& at,
                std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", name);
        // A rate of 1 makes the announce draw certain, so a test sees silence only for the reason
        // it sets up. Entries in pairs override these defaults, which is how tests lower the rate
        // or blank a line.
        gameLocal.spawnArgs.Set("announceRate", "1");
        gameLocal.spawnArgs.Set("health", "100");
        gameLocal.spawnArgs.Set("lipsync_enemy_back", "line_back");
        gameLocal.spawnArgs.Set("lipsync_enemy_high", "line_high");
        gameLocal.spawnArgs.Set("lipsync_enemy_left", "line_left");
        gameLocal.spawnArgs.Set("lipsync_enemy_right", "line_right");
        gameLocal.spawnArgs.Set("lipsync_enemy_default", "line_default");
        gameLocal.spawnArgs.Set("lipsync_traitor", "line_traitor");
        gameLocal.spawnArgs.Set("lipsync_mandown", "line_mandown");
        gameLocal.spawnArgs.Set("lipsync_niceshot", "line_niceshot");
        gameLocal.spawnArgs.Set("lipsync_checkfire", "line_checkfire");
        gameLocal.spawnArgs.Set("lipsync_rush", "line_rush");
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->team = team;
        ai->physics->PlaceOrigin(at);
        // The identity axis faces +x, which the tests about direction and view rely on.
        ai->viewAxis = hxMat3::IDENTITY;
        // The team is assigned first, so the AI is listed with its team number already in place.
        aiRegistry.AddToTeam(ai);
        return ai;
    }

    hxMediaDeclManager media;
    hxDeclManager* savedDecls = nullptr;
};

TEST_F(AIChatterTest, TheChanceOfARateOfZeroIsAFifthAndNoCombatChatterSilencesAll) {
    hxAI* quiet = Buddy("quiet", 0, hxVec3(0, 0, 0), {{"noCombatChatter", "1"}});
    hxAI* plain = Buddy("plain", 0, hxVec3(0, 0, 0), {{"announceRate", "0"}});
    ASSERT_TRUE(quiet && plain);
    EXPECT_FLOAT_EQ(plain->announceRate, 0.2f);
    int yes = 0;
    for (int i = 0; i < 4000; i++) {
        // Even a chance of 1 fails under noCombatChatter.
        EXPECT_FALSE(quiet->RollChance(1.0f));
        yes += plain->RollChance(plain->announceRate) ? 1 : 0;
    }
    // With 4000 draws the standard deviation is about 0.006, so 0.03 leaves ample room around 0.2.
    EXPECT_NEAR(yes / 4000.0, 0.2, 0.03);
    // A line still playing holds the next one back.
    plain->speakTime = gameLocal.gameTime + 1;
    // speakTime lies 1 ms ahead, which is enough to refuse even a certain chance.
    EXPECT_FALSE(plain->RollChance(1.0f));
}

TEST_F(AIChatterTest, OneEnemyPositionLinePerTeamInTwoSecondsAndSilenceStartsNoPause) {
    hxAI* first = Buddy("first", 0, hxVec3(0, 0, 0));
    hxAI* second = Buddy("second", 0, hxVec3(100, 0, 0));
    hxAI* foe = Buddy("foe", 1, hxVec3(1000, 600, 0));
    hxAI* mute = Buddy("mute", 0, hxVec3(50, 0, 0), {{"lipsync_enemy_default", ""}, {"lipsync_enemy_high", ""}});
    ASSERT_TRUE(first && second && foe && mute);
    for (hxAI* ai : {first, second, mute}) ai->enemy.ent.Set(foe);
    Listen();
    // The mute AI has to go first: after a spoken line, its silence could come from the team clock
    // instead of its blank keys.
    mute->AnnounceEnemyPosition();
    EXPECT_EQ(LinesSaid(), 0);
    EXPECT_EQ(aiRegistry.chatterTimes[0][AI_CHATTER_ENEMY_POSITION], 0);
    first->AnnounceEnemyPosition();
    EXPECT_TRUE(Said("line_default"));
    // The clock stores when the next line is allowed, not when the last was spoken: 10000 + 2000 =
    // 12000.
    EXPECT_EQ(aiRegistry.chatterTimes[0][AI_CHATTER_ENEMY_POSITION], gameLocal.gameTime + 2000);
    media.finds.clear();
    // At 11999 the team is still held back, and at exactly 12000 a different member may speak, so
    // the limit is inclusive and shared by the team.
    gameLocal.gameTime += 1999;
    second->AnnounceEnemyPosition();
    EXPECT_EQ(LinesSaid(), 0);
    gameLocal.gameTime += 1;
    second->AnnounceEnemyPosition();
    EXPECT_TRUE(Said("line_default"));
}

TEST_F(AIChatterTest, OnlyTheFirstSightingOfAnEnemyIsCalledOut) {
    hxAI* first = Buddy("first", 0, hxVec3(0, 0, 0));
    hxAI* second = Buddy("second", 0, hxVec3(100, 0, 0));
    hxAI* foe = Buddy("foe", 1, hxVec3(1000, 600, 0));
    ASSERT_TRUE(first && second && foe);
    first->enemy.ent.Set(foe);
    first->enemy.changeTime = gameLocal.gameTime;
    // 9900 lies before the change time of 10000, so this sighting does not count as one of the
    // current enemy.
    first->enemy.lastVisibleTime = gameLocal.gameTime - 100;   // seen before it became the enemy
    Listen();
    first->UpdateEnemyVisibility();
    ASSERT_TRUE(first->enemy.fl.visible);
    EXPECT_TRUE(Said("line_default"));
    EXPECT_EQ(first->enemy.lastVisibleTime, gameLocal.gameTime);
    // Seen again long after, the same enemy is not called out again.
    media.finds.clear();
    // With the team clock cleared, the silence below can only come from the enemy having been seen
    // already.
    aiRegistry.chatterTimes[0][AI_CHATTER_ENEMY_POSITION] = 0;
    gameLocal.gameTime += 60000;
    first->UpdateEnemyVisibility();
    EXPECT_EQ(LinesSaid(), 0);
}

TEST_F(AIChatterTest, AnEnemyAtLeast250AboveIsCalledHigh) {
    const struct {
        float height;
        const char* line;
    } cases[] = {{250.0f, "line_high"}, {249.0f, "line_default"}, {400.0f, "line_high"}};
    for (const auto& c : cases) {
        // Game time stands still between rounds, so a clock left at 12000 by one round would
        // silence the next.
        aiRegistry.Clear();
        hxAI* ai = Buddy("spotter", 0, hxVec3(0, 0, 0));
        hxAI* buddy = Buddy("buddy", 0, hxVec3(200, 0, 0));
        hxAI* foe = Buddy("foe", 1, hxVec3(600, 0, c.height));
        ASSERT_TRUE(ai && buddy && foe);
        ai->enemy.ent.Set(foe);
        Listen();
        ai->AnnounceEnemyPosition();
        // Ends the recording before the next round spawns, so that only look-ups of the
        // announcement are counted.
        StopListening();
        EXPECT_TRUE(Said(c.line)) << c.height;
        EXPECT_EQ(LinesSaid(), 1) << c.height;
        delete ai;
        delete buddy;
        delete foe;
    }
}

TEST_F(AIChatterTest, ATraitorKillIsCalledOutElseAManDownByABuddyWithinAThousand) {
    hxAI* victim = Buddy("victim", 0, hxVec3(0, 0, 0));
    hxAI* buddy = Buddy("buddy", 0, hxVec3(300, 0, 0));
    hxAI* foe = Buddy("foe", 1, hxVec3(-500, 0, 0));
    gameLocal.spawnArgs.Set("name", "traitor");
    hxPlayer* player = Spawn<hxPlayer>();
    ASSERT_TRUE(victim && buddy && foe && player);
    player->team = 0;
    player->physics->PlaceOrigin(hxVec3(100, 0, 0));
    victim->health = 0;
    victim->aifl.dead = true;
    Listen();
    // Killer and victim are both on team 0, which is what makes this a traitor kill.
    hxAI::AnnounceManDown(victim, player);
    EXPECT_TRUE(Said("line_traitor"));
    EXPECT_FALSE(Said("line_mandown"));
    media.finds.clear();
    // The line just spoken would otherwise hold this buddy back, as game time does not advance in
    // this test.
    buddy->speakTime = 0;
    hxAI::AnnounceManDown(victim, foe);
    EXPECT_TRUE(Said("line_mandown"));
    EXPECT_FALSE(Said("line_traitor"));
    // The victim's short name picks the named line first; the name is data, never a format.
    media.finds.clear();
    buddy->speakTime = 0;
    victim->spawnArgs.Set("npc_shortname", "%s%n");
    // The key is built from the raw short name. Were the name used as a format, this key would not
    // match.
    buddy->spawnArgs.Set("lipsync_%s%n_killed", "line_shorty");
    hxAI::AnnounceManDown(victim, foe);
    EXPECT_TRUE(Said("line_shorty"));
    EXPECT_FALSE(Said("line_mandown"));
    // A buddy beyond 1000 says nothing.
    media.finds.clear();
    buddy->speakTime = 0;
    // One unit past the limit, measured from the victim at the origin; speakTime is reset, so
    // distance alone explains the silence.
    buddy->physics->PlaceOrigin(hxVec3(1001, 0, 0));
    hxAI::AnnounceManDown(victim, foe);
    EXPECT_EQ(LinesSaid(), 0);
}

TEST_F(AIChatterTest, AKillOutOfEveryBuddysViewGetsNoPraise) {
    hxAI* victim = Buddy("victim", 1, hxVec3(800, 0, 0));
    hxAI* buddy = Buddy("buddy", 0, hxVec3(100, 0, 0));
    gameLocal.spawnArgs.Set("name", "hero");
    hxPlayer* player = Spawn<hxPlayer>();
    ASSERT_TRUE(victim && buddy && player);
    player->team = 0;
    player->physics->PlaceOrigin(hxVec3(0, 0, 0));
    victim->health = 0;
    victim->aifl.dead = true;
    // The buddy looks away from the player (+x): no praise.
    Listen();
    hxAI::AnnounceKillPraise(victim, player, nullptr);
    EXPECT_EQ(LinesSaid(), 0);
    // Turned by 180 degrees, the buddy faces the player at the origin and has the victim at 800
    // behind it, so seeing the player is what counts.
    buddy->viewAxis = hxAngles(0.0f, 180.0f, 0.0f).ToMat3();
    hxAI::AnnounceKillPraise(victim, player, nullptr);
    EXPECT_TRUE(Said("line_niceshot"));
}

TEST_F(AIChatterTest, ARushNeedsBothDrawsAndAMeleeKindWhileMoving) {
    hxAI* ai = Buddy("rusher", 1, hxVec3(0, 0, 0));
    ASSERT_NE(ai, nullptr);
    Listen();
    ai->move.fl.moving = false;
    ai->AnnounceTactical(AITACTICAL_MELEE);
    ai->move.fl.moving = true;
    ai->AnnounceTactical(AITACTICAL_COVER);
    // Covers both calls above: a melee kind while standing still, and a cover kind while moving.
    EXPECT_EQ(LinesSaid(), 0);
    // With a sure first draw, the second lets about a fifth through; each line blocks the team
    // for two seconds.
    int spoken = 0;
    for (int i = 0; i < 2000; i++) {
        // A step equal to the pause lets the team clock expire exactly in time for each try, so no
        // try is lost to it.
        gameLocal.gameTime += 2000;
        media.finds.clear();
        ai->AnnounceTactical(AITACTICAL_MELEE);
        if (Said("line_rush")) {
            spoken++;
            EXPECT_EQ(aiRegistry.chatterTimes[1][AI_CHATTER_RUSH], gameLocal.gameTime + 2000);
        }
    }
    EXPECT_NEAR(spoken / 2000.0, 0.2, 0.03);
}

TEST_F(AIChatterTest, FriendlyFireFromANearPlayerIsCalledOnceASecond) {
    hxAI* ai = Buddy("victim", 0, hxVec3(0, 0, 0));
    gameLocal.spawnArgs.Set("name", "clumsy");
    hxPlayer* player = Spawn<hxPlayer>();
    ASSERT_TRUE(ai && player);
    player->team = 0;
    player->physics->PlaceOrigin(hxVec3(300, 0, 0));
    Listen();
    ai->OnFriendlyDamage(player);
    EXPECT_TRUE(Said("line_checkfire"));
    EXPECT_EQ(aiRegistry.chatterTimes[0][AI_CHATTER_CHECKFIRE], gameLocal.gameTime + 1000);
    media.finds.clear();
    gameLocal.gameTime += 999;
    ai->OnFriendlyDamage(player);
    EXPECT_EQ(LinesSaid(), 0);
    // The second is now over, so the next silence is due to the distance of 301 alone. It starts
    // no pause either, since the call from 300 at the same time speaks.
    gameLocal.gameTime += 1;
    player->physics->PlaceOrigin(hxVec3(301, 0, 0));
    ai->OnFriendlyDamage(player);
    EXPECT_EQ(LinesSaid(), 0);
    // The same 300 units along another axis: the limit is a distance and includes 300.
    player->physics->PlaceOrigin(hxVec3(0, 300, 0));
    ai->OnFriendlyDamage(player);
    EXPECT_TRUE(Said("line_checkfire"));
}

TEST_F(AIChatterTest, ASeededRunSpeaksTheSameLinesTwice) {
    // The extra default line gives this AI a choice, so the runs must also agree on which variant
    // is picked.
    hxAI* a = Buddy("a", 0, hxVec3(0, 0, 0), {{"announceRate", "0.5"}, {"lipsync_enemy_default2", "line_left"}});
    hxAI* b = Buddy("b", 0, hxVec3(100, 0, 0), {{"announceRate", "0.5"}});
    hxAI* foe = Buddy("foe", 1, hxVec3(1000, 600, 0));
    ASSERT_TRUE(a && b && foe);
    a->enemy.ent.Set(foe);
    b->enemy.ent.Set(foe);
    auto run = [&]() {
        // Everything that a run changes and that affects speech is put back here; a leftover clock
        // or speakTime would make the second run differ.
        gameLocal.random.SetSeed(77);
        gameLocal.gameTime = 10000;
        aiRegistry.chatterTimes[0][AI_CHATTER_ENEMY_POSITION] = 0;
        a->speakTime = b->speakTime = 0;
        Listen();
        for (int i = 0; i < 20; i++) {
            // Steps of 1500 fall inside the 2000 pause, so a line from one AI blocks the other's
            // next turn, and the speaker's own next turn comes 3000 later.
            gameLocal.gameTime += 1500;
            (i % 2 == 0 ? a : b)->AnnounceEnemyPosition();
        }
        StopListening();
        // Returned by value, so the first record survives when the second run clears media.finds.
        return media.finds;
    };
    const std::vector<std::string> once = run();
    const std::vector<std::string> twice = run();
    // Guards against two empty or nearly empty runs passing as equal.
    EXPECT_GT(once.size(), 2u);
    EXPECT_EQ(once, twice);
}

}  // namespace
