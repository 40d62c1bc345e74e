// An animator's save record over arbitrary bytes, against a six-joint skeleton with five anims:
// the restore either ends in a game error with the animator untouched, or leaves one whose
// frames, joints, bounds and blends answer within their lists.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/Animator.h"
#include "tests/support/TestSkeleton.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    static hxTestSkeleton* skeleton = [] {
        hxLib::fileService = &TestFileSystem();
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("a/walk.md5anim", Clip(9));
        TestFileSystem().Put("a/pose.md5anim", Clip(1));
        // The skeleton and anim list of the animator tests, whose saves are the seeds.
        return new hxTestSkeleton({{"origin", -1, {0, 0, 0}}, {"hips", 0, {0, 0, 1}}, {"spine", 1, {0, 0, 2}},
                                   {"head", 2, {0, 0, 3}}, {"lid", 3, {0, 0, 3.5f}}, {"leg", 1, {0.5f, 0, 0.5f}}},
                                  "char",
                                  "channel torso ( spine head )\nchannel legs ( leg )\nchannel eyelids ( lid )\n"
                                  "anim walk a/walk.md5anim\nanim run a/walk.md5anim\nanim fire a/walk.md5anim\n"
                                  "anim idle a/walk.md5anim\nanim af_pose a/pose.md5anim\n");
    }();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxAnimator animator;
    bool restored = false;
    {
        hxRestoreGame restore(&file);
        try {
            animator.Restore(&restore);
            restored = !restore.Failed();
        } catch (const hxException&) {
        }
    }
    if (!restored) {
        // Nothing half-built stays behind.
        if (animator.ModelDef() != nullptr || animator.JointCount() != 0 || animator.JointModifierCount() != 0) {
            std::abort();
        }
        return 0;
    }
    try {
        for (int time : {0, 100, 1000}) {
            animator.BuildFrame(time, true);
            hxBounds bounds;
            animator.ComputeFrameBounds(time, bounds);
            hxVec3 offset;
            hxMat3 axis;
            for (int joint = -1; joint <= animator.JointCount(); joint++) {
                animator.JointTransformAt(joint, time, offset, axis);
                animator.JointLocalTransformAt(joint, time, offset, axis);
            }
            hxVec3 delta;
            animator.MovementDelta(0, time, delta);
            animator.OriginAt(time, delta);
            hxMat3 turn;
            animator.TurnDelta(0, time, turn);
            animator.FrameHasChanged(time);
            animator.RunFrameCommands(time, time + 16);
        }
    } catch (const hxException&) {
        // Game errors of the queries (a joint the definition lacks) are answers too.
    }
    (void)skeleton;
    return 0;
}
