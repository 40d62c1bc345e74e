// Pickup items: their trigger boxes, the pickup and its respawn by game type, what stays and
// what goes, the activation rule, the snapshot bit and the client's pickup event.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The defs give each armor item 5 points and the player starts with none, so the armor value
// counts the pickups: 5 after one, 10 after two. Item spawns from the defs, Player sets up the
// taker, and Advance lets respawns and removals fall due.
class ItemTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.gameType = 1;
        // The "respawn" of 1 is in seconds, and the sound name is what the pickup event test looks
        // for.
        decls.DefineEntity("item_armor_shard", {{"spawnclass", "hxItem"}, {"inv_armor", "5"}, {"respawn", "1"},
                                                  {"snd_acquire", "shard_taken"}});
        decls.DefineEntity("item_objective", {{"spawnclass", "hxItem"}, {"inv_objective", "1"}, {"inv_armor", "5"}});
        decls.DefineEntity("item_carried", {{"spawnclass", "hxItem"}, {"inv_carry", "1"}, {"inv_armor", "5"}});
    }
    void TearDown() override {
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    // Spawns with isServer off, as spawn code may ask for it, and switches it on again before the
    // null check. The limits of 100 leave room for the points the tests hand out, so a pickup is
    // not cut short by a full inventory.
    hxPlayer* Player(int slot, const hxVec3& origin) {
        gameLocal.isServer = false;
        hxPlayer* player = SpawnPlayer(origin, slot);
        gameLocal.isServer = true;
        if (player == nullptr) return nullptr;
        player->health = 100;
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 100;
        player->inventory.armor = 0;
        return player;
    }
    // Returns null when the spawn fails or the entity is not an hxItem, and the type check has to
    // stay before the cast. An error raised while spawning passes through as an exception, which
    // the owner test depends on.
    static hxItem* Item(const char* defName, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        hxDict args;
        args.Set("classname", defName);
        for (const auto& [key, value] : keys) args.Set(key, value);
        hxEntity* entity = nullptr;
        if (!gameLocal.SpawnEntityDef(args, &entity) || entity == nullptr || !entity->IsType(hxItem::Type)) return nullptr;
        return static_cast<hxItem*>(entity);
    }
    // Time moves first, so an event due exactly at the new time is run by this call.
    void Advance(int msec) {
        gameLocal.gameTime += msec;
        hxEvent::ServiceEvents();
    }
};

}  // namespace

TEST_F(ItemTest, TriggerBoxesFollowTheirKeys) {
    struct Case {
        const char* key;
        const char* value;
        hxVec3 mins;
        hxVec3 maxs;
    };
    // The two keys measure differently. "triggerbounds" gives full sizes, centred in x and y but
    // standing on the origin in z: 16 becomes -8 to 8 and 0 to 16. "triggersize" is half an edge
    // on each axis: 10 becomes -10 to 10. Without either the box reaches 16 to each side.
    const Case cases[] = {
        {nullptr, nullptr, hxVec3(-16, -16, -16), hxVec3(16, 16, 16)},
        {"triggerbounds", "16 16 16", hxVec3(-8, -8, 0), hxVec3(8, 8, 16)},
        {"triggersize", "10", hxVec3(-10, -10, -10), hxVec3(10, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key != nullptr ? c.key : "none");
        hxItem* item = c.key != nullptr ? Item("item_armor_shard", {{"origin", "0 0 0"}, {c.key, c.value}})
                                        : Item("item_armor_shard", {{"origin", "0 0 0"}});
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->TriggerModel(), nullptr);
        const hxBounds& bounds = item->TriggerModel()->bounds;
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_FLOAT_EQ(bounds[0][axis], c.mins[axis]);
            EXPECT_FLOAT_EQ(bounds[1][axis], c.maxs[axis]);
        }
        EXPECT_EQ(item->TriggerModel()->contents, ITEM_TRIGGER_CONTENTS | ITEM_CONTENTS);
        // Only the trigger model has contents. The item's physics has none, so the item does not
        // block what walks into it.
        EXPECT_EQ(item->itemPhysics.ContentsOf(), 0);
        delete item;
    }
}

TEST_F(ItemTest, AShardTakenByWalkingOverItComesBackAfterItsRespawnAndGivesAgain) {
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    // The player has to come to rest on the floor inside the item's box before the touch is fired.
    ASSERT_TRUE(FallUntilGround(player));
    const hxEntityHandle handle(Item("item_armor_shard", {{"origin", "0 0 0"}}));
    hxItem* item = static_cast<hxItem*>(handle.GetEntity());
    ASSERT_NE(item, nullptr);

    EXPECT_TRUE(player->FireTouchedTriggers());
    EXPECT_EQ(player->inventory.armor, 5);
    EXPECT_TRUE(item->taken);
    EXPECT_TRUE(item->IsConcealed());
    EXPECT_EQ(item->visibleState, 0);
    // Emptying the contents of the trigger is what takes the hidden item out of later touches.
    EXPECT_EQ(item->TriggerModel()->contents, 0);
    // Hidden, touching it again gives nothing.
    player->FireTouchedTriggers();
    EXPECT_EQ(player->inventory.armor, 5);

    // One second of respawn is 1000 ms: at 999 the item is still hidden, and one more brings it
    // back.
    Advance(999);
    EXPECT_TRUE(item->IsConcealed());
    Advance(1);
    // Respawning shows the same entity again, so pointers and handles to it stay good across a
    // pickup.
    ASSERT_EQ(handle.GetEntity(), item);
    EXPECT_FALSE(item->IsConcealed());
    EXPECT_FALSE(item->taken);
    EXPECT_EQ(item->visibleState, 1);
    player->FireTouchedTriggers();
    // The second gift proves that taken and the trigger contents were both restored, not just the
    // visibility.
    EXPECT_EQ(player->inventory.armor, 10);
}

TEST_F(ItemTest, TheRespawnDelayOfTheGameTypeWinsUnlessItIsMinusOne) {
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    struct Case {
        const char* ctfValue;
        float expected;
    };
    // A "0" is a real value and beats the "respawn" of 1. Only "-1" or a missing key falls back to
    // it, giving 1.0.
    const Case cases[] = {{"0", 0.0f}, {"-1", 1.0f}, {"7", 7.0f}, {nullptr, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctfValue != nullptr ? c.ctfValue : "none");
        hxItem* item = c.ctfValue != nullptr ? Item("item_armor_shard", {{"respawn_CTF", c.ctfValue}})
                                             : Item("item_armor_shard");
        ASSERT_NE(item, nullptr);
        EXPECT_FLOAT_EQ(item->RespawnDelay(), c.expected);
        delete item;
    }
    // Another game type reads its own key, and falls back to "respawn".
    gameLocal.serverInfo.Set("si_gameType", "DM");
    hxItem* item = Item("item_armor_shard", {{"respawn_CTF", "0"}});
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->RespawnDelay(), 1.0f);
    delete item;
}

TEST_F(ItemTest, ItemsThatNeverRespawnGoAfterFiveSecondsUnlessObjectiveOrCarried) {
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    struct Case {
        const char* what;
        const char* def;
        const char* key;
        const char* value;
        bool removed;
    };
    // A zero delay for the game type removes the item after the pickup just as "dropped" does. The
    // key "no_respawn" is different: the item stays in the map, hidden. An objective stays even
    // when it was dropped.
    const Case cases[] = {
        {"dropped", "item_armor_shard", "dropped", "1", true},
        {"no respawn in this game type", "item_armor_shard", "respawn_CTF", "0", true},
        {"no_respawn", "item_armor_shard", "no_respawn", "1", false},
        {"objective", "item_objective", "dropped", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* player = Player(0, hxVec3(500.0f, 0.0f, 1.0f));
        ASSERT_NE(player, nullptr);
        const hxEntityHandle handle(Item(c.def, {{"origin", "-500 0 0"}, {c.key, c.value}}));
        hxItem* item = static_cast<hxItem*>(handle.GetEntity());
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->Pickup(player));
        // One millisecond before the limit the item must exist but be hidden, in the cases that
        // end in removal as well as in the others.
        Advance(ITEM_REMOVE_DELAY_MS - 1);
        ASSERT_NE(handle.GetEntity(), nullptr);
        EXPECT_TRUE(item->IsConcealed());
        Advance(1);
        EXPECT_EQ(handle.GetEntity() == nullptr, c.removed);
        // For a removed item the handle gives null and the delete does nothing. The item pointer
        // would dangle here.
        delete handle.GetEntity();
        // The next case spawns a player into slot 0 again.
        delete player;
    }
}

// The first activation only opens the item and gives nothing, which is why the armor is still 0
// after it. The second activation by the same player is the one that picks it up and gives 5.
TEST_F(ItemTest, ATriggerFirstItemIgnoresTouchesUntilItsFirstActivation) {
    hxPlayer* player = Player(0, hxVec3(500.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    hxItem* item = Item("item_armor_shard", {{"origin", "-500 0 0"}, {"triggerFirst", "1"}});
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->canPickUp);
    // The touch carries no trace, so the handler has to cope with a null one.
    item->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), static_cast<const hxTrace*>(nullptr));
    EXPECT_EQ(player->inventory.armor, 0);
    item->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_TRUE(item->canPickUp);
    EXPECT_EQ(player->inventory.armor, 0);
    item->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(player));
    EXPECT_EQ(player->inventory.armor, 5);
    delete item;
}

TEST_F(ItemTest, AMissingOwnerEndsTheMap) {
    // The owner is looked up during the spawn, so a wrong name stops the spawn with an error
    // instead of leaving an item without its owner.
    EXPECT_THROW(Item("item_armor_shard", {{"owner", "nobody"}}), hxException);
    // This must be an ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("Item couldn't find owner 'nobody'"), std::string::npos);
}

// One item plays both ends: it writes its bit as the server, then reads the same bytes back as a
// client. The flags are switched between the halves and back again before the next round writes.
TEST_F(ItemTest, TheSnapshotCarriesOneVisibleBitAndAClientFollowsIt) {
    hxItem* item = Item("item_armor_shard", {{"origin", "-500 0 0"}});
    ASSERT_NE(item, nullptr);
    // The order 1, 0, 1 makes the client go through hiding and showing again, not just one of
    // them.
    for (int visible : {1, 0, 1}) {
        SCOPED_TRACE(visible);
        item->visibleState = visible;
        uint8_t deltaBytes[8] = {};
        uint8_t baseBytes[8] = {};
        hxBitMsg delta, newBase;
        delta.Init(deltaBytes, sizeof(deltaBytes));
        newBase.Init(baseBytes, sizeof(baseBytes));
        delta.BeginWriting();
        newBase.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &newBase, &delta, nullptr);
        item->PackSnapshot(writer);
        // With no old base, the new base still records the value, so its bit count shows how much
        // the item sends: a single bit.
        EXPECT_EQ(newBase.GetNumBitsWritten(), 1);

        gameLocal.isServer = false;
        gameLocal.isClient = true;
        uint8_t readBaseBytes[8] = {};
        hxBitMsg in, readBase;
        in.Init(deltaBytes, sizeof(deltaBytes));
        // The reader gets only as many bytes as were written, so reading more than the item packed
        // would run past the end.
        in.curSize = delta.curSize;
        in.BeginReading();
        readBase.Init(readBaseBytes, sizeof(readBaseBytes));
        readBase.BeginWriting();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, &readBase, nullptr, &in);
        item->UnpackSnapshot(reader);
        EXPECT_EQ(item->IsConcealed(), visible == 0);
        EXPECT_EQ(item->taken, visible == 0);
        // The client remembers the last bit it was sent, next to the state that follows from it.
        EXPECT_EQ(item->lastSnapshotBit, visible);
        gameLocal.isClient = false;
        gameLocal.isServer = true;
    }
    delete item;
}

// The event reports itself handled in each case, whatever the number. The sound tells whether the
// number was accepted: 40 is refused, while 3 is accepted although only slot 0 was spawned by this
// test.
TEST_F(ItemTest, TheClientPickupEventReadsItsEightBitsAndIgnoresNumbersOfNoClient) {
    hxPlayer* player = Player(0, hxVec3(500.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    hxItem* item = Item("item_armor_shard", {{"origin", "-500 0 0"}});
    ASSERT_NE(item, nullptr);
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    struct Case {
        const char* what;
        int bits;
        int number;
        bool heard;
    };
    const Case cases[] = {
        {"no payload", 0, 0, false},
        {"player 32 and up", 8, 40, false},
        {"another client", 8, 3, true},
        {"the local player", 8, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[4] = {};
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        // Without this write the message stays empty, which is the case of an event that lost its
        // payload.
        if (c.bits > 0) msg.WriteBits(c.number, c.bits);
        hxBitMsg in;
        in.Init(buffer, sizeof(buffer));
        in.curSize = msg.curSize;
        in.BeginReading();
        // Sounds from an earlier case would otherwise count for this one.
        playerDecls.sounds.clear();
        EXPECT_TRUE(item->HandleClientEvent(ITEM_EVENT_PICKUP, gameLocal.gameTime, in));
        // The eight bits must be used up even when the number is refused, so that whatever follows
        // in the message stays aligned. The empty message must count no bits at all.
        EXPECT_EQ(in.GetNumBitsRead(), c.bits);
        const bool heard = std::find(playerDecls.sounds.begin(), playerDecls.sounds.end(), "shard_taken") !=
                           playerDecls.sounds.end();
        EXPECT_EQ(heard, c.heard);
    }
    gameLocal.isClient = false;
    gameLocal.isServer = true;
    delete item;
}
