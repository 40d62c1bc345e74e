// The security camera: its sweep keys, the yaw over a sweep, its pause and its way back, a sweep
// of no time, the view cone's reach, notarget, the PVS slots over many thinks, and restored
// values that must stay in range.
#include "collision/CollisionModel.h"
#include "framework/files/File.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/SecurityCamera.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <cmath>
#include <vector>

namespace {

// Collision answers for a map whose one inline brush model "*1" is a 16-unit box; traces cross
// empty space.
class BoxModelCollision final : public hxCollisionModelManager {
public:
    void Init() override {}
    void Shutdown() override {}
    void LoadMap(const hxMapFile*, bool) override {}
    void FreeMap(const char*) override {}
    hxCollisionModelHandle LoadModel(const char*, const char*) override { return nullptr; }
    hxCollisionModelHandle LoadModel(hxRenderModel*, const char*) override { return nullptr; }
    void PreCacheModel(const char*, const char*) override {}
    void ReleaseModel(hxCollisionModelHandle) override {}
    void PurgeModels() override {}
    hxCollisionModelHandle ModelFromTraceModel(const char*, const char*, const hxTraceModel&, const hxMaterial*) override {
        return nullptr;
    }
    bool TrmFromModel(const char*, const char* modelName, hxTraceModel& trm) override {
        if (hxStr::Compare(modelName, "*1") != 0) return false;
        trm.SetupBox(16.0f);
        return true;
    }
    int CompoundTrmFromModel(const char*, const char*, hxTraceModel*, int) override { return 0; }
    void Translation(hxTrace* results, const hxVec3&, const hxVec3& end, const hxTraceModel*, const hxMat3&, int,
                     hxCollisionModelHandle, const hxVec3&, const hxMat3&) override {
        *results = hxTrace{};
        results->fraction = 1.0f;
        results->endPosition = end;
    }
    void TraceRotation(hxTrace* results, const hxVec3& start, const hxRotation&, const hxTraceModel*, const hxMat3&,
                       int, hxCollisionModelHandle, const hxVec3&, const hxMat3&) override {
        *results = hxTrace{};
        results->fraction = 1.0f;
        results->endPosition = start;
    }
    int ContentsInVolume(const hxVec3&, const hxTraceModel*, const hxMat3&, int, hxCollisionModelHandle,
                         const hxVec3&, const hxMat3&) override {
        return 0;
    }
    int ContactsInVolume(hxContactInfo*, int, const hxVec3&, const hxVec3&, float, const hxTraceModel*, const hxMat3&,
                         int, hxCollisionModelHandle, const hxVec3&, const hxMat3&) override {
        return 0;
    }
    void DebugOutput(const hxVec3&, const hxMat3&) override {}
    void DrawModel(hxCollisionModelHandle, const hxVec3&, const hxMat3&, const hxVec3&, const hxMat3&, float) override {}
    void ListModels() override {}
    void ModelInfo(int) override {}
    void WriteMemoryReport(hxMemInfo*) override {}
    bool IsLoaded() const override { return true; }
    bool WriteCollisionModelForMapEntity(const hxMapEntity*, const char*, bool) override { return false; }
};

class SecurityCameraTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        saved = collisionModelManager;
        collisionModelManager = &boxes;
        gameLocal.gamePVS.Init(nullptr);
        gameLocal.frameMsec = 16;
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        collisionModelManager = saved;
        EntityFixture::TearDown();
    }
    hxSecurityCamera* Camera(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        gameLocal.spawnArgs.Set("model", "*1");
        return Spawn<hxSecurityCamera>(pairs);
    }
    hxPlayer* PlayerAt(const hxVec3& origin) {
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        hxPlayer* player = Spawn<hxPlayer>();
        gameLocal.numClients = 1;
        player->PlaceAt(origin);
        return player;
    }
    static float Yaw(const hxSecurityCamera* camera) { return camera->physics->AxisOf(0).ToAngles().yaw; }
    // Game frames with the camera's think and its events.
    static void Think(hxSecurityCamera* camera, int frames) {
        for (int i = 0; i < frames; i++) {
            gameLocal.gameTime += gameLocal.frameMsec;
            hxEvent::ServiceEvents();
            camera->FrameUpdate();
        }
    }

    BoxModelCollision boxes;

private:
    hxCollisionModelManager* saved = nullptr;
};

TEST_F(SecurityCameraTest, SweepKeysAreReadAsWholeDegreesWithTheirDirection) {
    struct Case {
        const char* sweepAngle;
        const char* modelAxis;
        float angle;
        bool positive;
        int axis;
    } cases[] = {
        {"-90", "1", 90.0f, true, 1}, {"12.9", "2", 12.0f, false, 2}, {"45.7", "3", 45.0f, false, 0},
        {"-30.5", "-1", 30.0f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweepAngle);
        hxSecurityCamera* camera = Camera({{"sweepAngle", c.sweepAngle}, {"modelAxis", c.modelAxis}});
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->sweepAngle, c.angle);
        EXPECT_EQ(camera->turnPositive, c.positive);
        EXPECT_EQ(camera->modelAxis, c.axis);
        EXPECT_EQ(camera->alertState, int(hxSecurityCamera::CAMERA_SCANNING));
        delete camera;
    }
    EXPECT_EQ(Spawn<hxSecurityCamera>({{"name", "nomodel"}, {"model", "*7"}}), nullptr);
    EXPECT_EQ(TestCommon().errors.back(), "hxSecurityCamera 'nomodel': cannot load collision model *7");
}

TEST_F(SecurityCameraTest, TheYawSweepsOutPausesAndComesBack) {
    hxSecurityCamera* camera =
        Camera({{"name", "cam"}, {"sweepAngle", "90"}, {"sweepSpeed", "1"}, {"sweepWait", "0.5"}, {"angle", "30"}});
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(Yaw(camera), 30.0f, 1e-3f);
    Think(camera, 31);   // 496 ms: halfway
    EXPECT_NEAR(Yaw(camera), 30.0f - 44.6f, 1.0f);
    Think(camera, 32);   // 1008 ms: the pause came at 1000
    EXPECT_NEAR(Yaw(camera), -60.0f, 1.5f);
    EXPECT_FALSE(camera->isSweeping);
    Think(camera, 31);   // the pause holds the yaw until 1500
    EXPECT_NEAR(Yaw(camera), -60.0f, 1.5f);
    Think(camera, 94);   // back by 2500
    EXPECT_NEAR(Yaw(camera), 30.0f, 2.0f);
    EXPECT_TRUE(camera->turnPositive);
}

TEST_F(SecurityCameraTest, ASweepOfNoTimeIsAlreadyDone) {
    hxSecurityCamera* camera = Camera({{"name", "cam"}, {"sweepAngle", "40"}, {"sweepSpeed", "0"}});
    ASSERT_NE(camera, nullptr);
    // The think before the pause event: the sweep's time is over, so the whole angle is turned.
    camera->FrameUpdate();
    EXPECT_TRUE(std::isfinite(Yaw(camera)));
    EXPECT_NEAR(Yaw(camera), -40.0f, 1e-3f);
    Think(camera, 3);
    EXPECT_TRUE(std::isfinite(Yaw(camera)));
}

TEST_F(SecurityCameraTest, PlayersAreSeenWithinReachAndNeverWithNotarget) {
    struct Case {
        const char* what;
        hxVec3 at;
        bool notarget;
        bool seen;
    } cases[] = {
        {"in front", hxVec3(150, 0, 0), false, true},
        {"exactly at the reach", hxVec3(200, 0, 0), false, true},
        {"past the reach", hxVec3(200.5f, 0, 0), false, false},
        {"behind", hxVec3(-100, 0, 0), false, false},
        {"outside the cone", hxVec3(50, 80, 0), false, false},
        {"notarget", hxVec3(100, 0, 0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxSecurityCamera* camera = Camera({{"name", "cam"}, {"scanDist", "200"}, {"scanFov", "90"}});
        hxPlayer* player = PlayerAt(c.at);
        ASSERT_TRUE(camera != nullptr && player != nullptr);
        player->SetFlag(EF_NOTARGET, c.notarget);
        EXPECT_EQ(camera->SeesPlayer(), c.seen);
        delete player;
        delete camera;
    }
}

TEST_F(SecurityCameraTest, ManyThinksLeaveEveryPvsSlotFree) {
    hxSecurityCamera* camera = Camera({{"name", "cam"}});
    PlayerAt(hxVec3(-500, 0, 0));   // never seen: the path that used to keep its slot
    Think(camera, 200);
    std::vector<hxPVSHandle> handles;
    for (int i = 0; i < hxPVS::MAX_CURRENT_PVS; i++) {
        ASSERT_NO_THROW(handles.push_back(gameLocal.gamePVS.AllocCurrentPVS(0, PVS_DEFAULT))) << i;
    }
    for (hxPVSHandle h : handles) gameLocal.gamePVS.FreeCurrentPVS(h);
}

TEST_F(SecurityCameraTest, ARestoredModelAxisOutsideTheRowsIsTheFirst) {
    hxSecurityCamera* camera = Camera({{"name", "cam"}, {"modelAxis", "2"}});
    ASSERT_NE(camera, nullptr);
    struct Case {
        int axis;
        int restored;
    } cases[] = {{2, 2}, {3, 0}, {-4, 0}, {1000000, 0}};
    for (const Case& c : cases) {
        camera->modelAxis = c.axis;
        camera->debrisShape.numVerts = c.axis == 3 ? 999 : camera->debrisShape.numVerts;
        hxFile_Memory out;
        std::vector<char> bytes;
        {
            hxSaveGame save(&out);
            camera->Save(&save);
            bytes.assign(out.GetDataPtr(), out.GetDataPtr() + out.Length());
        }
        hxFile_Memory in("save");
        in.SetData(bytes.data(), int(bytes.size()));
        hxRestoreGame restore(&in);
        camera->modelAxis = 77;
        camera->Restore(&restore);
        EXPECT_EQ(camera->modelAxis, c.restored) << c.axis;
        if (c.axis == 3) {
            EXPECT_EQ(camera->debrisShape.numVerts, 0) << "a shape with counts past its arrays";
        }
        EXPECT_NO_FATAL_FAILURE((void)camera->ViewDirection());
    }
}

}  // namespace
