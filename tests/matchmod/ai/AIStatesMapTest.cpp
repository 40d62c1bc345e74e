// The AI states map's characters in a single-player game: the medic and the test-character AIs
// spawned from the keys of the generated map and of the default data's definitions, on the test
// character's skeleton with its clips. The medic's patients and treatment, and a busy AI's save.
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AIMedic.h"
#include "tests/matchmod/ai/MedicFixture.h"
#include "tests/matchmod/TestMaps.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const CLIPS[] = {"idle", "walk", "run", "fire", "pain1", "pain2", "death"};
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 76));

// The joints of an md5mesh's "joints { ... }" block: name, parent and model-space origin.
std::vector<hxTestSkeleton::Joint> MeshJoints(const std::string& mesh) {
    std::vector<hxTestSkeleton::Joint> joints;
    const size_t begin = mesh.find("joints {");
    const size_t end = mesh.find('}', begin);
    std::istringstream lines(mesh.substr(begin, end - begin));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const size_t open = line.find('"');
        const size_t close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        hxTestSkeleton::Joint joint;
        joint.name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string paren;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        rest >> joint.parent >> paren >> x >> y >> z;
        joint.origin = hxVec3(x, y, z);
        joints.push_back(joint);
    }
    return joints;
}

hxVec3 OriginKey(const TestMapPairs& pairs) {
    for (const auto& [key, value] : pairs) {
        if (key != "origin") continue;
        std::istringstream in(value);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        in >> x >> y >> z;
        return hxVec3(x, y, z);
    }
    return hxVec3(0.0f, 0.0f, 0.0f);
}

class AIStatesMapTest : public MedicFixture {
protected:
    void SetUp() override {
        MedicFixture::SetUp();
        gameLocal.isMultiplayer = false;
        mapText = StagedPakText("maps/aistates.map");
        defText = StagedPakText("def/npcs.def") + StagedPakText("def/testchar.def");
        skeleton->Add("md5/testchar/testchar", MeshJoints(StagedPakText("models/md5/testchar/testchar.md5mesh")));
        // The medic's body: the creature's mesh on the test character's skeleton.
        skeleton->Add("monsters/creature", MeshJoints(StagedPakText("models/monsters/creature.md5mesh")));
        for (const char* clip : CLIPS) {
            const std::string path = std::string("models/md5/testchar/") + clip + ".md5anim";
            TestFileSystem().Put(path, StagedPakText(path));
        }
        skeleton->decls.DefineModel("npc_medic", DeclBody(defText, "model npc_medic"));
        for (const char* def : {"npc_medic", "npc_medic_kit", "monster_testchar"}) {
            decls.DefineEntity(def, QuotedPairs(DeclBody(defText, std::string("entityDef ") + def)));
        }
    }
    // The map entity of that name over its definition's keys, with the extra keys last.
    template <typename T>
    T* FromMap(const char* name, const char* def, const TestMapPairs& extra = {}) {
        const TestMapPairs placed = MapEntityPairs(mapText, name);
        EXPECT_FALSE(placed.empty()) << name;
        for (const TestMapPairs& pairs : {QuotedPairs(DeclBody(defText, std::string("entityDef ") + def)), placed, extra}) {
            for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
        }
        T* entity = Spawn<T>();
        EXPECT_NE(entity, nullptr) << name << ": " << TestCommon().LastErrorText();
        if (entity == nullptr) return nullptr;
        entity->physics->AssignClipBox(BOX, 1.0f);
        entity->physics->PlaceOrigin(OriginKey(placed));
        entity->SetFlag(EF_NEVER_DORMANT, true);
        return entity;
    }
    wzAIMedic* Medic(const TestMapPairs& extra = {}) {
        wzAIMedic* medic = FromMap<wzAIMedic>("medic_1", "npc_medic", extra);
        if (medic == nullptr) return nullptr;
        medic->animChannels.torso.disabled = false;
        medic->enemy.changeTime = -100000;   // no enemy change lately
        return medic;
    }
    // The local player at the map's spawn spot, or that far along x from the medic.
    hxPlayer* Player(int health, const hxEntity* medic = nullptr, float along = 0.0f) {
        const hxVec3 at = medic != nullptr ? medic->physics->OriginOf() + hxVec3(along, 0.0f, 0.0f)
                                           : OriginKey(MapEntityPairs(mapText, "spawn_1"));
        return Patient(health, at);
    }
    // Runs the treatment a frame at a time from the approach to its end; the player's rises during
    // stage 3 and the frames it lasted.
    struct Treatment {
        int rises = 0;
        int frames = 0;
        int result = SRESULT_WAIT;
    };
    Treatment Treat(wzAIMedic* medic, int32_t* value) {
        Treatment t;
        int stage = 0;
        for (int frame = 0; frame < 2000; frame++) {
            medic->move.fl.done = true;
            hxStateParms parms;
            parms.stage = stage;
            parms.time = gameLocal.gameTime;
            const int before = *value;
            t.result = medic->State_Medic(parms);
            if (stage == 3 && t.result == SRESULT_WAIT) {
                t.rises += *value - before;
                t.frames++;
            }
            if (t.result == SRESULT_DONE || t.result == SRESULT_ERROR) break;
            if (t.result != SRESULT_WAIT) stage = t.result - SRESULT_STAGE(0);
            gameLocal.gameTime += gameLocal.frameMsec;
        }
        return t;
    }

    std::string mapText;
    std::string defText;
};

TEST_F(AIStatesMapTest, TheMedicTakesAt35UnaskedAnd36OnlyAfterTalking) {
    wzAIMedic* medic = Medic();
    hxPlayer* player = Player(36);
    ASSERT_TRUE(medic && player);
    ASSERT_EQ(medic->spawnArgs.GetString("anim_preHeal"), std::string("kneel"));
    // The automatic check, once a second: 36 is not taken unasked.
    gameLocal.gameTime += 1001;
    ASSERT_TRUE(medic->CanSeekPatient());
    EXPECT_FALSE(medic->TryTakePatient(player));
    player->health = 35;
    EXPECT_TRUE(medic->TryTakePatient(player));
    EXPECT_EQ(medic->Patient(), player);
    medic->DropPatient();

    player->health = 36;
    medic->SetLeaderAndSpeak(player);
    EXPECT_EQ(medic->Patient(), player);
    EXPECT_TRUE(medic->stateThread.CurrentStateIs("State_Medic"));
}

TEST_F(AIStatesMapTest, APlayerAtTheRangeIsNotTaken) {
    wzAIMedic* medic = Medic();
    ASSERT_NE(medic, nullptr);
    EXPECT_FLOAT_EQ(medic->patientRange, 640.0f);
    // The fast root reads 640 as 639.0: 641 is the first whole unit it puts at the range.
    const struct {
        float along;
        bool taken;
    } cases[] = {{641.0f, false}, {700.0f, false}, {600.0f, true}};
    for (const auto& c : cases) {
        hxPlayer* player = Player(20, medic, c.along);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(medic->TryTakePatient(player), c.taken) << c.along;
        medic->DropPatient();
        delete player;
    }
}

TEST_F(AIStatesMapTest, TheTreatmentRaisesHealthOnAboutHalfItsFramesThenHealsUpTo200) {
    wzAIMedic* medic = Medic();
    hxPlayer* player = Player(10, medic, 40.0f);
    ASSERT_TRUE(medic && player);
    ASSERT_TRUE(medic->TryTakePatient(player));
    const Treatment t = Treat(medic, &player->health);
    EXPECT_EQ(t.result, SRESULT_DONE);
    // The treatment clip is the idle's 33 frames at 24 a second, less the blend: about 75 frames.
    ASSERT_GT(t.frames, 40);
    EXPECT_NEAR(t.rises, t.frames / 2, t.frames / 4 + 2);
    EXPECT_EQ(player->health, 100);   // min(100, health + 200)
    EXPECT_EQ(medic->Patient(), nullptr);
}

TEST_F(AIStatesMapTest, TheTechMedicTreatsArmor) {
    wzAIMedic* medic = Medic({{"tech", "1"}});
    hxPlayer* player = Player(80, medic, 40.0f);
    ASSERT_TRUE(medic && player);
    player->inventory.armor = 10;
    ASSERT_TRUE(medic->TryTakePatient(player));
    const Treatment t = Treat(medic, &player->inventory.armor);
    EXPECT_EQ(t.result, SRESULT_DONE);
    EXPECT_GT(t.rises, 0);
    EXPECT_EQ(player->inventory.armor, 125);
    EXPECT_EQ(player->health, 80);
}

TEST_F(AIStatesMapTest, AMidAttackAISavesRestoresAndSavesAgainToTheSameBytes) {
    // The test character's own declaration holds a frame command of every kind, more than this
    // fixture serves: the AIs stand on the medic's declaration of the same skeleton and clips.
    const TestMapPairs lookJoints = {{"model", "npc_medic"}, {"look_joint Head", "10 20 0"}, {"look_joint Spine1", "5 -5 0"}};
    hxAI* ai = FromMap<hxAI>("monster_1", "monster_testchar", lookJoints);
    hxAI* leader = FromMap<hxAI>("monster_2", "monster_testchar", {{"model", "npc_medic"}});
    TestMapPairs copyKeys = lookJoints;
    copyKeys.emplace_back("name", "monster_1_restored");
    hxAI* copy = FromMap<hxAI>("monster_1", "monster_testchar", copyKeys);
    ASSERT_TRUE(ai && leader && copy);
    ASSERT_EQ(ai->lookJoints.Num(), 2);
    ASSERT_GT(ai->actionRangedAttack.anims.Num(), 0);
    ASSERT_GT(ai->actionEvadeLeft.anims.Num(), 0);
    ai->leader.Set(leader);
    ai->tether.SetSpawnId(0x4321);
    ai->enemy.ent.Set(leader);
    // Mid-attack: its ranged action's anim plays on the torso.
    ai->aifl.action = true;
    ai->actionAnim = ai->animator.FindAnim("fire");
    ai->actionTime = gameLocal.gameTime - 100;
    ai->actionRangedAttack.status = 1;
    ai->PlayChannelAnim(ANIMCHANNEL_TORSO, "fire", 4);
    ai->lookJointAngles[1] = hxAngles(1.5f, -2.25f, 0.0f);

    auto saveOf = [](const hxAI* from) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        save.AddObject(from);   // as a save game lists every entity
        from->hxAI::Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
        return std::vector<uint8_t>(data, data + out.Length());
    };
    const std::vector<uint8_t> first = saveOf(ai);
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(first.data()), static_cast<int>(first.size()));
    hxRestoreGame restore(&in);
    restore.AddObject(copy);
    EXPECT_EQ(ErrorOf([&] { copy->hxAI::Restore(&restore); }), "");
    EXPECT_FALSE(restore.Failed());
    const std::vector<uint8_t> second = saveOf(copy);
    ASSERT_EQ(second.size(), first.size());
    size_t differs = 0;
    while (differs < first.size() && first[differs] == second[differs]) differs++;
    EXPECT_EQ(differs, first.size());
    EXPECT_EQ(copy->leader.GetEntity(), leader);
    EXPECT_EQ(copy->tether.GetSpawnId(), 0x4321);
    EXPECT_TRUE(copy->aifl.action);
    EXPECT_EQ(copy->actionAnim, ai->actionAnim);
    EXPECT_EQ(copy->lookJointAngles[1].yaw, -2.25f);
}

}  // namespace
