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
        const int loop = anim != 0 && blend->Cycles() < 0 ? 1 : 0;
        const int blendIn = anim != 0 ? std::clamp(blend->BlendDuration(), 0, BLEND_LIMIT) : 0;
        msg.WriteBits(int32_t(uint32_t(anim) | uint32_t(loop) << SNAPSHOT_ANIM_BITS |
                              uint32_t(blendIn) << (SNAPSHOT_ANIM_BITS + 1)),
                      SNAPSHOT_PLAY_BITS);
        msg.WriteBits(anim != 0 ? blend->BeginTime() : 0, 32);
    }
}

void hxActor::UnpackAnimChannels(hxDeltaBitMsg& msg) {
    for (int channel = ANIMCHANNEL_ALL; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
        SnapshotAnim sent;
        const uint32_t play = uint32_t(msg.ReadBits(SNAPSHOT_PLAY_BITS));
        sent.anim = int32_t(play & uint32_t(ANIM_LIMIT));
        sent.loop = ((play >> SNAPSHOT_ANIM_BITS) & 1u) != 0;
        sent.blend = int32_t((play >> (SNAPSHOT_ANIM_BITS + 1)) & uint32_t(BLEND_LIMIT));
        sent.start = std::clamp(msg.ReadBits(32), -START_LIMIT, START_LIMIT);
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
