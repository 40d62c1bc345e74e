// Arbitrary bits as a client's snapshots of a monster of a six-joint character with five anims:
// up to four rounds of its record (the monster physics, the view angles, health, death, the five
// channels' anims), each followed by the client's frame. Anim numbers past the model, any start
// time and blend, a death with or without a figure: each is taken or ignored, nothing is read
// past the message and nothing crashes.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/game/GameLocal.h"
#include "tests/support/TestSkeleton.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t MAX_BYTES = 1024;

// A clip of the skeleton: n frames, the root moving on x.
std::string Clip(int frames) {
    std::string s = "MD5Version 10\ncommandline \"\"\nnumFrames " + std::to_string(frames) +
                    "\nnumJoints 6\nframeRate 24\nnumAnimatedComponents 1\nhierarchy {\n"
                    "\"origin\" -1 1 0\n\"hips\" 0 0 0\n\"spine\" 1 0 0\n\"head\" 2 0 0\n\"lid\" 3 0 0\n"
                    "\"leg\" 1 0 0\n}\nbounds {\n";
    for (int f = 0; f < frames; f++) s += "( -1 -1 -1 ) ( 1 1 1 )\n";
    s += "}\nbaseframe {\n( 0 0 0 ) ( 0 0 0 )\n( 0 0 1 ) ( 0 0 0 )\n( 0 0 1 ) ( 0 0 0 )\n( 0 0 1 ) ( 0 0 0 )\n"
         "( 0 0 0.5 ) ( 0 0 0 )\n( 0.5 0 -0.5 ) ( 0 0 0 )\n}\n";
    for (int f = 0; f < frames; f++) s += "frame " + std::to_string(f) + " { " + std::to_string(f) + " }\n";
    return s;
}

void StartCharacter() {
    static hxTestSkeleton* skeleton = [] {
        hxLib::fileService = &TestFileSystem();
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("a/walk.md5anim", Clip(9));
        TestFileSystem().Put("a/pose.md5anim", Clip(1));
        return new hxTestSkeleton({{"origin", -1, {0, 0, 0}}, {"hips", 0, {0, 0, 1}}, {"spine", 1, {0, 0, 2}},
                                   {"head", 2, {0, 0, 3}}, {"lid", 3, {0, 0, 3.5f}}, {"leg", 1, {0.5f, 0, 0.5f}}},
                                  "char",
                                  "channel torso ( spine head )\nchannel legs ( leg )\nchannel eyelids ( lid )\n"
                                  "anim walk a/walk.md5anim\nanim run a/walk.md5anim\nanim fire a/walk.md5anim\n"
                                  "anim idle a/walk.md5anim\nanim af_pose a/pose.md5anim\n");
    }();
    (void)skeleton;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    StartCharacter();
    if (size < 1 || size > MAX_BYTES) return 0;
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.frameMsec = 16;
    gameLocal.gameTime = 1000;
    gameLocal.previousTime = 984;
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    hxDict args;
    args.Set("name", "fuzz_monster");
    args.Set("model", "char");
    args.Set("origin", "0 0 32");
    hxEntity* monster = FuzzSpawnEntity(hxAI::Type, args);
    if (monster != nullptr) {
        const hxEntityHandle handle(monster);
        FuzzSnapshotRounds(handle, data, size, 4, [](hxBitMsg&) { return true; });
        if (hxEntity* still = handle.GetEntity()) {
            // Whatever was read, each channel plays an anim of the model or none.
            hxAnimator* animator = still->AnimatorOf();
            for (int channel = 0; animator != nullptr && channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
                const int anim = animator->CurrentAnim(channel)->AnimIndex();
                if (anim != 0 && animator->AnimAt(anim) == nullptr) std::abort();
            }
            delete still;
        }
    }
    gameLocal.isClient = false;
    gameLocal.isMultiplayer = false;
    return 0;
}
