// The player's script events and small overrides: health and armour held in their ranges
// whatever float a script passes, the no-target flag, the weapon entity, the projectile pass
// entity, the damage-over-time effect that posts itself again, and the helpers other code calls.
#include "matchmod/player/Player.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <limits>

namespace {

// Spawns a player, sends it script events by name or calls its helpers directly, and reads the
// result from its fields. Most tests walk a table of cases, with SCOPED_TRACE naming the failing
// one, and put the fields back to a known value before each case so that an earlier result cannot
// pass for a new one. The fixture adds no teardown of its own, so tests that change the match
// flags or a console variable reset them before they end.
class PlayerScriptTest : public EntityFixture {
protected:
    // Uses EXPECT because GoogleTest's ASSERT macros work only in functions that return void. A
    // failed spawn therefore still returns null, and callers assert on the pointer before using
    // it.
    hxPlayer* Player() {
        hxPlayer* player = Spawn<hxPlayer>();
        EXPECT_NE(player, nullptr);
        return player;
    }
    // An unknown name is reported with its text, but null is still returned.
    static const hxEventDef* Event(const char* name) {
        const hxEventDef* event = hxEventDef::FindEvent(name);
        EXPECT_NE(event, nullptr) << name;
        return event;
    }
};

}  // namespace

TEST_F(PlayerScriptTest, SetHealthAndArmorHoldTheScriptFloatInTheirRanges) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // The two maxima differ, so 500 shows which limit each event uses: health stops at 100 and
    // armour at 125.
    player->inventory.maxHealth = 100;
    player->inventory.maxArmor = 125;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Health is held at 1 or more and armour at 0 or more, and fractions are cut off: 57.9 gives
    // 57 for both, while 0.7 gives armour 0 but health 1. The huge, infinite and NaN rows need the
    // range applied before the conversion, since turning such a float into an int is undefined;
    // NaN ends at the lower limit.
    const struct {
        float value;
        int health;
        int armor;
    } cases[] = {
        {0.7f, 1, 0},        {500.0f, 100, 125}, {-5.0f, 1, 0},   {57.9f, 57, 57},
        {1e20f, 100, 125},   {-1e20f, 1, 0},     {inf, 100, 125}, {-inf, 1, 0},
        {nan, 1, 0},         {100.0f, 100, 100}, {125.5f, 100, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // 42 is not an expected result in any row, so an event that did nothing would fail.
        player->health = 42;
        player->inventory.armor = 42;
        ASSERT_TRUE(player->ProcessEvent(Event("setHealth"), c.value));
        ASSERT_TRUE(player->ProcessEvent(Event("setArmor"), c.value));
        EXPECT_EQ(player->health, c.health);
        EXPECT_EQ(player->inventory.armor, c.armor);
    }
}

TEST_F(PlayerScriptTest, TargetEventsToggleTheNoTargetFlagOnly) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // Compared with its own former value, as the test does not depend on which way the flag
    // starts.
    const bool takeDamage = player->HasFlag(EF_TAKEDAMAGE);
    ASSERT_TRUE(player->ProcessEvent(Event("disableTarget")));
    EXPECT_TRUE(player->HasFlag(EF_NOTARGET));
    EXPECT_EQ(player->HasFlag(EF_TAKEDAMAGE), takeDamage);
    ASSERT_TRUE(player->ProcessEvent(Event("enableTarget")));
    EXPECT_FALSE(player->HasFlag(EF_NOTARGET));
}

TEST_F(PlayerScriptTest, ObjectiveAndWeaponEventsSetTheirFlags) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    wzWeapon weapon;
    // The player only borrows this local weapon. The pointer is cleared at the end of the test,
    // because the player outlives the weapon and would be left with a dangling one.
    player->weapon = &weapon;
    ASSERT_TRUE(player->ProcessEvent(Event("enableObjectives")));
    ASSERT_TRUE(player->ProcessEvent(Event("<allownewobjectives>")));
    ASSERT_TRUE(player->ProcessEvent(Event("disableWeapon")));
    EXPECT_TRUE(player->objectivesEnabled);
    EXPECT_TRUE(player->newObjectivesAllowed);
    EXPECT_TRUE(player->weaponsDisabled);
    EXPECT_FALSE(player->weaponEnabled);
    // Disabling reaches the weapon object too, which is put into its cinematic state and hidden,
    // besides the player's own two flags.
    EXPECT_TRUE(weapon.InCinematic());
    EXPECT_TRUE(weapon.Hiding());
    player->weapon = nullptr;
}

TEST_F(PlayerScriptTest, WeaponEntityAndPassEntityAreHandlesThatStopResolving) {
    hxPlayer* player = Player();
    hxStaticEntity* viewWeapon = Thing();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(viewWeapon, nullptr);
    player->weaponViewModel.Set(viewWeapon);
    ASSERT_TRUE(player->ProcessEvent(Event("getWeaponEntity")));
    EXPECT_EQ(program().ReturnedEntity(), viewWeapon);

    ASSERT_TRUE(player->ProcessEvent(Event("setExtraProjPassEntity"), static_cast<hxEntity*>(viewWeapon)));
    EXPECT_EQ(player->extraProjPassEntity.GetEntity(), viewWeapon);
    // A null entity is a valid argument and empties the handle, which then has spawn id 0.
    ASSERT_TRUE(player->ProcessEvent(Event("setExtraProjPassEntity"), static_cast<hxEntity*>(nullptr)));
    EXPECT_EQ(player->extraProjPassEntity.GetSpawnId(), 0);

    // The player's handle is left alone. It resolves through the entity's spawn id, so after the
    // delete the event still succeeds and answers null instead of a stale pointer.
    delete viewWeapon;
    ASSERT_TRUE(player->ProcessEvent(Event("getWeaponEntity")));
    EXPECT_EQ(program().ReturnedEntity(), nullptr);
}

TEST_F(PlayerScriptTest, ApplyImpulseMovesThePlayerPhysics) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    const hxVec3 point = player->physicsObj.OriginOf(0);
    const hxVec3 impulse(0.0f, 0.0f, 1000.0f);
    // The entity argument may be null, and the two vectors are passed by address, so they have to
    // live until the event has been processed.
    ASSERT_TRUE(player->ProcessEvent(Event("applyImpulse"), static_cast<hxEntity*>(nullptr), &point, &impulse));
    // Only the direction is checked; the speed itself depends on the mass.
    EXPECT_GT(player->physicsObj.LinearVelocityOf(0).z, 0.0f);
}

TEST_F(PlayerScriptTest, DamageOverTimeEffectPostsItselfUntilItsEndTime) {
    decls.DefineEntity("damage_dot", {{"fx_dot", "effects/dot"}});
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    const hxEventDef* dot = Event("damageOverTimeEffect");
    // With an end 2500 ms away, the call at 0 posts for 1000 and the one at 1000 posts for 2000,
    // but the one at 2000 would need 3000 and stops: two posts. With 500 the first repeat at 1000
    // is already too late, so there are none.
    const struct {
        int endOffset;   // from the start; -1 lasts for ever
        int posts;       // frames of 1000 ms after which it is still posted
    } cases[] = {{-1, 5}, {2500, 2}, {500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endOffset);
        // The endless case still has an event waiting when its loop stops, which would be counted
        // in the next case.
        hxEvent::CancelEvents(player);
        const int start = gameLocal.gameTime;
        // The event takes an absolute end time, so the offset is added to the current clock; -1 is
        // passed on as it is.
        const int end = c.endOffset == -1 ? -1 : start + c.endOffset;
        ASSERT_TRUE(player->ProcessEvent(dot, end, 1000, "damage_dot"));
        int posted = 0;
        // The limit of five frames ends the loop for the case that never stops posting.
        for (int frame = 0; frame < 5 && player->EventIsPosted(dot); frame++) {
            posted++;
            gameLocal.gameTime += 1000;
            hxEvent::ServiceEvents();
        }
        EXPECT_EQ(posted, c.posts);
    }
    hxEvent::CancelEvents(player);
}

TEST_F(PlayerScriptTest, DamageOverTimeWithoutADefinitionOrIntervalPostsNothing) {
    // The definition exists but is empty, so in the second half the interval of 0 is the only
    // reason left for posting nothing.
    decls.DefineEntity("damage_dot", {});
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    const hxEventDef* dot = Event("damageOverTimeEffect");
    // The end time of -1 never runs out, so it cannot be what stops the event.
    ASSERT_TRUE(player->ProcessEvent(dot, -1, 1000, "no_such_damage"));
    EXPECT_FALSE(player->EventIsPosted(dot));
    // An interval of 0 would post itself again in the same frame for ever.
    ASSERT_TRUE(player->ProcessEvent(dot, -1, 0, "damage_dot"));
    EXPECT_FALSE(player->EventIsPosted(dot));
}

// The six full-strength hues from 0 to 300 start one sector each. A hue of -40 is held at 0 and
// gives pure red; wrapped round to 320 it would have some blue in it. Saturation 0 gives grey
// whatever the hue, and a value of 0.5 comes out as 0.75. In the last row the value 2 is held at
// 1, and saturation 0.6 leaves the other two channels at 1 - 0.6 = 0.4.
TEST_F(PlayerScriptTest, TintFromHsvClampsAndCoversTheSixSectors) {
    const struct {
        float h, s, v;
        hxVec3 rgb;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},     {120.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f}},
        {240.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f}},   {60.0f, 1.0f, 1.0f, {1.0f, 1.0f, 0.0f}},
        {180.0f, 1.0f, 1.0f, {0.0f, 1.0f, 1.0f}},   {300.0f, 1.0f, 1.0f, {1.0f, 0.0f, 1.0f}},
        {360.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},   {-40.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},
        {81.0f, 0.0f, 0.5f, {0.75f, 0.75f, 0.75f}}, {120.0f, 0.6f, 2.0f, {0.4f, 1.0f, 0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        const hxVec3 rgb = hxPlayer::TintFromHsv(c.h, c.s, c.v);
        EXPECT_NEAR(rgb.x, c.rgb.x, 1e-5f);
        EXPECT_NEAR(rgb.y, c.rgb.y, 1e-5f);
        EXPECT_NEAR(rgb.z, c.rgb.z, 1e-5f);
    }
}

TEST_F(PlayerScriptTest, MoveDirectionSmoothingBlendsAndKeepsTheFormerLength) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // Zero blended with zero has no direction to normalise, and the result has to stay zero.
    player->SmoothMoveDirection(hxVec3(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(player->smoothedMoveDirection, hxVec3(0.0f, 0.0f, 0.0f));
    // There is no former length to keep yet, so the new vector is taken over whole, length
    // included.
    player->SmoothMoveDirection(hxVec3(10.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(player->smoothedMoveDirection, hxVec3(10.0f, 0.0f, 0.0f));
    // (1 * (10, 0, 0) + (0, 10, 0)) / 2, normalised, scaled by the former length 10.
    player->SmoothMoveDirection(hxVec3(0.0f, 10.0f, 0.0f), 1.0f);
    // The blend is (5, 5, 0) with a length of about 7.07; brought back to length 10, each
    // component is about 7.07.
    EXPECT_NEAR(player->smoothedMoveDirection.x, 10.0f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(player->smoothedMoveDirection.y, 10.0f / std::sqrt(2.0f), 1e-4f);
    // A length past 1024 is held there.
    player->smoothedMoveDirection = hxVec3(4096.0f, 0.0f, 0.0f);
    // Both vectors point along x, so the blend keeps its direction and only the limit on the
    // former length of 4096 shows.
    player->SmoothMoveDirection(hxVec3(1.0f, 0.0f, 0.0f), 3.0f);
    EXPECT_NEAR(player->smoothedMoveDirection.Length(), 1024.0f, 1e-2f);
}

TEST_F(PlayerScriptTest, PreviousWeaponIsChosenOnlyWhenOwnedAndNotSpectating) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // The owned weapons are a bit mask, so slot 3 needs bit 3 and a mask with only bit 2 is
    // refused. The third row owns every bit and still selects nothing: slot -1 has to be turned
    // away before it is used as a shift count, which would be undefined.
    const struct {
        int previous;
        int owned;
        bool spectating;
        int ideal;
    } cases[] = {{3, 1 << 3, false, 3}, {3, 1 << 2, false, -1}, {-1, -1, false, -1}, {3, 1 << 3, true, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        // -1 stands for no choice, so a refused selection is seen as the value left unchanged.
        player->idealWeapon = -1;
        player->previousWeapon = c.previous;
        player->inventory.weapons = c.owned;
        player->spectating = c.spectating;
        player->SelectPreviousWeapon();
        EXPECT_EQ(player->idealWeapon, c.ideal);
    }
}

TEST_F(PlayerScriptTest, DebugValuesListTheInventoryAfterTheEntity) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    player->inventory.armor = 37;
    player->inventory.weapons = 5;
    player->inventory.powerups = 1 << 8;
    std::vector<std::string> lines;
    player->EnumDebugValues(
        [](const char* cls, const char* key, const char* value, void* data) {
            // The list arrives through the data pointer, because a lambda with captures could not
            // be passed as a plain function pointer.
            static_cast<std::vector<std::string>*>(data)->push_back(std::string(cls) + " " + key + " " + value);
        },
        &lines);
    // Guards the indexing from the end below, which would wrap round on a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "hxPlayer inventory.armor 37");
    EXPECT_EQ(lines[lines.size() - 2], "hxPlayer inventory.weapons 5");
    EXPECT_EQ(lines[lines.size() - 1], "hxPlayer inventory.powerups 256");
    // The entity's own values come first.
    EXPECT_NE(std::find(lines.begin(), lines.end() - 3, "hxEntity health " + std::to_string(player->health)),
              lines.end() - 3);
}

TEST_F(PlayerScriptTest, DamageReachabilityAndAimPointFollowTheMatchAndTheNavigationFiles) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    player->physicsObj.PlaceOrigin(hxVec3(10.0f, 20.0f, 30.0f));
    // No navigation file of the game: area 0 at the physics origin.
    hxVec3 point;
    // Starts at -1 so that the 0 expected below has to be written by the call.
    int area = -1;
    player->NavigationLocation(nullptr, point, area);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(point, hxVec3(10.0f, 20.0f, 30.0f));
    player->SetNavigationLocations();
    // One location is stored for each navigation file the game has loaded, which may be none.
    EXPECT_EQ(player->navigationLocations.Num(), gameLocal.NumAAS());

    const hxVec3 from(10.0f, 20.0f, 200.0f);
    hxVec3 damagePoint;
    // The plain answer is measured first and used in the table, so the test does not depend on
    // whether this point can in fact be reached.
    const bool reachable = player->ReachableForDamage(from, damagePoint, nullptr);
    // In a match a player with health of 0 or less is not reachable, whatever the plain answer.
    // Outside a match health plays no part, as the last row shows.
    const struct {
        bool multiplayer;
        int health;
        bool expected;
    } cases[] = {{true, 0, false}, {true, -5, false}, {true, 50, reachable}, {false, 0, reachable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        gameLocal.isMultiplayer = c.multiplayer;
        player->health = c.health;
        EXPECT_EQ(player->DamageReachable(from, damagePoint, nullptr), c.expected);
    }
    gameLocal.isMultiplayer = false;
}

TEST_F(PlayerScriptTest, TheDeathSkinStartsOnceWhileDeadAndClearsWhenAlive) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    gameLocal.isMultiplayer = true;
    gameLocal.gameTime = 4000;
    player->health = 0;
    player->UpdateDeathSkin(true);
    // The fade is set one second after the death is first seen, 4000 + 1000.
    EXPECT_EQ(player->deathFadeTime, 5000);
    EXPECT_TRUE(player->deathFadeEarly);
    // Already scheduled: the fade time stays.
    gameLocal.gameTime = 4500;
    // Called 500 ms later and with the other argument; a new schedule would move the time to 5500
    // and turn the early flag off.
    player->UpdateDeathSkin(false);
    EXPECT_EQ(player->deathFadeTime, 5000);
    EXPECT_TRUE(player->deathFadeEarly);
    // A removal time in the past drops the combat model once; the body box keeps taking shots
    // in the next life.
    ASSERT_NE(player->combatModel, nullptr);
    // The contents have to be non-zero beforehand, or the 0 expected after the removal would prove
    // nothing.
    ASSERT_NE(player->combatModel->contents, 0);
    player->combatModelRemovalTime = 4400;
    player->UpdateDeathSkin(false);
    EXPECT_EQ(player->combatModel->contents, 0);
    EXPECT_TRUE(player->combatBox);
    // The time goes back to 0, which marks the removal as done, so later calls leave the model
    // alone.
    EXPECT_EQ(player->combatModelRemovalTime, 0);

    // Alive: the dissolve and its shadowless body are gone.
    player->deathFadeStarted = true;
    // Sets up by hand the traces a dissolve leaves in the render entity, so that the living branch
    // has something to undo.
    player->renderEntity.shaderParms[7] = 3.0f;
    player->renderEntity.noShadow = true;
    player->health = 100;
    player->UpdateDeathSkin(false);
    EXPECT_FALSE(player->deathFadeStarted);
    EXPECT_EQ(player->renderEntity.shaderParms[7], 0.0f);
    EXPECT_FALSE(player->renderEntity.noShadow);
    gameLocal.isMultiplayer = false;

    // Outside a match, without g_testDeath, nothing.
    player->deathFadeTime = 0;
    player->health = 0;
    player->UpdateDeathSkin(true);
    EXPECT_EQ(player->deathFadeTime, 0);
}

TEST_F(PlayerScriptTest, ThePlayerRegistersItsOwnSaveAndRestore) {
    const hxClassType* type = hxPlayer::TypeRecord();
    ASSERT_EQ(type, &hxPlayer::Type);
    EXPECT_STREQ(type->className, "hxPlayer");
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // Asks the object itself, which has to answer with the class it was spawned as and not one of
    // its base classes.
    EXPECT_EQ(player->GetClassType(), type);
    // A level whose save equals its superclass's would be skipped by the save chain.
    ASSERT_NE(type->superType, nullptr);
    EXPECT_NE(type->save, type->superType->save);
    EXPECT_NE(type->restore, type->superType->restore);
}

TEST_F(PlayerScriptTest, ConcealAndRevealTakeTheWeaponAlong) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    wzWeapon weapon;
    player->weapon = &weapon;
    player->Conceal();
    EXPECT_TRUE(player->IsConcealed());
    EXPECT_TRUE(weapon.Hiding());
    // Showing raises it through its view weapon, which this bare weapon lacks (the weapon's own
    // tests raise one that has it): it stays hidden.
    player->Reveal();
    EXPECT_FALSE(player->IsConcealed());
    EXPECT_TRUE(weapon.Hiding());
    // Serves the check that follows and also ends the loan of the local weapon before it goes out
    // of scope.
    player->weapon = nullptr;
    // Without a weapon nothing is touched.
    player->Conceal();
    player->HideWeaponIfShown();
    EXPECT_TRUE(player->IsConcealed());
}

TEST_F(PlayerScriptTest, MovementKeysSetOnlyTheMovementVariablesThatExist) {
    // Three kinds of key: a movement variable that exists, a pm_ name with no variable behind it,
    // and an existing variable without the pm_ prefix. Only the first may take effect.
    hxPlayer* player = Spawn<hxPlayer>({{"pm_jumpheight", "61"}, {"pm_made_up", "5"}, {"g_gravity", "10"}});
    ASSERT_NE(player, nullptr);
    const hxStr savedJump(cvarSystem->GetCVarString("pm_jumpheight"));
    const hxStr savedGravity(cvarSystem->GetCVarString("g_gravity"));
    // The keys apply outside a match and on a server. A client in a match ignores them, so the
    // jump height stays at the 48 set before the call.
    const struct {
        bool multiplayer;
        bool server;
        const char* jump;
    } cases[] = {{false, false, "61"}, {true, true, "61"}, {true, false, "48"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jump);
        // Put back for each case, since the 61 from an earlier one would hide a call that did
        // nothing.
        cvarSystem->SetCVarString("pm_jumpheight", "48");
        gameLocal.isMultiplayer = c.multiplayer;
        gameLocal.isServer = c.server;
        player->ApplyMovementCvars();
        EXPECT_STREQ(cvarSystem->GetCVarString("pm_jumpheight"), c.jump);
        // Looking the name up has to find nothing: the unknown key must not create a variable.
        EXPECT_EQ(cvarSystem->FindCVar("pm_made_up"), nullptr);
        EXPECT_STREQ(cvarSystem->GetCVarString("g_gravity"), savedGravity.Text());
    }
    gameLocal.isMultiplayer = false;
    gameLocal.isServer = false;
    cvarSystem->SetCVarString("pm_jumpheight", savedJump.Text());
}

// A hidden player (spectating, a cinematic, invisibility) hides what is bound to it and puts out
// its bound lights; shown again, they come back.
TEST_F(PlayerScriptTest, ConcealAndRevealTakeTheBoundEntitiesAndLights) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    hxLight* lamp = Spawn<hxLight>();
    ASSERT_NE(lamp, nullptr) << TestCommon().LastErrorText();
    lamp->AttachTo(player, true);
    lamp->TurnOn();
    // The lamp has to be lit before the player is hidden, or the level of 0 checked afterwards
    // would say nothing.
    ASSERT_GT(lamp->activeLevel, 0);
    player->Conceal();
    EXPECT_TRUE(lamp->IsConcealed());
    EXPECT_EQ(lamp->activeLevel, 0);
    // One call on the player brings back both the bound entity and its light; the test never
    // touches the lamp itself.
    player->Reveal();
    EXPECT_FALSE(lamp->IsConcealed());
    EXPECT_GT(lamp->activeLevel, 0);
}
