// A render model for tests: surfaces of triangles given by the test, each with its material.
#pragma once

#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "renderer/Material.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/NullRenderModel.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

class hxTestRenderModel final : public hxNullRenderModel {
public:
    struct Surface {
        const hxMaterial* material = nullptr;
        std::vector<hxDrawVert> verts;
        std::vector<int> indexes;
    };
    std::vector<Surface> surfaces;
    uint32_t timestamp = 77;

    hxTestRenderModel() = default;
    hxTestRenderModel(const hxTestRenderModel& other) { *this = other; }
    hxTestRenderModel& operator=(const hxTestRenderModel& other) {
        surfaces = other.surfaces;
        timestamp = other.timestamp;
        name = other.name;
        dynamicKind = other.dynamicKind;
        loaded = other.loaded;
        loads = other.loads;
        resets = other.resets;
        jointNames = other.jointNames;
        jointParents = other.jointParents;
        defaultPose = other.defaultPose;
        isDefault = other.isDefault;
        return *this;
    }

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
    int SurfaceCount() const override { return static_cast<int>(surfaces.size()); }
    // The model-surface record of a test surface, its triangles pointing into the test's arrays.
    const hxModelSurface* SurfaceAt(int index) const override {
        const Surface& s = surfaces[static_cast<size_t>(index)];
        records.emplace_back();
        Record& r = records.back();
        std::memset(static_cast<void*>(&r.tri), 0, sizeof(r.tri));
        r.tri.numVerts = static_cast<int>(s.verts.size());
        r.tri.verts = const_cast<hxDrawVert*>(s.verts.data());
        r.tri.numIndexes = static_cast<int>(s.indexes.size());
        r.tri.indexes = const_cast<int*>(s.indexes.data());
        r.surface.material = s.material;
        r.surface.geometry = &r.tri;
        r.surface.surfaceId = index;
        return &r.surface;
    }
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
    bool IsDefaulted() const override { return isDefault; }
    int JointCount() const override { return static_cast<int>(jointNames.size()); }
    const hxMD5Joint* JointList() const override {
        joints.assign(jointNames.size(), hxMD5Joint{});
        for (size_t i = 0; i < jointNames.size(); i++) {
            joints[i].name = jointNames[i].c_str();
            const int parent = i < jointParents.size() ? jointParents[i] : -1;
            joints[i].parent = parent >= 0 && parent < static_cast<int>(jointNames.size()) ? &joints[size_t(parent)] : nullptr;
        }
        return joints.empty() ? nullptr : joints.data();
    }
    int FindJoint(const char* jointName) const override {
        for (size_t i = 0; i < jointNames.size(); i++) {
            if (hxStr::CompareNoCase(jointNames[i].c_str(), jointName) == 0) return static_cast<int>(i);
        }
        return -1;
    }
    const char* JointNameAt(int joint) const override {
        return joint >= 0 && joint < static_cast<int>(jointNames.size()) ? jointNames[static_cast<size_t>(joint)].c_str()
                                                                         : "<invalid joint>";
    }
    // Bit i for every surface i whose material has that name, as the engine's static model.
    uint32_t SurfaceUsesMaterial(const char* materialName) const override {
        if (materialName == nullptr) return 0;
        uint32_t mask = 0;
        for (size_t i = 0; i < surfaces.size(); i++) {
            const hxMaterial* m = surfaces[i].material;
            if (m != nullptr && hxStr::Compare(m->GetName(), materialName) == 0) mask |= 1u << (i % 32);
        }
        return mask;
    }

private:
    struct Record {
        hxTriangleSurface tri;
        hxModelSurface surface;
    };
    mutable std::deque<Record> records;
    mutable std::vector<hxMD5Joint> joints;
};
