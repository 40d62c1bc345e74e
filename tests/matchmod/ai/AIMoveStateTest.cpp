// The movement record: each flag's fixed byte and bit, the spawn keys' defaults, copying with a
// removed goal entity, the save layout, a round trip, and the restores refused as malformed.
#include "baselib/containers/Dict.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AIMoveState.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <cstring>
#include <iterator>

namespace {

// Offsets of the saved items the tests poke at: 3 flag bytes, then 32-bit items.
constexpr size_t OFS_MOVETYPE = 3;
// Each offset follows from the items before it: moveType takes bytes 3 to 6, so the command starts
// at 7 and the status at 11. A change to the save layout moves every offset after it.
constexpr size_t OFS_COMMAND = 7;
constexpr size_t OFS_STATUS = 11;
constexpr size_t OFS_FLYTILTJOINT = 143;
constexpr size_t OFS_DIRECTION_CURRENT = 195;
constexpr size_t OFS_DIRECTION_IDEAL = 199;
// The corner table's length is saved ahead of the table itself. The 48 corners take 12 bytes each,
// a position only, so 295 + 4 + 48 * 12 = 875 is where numCorners follows.
constexpr size_t OFS_CORNER_COUNT = 295;
constexpr size_t OFS_NUM_CORNERS = 875;
constexpr size_t RECORD_SIZE = 899;

// Builds the value from the lowest byte up, whatever the host's byte order: FF FF FF FF gives -1.
// The caller must make sure that four bytes exist from at.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return static_cast<int32_t>(u);
}

// The record's bytes just as Save writes them, which lets tests compare whole records or change
// one item.
std::vector<uint8_t> Saved(const hxAIMoveState& record) {
    return SavedRecord([&](hxSaveGame& save) { record.Save(&save); });
}

// Restores and copies run in a game: a refused restore raises the game's error, handles resolve.
class AIMoveStateGameTest : public EntityFixture {};

TEST(AIMoveFlags, EachFlagAloneSetsItsByteAndMask) {
    const struct {
        bool hxAIMoveFlags::*flag;
        int byte;
        uint8_t mask;
    } cases[] = {
        {&hxAIMoveFlags::done, 0, 0x01},          {&hxAIMoveFlags::moving, 0, 0x02},
        {&hxAIMoveFlags::running, 0, 0x08},       {&hxAIMoveFlags::blocked, 0, 0x10},
        {&hxAIMoveFlags::obstacleInPath, 0, 0x20}, {&hxAIMoveFlags::goalUnreachable, 0, 0x40},
        {&hxAIMoveFlags::onGround, 0, 0x80},      {&hxAIMoveFlags::flyTurning, 1, 0x01},
        {&hxAIMoveFlags::run, 1, 0x02},           {&hxAIMoveFlags::disabled, 1, 0x04},
        {&hxAIMoveFlags::ignoreObstacles, 1, 0x08}, {&hxAIMoveFlags::allowDirectional, 1, 0x10},
        {&hxAIMoveFlags::animMove, 1, 0x20},      {&hxAIMoveFlags::animMoveAlongPath, 1, 0x40},
        {&hxAIMoveFlags::suspended, 1, 0x80},     {&hxAIMoveFlags::allowPushMovables, 2, 0x01},
        {&hxAIMoveFlags::forceWalk, 2, 0x04},     {&hxAIMoveFlags::forceRun, 2, 0x08},
        {&hxAIMoveFlags::noTurn, 2, 0x10},        {&hxAIMoveFlags::animateZ, 2, 0x20},
        {&hxAIMoveFlags::noRangedInterrupt, 2, 0x40},
    };
    // A flag counted in numBits but without a row in the table fails here.
    EXPECT_EQ(hxAIMoveFlags::numBits, static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        hxAIMoveFlags flags;
        flags.*c.flag = true;
        // The bytes start as 0xAA so that a ToBytes which only sets bits, without clearing the
        // others, is caught.
        uint8_t bytes[hxAIMoveFlags::BYTES] = {0xAA, 0xAA, 0xAA};
        flags.ToBytes(bytes);
        // The flag's own byte must equal the mask exactly and the other two must be zero, so no
        // flag touches another's bit.
        for (int b = 0; b < hxAIMoveFlags::BYTES; b++) EXPECT_EQ(bytes[b], b == c.byte ? c.mask : 0) << c.byte << ":" << int(c.mask);
        hxAIMoveFlags back;
        back.FromBytes(bytes);
        uint8_t again[hxAIMoveFlags::BYTES];
        back.ToBytes(again);
        // Writing the restored flags again shows that FromBytes switched on no second flag.
        EXPECT_EQ(0, std::memcmp(bytes, again, sizeof(bytes)));
        EXPECT_TRUE(back.*c.flag);
    }
    // The bits no flag names are dropped on the way in.
    const uint8_t unnamed[hxAIMoveFlags::BYTES] = {0x04, 0x00, 0x82};
    hxAIMoveFlags none;
    none.FromBytes(unnamed);
    uint8_t out[hxAIMoveFlags::BYTES];
    none.ToBytes(out);
    // 0x04 in the first byte and 0x80 and 0x02 in the third belong to no flag, so nothing of them
    // may come out again.
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
}

TEST(AIMoveState, NoKeysGiveTheDefaults) {
    hxDict args;
    hxAIMoveState move;
    // Set beforehand to show that ReadSpawnArgs clears old flags instead of adding to them.
    move.fl.done = true;
    move.ReadSpawnArgs(args);
    uint8_t bytes[hxAIMoveFlags::BYTES];
    move.fl.ToBytes(bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0x20);   // fl.animMove alone
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(move.walkRange, 100.0f);
    EXPECT_EQ(move.followRange, hxVec2(70.0f, 250.0f));
    EXPECT_EQ(move.searchRange, hxVec2(0.0f, 1024.0f));
    EXPECT_EQ(move.turnRate, 360.0f);
    EXPECT_EQ(move.kickForce, 4096.0f);
    EXPECT_EQ(move.blockedRadius, -1.0f);
    EXPECT_EQ(move.blockedMoveTime, 750);
    EXPECT_EQ(move.blockedAttackTime, 750);
    EXPECT_EQ(move.fly_offset, 100);
    // 2.7 has no exact binary form, so this comparison allows rounding; the values above are whole
    // numbers and compare exactly.
    EXPECT_FLOAT_EQ(move.fly_bob_horz, 2.7f);
}

TEST(AIMoveState, FlagKeysSetAndClearTheirBits) {
    const struct {
        const char* key;
        const char* value;
        bool hxAIMoveFlags::*flag;
        bool expected;
    } cases[] = {
        {"noMove", "1", &hxAIMoveFlags::disabled, true},
        {"noMove", "0", &hxAIMoveFlags::disabled, false},
        {"directionalMovement", "1", &hxAIMoveFlags::allowDirectional, true},
        {"ignore_obstacles", "7", &hxAIMoveFlags::ignoreObstacles, true},
        {"af_push_moveables", "1", &hxAIMoveFlags::allowPushMovables, true},
        {"animate_z", "0", &hxAIMoveFlags::animateZ, false},
    };
    for (const auto& c : cases) {
        hxDict args;
        args.Set(c.key, c.value);
        hxAIMoveState move;
        // The flag starts opposite to the expected value, so a key that is ignored can't pass by
        // luck.
        move.fl.*c.flag = !c.expected;
        move.ReadSpawnArgs(args);
        EXPECT_EQ(move.fl.*c.flag, c.expected) << c.key << " " << c.value;
        // With no key of its own in these cases, animMove must come out set whichever other key is
        // given.
        EXPECT_TRUE(move.fl.animMove);
    }
}

TEST(AIMoveState, AnUnspawnedRecordSavesItsConstructionValues) {
    // ReadSpawnArgs is not called, so animMove is still off here, unlike the 0x20 that reading an
    // empty dictionary gives.
    const hxAIMoveState move;
    const std::vector<uint8_t> bytes = Saved(move);
    // Asserted first because IntAt doesn't check its offset against the size.
    ASSERT_EQ(bytes.size(), RECORD_SIZE);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
    EXPECT_EQ(IntAt(bytes, OFS_MOVETYPE), MOVETYPE_ANIM);
    EXPECT_EQ(IntAt(bytes, OFS_FLYTILTJOINT), -1);
    // The saved length is the table's full size even though no corner is in use.
    EXPECT_EQ(IntAt(bytes, OFS_CORNER_COUNT), hxAIMoveState::MAX_CORNERS);
}

TEST_F(AIMoveStateGameTest, RestoreReproducesEverySavedField) {
    hxAIMoveState move;
    move.fl.moving = true;
    move.fl.forceRun = true;
    move.fl.suspended = true;
    move.moveType = MOVETYPE_FLY;
    move.command = MOVE_PLAYBACK;
    move.status = MOVE_STATUS_DISABLED;
    move.moveDest = hxVec3(1, 2, 3);
    move.obstacle.SetSpawnId(0x12345);
    move.goalEntity.SetSpawnId(0x54321);
    move.yaw_ideal = -179.5f;
    move.animTurnAngle = 90.0f;
    move.flyTiltJoint = 7;
    move.fly_pitch = 4.25f;
    move.direction_current = MOVEDIR_RIGHT;
    move.direction_ideal = MOVEDIR_BACKWARD;
    move.followRange = hxVec2(11, 22);
    move.seekPos.pos = hxVec3(-5, 6, -7);
    // Any non-null address serves as a marker for the reach pointers. It points at no
    // reachability, so saving must not follow it.
    static const hxAASReachability* const fakeReach = reinterpret_cast<const hxAASReachability*>(&move);
    for (int i = 0; i < hxAIMoveState::MAX_CORNERS; i++) {
        move.corners[i].pos = hxVec3(float(i), float(-i), 0.5f * float(i));
        move.corners[i].reach = fakeReach;
    }
    move.seekPos.reach = fakeReach;
    // 48 fills the corner table and is the highest count that a restore accepts.
    move.numCorners = 48;
    move.cornersTime = 9000;
    move.addVelocity = hxVec3(0, 0, 250);
    const std::vector<uint8_t> bytes = Saved(move);

    hxAIMoveState back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& r) { back.Restore(&r); }));
    // Saving the restored record again compares every saved field at once, including those not
    // checked by name below.
    EXPECT_EQ(Saved(back), bytes);
    EXPECT_EQ(back.obstacle.GetSpawnId(), 0x12345);
    EXPECT_EQ(back.goalEntity.GetSpawnId(), 0x54321);
    EXPECT_TRUE(back.fl.suspended);
    // Reach pointers don't survive a save: the marker set above comes back as null, while the
    // corner positions return unchanged.
    EXPECT_EQ(back.seekPos.reach, nullptr);
    for (int i = 0; i < hxAIMoveState::MAX_CORNERS; i++) {
        EXPECT_EQ(back.corners[i].pos, move.corners[i].pos);
        EXPECT_EQ(back.corners[i].reach, nullptr);
    }
    // A record cut short is refused.
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4),
                                [&](hxRestoreGame& r) { hxAIMoveState m; m.Restore(&r); }));
}

TEST_F(AIMoveStateGameTest, RestoreRefusesValuesOutsideTheirTables) {
    // Each case changes one item of this acceptable record, so a refusal can only come from that
    // item.
    const std::vector<uint8_t> good = Saved(hxAIMoveState());
    const struct {
        size_t at;
        int32_t value;
        bool accepted;
    } cases[] = {
        {OFS_CORNER_COUNT, 47, false},      {OFS_CORNER_COUNT, 49, false},   {OFS_CORNER_COUNT, -1, false},
        {OFS_MOVETYPE, 6, true},            {OFS_MOVETYPE, 7, false},        {OFS_MOVETYPE, -1, false},
        {OFS_COMMAND, 15, true},            {OFS_COMMAND, 16, false},        {OFS_STATUS, 10, true},
        {OFS_STATUS, 11, false},            {OFS_DIRECTION_CURRENT, 3, true}, {OFS_DIRECTION_CURRENT, 4, false},
        {OFS_DIRECTION_IDEAL, -2, false},   {OFS_NUM_CORNERS, 48, true},     {OFS_NUM_CORNERS, 49, false},
    };
    // The cases sit on both sides of the limits: moveType 6 passes and 7 fails, command 15 passes
    // and 16 fails. The table length must be exactly 48, whereas numCorners may be 48 but not 49.
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutRecordInt(bytes, c.at, c.value);
        hxAIMoveState back;
        EXPECT_EQ(RestoredRecord(bytes, [&](hxRestoreGame& r) { back.Restore(&r); }), c.accepted)
            << "offset " << c.at << " value " << c.value;
    }
}

TEST_F(AIMoveStateGameTest, AHandleOfARemovedEntityCopiesAsZero) {
    hxStaticEntity* kept = Thing({{"name", "kept"}});
    hxStaticEntity* gone = Thing({{"name", "gone"}});
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    hxAIMoveState move;
    move.obstacle.Set(kept);
    move.goalEntity.Set(gone);
    move.corners[3].pos = hxVec3(3, 3, 3);
    // Deleted after the handle was set and before any copy, so the source still holds an id that
    // no longer resolves.
    delete gone;
    hxAIMoveState copy;
    // Assignment is tested here and copy construction below, as both must turn the dead handle
    // into 0. The live obstacle and the corner show that the rest is copied unchanged.
    copy = move;
    EXPECT_EQ(copy.goalEntity.GetSpawnId(), 0);
    EXPECT_EQ(copy.obstacle.GetEntity(), kept);
    EXPECT_EQ(copy.corners[3].pos, hxVec3(3, 3, 3));
    const hxAIMoveState constructed(move);
    EXPECT_EQ(constructed.goalEntity.GetSpawnId(), 0);
}

}  // namespace
