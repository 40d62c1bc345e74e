// Arbitrary md5anim text through the clip reader: a file is refused with an error or loads a
// clip whose counts the text had room for, and every pose, root and bounds query of a loaded
// clip stays inside it.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/MD5Anim.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 16) return 0;
    hxLib::fileService = &TestFileSystem();
    TestFileSystem().Clear();
    TestFileSystem().Put("anim/fuzz.md5anim", std::string(reinterpret_cast<const char*>(data), size));
    hxMD5Anim* clip = nullptr;
    try {
        clip = animationLib.GetClip("anim/fuzz.md5anim");
    } catch (const hxException&) {
        animationLib.FreeAll();
        return 0;
    }
    if (clip == nullptr) std::abort();
    const int joints = clip->JointCount();
    if (clip->FrameCount() < 1 || joints < 1 || joints > hxMD5Anim::MAX_JOINTS) std::abort();
    // Every stored value is a token of the text.
    if (int64_t(clip->FrameCount()) * clip->AnimatedComponentCount() > int64_t(size)) std::abort();
    std::vector<hxJointQuat> pose(size_t(joints) + 1);
    std::vector<int> index;
    for (int i = -1; i <= joints; i++) index.push_back(i);
    for (int time : {-5, 0, 17, 999, 123456}) {
        hxFrameBlend blend;
        clip->TimeToFrameBlend(time, time % 3, blend);
        if (blend.frame < 0 || blend.frame >= clip->FrameCount() || blend.nextFrame < 0 ||
            blend.nextFrame >= clip->FrameCount()) {
            std::abort();
        }
        clip->BlendedPose(blend, pose.data(), index.data(), int(index.size()));
        clip->FramePose(blend.frame, pose.data(), index.data(), int(index.size()));
        hxVec3 offset;
        hxQuat rotation;
        hxBounds bounds;
        clip->RootOffset(offset, time, 0);
        clip->RootRotation(rotation, time, 2);
        clip->BoundsAt(bounds, time, 0);
        clip->FrameTime(blend);
    }
    animationLib.FreeAll();
    return 0;
}
