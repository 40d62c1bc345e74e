// Arbitrary text as an md5mesh through the model manager's load, then skinned for its bind pose.
#include "baselib/simd/Simd.h"
#include "fuzz/support/FuzzModel.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/ModelLocal.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzModelFile("models/fuzz.md5mesh", data, size, 1 << 16, [](const char* name) {
        hxRenderModelMD5 model;
        model.InitFromFile(name);
        const int n = model.JointCount();
        // A defaulted model is skipped, and the pose is built for 1 to 256 joints only, so the
        // vector below is never empty.
        if (!model.IsDefaulted() && n > 0 && n <= 256) {
            std::vector<hxJointMat> joints(static_cast<size_t>(n));
            activeSIMD->ConvertJointQuatsToJointMats(joints.data(), model.DefaultPose(), n);
            hxRenderEntityParms ent;
            // The entity holds just a pointer, so the vector must outlive the instantiation.
            ent.joints = joints.data();
            ent.numJoints = n;
            // The returned instance belongs to the caller.
            delete model.InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
        }
    });
    return 0;
}
