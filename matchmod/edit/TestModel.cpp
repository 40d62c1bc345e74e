// The test model and its console commands: placing it, its animation modes, stepping through
// animations and frames, blends, skins and shader parameters.
#include "matchmod/edit/TestModel.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/CopyJoint.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/ModelExport.h"
#include "matchmod/mapents/Animated.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Shows one model in front of the player and drives it from console commands. Choosing an anim or
// stepping a frame plays nothing by itself: it records the number and sets appliedMode to -1, and
// the next FrameUpdate sees that this differs from g_testModelAnimate and has ApplyMode start body
// and head together. Blending is the exception and starts its two anims at once. A file-level
// pointer names the model the commands act on; a model it no longer names stays in the world in
// the mode it last had.
HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, hxTestModel)
HX_EVENT(EV_LeftFoot, hxTestModel::Event_Footstep)
HX_EVENT(EV_RightFoot, hxTestModel::Event_Footstep)
HX_END_CLASS

namespace {

constexpr int FOOTSTEP_CHANNEL = 3;
constexpr int SOUND_CHANNEL_ALL = 0;
constexpr float TEST_MODEL_DISTANCE = 100.0f;
// The highest index testShaderParm accepts, so the valid range is 0 to 11 inclusive.
constexpr int MAX_SHADER_PARM = 11;

// Does not own the entity. The destructor clears it when the model it names goes, so it is null or
// a living model.
hxTestModel* currentTestModel = nullptr;

float NowSeconds() { return float(gameLocal.gameTime) * 0.001f; }

// Read anew at each start of an anim, so a changed g_testModelBlend counts from the next start on,
// not for a blend already running.
int BlendMs() { return hxTestModel::FramesToMs(g_testModelBlend.IntegerValue()); }

// A dot anywhere in the name counts, also one in a folder name.
bool HasExtension(const char* name) {
    for (const char* c = name; *c != '\0'; c++) {
        if (*c == '.') return true;
    }
    return false;
}

// Gives the current model or prints the caller's message and returns null. The message goes
// through "%s", so a percent sign in it would be printed and not read as a format.
hxTestModel* ActiveOrSay(const char* missing) {
    hxTestModel* model = hxTestModel::Current();
    if (model == nullptr) gameLocal.Printf("%s", missing);
    return model;
}

}  // namespace

hxTestModel* hxTestModel::Current() { return currentTestModel; }

// Only moves the pointer: the model it named before is neither removed nor told.
void hxTestModel::SetCurrent(hxTestModel* model) { currentTestModel = model; }

// =============================================================================================
// The entity
// =============================================================================================

void hxTestModel::Spawn() {
    const hxRenderModel* model = renderEntity.model;
    // A defaulted render model is refused only when the animator has no model definition either.
    if (model != nullptr && model->IsDefaulted() && animator.ModelDef() == nullptr) {
        gameLocal.Warning("Unable to create testmodel for '%s' : model defaulted", spawnArgs.GetString("model"));
        // Removal is posted, not done here, because TestModel_f still uses the entity after the
        // spawn returns.
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    // Taking the present mode as already applied keeps the first FrameUpdate from seeing a mode
    // change.
    appliedMode = g_testModelAnimate.IntegerValue();
    animator.SetStripOriginOffset(appliedMode == 1);

    parametric.SetOwnerEntity(this);
    parametric.PlaceOrigin(physics->OriginOf(0));
    parametric.PlaceAxis(physics->AxisOf(0));
    hxVec3 mins;
    hxVec3 maxs;
    hxVec3 size;
    hxBounds box;
    bool hasBox = false;
    // Explicit corners win over "size", and both "mins" and "maxs" must be there; with one of them
    // missing, "size" is tried. With none of these keys no clip model is made here.
    if (spawnArgs.GetVector("mins", nullptr, mins) && spawnArgs.GetVector("maxs", nullptr, maxs)) {
        box = hxBounds(mins, maxs);
        hasBox = true;
    } else if (spawnArgs.GetVector("size", nullptr, size)) {
        // The size is centred on the origin sideways and stands on it: "32 32 64" gives (-16, -16,
        // 0) to (16, 16, 64).
        box = hxBounds(hxVec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f), hxVec3(size.x * 0.5f, size.y * 0.5f, size.z));
        hasBox = true;
    }
    if (hasBox) {
        parametric.SetClipModel(new hxClipModel(box, 0), 1.0f);
        parametric.AssignContents(0);
    }
    // Comes before the physics is installed and thinking enabled, so a head definition that cannot
    // be spawned ends the set-up here.
    if (!SpawnHead()) return;

    // The clock negated: added to a later time in seconds it gives the seconds since this moment.
    // Spawned at 12.5 s, the parm is -12.5, and at 15 s the sum is 2.5.
    renderEntity.shaderParms[4] = -NowSeconds();
    InstallPhysics(&parametric);
    SetFlag(EF_FORCE_VISUAL_UPDATE, true);
    gameLocal.Printf("Added testmodel at origin = '%s',  angles = '%s'\n", physics->OriginOf(0).ToString(2),
                     physics->AxisOf(0).ToAngles().ToString(2));
    // FrameUpdate does its mode, replay, joint-copy and physics work only while this flag is set.
    EnableThinking(TH_THINK);
}

hxTestModel::~hxTestModel() {
    HaltSoundChannel(SOUND_CHANNEL_ALL, false);
    if (renderEntity.model != nullptr) {
        gameLocal.Printf("Removing testmodel %s\n", renderEntity.model->Name());
    } else {
        gameLocal.Printf("Removing testmodel\n");
    }
    // A kept model can be removed while a newer one is current, so the pointer is cleared only if
    // it names this one.
    if (currentTestModel == this) currentTestModel = nullptr;
    if (hxEntity* oldHead = head.GetEntity()) {
        // The head outlives this destructor until its remove event runs. Renaming it frees the
        // "_head" name at once for a replacement model spawned in the meantime.
        oldHead->SetName(FormatTemp("%s_oldhead", oldHead->NameText()));
        oldHead->HaltSoundChannel(SOUND_CHANNEL_ALL, false);
        oldHead->PostEventAfterMs(&EV_Remove, 0);
    }
    // The parametric physics is a part of this object and is destroyed before the base class
    // destructor runs, so the entity must stop pointing at it first.
    InstallPhysics(nullptr);
}

// Checked afresh at each call: null when there is no head, when it has been removed, or when the
// entity is not an attachment.
hxAFAttachment* hxTestModel::Head() const {
    hxEntity* entity = head.GetEntity();
    return entity != nullptr && entity->IsType(hxAFAttachment::Type) ? static_cast<hxAFAttachment*>(entity) : nullptr;
}

// Points into the head entity, so the result is good only while the head lives; callers fetch it
// again instead of storing it.
hxAnimator* hxTestModel::HeadAnimator() const {
    hxAFAttachment* attached = Head();
    return attached != nullptr ? &attached->animator : nullptr;
}

// False only when the head's definition cannot be spawned. No "def_head", an unknown joint or a
// head of the wrong type gives true, and the model goes on without a head.
bool hxTestModel::SpawnHead() {
    const hxStr headDef = spawnArgs.GetString("def_head", "");
    if (headDef.Length() == 0) return true;
    const char* jointName = spawnArgs.GetString("joint_head", "");
    const int joint = animator.FindJoint(jointName);
    if (joint == -1) {
        gameLocal.Warning("Joint '%s' not found for 'joint_head'", jointName);
        return true;
    }
    hxDict args;
    // The body's sound keys go along in the head's spawn arguments, so sounds named on the body
    // can be found on the head.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("snd_"); kv != nullptr; kv = spawnArgs.MatchPrefix("snd_", kv)) {
        args.Set(kv->Key().Text(), kv->Value().Text());
    }
    args.Set("classname", headDef.Text());
    hxEntity* spawned = nullptr;
    if (!gameLocal.SpawnEntityDef(args, &spawned) || spawned == nullptr) {
        gameLocal.Warning("hxTestModel::Spawn() - Unknown head model '%s'\n", headDef.Text());
        return false;
    }
    // Only an attachment follows a joint; anything else is not a head and goes.
    if (!spawned->IsType(hxAFAttachment::Type)) {
        gameLocal.Warning("head definition '%s' on '%s' is not an attachment", headDef.Text(), NameText());
        spawned->PostEventAfterMs(&EV_Remove, 0);
        return true;
    }
    auto* attached = static_cast<hxAFAttachment*>(spawned);
    attached->spawnArgs.Set("classname", headDef.Text());
    attached->SetName(FormatTemp("%s_head", NameText()));
    attached->BindToOwner(this, attached->spawnArgs.GetString("model", ""), joint);
    attached->AttachToJointHandle(this, joint, true);
    attached->physics->PlaceOrigin(hxVec3(0.0f, 0.0f, 0.0f), -1);
    attached->physics->PlaceAxis(hxMat3::IDENTITY, -1);
    attached->SetupCopyJoints();
    head.Set(attached);
    // Has to wait for the spawned head, since each joint name is looked up in both skeletons.
    ReadCopiedJoints(attached->animator);
    return true;
}

// Turns the "copy_joint" keys into pairs of body and head joints. A pair is stored only when both
// skeletons have the joint, so FrameUpdate can run through the list without checking for -1.
void hxTestModel::ReadCopiedJoints(hxAnimator& headAnimator) {
    static constexpr const char WORLD_PREFIX[] = "copy_joint_world ";
    static constexpr const char LOCAL_PREFIX[] = "copy_joint ";
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("copy_joint"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
        const char* key = kv->Key().Text();
        hxCopyJoint copy;
        const char* jointName;
        // The world form is tested first, because the other branch would take "_world jaw" as the
        // joint name. "copy_joint_world jaw" skips 17 characters and leaves "jaw".
        if (hxStr::CompareNoCaseLimited(key, WORLD_PREFIX, sizeof(WORLD_PREFIX) - 1) == 0) {
            copy.mode = 4;
            jointName = key + sizeof(WORLD_PREFIX) - 1;
        } else {
            copy.mode = 2;
            // The blank after the prefix is optional: "copy_joint jaw" skips 11 characters and
            // "copy_jointjaw" skips 10, and both give "jaw".
            jointName = hxStr::CompareNoCaseLimited(key, LOCAL_PREFIX, sizeof(LOCAL_PREFIX) - 1) == 0
                            ? key + sizeof(LOCAL_PREFIX) - 1
                            : key + sizeof(LOCAL_PREFIX) - 2;
        }
        copy.bodyJoint = animator.FindJoint(jointName);
        if (copy.bodyJoint == -1) {
            gameLocal.Warning("Unknown copy_joint '%s'", jointName);
            continue;
        }
        copy.attachmentJoint = headAnimator.FindJoint(jointName);
        if (copy.attachmentJoint == -1) {
            gameLocal.Warning("Unknown copy_joint '%s' on head", jointName);
            continue;
        }
        copiedJoints.Append(copy);
    }
}

// The head plays the anim of the same name as the body, or else its "idle". 0 means there is no
// head or it has neither, and callers then leave the head alone.
int hxTestModel::HeadAnimFor(const char* name) const {
    const hxAnimator* headAnimator = HeadAnimator();
    if (headAnimator == nullptr) return 0;
    const int found = headAnimator->FindAnim(name);
    return found != 0 ? found : headAnimator->FindAnim("idle");
}

// A test model does not survive a loaded game: it is restored only to be removed by the event.
void hxTestModel::Restore(hxRestoreGame*) {
    // Destroying itself here would leave the loader holding a freed object.
    PostEventAfterMs(&EV_Remove, 0);
}

void hxTestModel::Event_Footstep() { StartSoundByKey("snd_footstep", FOOTSTEP_CHANNEL, 0, false, nullptr); }

namespace {

// One animator's share of a mode change; the head's gets the same call with its own anim.
void ApplyModeTo(hxAnimator& target, int mode, int animNumber, int shownFrame, int now) {
    // Modes 1 and 2 loop, 3 and 5 hold one frame, 4 plays once. In each looping or holding pair
    // one mode strips the origin offset (1 and 5) and the other keeps it (2 and 3). Mode 0 does
    // not come here; ApplyMode sends it to PlayFromNow.
    switch (mode) {
        case 1:
        case 2:
            target.CycleAnim(ANIMCHANNEL_ALL, animNumber, now, BlendMs());
            target.SetStripOriginOffset(mode == 1);
            break;
        case 3:
        case 5: {
            // Both ends of the blend are the same frame, with the full weight on the first, so
            // nothing is interpolated: frame 7 gives 7 at weight 1 and 7 at weight 0.
            hxFrameBlend held;
            held.cycles = 0;
            held.frame = shownFrame;
            held.nextFrame = shownFrame;
            held.frameWeight = 1.0f;
            held.nextWeight = 0.0f;
            target.SetFrame(ANIMCHANNEL_ALL, animNumber, held);
            target.SetStripOriginOffset(mode == 5);
            break;
        }
        case 4:
            target.PlayAnim(ANIMCHANNEL_ALL, animNumber, now, BlendMs());
            target.SetStripOriginOffset(false);
            break;
        default:
            break;
    }
}

// Answers 0 for a missing animator or anim, so a missing head never wins the comparison of
// lengths.
int AnimDuration(const hxAnimator* owner, int animNumber) {
    const hxAnim* found = owner != nullptr ? owner->AnimAt(animNumber) : nullptr;
    return found != nullptr ? found->Duration() : 0;
}

}  // namespace

// Starts one pass of body and head at the same time stamp. FrameUpdate calls it again in mode 0
// whenever the longer of the two has run out.
void hxTestModel::PlayFromNow() {
    const int now = gameLocal.gameTime;
    hxAnimator* headAnimator = HeadAnimator();
    const hxAnim* played = animator.AnimAt(anim);
    // An anim of a single frame has nothing to play through, so it is cycled and stays on show.
    if (played != nullptr && played->FrameCount() < 2) {
        animator.CycleAnim(ANIMCHANNEL_ALL, anim, now, BlendMs());
    } else {
        animator.PlayAnim(ANIMCHANNEL_ALL, anim, now, BlendMs());
        // A longer head line keeps the body moving until the head is done.
        if (headAnimator != nullptr && AnimDuration(headAnimator, headAnim) > AnimDuration(&animator, anim)) {
            // A cycle count of -1 loops without end. With a body anim of 2 s and a head anim of 5
            // s, the body repeats until the replay at 5 s restarts both.
            if (hxAnimBlend* blend = animator.CurrentAnim(ANIMCHANNEL_ALL)) blend->SetCycleCount(-1);
        }
    }
    // Head number 0 means no anim for the head, so the head is not touched.
    if (headAnimator != nullptr && headAnim != 0) headAnimator->PlayAnim(ANIMCHANNEL_ALL, headAnim, now, BlendMs());
    animator.SetStripOriginOffset(false);
}

// Starts the current anim over in the given mode, on the body and, when it has an anim, on the
// head. Values outside 1 to 5 take the mode 0 path.
void hxTestModel::ApplyMode(int mode) {
    // Sounds of the anim shown before would otherwise run on into the new one.
    HaltSoundChannel(SOUND_CHANNEL_ALL, false);
    hxAnimator* headAnimator = HeadAnimator();
    if (hxAFAttachment* attached = Head()) attached->HaltSoundChannel(SOUND_CHANNEL_ALL, false);
    const int now = gameLocal.gameTime;
    if (mode >= 1 && mode <= 5) {
        ApplyModeTo(animator, mode, anim, frame, now);
        if (headAnimator != nullptr && headAnim != 0) ApplyModeTo(*headAnimator, mode, headAnim, frame, now);
    } else {
        PlayFromNow();
    }
    // Recorded last, so FrameUpdate calls this once per change and not every frame.
    appliedMode = mode;
}

// The clip box goes where the animation carries the model: its "origin" joint, without the
// definition's offset, placed by the physics.
void hxTestModel::FollowOriginJoint() {
    hxClipModel* clip = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
    const hxDeclModelDef* modelDef = animator.ModelDef();
    if (clip == nullptr || modelDef == nullptr) return;
    hxVec3 offset;
    hxMat3 jointAxis;
    // Without a joint transform the clip model stays where it is.
    if (!animator.JointTransformAt(animator.FindJoint("origin"), gameLocal.gameTime, offset, jointAxis)) return;
    // The joint offset is in model space, so it is turned by the physics axis before it is added.
    // With an unturned model at (100, 0, 0), the joint at (12, 0, 4) and a model offset of (0, 0,
    // 4), the box goes to (112, 0, 0).
    const hxVec3 at = physics->OriginOf(0) + (offset - modelDef->ModelOffset()) * physics->AxisOf(0);
    clip->LinkIntoSectors(this, 0, at, clip->axis);
}

// One frame: mode change or replay, copied joints, physics and turning, then animation and
// visuals. The last two run even when thinking is off.
void hxTestModel::FrameUpdate() {
    if ((thinkFlags & TH_THINK) != 0) {
        const int mode = g_testModelAnimate.IntegerValue();
        // Only the current model follows g_testModelAnimate. A kept one goes on in its last mode,
        // and nothing happens until an anim has been chosen.
        if (anim != 0 && currentTestModel == this && appliedMode != mode) ApplyMode(mode);
        // Mode 0 repeats by hand: started at 10000 ms with an animTime of 3000, the anim begins
        // again on the first frame at or after 13000, and startTime moves to that frame.
        if (appliedMode == 0 && anim != 0 && gameLocal.gameTime >= startTime + animTime) {
            startTime = gameLocal.gameTime;
            HaltSoundChannel(SOUND_CHANNEL_ALL, false);
            PlayFromNow();
        }
        if (hxAFAttachment* attached = Head()) {
            for (int i = 0; i < copiedJoints.Num(); i++) {
                CopyJointTransform(*this, *attached, copiedJoints[i], gameLocal.gameTime);
            }
        }
        RunPhysicsStep();
        // Turns per minute as degrees a second about the up axis, from its present angles.
        const float yawSpeed = 360.0f * g_testModelRotate.FloatValue() / 60.0f;
        // Set again each frame from the angles just reached, so a new g_testModelRotate changes
        // the speed without a jump. A value of 10 gives 360 * 10 / 60 = 60 degrees a second.
        parametric.AssignAngularExtrapolation(0x42, gameLocal.gameTime, 0, physics->AxisOf(0).ToAngles(),
                                              hxAngles(0.0f, yawSpeed, 0.0f), hxAngles(0.0f, 0.0f, 0.0f));
        // Follows the physics step because it places the box from the origin and axis that step
        // leaves.
        FollowOriginJoint();
    }
    StepAnimation();
    SubmitVisuals();

    // Printed every frame for the current model only. The times count from the start of each
    // blend, so body and head can differ.
    if (currentTestModel == this && g_showTestModelFrame.BoolValue() && anim != 0) {
        if (const hxAnimBlend* blend = animator.CurrentAnim(ANIMCHANNEL_ALL)) {
            gameLocal.Printf("^5 Anim: ^7%s  ^5Frame: ^7%d/%d  Time: %.3f\n", blend->AnimFullName(),
                             blend->FrameNumberAt(gameLocal.gameTime), blend->FrameCount(),
                             float(gameLocal.gameTime - blend->BeginTime()) * 0.001f);
            const hxAnimBlend* headBlend =
                headAnim != 0 && HeadAnimator() != nullptr ? HeadAnimator()->CurrentAnim(ANIMCHANNEL_ALL) : nullptr;
            if (headBlend != nullptr) {
                gameLocal.Printf("^5 Head: ^7%s  ^5Frame: ^7%d/%d  Time: %.3f\n\n", headBlend->AnimFullName(),
                                 headBlend->FrameNumberAt(gameLocal.gameTime), headBlend->FrameCount(),
                                 float(gameLocal.gameTime - headBlend->BeginTime()) * 0.001f);
            } else {
                gameLocal.Printf("\n\n");
            }
        }
    }
}

// =============================================================================================
// Animation steps
// =============================================================================================

void hxTestModel::StartAnimFromNumber(const char* typedName) {
    // "testAnim" matches the head by the typed name and says when it has no idle; stepping is quiet.
    const bool quiet = typedName == nullptr;
    // The caller has already set anim. This works out names, times and the matching head anim; the
    // body is not started here.
    const hxAnim* played = animator.AnimAt(anim);
    startTime = gameLocal.gameTime;
    animTime = played != nullptr ? played->Duration() : 0;
    // "testAnim" names the anim as it was typed (a base name stands for its numbered variants).
    animName = !quiet ? typedName : played != nullptr ? played->FullName() : "";
    // Cleared first, so a model without a head does not keep an old number.
    headAnim = 0;
    if (hxAnimator* headAnimator = HeadAnimator()) {
        headAnimator->ClearAllChannels(gameLocal.gameTime, 0);
        headAnim = HeadAnimFor(quiet ? animName.Text() : typedName);
        if (headAnim == 0 && !quiet) gameLocal.Printf("Missing 'idle' anim for head.\n");
        // The longer of the two sets the replay time in mode 0: a body of 1200 ms and a head of
        // 3000 ms repeat every 3000 ms.
        animTime = std::max(animTime, AnimDuration(headAnimator, headAnim));
    }
    // Milliseconds split into seconds and three padded digits: 2045 prints as 2.045.
    gameLocal.Printf("anim '%s', %d.%03d seconds, %d frames\n", animName.Text(), animTime / 1000, animTime % 1000,
                     played != nullptr ? played->FrameCount() : 0);
    if (quiet && headAnim != 0) {
        const hxAnim* headPlayed = HeadAnimator()->AnimAt(headAnim);
        const int headTime = AnimDuration(HeadAnimator(), headAnim);
        gameLocal.Printf("head '%s', %d.%03d seconds, %d frames\n", headPlayed->FullName(), headTime / 1000,
                         headTime % 1000, headPlayed->FrameCount());
    }
    // -1 matches none of the modes 0 to 5, so the next FrameUpdate applies the mode again even
    // though the variable has not changed.
    appliedMode = -1;
}

void hxTestModel::TestAnim(const char* name) {
    const int found = animator.FindAnim(name);
    // Anim numbers start at 1 and 0 means not found; the anim on show then stays as it was.
    if (found == 0) {
        gameLocal.Printf("Animation '%s' not found.\n", name);
        return;
    }
    anim = found;
    StartAnimFromNumber(name);
}

// Fades from the first anim to the second over the given number of frames. Both names are looked
// up before anything changes, so a wrong one leaves the model as it is.
void hxTestModel::BlendAnim(const char* first, const char* second, int frames) {
    const int one = animator.FindAnim(first);
    if (one == 0) {
        gameLocal.Printf("Animation '%s' not found.\n", first);
        return;
    }
    const int two = animator.FindAnim(second);
    if (two == 0) {
        gameLocal.Printf("Animation '%s' not found.\n", second);
        return;
    }
    animName = second;
    // The first anim starts with no blend time, so it is fully in place when the second begins to
    // fade in over it.
    animator.CycleAnim(ANIMCHANNEL_ALL, one, gameLocal.gameTime, 0);
    animator.CycleAnim(ANIMCHANNEL_ALL, two, gameLocal.gameTime, FramesToMs(frames));
    anim = two;
    // The head takes no part in the blend, and with 0 later mode changes leave it alone too.
    headAnim = 0;
}

void hxTestModel::NextAnim() {
    // Slot 0 holds no anim, so a count of 1 means there are none to step through.
    const int slots = animator.AnimSlotCount();
    if (slots <= 1) return;
    anim++;
    // Wraps within 1 to slots - 1: with 4 slots, anim 3 is followed by 1.
    if (anim >= slots) anim = 1;
    StartAnimFromNumber(nullptr);
    frame = 1;
}

void hxTestModel::PrevAnim() {
    const int slots = animator.AnimSlotCount();
    if (slots <= 1) return;
    anim--;
    // Wraps the other way: with 4 slots, stepping back from 1 gives 3.
    if (anim < 1) anim = slots - 1;
    StartAnimFromNumber(nullptr);
    // A frame number from the previous anim could lie past the end of this one, so the held frame
    // starts over at 1.
    frame = 1;
}

void hxTestModel::NextFrame() {
    const int mode = g_testModelAnimate.IntegerValue();
    // Stepping makes sense only in the two modes that hold a frame; in the others the command does
    // nothing.
    if (anim == 0 || (mode != 3 && mode != 5)) return;
    const hxAnim* shown = animator.AnimAt(anim);
    const int count = shown != nullptr ? shown->FrameCount() : 0;
    frame++;
    // Frames count from 1: after frame 40 of 40 comes 1.
    if (frame > count) frame = 1;
    gameLocal.Printf("^5 Anim: ^7%s\n^5Frame: ^7%d/%d\n\n", shown != nullptr ? shown->FullName() : "", frame, count);
    // Makes the next FrameUpdate hold the new frame on body and head through ApplyMode.
    appliedMode = -1;
}

void hxTestModel::PrevFrame() {
    const int mode = g_testModelAnimate.IntegerValue();
    if (anim == 0 || (mode != 3 && mode != 5)) return;
    const hxAnim* shown = animator.AnimAt(anim);
    const int count = shown != nullptr ? shown->FrameCount() : 0;
    frame--;
    // Stepping back from frame 1 of 40 gives 40.
    if (frame < 1) frame = count;
    gameLocal.Printf("^5 Anim: ^7%s\n^5Frame: ^7%d/%d\n\n", shown != nullptr ? shown->FullName() : "", frame, count);
    appliedMode = -1;
}

// =============================================================================================
// Commands
// =============================================================================================

void TestModel_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    // The old model goes before the name is looked at, so the command without a name just removes
    // it, and a name that fails leaves no test model.
    if (hxTestModel* old = hxTestModel::Current()) {
        hxTestModel::SetCurrent(nullptr);
        delete old;
    }
    if (args.Argc() < 2) return;

    hxStr name(args.Argv(1));
    hxDict spawnArgs;
    // The name is tried as an entity definition, then as a model definition, then as a model file.
    // Only the first brings its own spawn keys; the other two give just "model".
    if (const hxDict* def = gameLocal.FindEntityDefDict(name.Text(), false)) {
        spawnArgs = *def;
    } else {
        const bool modelDef = declManager != nullptr && declManager->FindType(DECL_MODELDEF, name.Text(), false) != nullptr;
        if (!modelDef) {
            // A bare name is taken as an ".ase" file: "crate" becomes "crate.ase". Names with a
            // dot or a leading underscore stay as typed.
            if (name.Text()[0] != '_' && !HasExtension(name.Text())) name.AppendText(".ase");
            // A modelling-tool scene is exported first and shown through the mesh the export
            // writes beside it; without a converter only a mesh exported before is found.
            if (name.FindText(".ma", false) >= 0 || name.FindText(".mb", false) >= 0) {
                hxModelExport exporter;
                exporter.ExportMesh(name.Text());
                name.ReplaceExtension("md5mesh");
            }
            if (renderModelManager == nullptr || renderModelManager->LookupModelNoDefault(name.Text()) == nullptr) {
                gameLocal.Printf("Can't register model\n");
                return;
            }
        }
        spawnArgs.Set("model", name.Text());
    }
    hxVec3 forward;
    player->viewAngles.ToVectors(&forward, nullptr, nullptr);
    const hxVec3 origin = player->physics->OriginOf(0) + forward * TEST_MODEL_DISTANCE;
    // Position and facing go in as spawn keys, since they must be known before the entity is
    // spawned.
    spawnArgs.Set("origin", origin.ToString(2));
    char angle[64];
    // Turned half round to face the player: a view yaw of 90 gives an angle of 270.
    std::snprintf(angle, sizeof(angle), "%f", player->viewAngles.yaw + 180.0f);
    spawnArgs.Set("angle", angle);
    hxEntity* spawned = gameLocal.SpawnEntityType(hxTestModel::Type, &spawnArgs);
    if (spawned == nullptr || !spawned->IsType(hxTestModel::Type)) return;
    auto* model = static_cast<hxTestModel*>(spawned);
    hxTestModel::SetCurrent(model);
    model->renderEntity.shaderParms[4] = -NowSeconds();
}

void TestSkin_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    hxTestModel* model = ActiveOrSay("No active testModel\n");
    if (model == nullptr) return;
    if (args.Argc() < 2) {
        gameLocal.Printf("removing testSkin.\n");
        // A null skin takes the test skin off again, which is how the command without an argument
        // ends the test.
        model->AssignSkin(nullptr);
        return;
    }
    model->AssignSkin(declManager != nullptr ? declManager->FindSkin(args.Argv(1), true) : nullptr);
}

void TestShaderParm_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    hxTestModel* model = ActiveOrSay("No active testModel\n");
    if (model == nullptr) return;
    if (args.Argc() != 3) {
        gameLocal.Printf("USAGE: testShaderParm <parmNum> <float | \"time\">\n");
        return;
    }
    const int parm = std::atoi(args.Argv(1));
    if (parm < 0 || parm > MAX_SHADER_PARM) {
        gameLocal.Printf("parmNum %i out of range\n", parm);
        return;
    }
    // The word "time" stores the negated clock, as the spawn does for parm 4, so an effect timed
    // by that parm starts now. Other text that is not a number gives 0.
    const float value = hxStr::CompareNoCase(args.Argv(2), "time") == 0 ? -NowSeconds() : float(std::atof(args.Argv(2)));
    model->AssignShaderParm(parm, value);
}

void KeepTestModel_f(const hxCmdArgs&) {
    hxTestModel* model = hxTestModel::Current();
    if (model == nullptr) {
        gameLocal.Printf("No active testModel.\n");
        return;
    }
    gameLocal.Printf("modelDef %i kept\n", model->modelDefHandle);
    // Only the pointer is dropped. The entity stays in the world, the next testModel does not
    // delete it, and the animation commands no longer reach it.
    hxTestModel::SetCurrent(nullptr);
}

void TestAnim_f(const hxCmdArgs& args) {
    hxTestModel* model = ActiveOrSay("No testModel active.\n");
    if (model == nullptr) return;
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: testanim <animname>\n");
        return;
    }
    model->TestAnim(args.Argv(1));
}

void TestParticleStopTime_f(const hxCmdArgs&) {
    hxTestModel* model = ActiveOrSay("No testModel active.\n");
    if (model == nullptr) return;
    // Stored as the plain time, not negated as in parm 4: it marks a moment on the clock. The
    // render entity is written directly, so the refresh has to follow.
    model->renderEntity.shaderParms[8] = NowSeconds();
    model->RefreshVisualsAndSound();
}

void NextAnim_f(const hxCmdArgs&) {
    if (hxTestModel* model = ActiveOrSay("No testModel active.\n")) model->NextAnim();
}

void PrevAnim_f(const hxCmdArgs&) {
    if (hxTestModel* model = ActiveOrSay("No testModel active.\n")) model->PrevAnim();
}

void NextFrame_f(const hxCmdArgs&) {
    if (hxTestModel* model = ActiveOrSay("No testModel active.\n")) model->NextFrame();
}

void PrevFrame_f(const hxCmdArgs&) {
    if (hxTestModel* model = ActiveOrSay("No testModel active.\n")) model->PrevFrame();
}

void TestBlend_f(const hxCmdArgs& args) {
    hxTestModel* model = ActiveOrSay("No testModel active.\n");
    if (model == nullptr) return;
    // The count includes the command's own name, so 4 means all three arguments are there.
    if (args.Argc() < 4) {
        gameLocal.Printf("usage: testblend <anim1> <anim2> <frames>\n");
        return;
    }
    model->BlendAnim(args.Argv(1), args.Argv(2), std::atoi(args.Argv(3)));
}
