// Client debris: the bounce sound's spacing and speed, the growth from the start scale, the trail
// that follows until the body rests, the collision shape, the spawner of "def_" keys, the
// restore that puts the model back in the render world, and the fall onto a floor.
#include "baselib/geometry/TraceModel.h"
#include "baselib/map/MapFile.h"
#include "framework/files/File.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Clip.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/ClientFixture.h"
#include "tests/support/TestRenderModel.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/TestSkeleton.h"

namespace {

// Tests client debris in two settings. The first class needs no collision world: it sets the
// clock, velocity or resting state by hand, calls HandleImpact or FrameUpdate, and reads the sound
// starts, the scaled axis, the trail and the render records. The second builds a map, its
// collision models, a clip world and the client-physics entity, in that order, and then steps the
// clock and the debris frame by frame. Both work through global managers that are swapped in setup
// and put back in teardown, so entities have to be deleted before the managers they use. Positions
// that come out of joint or body transforms are compared per axis within 1e-4.
void ExpectNear(const hxVec3& a, const hxVec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

class ClientMoveableTest : public ClientFixture {
protected:
    wzClientMoveable* Debris(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Make<wzClientMoveable>("wzClientMoveable", pairs);
    }
};

TEST_F(ClientMoveableTest, BounceSoundsNeedSpeedAboveOneHundredAndTwoHundredMillisecondsBetween) {
    // startsAfter is the running total of starts for this debris, not the number that this one
    // impact adds.
    struct Impact {
        int time;
        float speed;
        int startsAfter;
    };
    // In the first row the hit at 1000 blocks sounds until 1200, so 1150 is silent and 1250 plays.
    // In the second the refused hit at 1000 must not begin that wait, or the one at 1001 would be
    // silent. In the third neither time nor a speed of 900 brings the sound back.
    const struct {
        const char* name;
        const char* once;
        std::vector<Impact> impacts;
    } cases[] = {
        {"150 ms apart plays once, 250 after the first plays again", "0",
         {{1000, 150.0f, 1}, {1150, 150.0f, 1}, {1250, 150.0f, 2}}},
        {"exactly 100 is not hard enough, 100.1 is", "0", {{1000, 100.0f, 0}, {1001, 100.1f, 1}}},
        {"bounce_sound_once plays only the first", "1", {{1000, 150.0f, 1}, {1300, 150.0f, 1}, {1600, 900.0f, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh debris, because the wait and the played-once state live in the
        // entity.
        wzClientMoveable* debris =
            Debris({{"clipmodel", "simpletri"}, {"snd_bounce", "clank"}, {"bounce_sound_once", c.once}});
        ASSERT_NE(debris->bounceSound, nullptr);
        for (const Impact& impact : c.impacts) {
            gameLocal.gameTime = impact.time;
            EXPECT_FALSE(debris->HandleImpact(hxTrace{}, hxVec3(0, 0, -impact.speed)));
            EXPECT_EQ(SoundStarts(debris), impact.startsAfter) << impact.time;
        }
        const hxRecordingSoundEmitter* emitter = EmitterOf(debris);
        if (emitter != nullptr) {
            EXPECT_EQ(emitter->channels.at(3), debris->bounceSound);
        }
        delete debris;
    }
    // Without "snd_bounce" nothing plays however hard the hit.
    wzClientMoveable* silent = Debris({{"clipmodel", "simpletri"}});
    gameLocal.gameTime = 5000;
    // Ten times the speed limit and long after any wait, so only the missing sound can keep it
    // silent.
    silent->HandleImpact(hxTrace{}, hxVec3(0, 0, 1000));
    EXPECT_EQ(SoundStarts(silent), 0);
}

TEST_F(ClientMoveableTest, AScaleOfZeroStartsAtOneThousandthAndGrowsLinearly) {
    gameLocal.gameTime = 1000;
    wzClientMoveable* debris = Debris({{"clipmodel", "simpletri"}, {"scale", "0"}, {"scale_reset_duration", "0.5"}});
    // Growth runs for 0.5 s from the spawn at 1000. Halfway, at 1250, the scale is 0.001 + 0.5 *
    // 0.999 = 0.5005; at 1500 it reaches 1 and stays there, as the step at 4000 shows.
    const struct {
        int time;
        float scale;
    } steps[] = {{1000, 0.001f}, {1250, 0.5005f}, {1500, 1.0f}, {4000, 1.0f}};
    for (const auto& step : steps) {
        gameLocal.gameTime = step.time;
        debris->FrameUpdate();
        // The scale is carried by the render axis, on its diagonal. The body is unturned here, so
        // the other entries stay zero.
        EXPECT_NEAR(debris->renderEntity.axis[0].x, step.scale, 1e-5f) << step.time;
        EXPECT_NEAR(debris->renderEntity.axis[2].z, step.scale, 1e-5f) << step.time;
        EXPECT_EQ(debris->renderEntity.axis[0].y, 0.0f);
    }
    // In the render world from the first frame, updated after.
    EXPECT_EQ(world.created, 1);
    // Four frames ran: the first created the record and the other three updated it.
    EXPECT_EQ(world.updated, 3);
}

TEST_F(ClientMoveableTest, TheTrailFadesInWithSpeedAndStopsForGoodOnceTheBodyRests) {
    // Effects come from the entity definitions' manager.
    declManager = &decls;
    // The record of played effects is shared between tests, so it is emptied here and again at the
    // end.
    wzClientEffect::Played().Clear();
    wzClientMoveable* debris = Debris({{"clipmodel", "simpletri"}, {"fx_trail", "spark"}});
    // The debris holds its trail by handle, so a trail that is gone or let go resolves to null.
    // The test keeps the plain pointer as well, to look at the trail after the debris has dropped
    // it.
    wzClientEntity* entity = gameLocal.ClientEntityFromHandle(debris->trailEffect);
    ASSERT_NE(entity, nullptr);
    ASSERT_TRUE(entity->IsType(wzClientEffect::Type));
    auto* trail = static_cast<wzClientEffect*>(entity);
    EXPECT_TRUE(trail->renderEffect.loop);

    // Strength is speed over 200, capped at 1: 100 gives 0.5, while 200 and 600 both give 1. The
    // last row shows that a standstill fades the trail out without ending it, as the handle must
    // still resolve before the body rests.
    const struct {
        float speed;
        float intensity;
    } speeds[] = {{100.0f, 0.5f}, {200.0f, 1.0f}, {600.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& s : speeds) {
        // The origin differs in every row, so a trail that stopped following would be caught.
        debris->worldOrigin = hxVec3(s.speed, 1, 2);
        debris->worldVelocity = hxVec3(0, s.speed, 0);
        debris->FrameUpdate();
        EXPECT_FLOAT_EQ(trail->renderEffect.attenuation, s.intensity) << s.speed;
        EXPECT_EQ(trail->worldOrigin, hxVec3(s.speed, 1, 2));
    }
    debris->rigidBody.SettleToRest();
    debris->FrameUpdate();
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(debris->trailEffect), nullptr);
    // Stopped without destroy: it finishes in place, and a push does not bring it back.
    ASSERT_EQ(gameLocal.ClientEntityFromHandle(gameLocal.ClientEntityHandle(trail)), trail);
    // Awake and at a speed of 300 the trail would be at full strength if it could return, so the
    // null handle shows that stopping is final.
    debris->rigidBody.WakeUp();
    debris->worldVelocity = hxVec3(0, 300, 0);
    debris->FrameUpdate();
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(debris->trailEffect), nullptr);
    // A trail that never reaches strength by speed is always at full strength.
    wzClientMoveable* still = Debris({{"clipmodel", "simpletri"}, {"fx_trail", "spark"}, {"trailAttenuateSpeed", "0"}});
    auto* stillTrail = static_cast<wzClientEffect*>(gameLocal.ClientEntityFromHandle(still->trailEffect));
    ASSERT_NE(stillTrail, nullptr);
    // The velocity was never set here. With the usual fade a speed of zero would give strength 0,
    // so the 1.0 comes from the zero "trailAttenuateSpeed", which must not end in a division by
    // zero.
    still->FrameUpdate();
    EXPECT_EQ(stillTrail->renderEffect.attenuation, 1.0f);
    wzClientEffect::Played().Clear();
}

TEST_F(ClientMoveableTest, SimpletriIsAFixedTriangleWhateverTheModelAndOtherShapesMustLoad) {
    // The "model" key names a different mesh, so the triangle found below cannot have been derived
    // from it.
    wzClientMoveable* debris = Debris({{"clipmodel", "simpletri"}, {"model", "models/gib.mesh"}, {"origin", "1 2 3"}});
    ASSERT_EQ(debris->rigidBody.ClipModelCount(), 1);
    const hxClipModel* clip = debris->rigidBody.ClipModelAt(0);
    EXPECT_EQ(clip->clipId, debris->entityNumber);
    const hxTraceModel* trm = clip->GetTraceModel();
    ASSERT_NE(trm, nullptr);
    ASSERT_EQ(trm->numVerts, 3);
    const hxVec3 corners[] = {hxVec3(-1, -1, 0), hxVec3(0, -1, 0), hxVec3(-1, 0, 0)};
    // Each corner is searched for among the vertices, so the test does not depend on their order
    // in the trace model.
    for (const hxVec3& corner : corners) {
        bool found = false;
        for (int i = 0; i < 3; i++) found = found || trm->verts[i] == corner;
        EXPECT_TRUE(found) << corner.x << " " << corner.y;
    }
    EXPECT_EQ(debris->rigidBody.OriginOf(0), hxVec3(1, 2, 3));
    EXPECT_EQ(debris->rigidBody.ContentsOf(), 0);
    // Debris starts awake. If it spawned at rest it would hang in the air instead of falling.
    EXPECT_FALSE(debris->rigidBody.IsResting());
    EXPECT_EQ(debris->PhysicsOf(), &debris->rigidBody);
    // Only the exact name is the triangle; the rest goes to the collision models, and one that
    // does not load is a map error.
    TestCommon().Clear();
    EXPECT_THROW(Debris({{"clipmodel", "SimpleTri"}}), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("cannot load collision model SimpleTri"), std::string::npos);
}

TEST_F(ClientMoveableTest, TheSpawnerPlacesDebrisAtItsJointOrFallsBackToThePhysicsOrigin) {
    decls.DefineEntity("gib", {{"clipmodel", "simpletri"}});
    // The head joint is 60 above the root, so on a body at x = 100 its debris belongs at (100, 0,
    // 60).
    const hxTestSkeleton skeleton({{"origin", -1, {0, 0, 0}}, {"head", 0, {0, 0, 60}}});
    hxAnimatedEntity* body =
        Spawn<hxAnimatedEntity>({{"name", "body"},
                                 {"origin", "100 0 0"},
                                 {"def_debris_head", "gib"},
                                 {"debris_head_joint", "head"},
                                 {"def_debris_leg", "gib"},
                                 {"debris_leg_joint", "knee"},
                                 {"def_other", "gib"}});
    // The skeleton must be in place before the spawner runs, since that is when the joint names
    // are looked up.
    skeleton.Bind(body->animator);

    hxList<wzClientMoveable*> list;
    // The prefix picks "def_debris_head" and "def_debris_leg" and passes over "def_other", hence
    // two. The joint key is the definition key without "def_" and with "_joint" added.
    wzClientMoveable::SpawnClientMoveables(body, "debris", &list);
    ASSERT_EQ(list.Num(), 2);
    ExpectNear(list[0]->worldOrigin, hxVec3(100, 0, 60));
    // The body is checked apart from the entity: if only the entity had been placed, the next
    // physics step would pull it back to wherever the body was.
    ExpectNear(list[0]->rigidBody.OriginOf(0), hxVec3(100, 0, 60));
    // "knee" is not in the skeleton, so this piece is still made, but at the body's own origin,
    // and a warning is given.
    ExpectNear(list[1]->worldOrigin, hxVec3(100, 0, 0));
    EXPECT_TRUE(Warned("debris_leg_joint refers to invalid joint 'knee' on entity 'body'\n"));

    // A definition that does not exist ends the walk.
    hxEntity* crate = Thing({{"name", "crate"}, {"def_bits1", "nothing"}, {"def_bits2", "gib"}});
    hxList<wzClientMoveable*> none;
    wzClientMoveable::SpawnClientMoveables(crate, "bits", &none);
    // "def_bits2" names a valid definition, yet the list stays empty: the walk stopped at the
    // first key instead of skipping it.
    EXPECT_EQ(none.Num(), 0);
    EXPECT_TRUE(Warned("def_bits1 refers to invalid entity def 'nothing' on entity 'crate'\n"));
    // The list is optional, and a null prefix spawns nothing; neither may crash or add to the
    // other list.
    wzClientMoveable::SpawnClientMoveables(crate, "bits", nullptr);
    wzClientMoveable::SpawnClientMoveables(crate, nullptr, &none);
    EXPECT_EQ(none.Num(), 0);
}

TEST_F(ClientMoveableTest, ARestoredMoveableIsInTheRenderWorldAgainAtFullScale) {
    gameLocal.gameTime = 1000;
    wzClientMoveable* debris = Debris({{"clipmodel", "simpletri"}, {"scale", "0.25"}, {"snd_bounce", "clank"},
                                       {"bounce_sound_once", "1"}, {"trailAttenuateSpeed", "50"}});
    debris->FrameUpdate();
    // Values that spawn would not give, so finding them in the restored entity proves that they
    // went through the save.
    debris->nextBounceTime = 1700;
    debris->bounceSoundPlayed = true;
    ASSERT_EQ(world.created, 1);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { debris->Save(&save); });

    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // Never spawned, so all it has comes from its constructor and from Restore.
    wzClientMoveable restored;
    restored.Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(world.created, 2);
    EXPECT_NE(restored.modelDefHandle, -1);
    // The original still holds its record, so the restored entity must have one of its own rather
    // than take over the saved handle.
    EXPECT_NE(restored.modelDefHandle, debris->modelDefHandle);
    EXPECT_EQ(restored.nextBounceTime, 1700);
    EXPECT_TRUE(restored.bounceSoundOnce);
    EXPECT_TRUE(restored.bounceSoundPlayed);
    EXPECT_EQ(restored.bounceSound, debris->bounceSound);
    EXPECT_EQ(restored.trailAttenuateSpeed, 50.0f);
    // At this same time the original was at a scale of 0.25; the growth is not resumed after a
    // restore.
    EXPECT_EQ(restored.scaleInterpolation.ValueAt(1000.0f), 1.0f);
    // The physics pointer has to lead to the body inside this object, not to that of the entity
    // that was saved.
    EXPECT_EQ(restored.PhysicsOf(), &restored.rigidBody);
}

// Debris over a real collision world: a drawn floor whose top is at z = 0 (debris clips only
// against opaque contents), a box model "debris_box" of 8 units each way kept apart from the
// world, and the client-physics entity the debris steps through, as a map start makes it.
class ClientMoveableFallTest : public ClientMoveableTest {
protected:
    void SetUp() override {
        ClientMoveableTest::SetUp();
        cmtest::DefineMaterials(materials);
        materials.Define(FLOOR, "{ diffusemap textures/stone_d }");
        // The map's materials must be the current declarations while it is parsed and loaded,
        // because the collision contents come from them. They are swapped for the render
        // declarations before any entity is spawned.
        declManager = &materials;
        savedCollision = collisionModelManager;
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        cmtest::MapText text;
        text.BeginEntity();
        text.Box(hxVec3(-1024, -1024, -64), hxVec3(1024, 1024, 0), FLOOR);
        text.EndEntity();
        text.BeginEntity("\"model\" \"debris_box\"\n");
        text.Box(hxVec3(-8, -8, -8), hxVec3(8, 8, 8), cmtest::SOLID);
        text.EndEntity();
        TestFileSystem().Put("maps/debris.map", text.Text());
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/debris"));
        // The proc file carries the checksum of the map's geometry, so it can be written only
        // after the parse, and it must exist before LoadMap.
        TestFileSystem().Put("maps/debris.proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        gameLocal.RemoveAllClipWorlds();
        gameLocal.AddClipWorld(0);
        declManager = &renderDecls;
        // Asks spawn for the reserved slot, in which the debris expects its physics entity; the
        // check after the spawn makes sure that it got it.
        gameLocal.spawnArgs.SetInt("spawn_entnum", RESERVED_ENTITY_NUM);
        auto* proxy = new wzClientPhysics;
        proxy->CallSpawn();
        ASSERT_EQ(gameLocal.entities[RESERVED_ENTITY_NUM], proxy);
        gameLocal.gravity.Set(0.0f, 0.0f, -800.0f);
        gameLocal.frameMsec = 16;
    }
    // Entities go first because their clip models are linked into the clip worlds. The worlds and
    // the trace model cache follow while the collision manager still exists, and only then is it
    // shut down and the saved one put back.
    void TearDown() override {
        while (wzClientEntity* entity = gameLocal.clientSpawnedEntities.First()) delete entity;
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        collisionModelManager = savedCollision;
        map.reset();
        ClientMoveableTest::TearDown();
    }
    // Game frames of 16 ms until the debris rests; the milliseconds it took, -1 if it never did.
    int FramesUntilRest(wzClientMoveable* debris, int maxMsec) {
        // Only whole frames are run: a limit of 3000 gives 187 of them, ending at 2992 ms.
        for (int t = 16; t <= maxMsec; t += 16) {
            // The old time has to be kept before the clock moves on, since the step's length is
            // the difference between the two.
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += 16;
            debris->FrameUpdate();
            if (debris->rigidBody.IsResting()) return t;
        }
        return -1;
    }

    static constexpr const char* FLOOR = "textures/stone";
    hxTestDeclManager materials;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelManager* savedCollision = nullptr;
};

TEST_F(ClientMoveableFallTest, DebrisDroppedOntoTheFloorFallsAndComesToRest) {
    gameLocal.gameTime = 1000;
    wzClientMoveable* debris = Debris({{"clipmodel", "debris_box"}, {"origin", "0 0 72"}});
    ASSERT_NE(debris, nullptr);
    ASSERT_EQ(debris->rigidBody.ClipModelCount(), 1);
    EXPECT_EQ(debris->rigidBody.ClipModelAt(0)->GetTraceModel()->bounds, hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    // Emptied so that the check for warnings at the end covers only the fall.
    TestCommon().Clear();

    // A few frames in it is falling, and its model follows its body.
    for (int i = 0; i < 5; i++) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        debris->FrameUpdate();
    }
    EXPECT_LT(debris->worldOrigin.z, 72.0f);
    EXPECT_LT(debris->worldVelocity.z, 0.0f);
    EXPECT_EQ(debris->renderEntity.origin, debris->worldOrigin);

    // The box's underside starts 64 above the floor. At a gravity of 800 that is a fall of about
    // 0.4 s, so most of the 3000 ms is left for bouncing and settling.
    const int took = FramesUntilRest(debris, 3000);
    EXPECT_GE(took, 0);
    // On the floor: the lowest corner of the box, however it came to lie, within the clip
    // epsilon and the contact probe's reach above it.
    const hxMat3& a = debris->rigidBody.AxisOf(0);
    // A turned box reaches below its centre by 8 times the sum of the axes' absolute z parts.
    // Lying flat that sum is 1, so a centre at z = 8 puts the lowest point at 0.
    const float lowest =
        debris->worldOrigin.z - 8.0f * (std::fabs(a[0].z) + std::fabs(a[1].z) + std::fabs(a[2].z));
    EXPECT_LE(lowest, 0.5f);
    EXPECT_GE(lowest, -0.01f);
    // The first warning is read only when the check fails, and then the list is not empty.
    EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
    // At rest it stays where it lies.
    const hxVec3 rested = debris->worldOrigin;
    for (int i = 0; i < 10; i++) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        debris->FrameUpdate();
    }
    // The comparison is exact: a resting body is not moved at all, so not even a tiny drift is
    // allowed.
    EXPECT_EQ(debris->worldOrigin, rested);
    EXPECT_TRUE(debris->rigidBody.IsResting());
}
