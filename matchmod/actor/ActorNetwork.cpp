// The animator's channels of a character the server thinks for, as its snapshot carries them: the
// client starts what the server started, on the server's clock, and so poses the same frame.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int ANIM_LIMIT = (1 << hxActor::SNAPSHOT_ANIM_BITS) - 1;
constexpr int BLEND_LIMIT = (1 << hxActor::SNAPSHOT_BLEND_BITS) - 1;
// Game times a record may name: a start far off either end of the clock shows the same frame
// as one held here, and the blends' arithmetic on it stays inside int.
constexpr int32_t START_LIMIT = 0x40000000;

}  // namespace

void hxActor::PackAnimChannels(hxDeltaBitMsg& msg) const {
    for (int channel = ANIMCHANNEL_ALL; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
        const hxAnimBlend* blend = animator.Slot(channel, 0);
        // An anim past the field's reach is sent as none rather than as another anim.
        int anim = blend != nullptr ? blend->AnimIndex() : 0;
        if (anim < 0 || anim > ANIM_LIMIT) anim = 0;
        msg.WriteBits(anim, SNAPSHOT_ANIM_BITS);
        msg.WriteBits(anim != 0 && blend->Cycles() < 0 ? 1 : 0, 1);
        msg.WriteBits(anim != 0 ? blend->BeginTime() : 0, 32);
        msg.WriteBits(anim != 0 ? std::clamp(blend->BlendDuration(), 0, BLEND_LIMIT) : 0, SNAPSHOT_BLEND_BITS);
    }
}

void hxActor::UnpackAnimChannels(hxDeltaBitMsg& msg) {
    for (int channel = ANIMCHANNEL_ALL; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
        SnapshotAnim sent;
        sent.anim = msg.ReadBits(SNAPSHOT_ANIM_BITS);
        sent.loop = msg.ReadBits(1) != 0;
        sent.start = std::clamp(msg.ReadBits(32), -START_LIMIT, START_LIMIT);
        sent.blend = msg.ReadBits(SNAPSHOT_BLEND_BITS);
        SnapshotAnim& shown = snapshotAnims[channel];
        if (sent.anim == shown.anim && sent.loop == shown.loop && sent.start == shown.start) continue;
        shown = sent;
        if (animator.ModelDef() == nullptr) continue;
        if (sent.anim == 0) {
            animator.Clear(channel, sent.start, sent.blend);
            continue;
        }
        if (animator.AnimAt(sent.anim) == nullptr) continue;
        if (sent.loop) {
            animator.CycleAnim(channel, sent.anim, sent.start, sent.blend);
        } else {
            animator.PlayAnim(channel, sent.anim, sent.start, sent.blend);
        }
        // A loop may have drawn its own start; the server's stands.
        if (hxAnimBlend* current = animator.CurrentAnim(channel); current != nullptr && current->AnimIndex() == sent.anim) {
            current->SetBeginTime(sent.start);
        }
    }
}
