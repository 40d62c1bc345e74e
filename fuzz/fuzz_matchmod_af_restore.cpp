// Arbitrary bytes into the articulated figure's save record, restored into the test ragdoll (ball
// and socket joints with cone and pyramid limits, hinges, a universal joint) or into a figure of
// the other kinds (fixed, slider, plane, spring, a steered hinge). Counts, kinds and names are
// checked against the figure; a refused record is an error, never a crash, and a restored figure
// steps.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/support/AFFigures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void OtherKinds(hxPhysics_AF& figure) {
    for (int i = 0; i < 5; i++) figure.AddBody(BoxBody(FormatTemp("b%d", i), hxVec3(10.0f * float(i), 0, 32)));
    figure.AddConstraint(new hxAFConstraint_Fixed("weld", figure.GetBody(1), figure.GetBody(0)));
    auto* slider = new hxAFConstraint_Slider("slide", figure.GetBody(2), figure.GetBody(1));
    figure.AddConstraint(slider);
    slider->SetAxis(hxVec3(1, 0, 0));
    auto* plane = new hxAFConstraint_Plane("plane", figure.GetBody(3), nullptr);
    figure.AddConstraint(plane);
    plane->SetPlane(hxVec3(0, 0, 1), hxVec3(0, 0, 32));
    auto* spring = new hxAFConstraint_Spring("spring", figure.GetBody(4), figure.GetBody(3));
    figure.AddConstraint(spring);
    spring->SetAnchor(hxVec3(40, 0, 32), hxVec3(30, 0, 32));
    spring->SetSpring(1, 1, 0, 10);
    auto* steered = new hxAFConstraint_Hinge("steer", figure.GetBody(4), nullptr);
    figure.AddConstraint(steered);
    steered->SetAnchor(hxVec3(40, 0, 40));
    steered->SetAxis(hxVec3(0, 0, 1));
    steered->SetSteerAngle(30);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1) return 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    {
        hxPhysics_AF figure;
        if (data[0] % 2 == 0) {
            testragdoll::Build(figure);
        } else {
            OtherKinds(figure);
        }
        const int bodies = figure.BodyCount();
        const int constraints = figure.ConstraintCount();
        hxRestoreGame restore(&file);
        bool restored = false;
        try {
            figure.Restore(&restore);
            restored = !restore.Failed();
        } catch (const hxException&) {
        }
        if (figure.BodyCount() != bodies || figure.ConstraintCount() != constraints) std::abort();
        if (restored) {
            figure.WakeUp();
            figure.Simulate(16, 16);
        }
    }
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    return 0;
}
