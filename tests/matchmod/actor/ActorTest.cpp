// Actors: the animation channels' state threads (which channel takes which state, the errors for
// an unknown channel or state), the actor's own state thread, and the combat model box.
#include "baselib/Exception.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> ranStates;

class ChannelActor : public hxActor {
    HX_CLASS_PROTOTYPE(ChannelActor)

public:
    int State_TorsoIdle(const hxStateParms& parms) {
        ranStates.push_back("Torso_Idle/" + std::to_string(parms.blendFrames));
        return SRESULT_WAIT;
    }
    int State_LegsIdle(const hxStateParms&) {
        ranStates.push_back("Legs_Idle");
        return SRESULT_WAIT;
    }
    int State_Think(const hxStateParms&) {
        ranStates.push_back("Think");
        return SRESULT_DONE;
    }
};

}  // namespace

const hxStateCallback channelActorStates[] = {
    {"Torso_Idle", static_cast<hxStateFunc>(&ChannelActor::State_TorsoIdle)},
    {"Legs_Idle", static_cast<hxStateFunc>(&ChannelActor::State_LegsIdle)},
    {"Think", static_cast<hxStateFunc>(&ChannelActor::State_Think)},
    {nullptr, nullptr},
};
HX_CLASS_TYPE(hxActor, ChannelActor, nullptr, channelActorStates)
HX_CLASS_CREATE(ChannelActor)

namespace {

class ActorTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        ranStates.clear();
    }
    std::string ErrorOf(void (*step)(ChannelActor*), ChannelActor* actor) {
        try {
            step(actor);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
};

TEST_F(ActorTest, EachChannelRunsItsOwnState) {
    ChannelActor* actor = Spawn<ChannelActor>({{"name", "walker"}});
    ASSERT_NE(actor, nullptr);
    actor->SetupAnimChannels(nullptr);
    actor->ChangeChannelState(ANIMCHANNEL_TORSO, "torso_idle", 4);
    actor->ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 2);
    EXPECT_TRUE(actor->animChannels.torso.thread.CurrentStateIs("Torso_Idle"));
    EXPECT_TRUE(actor->animChannels.legs.thread.CurrentStateIs("Legs_Idle"));
    EXPECT_TRUE(actor->animChannels.head.thread.IsIdle());
    EXPECT_EQ(&actor->animChannels.State(ANIMCHANNEL_HEAD), &actor->animChannels.head);

    actor->UpdateAnimStates();
    actor->animChannels.legs.disabled = true;
    actor->UpdateAnimStates();
    EXPECT_EQ(ranStates, (std::vector<std::string>{"Torso_Idle/4", "Legs_Idle", "Torso_Idle/4"}));

    ranStates.clear();
    EXPECT_EQ(actor->stateThread.PostState("Think"), 0);
    actor->RunStateThread();
    actor->RunStateThread();
    EXPECT_EQ(ranStates, std::vector<std::string>{"Think"});
}

TEST_F(ActorTest, AnUnknownChannelOrStateIsAnError) {
    ChannelActor* actor = Spawn<ChannelActor>({{"name", "walker"}});
    ASSERT_NE(actor, nullptr);
    actor->SetupAnimChannels(nullptr);
    actor->ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    EXPECT_NE(ErrorOf([](ChannelActor* a) { a->ChangeChannelState(0, "Torso_Idle", 0); }, actor)
                  .find("Unknown anim channel"),
              std::string::npos);
    EXPECT_NE(ErrorOf([](ChannelActor* a) { a->ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Run", 0); }, actor)
                  .find("Could not find state function 'Torso_Run' for entity 'walker'"),
              std::string::npos);
}

TEST_F(ActorTest, TheCombatModelIsABoxOfThePhysicsBounds) {
    hxActor* actor = Spawn<hxActor>({{"name", "boxer"}, {"origin", "10 20 30"}});
    ASSERT_NE(actor, nullptr);
    actor->physics->AssignClipBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 40)), 1.0f);
    actor->SetupCombatModel();
    ASSERT_NE(actor->combatModel, nullptr);
    EXPECT_EQ(actor->combatModel->bounds, hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 40)));
    EXPECT_EQ(actor->combatModel->contents, CONTENTS_RENDERMODEL_CLIP);
    EXPECT_TRUE(actor->combatModel->IsLinked());
    EXPECT_EQ(actor->combatModel->entity, actor);
    EXPECT_EQ(actor->combatModel->origin, hxVec3(10, 20, 30));

    // Switched off and on where it stands, it keeps its links: shots tracing render-model contents
    // must still find it in a world where nothing else has been relinked since.
    const auto shotsFind = [&] {
        hxClipModel* found[4];
        const hxBounds around(hxVec3(0, 10, 20), hxVec3(20, 30, 60));
        return gameLocal.clipWorlds[0]->ClipModelsTouchingBounds(around, CONTENTS_RENDERMODEL_CLIP, found, 4);
    };
    EXPECT_EQ(shotsFind(), 1);
    actor->EnableCombatModel(false);
    EXPECT_EQ(actor->combatModel->contents, 0);
    EXPECT_EQ(shotsFind(), 0);
    actor->EnableCombatModel(true);
    EXPECT_EQ(actor->combatModel->contents, CONTENTS_RENDERMODEL_CLIP);
    EXPECT_EQ(shotsFind(), 1);

    // Reshaped to new bounds; switched off, it is not linked again.
    actor->physics->AssignClipBox(hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 20)), 1.0f);
    actor->disableCombatModel = true;
    actor->SetupCombatModel();
    EXPECT_EQ(actor->combatModel->bounds, hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 20)));
    EXPECT_FALSE(actor->combatModel->IsLinked());
    delete actor;
}

}  // namespace
