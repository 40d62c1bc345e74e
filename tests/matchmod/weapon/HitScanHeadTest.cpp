// Instant hits on what an actor carries: its head attachment is struck as the actor's head joint,
// another attachment as no joint at all.
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class HeadShotActor : public hxActor {
    HX_CLASS_PROTOTYPE(HeadShotActor)

public:
    void ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char*, float, int location) override {
        locations.push_back(location);
    }
    std::vector<int> locations;
};
HX_CLASS_DECLARATION(hxActor, HeadShotActor)

namespace {

class HitScanHeadTest : public ActorFixture {
protected:
    void TearDown() override {
        if (box != nullptr) box->UnlinkFromSectors();
        box.reset();
        cvarSystem->SetCVarString("g_perfTest_weaponNoFX", "0");
        ActorFixture::TearDown();
    }
    // A box owned by the entity across the shot's line along +x.
    void BoxFor(hxEntity* owner) {
        if (box != nullptr) box->UnlinkFromSectors();
        box = std::make_unique<hxClipModel>();
        hxTraceModel shape;
        shape.SetupBox(hxBounds(hxVec3(50, -10, -10), hxVec3(60, 10, 10)));
        box->UseTraceModel(shape, nullptr, true);
        box->contents = 1;
        box->Link(*gameLocal.clipWorlds[0], owner, 0, hxVec3(0, 0, 0));
    }
    std::unique_ptr<hxClipModel> box;
};

TEST_F(HitScanHeadTest, TheHeadAttachmentIsStruckAtTheHeadJoint) {
    cvarSystem->SetCVarString("g_perfTest_weaponNoFX", "1");
    gameLocal.isMultiplayer = true;
    // Far to the side of the shot, so that only the boxes below are in its way.
    HeadShotActor* ai = SpawnActor<HeadShotActor>(
        {{"def_head", "head_plain"}, {"joint_head", "head"}, {"def_attach", "prop_gun"}, {"origin", "0 500 0"}});
    gameLocal.isMultiplayer = false;
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->Head(), nullptr);
    ASSERT_EQ(ai->attachments.size(), 1u);
    hxEntity* gun = ai->attachments[0].ent.GetEntity();
    ASSERT_NE(gun, nullptr);
    const int headJoint = ai->AnimatorConst()->FindJoint("head");
    ASSERT_GE(headJoint, 0);
    hxStaticEntity* shooter = Thing({{"name", "shooter"}, {"origin", "0 -500 0"}});
    ai->SetFlag(EF_TAKEDAMAGE, true);

    const struct {
        hxEntity* struck;
        int location;
    } cases[] = {{ai->Head(), headJoint}, {gun, -1}};
    for (const auto& c : cases) {
        c.struck->SetFlag(EF_TAKEDAMAGE, true);
        BoxFor(c.struck);
        ai->locations.clear();
        hxDict def;
        def.Set("def_damage", "damage_bullet");
        gameLocal.HitScan(def, hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(0, 0, 0), shooter, 1.0f, nullptr, nullptr);
        ASSERT_EQ(ai->locations.size(), 1u) << c.struck->NameText();
        EXPECT_EQ(ai->locations[0], c.location) << c.struck->NameText();
    }
}

}  // namespace
