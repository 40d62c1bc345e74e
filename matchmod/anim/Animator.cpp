// The animator's record, binding, queries and playback.
#include "matchmod/anim/Animator.h"

#include "baselib/heap/Heap.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/entity/Entity.h"
#include "renderer/ModelManager.h"

#include <algorithm>

// =============================================================================================
// The animator: construction, binding, queries and the channel rules of playback
// =============================================================================================

namespace {

// Binds an entity's animator to a model definition, answers joint and anim queries from it, and
// plays anims on channels of three blend slots. Slot 0 holds the current anim; starting another
// normally pushes it into slot 1, where it fades out, and slot 1 into slot 2. The play calls
// switch on the owner's TH_ANIMATE thinking, and RunFrameCommands switches it off once nothing
// moves. Queries made without a bound definition give neutral results, and anim number 0 stands
// for no anim.
const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);

}  // namespace

hxAnimator::hxAnimator() {
    frameBounds.Clear();
    poseBounds.Clear();
    for (auto& channel : channelSlots) {
        for (hxAnimBlend& blend : channel) blend.MakeIdle(nullptr);
    }
}

hxAnimator::~hxAnimator() { ReleaseData(); }

// The count is reset along with the pointer, so JointFrame cannot hand out a count for matrices
// that are gone.
void hxAnimator::FreeJointMatrices() {
    MemoryFreeAligned(jointMatrices);
    jointMatrices = nullptr;
    jointCount = 0;
}

void hxAnimator::FreePoseFrame() {
    MemoryFreeAligned(poseJointFrame);
    poseJointFrame = nullptr;
    poseJointFrameCount = 0;
    // The pending mark has to go too, or a pose left by the last EndAFPose would still be worked
    // out after the release.
    posePending = false;
}

// Also run by the destructor, so the owner entity must still be alive then or have been set to
// null. The owner, rateScale and the origin stripping setting are kept for the next binding.
void hxAnimator::ReleaseData() {
    if (ownerEntity != nullptr) ownerEntity->DisableThinking(TH_ANIMATE);
    for (auto& channel : channelSlots) {
        for (hxAnimBlend& blend : channel) blend.MakeIdle(nullptr);
    }
    // Swapping with an empty vector gives back the array's storage as well as the modifiers;
    // clear() would keep the capacity.
    std::vector<std::unique_ptr<hxJointModifier>>().swap(jointModifiers);
    FreeJointMatrices();
    boundModelDef = nullptr;
    FreePoseFrame();
    baseFrameBuilt = false;
    MarkJointsDirty();
}

hxRenderModel* hxAnimator::BindModelDef(const char* name) {
    // The release comes before any check, so a failed bind leaves the animator unbound and not on
    // its former definition.
    ReleaseData();
    if (name == nullptr || name[0] == '\0' || declManager == nullptr) return nullptr;
    // The cast gives null for a declaration of another class, which is then treated like a missing
    // one.
    const auto* def = dynamic_cast<const hxDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name, false));
    if (def == nullptr) return nullptr;
    hxRenderModel* model = def->RenderModel();
    if (model == nullptr) return nullptr;
    boundModelDef = def;
    def->TouchModel();
    // ReleaseData has already freed the former matrices, so nothing is lost when the members are
    // set up anew. The stripping setting is read here, so it must be set before binding to affect
    // this first frame.
    def->BuildDefaultJointFrame(jointCount, jointMatrices, frameBounds, stripOriginOffset);
    model->Reset();
    for (auto& channel : channelSlots) {
        for (hxAnimBlend& blend : channel) blend.MakeIdle(def);
    }
    return model;
}

hxRenderModel* hxAnimator::RenderModel() const {
    return boundModelDef != nullptr ? boundModelDef->RenderModel() : nullptr;
}

// ---- Joint queries -----------------------------------------------------------------------------

int hxAnimator::FindJoint(const char* name) const {
    const hxRenderModel* model = RenderModel();
    if (model == nullptr || name == nullptr) return -1;
    return model->FindJoint(name);
}

const char* hxAnimator::JointNameOf(int joint) const {
    const hxRenderModel* model = RenderModel();
    // The index is checked before the model is asked, and failure gives an empty string, so
    // callers can print the result without a null test.
    return model != nullptr && joint >= 0 && joint < model->JointCount() ? model->JointNameAt(joint) : "";
}

int hxAnimator::GetChannelForJoint(int joint) const {
    if (boundModelDef == nullptr) {
        gameLocal.Error("hxAnimator::GetChannelForJoint: NULL model");
        return 0;
    }
    // The joint must lie within both the built matrices and the definition's own joint list.
    if (joint < 0 || joint >= jointCount || joint >= boundModelDef->JointCount()) {
        gameLocal.Error("hxAnimator::GetChannelForJoint: invalid joint num (%d)", joint);
        return 0;
    }
    return boundModelDef->GetJoint(joint)->channel;
}

// Scans the parent list upwards, so the child with the lowest index wins: if joints 4 and 7 both
// have parent 2, joint 2 gives 4. A joint without children gives itself, not -1.
int hxAnimator::FirstChildJoint(int joint) const {
    if (boundModelDef == nullptr) return -1;
    const int* parents = boundModelDef->JointParentList();
    for (int i = 0; i < boundModelDef->JointCount(); i++) {
        if (parents[i] == joint) return i;
    }
    return joint;
}

int hxAnimator::FirstChildJointByName(const char* name) const {
    if (boundModelDef == nullptr) return -1;
    return FirstChildJoint(FindJoint(name));
}

void hxAnimator::GetJointList(const char* jointNames, std::vector<int>& list) const {
    // Without a definition or a name string, the caller's list is left as it was.
    if (boundModelDef != nullptr && jointNames != nullptr) boundModelDef->ParseJointList(jointNames, list);
}

// ---- Anim queries ------------------------------------------------------------------------------

int hxAnimator::FindAnim(const char* name) const {
    if (boundModelDef == nullptr || name == nullptr) return 0;
    return boundModelDef->AnimByName(name);
}

int hxAnimator::AnimSlotCount() const { return boundModelDef != nullptr ? boundModelDef->AnimCount() : 0; }

// The per-anim queries below go through here and turn a null into an empty string, a zero or empty
// flags; the play calls use the same null to refuse an anim.
const hxAnim* hxAnimator::AnimAt(int anim) const {
    return boundModelDef != nullptr ? boundModelDef->AnimAt(anim) : nullptr;
}

bool hxAnimator::HasAnimNamed(const char* name) const {
    return boundModelDef != nullptr && name != nullptr && boundModelDef->HasAnimNamed(name);
}

hxAnimFlags hxAnimator::AnimFlagsAt(int anim) const {
    const hxAnim* a = AnimAt(anim);
    return a != nullptr ? a->OptionFlags() : hxAnimFlags{};
}

const char* hxAnimator::AnimFullName(int anim) const {
    const hxAnim* a = AnimAt(anim);
    return a != nullptr ? a->FullName() : "";
}

const char* hxAnimator::AnimBaseName(int anim) const {
    const hxAnim* a = AnimAt(anim);
    return a != nullptr ? a->BaseName() : "";
}

int hxAnimator::AnimClipCount(int anim) const {
    const hxAnim* a = AnimAt(anim);
    return a != nullptr ? a->ClipCount() : 0;
}

const char* hxAnimator::AnimClipFileName(int anim, int clip) const {
    const hxAnim* a = AnimAt(anim);
    // The bound is the fixed number of clip places, not this anim's ClipCount, so a place without
    // a clip is caught by the null test that follows.
    if (a == nullptr || clip < 0 || clip >= hxAnim::MAX_SYNCED_ANIMS) return "";
    const hxMD5Anim* md5 = a->MD5AnimAt(clip);
    return md5 != nullptr ? md5->FileName() : "";
}

int hxAnimator::AnimFrameCount(int anim) const {
    const hxAnim* a = AnimAt(anim);
    return a != nullptr ? a->FrameCount() : 0;
}

int hxAnimator::AnimDuration(int anim) const {
    const hxAnim* a = AnimAt(anim);
    return a != nullptr ? a->Duration() : 0;
}

const hxVec3& hxAnimator::AnimTotalDelta(int anim) const {
    const hxAnim* a = AnimAt(anim);
    // The result is a reference, so the missing case needs an object that outlives the call.
    return a != nullptr ? a->TotalDelta() : ZERO_VEC;
}

void hxAnimator::SetAnimSpeed(int anim, float rate) {
    const hxAnim* a = AnimAt(anim);
    // The rate is the definition's own setting, which every animator bound to it shares.
    if (a != nullptr) const_cast<hxAnim*>(a)->SetRate(rate);
}

void hxAnimator::SetAnimSpeedByName(const char* name, float rate) {
    if (boundModelDef == nullptr) return;
    const int anim = FindAnim(name);
    if (anim != 0) SetAnimSpeed(anim, rate);
}

// ---- Playback ----------------------------------------------------------------------------------

bool hxAnimator::CheckChannel(int channel, const char* operation) {
    if (channel >= ANIMCHANNEL_ALL && channel < ANIM_NUM_ANIM_CHANNELS) return true;
    gameLocal.Error("hxAnimator::%s : channel out of range", operation);
    return false;
}

// Unlike CurrentAnim, answers null for a bad channel without raising a game error.
const hxAnimBlend* hxAnimator::Slot(int channel, int slot) const {
    if (channel < 0 || channel >= ANIM_NUM_ANIM_CHANNELS || slot < 0 || slot >= NUM_SLOTS) return nullptr;
    return &channelSlots[channel][slot];
}

hxAnimBlend* hxAnimator::CurrentAnim(int channel) {
    if (!CheckChannel(channel, "CurrentAnim")) return nullptr;
    return &channelSlots[channel][0];
}

bool hxAnimator::GetAnimCount(int channel, int time) const {
    if (channel < 0 || channel >= ANIM_NUM_ANIM_CHANNELS) {
        gameLocal.Error("hxAnimator::GetAnimCount : channel (%d) out of range", channel);
        return false;
    }
    // Only the two older slots are looked at, so a current anim playing alone gives false.
    return !channelSlots[channel][1].HasFinished(time) || !channelSlots[channel][2].HasFinished(time);
}

// Does not check the channel itself, so callers must pass a valid one.
void hxAnimator::PushChannel(int channel, int time, int fadeTime) {
    hxAnimBlend* slots = channelSlots[channel];
    // A current anim with no weight, or one started at this very time, is not worth keeping: the
    // caller overwrites slot 0 and the older slots stay. Two PlayAnim calls at time 1000 thus
    // leave only the second, not a fade from the first.
    if (slots[0].WeightAt(time) == 0.0f || slots[0].startTime == time) return;
    // The older slot moves first, or slot 1 would be overwritten before it is saved. Whatever slot
    // 2 held is dropped, even in mid-fade.
    slots[2] = slots[1];
    slots[1] = slots[0];
    slots[0].MakeIdle(boundModelDef);
    if (fadeTime != 0) {
        slots[1].FadeOut(time, fadeTime);
    } else {
        // With no fade time the anim just pushed is cut at once; the one now in slot 2 keeps its
        // own fade.
        slots[1].MakeIdle(slots[1].modelDef);
    }
    MarkJointsDirty();
}

void hxAnimator::PlayAnim(int channel, int anim, int time, int blendTime) {
    if (!CheckChannel(channel, "PlayAnim")) return;
    // Tested before the push, so an unknown anim number leaves the channel playing undisturbed.
    if (AnimAt(anim) == nullptr) return;
    PushChannel(channel, time, blendTime);
    channelSlots[channel][0].StartOnce(boundModelDef, anim, time, blendTime, rateScale);
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
}

void hxAnimator::CycleAnim(int channel, int anim, int time, int blendTime) {
    if (!CheckChannel(channel, "CycleAnim")) return;
    if (AnimAt(anim) == nullptr) return;
    PushChannel(channel, time, blendTime);
    hxAnimBlend& current = channelSlots[channel][0];
    current.StartLooping(boundModelDef, anim, time, blendTime, rateScale);
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);

    // A sync_cycle anim following another starts at the phase the old one stands at.
    const hxAnimBlend& previous = channelSlots[channel][1];
    const hxAnim* oldAnim = previous.Anim();
    const hxAnim* newAnim = current.Anim();
    // Syncing needs an anim in both slots. After a push that left slot 0 in place, slot 1 still
    // holds an earlier anim, and that is the one compared.
    if (current.animNum == 0 || previous.animNum == 0 || oldAnim == nullptr || newAnim == nullptr) return;
    if (!(oldAnim->OptionFlags().bits & ANIMFLAG_SYNC_CYCLE) || !(newAnim->OptionFlags().bits & ANIMFLAG_SYNC_CYCLE)) {
        return;
    }
    const hxMD5Anim* oldClip = oldAnim->MD5AnimAt(0);
    // The frame count is the divisor of the phase, so an empty clip must end here.
    if (oldClip == nullptr || oldClip->FrameCount() < 1) return;
    int frame;
    if (previous.frameHeld) {
        frame = previous.heldFrame.frame;
    } else {
        hxFrameBlend fb;
        oldClip->TimeToFrameBlend(previous.LocalTimeAt(time), previous.cycles, fb);
        frame = fb.frame + 1;
    }
    const float phase = float(frame) / float(oldClip->FrameCount());
    const float length = float(newAnim->Duration());
    // Sets the start back by the phase's share of the new anim's run. With the old clip at frame
    // 12 of 48 the phase is 0.25; a 1000 ms anim at rate 2 runs 500 ms, so it starts 125 ms before
    // the game time.
    const float start = float(gameLocal.gameTime) - (length / current.rate) * phase;
    // start == start fails only for NaN, which falls back to the game time. The clamp limits are
    // the largest float below 2^31 and its negative, so even an infinite result, as from a zero
    // rate, converts to int within range.
    current.startTime = start == start ? int(std::clamp(start, -2147483520.0f, 2147483520.0f)) : gameLocal.gameTime;
    current.SetCycleCount(current.cycles);
}

void hxAnimator::SyncToChannel(int toChannel, int fromChannel, int time, int blendTime) {
    if (toChannel < 0 || toChannel >= ANIM_NUM_ANIM_CHANNELS || fromChannel < 0 ||
        fromChannel >= ANIM_NUM_ANIM_CHANNELS) {
        gameLocal.Error("hxAnimator::SyncToChannel : channel out of range");
        return;
    }
    hxAnimBlend& source = channelSlots[fromChannel][0];
    hxAnimBlend& target = channelSlots[toChannel][0];
    // Read before the push, as the weight the target will fade towards.
    const float weight = source.TargetWeight();
    if (source.Anim() != target.Anim() || source.BeginTime() != target.BeginTime() ||
        source.FinishTime() != target.FinishTime()) {
        // Only another channel can differ, so the push leaves the source where it is.
        PushChannel(toChannel, time, blendTime);
        // Copying the whole blend gives the target the same anim, start and finish, so the next
        // call finds the channels in step and only adjusts the weight.
        target = source;
        // The copied weights are zeroed so that the target fades in from nothing instead of
        // appearing at the source's weight.
        target.blendStartValue = 0.0f;
        target.blendEndValue = 0.0f;
    }
    target.FadeTo(time - 1, weight, blendTime);
    // RunFrameCommands visits every channel, so with commands left on, the copy would run the
    // source's commands a second time.
    target.EnableFrameCommands(false);
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
}

void hxAnimator::SetFrame(int channel, int anim, const hxFrameBlend& frame) {
    if (!CheckChannel(channel, "SetFrame")) return;
    if (AnimAt(anim) == nullptr) return;
    // The zero fade time cuts the former anim, so the held frame is not mixed with it.
    PushChannel(channel, gameLocal.gameTime, 0);
    channelSlots[channel][0].HoldFrame(boundModelDef, anim, frame);
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
}

// Fades all three slots of the channel. The owner's thinking is left on so the fade can play out;
// RunFrameCommands ends it later.
void hxAnimator::Clear(int channel, int time, int clearTime) {
    if (!CheckChannel(channel, "Clear")) return;
    for (hxAnimBlend& blend : channelSlots[channel]) blend.FadeOut(time, clearTime);
    MarkJointsDirty();
}

void hxAnimator::ClearAllChannels(int time, int clearTime) {
    for (auto& channel : channelSlots) {
        for (hxAnimBlend& blend : channel) blend.FadeOut(time, clearTime);
    }
    // The figure pose belongs to no single channel, so it is dropped here and not in Clear.
    ClearAFPose();
    MarkJointsDirty();
}

// Mixes the turns of the blends on the shared channel and on the root joint's channel, taking only
// anims flagged ANIMFLAG_ANIM_TURN. When none contributes, turn is the identity and the result
// false, so turn is always set.
bool hxAnimator::TurnDelta(int fromTime, int toTime, hxMat3& turn) const {
    if (boundModelDef == nullptr || RenderModel() == nullptr || fromTime == toTime) {
        turn = hxMat3::IDENTITY;
        return false;
    }
    hxQuat q(0.0f, 0.0f, 0.0f, 1.0f);
    float weight = 0.0f;
    auto visit = [&](int channel) {
        for (const hxAnimBlend& blend : channelSlots[channel]) {
            if (blend.frameHeld || !blend.allowMove) continue;
            // The sum is made in 64 bits so that a late start plus fromTime cannot overflow an
            // int. An endTime of zero or less is not treated as an end.
            if (blend.endTime > 0 && int64_t(blend.endTime) < int64_t(blend.startTime) + fromTime) continue;
            const hxAnim* anim = blend.Anim();
            if (anim == nullptr || !(anim->OptionFlags().bits & ANIMFLAG_ANIM_TURN)) continue;
            const float w = blend.WeightAt(toTime);
            if (w == 0.0f) continue;
            // The first time counts from the blend's own start.
            const int t1 = blend.LocalTimeFromElapsed(fromTime);
            int t2 = blend.LocalTimeAt(toTime);
            // A second time below the first means the anim has looped in between. In a 1000 ms
            // anim, 900 to 100 becomes 900 to 1100, a step of 200 ms forwards and not 800 ms back.
            if (t2 < t1) t2 += anim->Duration();
            hxQuat d;
            blend.TurnBetween(anim, t1, t2, d);
            if (weight != 0.0f) {
                // Keeps a running weighted mean: after a blend of weight 0.6, one of weight 0.2
                // moves the result 0.2 / 0.8 = 0.25 of the way towards itself. The first blend is
                // taken whole, since there is nothing to mix it with.
                q.Slerp(q, d, w / (weight + w));
                weight += w;
            } else {
                q = d;
                weight = w;
            }
        }
    };
    visit(ANIMCHANNEL_ALL);
    const int rootChannel = boundModelDef->JointCount() > 0 ? boundModelDef->GetJoint(0)->channel : ANIMCHANNEL_ALL;
    // When the root joint is on the shared channel, that channel has already been visited, and a
    // second pass would count its blends twice.
    if (rootChannel != ANIMCHANNEL_ALL) visit(rootChannel);
    if (weight > 0.0f) {
        turn = q.ToMat3();
        return true;
    }
    turn = hxMat3::IDENTITY;
    return false;
}

// ---- State -------------------------------------------------------------------------------------

bool hxAnimator::FrameHasChanged(int time) const {
    if (boundModelDef == nullptr || RenderModel() == nullptr) return false;
    // A figure pose set for this time or later counts as a change whatever the channels do.
    if (!poseJoints.empty() && poseTime >= time) return true;
    bool animating = false;
    for (const auto& channel : channelSlots) {
        for (const hxAnimBlend& blend : channel) {
            // An idle slot's pose never changes.
            if (blend.AnimIndex() != 0 && blend.PoseChangedAt(time)) return true;
            if (!blend.HasFinished(time)) animating = true;
        }
    }
    // A forced rebuild reports a change only while some slot is unfinished; once all have
    // finished, MarkJointsDirty alone does not make this true.
    return rebuildForced && animating;
}

// ignorePose leaves the figure pose out of the answer, for RunFrameCommands, which tests the pose
// itself first. Unlike FrameHasChanged, this asks whether blends are still running, not whether
// their pose differs.
bool hxAnimator::StillAnimating(int time, bool ignorePose) const {
    if (boundModelDef == nullptr || RenderModel() == nullptr) return false;
    if (!ignorePose && !poseJoints.empty() && poseTime >= time) return true;
    for (const auto& channel : channelSlots) {
        for (const hxAnimBlend& blend : channel) {
            if (!blend.HasFinished(time)) return true;
        }
    }
    return false;
}

int hxAnimator::AllocatedBytes() const {
    // The modifiers are held by pointer: the pointer array counts by its capacity, the objects by
    // how many exist.
    size_t size = jointModifiers.capacity() * sizeof(hxJointModifier*) + jointModifiers.size() * sizeof(hxJointModifier);
    size += size_t(jointCount) * sizeof(hxJointMat);
    size += poseJoints.capacity() * sizeof(int) + poseJointModifiers.capacity() * sizeof(hxAFPoseJointMod);
    size += size_t(poseJointFrameCount) * sizeof(hxJointQuat);
    return int(size);
}

int hxAnimator::MemorySize() const { return int(sizeof(*this)) + AllocatedBytes(); }

void hxAnimator::RunFrameCommands(int fromTime, int toTime) {
    if (boundModelDef == nullptr) return;
    if (RenderModel() != nullptr) {
        for (const auto& channel : channelSlots) {
            for (const hxAnimBlend& blend : channel) {
                // All three slots are visited, so an anim that is fading out still runs its
                // commands.
                if (blend.AnimIndex() != 0) blend.RunFrameCommands(ownerEntity, fromTime, toTime);
            }
        }
        // A pose that reaches toTime or later keeps the entity thinking even when all blends have
        // finished.
        if (!poseJoints.empty() && toTime <= poseTime) return;
        if (StillAnimating(toTime, true)) return;
    }
    // Reached when nothing animates, or at once when the definition has no render model. The
    // commands have run by then, so those of the closing interval are not lost. The owner goes
    // from TH_ANIMATE to TH_UPDATEVISUALS, and the next play call turns TH_ANIMATE on again.
    stopBuildPending = true;
    if (ownerEntity != nullptr) {
        ownerEntity->DisableThinking(TH_ANIMATE);
        ownerEntity->EnableThinking(TH_UPDATEVISUALS);
    }
}
