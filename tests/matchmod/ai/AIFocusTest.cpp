// The AI's focus over the tactical features around it: an alert AI on the move glances along the
// feature it passes, one walking to its cover looks along the cover, and where that glance stands
// among the other reasons to look somewhere.
#include "framework/files/File.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestServices.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr unsigned CRC = 5513;
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// Normal bytes: 127 is 0, 254 is 1, 0 is -1.
hxAASFeature Feature(int x, int y, int nx, int ny) {
    hxAASFeature f;
    f.x = static_cast<int16_t>(x);
    f.y = static_cast<int16_t>(y);
    f.flags = static_cast<uint16_t>(FEATURE_LEFT | FEATURE_RIGHT);
    f.bytes[FEATURE_BYTE_NORMAL_X] = static_cast<uint8_t>(nx);
    f.bytes[FEATURE_BYTE_NORMAL_Y] = static_cast<uint8_t>(ny);
    f.bytes[FEATURE_BYTE_HEIGHT] = 64;
    return f;
}

class AIFocusTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 50000;
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        // Room A holds a corner facing +y beside the AI and, further on, a cover spot facing -x.
        const std::map<int, std::vector<hxAASFeature>> placed = {{1, {Feature(-290, 0, 127, 254), Feature(-200, 0, 0, 127)}}};
        TestFileSystem().Put("maps/mp/focus.aas48", AASCompileTextWithFeatures(AASArenaCells(), CRC, placed));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/focus.aas48", CRC));
        ASSERT_EQ(aas->AreaFile()->FeatureCount(), 2);
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    hxAASFeature* Corner() { return &aas->AreaFile()->FeatureAt(0); }
    hxAASFeature* CoverSpot() { return &aas->AreaFile()->FeatureAt(1); }
    // An alert AI walking through room A by the corner, with nothing else to look at.
    hxAI* Walker() {
        hxAI* ai = Spawn<hxAI>({{"name", "walker"}, {"health", "100"}, {"head_focus_rate", "0.5"}});
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(-300, 0, 0));
        ai->viewAxis = hxMat3::IDENTITY;
        ai->aas = aas.get();
        ai->aasSensor.reset(wzAASTacticalSensor::Create(ai));
        ai->aasSensor->Update();
        ai->combat.fl.aware = true;
        ai->combat.tacticalCurrent = AITACTICAL_RANGED;
        ai->combat.maxLostVisTime = 10000;
        ai->move.fl.moving = true;
        ai->move.fl.done = false;
        ai->move.range = 64.0f;
        ai->lastAttackTime = -100000;
        ai->focusType = AIFOCUS_NONE;
        ai->focusEndTime = 0;
        return ai;
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

TEST_F(AIFocusTest, AnAlertAIOnTheMoveLooksAlongTheFeatureItPassesUntilItIsGone) {
    hxAI* ai = Walker();
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->aasSensor->NearFeature(), Corner());

    EXPECT_EQ(ai->UpdateFocus(hxMat3::IDENTITY), ai->EyePoint()) << "the eye point the focus is worked from";
    EXPECT_EQ(ai->focusType, AIFOCUS_COVERLOOK);
    EXPECT_EQ(ai->focusEndTime, 51000);
    const hxVec3 along = ai->EyePoint() + hxVec3(0, 64, 0);
    EXPECT_NEAR((ai->focusPosition - along).Length(), 0.0f, 1e-3f);

    // The head turns to the corner's facing, a quarter turn left of the body.
    for (int frame = 0; frame < 40; frame++) {
        gameLocal.gameTime += 16;
        EXPECT_TRUE(ai->DriveJointControllers());
    }
    EXPECT_EQ(ai->focusType, AIFOCUS_COVERLOOK);
    EXPECT_NEAR(ai->look.yaw, 75.0f, 1e-3f) << "held at the default yaw limit";
    EXPECT_NEAR(ai->look.pitch, 0.0f, 1e-3f);

    // Walked out of the sensor's reach: nothing to look along, and the end time stays.
    ai->physics->PlaceOrigin(hxVec3(-460, 0, 0));
    ai->aasSensor->Update();
    ASSERT_EQ(ai->aasSensor->NearFeature(), nullptr);
    const int endTime = ai->focusEndTime;
    EXPECT_EQ(ai->UpdateFocus(hxMat3::IDENTITY), ai->EyePoint()) << "and when the kind's feature is gone";
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    EXPECT_EQ(ai->focusEndTime, endTime);
    EXPECT_NEAR((ai->focusPosition - (ai->EyePoint() + hxVec3(64, 0, 0))).Length(), 0.0f, 1e-3f);
}

TEST_F(AIFocusTest, WalkingToItsCoverTheAILooksAlongTheCoverAndNotAtItOnArrival) {
    hxAI* ai = Walker();
    ASSERT_NE(ai, nullptr);
    ai->combat.tacticalCurrent = AITACTICAL_COVER_FLANK;
    ai->aasSensor->Reserve(CoverSpot());   // 100 away, inside twice the stop range
    ai->UpdateFocus(hxMat3::IDENTITY);
    EXPECT_EQ(ai->focusType, AIFOCUS_COVER) << "the cover outranks the corner passed";
    EXPECT_NEAR((ai->focusPosition - (ai->EyePoint() + hxVec3(-64, 0, 0))).Length(), 0.0f, 1e-3f);

    // Arrived and quiet: the look is dropped; arrived and speaking: still along the cover.
    ai->physics->PlaceOrigin(hxVec3(-200, 0, 0));
    ai->move.fl.done = true;
    ASSERT_TRUE(ai->AtCover());
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    EXPECT_EQ(ai->focusEndTime, 50000);
    ai->speakTime = 52000;
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_COVER);

    // Stopped with the cover look still held, the reservation released: straight ahead.
    ai->move.fl.moving = false;
    ai->aasSensor->Reserve(nullptr);
    ai->UpdateFocus(hxMat3::IDENTITY);
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    EXPECT_EQ(ai->focusEndTime, 51000);
    EXPECT_NEAR((ai->focusPosition - (ai->EyePoint() + hxVec3(64, 0, 0))).Length(), 0.0f, 1e-3f);
}

TEST_F(AIFocusTest, TheCornerGlanceAgainstTheOtherReasonsToLook) {
    struct Case {
        const char* what;
        std::function<void(hxAI*)> change;
        int expected;
    };
    hxAI* other = Spawn<hxAI>({{"name", "other"}, {"health", "100"}});
    ASSERT_NE(other, nullptr);
    const auto seenAgo = [other](hxAI* ai, int ms) {
        ai->SetEnemy(other);
        ai->combat.fl.seenEnemyDirectly = true;
        ai->enemy.lastVisibleTime = gameLocal.gameTime - ms;
    };
    const Case cases[] = {
        {"all hold", [](hxAI*) {}, AIFOCUS_COVERLOOK},
        {"standing still", [](hxAI* ai) { ai->move.fl.moving = false; }, AIFOCUS_NONE},
        {"not alert", [](hxAI* ai) { ai->combat.fl.aware = false; }, AIFOCUS_NONE},
        {"in an action", [](hxAI* ai) { ai->aifl.action = true; }, AIFOCUS_NONE},
        {"closing to melee", [](hxAI* ai) { ai->combat.tacticalCurrent = AITACTICAL_MELEE; }, AIFOCUS_NONE},
        {"hiding", [](hxAI* ai) { ai->combat.tacticalCurrent = AITACTICAL_HIDE; }, AIFOCUS_NONE},
        {"eye focus off", [](hxAI* ai) { ai->allowEyeFocus = false; }, AIFOCUS_NONE},
        {"enemy attacked a moment ago", [](hxAI* ai) { ai->lastAttackTime = gameLocal.gameTime - 500; }, AIFOCUS_ENEMY},
        {"enemy seen 3 s ago", [&](hxAI* ai) { seenAgo(ai, 3000); }, AIFOCUS_ENEMY},
        // Scripted, the enemy is no focus of its own; only a sighting within a fifth of the
        // lost-sight time keeps the eyes off the corner.
        {"scripted, enemy seen 1.9 s ago", [&](hxAI* ai) { ai->aifl.scripted = true; seenAgo(ai, 1900); }, AIFOCUS_NONE},
        {"scripted, enemy seen 2 s ago", [&](hxAI* ai) { ai->aifl.scripted = true; seenAgo(ai, 2000); }, AIFOCUS_COVERLOOK},
        {"a look target", [other](hxAI* ai) { ai->lookTarget.Set(other); }, AIFOCUS_COVERLOOK},
        {"talking", [other](hxAI* ai) { ai->talkTarget.Set(other); ai->passive.talkTime = gameLocal.gameTime + 5000; },
         AIFOCUS_COVERLOOK},
        {"no corner near", [](hxAI* ai) { ai->aasSensor.reset(); }, AIFOCUS_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxAI* ai = Walker();
        ASSERT_NE(ai, nullptr);
        c.change(ai);
        ai->ChooseFocus();
        EXPECT_EQ(ai->focusType, c.expected);
        delete ai;
    }
}

}  // namespace
