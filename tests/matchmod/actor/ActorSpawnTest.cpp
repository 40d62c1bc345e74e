// The actor's spawn from its keys: view cone, pain delay, blinking and team defaults, the
// "def_attach" entities, who gets a head, and the teleport event's view angles.
#include "matchmod/mapents/Light.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <cmath>

namespace {

// A head that notes whether it still knew its body when it was hidden.
class OwnerNotingHead : public hxAFAttachment {
    HX_CLASS_PROTOTYPE(OwnerNotingHead)

public:
    void Conceal() override {
        knewBodyWhenHidden = OwnerBody() != nullptr;
        hxAFAttachment::Conceal();
    }
    bool knewBodyWhenHidden = true;
};

}  // namespace

HX_CLASS_DECLARATION(hxAFAttachment, OwnerNotingHead)

namespace {

float CosHalf(float degrees) { return std::cos(degrees * 0.5f * hxMath::PI / 180.0f); }

class ActorSpawnTest : public ActorFixture {};

TEST_F(ActorSpawnTest, KeysAndTheirDefaults) {
    struct Case {
        const char* key;
        const char* value;
        float fovDot, closeFovDot, closeRange;
        int painDelay, blinkMin, blinkMax, team;
    };
    const Case cases[] = {
        {nullptr, nullptr, CosHalf(90), CosHalf(200), 180, 0, 500, 8000, 0},
        {"pain_delay", "0.0004", CosHalf(90), CosHalf(200), 180, 0, 500, 8000, 0},
        {"pain_delay", "0.0006", CosHalf(90), CosHalf(200), 180, 1, 500, 8000, 0},
        {"fov", "0", 1.0f, CosHalf(200), 180, 0, 500, 8000, 0},
        {"fovCloseRange", "64", CosHalf(90), CosHalf(200), 64, 0, 500, 8000, 0},
        {"blink_max", "2.5", CosHalf(90), CosHalf(200), 180, 0, 500, 2500, 0},
        {"team", "1", CosHalf(90), CosHalf(200), 180, 0, 500, 8000, 1},
    };
    for (const Case& c : cases) {
        hxActor* actor = c.key != nullptr ? SpawnActor({{c.key, c.value}}) : SpawnActor();
        ASSERT_NE(actor, nullptr) << (c.key != nullptr ? c.key : "none");
        EXPECT_FLOAT_EQ(actor->fovDot, c.fovDot) << c.key;
        EXPECT_FLOAT_EQ(actor->closeFovDot, c.closeFovDot) << c.key;
        EXPECT_FLOAT_EQ(actor->closeFovRange, c.closeRange) << c.key;
        EXPECT_EQ(actor->painDelay, c.painDelay) << c.key;
        EXPECT_EQ(actor->blinkMin, c.blinkMin) << c.key;
        EXPECT_EQ(actor->blinkMax, c.blinkMax) << c.key;
        EXPECT_EQ(actor->team, c.team) << c.key;
        EXPECT_EQ(actor->rank, 0);
        EXPECT_TRUE(actor->HasFlag(EF_ALLOW_AUTO_BLINK));
        // Damage does not push an actor; a player's life at a spawn spot clears it.
        EXPECT_TRUE(actor->HasFlag(EF_NOKNOCKBACK));
        // The flashlight names its actor: out of the actor's own view, and as the light its
        // models may keep out of; a light inside the body casts no shadows.
        EXPECT_EQ(actor->flashlight.light.suppressInViewId, actor->entityNumber + 1);
        EXPECT_EQ(actor->flashlight.light.lightId, actor->entityNumber + 1);
        EXPECT_EQ(actor->flashlight.light.allowInViewId, 0);
        EXPECT_TRUE(actor->flashlight.light.noShadows);
        EXPECT_TRUE(actor->painDisabled);
        EXPECT_NE(actor->blinkAnim, 0);
        delete actor;
    }
    // The close cone is wider than a half turn: its cosine is negative.
    EXPECT_LT(CosHalf(200), 0.0f);
}

TEST_F(ActorSpawnTest, TheLookJointsComeFromTheirKeys) {
    hxActor* actor = SpawnActor({{"joint_look_head", "head"}, {"joint_leftEye", "lid"}, {"joint_look_neck", "nope"}});
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->headLookJoint, 3);
    EXPECT_EQ(actor->leftEyeJoint, 4);
    EXPECT_EQ(actor->neckLookJoint, -1);
    EXPECT_EQ(actor->rightEyeJoint, -1);
}

TEST_F(ActorSpawnTest, EachDefAttachKeySpawnsAnEntityOnItsJointAndAnUnknownClassIsTheError) {
    hxActor* actor = SpawnActor({{"def_attach", "prop_gun"}, {"def_attach2", "prop_lamp"}});
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->attachments.size(), 2u);
    hxEntity* gun = actor->attachments[0].ent.GetEntity();
    hxEntity* lamp = actor->attachments[1].ent.GetEntity();
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(gun->AttachMaster(), actor);
    EXPECT_EQ(lamp->AttachMaster(), actor);
    EXPECT_EQ(actor->attachments[0].channel, ANIMCHANNEL_TORSO);
    // The lamp's "origin" 0 0 10 sits 10 units up the actor's render z from its joint at z 3.
    EXPECT_NEAR(lamp->physics->OriginOf(0).z - gun->physics->OriginOf(0).z, 10.0f + 3.0f - 2.0f, 1e-3f);

    TestCommon().Clear();
    EXPECT_EQ(SpawnActor({{"name", "grunt"}, {"def_attach", "no_such_prop"}}), nullptr);
    EXPECT_EQ(std::string(TestCommon().LastErrorText()), "Couldn't spawn 'no_such_prop' to attach to entity 'grunt'");
}

TEST_F(ActorSpawnTest, InMultiplayerOnlyAnActorThatIsNotAPlayerGetsAHead) {
    gameLocal.isMultiplayer = true;
    hxActor* ai = SpawnActor({{"def_head", "head_plain"}, {"joint_head", "head"}});
    ASSERT_NE(ai, nullptr);
    hxEntity* head = ai->Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->AttachMaster(), ai);
    EXPECT_STREQ(head->NameText(), "walker_head");
    gameLocal.isMultiplayer = false;
}

// The head hangs on its owner: its body is the actor, the actor's own view leaves it out, it
// shares the actor's instance, and its combat model goes in and out of the world with the body's.
TEST_F(ActorSpawnTest, TheHeadIsBoundToItsOwnerAndFollowsItsCombatModel) {
    gameLocal.isMultiplayer = true;
    hxActor* ai = SpawnActor({{"def_head", "head_plain"}, {"joint_head", "head"}});
    gameLocal.isMultiplayer = false;
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->Head(), nullptr);
    ASSERT_TRUE(ai->Head()->IsType(hxAFAttachment::Type));
    auto* head = static_cast<hxAFAttachment*>(ai->Head());
    EXPECT_EQ(head->OwnerBody(), ai);
    EXPECT_EQ(head->renderEntity.viewSelectors[VIEW_SUPPRESS_SURFACE], ai->entityNumber + 1);
    EXPECT_EQ(head->CurrentInstance(), ai->CurrentInstance());

    ai->SetupCombatModel();
    ASSERT_NE(head->CombatModel(), nullptr);
    ai->UnlinkCombatModel();
    EXPECT_FALSE(head->CombatModel()->IsLinked());
    ai->LinkCombatModel();
    EXPECT_EQ(head->CombatModel()->IsLinked(), ai->combatModel != nullptr && ai->combatModel->IsLinked());
}

TEST_F(ActorSpawnTest, AnActorThatGoesDetachesItsHeadBeforeHidingIt) {
    decls.DefineEntity("head_noting", {{"spawnclass", "OwnerNotingHead"}});
    hxActor* ai = SpawnActor({{"def_head", "head_noting"}, {"joint_head", "head"}});
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->Head(), nullptr);
    ASSERT_TRUE(ai->Head()->IsType(OwnerNotingHead::Type));
    auto* head = static_cast<OwnerNotingHead*>(ai->Head());
    ASSERT_EQ(head->OwnerBody(), ai);
    delete ai;
    EXPECT_FALSE(head->knewBodyWhenHidden);
    EXPECT_TRUE(head->IsConcealed());
}

TEST_F(ActorSpawnTest, TheHeadTakesItsHitsOnTheFirstJointOfTheHeadZone) {
    const struct {
        const char* zoneJoints;   // null: no head zone
        int damageJoint;
    } cases[] = {{nullptr, 3}, {"spine", 2}, {"leg spine", 2}};
    for (const auto& c : cases) {
        if (c.zoneJoints != nullptr) gameLocal.spawnArgs.Set("damage_zone head", c.zoneJoints);
        gameLocal.spawnArgs.Set("damage_zone legs", "leg");
        hxActor* ai = SpawnActor({{"def_head", "head_plain"}, {"joint_head", "head"}});
        ASSERT_NE(ai, nullptr);
        ASSERT_NE(ai->Head(), nullptr);
        ASSERT_TRUE(ai->Head()->IsType(hxAFAttachment::Type));
        EXPECT_EQ(static_cast<hxAFAttachment*>(ai->Head())->AttachJoint(), c.damageJoint)
            << (c.zoneJoints != nullptr ? c.zoneJoints : "-");
        delete ai;
    }
}

// Hiding an actor puts out the lights bound to it; showing it lights them again.
TEST_F(ActorSpawnTest, ConcealAndRevealSwitchTheBoundLights) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    hxLight* lamp = Spawn<hxLight>();
    ASSERT_NE(lamp, nullptr) << TestCommon().LastErrorText();
    lamp->AttachTo(actor, true);
    hxLight* light = lamp;
    light->TurnOn();
    ASSERT_GT(light->activeLevel, 0);
    actor->Conceal();
    EXPECT_TRUE(lamp->IsConcealed());
    EXPECT_EQ(light->activeLevel, 0);
    actor->Reveal();
    EXPECT_FALSE(lamp->IsConcealed());
    EXPECT_GT(light->activeLevel, 0);
}

TEST_F(ActorSpawnTest, TeleportTurnsTheViewToTheDirection) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    const struct {
        hxVec3 direction;
        float pitch;
        float yaw;
    } cases[] = {{{0, 0, 1}, -90.0f, 0.0f}, {{0, 1, 0}, 0.0f, 90.0f}, {{1, 0, 0}, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        const hxVec3 origin(32, 0, 0);
        actor->ProcessEvent(hxEventDef::FindEvent("teleport"), &origin, &c.direction);
        const hxMat3 expected = hxAngles(c.pitch, c.yaw, 0.0f).ToMat3();
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) EXPECT_NEAR(actor->viewAxis[row][col], expected[row][col], 1e-5f);
        }
        EXPECT_NEAR(actor->physics->OriginOf(0).z, 0.25f, 1e-5f);
    }
    // Straight down is a pitch of -270, the same view as 90.
    const hxVec3 origin(0, 0, 0);
    const hxVec3 down(0, 0, -1);
    actor->ProcessEvent(hxEventDef::FindEvent("teleport"), &origin, &down);
    EXPECT_EQ(down.ToAngles().pitch, -270.0f);
    EXPECT_NEAR(actor->viewAxis[0].z, -1.0f, 1e-5f);
}

TEST_F(ActorSpawnTest, AnUnknownQueuedStateIsTheErrorAndAChangeToOneEmptiesTheQueue) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    actor->QueueState("Wait_Frame");
    EXPECT_EQ(actor->stateThread.NumStates(), 1);
    actor->ChangeState("No_Such_State");
    EXPECT_EQ(actor->stateThread.NumStates(), 0);
    EXPECT_EQ(ErrorOf([&] { actor->QueueState("No_Such_State"); }), "unknown state 'No_Such_State' on entity 'walker'");
}

}  // namespace
