// hxTestModel: a model placed in front of the local player by "testModel" to be looked at: its
// animations played, cycled, blended and stepped through, its skin and shader parameters
// changed, spun in place. At most one is current; the test commands act on it.
#pragma once

#include "matchmod/af/AFEntity.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/Physics_Parametric.h"

class hxCmdArgs;

class hxTestModel : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(hxTestModel)

public:
    ~hxTestModel() override;
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame*) const {}
    // A test model does not survive a save game: the restored one posts its own removal.
    void Restore(hxRestoreGame* savefile);
    bool WantsScriptObjectOnSpawn() const override { return false; }
    void FrameUpdate() override;

    void TestAnim(const char* name);
    void BlendAnim(const char* first, const char* second, int frames);
    void NextAnim();
    void PrevAnim();
    void NextFrame();
    void PrevFrame();
    void Event_Footstep();

    // The current test model, null when none.
    static hxTestModel* Current();
    static void SetCurrent(hxTestModel* model);

    // 24 frames a second.
    static int FramesToMs(int frames) { return frames * 1000 / 24; }

    // The head spawned from "def_head" and its animator; null when there is none (or it went).
    hxAFAttachment* Head() const;
    hxAnimator* HeadAnimator() const;

    hxEntityHandle head;
    hxPhysics_Parametric parametric;
    hxStr animName;
    int anim = 0;
    int headAnim = 0;
    int appliedMode = -1;
    int frame = 1;
    int startTime = 0;
    int animTime = 0;
    // Body joints the head copies each frame: mode 2 relative to the parent, 4 in the world.
    hxList<hxCopyJoint> copiedJoints;

private:
    // typedName: the name "testAnim" was given; null when stepping through the list.
    void StartAnimFromNumber(const char* typedName);
    void ApplyMode(int mode);
    // False when the spawn must stop: the head named could not be made.
    bool SpawnHead();
    void ReadCopiedJoints(hxAnimator& headAnimator);
    // The head anim of that name, else its "idle"; 0 when neither (or no head).
    int HeadAnimFor(const char* name) const;
    void PlayFromNow();
    void FollowOriginJoint();
};

// The console commands' handlers.
void TestModel_f(const hxCmdArgs& args);
void TestSkin_f(const hxCmdArgs& args);
void TestShaderParm_f(const hxCmdArgs& args);
void KeepTestModel_f(const hxCmdArgs& args);
void TestAnim_f(const hxCmdArgs& args);
void TestParticleStopTime_f(const hxCmdArgs& args);
void NextAnim_f(const hxCmdArgs& args);
void PrevAnim_f(const hxCmdArgs& args);
void NextFrame_f(const hxCmdArgs& args);
void PrevFrame_f(const hxCmdArgs& args);
void TestBlend_f(const hxCmdArgs& args);
