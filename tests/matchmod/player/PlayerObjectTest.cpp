// The player object: its class chain, the values it is constructed with (buy-mode credits, field
// of view, the members that do not start at zero), the 24 state bits as one integer, and its
// destruction with the weapon entities it owns.
#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/player/PlayerFlags.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/Elevator.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Several tests write to the shared server info, g_fov and g_forceUndying. These outlive a single
// test, so the teardown puts them back to empty, 90 and false, then lets the base fixture clean
// up. A test that changes another shared variable needs its reset here too.
class PlayerObjectTest : public PlayerFixture {
protected:
    void TearDown() override {
        gameLocal.serverInfo.Clear();
        g_fov.SetFloat(90.0f);
        g_forceUndying.SetBool(false);
        PlayerFixture::TearDown();
    }
};

TEST_F(PlayerObjectTest, TheClassChainRunsThroughTheActorAndTheFigureEntities) {
    // Ordered from the most derived class to the root. The loop follows superType one step per
    // name, so a class inserted, removed or moved in the chain shows up as a name mismatch or an
    // early null.
    const char* chain[] = {"hxPlayer", "hxActor", "hxAFEntity_Gibbable", "hxAFEntity_Base", "hxAnimatedEntity",
                           "hxEntity", "hxClass"};
    const hxClassType* type = hxClass::GetClass("hxPlayer");
    for (const char* name : chain) {
        // This has to stop the test, since the next two lines read through type.
        ASSERT_NE(type, nullptr) << name;
        EXPECT_STREQ(type->className, name);
        type = type->superType;
    }
    // After the seventh name the walk must have run out. A further class above hxClass would pass
    // the loop and fail here.
    EXPECT_EQ(type, nullptr);

    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->IsType(hxAFEntity_Gibbable::Type));
    EXPECT_TRUE(player->IsType(hxAnimatedEntity::Type));
    // One team, one health and one animator: the actor's, the entity's, the animated entity's.
    static_cast<hxActor*>(player)->team = 1;
    // The write went through the base pointer and the read goes through hxPlayer. If hxPlayer
    // declared its own member of that name, the two would be separate variables and the 1 would
    // not arrive.
    EXPECT_EQ(player->team, 1);
    static_cast<hxEntity*>(player)->health = 42;
    EXPECT_EQ(player->health, 42);
    // The same question settled by address: the player's accessor and the base class member must
    // be one object, not two equal ones.
    EXPECT_EQ(player->AnimatorOf(), &static_cast<hxAnimatedEntity*>(player)->animator);
    EXPECT_EQ(player->GetAnimator(), player->AnimatorOf());
    // The same class chain still makes the plain figure entities.
    hxAFEntity_Base* figure = Spawn<hxAFEntity_Base>({{"name", "figure"}});
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(figure->IsType(hxAnimatedEntity::Type));
    EXPECT_FALSE(figure->IsType(hxAFEntity_Gibbable::Type));
    // The figure's AF must work on the figure's own animator, so the pointers are compared.
    EXPECT_EQ(figure->GetAF()->GetAnimator(), figure->AnimatorOf());
}

TEST_F(PlayerObjectTest, CreditsStartWithinTheServersLimits) {
    // A null string leaves the key out of the server info altogether. In the first row 500 is
    // raised to the minimum of 1000 and then cut to the maximum of 300; with the limits the other
    // way round it would end at 1000. In the last row a start of 500 ends at 0, because a maximum
    // that is not set holds the credits at 0.
    const struct {
        const char* starting;
        const char* minimum;
        const char* maximum;
        float cash;
    } cases[] = {
        // The maximum is applied last.
        {"500", "1000", "300", 300.0f},
        {"500", "0", "1000", 500.0f},
        {"50", "100", "1000", 100.0f},
        {"5000", "100", "1000", 1000.0f},
        {nullptr, nullptr, nullptr, 0.0f},
        {"500", nullptr, nullptr, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.starting ? c.starting : "-") + " " + (c.minimum ? c.minimum : "-") + " " +
                     (c.maximum ? c.maximum : "-"));
        // Without this, keys from the row before would remain where the current row has null: the
        // all-null row would still see 5000, 100 and 1000 and end at 1000 instead of 0.
        gameLocal.serverInfo.Clear();
        if (c.starting) gameLocal.serverInfo.Set("si_buyModeStartingCredits", c.starting);
        if (c.minimum) gameLocal.serverInfo.Set("si_buyModeMinCredits", c.minimum);
        if (c.maximum) gameLocal.serverInfo.Set("si_buyModeMaxCredits", c.maximum);
        // The credits are worked out during construction, so the server info must be complete by
        // this line. The player is a plain local object and is not spawned.
        hxPlayer player;
        EXPECT_EQ(player.cash, c.cash);
    }
}

TEST_F(PlayerObjectTest, TheFieldOfViewStartsFromTheVariable) {
    // In a match the variable is held between limits: 60 is raised to 90, 200 is lowered to 175
    // and 110 passes unchanged. Outside a match the same 60 is used as it is.
    const struct {
        bool multiplayer;
        float fov;
        float start;
    } cases[] = {{true, 60.0f, 90.0f}, {true, 200.0f, 175.0f}, {true, 110.0f, 110.0f}, {false, 60.0f, 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fov) + (c.multiplayer ? " in a match" : " alone"));
        // Both settings are read while the player is constructed, so they must be in place before
        // it.
        gameLocal.isMultiplayer = c.multiplayer;
        g_fov.SetFloat(c.fov);
        hxPlayer player;
        // Equal ends and a duration of 0 mean that no zoom is under way, so the value asked for at
        // the current game time is the start value as well.
        EXPECT_EQ(player.zoomFov.startValue, c.start);
        EXPECT_EQ(player.zoomFov.endValue, c.start);
        EXPECT_EQ(player.zoomFov.duration, 0.0f);
        EXPECT_EQ(player.zoomFov.ValueAt(float(gameLocal.gameTime)), c.start);
    }
}

TEST_F(PlayerObjectTest, MembersStartWithTheirOwnValues) {
    gameLocal.gameTime = 4321;
    g_forceUndying.SetBool(true);
    // Two players are built with g_forceUndying on, one before and one after isMultiplayer is set.
    // The second one's false therefore comes from the match and not from the variable.
    hxPlayer alone;
    EXPECT_TRUE(alone.undying);
    gameLocal.isMultiplayer = true;
    hxPlayer player;
    EXPECT_FALSE(player.undying);
    EXPECT_EQ(player.followedClient, 0);
    EXPECT_EQ(player.lastTeam, -1);
    // Slot 0 is a real weapon slot, so having no weapon has to be -1 and cannot be 0.
    EXPECT_EQ(player.currentWeapon, -1);
    EXPECT_EQ(player.idealWeapon, -1);
    EXPECT_EQ(player.previousWeapon, -1);
    EXPECT_EQ(player.hipsJoint, -1);
    EXPECT_EQ(player.chestJoint, -1);
    EXPECT_EQ(player.neckJoint, -1);
    EXPECT_EQ(player.lastSpawnEffectTime, -9999);
    // Taken from the game time at construction. The test sets an odd, non-zero time first so that
    // a member merely left at zero would be noticed.
    EXPECT_EQ(player.pushCreditTime, 4321);
    EXPECT_TRUE(player.weaponEnabled);
    EXPECT_TRUE(player.showGun);
    EXPECT_TRUE(player.objectivesEnabled);
    EXPECT_FALSE(player.respawnPending);
    EXPECT_FALSE(player.spectating);
    EXPECT_FALSE(player.wantSpectate);
    EXPECT_EQ(player.StateBits(), 0u);
    EXPECT_EQ(player.arena, 0);
    EXPECT_EQ(player.lastPusher.GetEntity(), nullptr);
    EXPECT_TRUE(player.HasFlag(EF_NETWORK_SYNC));
    ASSERT_NE(player.tacticalSensor, nullptr);
    // The sensor exists as soon as the player is constructed, without a spawn, and points back at
    // its player.
    EXPECT_EQ(player.tacticalSensor->Owner(), &player);
    EXPECT_EQ(player.entityDragger.joint, -1);
    EXPECT_EQ(player.entityDragger.dragEntity.GetEntity(), nullptr);
    EXPECT_EQ(player.inventory.weapons, 0);
    // An inventory filled with zeros would pass the weapons check above and fail here.
    for (const int clip : player.inventory.clip) EXPECT_EQ(clip, -1);
}

TEST_F(PlayerObjectTest, TheStateBitsAreOneIntegerOverTheThreeFlagBytes) {
    // A pointer to member lets one loop look at whichever of the three bytes a row names. Each row
    // pairs a mask in the combined integer with the mask the same state has inside its byte.
    const struct {
        uint32_t mask;
        const uint8_t hxPlayer::*byte;
        uint8_t byteMask;
    } cases[] = {
        {PLAYER_STATEBIT_FORWARD, &hxPlayer::movementFlags, PLAYER_MOVEMENT_FORWARD},
        {PLAYER_STATEBIT_STRAFE_RIGHT, &hxPlayer::movementFlags, PLAYER_MOVEMENT_STRAFE_RIGHT},
        {PLAYER_STATEBIT_ATTACK_HELD, &hxPlayer::movementFlags, 0x10},
        {PLAYER_STATEBIT_WEAPON_FIRED, &hxPlayer::movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED},
        {PLAYER_STATEBIT_CROUCHED, &hxPlayer::movementFlags, PLAYER_MOVEMENT_CROUCHED},
        {PLAYER_STATEBIT_ON_GROUND, &hxPlayer::stateFlags, PLAYER_STATE_ON_GROUND},
        {PLAYER_STATEBIT_DEAD, &hxPlayer::stateFlags, PLAYER_STATE_DEAD},
        {PLAYER_STATEBIT_PAIN, &hxPlayer::stateFlags, 0x10},
        {PLAYER_STATEBIT_TORSO_RELOAD, &hxPlayer::stateFlags, 0x80},
        {PLAYER_STATEBIT_TELEPORT_IN, &hxPlayer::thirdFlags, PLAYER_THIRD_TELEPORTED},
        {PLAYER_STATEBIT_HEARING_LOSS, &hxPlayer::thirdFlags, 0x08},
        {PLAYER_STATEBIT_ANIM_VALID, &hxPlayer::thirdFlags, 0x40},
    };
    hxPlayer player;
    uint32_t seen = 0;
    // A mask with one bit shares nothing with itself minus one: 0x10 & 0x0f is 0, while a two-bit
    // 0x18 & 0x17 leaves 0x10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // One bit each, none twice, all within the 24.
        EXPECT_EQ(c.mask & (c.mask - 1), 0u);
        // seen gathers the masks of the rows before, so a mask used by two states overlaps here.
        EXPECT_EQ(seen & c.mask, 0u);
        EXPECT_EQ(c.mask & ~PLAYER_STATEBITS_ALL, 0u);
        seen |= c.mask;
        // Starting from zero makes the checks exact: the byte must equal its mask, with no
        // neighbouring bit set along with it.
        player.SetStateBits(0);
        player.SetStateBit(c.mask, true);
        EXPECT_EQ(player.*c.byte, c.byteMask);
        EXPECT_EQ(player.StateBits(), c.mask);
        EXPECT_TRUE(player.HasStateBit(c.mask));
        // The opposite direction: with all bits set, clearing one must leave the other 23 alone.
        player.SetStateBits(PLAYER_STATEBITS_ALL);
        player.SetStateBit(c.mask, false);
        EXPECT_EQ(player.StateBits(), PLAYER_STATEBITS_ALL & ~c.mask);
    }
    // Bits above the 24 have no byte to live in.
    player.SetStateBits(0xff000000u | PLAYER_STATEBIT_DEAD);
    EXPECT_EQ(player.StateBits(), PLAYER_STATEBIT_DEAD);
}

TEST_F(PlayerObjectTest, DeletingThePlayerDeletesTheWeaponEntitiesThatAreLeft) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    ASSERT_NE(player, nullptr);
    // The entities the player made for itself give way to the test's.
    delete player->weaponViewModel.GetEntity();
    delete player->weaponWorldModel.GetEntity();
    hxStaticEntity* view = Spawn<hxStaticEntity>({{"name", "player_weapon"}});
    hxStaticEntity* world = Spawn<hxStaticEntity>({{"name", "player_weapon_world"}});
    ASSERT_NE(view, nullptr);
    ASSERT_NE(world, nullptr);
    // The numbers are noted now because view and world cannot be read once they are deleted.
    const int viewNumber = view->entityNumber;
    const int worldNumber = world->entityNumber;
    player->weaponViewModel.Set(view);
    player->weaponWorldModel.Set(world);
    // The view weapon went first; a new entity may take its slot and must survive.
    delete view;
    hxStaticEntity* other = Spawn<hxStaticEntity>({{"name", "other"}});
    ASSERT_NE(other, nullptr);
    // The rest of the test depends on this reuse. The player's handle still names the deleted view
    // entity, whose slot now belongs to other; a handle that went by slot number alone would make
    // the player's destructor delete other.
    EXPECT_EQ(other->entityNumber, viewNumber);
    // Ownership passes to the player; the test does not delete the weapon object itself.
    player->weapon = new wzWeapon;
    delete player;
    EXPECT_EQ(gameLocal.entities[worldNumber], nullptr);
    EXPECT_EQ(gameLocal.entities[viewNumber], other);

    // With both gone already nothing is deleted twice.
    hxPlayer* again = SpawnPlayer(hxVec3(0, 0, 0.25f));
    ASSERT_NE(again, nullptr);
    // Both handles name one entity, which is deleted before the player, so the destructor has to
    // cope with two handles that lead nowhere.
    hxStaticEntity* gone = Spawn<hxStaticEntity>();
    again->weaponViewModel.Set(gone);
    again->weaponWorldModel.Set(gone);
    delete gone;
    delete again;
    EXPECT_EQ(gameLocal.entities[viewNumber], other);
}

TEST_F(PlayerObjectTest, DebugValuesAndDamageReach) {
    hxPlayer player;
    player.inventory.armor = 25;
    player.inventory.weapons = 6;
    player.inventory.powerups = 1;
    std::map<std::string, std::string> values;
    // The callback captures nothing and gets its map through the data pointer. Keeping just the
    // hxPlayer values and comparing the whole map means that an additional player value fails the
    // test as well as a missing one.
    player.EnumDebugValues(
        [](const char* className, const char* key, const char* value, void* data) {
            if (std::string(className) == "hxPlayer") (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
        },
        &values);
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"inventory.armor", "25"}, {"inventory.weapons", "6"}, {"inventory.powerups", "1"}}));
    // The actor's values come first, then the player's own.
    std::vector<std::string> classes;
    player.EnumDebugValues([](const char* className, const char*, const char*,
                              void* data) { static_cast<std::vector<std::string>*>(data)->emplace_back(className); },
                           &classes);
    const auto firstActor = std::find(classes.begin(), classes.end(), "hxActor");
    const auto firstPlayer = std::find(classes.begin(), classes.end(), "hxPlayer");
    // The order check compares positions in the vector, so it is worth something only if both
    // names occur. The map comparison above has already shown that hxPlayer reports values.
    EXPECT_NE(firstActor, classes.end());
    EXPECT_LT(firstActor, firstPlayer);

    hxVec3 point;
    // Health 0 and a match are both set before the call, and the answer must then be that damage
    // does not reach the player.
    player.health = 0;
    gameLocal.isMultiplayer = true;
    EXPECT_FALSE(player.DamageReachable(hxVec3(0, 0, 0), point, nullptr));
}

}  // namespace

// The actor's elevator query, answered from the player's own physics: a player half over an
// elevator's edge still stands on the elevator, and one on the floor stands on none.
TEST_F(PlayerObjectTest, ThePlayerStandsOnTheElevatorItsPhysicsStandsOn) {
    Floor();
    // The platform reaches from -64 to 64 in x with its top at z 8, and the players start at z 9,
    // just above it. At x 60 the player's origin is 4 units inside the edge, so its box hangs
    // over; at x 300 it misses the platform and lands on the floor.
    hxElevator* elevator = Spawn<hxElevator>({{"origin", "0 0 0"}, {"mins", "-64 -64 0"}, {"maxs", "64 64 8"}});
    ASSERT_NE(elevator, nullptr);
    const struct {
        float x;
        bool onElevator;
    } cases[] = {{0.0f, true}, {60.0f, true}, {300.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        hxPlayer* player = SpawnPlayer(hxVec3(c.x, 0, 9));
        ASSERT_NE(player, nullptr);
        // The answer depends on what the physics found underfoot, so the player must have landed
        // before the question is asked.
        ASSERT_TRUE(FallUntilGround(player));
        // Asking through a const hxActor pointer checks the query as the actor offers it, with the
        // player's physics behind it.
        const hxActor* actor = player;
        EXPECT_EQ(actor->ElevatorUnderfoot(), c.onElevator ? elevator : nullptr);
        // Removed so that the next row starts with an empty platform.
        delete player;
    }
}
