// hxGuiModel: 2D drawing in the 640 x 480 virtual screen collected as triangle lists, one surface
// per material and colour, emitted as a full-screen view or into the view being rendered.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/math/Vector.h"

#include <cstdint>

class hxDemoFile;
class hxMaterial;

struct hxGuiModelSurface {
    const hxMaterial* material = nullptr;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int firstVert = 0;
    int numVerts = 0;
    int firstIndex = 0;
    int numIndexes = 0;
};

class hxGuiModel {
public:
    // A surface holding more vertices than this is closed before more are added.
    static constexpr int MAX_SURFACE_VERTS = 12800;
    // The bounds a demo record may claim before it counts as malformed.
    static constexpr int MAX_DEMO_VERTS = 1 << 20;
    static constexpr int MAX_DEMO_INDEXES = 1 << 22;
    static constexpr int MAX_DEMO_SURFACES = 1 << 16;

    hxGuiModel();

    void Clear();
    void AdvanceSurf();
    void SetColor(float r, float g, float b, float a);
    void DrawStretchPic(const hxDrawVert* verts, const int* indexes, int vertCount, int indexCount,
                        const hxMaterial* material, bool clip, float minX = 0.0f, float minY = 0.0f,
                        float maxX = 640.0f, float maxY = 480.0f);
    void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                        const hxMaterial* material);
    void DrawStretchTri(const hxVec2& p1, const hxVec2& p2, const hxVec2& p3, const hxVec2& t1, const hxVec2& t2,
                        const hxVec2& t3, const hxMaterial* material);
    void EmitFullScreen();
    void EmitToCurrentView(const float modelMatrix[16], bool depthHack);
    void WriteToDemo(hxDemoFile* demo) const;
    // False (and the model cleared) when the record is short or a count is out of range.
    bool ReadFromDemo(hxDemoFile* demo);

    const hxList<hxGuiModelSurface>& Surfaces() const { return surfaces; }
    const hxList<int>& Indexes() const { return indexes; }
    const hxList<hxDrawVert>& Verts() const { return verts; }

private:
    void SetMaterial(const hxMaterial* material, bool ensureLoaded);
    void EmitSurface(const hxGuiModelSurface& surface, const float modelMatrix[16], const float modelViewMatrix[16],
                     bool depthHack);

    hxGuiModelSurface* surf = nullptr;
    hxList<hxGuiModelSurface> surfaces;
    hxList<int> indexes;
    hxList<hxDrawVert> verts;
};

// A GUI vertex: z 0, the fixed normal and tangents, colour word 0.
hxDrawVert R_MakeGuiVert(float x, float y, float z, float s, float t);
