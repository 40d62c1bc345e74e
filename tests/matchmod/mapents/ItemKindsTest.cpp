// The item kinds: powerups (time, the exclusive kinds, team filters, unique ones), the dead-zone
// artefact, the flags (unknown teams, the match gate, dropped flags), moveable items and their
// drops, and the objective entities.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mapents/DeadZonePowerup.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/Objective.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>

namespace {

// The two kinds match the "type" keys that SetUp gives powerup_regen and powerup_scout, so a test
// can ask PowerupActive about exactly what it handed out.
constexpr int KIND_AMMO_REGEN = 7;
constexpr int KIND_SCOUT = 10;

// SetUp defines one entity def per item class, Item spawns from those defs, Player adds a player
// and Advance moves the clock and runs due events. The tests share the global gameLocal and the
// cvars, so a value a test changes has to be put back by TearDown or by the test itself.
class ItemKindsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        // Game type 1 is the starting point. Tests about teams, flags or the dead zone set another
        // type before they spawn their items.
        gameLocal.gameType = 1;
        // The keys here are defaults: a key passed to Item under the same name wins, as the time
        // cases "-1" and "2.5" show against this "30".
        decls.DefineEntity("powerup_quad", {{"spawnclass", "hxItemPowerup"}, {"type", "0"}, {"time", "30"}});
        decls.DefineEntity("powerup_regen", {{"spawnclass", "hxItemPowerup"}, {"type", "7"}});
        decls.DefineEntity("powerup_scout", {{"spawnclass", "hxItemPowerup"}, {"type", "10"}});
        decls.DefineEntity("powerup_deadzone", {{"spawnclass", "whDeadZonePowerup"}, {"type", "12"}});
        decls.DefineEntity("flag", {{"spawnclass", "wzItemCTFFlag"}});
        decls.DefineEntity("item_moveable", {{"spawnclass", "hxMoveableItem"}, {"inv_armor", "5"}});
        decls.DefineEntity("objective", {{"spawnclass", "hxObjective"}, {"inv_objective", "1"}});
        decls.DefineEntity("objective_done", {{"spawnclass", "hxObjectiveComplete"}, {"inv_objective", "1"}});
    }
    // GoogleTest runs this even when an ASSERT leaves the test early, so a cvar or game type set
    // halfway through a test does not reach the next one. The base TearDown comes last, after the
    // values this class owns are reset.
    void TearDown() override {
        g_testCTF.SetInteger(0);
        g_dropItemRotation.SetString("");
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    // isServer is off only while the player spawns, so spawn code that asks for it takes the path
    // of a non-server. It is switched on again before the result is looked at, which keeps the
    // server state right even if the spawn returned null. Callers must check for null.
    hxPlayer* Player(int slot, const hxVec3& origin) {
        gameLocal.isServer = false;
        hxPlayer* player = SpawnPlayer(origin, slot);
        gameLocal.isServer = true;
        if (player != nullptr) player->health = 100;
        return player;
    }
    // Spawns through gameLocal as a map would, with the extra keys laid over the def. The result
    // is null if the spawn fails or if the entity is not a T or derived from it. That type check
    // is what makes the static_cast valid, so a new def needs a spawnclass that fits T.
    template <typename T = hxItem>
    static T* Item(const char* defName, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        hxDict args;
        args.Set("classname", defName);
        for (const auto& [key, value] : keys) args.Set(key, value);
        hxEntity* entity = nullptr;
        if (!gameLocal.SpawnEntityDef(args, &entity) || entity == nullptr || !entity->IsType(T::Type)) return nullptr;
        return static_cast<T*>(entity);
    }
    // The clock moves before the events are serviced, so an event due exactly at the new time runs
    // in this call. Advance(0) leaves the clock alone and runs what was posted without delay, such
    // as a removal.
    void Advance(int msec) {
        gameLocal.gameTime += msec;
        hxEvent::ServiceEvents();
    }
};

}  // namespace

TEST_F(ItemKindsTest, PowerupTimesAreWholeSecondsAndMinusOneIsEndless) {
    const struct {
        const char* time;
        // The fraction is dropped before seconds become milliseconds: "2.5" turns into 2 and then
        // 2000, not 2500. The -1 is kept as it is and not multiplied to -1000, because it marks an
        // endless powerup.
        int msec;
    } cases[] = {{"-1", -1}, {"2.5", 2000}, {"30", 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        auto* quad = Item<hxItemPowerup>("powerup_quad", {{"time", c.time}});
        ASSERT_NE(quad, nullptr);
        EXPECT_EQ(quad->time, c.msec);
        delete quad;
    }
    // A dropped endless powerup never expires by time.
    const hxEntityHandle endless(Item<hxItemPowerup>("powerup_quad", {{"time", "-1"}, {"dropped", "1"}}));
    // The handle reads null once its entity is gone, where a raw pointer would dangle. The checks
    // after time has passed rely on that.
    ASSERT_NE(endless.GetEntity(), nullptr);
    // This is far beyond the 30 seconds of the def, so falling back to the default time would show
    // up as a removed item.
    Advance(100000);
    EXPECT_NE(endless.GetEntity(), nullptr);
    delete endless.GetEntity();
}

// The regen (7) is taken first and blocks the scout (10), while the quad (0) lies outside the
// exclusive range and is still given. The order matters: with the scout offered first, the regen
// would be the one refused.
TEST_F(ItemKindsTest, OnlyOneOfTheKindsSevenToTenIsHeldAtATime) {
    hxPlayer* player = Player(0, hxVec3(400, 0, 1));
    ASSERT_NE(player, nullptr);
    auto* regen = Item<hxItemPowerup>("powerup_regen", {{"origin", "-400 0 0"}});
    auto* scout = Item<hxItemPowerup>("powerup_scout", {{"origin", "-400 100 0"}});
    auto* quad = Item<hxItemPowerup>("powerup_quad", {{"origin", "-400 200 0"}});
    ASSERT_NE(regen, nullptr);
    ASSERT_NE(scout, nullptr);
    ASSERT_NE(quad, nullptr);
    EXPECT_TRUE(regen->GiveToPlayer(player));
    EXPECT_TRUE(player->PowerupActive(KIND_AMMO_REGEN));
    EXPECT_FALSE(scout->GiveToPlayer(player));
    // A refusal must also leave the player's state untouched, so the return value alone is not
    // enough.
    EXPECT_FALSE(player->PowerupActive(KIND_SCOUT));
    EXPECT_TRUE(quad->GiveToPlayer(player));
    delete regen;
    delete scout;
    delete quad;
}

// A quad keyed for "marine" belongs to team 0. In game types 3 and 4 a player of team 1 is
// refused, in type 4 one of team 0 is served, and types 7 and 1 serve team 1 as well.
TEST_F(ItemKindsTest, TeamPowerupsGoToTheirTeamExceptInArenaOneFlag) {
    const struct {
        int gameType;
        int playerTeam;
        bool given;
    } cases[] = {{4, 1, false}, {4, 0, true}, {7, 1, true}, {3, 1, false}, {1, 1, true}};
    for (const auto& c : cases) {
        // The trace number packs both inputs: 41 is game type 4 with a player of team 1.
        SCOPED_TRACE(c.gameType * 10 + c.playerTeam);
        gameLocal.gameType = c.gameType;
        hxPlayer* player = Player(0, hxVec3(400, 0, 1));
        ASSERT_NE(player, nullptr);
        player->team = c.playerTeam;
        auto* quad = Item<hxItemPowerup>("powerup_quad", {{"origin", "-400 0 0"}, {"team", "marine"}});
        ASSERT_NE(quad, nullptr);
        EXPECT_EQ(quad->team, 0);
        EXPECT_EQ(quad->GiveToPlayer(player), c.given);
        delete quad;
        // The next case spawns its player into slot 0 again, so this one has to be gone by then.
        delete player;
    }
}

TEST_F(ItemKindsTest, AUniquePowerupOfNoTeamRespawnsTheFrameAfterItsPickup) {
    // The client count covers slot 0 while FrameUpdate runs. TearDown of this class does not reset
    // it, so the test sets it back to 0 itself.
    gameLocal.numClients = 1;
    hxPlayer* player = Player(0, hxVec3(400, 0, 1));
    ASSERT_NE(player, nullptr);
    const hxEntityHandle handle(Item<hxItemPowerup>("powerup_quad", {{"origin", "-400 0 0"}, {"unique", "1"}}));
    auto* quad = static_cast<hxItemPowerup*>(handle.GetEntity());
    ASSERT_NE(quad, nullptr);
    // Spawning with "unique" writes this key into the item's own arguments, although the test did
    // not pass it.
    EXPECT_STREQ(quad->spawnArgs.GetString("no_respawn"), "1");
    ASSERT_TRUE(quad->Pickup(player));
    EXPECT_TRUE(quad->IsConcealed());
    // The clock stands still between the pickup and the return, so no respawn delay has run out:
    // the frame update brings the item back, and the event pass completes it.
    quad->FrameUpdate();
    Advance(0);
    // The same entity must show again. A removed item replaced by a new one would fail here.
    ASSERT_EQ(handle.GetEntity(), quad);
    EXPECT_FALSE(quad->IsConcealed());
    gameLocal.numClients = 0;
    delete quad;
}

// A spot spawned from the map starts hidden, while a dropped copy shows at once. The copy's time
// is capped: "25" would be 25000 ms but ends at DROPPED_MAX_MS, and a copy without a time ends
// there too.
TEST_F(ItemKindsTest, ADroppedArtefactLastsAtMostTenSecondsThenShowsAHiddenSpot) {
    auto* spot = Item<whDeadZonePowerup>("powerup_deadzone", {{"origin", "300 0 0"}});
    ASSERT_NE(spot, nullptr);
    EXPECT_TRUE(spot->IsConcealed());
    EXPECT_EQ(spot->visibleState, 0);
    // The casts give both elements one type. A plain "25" next to nullptr would leave the range of
    // the loop without a deducible element type.
    for (const char* time : {static_cast<const char*>("25"), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(time != nullptr ? time : "no time");
        // The first round ends with the spot showing, so it must be hidden again for the second
        // round to prove anything.
        spot->Conceal();
        const hxEntityHandle dropped(time != nullptr
                                         ? Item<whDeadZonePowerup>("powerup_deadzone", {{"dropped", "1"}, {"time", time}})
                                         : Item<whDeadZonePowerup>("powerup_deadzone", {{"dropped", "1"}}));
        ASSERT_NE(dropped.GetEntity(), nullptr);
        EXPECT_FALSE(dropped.GetEntity()->IsConcealed());
        Advance(whDeadZonePowerup::DROPPED_MAX_MS - 1);
        EXPECT_NE(dropped.GetEntity(), nullptr);
        Advance(1);
        // The pass that reaches the limit can itself post events without delay. This second pass
        // runs them before the handle is checked.
        Advance(0);
        EXPECT_EQ(dropped.GetEntity(), nullptr);
        EXPECT_FALSE(spot->IsConcealed());
    }
    delete spot;
}

// The placed flag of each spot tells the match which spots are free. Two placements use up both
// spots, the pickup frees the near one, and the third placement has to land there because the far
// one is still in use.
TEST_F(ItemKindsTest, ATakenArtefactFreesItsSpotForTheMatchsNextPlacement) {
    gameLocal.gameType = 8;
    auto* near = Item<whDeadZonePowerup>("powerup_deadzone", {{"origin", "300 0 0"}});
    auto* far = Item<whDeadZonePowerup>("powerup_deadzone", {{"origin", "-300 0 0"}});
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    whDZGameState match(false);
    match.PlaceDeadZonePowerup();
    match.PlaceDeadZonePowerup();
    // The spots are checked only after an event pass, so a placement may do its showing through an
    // event.
    Advance(0);
    EXPECT_FALSE(near->IsConcealed());
    EXPECT_FALSE(far->IsConcealed());
    hxPlayer* player = Player(0, hxVec3(300, 0, 1));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(near->Pickup(player));
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_DEADZONE));
    // The carrier's artefact runs out: the next one shows at the spot it was taken from.
    EXPECT_NO_THROW(match.PlaceDeadZonePowerup());
    EXPECT_TRUE(near->placed);
    Advance(0);
    EXPECT_FALSE(near->IsConcealed());
    // A dropped copy that lay too long shows at a hidden spot, which then counts as placed.
    near->placed = false;
    near->Conceal();
    const hxEntityHandle dropped(Item<whDeadZonePowerup>("powerup_deadzone", {{"dropped", "1"}, {"time", "1"}}));
    ASSERT_NE(dropped.GetEntity(), nullptr);
    // The copy's "time" of 1 second lies under the cap, so 1000 ms is exactly its end.
    Advance(1000);
    Advance(0);
    EXPECT_FALSE(near->IsConcealed());
    EXPECT_TRUE(near->placed);
    delete near;
    delete far;
}

TEST_F(ItemKindsTest, AFlagOfAnUnknownTeamIsRemoved) {
    const hxEntityHandle flag(Item<wzItemCTFFlag>("flag", {{"team", "3"}}));
    // The spawn itself succeeds and the removal comes as an event, so code that spawns a flag
    // still gets an entity back and must not hold it as a raw pointer over the next event pass.
    ASSERT_NE(flag.GetEntity(), nullptr);
    Advance(0);
    EXPECT_EQ(flag.GetEntity(), nullptr);
}

TEST_F(ItemKindsTest, FlagsHaveNoPlaceInTheDeadZone) {
    for (int type : {4, 5, 6, 7, 8}) {
        SCOPED_TRACE(type);
        gameLocal.gameType = type;
        const hxEntityHandle flag(Item<wzItemCTFFlag>("flag", {{"team", "0"}}));
        ASSERT_NE(flag.GetEntity(), nullptr);
        Advance(0);
        // Types 4 to 7 keep their flag and only type 8 loses it. In that last case the handle
        // gives null to the delete below, which then does nothing.
        EXPECT_EQ(flag.GetEntity() == nullptr, type == 8);
        delete flag.GetEntity();
    }
}

// The same player and flag are tried twice with only g_testCTF changed in between, so the cvar
// alone opens the gate. The refused pickup must not hand over the flag's powerup either.
TEST_F(ItemKindsTest, NoFlagIsTakenBeforeTheMatchUnlessTestingIsOn) {
    gameLocal.gameType = 4;
    hxPlayer* player = Player(0, hxVec3(400, 0, 1));
    ASSERT_NE(player, nullptr);
    player->team = 0;
    auto* flag = Item<wzItemCTFFlag>("flag", {{"team", "1"}, {"origin", "-400 0 0"}});
    ASSERT_NE(flag, nullptr);
    // The flag's powerup kind follows from its "team" key, here 1, without a "type" key in the
    // def.
    EXPECT_EQ(flag->powerup, POWERUP_KIND_VORNAK_FLAG);
    EXPECT_FALSE(flag->Pickup(player));
    EXPECT_FALSE(player->PowerupActive(POWERUP_KIND_VORNAK_FLAG));
    g_testCTF.SetInteger(1);
    EXPECT_TRUE(flag->Pickup(player));
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_VORNAK_FLAG));
    EXPECT_TRUE(flag->IsConcealed());
    delete flag;
}

TEST_F(ItemKindsTest, ADroppedFlagGoesHomeAfterThirtySecondsUnlessSpawnedWithReset) {
    for (const char* reset : {"0", "1"}) {
        SCOPED_TRACE(reset);
        auto* flag = Item<wzItemCTFFlag>("flag", {{"team", "0"}, {"dropped", "1"}, {"reset", reset}});
        ASSERT_NE(flag, nullptr);
        EXPECT_TRUE(flag->dropped);
        // With "reset" at "0" the return event must already be pending right after the spawn; with
        // "1" there must be none.
        EXPECT_EQ(hxEvent::EventIsPosted(flag, &EV_Resetflag), reset[0] == '0');
        // Touchable only from the next event pass.
        EXPECT_EQ(flag->TriggerModel()->contents, 0);
        Advance(0);
        // After the pass the trigger carries the same contents as that of an ordinary placed item.
        EXPECT_EQ(flag->TriggerModel()->contents, ITEM_TRIGGER_CONTENTS | ITEM_CONTENTS);
        delete flag;
    }
}

TEST_F(ItemKindsTest, MoveableItemsKeepTheirBodyKeysWithinRange) {
    const struct {
        const char* key;
        const char* value;
        float bounciness;
        float friction;
    } cases[] = {{"friction", "2", 0.6f, 1.0f}, {"bouncyness", "-1", 0.0f, 0.05f}, {"density", "0", 0.6f, 0.05f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto* item = Item<hxMoveableItem>("item_moveable", {{c.key, c.value}});
        ASSERT_NE(item, nullptr);
        // The item must run on its own rigid body, since the values checked below would otherwise
        // belong to a body that does not move it.
        EXPECT_EQ(item->physics, &item->rigidBody);
        EXPECT_FLOAT_EQ(item->rigidBody.Bounciness(), c.bounciness);
        EXPECT_FLOAT_EQ(item->rigidBody.ContactFriction(), c.friction);
        // A density of 0 taken literally would give a body without mass. The inverse mass has to
        // stay positive so that forces can still move the item.
        EXPECT_GT(item->rigidBody.InverseMass(), 0.0f);
        EXPECT_EQ(item->rigidBody.ContentsOf(), hxMoveableItem::MOVEABLE_ITEM_CONTENTS);
        delete item;
    }
}

// The word "Death" is put into the key names: def_dropDeathItem with dropDeathItemOffset, then the
// numbered def_dropDeathItem2 with dropDeathItem2Offset. Each drop takes the offset of its own
// number.
TEST_F(ItemKindsTest, DeathDropsEveryListedItemWithItsOwnKeysAndTheRotationOverride) {
    hxEntity* dying = Spawn<hxEntity>({{"name", "dying"},
                                       {"origin", "0 0 100"},
                                       {"def_dropDeathItem", "item_moveable"},
                                       {"dropDeathItemOffset", "10 0 0"},
                                       {"def_dropDeathItem2", "item_moveable"},
                                       {"dropDeathItem2Offset", "0 20 0"}});
    ASSERT_NE(dying, nullptr);
    g_dropItemRotation.SetString("0 90 0");
    hxList<hxEntity*> drops;
    hxMoveableItem::SpawnDroppedItems(dying, "Death", &drops);
    ASSERT_EQ(drops.Num(), 2);
    // Offsets are added to the origin unturned: (0 0 100) plus (10 0 0) is (10 0 100). Turned by
    // the yaw of 90 it would have been (0 10 100).
    const hxVec3 expected[] = {hxVec3(10, 0, 100), hxVec3(0, 20, 100)};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const hxVec3 at = drops[i]->physics->OriginOf(0);
        EXPECT_NEAR(at.x, expected[i].x, 1e-3f);
        EXPECT_NEAR(at.y, expected[i].y, 1e-3f);
        EXPECT_NEAR(at.z, expected[i].z, 1e-3f);
        // Yaw 90: the forward axis points along y.
        EXPECT_NEAR(drops[i]->physics->AxisOf(0)[0].y, 1.0f, 1e-4f);
        EXPECT_STREQ(drops[i]->spawnArgs.GetString("dropped"), "1");
        // A dropped item has its removal pending from the start, so an item nobody takes still
        // goes.
        EXPECT_TRUE(hxEvent::EventIsPosted(drops[i], &EV_Remove));
        delete drops[i];
    }
    delete dying;
}

TEST_F(ItemKindsTest, ADroppedItemWithAnActivateDelayIgnoresTouchesUntilThen) {
    hxPlayer* player = Player(0, hxVec3(400, 0, 1));
    ASSERT_NE(player, nullptr);
    // The 500 is the activation delay in milliseconds. The item stays closed at 499 and opens with
    // the next one.
    hxEntity* entity = hxMoveableItem::DropItem("item_moveable", hxVec3(-400, 0, 10), hxMat3::IDENTITY,
                                                hxVec3(0, 0, 0), 500, 0);
    ASSERT_NE(entity, nullptr);
    auto* item = static_cast<hxItem*>(entity);
    EXPECT_FALSE(item->canPickUp);
    Advance(499);
    EXPECT_FALSE(item->canPickUp);
    Advance(1);
    EXPECT_TRUE(item->canPickUp);
    delete item;
}

// A completion starts with objEnabled at "0" and only the objective of its title switches it on.
// With two completions of nearly the same title, the first one spawned is enabled and the other
// stays off.
TEST_F(ItemKindsTest, OnlyTheFirstCompletionOfATitleIsEnabledAndAnEarlyOneDoesNothing) {
    hxPlayer* player = Player(0, hxVec3(0, 0, 1));
    ASSERT_NE(player, nullptr);
    // Slot 0 becomes the local player and holds a gui while the objective is activated. The
    // pointer is cleared again before the test ends.
    gameLocal.localClientNum = 0;
    player->wristcommGui = guis.LookupGui("guis/pda.gui", true, false, false);
    auto* first = Item<hxObjectiveComplete>("objective_done", {{"objectivetitle", "Reach the door"}});
    auto* second = Item<hxObjectiveComplete>("objective_done", {{"objectivetitle", "reach the door"}});
    auto* objective = Item<hxObjective>("objective", {{"objectivetitle", "Reach the door"}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(objective, nullptr);
    first->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_STREQ(first->spawnArgs.GetString("objEnabled"), "0");
    // Without a pending EV_ItemGetplayerpos the early activation has started nothing that could
    // finish later.
    EXPECT_EQ(hxEvent::EventIsPosted(first, &EV_ItemGetplayerpos), false);

    objective->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_STREQ(first->spawnArgs.GetString("objEnabled"), "1");
    EXPECT_STREQ(second->spawnArgs.GetString("objEnabled"), "0");
    EXPECT_EQ(player->inventory.objectives.Num(), 1);

    // Standing still, the display closes 5000 ms after the activation and the objective goes.
    const hxEntityHandle handle(objective);
    Advance(OBJECTIVE_SAMPLE_MS);
    // Here t is the time since the activation. The objective must still exist at each check before
    // OBJECTIVE_SHOW_MS, so closing too early fails with the time printed.
    for (int t = OBJECTIVE_SAMPLE_MS; t < OBJECTIVE_SHOW_MS; t += OBJECTIVE_CHECK_MS) {
        ASSERT_NE(handle.GetEntity(), nullptr) << t;
        Advance(OBJECTIVE_CHECK_MS);
    }
    // One more check falls past the limit, and the empty pass after it runs the removal. The
    // objective deletes itself, so the test frees only the two completions.
    Advance(OBJECTIVE_CHECK_MS);
    Advance(0);
    EXPECT_EQ(handle.GetEntity(), nullptr);
    player->wristcommGui = nullptr;
    delete first;
    delete second;
}

// Random bytes stand in for a snapshot followed by an event, read by a client. Whatever the bits
// say, the item classes may not crash or read beyond the message length.
TEST_F(ItemKindsTest, ArbitraryBitsThroughEveryItemClassReadNoFurtherThanTheMessage) {
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    const char* const defs[] = {"item_moveable", "powerup_quad", "flag", "powerup_deadzone", "objective"};
    // The fixed seed makes a failing round repeat with the same bytes.
    hxRandom random(78);
    for (const char* def : defs) {
        SCOPED_TRACE(def);
        for (int round = 0; round < 50; round++) {
            // The lowest bit of the round switches the physics sync and the next bit picks the
            // event, so four rounds cover the combinations: round 3 has synced physics and a
            // pickup.
            hxItem* item = Item(def, {{"net_syncPhysics", (round & 1) != 0 ? "1" : "0"}, {"team", "1"}});
            ASSERT_NE(item, nullptr);
            const hxEntityHandle handle(item);
            uint8_t bytes[64];
            const int length = 1 + random.RandomIntBelow(int(sizeof(bytes)));
            for (int i = 0; i < length; i++) bytes[i] = uint8_t(random.RandomInt());
            hxBitMsg delta;
            delta.Init(bytes, sizeof(bytes));
            // Only the first length bytes count as the message although the buffer is larger. With
            // a length of 5 the reads must stop at 40 bits.
            delta.curSize = length;
            delta.BeginReading();
            uint8_t baseBytes[128];
            hxBitMsg newBase;
            newBase.Init(baseBytes, sizeof(baseBytes));
            newBase.BeginWriting();
            hxDeltaBitMsg reader;
            // There is no old base to compare with, but a new base is supplied for the reader to
            // record values in.
            reader.Init(nullptr, &newBase, nullptr, &delta);
            item->UnpackSnapshot(reader);
            // The event reads on from where the snapshot stopped in the same message, so it often
            // starts with few or no bits left.
            item->HandleClientEvent((round & 2) != 0 ? ITEM_EVENT_PICKUP : ITEM_EVENT_RESPAWN_FX, gameLocal.gameTime,
                                    delta);
            EXPECT_LE(delta.GetNumBitsRead(), length * 8);
            Advance(16);
            // The events run by Advance may already have removed the item, so the delete goes
            // through the handle and not through the pointer.
            delete handle.GetEntity();
        }
    }
    // TearDown of this class does not touch these two flags, so they are put back here.
    gameLocal.isClient = false;
    gameLocal.isServer = true;
}
