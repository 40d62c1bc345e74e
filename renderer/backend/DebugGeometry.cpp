// The geometry inspection tools (wireframes, normals, polarity, edges, unwelded vertexes, view
// entity bounds), the stroke font of the debug text, and the render world's queued debug lines,
// polygons and texts drawn over a 3D view.
#include "baselib/Lib.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Winding.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/ViewEntities.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Draws diagnostic overlays for the current view in immediate mode, chosen by console variables.
// The surface tools share one pattern: return early when their variable is off, call
// DebugToolStart, walk the surfaces in their own spaces, and call DebugToolEnd to put the common
// state back. Text is made of line strokes, parsed once from a table and laid out along the view's
// left and up axes, so it faces the viewer. The render world's queued lines, polygons and texts
// are drawn in world space, with lines and texts split into passes by their depth-test flag.
extern hxCVar r_showTris, r_showNormals, r_showTangentSpace, r_showTexturePolarity, r_showVertexColor, r_showEdges,
    r_showUnweld, r_showViewEntitys, r_debugLineDepthTest, r_debugLineWidth, r_debugPolygonFilled;

namespace {

hxCommon* Common() { return hxLib::commonService; }

constexpr float LINE_SPACING = 36.0f;

// ---- the stroke font ----------------------------------------------------------------------------
// One entry per character from the blank: its advance and its strokes in a 21-unit cell, points
// "x,y" separated by blanks, strokes by '|'.
struct hxGlyphText {
    int width;
    const char* strokes;
};

// The order is fixed by GlyphFor, which subtracts 32 from the character code: 'A' is 65 and so
// uses entry 33, with an advance of 18 and three strokes. Inserting or removing an entry would
// shift the characters after it.
constexpr hxGlyphText GLYPH_TEXT[96] = {
    {16, ""},
    {10, "5,21 5,7|5,2 4,1 5,0 6,1 5,2"},
    {16, "4,21 4,14|12,21 12,14"},
    {21, "11,25 4,-7|17,25 10,-7|4,12 18,12|3,6 17,6"},
    {20, "8,25 8,-4|12,25 12,-4|17,18 15,20 12,21 8,21 5,20 3,18 3,16 4,14 5,13 7,12 13,10 15,9 16,8 17,6 17,3 "
         "15,1 12,0 8,0 5,1 3,3"},
    {24, "21,21 3,0|8,21 10,19 10,17 9,15 7,14 5,14 3,16 3,18 4,20 6,21 8,21|17,7 15,6 14,4 14,2 16,0 18,0 20,1 "
         "21,3 21,5 19,7 17,7"},
    {26, "23,12 22,14 20,13 17,6 15,3 13,1 11,0 7,0 5,1 4,2 3,4 3,6 4,8 5,9 12,13 13,14 14,16 14,18 13,20 11,21 "
         "9,20 8,18 8,16 9,13 11,10 16,3 18,1 20,0 22,0 23,2"},
    {10, "5,19 4,20 5,21 6,20 6,18 5,16 4,15"},
    {14, "11,25 9,23 7,20 5,16 4,11 4,7 5,2 7,-2 9,-5 11,-7"},
    {14, "3,25 5,23 7,20 9,16 10,11 10,7 9,2 7,-2 5,-5 3,-7"},
    {16, "8,21 8,9|3,18 13,12|13,18 3,12"},
    {26, "13,18 13,0|4,9 22,9"},
    {10, "6,1 5,0 4,1 5,2 6,1 6,-1 5,-3 4,-4"},
    {26, "4,9 22,9"},
    {10, "5,2 4,1 5,0 6,1 5,2"},
    {22, "20,25 2,-7"},
    {20, "9,21 6,20 4,17 3,12 3,9 4,4 6,1 9,0 11,0 14,1 16,4 17,9 17,12 16,17 14,20 11,21 9,21"},
    {20, "6,17 8,18 11,21 11,0"},
    {20, "4,16 4,17 5,19 6,20 8,21 12,21 14,20 15,19 16,17 16,15 15,13 13,10 3,0 17,0"},
    {20, "5,21 16,21 10,13 13,13 15,12 16,11 17,8 17,6 16,3 14,1 11,0 8,0 5,1 4,2 3,4"},
    {20, "13,21 3,7 18,7|13,21 13,0"},
    {20, "15,21 5,21 4,12 5,13 8,14 11,14 14,13 16,11 17,8 17,6 16,3 14,1 11,0 8,0 5,1 4,2 3,4"},
    {20, "16,18 15,20 12,21 10,21 7,20 5,17 4,12 4,7 5,3 7,1 10,0 11,0 14,1 16,3 17,6 17,7 16,10 14,12 11,13 "
         "10,13 7,12 5,10 4,7"},
    {20, "17,21 7,0|3,21 17,21"},
    {20, "8,21 5,20 4,18 4,16 5,14 7,13 11,12 14,11 16,9 17,7 17,4 16,2 15,1 12,0 8,0 5,1 4,2 3,4 3,7 4,9 6,11 "
         "9,12 13,13 15,14 16,16 16,18 15,20 12,21 8,21"},
    {20, "16,14 15,11 13,9 10,8 9,8 6,9 4,11 3,14 3,15 4,18 6,20 9,21 10,21 13,20 15,18 16,14 16,9 15,4 13,1 "
         "10,0 8,0 5,1 4,3"},
    {10, "5,14 4,13 5,12 6,13 5,14|5,2 4,1 5,0 6,1 5,2"},
    {10, "5,14 4,13 5,12 6,13 5,14|6,1 5,0 4,1 5,2 6,1 6,-1 5,-3 4,-4"},
    {24, "20,18 4,9 20,0"},
    {26, "4,12 22,12|4,6 22,6"},
    {24, "4,18 20,9 4,0"},
    {18, "3,16 3,17 4,19 5,20 7,21 11,21 13,20 14,19 15,17 15,15 14,13 13,12 9,10 9,7|9,2 8,1 9,0 10,1 9,2"},
    {27, "18,13 17,15 15,16 12,16 10,15 9,14 8,11 8,8 9,6 11,5 14,5 16,6 17,8|18,16 17,8 17,6 19,5 21,5 23,7 "
         "24,10 24,12 23,15 22,17 20,19 18,20 15,21 12,21 9,20 7,19 5,17 4,15 3,12 3,9 4,6 5,4 7,2 9,1 12,0 "
         "15,0 18,1 20,2"},
    {18, "9,21 1,0|9,21 17,0|4,7 14,7"},
    {21, "4,21 4,0|4,21 13,21 16,20 17,19 18,17 18,15 17,13 16,12 13,11|4,11 13,11 16,10 17,9 18,7 18,4 17,2 "
         "16,1 13,0 4,0"},
    {21, "18,16 17,18 15,20 13,21 9,21 7,20 5,18 4,16 3,13 3,8 4,5 5,3 7,1 9,0 13,0 15,1 17,3 18,5"},
    {21, "4,21 4,0|4,21 11,21 14,20 16,18 17,16 18,13 18,8 17,5 16,3 14,1 11,0 4,0"},
    {19, "4,21 4,0|4,21 17,21|4,11 12,11|4,0 17,0"},
    {18, "4,21 4,0|4,21 17,21|4,11 12,11"},
    {21, "18,16 17,18 15,20 13,21 9,21 7,20 5,18 4,16 3,13 3,8 4,5 5,3 7,1 9,0 13,0 15,1 17,3 18,5 18,8|13,8 "
         "18,8"},
    {22, "4,21 4,0|18,21 18,0|4,11 18,11"},
    {8, "4,21 4,0"},
    {16, "12,21 12,5 11,2 10,1 8,0 6,0 4,1 3,2 2,5 2,7"},
    {21, "4,21 4,0|18,21 4,7|9,12 18,0"},
    {17, "4,21 4,0|4,0 16,0"},
    {24, "4,21 4,0|4,21 12,0|20,21 12,0|20,21 20,0"},
    {22, "4,21 4,0|4,21 18,0|18,21 18,0"},
    {22, "9,21 7,20 5,18 4,16 3,13 3,8 4,5 5,3 7,1 9,0 13,0 15,1 17,3 18,5 19,8 19,13 18,16 17,18 15,20 13,21 "
         "9,21"},
    {21, "4,21 4,0|4,21 13,21 16,20 17,19 18,17 18,14 17,12 16,11 13,10 4,10"},
    {22, "9,21 7,20 5,18 4,16 3,13 3,8 4,5 5,3 7,1 9,0 13,0 15,1 17,3 18,5 19,8 19,13 18,16 17,18 15,20 13,21 "
         "9,21|12,4 18,-2"},
    {21, "4,21 4,0|4,21 13,21 16,20 17,19 18,17 18,15 17,13 16,12 13,11 4,11|11,11 18,0"},
    {20, "17,18 15,20 12,21 8,21 5,20 3,18 3,16 4,14 5,13 7,12 13,10 15,9 16,8 17,6 17,3 15,1 12,0 8,0 5,1 3,3"},
    {16, "8,21 8,0|1,21 15,21"},
    {22, "4,21 4,6 5,3 7,1 10,0 12,0 15,1 17,3 18,6 18,21"},
    {18, "1,21 9,0|17,21 9,0"},
    {24, "2,21 7,0|12,21 7,0|12,21 17,0|22,21 17,0"},
    {20, "3,21 17,0|17,21 3,0"},
    {18, "1,21 9,11 9,0|17,21 9,11"},
    {20, "17,21 3,0|3,21 17,21|3,0 17,0"},
    {14, "4,25 4,-7|5,25 5,-7|4,25 11,25|4,-7 11,-7"},
    {14, "0,21 14,-3"},
    {14, "9,25 9,-7|10,25 10,-7|3,25 10,25|3,-7 10,-7"},
    {16, "3,12 8,17 13,12"},
    {16, "0,-2 16,-2"},
    {10, "6,21 5,20 4,18 4,16 5,15 6,16 5,17"},
    {19, "15,14 15,0|15,11 13,13 11,14 8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 13,1 15,3"},
    {19, "4,21 4,0|4,11 6,13 8,14 11,14 13,13 15,11 16,8 16,6 15,3 13,1 11,0 8,0 6,1 4,3"},
    {18, "15,11 13,13 11,14 8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 13,1 15,3"},
    {19, "15,21 15,0|15,11 13,13 11,14 8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 13,1 15,3"},
    {18, "3,8 15,8 15,10 14,12 13,13 11,14 8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 13,1 15,3"},
    {12, "10,21 8,21 6,20 5,17 5,0|2,14 9,14"},
    {19, "15,14 15,-2 14,-5 13,-6 11,-7 8,-7 6,-6|15,11 13,13 11,14 8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 "
         "13,1 15,3"},
    {19, "4,21 4,0|4,10 7,13 9,14 12,14 14,13 15,10 15,0"},
    {8, "3,21 4,20 5,21 4,22 3,21|4,14 4,0"},
    {10, "5,21 6,20 7,21 6,22 5,21|6,14 6,-3 5,-6 3,-7 1,-7"},
    {17, "4,21 4,0|14,14 4,4|8,8 15,0"},
    {8, "4,21 4,0"},
    {30, "4,14 4,0|4,10 7,13 9,14 12,14 14,13 15,10 15,0|15,10 18,13 20,14 23,14 25,13 26,10 26,0"},
    {19, "4,14 4,0|4,10 7,13 9,14 12,14 14,13 15,10 15,0"},
    {19, "8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 13,1 15,3 16,6 16,8 15,11 13,13 11,14 8,14"},
    {19, "4,14 4,-7|4,11 6,13 8,14 11,14 13,13 15,11 16,8 16,6 15,3 13,1 11,0 8,0 6,1 4,3"},
    {19, "15,14 15,-7|15,11 13,13 11,14 8,14 6,13 4,11 3,8 3,6 4,3 6,1 8,0 11,0 13,1 15,3"},
    {13, "4,14 4,0|4,8 5,11 7,13 9,14 12,14"},
    {17, "14,11 13,13 10,14 7,14 4,13 3,11 4,9 6,8 11,7 13,6 14,4 14,3 13,1 10,0 7,0 4,1 3,3"},
    {12, "5,21 5,4 6,1 8,0 10,0|2,14 9,14"},
    {19, "4,14 4,4 5,1 7,0 10,0 12,1 15,4|15,14 15,0"},
    {16, "2,14 8,0|14,14 8,0"},
    {22, "3,14 7,0|11,14 7,0|11,14 15,0|19,14 15,0"},
    {17, "3,14 14,0|14,14 3,0"},
    {16, "2,14 8,0|14,14 8,0 6,-4 4,-6 2,-7 1,-7"},
    {17, "14,14 3,0|3,14 14,14|3,0 14,0"},
    {14, "9,25 7,24 6,23 5,21 5,13 4,10 2,9 4,8 5,5 5,-3 6,-5 7,-6 9,-7"},
    {8, "4,25 4,-7"},
    {14, "5,25 7,24 8,23 9,21 9,13 10,10 12,9 10,8 9,5 9,-3 8,-5 7,-6 5,-7"},
    {24, "3,6 3,8 4,11 6,12 8,12 10,11 14,8 16,7 18,7 20,8 21,10|3,8 4,10 6,11 8,11 10,10 14,7 16,6 18,6 20,7 "
         "21,10"},
    {0, ""},
};

// One pen stroke piece in glyph units, x to the right and y up; RB_DrawText scales and orients it.
struct hxGlyphSegment {
    float x1, y1, x2, y2;
};
struct hxGlyph {
    int width = 0;
    std::vector<hxGlyphSegment> segments;
};

// The glyph strokes turned into segments once.
const std::vector<hxGlyph>& Glyphs() {
    static const std::vector<hxGlyph> glyphs = [] {
        std::vector<hxGlyph> out(96);
        for (int i = 0; i < 96; i++) {
            out[static_cast<size_t>(i)].width = GLYPH_TEXT[i].width;
            const char* p = GLYPH_TEXT[i].strokes;
            // penDown tells whether there is a previous point to join to. A '|' lifts the pen, so
            // the next point starts a stroke without a line from the last one.
            bool penDown = false;
            float lastX = 0.0f, lastY = 0.0f;
            while (*p != '\0') {
                if (*p == '|') {
                    penDown = false;
                    p++;
                    continue;
                }
                if (*p == ' ') {
                    p++;
                    continue;
                }
                char* end = nullptr;
                // The number ends at the comma, which requires a locale whose decimal mark is not
                // a comma. The table must hold complete "x,y" pairs, since the character after x
                // is skipped unseen.
                const float x = std::strtof(p, &end);
                p = end + 1;   // past the comma
                const float y = std::strtof(p, &end);
                p = end;
                if (penDown) out[static_cast<size_t>(i)].segments.push_back({lastX, lastY, x, y});
                lastX = x;
                lastY = y;
                penDown = true;
            }
        }
        return out;
    }();
    return glyphs;
}

// The cast keeps bytes from 128 up positive, so they land past the table instead of below it.
// Control characters give a negative index. Both return null, which callers treat as a character
// with no width and no strokes.
const hxGlyph* GlyphFor(char c) {
    const int index = static_cast<unsigned char>(c) - 32;
    if (index < 0 || index >= 96) return nullptr;
    return &Glyphs()[static_cast<size_t>(index)];
}

// ---- shared drawing helpers ---------------------------------------------------------------------

void DebugToolStart() {
    RB_BindNullTexture();
    GL_DisableCurrentTexCoordArray();
}

// Puts back the state that the tools commonly change: culling, depth test, line offset and depth
// range. Stencil test, scissor test, point size and line width are not covered, so a tool that
// wants those restored has to do it itself.
void DebugToolEnd() {
    GL_State(GS_DEPTHFUNC_ALWAYS);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_POLYGON_OFFSET_LINE);
    qgl.qglDepthRange(0.0, 1.0);
}

// Tests for vertexes and indexes in client memory, which the tools read directly. The index values
// are not looked at; IndexOk does that one by one.
bool HasVerts(const hxTriangleSurface* tri) {
    return tri != nullptr && tri->verts != nullptr && tri->numVerts > 0 && tri->indexes != nullptr;
}

bool IndexOk(const hxTriangleSurface* tri, int i) {
    return tri->indexes[i] >= 0 && tri->indexes[i] < tri->numVerts;
}

void Vertex(const hxVec3& p) { qgl.qglVertex3f(p.x, p.y, p.z); }

void Line(const hxVec3& a, const hxVec3& b) {
    Vertex(a);
    Vertex(b);
}

// Walks the surfaces in their spaces, each with its triangle corners.
template <typename F>
void ForEachSurface(hxDrawSurf* const* surfs, int count, F&& f) {
    backEnd.currentSpace = nullptr;
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        if (surf == nullptr) continue;
        RB_SetSurfaceSpace(surf);
        if (HasVerts(surf->geo)) f(surf, surf->geo);
    }
}

// The editor tools service may be absent, which counts as a closed viewer.
bool ModelViewerOpen() { return editorTools != nullptr && editorTools->IsToolActive(TOOL_MODEL_VIEWER) != 0; }

// With the model viewer open the surfaces it highlights are green, and the others are drawn (in
// white) only when r_showTris asks for them.
void DrawSurfWire(const hxDrawSurf* surf) {
    const hxTriangleSurface* tri = surf->geo;
    if (tri == nullptr) return;
    if (ModelViewerOpen()) {
        if (tri->highlighted != 0) {
            qgl.qglColor4f(0.0f, 1.0f, 0.0f, 1.0f);
        } else if (r_showTris.IntegerValue() != 0) {
            qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        } else {
            return;
        }
    }
    // Uses the normal surface draw instead of reading client vertexes, so surfaces with cached
    // vertexes show as well. With the model viewer closed, the colour is the white set in
    // RB_ShowTris.
    RB_DrawTriSurface(tri);
}

// The tolerance applies to one component at a time, so vertexes 0.0005 apart on x still match.
bool Near(float a, float b) { return std::fabs(a - b) <= 0.001f; }

constexpr uint8_t UNWELD_COLORS[4][3] = {{0, 0, 255}, {0, 255, 255}, {255, 127, 127}, {255, 0, 0}};

}  // namespace

// ---- geometry inspection ------------------------------------------------------------------------

void RB_ShowTris(hxDrawSurf* const* surfs, int count) {
    const int mode = r_showTris.IntegerValue();
    if (mode == 0 && !ModelViewerOpen()) return;
    DebugToolStart();
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
    GL_State(GS_POLYMODE_LINE);
    qgl.qglDisable(GL_TEXTURE_2D);
    qgl.qglDisable(GL_STENCIL_TEST);
    // Mode 1 keeps the depth test and pulls the lines slightly towards the viewer, as they would
    // otherwise fight with the faces they lie on. The other modes show lines through walls, and 3
    // and 5 add the back faces.
    if (mode == 1) {
        qgl.qglPolygonOffset(-1.0f, -2.0f);
        qgl.qglEnable(GL_POLYGON_OFFSET_LINE);
    } else {
        qgl.qglDisable(GL_DEPTH_TEST);
        GL_SetFaceCulling(mode == 3 || mode == 5 ? hxMaterial::CT_TWO_SIDED : hxMaterial::CT_FRONT_SIDED);
    }
    RB_ForEachDrawSurf(surfs, count, DrawSurfWire);
    DebugToolEnd();
}

// The size of r_showNormals is the line length and its sign a switch: 2 draws lines two units
// long, -2 draws the same lines and also numbers the vertexes and triangles.
void RB_ShowNormals(hxDrawSurf* const* surfs, int count) {
    const float size = r_showNormals.FloatValue();
    if (size == 0.0f) return;
    const float length = std::fabs(size);
    DebugToolStart();
    GL_State(GS_POLYMODE_LINE);
    qgl.qglDisable(GL_STENCIL_TEST);
    if (r_debugLineDepthTest.BoolValue()) {
        qgl.qglEnable(GL_DEPTH_TEST);
    } else {
        qgl.qglDisable(GL_DEPTH_TEST);
    }
    // Blue is the normal, red the first tangent and green the second, all starting at the vertex
    // in model space.
    ForEachSurface(surfs, count, [&](const hxDrawSurf*, const hxTriangleSurface* tri) {
        qgl.qglBegin(GL_LINES);
        for (int j = 0; j < tri->numVerts; j++) {
            const hxDrawVert& v = tri->verts[j];
            qgl.qglColor3f(0.0f, 0.0f, 1.0f);
            Line(v.position, v.position + v.normal * length);
            qgl.qglColor3f(1.0f, 0.0f, 0.0f);
            Line(v.position, v.position + v.tangents[0] * length);
            qgl.qglColor3f(0.0f, 1.0f, 0.0f);
            Line(v.position, v.position + v.tangents[1] * length);
        }
        qgl.qglEnd();
    });
    // The numbers need a second walk in world space, because RB_DrawText orients them by the view
    // axes, which are world directions.
    if (size < 0.0f) {
        RB_SetWorldSpace();
        const hxMat3& axis = backEnd.viewDef->renderView.viewAxis;
        for (int i = 0; i < count; i++) {
            const hxDrawSurf* surf = surfs[i];
            const hxTriangleSurface* tri = surf != nullptr ? surf->geo : nullptr;
            if (!HasVerts(tri)) continue;
            const float* m = surf->space != nullptr ? surf->space->modelMatrix : nullptr;
            // The matrix is column-major: elements 12 to 14 hold the translation and 0 to 2 the
            // model's x axis. Without a space the point is taken to be in world coordinates
            // already.
            auto toWorld = [&](const hxVec3& p) {
                if (m == nullptr) return p;
                return hxVec3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                              p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
            };
            char number[16];
            for (int j = 0; j < tri->numVerts; j++) {
                const hxDrawVert& v = tri->verts[j];
                std::snprintf(number, sizeof(number), "%d", j);
                // Vertex numbers are white and moved along the tangent and a little along the
                // normal, which keeps them apart from the vertex itself. The final 1 centres the
                // text.
                RB_DrawText(number, toWorld(v.position + v.tangents[0] + v.normal * 0.2f), 0.01f,
                            hxVec4(1, 1, 1, 1), axis, 1);
            }
            for (int t = 0; t + 2 < tri->numIndexes; t += 3) {
                if (!IndexOk(tri, t) || !IndexOk(tri, t + 1) || !IndexOk(tri, t + 2)) continue;
                const hxDrawVert& a = tri->verts[tri->indexes[t]];
                // Triangle numbers are cyan and stand at the mean of the corners, lifted 0.2 along
                // the first corner's normal. The number is t / 3, so indexes 6 to 8 are labelled
                // 2.
                const hxVec3 centre =
                    (a.position + tri->verts[tri->indexes[t + 1]].position + tri->verts[tri->indexes[t + 2]].position) *
                    (1.0f / 3.0f);
                std::snprintf(number, sizeof(number), "%d", t / 3);
                RB_DrawText(number, toWorld(centre + a.normal * 0.2f), 0.01f, hxVec4(0, 1, 1, 1), axis, 1);
            }
        }
    }
    // Turned off above for the lines and not part of DebugToolEnd, so it is switched back on here.
    qgl.qglEnable(GL_STENCIL_TEST);
    DebugToolEnd();
}

void RB_ShowTangentSpace(hxDrawSurf* const* surfs, int count) {
    const int mode = r_showTangentSpace.IntegerValue();
    if (mode == 0) return;
    DebugToolStart();
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA);
    ForEachSurface(surfs, count, [&](const hxDrawSurf*, const hxTriangleSurface* tri) {
        qgl.qglBegin(GL_TRIANGLES);
        for (int j = 0; j < tri->numIndexes; j++) {
            if (!IndexOk(tri, j)) continue;
            const hxDrawVert& v = tri->verts[tri->indexes[j]];
            // Mode 1 shows the first tangent, mode 2 the second, and other non-zero values the
            // normal.
            const hxVec3& d = mode == 1 ? v.tangents[0] : mode == 2 ? v.tangents[1] : v.normal;
            // Maps components from -1..1 to 0..1 so that they fit a colour: a normal of (0, 0, 1)
            // becomes (0.5, 0.5, 1). An alpha of 0.5 lets the scene show through.
            qgl.qglColor4f(0.5f + 0.5f * d.x, 0.5f + 0.5f * d.y, 0.5f + 0.5f * d.z, 0.5f);
            Vertex(v.position);
        }
        qgl.qglEnd();
    });
    DebugToolEnd();
}

// Colours triangles by the winding of their texture coordinates, which shows where a texture is
// mirrored: green for positive, red for negative and blue where the mapping has next to no area.
void RB_ShowTexturePolarity(hxDrawSurf* const* surfs, int count) {
    if (!r_showTexturePolarity.BoolValue()) return;
    DebugToolStart();
    qgl.qglDisable(GL_STENCIL_TEST);
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA);
    ForEachSurface(surfs, count, [&](const hxDrawSurf*, const hxTriangleSurface* tri) {
        qgl.qglBegin(GL_TRIANGLES);
        for (int t = 0; t + 2 < tri->numIndexes; t += 3) {
            // The three corners are checked before one is emitted, so a bad index drops its whole
            // triangle and the later ones keep their grouping.
            if (!IndexOk(tri, t) || !IndexOk(tri, t + 1) || !IndexOk(tri, t + 2)) continue;
            const hxDrawVert& a = tri->verts[tri->indexes[t]];
            const hxDrawVert& b = tri->verts[tri->indexes[t + 1]];
            const hxDrawVert& c = tri->verts[tri->indexes[t + 2]];
            // Twice the signed area in texture space. Corners (0,0), (1,0), (0,1) give 1 * 1 - 0 *
            // 0 = 1, green; swapping the last two gives -1, red. A tiny mapping counts as blue
            // too: sides of 0.005 give 0.000025, below the limit.
            const float area = (b.texCoords.x - a.texCoords.x) * (c.texCoords.y - a.texCoords.y) -
                               (b.texCoords.y - a.texCoords.y) * (c.texCoords.x - a.texCoords.x);
            if (std::fabs(area) < 0.0001f) {
                qgl.qglColor4f(0.0f, 0.0f, 1.0f, 0.5f);
            } else if (area < 0.0f) {
                qgl.qglColor4f(1.0f, 0.0f, 0.0f, 0.5f);
            } else {
                qgl.qglColor4f(0.0f, 1.0f, 0.0f, 0.5f);
            }
            Vertex(a.position);
            Vertex(b.position);
            Vertex(c.position);
        }
        qgl.qglEnd();
    });
    DebugToolEnd();
}

// Shows the stored vertex colours by themselves, interpolated across the triangles, with no
// texture or light.
void RB_ShowVertexColor(hxDrawSurf* const* surfs, int count) {
    if (!r_showVertexColor.BoolValue()) return;
    DebugToolStart();
    qgl.qglDisable(GL_STENCIL_TEST);
    GL_State(0);
    ForEachSurface(surfs, count, [&](const hxDrawSurf*, const hxTriangleSurface* tri) {
        qgl.qglBegin(GL_TRIANGLES);
        for (int j = 0; j < tri->numIndexes; j++) {
            if (!IndexOk(tri, j)) continue;
            const hxDrawVert& v = tri->verts[tri->indexes[j]];
            qgl.qglColor4ubv(v.color);
            Vertex(v.position);
        }
        qgl.qglEnd();
    });
    DebugToolEnd();
}

// Draws two kinds of open edge: yellow for triangle edges that no neighbour shares, and red for
// silhouette edges marked as having a triangle on one side only. The depth test is off, so hidden
// ones show as well.
void RB_ShowEdges(hxDrawSurf* const* surfs, int count) {
    if (!r_showEdges.BoolValue()) return;
    DebugToolStart();
    GL_State(GS_DEPTHFUNC_ALWAYS);
    qgl.qglDisable(GL_DEPTH_TEST);
    ForEachSurface(surfs, count, [&](const hxDrawSurf*, const hxTriangleSurface* tri) {
        const int numTris = tri->numIndexes / 3;
        qgl.qglColor3f(1.0f, 1.0f, 0.0f);
        qgl.qglBegin(GL_LINES);
        for (int t = 0; t < numTris; t++) {
            for (int e = 0; e < 3; e++) {
                const int a = tri->indexes[t * 3 + e], b = tri->indexes[t * 3 + (e + 1) % 3];
                if (a < 0 || a >= tri->numVerts || b < 0 || b >= tri->numVerts) continue;
                bool shared = false;
                // Neighbours with the same winding run along a common edge in opposite directions,
                // so edge a-b is shared when some triangle holds b-a. With indexes 0,1,2 and
                // 0,2,3, edge 2-0 meets 0-2 and is left out, while the four outer edges are drawn.
                // Vertexes are compared by index, so a seam of duplicated vertexes counts as open.
                // The search compares triangles pairwise, which is slow on large surfaces.
                for (int o = 0; o < numTris && !shared; o++) {
                    for (int k = 0; k < 3; k++) {
                        if (tri->indexes[o * 3 + k] == b && tri->indexes[o * 3 + (k + 1) % 3] == a) {
                            shared = true;
                            break;
                        }
                    }
                }
                if (!shared) Line(tri->verts[a].position, tri->verts[b].position);
            }
        }
        qgl.qglEnd();
        // Leaves the callback for this surface; the walk goes on with the next one.
        if (tri->silEdges == nullptr || tri->silIndexes == nullptr) return;
        qgl.qglColor3f(1.0f, 0.0f, 0.0f);
        qgl.qglBegin(GL_LINES);
        // An edge with no second triangle names the one past the last: in a surface of 2
        // triangles, numbered 0 and 1, that is 2.
        const int dangling = tri->numIndexes / 3;
        for (int i = 0; i < tri->numSilEdges; i++) {
            const hxSilEdge& edge = tri->silEdges[i];
            if (edge.tri1 != dangling && edge.tri2 != dangling) continue;
            if (edge.vert1 < 0 || edge.vert1 >= tri->numVerts || edge.vert2 < 0 || edge.vert2 >= tri->numVerts) continue;
            Line(tri->verts[edge.vert1].position, tri->verts[edge.vert2].position);
        }
        qgl.qglEnd();
    });
    DebugToolEnd();
}

// The count is clamped before it picks a row, so values below 1 use the first colour and values
// above 4 the last.
const uint8_t* RB_UnweldColor(int count) { return UNWELD_COLORS[std::clamp(count, 1, 4) - 1]; }

// Writes to counts[j] how many later vertexes duplicate vertex j; counts must have room for
// numVerts entries. The first of a group carries the whole number and the others get 0, so three
// equal vertexes give 2, 0, 0.
void RB_CountUnwelded(const hxTriangleSurface* tri, int level, int* counts) {
    std::vector<bool> used(static_cast<size_t>(std::max(tri->numVerts, 0)), false);
    for (int j = 0; j < tri->numVerts; j++) {
        counts[j] = 0;
        // Already claimed by an earlier vertex. Its count stays 0, which makes RB_ShowUnweld draw
        // one point for the group.
        if (used[static_cast<size_t>(j)]) continue;
        const hxDrawVert& a = tri->verts[j];
        for (int k = j + 1; k < tri->numVerts; k++) {
            if (used[static_cast<size_t>(k)]) continue;
            const hxDrawVert& b = tri->verts[k];
            // Level 1 compares positions, level 2 adds texture coordinates and level 3 normals. A
            // higher level therefore finds fewer matches, and what remains are vertexes that
            // differ in nothing tested.
            bool match = Near(a.position.x, b.position.x) && Near(a.position.y, b.position.y) &&
                         Near(a.position.z, b.position.z);
            if (match && level >= 2) match = Near(a.texCoords.x, b.texCoords.x) && Near(a.texCoords.y, b.texCoords.y);
            if (match && level >= 3) {
                match = Near(a.normal.x, b.normal.x) && Near(a.normal.y, b.normal.y) && Near(a.normal.z, b.normal.z);
            }
            if (!match) continue;
            used[static_cast<size_t>(k)] = true;
            counts[j]++;
        }
    }
}

void RB_ShowUnweld(hxDrawSurf* const* surfs, int count) {
    const int level = r_showUnweld.IntegerValue();
    if (level == 0) return;
    DebugToolStart();
    // Point size is outside DebugToolEnd's care, so it is set back to 1 after the walk.
    qgl.qglPointSize(4.0f);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    qgl.qglDisable(GL_STENCIL_TEST);
    ForEachSurface(surfs, count, [&](const hxDrawSurf*, const hxTriangleSurface* tri) {
        std::vector<int> counts(static_cast<size_t>(tri->numVerts));
        RB_CountUnwelded(tri, level, counts.data());
        qgl.qglBegin(GL_POINTS);
        for (int j = 0; j < tri->numVerts; j++) {
            if (counts[static_cast<size_t>(j)] < 1) continue;
            qgl.qglColor4ubv(RB_UnweldColor(counts[static_cast<size_t>(j)]));
            Vertex(tri->verts[j].position);
        }
        qgl.qglEnd();
    });
    qgl.qglPointSize(1.0f);
    DebugToolEnd();
}

// Emits the 12 edges of the box in the space whose matrix is loaded and in the current colour: two
// loops of four for the bottom and top, then four upright lines.
void RB_DrawBounds(const hxBounds& b) {
    // Cleared bounds have their minimum above their maximum; such an empty box draws nothing.
    // Testing x is enough for that.
    if (b[0].x > b[1].x) return;
    for (int z = 0; z < 2; z++) {
        qgl.qglBegin(GL_LINE_LOOP);
        qgl.qglVertex3f(b[0].x, b[0].y, b[z].z);
        qgl.qglVertex3f(b[0].x, b[1].y, b[z].z);
        qgl.qglVertex3f(b[1].x, b[1].y, b[z].z);
        qgl.qglVertex3f(b[1].x, b[0].y, b[z].z);
        qgl.qglEnd();
    }
    qgl.qglBegin(GL_LINES);
    for (int x = 0; x < 2; x++) {
        for (int y = 0; y < 2; y++) {
            qgl.qglVertex3f(b[x].x, b[y].y, b[0].z);
            qgl.qglVertex3f(b[x].x, b[y].y, b[1].z);
        }
    }
    qgl.qglEnd();
}

// Mode 2 prints the indexes of the view's entities and draws nothing; other non-zero modes draw
// boxes.
void RB_ShowViewEntities(const hxViewEntity* entities) {
    const int mode = r_showViewEntitys.IntegerValue();
    if (mode == 0) return;
    if (mode == 2) {
        Common()->Printf("view entities: ");
        for (const hxViewEntity* v = entities; v != nullptr; v = v->next) {
            if (v->entityDef != nullptr) {
                Common()->Printf("%i ", static_cast<const hxRenderEntityLocal*>(v->entityDef)->index);
            }
        }
        Common()->Printf("\n");
        return;
    }
    DebugToolStart();
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
    GL_State(GS_POLYMODE_LINE);
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    qgl.qglDisable(GL_DEPTH_TEST);
    // The boxes may reach beyond the scissor left by the last surface, so the test is off during
    // the walk and turned on again afterwards.
    qgl.qglDisable(GL_SCISSOR_TEST);
    for (const hxViewEntity* v = entities; v != nullptr; v = v->next) {
        qgl.qglLoadMatrixf(v->modelViewMatrix);
        // The matrix is loaded by hand, so the record of the current space has to follow, or later
        // code would take the old space's matrix to be still loaded.
        backEnd.currentSpace = v;
        if (v->entityDef == nullptr) continue;
        const auto* def = static_cast<const hxRenderEntityLocal*>(v->entityDef);
        qgl.qglColor3f(1.0f, 1.0f, 0.0f);
        // Yellow is the entity's reference bounds and white the bounds the model itself reports,
        // which makes a mismatch between the two visible. A dynamic model takes precedence over
        // the one in the entity's parameters.
        RB_DrawBounds(def->referenceBounds);
        const hxRenderModel* model = def->dynamicModel != nullptr ? def->dynamicModel : def->parms.model;
        if (model != nullptr) {
            qgl.qglColor3f(1.0f, 1.0f, 1.0f);
            RB_DrawBounds(model->GetBounds(&def->parms));
        }
    }
    qgl.qglEnable(GL_SCISSOR_TEST);
    DebugToolEnd();
}

// ---- vector text --------------------------------------------------------------------------------

float RB_DrawTextLength(const char* text, float scale, int length) {
    if (text == nullptr) return 0.0f;
    float width = 0.0f;
    const int n = length > 0 ? length : static_cast<int>(std::strlen(text));
    for (int i = 0; i < n && text[i] != '\0'; i++) {
        if (const hxGlyph* g = GlyphFor(text[i]); g != nullptr) width += static_cast<float>(g->width) * scale;
    }
    return width;
}

// Draws in the plane of the view's left and up axes, with origin on the first baseline. Align 0
// starts the text at origin, 2 ends it there, and other values centre it. It opens its own
// glBegin, so it must not be called inside another one.
void RB_DrawText(const char* text, const hxVec3& origin, float scale, const hxVec4& colour, const hxMat3& viewAxis,
                 int align) {
    if (text == nullptr || text[0] == '\0') return;
    const hxVec3& left = viewAxis[1];
    const hxVec3& up = viewAxis[2];
    qgl.qglBegin(GL_LINES);
    qgl.qglColor3f(colour.x, colour.y, colour.z);
    // A leading newline begins the count at 1, so "\nA" puts the A one line below origin.
    int line = text[0] == '\n' ? 1 : 0;
    hxVec3 org = origin;
    // Works out where a line begins from origin, not from the previous line, so the advances of
    // one line cannot shift the next.
    auto startLine = [&](const char* from) {
        org = origin - up * (static_cast<float>(line) * LINE_SPACING * scale);
        if (align != 0) {
            int len = 0;
            while (from[len] != '\0' && from[len] != '\n') len++;
            // An empty line is handled here, since a length of 0 would make RB_DrawTextLength
            // measure the rest of the text.
            const float w = len > 0 ? RB_DrawTextLength(from, scale, len) : 0.0f;
            // Moving left by half the width centres the line on origin; moving by the full width
            // makes it end there.
            org += left * (align == 2 ? w : w * 0.5f);
        }
        line++;
    };
    for (const char* p = text; *p != '\0'; p++) {
        // A line starts at the first character or just after a newline. On a newline the measuring
        // begins one character later, as it would otherwise stop at once with length 0.
        if (p == text || *p == '\n') startLine(*p == '\n' ? p + 1 : p);
        if (*p == '\n') continue;
        const hxGlyph* g = GlyphFor(*p);
        if (g == nullptr) continue;
        for (const hxGlyphSegment& s : g->segments) {
            // Glyph x runs to the right while the axis points left, hence the minus sign.
            Vertex(org + (left * -s.x1 + up * s.y1) * scale);
            Vertex(org + (left * -s.x2 + up * s.y2) * scale);
        }
        org -= left * (static_cast<float>(g->width) * scale);
    }
    qgl.qglEnd();
}

// Keeps the width for debug lines and texts between 1 and 10, whatever the console variable holds.
float RB_DebugLineWidth() { return std::clamp(r_debugLineWidth.FloatValue(), 1.0f, 10.0f); }

// ---- the render world's queued debug drawing ----------------------------------------------------

void hxRenderWorldLocal::RenderDebugLines() {
    if (debugLines.empty() || backEnd.viewDef == nullptr) return;
    RB_SetWorldSpace();
    RB_BindNullTexture();
    const float width = RB_DebugLineWidth();
    GL_State(GS_POLYMODE_LINE);
    qgl.qglLineWidth(width);
    const bool depthOff = !r_debugLineDepthTest.BoolValue();
    if (depthOff) qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglBegin(GL_LINES);
    for (const hxDebugLine& l : debugLines) {
        if (l.depthTest) continue;
        qgl.qglColor3fv(&l.colour.x);
        Line(l.start, l.end);
    }
    qgl.qglEnd();
    if (depthOff) qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglBegin(GL_LINES);
    for (const hxDebugLine& l : debugLines) {
        if (!l.depthTest) continue;
        qgl.qglColor4fv(&l.colour.x);
        Line(l.start, l.end);
    }
    qgl.qglEnd();
    // The width is put back to 1, as later line drawing would inherit it.
    qgl.qglLineWidth(1.0f);
    GL_State(GS_DEPTHFUNC_ALWAYS);
}

void hxRenderWorldLocal::RenderDebugPolygons() {
    if (debugPolygons.empty() || backEnd.viewDef == nullptr) return;
    RB_SetWorldSpace();
    RB_BindNullTexture();
    qgl.qglDisable(GL_TEXTURE_2D);
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglEnable(GL_DEPTH_TEST);
    const bool filled = r_debugPolygonFilled.BoolValue();
    if (filled) {
        // Blended polygons do not write depth, so one lying in front cannot hide another drawn
        // after it.
        GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHMASK_OFF);
        // The offset moves the polygons slightly towards the viewer, so that one lying on a wall
        // does not flicker against it. Fills and lines have separate enables in GL, and the one
        // used is switched off again at the end.
        qgl.qglPolygonOffset(-1.0f, -2.0f);
        qgl.qglEnable(GL_POLYGON_OFFSET_FILL);
    } else {
        GL_State(GS_POLYMODE_LINE);
        qgl.qglDisable(GL_POLYGON_OFFSET_FILL);
        qgl.qglPolygonOffset(-1.0f, -2.0f);
        qgl.qglEnable(GL_POLYGON_OFFSET_LINE);
    }
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    for (const hxDebugPolygon& poly : debugPolygons) {
        qgl.qglColor4fv(&poly.colour.x);
        // Unlike the lines, each polygon has its own glBegin and glEnd, so the depth test can
        // change between them and queue order is kept. GL_POLYGON expects a convex winding.
        if (poly.depthTest) {
            qgl.qglEnable(GL_DEPTH_TEST);
        } else {
            qgl.qglDisable(GL_DEPTH_TEST);
        }
        qgl.qglBegin(GL_POLYGON);
        for (int i = 0; i < poly.winding.GetNumPoints(); i++) {
            qgl.qglVertex3f(poly.winding[i][0], poly.winding[i][1], poly.winding[i][2]);
        }
        qgl.qglEnd();
    }
    qgl.qglEnable(GL_DEPTH_TEST);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
    qgl.qglDisable(filled ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE);
    qgl.qglDepthRange(0.0, 1.0);
    GL_State(GS_DEPTHFUNC_ALWAYS);
}

// Follows the same two passes as the debug lines. Within a pass the texts are drawn in queue
// order, with the scale, axes and alignment stored when they were queued.
void hxRenderWorldLocal::RenderDebugText() {
    if (debugTexts.empty() || backEnd.viewDef == nullptr) return;
    RB_SetWorldSpace();
    RB_BindNullTexture();
    qgl.qglLineWidth(RB_DebugLineWidth());
    GL_State(GS_POLYMODE_LINE);
    const bool depthOff = !r_debugLineDepthTest.BoolValue();
    if (depthOff) qgl.qglDisable(GL_DEPTH_TEST);
    for (const hxDebugText& t : debugTexts) {
        if (!t.depthTest) RB_DrawText(t.text.c_str(), t.origin, t.scale, t.colour, t.viewAxis, t.align);
    }
    if (depthOff) qgl.qglEnable(GL_DEPTH_TEST);
    for (const hxDebugText& t : debugTexts) {
        if (t.depthTest) RB_DrawText(t.text.c_str(), t.origin, t.scale, t.colour, t.viewAxis, t.align);
    }
    qgl.qglLineWidth(1.0f);
    GL_State(GS_DEPTHFUNC_ALWAYS);
}
