// The client-entity table, handles and the client-entity base: registration limits, spawn-number
// wrap, default physics, following a master (or one of its joints), and the client-physics entity.
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/Clip.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestRenderModel.h"

#include <cmath>
#include <vector>
#include "tests/support/TestSkeleton.h"

namespace {

// A concrete client entity, as the base's type record makes none.
class TestClientEntity : public wzClientEntity {
    HX_CLASS_PROTOTYPE(TestClientEntity)
};
HX_CLASS_DECLARATION(wzClientEntity, TestClientEntity)

void ExpectNear(const hxVec3& a, const hxVec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

class ClientEntityTest : public EntityFixture {
protected:
    // Constructed and spawned through the class chain, with the pairs as its spawn arguments.
    TestClientEntity* Client(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        auto* entity = new TestClientEntity;
        entity->CallSpawn();
        return entity;
    }
};

TEST_F(ClientEntityTest, TheBaseTypeRefusesToMakeOne) {
    EXPECT_THROW(wzClientEntity::Type.create(), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Cannot instanciate abstract class wzClientEntity.");
}

TEST_F(ClientEntityTest, SpawnRegistersWithItsArgumentsAndPlacesIt) {
    TestClientEntity* entity = Client({{"origin", "1 2 3"}, {"size", "16 16 32"}});
    ASSERT_EQ(entity->entityNumber, 0);
    EXPECT_EQ(gameLocal.clientEntities[0], entity);
    EXPECT_EQ(gameLocal.spawnArgs.Count(), 0);
    EXPECT_STREQ(entity->spawnArgs.GetString("size"), "16 16 32");
    EXPECT_EQ(entity->worldOrigin, hxVec3(1, 2, 3));
    ASSERT_EQ(entity->PhysicsOf(), &entity->defaultPhysicsObj);
    EXPECT_EQ(entity->physics->LocalBoundsOf(0), hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 32)));
    // It never blocks anything.
    EXPECT_EQ(entity->physics->ContentsOf(-1), 0);
    // Without any shape key there is no clip model, and it is still placed.
    TestClientEntity* bare = Client({{"origin", "0 0 9"}});
    EXPECT_EQ(bare->physics->ClipModelCount(), 0);
    EXPECT_EQ(bare->physics->OriginOf(0), hxVec3(0, 0, 9));
    delete bare;
    delete entity;
    EXPECT_EQ(gameLocal.clientEntities[0], nullptr);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
}

TEST_F(ClientEntityTest, The4097thEntityIsRefusedAndFreedSlotsAreReusedLowestFirst) {
    std::vector<TestClientEntity*> all;
    for (int i = 0; i < MAX_GENTITIES; i++) all.push_back(Client());
    EXPECT_EQ(all.back()->entityNumber, MAX_GENTITIES - 1);
    TestCommon().Clear();
    TestClientEntity* extra = Client();
    EXPECT_EQ(extra->entityNumber, -1);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "hxGameLocal::RegisterClientEntity: no free client entities");
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), MAX_GENTITIES);
    // Its removal event deletes it; the table is unchanged.
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), MAX_GENTITIES);
    for (int i = 0; i < MAX_GENTITIES; i++) EXPECT_EQ(gameLocal.clientEntities[i], all[size_t(i)]);

    // Slot 10 freed while the first free index is past it is the next one taken.
    delete all[20];
    delete all[10];
    TestClientEntity* again = Client();
    EXPECT_EQ(again->entityNumber, 10);
    TestClientEntity* next = Client();
    EXPECT_EQ(next->entityNumber, 20);
}

TEST_F(ClientEntityTest, HandlesCarryTheSpawnNumberAndWrapAfter0xfffff) {
    gameLocal.clientSpawnCount = MAX_SPAWN_ID;
    TestClientEntity* last = Client();
    const hxEntityHandle lastHandle = gameLocal.ClientEntityHandle(last);
    // 0xfffff << 12 sets the sign bit of the 32-bit handle.
    EXPECT_EQ(static_cast<uint32_t>(lastHandle.GetSpawnId()), 0xfffff000u);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(lastHandle), last);
    TestClientEntity* wrapped = Client();
    const hxEntityHandle wrappedHandle = gameLocal.ClientEntityHandle(wrapped);
    EXPECT_EQ(wrappedHandle.GetSpawnId(), (1 << GENTITYNUM_BITS) | 1);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(wrappedHandle), wrapped);

    // A slot taken again does not answer the old handle.
    delete last;
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(lastHandle), nullptr);
    TestClientEntity* reused = Client();
    EXPECT_EQ(reused->entityNumber, 0);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(lastHandle), nullptr);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(hxEntityHandle()), nullptr);
}

TEST_F(ClientEntityTest, ABoundEntityFollowsItsMasterAndKeepsItsPlaceWhenTheMasterGoes) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    TestClientEntity* entity = Client();
    entity->PlaceOrigin(hxVec3(0, 0, 16));
    entity->Bind(master, -1, false);
    EXPECT_EQ(entity->bindNode.Owner(), entity);
    EXPECT_EQ(master->clientEntities.First(), entity);
    ExpectNear(entity->worldOrigin, hxVec3(100, 0, 16));

    // Placing while bound changes the offset only; an axis is made relative to the master's.
    master->OrientToAngles(hxAngles(0, 90, 0));
    entity->FrameUpdate();
    ExpectNear(entity->worldOrigin, hxVec3(100, 0, 16));
    entity->PlaceOrigin(hxVec3(10, 0, 0));
    EXPECT_EQ(entity->bindOrigin, hxVec3(10, 0, 0));
    entity->FrameUpdate();
    ExpectNear(entity->worldOrigin, hxVec3(100, 10, 0));
    entity->PlaceAxis(master->renderEntity.axis);
    ExpectNear(entity->bindAxis[0], hxVec3(1, 0, 0));

    // A handle that stopped resolving (the master gone without taking it along, as a removed
    // master does with the client entities in its list): it stays where it was.
    entity->bindNode.Remove();
    delete master;
    entity->FrameUpdate();
    ExpectNear(entity->worldOrigin, hxVec3(100, 10, 0));
    EXPECT_EQ(entity->BindMasterEntity(), nullptr);
}

TEST_F(ClientEntityTest, AJointBindNeedsAnAnimatedMasterAndAJointItsModelHas) {
    hxEntity* plain = Thing({{"name", "plain"}, {"origin", "5 0 0"}});
    TestClientEntity* entity = Client();
    TestCommon().Clear();
    entity->Bind(plain, 3, false);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "wzClientEntity::Bind: entity 'plain' cannot support skeletal models.");
    EXPECT_EQ(entity->bindJoint, -1);
    ExpectNear(entity->worldOrigin, hxVec3(5, 0, 0));

    hxAnimatedEntity* puppet = Spawn<hxAnimatedEntity>({{"name", "puppet"}, {"origin", "0 0 50"}});
    ASSERT_NE(puppet, nullptr);
    const hxTestSkeleton skeleton({{"root", -1}, {"hand", 0, {0, 5, 0}}});
    skeleton.Bind(puppet->animator);
    TestClientEntity* held = Client();
    held->Bind(puppet, 1, false);
    ExpectNear(held->worldOrigin, hxVec3(0, 5, 50));

    // A snapshot's 9-bit joint the model lacks gives no frame: the last placement stays.
    for (int joint : {511, -5}) {
        held->bindJoint = joint;
        puppet->PlaceAt(hxVec3(0, 0, 80));
        held->FrameUpdate();
        ExpectNear(held->worldOrigin, hxVec3(0, 5, 50));
    }
    held->Unbind();
    delete held;
}

TEST_F(ClientEntityTest, TheClientPhysicsEntityLendsItsBindAndPose) {
    gameLocal.spawnArgs.SetInt("spawn_entnum", RESERVED_ENTITY_NUM);
    auto* proxy = new wzClientPhysics;
    proxy->CallSpawn();
    ASSERT_EQ(gameLocal.entities[RESERVED_ENTITY_NUM], proxy);
    hxEntity* master = Thing({{"name", "master"}});
    proxy->SetFlag(EF_BIND_ORIENTATED, true);
    proxy->BorrowBind(master, 2, false);
    EXPECT_EQ(proxy->AttachMaster(), master);
    EXPECT_EQ(proxy->bindJoint, 2);
    EXPECT_FALSE(proxy->HasFlag(EF_BIND_ORIENTATED));
    proxy->RestoreBind();
    EXPECT_TRUE(proxy->HasFlag(EF_BIND_ORIENTATED));

    proxy->physics->PlaceOrigin(hxVec3(1, 1, 1), -1);
    proxy->AdoptPose(hxVec3(7, 8, 9), hxMat3::IDENTITY);
    EXPECT_EQ(proxy->physics->OriginOf(0), hxVec3(7, 8, 9));
    proxy->RestorePose();
    EXPECT_EQ(proxy->physics->OriginOf(0), hxVec3(1, 1, 1));

    // Its impacts reach the client entity in the slot; an empty slot answers false.
    proxy->clientEntityNumber = 17;
    EXPECT_FALSE(proxy->HandleImpact(hxTrace{}, hxVec3(0, 0, 0)));

    // A step through it leaves a static client entity where it was.
    TestClientEntity* entity = Client({{"origin", "3 0 0"}});
    EXPECT_EQ(entity->defaultPhysicsObj.OwnerEntity(), proxy);
    entity->RunPhysics();
    EXPECT_EQ(entity->worldOrigin, hxVec3(3, 0, 0));
    EXPECT_EQ(proxy->physics, &proxy->defaultPhysicsObj);
    delete entity;
}

TEST_F(ClientEntityTest, BadBoundsAndSizesAreMapErrors) {
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> pairs;
        const char* error;
    } cases[] = {
        {{{"mins", "1 0 0"}, {"maxs", "0 1 1"}}, "Invalid bounds '1.00 0.00 0.00'-'0.00 1.00 1.00' on client entity '0'"},
        {{{"size", "-1 8 8"}}, "Invalid size '-1.00 8.00 8.00' on client entity '0'"},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        EXPECT_THROW(Client(c.pairs), hxException);
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_EQ(TestCommon().errors.back(), c.error);
        while (wzClientEntity* entity = gameLocal.clientSpawnedEntities.First()) delete entity;
    }
}

TEST_F(ClientEntityTest, ACylinderOfTwoSidesGetsThree) {
    TestClientEntity* entity = Client({{"size", "16 16 32"}, {"cylinder", "2"}});
    const hxClipModel* clip = entity->physics->ClipModelAt(0);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetTraceModel(), nullptr);
    // A prism of three sides: a triangle at the bottom and at the top.
    EXPECT_EQ(clip->GetTraceModel()->numVerts, 6);
}

TEST_F(ClientEntityTest, SoundsNeedTheirKeyAndPlayNothingWhileReRunningAFrame) {
    TestClientEntity* entity = Client({{"snd_hum", "hum"}});
    int length = 7;
    TestCommon().Clear();
    EXPECT_FALSE(entity->StartSound("snd_missing", 0, 0, false, &length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_FALSE(entity->StartSound("hum", 0, 0, false, nullptr));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "Non precached sound 'hum'");
    gameLocal.newFrame = false;
    EXPECT_TRUE(entity->StartSound("snd_hum", 0, 0, false, nullptr));
    EXPECT_EQ(entity->refSound.emitterHandle, -1);
    EXPECT_FALSE(entity->StartSoundShader(nullptr, 0, 0));
}

TEST_F(ClientEntityTest, ABoundEntityRestoresItsOffsetsAndJointButNotItsOrientation) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    TestClientEntity* entity = Client();
    entity->PlaceOrigin(hxVec3(0, 0, 16));
    entity->Bind(master, -1, true);
    entity->bindJoint = 4;
    entity->refSound.parms.volume = 0.5f;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { entity->Save(&save); });

    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    TestClientEntity restored;
    restored.Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(restored.entityNumber, entity->entityNumber);
    EXPECT_EQ(restored.bindOrigin, hxVec3(0, 0, 16));
    EXPECT_EQ(restored.bindJoint, 4);
    EXPECT_EQ(restored.BindMasterEntity(), master);
    EXPECT_FALSE(restored.bindOrientated);
    EXPECT_EQ(restored.refSound.parms.volume, 0.5f);
    EXPECT_EQ(master->clientEntities.Num(), 2);
    restored.Unbind();
    restored.entityNumber = -1;
}
