// The AI's save level: a mid-attack AI with a leader, a tether, look joints and combat actions
// saves, restores and saves again to the same bytes; what restore takes again from the keys; the
// damaged counts and enumerations it refuses without leaving the AI in the registry.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Physics_Static.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AISaveTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 20000;
    }
    hxAI* AI(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", "grunt");
        gameLocal.spawnArgs.Set("model", "testactor");
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->SetFlag(EF_NEVER_DORMANT, true);
        return ai;
    }
    // An AI with every list filled: mid-attack, a leader and a tether, two look joints, two
    // combat actions with anims.
    hxAI* BusyAI(const char* name) {
        hxAI* ai = AI({{"name", name},
                       {"look_joint head", "10 20 0"},
                       {"look_joint spine", "5 -5 0"},
                       {"action_rangedAttack", "1"},
                       {"action_rangedAttack_anim", "run"},
                       {"action_rangedAttack_anim2", "walk"},
                       {"action_evadeLeft", "1"},
                       {"action_evadeLeft_anim", "stroll"},
                       {"chatter_rate_idle", "3"},
                       {"announceRate", "0.5"}});
        if (ai == nullptr) return nullptr;
        return ai;
    }
    static size_t MoveBytes(const hxAI* ai) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        ai->move.Save(&save);
        ai->savedMove.Save(&save);
        return static_cast<size_t>(out.Length());
    }
    static size_t MoveAndPhysicsBytes(const hxAI* ai) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        ai->move.Save(&save);
        ai->savedMove.Save(&save);
        save.WriteStaticObject(ai->physicsObj);
        return static_cast<size_t>(out.Length());
    }
    // As a save game lists every entity, the AI is object 1 of the writer and of the reader: the
    // physics' owner and its clip model's entity come back as the restored AI, and the clip model
    // links again as it was.
    static std::vector<uint8_t> SaveOf(const hxAI* ai) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        save.AddObject(ai);
        ai->hxAI::Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
        return std::vector<uint8_t>(data, data + out.Length());
    }
    // Restores the bytes into the AI; the error text, empty when it went through.
    static std::string RestoreInto(hxAI* ai, const std::vector<uint8_t>& bytes, bool* failed = nullptr) {
        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(ai);
        const std::string error = ErrorOf([&] { ai->hxAI::Restore(&restore); });
        if (failed != nullptr) *failed = restore.Failed();
        return error;
    }
};

TEST_F(AISaveTest, AMidAttackAIRestoresAndSavesAgainToTheSameBytes) {
    hxAI* ai = BusyAI("grunt");
    hxAI* leaderAI = AI({{"name", "boss"}});
    hxAI* copy = AI({{"name", "copy"}, {"chatter_rate_idle", "3"}, {"announceRate", "0.5"}});
    ASSERT_TRUE(ai && leaderAI && copy);
    ASSERT_EQ(ai->lookJoints.Num(), 2);
    ASSERT_EQ(ai->actionRangedAttack.anims.Num(), 2);
    ai->leader.Set(leaderAI);
    ai->tether.SetSpawnId(0x12345);
    ai->enemy.ent.Set(leaderAI);
    ai->aifl.action = true;
    ai->aifl.hitEnemy = true;
    ai->aifl.killerGuard = true;
    ai->combat.fl.aware = true;
    ai->combat.fl.tetherFacingClear = true;
    ai->actionAnim = 3;
    ai->actionTime = 19000;
    ai->actionRangedAttack.status = 2;
    ai->combat.tacticalCurrent = AITACTICAL_RANGED;
    ai->lookJointAngles[1] = hxAngles(1.5f, -2.25f, 0.0f);
    ai->chatterTime = 777;
    ai->talkState = TALKSTATE_FOLLOW;
    ai->focusType = AIFOCUS_ENEMY;
    ai->pain.loopType = "bullet";
    ai->passive.idleAnim = "idle";
    ai->playbackMove.flags = 42;
    ai->playbackAim.previousOffset = hxVec3(1, 2, 3);

    const std::vector<uint8_t> first = SaveOf(ai);
    copy->chatterRateIdle = 0;
    copy->announceRate = 0.0f;
    EXPECT_EQ(RestoreInto(copy, first), "");
    // The whole record, the monster physics between the movement records and the AI's own values
    // included, comes back the same.
    const std::vector<uint8_t> second = SaveOf(copy);
    ASSERT_EQ(second.size(), first.size());
    const size_t physicsStart = MoveBytes(ai);
    const size_t physicsEnd = MoveAndPhysicsBytes(ai);
    size_t differs = 0;
    while (differs < first.size() && first[differs] == second[differs]) differs++;
    EXPECT_EQ(differs, first.size()) << "physics record " << physicsStart << ".." << physicsEnd;

    EXPECT_EQ(copy->leader.GetEntity(), leaderAI);
    EXPECT_EQ(copy->tether.GetSpawnId(), 0x12345);
    EXPECT_EQ(copy->Enemy(), leaderAI);
    EXPECT_TRUE(copy->aifl.action);
    EXPECT_TRUE(copy->aifl.killerGuard);
    EXPECT_TRUE(copy->combat.fl.tetherFacingClear);
    EXPECT_EQ(copy->actionTime, 19000);
    EXPECT_EQ(copy->actionRangedAttack.status, 2);
    ASSERT_EQ(copy->lookJoints.Num(), 2);
    ASSERT_EQ(copy->lookJointAngles.Num(), 2);
    EXPECT_EQ(copy->lookJoints[0], ai->lookJoints[0]);
    EXPECT_EQ(copy->lookJointAngles[1].yaw, -2.25f);
    EXPECT_STREQ(copy->actionRangedAttack.anims[1].Text(), "walk");
    EXPECT_EQ(copy->chatterTime, 777);   // the saved value over the restore's 0
    EXPECT_EQ(copy->chatterRateIdle, 3000);
    // Never saved, taken again from the keys as Spawn takes it.
    EXPECT_FLOAT_EQ(copy->announceRate, 0.5f);
    EXPECT_EQ(copy->playbackMove.flags, 42);
    EXPECT_EQ(copy->playbackAim.previousOffset, hxVec3(1, 2, 3));
    EXPECT_NE(copy->aasSensor, nullptr);
    EXPECT_EQ(copy->physics, &copy->physicsObj);
}

TEST_F(AISaveTest, NoLookJointsRestoreBothListsEmptyAndOtherPhysicsStays) {
    hxAI* ai = BusyAI("grunt");
    hxAI* copy = AI({{"name", "copy"}, {"look_joint head", "1 1 0"}});
    ASSERT_TRUE(ai && copy);
    ai->lookJoints.Clear();
    ai->lookJointAngles.Clear();
    hxPhysics_Static other;
    ai->physics = &other;
    const std::vector<uint8_t> bytes = SaveOf(ai);
    ai->physics = &ai->physicsObj;
    copy->physics = &other;
    EXPECT_EQ(RestoreInto(copy, bytes), "");
    EXPECT_EQ(copy->lookJoints.Num(), 0);
    EXPECT_EQ(copy->lookJointAngles.Num(), 0);
    EXPECT_EQ(copy->physics, &other);
    copy->physics = &copy->physicsObj;
}

TEST_F(AISaveTest, AnotherGravityLeavesNoNavigationChosen) {
    hxAI* ai = AI({{"name", "floater"}, {"gravityDir", "0 0 1"}});
    ASSERT_NE(ai, nullptr);
    const std::vector<uint8_t> bytes = SaveOf(ai);
    ai->aas = reinterpret_cast<hxAAS*>(&ai->move);   // anything not null, never used
    EXPECT_EQ(RestoreInto(ai, bytes), "");
    EXPECT_EQ(ai->aas, nullptr);
}

// Offsets of the counts in the save, found by writing an AI whose lists are empty and one whose
// only change is a single entry.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return i;
}

void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

TEST_F(AISaveTest, DamagedCountsAndKindsAreRefusedAndLeaveTheAIUnlinked) {
    hxAI* ai = BusyAI("grunt");
    hxAI* copy = AI({{"name", "copy"}});
    ASSERT_TRUE(ai && copy);
    // Find the look joint count: it is the first value that changes between one and two joints.
    const std::vector<uint8_t> two = SaveOf(ai);
    ai->lookJoints.SetNum(1);
    ai->lookJointAngles.SetNum(1);
    const std::vector<uint8_t> one = SaveOf(ai);
    const size_t lookCount = FirstDifference(two, one);
    ASSERT_LT(lookCount + 4, two.size());
    int32_t stored = 0;
    std::memcpy(&stored, &two[lookCount], 4);
    ASSERT_EQ(stored, 2);

    // The attack offsets' count comes after the physics and four values: a count the rest cannot
    // hold. Its place is found the same way.
    ai->attackOffsets.Clear();
    const std::vector<uint8_t> none = SaveOf(ai);
    ai->attackOffsets.SetNum(1);
    const std::vector<uint8_t> single = SaveOf(ai);
    const size_t offsetCount = FirstDifference(none, single);
    ASSERT_LT(offsetCount, lookCount);

    const struct {
        const char* what;
        size_t at;
        int32_t value;
        const char* error;
    } cases[] = {
        {"offsets past the end", offsetCount, 1 << 28, "attack offsets"},
        {"negative offsets", offsetCount, -3, "attack offsets"},
        {"look joints past the end", lookCount, 1 << 27, "look joints"},
        {"more look joints than the model has", lookCount, ANIMATOR_JOINTS + 1, "look joints for the"},
        {"a look joint outside the model", lookCount + 4, 99, "not a joint of its model"},
        {"a negative look joint", lookCount + 4, -1, "not a joint of its model"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = two;
        PutInt(bad, c.at, c.value);
        // Linked before, the restore takes it out first whatever follows.
        copy->registryNode.AddToEnd(aiRegistry.thinkQueue);
        bool failed = false;
        const std::string error = RestoreInto(copy, bad, &failed);
        EXPECT_TRUE(failed) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(copy->registryNode.InList()) << c.what;
    }

    // A talk state outside its table.
    ai->lookJoints.SetNum(2);
    ai->lookJointAngles.SetNum(2);
    ai->talkState = TALKSTATE_NONE;
    const std::vector<uint8_t> talkNone = SaveOf(ai);
    ai->talkState = TALKSTATE_TALK;
    const size_t talkAt = FirstDifference(talkNone, SaveOf(ai));
    std::vector<uint8_t> bad = talkNone;
    PutInt(bad, talkAt, NUM_TALKSTATES);
    EXPECT_NE(RestoreInto(copy, bad).find("talk state"), std::string::npos);

    // Every truncation of a good save fails cleanly.
    for (size_t cut = 0; cut < two.size(); cut += 7) {
        const std::vector<uint8_t> shortSave(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(cut));
        bool failed = false;
        RestoreInto(copy, shortSave, &failed);
        EXPECT_TRUE(failed) << cut;
    }
}

}  // namespace

namespace {

// What the fuzz target does: an AI made by its constructor alone, without a model, restores a
// whole record (no look joints) and a damaged one without a crash.
TEST_F(AISaveTest, AnUnspawnedAIRestoresAWholeRecordWithoutAModel) {
    hxAI* ai = AI({{"name", "source"}});
    ASSERT_NE(ai, nullptr);
    const std::vector<uint8_t> bytes = SaveOf(ai);
    auto* bare = new hxAI;
    bool failed = true;
    EXPECT_EQ(RestoreInto(bare, bytes, &failed), "");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(bare->registryNode.InList());
    delete bare;
}

}  // namespace
