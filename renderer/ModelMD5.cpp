// Reading an md5mesh: joints (model space in the file, kept relative to their parents), meshes
// read for the bind-pose bounds of their weighted vertices.
#include "renderer/ModelMD5.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/text/Lexer.h"
#include "framework/files/FileSystem.h"

#include <cstdint>

namespace {

// Reads an md5mesh text file into joint names and parents, a rest pose relative to each parent,
// and the bounds of the posed vertices. Load first collects the joints in model space, then uses
// them to place every weight and sum the weights into vertex positions, and only at the end
// converts the joints to parent-relative form. The quaternion helpers serve both steps;
// Multiply(a, b) applies b first and then a. Each count is checked before it sizes an array, and a
// malformed file leaves the model empty.
hxQuat Multiply(const hxQuat& a, const hxQuat& b) {
    return hxQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// This is the inverse rotation only for a unit quaternion, which is what RebuiltW aims to provide.
hxQuat Conjugate(const hxQuat& q) { return hxQuat(-q.x, -q.y, -q.z, q.w); }

// Computes q * v * conjugate(q) with v as a quaternion whose w is 0.
hxVec3 Rotate(const hxQuat& q, const hxVec3& v) {
    const hxQuat r = Multiply(Multiply(q, hxQuat(v.x, v.y, v.z, 0.0f)), Conjugate(q));
    return hxVec3(r.x, r.y, r.z);
}

// The file stores three quaternion parts, and the fourth follows from unit length: x = 0.6, y = z
// = 0 gives 0.64 * (1 / 0.8) = 0.8. Fabs keeps the root defined when rounding pushes the sum of
// squares slightly over 1. The result takes the positive root.
float RebuiltW(float x, float y, float z) {
    const float value = hxMath::Fabs(1.0f - x * x - y * y - z * z);
    return value * hxMath::InvSqrt(value);
}

// The file's text, released however the read ends.
struct FileText {
    char* text = nullptr;
    int length = -1;
    // Uses the file service without testing it, so a FileText with text in it may exist only once
    // Load has found the service present.
    ~FileText() {
        if (text != nullptr) hxLib::fileService->FreeFile(text);
    }
};

}  // namespace

// A linear search; when names repeat, the lowest index is returned.
int hxRenderModelMD5::FindJoint(const char* jointName) const {
    for (int i = 0; i < NumJoints(); i++) {
        if (joints[size_t(i)].name.CompareNoCase(jointName) == 0) return i;
    }
    return -1;
}

// Starts by emptying the model, so a second call does not mix with the first and an early return
// leaves nothing stale.
bool hxRenderModelMD5::Load() {
    joints.clear();
    defaultPose.clear();
    bounds.Zero();
    if (hxLib::fileService == nullptr) return false;
    FileText file;
    void* buffer = nullptr;
    file.length = hxLib::fileService->ReadFile(name.Text(), &buffer, &timestamp);
    // The pointer is stored before the checks below, so the buffer is released even if the length
    // signals failure.
    file.text = static_cast<char*>(buffer);
    if (file.length < 0 || file.text == nullptr) return false;

    // A malformed file gives the default model, not an engine error.
    hxLexer src(LEXF_ERRORS_AS_WARNINGS | LEXF_PATH_NAMES | LEXF_NO_STRING_JOINING);
    src.LoadMemory(file.text, file.length, name.Text());
    // Every joint, vertex, triangle or weight takes at least four tokens of two bytes.
    const int64_t room = file.length / 8 + 1;
    // Every later failure goes through here, because joints may already be filled when an error
    // turns up.
    auto fail = [this]() {
        joints.clear();
        defaultPose.clear();
        bounds.Zero();
        return false;
    };

    src.RequireString("MD5Version");
    if (src.ParseInt() != 10) return fail();
    src.RequireString("commandline");
    hxToken token;
    src.ReadToken(&token);
    src.RequireString("numJoints");
    const int numJoints = src.ParseInt();
    src.RequireString("numMeshes");
    const int numMeshes = src.ParseInt();
    // The limit comes from the file's size: 800 bytes allow at most 101 entries, so a false count
    // cannot cause a huge allocation.
    if (src.HadError() || numJoints < 0 || numJoints > room || numMeshes < 0 || numMeshes > room) return fail();

    std::vector<hxJointQuat> modelPose(static_cast<size_t>(numJoints));
    joints.resize(size_t(numJoints));
    src.RequireString("joints");
    src.RequireString("{");
    for (int i = 0; i < numJoints && !src.HadError(); i++) {
        src.ReadToken(&token);
        joints[size_t(i)].name = token.Text();
        int parent = src.ParseInt();
        // Parents come first; anything else is no parent at all.
        if (parent >= i) parent = -1;
        joints[size_t(i)].parent = parent;
        float t[3];
        float q[3];
        src.ParseFloatArray(3, t);
        src.ParseFloatArray(3, q);
        modelPose[size_t(i)].translation.Set(t[0], t[1], t[2]);
        modelPose[size_t(i)].rotation.Set(q[0], q[1], q[2], RebuiltW(q[0], q[1], q[2]));
        modelPose[size_t(i)].unused = 0.0f;
    }
    src.RequireString("}");
    if (src.HadError()) return fail();

    bounds.Clear();
    for (int m = 0; m < numMeshes; m++) {
        src.RequireString("mesh");
        src.RequireString("{");
        src.RequireString("shader");
        src.ReadToken(&token);
        src.RequireString("numverts");
        const int numVerts = src.ParseInt();
        if (src.HadError() || numVerts < 0 || numVerts > room) return fail();
        std::vector<int> firstWeight(static_cast<size_t>(numVerts));
        std::vector<int> weightCount(static_cast<size_t>(numVerts));
        for (int v = 0; v < numVerts && !src.HadError(); v++) {
            src.RequireString("vert");
            // The vertex's own number is read and dropped; its position in the list is what
            // counts.
            src.ParseInt();
            float st[2];
            src.ParseFloatArray(2, st);
            firstWeight[size_t(v)] = src.ParseInt();
            weightCount[size_t(v)] = src.ParseInt();
        }
        src.RequireString("numtris");
        const int numTris = src.ParseInt();
        if (src.HadError() || numTris < 0 || numTris > room) return fail();
        for (int t = 0; t < numTris && !src.HadError(); t++) {
            src.RequireString("tri");
            for (int k = 0; k < 4; k++) {
                const int value = src.ParseInt();
                // The first of the four values is the triangle's own number; the other three are
                // vertex indices and must be in range. None of them is kept.
                if (k > 0 && (value < 0 || value >= numVerts)) return fail();
            }
        }
        src.RequireString("numweights");
        const int numWeights = src.ParseInt();
        if (src.HadError() || numWeights < 0 || numWeights > room) return fail();
        std::vector<hxVec3> weighted(static_cast<size_t>(numWeights));
        for (int w = 0; w < numWeights && !src.HadError(); w++) {
            src.RequireString("weight");
            src.ParseInt();
            const int joint = src.ParseInt();
            const float bias = src.ParseFloat();
            float offset[3];
            src.ParseFloatArray(3, offset);
            // The joint index must be checked before modelPose is read with it on the next line.
            if (joint < 0 || joint >= numJoints) return fail();
            const hxJointQuat& j = modelPose[size_t(joint)];
            // Places the weight in model space and scales it by its share. An unrotated joint at
            // (10, 0, 0) with offset (2, 0, 0) and bias 0.5 contributes (6, 0, 0).
            weighted[size_t(w)] = (j.translation + Rotate(j.rotation, hxVec3(offset[0], offset[1], offset[2]))) * bias;
        }
        src.RequireString("}");
        if (src.HadError()) return fail();
        for (int v = 0; v < numVerts; v++) {
            // The values are widened to 64 bits so that first + count cannot overflow before it is
            // compared.
            const int64_t first = firstWeight[size_t(v)];
            const int64_t count = weightCount[size_t(v)];
            if (first < 0 || count < 0 || first + count > numWeights) return fail();
            hxVec3 position(0.0f, 0.0f, 0.0f);
            // The shares are already scaled, so a plain sum gives the vertex; one with no weights
            // stays at the origin.
            for (int64_t w = first; w < first + count; w++) position += weighted[size_t(w)];
            bounds.AddPoint(position);
        }
    }
    // If no vertex was added, the minimum is still above the maximum, so the bounds are set to
    // zero rather than left inverted.
    if (numMeshes == 0 || bounds[0].x > bounds[1].x) bounds.Zero();

    // The rest pose relative to each parent, as poses are built.
    defaultPose = modelPose;
    // Reads come from modelPose, which stays in model space, so converting one joint does not
    // disturb its children. Joints without a parent keep their model-space pose.
    for (int i = 0; i < numJoints; i++) {
        const int parent = joints[size_t(i)].parent;
        if (parent < 0) continue;
        const hxJointQuat& p = modelPose[size_t(parent)];
        const hxQuat inverse = Conjugate(p.rotation);
        defaultPose[size_t(i)].rotation = Multiply(inverse, modelPose[size_t(i)].rotation);
        // The offset from the parent is turned into the parent's own axes: with an unrotated
        // parent at (0, 0, 10), a child at (0, 0, 14) gets (0, 0, 4).
        defaultPose[size_t(i)].translation = Rotate(inverse, modelPose[size_t(i)].translation - p.translation);
    }
    return true;
}
