// hxAnim: one named animation of a model definition, up to three clips played in step, with
// its option flags, its rate and the commands attached to its frames.
#pragma once

#include "baselib/math/Quat.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/anim/FrameCommand.h"

#include <cstdint>
#include <vector>

class hxDeclModelDef;
class hxEntity;
class hxLexer;
class hxMD5Anim;

// Option bits of the anim statement.
enum hxAnimFlagBits : uint8_t {
    ANIMFLAG_PREVENT_IDLE_OVERRIDE = 1,
    ANIMFLAG_RANDOM_CYCLE_START = 2,
    ANIMFLAG_AI_NO_TURN = 4,
    ANIMFLAG_AI_NO_LOOK = 8,
    ANIMFLAG_AI_LOOK_HEAD_ONLY = 16,
    ANIMFLAG_ANIM_TURN = 32,
    ANIMFLAG_SYNC_CYCLE = 64,
};

struct hxAnimFlags {
    uint8_t bits = 0;
};

class hxAnim {
public:
    static constexpr int MAX_SYNCED_ANIMS = 3;

    hxAnim() = default;
    // A copy for an inheriting definition: the same clips (one more reference each), own texts.
    hxAnim(const hxDeclModelDef* newOwner, const hxAnim* source);
    ~hxAnim();
    hxAnim(const hxAnim&) = delete;
    hxAnim& operator=(const hxAnim&) = delete;

    void Assign(const hxDeclModelDef* newOwner, const char* fullName, const char* baseName, int count,
                hxMD5Anim* const clips[]);
    const hxDeclModelDef* Owner() const { return owner; }
    const char* BaseName() const { return baseName.Text(); }
    const char* FullName() const { return fullName.Text(); }
    // Slot 0 to 2; null when the anim has no first clip.
    const hxMD5Anim* MD5AnimAt(int slot) const { return anims[0] != nullptr ? anims[slot] : nullptr; }
    int ClipCount() const { return numAnims; }
    int Duration() const;
    int FrameCount() const;
    const hxVec3& TotalDelta() const;
    bool RootOffset(hxVec3& offset, int slot, int time, int cycleLimit) const;
    bool RootRotation(hxQuat& rotation, int slot, int time, int cycleLimit) const;
    bool HasCommands() const { return !frameCommands.empty(); }
    // The lookup position (frame number - 1) of the first frame with a command of that kind, or -1.
    int FindFrameOfCommand(int type, const hxFrameCommand** command) const;
    void SetOptionFlags(hxAnimFlags newFlags) { flags = newFlags; }
    hxAnimFlags OptionFlags() const { return flags; }
    float Rate() const { return rate; }
    void SetRate(float newRate) { rate = newRate; }

    // Adds the command on the lexer's line to each listed frame (numbers from 1); null when
    // done, else the message.
    const char* ParseFrameCommand(const hxDeclModelDef* modelDef, const std::vector<int>& frames, hxLexer& src);
    // Runs on the entity the commands of the frames after from up to and including to (frame
    // indexes from 0; from may be -1), wrapping from the last frame to frame 0.
    void ExecuteFrameCommands(hxEntity* ent, int from, int to) const;
    // The sound step of a sound command on the channel (0 to 9).
    void PlayFrameSound(const hxFrameCommand& command, hxEntity* ent, int channel) const;
    const std::vector<hxFrameLookup>& FrameLookup() const { return frameLookup; }
    const std::vector<hxFrameCommand>& FrameCommands() const { return frameCommands; }

private:
    void ReleaseClips();
    // One command on the entity; frame is the lookup index it was filed under.
    void RunFrameCommand(hxEntity* ent, const hxFrameCommand& command, int frame) const;

    const hxDeclModelDef* owner = nullptr;
    hxMD5Anim* anims[MAX_SYNCED_ANIMS] = {nullptr, nullptr, nullptr};
    int numAnims = 0;
    hxStr baseName;
    hxStr fullName;
    std::vector<hxFrameLookup> frameLookup;
    std::vector<hxFrameCommand> frameCommands;
    hxAnimFlags flags;
    float rate = 1.0f;
    // The text of the last failed ParseFrameCommand, which its answer points into.
    hxStr parseMessage;
};
