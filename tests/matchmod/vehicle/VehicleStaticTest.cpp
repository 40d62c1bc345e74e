// The static vehicle and the drop pod: scripted anims and their done and stop events, the pod's
// idle states around a driver, no save level of their own and no visual offset.
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/script/StateThread.h"
#include "matchmod/vehicle/VehicleStatic.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VehicleStaticTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        // The clips have 5 and 12 frames, so "open" is the longer one. The model text below gives
        // both the names by which the keys and events ask for them.
        TestFileSystem().Put("anim/pod_idle.md5anim", SkeletonClip(5, 0.0f, 0.0f, 0.0f).Text());
        TestFileSystem().Put("anim/pod_open.md5anim", SkeletonClip(12, 0.0f, 0.02f, 0.0f).Text());
        skeleton->Add("testpod", AnimatorJoints(),
                      "channel torso ( spine head )\nchannel legs ( origin hips leg )\n"
                      "anim idle anim/pod_idle.md5anim\nanim open anim/pod_open.md5anim\n");
        decls.DefineEntity("vehicle_ai_null_position", {});
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 1000;
    }
    // The vehicle class is the caller's choice, so the pod and the static vehicle are spawned from
    // the same keys. The "idle" key names the model's anim of that name.
    template <typename T>
    T* Make(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("model", "testpod");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        gameLocal.spawnArgs.Set("idle", "idle");
        return Spawn<T>();
    }
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", "0 300 0");
        return Spawn<hxActor>();
    }
    static void Frame(wzVehicle* v) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        v->FrameUpdate();
    }
    // Names the anim in the channel's first slot. An anim index of 0 stands for no anim, so it
    // gives the same empty string as a missing slot.
    static std::string AnimOn(wzVehicle* v, int channel) {
        const hxAnimBlend* slot = v->AnimatorOf()->Slot(channel, 0);
        return slot != nullptr && slot->AnimIndex() != 0 ? v->AnimatorOf()->AnimFullName(slot->AnimIndex()) : "";
    }
    static const wzStateThread& PodThread(wzVehicle* v) {
        return v->GetAnimState(wzVehicleDropPod::POD_CHANNEL).thread;
    }
    // The event hands its answer back as a script return value, which is read straight after the
    // call: 1 when the scripted anim is over, 0 while it still plays.
    float Done(wzVehicle* v) {
        v->ProcessEvent(hxEventDef::FindEvent("scriptedDone"));
        return ReturnedFloat();
    }
};

TEST_F(VehicleStaticTest, APodIdlesOfflineUntilADriverAndStaysSoAfterwards) {
    wzVehicleDropPod* pod = Make<wzVehicleDropPod>("pod_1");
    ASSERT_NE(pod, nullptr);
    // The first frame is needed before the checks, as it runs the pod's state thread up to its
    // wait for a driver.
    Frame(pod);
    EXPECT_NE(pod->stateFlags & wzVehicle::VS_OFFLINE, 0);
    EXPECT_EQ(AnimOn(pod, wzVehicleDropPod::POD_CHANNEL), "idle");
    EXPECT_TRUE(PodThread(pod).CurrentStateIs("Wait_Driver"));
    ASSERT_EQ(pod->AddDriver(0, Rider("rider")), 0);
    Frame(pod);
    // Wait_Driver ends and State_Idle finishes the queue; the pod stays offline.
    EXPECT_EQ(PodThread(pod).NumStates(), 0);
    EXPECT_NE(pod->stateFlags & wzVehicle::VS_OFFLINE, 0);
    ASSERT_TRUE(pod->RemoveDriver(0, true));
    // Several frames pass so that a wait for the next driver would have time to show up. The
    // thread stays empty instead.
    for (int i = 0; i < 5; i++) Frame(pod);
    EXPECT_EQ(PodThread(pod).NumStates(), 0);
}

TEST_F(VehicleStaticTest, ScriptedAnimsAreDoneOnlyOnceEndedOrStopped) {
    struct Case {
        int idle;
        bool backToIdle;
    };
    // The last argument of "scriptedAnim" decides what follows a stop: with 1 the pod goes on to
    // State_Idle, with 0 it does not. Either way the anim counts as done.
    const Case cases[] = {{1, true}, {0, false}};
    int n = 0;
    for (const Case& c : cases) {
        wzVehicleDropPod* pod = Make<wzVehicleDropPod>(("pod_" + std::to_string(n++)).c_str());
        ASSERT_NE(pod, nullptr);
        pod->ProcessEvent(hxEventDef::FindEvent("scriptedAnim"), "open", 0, 0, c.idle);
        // No frame runs between the events and the checks in this loop, so both the start and the
        // stop have to take effect within the event call itself.
        EXPECT_EQ(Done(pod), 0.0f);
        EXPECT_EQ(AnimOn(pod, wzVehicleDropPod::POD_CHANNEL), "open");
        EXPECT_TRUE(PodThread(pod).CurrentStateIs("State_ScriptedAnim"));
        pod->ProcessEvent(hxEventDef::FindEvent("scriptedStop"));
        EXPECT_EQ(Done(pod), 1.0f);
        EXPECT_EQ(PodThread(pod).CurrentStateIs("State_Idle"), c.backToIdle) << c.idle;
    }
    // Left to run, the anim's end finishes the state.
    wzVehicleDropPod* pod = Make<wzVehicleDropPod>("pod_run");
    ASSERT_NE(pod, nullptr);
    pod->ProcessEvent(hxEventDef::FindEvent("scriptedAnim"), "open", 0, 0, 0);
    // 40 frames of 16 ms make 640 ms, long enough for the 12 frames of "open" to end without a
    // stop event.
    for (int i = 0; i < 40; i++) Frame(pod);
    EXPECT_EQ(Done(pod), 1.0f);
}

TEST_F(VehicleStaticTest, AStaticVehiclePlaysOnItsTorsoAndLoopsItsIdleWhenStopped) {
    wzVehicleStatic* gun = Make<wzVehicleStatic>("gun_1");
    ASSERT_NE(gun, nullptr);
    EXPECT_NE(gun->thinkFlags & TH_THINK, 0u);
    // The static vehicle plays on channel 1, the torso, where the pod uses its own POD_CHANNEL.
    // The final 1 asks for the idle anim after the stop, which is checked below.
    gun->ProcessEvent(hxEventDef::FindEvent("scriptedAnim"), "open", 0, 0, 1);
    EXPECT_EQ(AnimOn(gun, 1), "open");
    EXPECT_EQ(Done(gun), 0.0f);
    gun->ProcessEvent(hxEventDef::FindEvent("scriptedStop"));
    EXPECT_EQ(Done(gun), 1.0f);
    EXPECT_EQ(AnimOn(gun, 1), "idle");
    hxVec3 origin;
    hxMat3 axis;
    // The result is false, so the two outputs carry no offset and are not read.
    EXPECT_FALSE(gun->VisualOffset(origin, axis));
    // Both save through the vehicle's own level: nothing is written at theirs.
    EXPECT_EQ(wzVehicleStatic::Type.save, wzVehicle::Type.save);
    EXPECT_EQ(wzVehicleDropPod::Type.save, wzVehicle::Type.save);
    EXPECT_EQ(wzVehicleDropPod::Type.restore, wzVehicle::Type.restore);
}

}  // namespace
