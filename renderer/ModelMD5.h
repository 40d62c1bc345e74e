// hxRenderModelMD5: a skeletal mesh read from an md5mesh file, as far as the game needs it: the
// joints with their parents, the rest pose relative to each parent, and the bind-pose bounds.
// The meshes are read for their bounds; skinning them is for the renderer to add.
#pragma once

#include "baselib/geometry/Joint.h"
#include "renderer/ModelManager.h"

#include <vector>

class hxRenderModelMD5 final : public hxRenderModel {
public:
    explicit hxRenderModelMD5(const char* modelName) : name(modelName) {}

    // False (and an empty model) when the file is missing or malformed.
    bool Load();

    uint32_t FileTimestamp() const override { return timestamp; }
    hxBounds GetBounds(const hxRenderEntityParms*) const override { return bounds; }
    int NumSurfaces() const override { return 0; }
    const hxMaterial* SurfaceMaterial(int) const override { return nullptr; }
    hxRenderSurfaceGeometry SurfaceGeometry(int) const override { return hxRenderSurfaceGeometry{}; }
    bool IsRenderMesh() const override { return false; }
    const char* Name() const override { return name.Text(); }
    hxDynamicModelKind DynamicKind() const override { return DM_CACHED; }
    const char* GetJointName(int joint) const override {
        return joint >= 0 && joint < NumJoints() ? joints[size_t(joint)].name.Text() : "";
    }
    int NumJoints() const override { return int(joints.size()); }
    int JointParent(int joint) const override { return joint >= 0 && joint < NumJoints() ? joints[size_t(joint)].parent : -1; }
    const hxJointQuat* DefaultPose() const override { return defaultPose.empty() ? nullptr : defaultPose.data(); }
    // The handle of the joint of that name ignoring case; -1 when none.
    int FindJoint(const char* jointName) const;

private:
    struct Joint {
        hxStr name;
        int parent = -1;
    };
    hxStr name;
    uint32_t timestamp = 0;
    std::vector<Joint> joints;
    std::vector<hxJointQuat> defaultPose;
    hxBounds bounds{hxVec3(0.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f)};
};
