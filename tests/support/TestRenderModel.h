// A render model for tests: surfaces of triangles given by the test, each with its material.
#pragma once

#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "renderer/ModelManager.h"

#include <string>
#include <vector>

class hxTestRenderModel final : public hxRenderModel {
public:
    struct Surface {
        const hxMaterial* material = nullptr;
        std::vector<hxDrawVert> verts;
        std::vector<int> indexes;
    };
    std::vector<Surface> surfaces;
    uint32_t timestamp = 77;

    // Adds the twelve triangles of an axial box, each clockwise seen from outside: the front side
    // of a render triangle.
    void AddBox(const hxBounds& b, const hxMaterial* material) {
        Surface s;
        s.material = material;
        for (int i = 0; i < 8; i++) {
            hxDrawVert v{};
            v.position.Set(b[(i & 1) ? 1 : 0].x, b[(i & 2) ? 1 : 0].y, b[(i & 4) ? 1 : 0].z);
            v.texCoords.Set(0, 0);
            s.verts.push_back(v);
        }
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces) {
            for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) s.indexes.push_back(k);
        }
        surfaces.push_back(s);
    }

    uint32_t FileTimestamp() const override { return timestamp; }
    hxBounds GetBounds(const hxRenderEntityParms*) const override {
        hxBounds b;
        b.Clear();
        for (const Surface& s : surfaces) {
            for (const hxDrawVert& v : s.verts) b.AddPoint(v.position);
        }
        return b;
    }
    int NumSurfaces() const override { return static_cast<int>(surfaces.size()); }
    const hxMaterial* SurfaceMaterial(int surface) const override { return surfaces[surface].material; }
    hxRenderSurfaceGeometry SurfaceGeometry(int surface) const override {
        const Surface& s = surfaces[surface];
        return {static_cast<int>(s.verts.size()), s.verts.data(), static_cast<int>(s.indexes.size()), s.indexes.data()};
    }
    bool IsRenderMesh() const override { return false; }
    hxDynamicModelKind DynamicKind() const override { return dynamicKind; }
    bool HasData() const override { return loaded; }
    void LoadModelData() override {
        loaded = true;
        loads++;
    }
    void Reset() override { resets++; }
    const char* Name() const override { return name.c_str(); }
    // What saves name it by; the model manager double gives it the name it was defined under.
    std::string name;
    hxDynamicModelKind dynamicKind = DM_STATIC;
    bool loaded = true;
    int loads = 0;
    int resets = 0;
    std::vector<std::string> jointNames;
    // The skeleton: the parent of each joint (-1 for a root); missing entries are roots.
    std::vector<int> jointParents;
    // The rest pose, parent-relative, one record per joint; none when empty.
    std::vector<hxJointQuat> defaultPose;
    const hxJointQuat* DefaultPose() const override { return defaultPose.empty() ? nullptr : defaultPose.data(); }
    bool isDefault = false;   // stands in for a model that failed to load
    bool IsDefaultModel() const override { return isDefault; }
    int NumJoints() const override { return static_cast<int>(jointNames.size()); }
    int JointParent(int joint) const override {
        return joint >= 0 && joint < static_cast<int>(jointParents.size()) ? jointParents[static_cast<size_t>(joint)]
                                                                           : -1;
    }
    const char* GetJointName(int joint) const override {
        return joint >= 0 && joint < static_cast<int>(jointNames.size()) ? jointNames[static_cast<size_t>(joint)].c_str()
                                                                         : "";
    }
};
