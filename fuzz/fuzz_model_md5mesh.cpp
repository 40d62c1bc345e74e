// Arbitrary text as an md5mesh through the model manager's load, then skinned for its bind pose.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/simd/Simd.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 16)) return 0;
    static hxTestDeclManager decls;
    static bool started = false;
    if (!started) {
        hxLib::fileService = &TestFileSystem();
        declManager = &decls;
        R_InitFrameData();
        R_InitSurfacePools();
        started = true;
    }
    TestFileSystem().Put("models/fuzz.md5mesh", std::string(reinterpret_cast<const char*>(data), size));
    try {
        hxRenderModelMD5 model;
        model.InitFromFile("models/fuzz.md5mesh");
        const int n = model.JointCount();
        if (!model.IsDefaulted() && n > 0 && n <= 256) {
            std::vector<hxJointMat> joints(static_cast<size_t>(n));
            activeSIMD->ConvertJointQuatsToJointMats(joints.data(), model.DefaultPose(), n);
            hxRenderEntityParms ent;
            ent.joints = joints.data();
            ent.numJoints = n;
            delete model.InstantiateDynamicModel(&ent, nullptr, nullptr, 0);
        }
    } catch (const hxException&) {
    }
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    return 0;
}
