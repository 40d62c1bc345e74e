// Actors: the animation channels' state threads (which channel takes which state, the errors for
// an unknown channel or state), the actor's own state thread, and the combat model box.
#include "baselib/Exception.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/ModelTraceRenderWorld.h"
#include "tests/support/NullRenderModel.h"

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

// Shots trace the posed render model: the combat model follows the render entity, is made again
// in place from a changed one, and links where the render entity stands.
TEST_F(ActorTest, TheCombatModelIsMadeFromTheRenderModel) {
    hxModelTraceScope scope;
    hxActor* actor = Spawn<hxActor>({{"name", "boxer"}, {"origin", "10 20 30"}});
    ASSERT_NE(actor, nullptr);
    hxNullRenderModel body;
    if (actor->renderEntity.model == nullptr) actor->renderEntity.model = &body;
    actor->renderEntity.bounds = hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 40));
    actor->RequestVisualUpdate();
    ASSERT_NE(actor->modelDefHandle, -1);
    actor->SetupCombatModel();
    hxClipModel* model = actor->combatModel;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->renderModelHandle, actor->modelDefHandle);
    EXPECT_EQ(model->bounds, hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 40)));
    EXPECT_EQ(model->contents, CONTENTS_RENDERMODEL_CLIP);
    EXPECT_TRUE(model->IsLinked());
    EXPECT_EQ(model->entity, actor);
    EXPECT_EQ(model->origin, actor->renderEntity.origin);

    // Switched off and on where it stands, it keeps its links: shots tracing render-model contents
    // must still find it in a world where nothing else has been relinked since.
    const auto shotsFind = [&] {
        hxClipModel* found[4];
        const hxBounds around(hxVec3(0, 10, 20), hxVec3(20, 30, 60));
        return gameLocal.clipWorlds[0]->ClipModelsTouchingBounds(around, CONTENTS_RENDERMODEL_CLIP, found, 4);
    };
    EXPECT_EQ(shotsFind(), 1);
    actor->EnableCombatModel(false);
    EXPECT_EQ(model->contents, 0);
    EXPECT_EQ(shotsFind(), 0);
    actor->EnableCombatModel(true);
    EXPECT_EQ(model->contents, CONTENTS_RENDERMODEL_CLIP);
    EXPECT_EQ(shotsFind(), 1);

    // A smaller render model: the same clip model takes its bounds; switched off, it is not
    // linked again.
    actor->renderEntity.bounds = hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 20));
    actor->RequestVisualUpdate();
    actor->disableCombatModel = true;
    actor->SetupCombatModel();
    EXPECT_EQ(actor->combatModel, model);
    EXPECT_EQ(model->bounds, hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 20)));
    EXPECT_FALSE(model->IsLinked());
    actor->renderEntity.model = nullptr;
    delete actor;
}

}  // namespace
