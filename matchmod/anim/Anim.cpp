// Named anims: their clips and names, the copy an inheriting definition makes, and the frame
// commands they carry.
#include "matchmod/anim/Anim.h"

#include "baselib/text/Lexer.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"

#include <algorithm>

namespace {

// Holds named anims made of one or more synchronised clips, shared by reference count, together
// with commands tied to frames. The commands stand in one flat array ordered by frame, and
// frameLookup gives each frame its first index and its count. ParseAnimStatement finds or creates
// the anim, fills it through Assign, and then passes each frame line to ParseFrameCommand. Assign
// has to come first: it empties both arrays and supplies the clip whose frame count sizes the
// lookup.
const hxVec3 ZERO_DELTA(0.0f, 0.0f, 0.0f);


}  // namespace

// Makes an independent copy for another model definition while the clips stay shared. The lookup
// can be copied unchanged because it stores indexes, not pointers, and the commands are copied in
// the same order.
hxAnim::hxAnim(const hxDeclModelDef* newOwner, const hxAnim* source)
    : owner(newOwner),
      numAnims(source->numAnims),
      baseName(source->baseName),
      fullName(source->fullName),
      frameLookup(source->frameLookup),
      flags(source->flags),
      rate(source->rate) {
    for (int i = 0; i < numAnims; i++) {
        anims[i] = source->anims[i];
        // The copy needs its own reference on each clip, since its destructor releases one.
        anims[i]->AddRef();
    }
    frameCommands.reserve(source->frameCommands.size());
    for (const hxFrameCommand& command : source->frameCommands) frameCommands.push_back(command);
}

hxAnim::~hxAnim() { ReleaseClips(); }

void hxAnim::ReleaseClips() {
    for (int i = 0; i < numAnims; i++) {
        if (anims[i] != nullptr) anims[i]->ReleaseRef();
        // The emptied slots are what Duration, FrameCount and the root queries test. With numAnims
        // at 0, a second call does nothing.
        anims[i] = nullptr;
    }
    numAnims = 0;
}

// Replaces the whole content of an anim, including one copied from a parent definition. The first
// count entries of clips must not be null; a count outside 0 to MAX_SYNCED_ANIMS is clamped.
void hxAnim::Assign(const hxDeclModelDef* newOwner, const char* newFullName, const char* newBaseName, int count,
                    hxMD5Anim* const clips[]) {
    owner = newOwner;
    ReleaseClips();
    numAnims = std::clamp(count, 0, MAX_SYNCED_ANIMS);
    fullName = newFullName;
    baseName = newBaseName;
    for (int i = 0; i < numAnims; i++) {
        anims[i] = clips[i];
        anims[i]->AddRef();
    }
    flags = hxAnimFlags{};
    // Swapping with a temporary also gives the memory back, which clear() need not do. Both arrays
    // go together, because the lookup indexes into the commands, and the empty lookup tells
    // ParseFrameCommand to size it for the new clip.
    std::vector<hxFrameCommand>().swap(frameCommands);
    std::vector<hxFrameLookup>().swap(frameLookup);
}

// The first clip speaks for all of them, which holds because ParseAnimStatement accepts only clips
// of equal duration.
int hxAnim::Duration() const { return anims[0] != nullptr ? anims[0]->Duration() : 0; }

int hxAnim::FrameCount() const { return anims[0] != nullptr ? anims[0]->FrameCount() : 0; }

// The result is a reference, so the zero vector must be an object that outlives the call.
const hxVec3& hxAnim::TotalDelta() const { return anims[0] != nullptr ? anims[0]->TotalDelta() : ZERO_DELTA; }

// The slot is used as an index without a check, so callers must keep it within the clip array. An
// empty slot gives a zero offset and false.
bool hxAnim::RootOffset(hxVec3& offset, int slot, int time, int cycleLimit) const {
    if (anims[slot] == nullptr) {
        offset.Zero();
        return false;
    }
    anims[slot]->RootOffset(offset, time, cycleLimit);
    return true;
}

bool hxAnim::RootRotation(hxQuat& rotation, int slot, int time, int cycleLimit) const {
    if (anims[slot] == nullptr) {
        // This is the rotation that turns nothing, so a caller that ignores the result still gets
        // a usable value.
        rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
        return false;
    }
    anims[slot]->RootRotation(rotation, time, cycleLimit);
    return true;
}

// Returns the first frame carrying a command of this type, counted from 0: a command written for
// frame 1 in the definition is found at 0. The pointer handed out refers into frameCommands and is
// valid only until that array changes.
int hxAnim::FindFrameOfCommand(int type, const hxFrameCommand** command) const {
    if (frameCommands.empty()) return -1;
    const int frames = std::min(FrameCount(), int(frameLookup.size()));
    for (int k = 0; k < frames; k++) {
        const hxFrameLookup& entry = frameLookup[size_t(k)];
        for (int i = 0; i < entry.num; i++) {
            const hxFrameCommand& c = frameCommands[size_t(entry.firstCommand + i)];
            if (c.Type() == type) {
                if (command != nullptr) *command = &c;
                return k;
            }
        }
    }
    if (command != nullptr) *command = nullptr;
    return -1;
}

// Reads one command and inserts a copy of it for each listed frame. Null means success; otherwise
// the result is the message for the caller to report.
const char* hxAnim::ParseFrameCommand(const hxDeclModelDef* modelDef, const std::vector<int>& frames, hxLexer& src) {
    hxFrameCommand command;
    if (const char* failure = ParseFrameCommandLine(src, modelDef, command, parseMessage)) return failure;

    if (frameLookup.empty()) frameLookup.assign(size_t(std::max(FrameCount(), 0)), hxFrameLookup{});
    const int last = FrameCount() - 1;
    for (size_t n = 0; n < frames.size(); n++) {
        const int f = frames[n];
        // Frames are written counting from 1, and the clip's last frame is not accepted: a clip of
        // 30 frames takes 1 to 29.
        if (f < 1 || f > last) {
            gameLocal.Error("Frame command out of range: %d on  anim '%s'. Max %d.", f,
                            anims[0] != nullptr ? anims[0]->FileName() : "", last);
            // Back only while errors are warnings: the frame is passed over.
            continue;
        }
        const size_t i = size_t(f - 1);
        // The new command goes behind those already on the frame, so they keep their written
        // order, and later frames shift by one. With (first, count) entries (0,1), (1,0), (1,1), a
        // command for frame 2 is inserted at 1, and the entries become (0,1), (1,1), (2,1).
        const int at = frameLookup[i].firstCommand + frameLookup[i].num;
        frameCommands.insert(frameCommands.begin() + at, command);
        for (size_t j = i + 1; j < frameLookup.size(); j++) frameLookup[j].firstCommand++;
        frameLookup[i].num++;
    }
    return nullptr;
}

// ---- The anim statement of a model definition ---------------------------------------------------

namespace {

struct OptionFlag {
    const char* keyword;
    uint8_t bit;
};

// Options that take no argument. The parser walks this table, so a new row is enough to accept a
// new keyword, as long as its flag fits into the 8 bits.
const OptionFlag OPTION_FLAGS[] = {
    {"prevent_idle_override", ANIMFLAG_PREVENT_IDLE_OVERRIDE},
    {"random_cycle_start", ANIMFLAG_RANDOM_CYCLE_START},
    {"ai_no_turn", ANIMFLAG_AI_NO_TURN},
    {"ai_no_look", ANIMFLAG_AI_NO_LOOK},
    {"ai_look_head_only", ANIMFLAG_AI_LOOK_HEAD_ONLY},
    {"anim_turn", ANIMFLAG_ANIM_TURN},
    {"sync_cycle", ANIMFLAG_SYNC_CYCLE},
};

// The name without its numeric suffix; empty when nothing but the first character is left.
hxStr BaseNameOf(const hxStr& fullName) {
    // For "walk12" the scan stops at the k and keeps "walk". Index 0 is never examined, so "a1"
    // and a lone "a" both give an empty name, which the caller rejects.
    hxStr result;
    for (int i = fullName.Length() - 1; i > 0; i--) {
        if (fullName[i] < '0' || fullName[i] > '9') {
            result.AppendCounted(fullName.Text(), i + 1);
            break;
        }
    }
    return result;
}

}  // namespace

// Reads the name, the clips separated by commas, and an optional block in braces. Each failure is
// reported as a warning on the lexer and returns false.
bool hxDeclModelDef::ParseAnimStatement(hxLexer& src, int numDefaultAnims) {
    hxToken token;
    if (!src.ReadToken(&token)) {
        src.Warning("Unexpected end of file");
        return false;
    }
    const hxStr fullName = token;
    hxAnim* anim = nullptr;
    for (size_t i = 0; i < anims.size(); i++) {
        if (hxStr::Compare(anims[i]->FullName(), fullName.Text()) == 0) {
            // The first numDefaultAnims entries may be redefined, and the object is reused in
            // place, so its index stays the same. With 5 defaults, a match at index 2 is replaced,
            // while one at index 5 is a duplicate and refused.
            if (int(i) >= numDefaultAnims) {
                src.Warning("Duplicate anim '%s'", fullName.Text());
                return false;
            }
            anim = anims[i];
            break;
        }
    }
    if (anim == nullptr) {
        anim = new hxAnim;
        anims.push_back(anim);
    }

    const hxStr baseName = BaseNameOf(fullName);
    if (baseName.Length() == 0) {
        src.Warning("Invalid animation name '%s'", fullName.Text());
        return false;
    }

    hxMD5Anim* clips[hxAnim::MAX_SYNCED_ANIMS] = {nullptr, nullptr, nullptr};
    int numClips = 0;
    do {
        if (!src.ReadToken(&token)) {
            src.Warning("Unexpected end of file");
            return false;
        }
        hxMD5Anim* clip = animationLib.GetClip(token.Text());
        if (clip == nullptr) {
            src.Warning("Couldn't load anim '%s'", token.Text());
            return false;
        }
        clip->VerifyAgainstModel(renderModel);
        // Synchronised clips must last equally long, since the anim reports only the first clip's
        // duration.
        if (numClips > 0 && clip->Duration() != clips[0]->Duration()) {
            src.Warning("Anim '%s' does not match length of anim '%s'", clip->FileName(), clips[0]->FileName());
            return false;
        }
        // Tested before the store below, so the array cannot be overrun.
        if (numClips >= hxAnim::MAX_SYNCED_ANIMS) {
            src.Warning("Exceeded max synced anims (%d)", hxAnim::MAX_SYNCED_ANIMS);
            return false;
        }
        clips[numClips++] = clip;
    } while (src.TryString(","));

    // Has to precede the block, whose frame commands are checked against the frame count of the
    // clips set here.
    anim->Assign(this, fullName.Text(), baseName.Text(), numClips, clips);

    hxAnimFlags flags;
    if (src.TryString("{")) {
        std::vector<int> frames;
        for (;;) {
            if (!src.ReadToken(&token)) {
                src.Warning("Unexpected end of file");
                return false;
            }
            if (token == "}") break;
            bool known = false;
            for (const OptionFlag& option : OPTION_FLAGS) {
                if (token == option.keyword) {
                    flags.bits |= option.bit;
                    known = true;
                }
            }
            if (known) continue;
            if (token == "rate") {
                anim->SetRate(src.ParseFloat());
            } else if (token == "frame") {
                do {
                    if (!src.ReadTokenSameLine(&token)) {
                        src.Warning("Missing frame # after 'frame'");
                        return false;
                    }
                    // A minus sign arrives as its own token ahead of the number, so negative
                    // frames are caught here.
                    if (token.type == TOKEN_PUNCTUATION && token == "-") {
                        src.Warning("Invalid frame # after 'frame'");
                        return false;
                    }
                    int frame = 0;
                    // Any float is warned about, whatever other number flags it carries.
                    if (token.type != TOKEN_NUMBER || (token.subtype & NUMBER_FLOAT) != 0) {
                        src.Error("expected integer value, found '%s'", token.Text());
                    }
                    // If Error returns, a token that is no number leaves frame at 0, which
                    // ParseFrameCommand reports as out of range and passes over.
                    if (token.type == TOKEN_NUMBER) frame = token.GetIntValue();
                    frames.push_back(frame);
                } while (src.TryString(","));
                // One command can serve several frames: after "frame 3, 7" the list holds both
                // numbers, and the rest of the line is parsed once.
                const char* message = anim->ParseFrameCommand(this, frames, src);
                if (message != nullptr) {
                    src.Warning("%s", message);
                    return false;
                }
                // The list lives as long as the block, so without this the next frame line would
                // repeat its command on the earlier frames.
                frames.clear();
            } else {
                src.Warning("Unknown command '%s'", token.Text());
                return false;
            }
        }
    }
    // Set even without a block, so a redefined anim does not keep the options of the one it
    // replaces.
    anim->SetOptionFlags(flags);
    return true;
}
