// Debug drawing of collision models through the render world: polygons walked down the node tree
// near the viewer, each edge once, in colours by kind, with normals and index texts on request.
#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "collision/CollisionModelLocal.h"
#include "framework/console/CVar.h"
#include "renderer/world/RenderWorld.h"

#include <cstdio>
#include <cstdlib>

// DrawModel packs the model's placement, the viewer and the content mask into one DrawContext, and
// DrawNode carries it down the node tree to the polygons, which draw their own edges or a filled
// face. Geometry stays in model space until ToWorld turns it for the render world. The stamp taken
// at the start of a call marks the polygons and edges already handled, so a new call needs a new
// stamp before it walks the tree.
extern hxCVar cm_drawMask;
extern hxCVar cm_drawColor;
extern hxCVar cm_drawFilled;
extern hxCVar cm_drawInternal;
extern hxCVar cm_drawNormals;
extern hxCVar cm_drawIndices;
extern hxCVar cm_drawIndexScale;
extern hxCVar cm_backFaceCull;

namespace {

hxVec4 drawColor(1.0f, 0.0f, 0.0f, 0.5f);
const hxVec4 kEdgeColor(1.0f, 0.0f, 0.0f, 1.0f);        // used by fewer than three polygons
const hxVec4 kSharedEdgeColor(0.0f, 0.0f, 1.0f, 1.0f);  // three or more
const hxVec4 kInternalColor(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 kNormalColor(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 kTextColor(1.0f, 1.0f, 1.0f, 1.0f);

// The mask of the content-name row the variable's value names; "none" draws everything.
int DrawMask() {
    const int index = cm_drawMask.IntegerValue();
    static const int values[] = {-1, 0x1, 0x10002, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x400, 0x1000,
                                 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x400000, 0x200,
                                 0x800000, 0};
    // An index outside the table gives -1, all bits, and so does row 0. Index 2 gives 0x10002,
    // which passes polygons with either of two bits, and the last row, 0, passes none.
    return index >= 0 && index < static_cast<int>(sizeof(values) / sizeof(values[0])) ? values[index] : -1;
}

struct DrawContext {
    hxRenderWorld* world;
    const hxCollisionModelLocal* model;
    hxVec3 origin;
    hxMat3 axis;
    hxVec3 viewOrigin;   // in world space
    // The distance and facing tests use this one, as bounds, planes and split values are in model
    // space.
    hxVec3 localView;    // in the model's space
    hxMat3 viewAxis;
    // Zero switches the distance limit off.
    float radius;
    int mask;
    int stamp;
};

hxVec3 ToWorld(const DrawContext& c, const hxVec3& p) { return p * c.axis + c.origin; }

void DrawText(const DrawContext& c, int number, const hxVec3& at) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", number);
    c.world->DrawDebugText(text, at, cm_drawIndexScale.FloatValue(), kTextColor, c.viewAxis, 1, 0, false);
}

void DrawModelEdge(const DrawContext& c, int edgeNum) {
    // The sign of an edge number only tells the direction, so -7 and 7 are the same entry and the
    // stamp lets it be drawn once. The cast is there because the context holds the model as const
    // while the stamp must be written.
    hxCollisionEdge& e = const_cast<hxCollisionEdge&>(c.model->edges[std::abs(edgeNum)]);
    if (e.visitStamp == c.stamp) return;
    e.visitStamp = c.stamp;
    const hxVec3 a = ToWorld(c, c.model->vertices[e.vertexIndex[0]].position);
    const hxVec3 b = ToWorld(c, c.model->vertices[e.vertexIndex[1]].position);
    if (e.internal) {
        // Returns before the normal and the index texts, so a hidden internal edge shows none of
        // these.
        if (!cm_drawInternal.BoolValue()) return;
        c.world->DrawDebugLine(kInternalColor, a, b, 0, false);
    } else {
        c.world->DrawDebugLine(e.useCount < 3 ? kEdgeColor : kSharedEdgeColor, a, b, 0, false);
    }
    const hxVec3 middle = (a + b) * 0.5f;
    const float normalLength = cm_drawNormals.FloatValue();
    if (normalLength != 0.0f) {
        c.world->DrawDebugArrow(kNormalColor, middle, middle + (e.normal * c.axis) * normalLength, 1, 0);
    }
    if (cm_drawIndices.BoolValue()) {
        DrawText(c, std::abs(edgeNum), middle);
        DrawText(c, e.vertexIndex[0], a);
        DrawText(c, e.vertexIndex[1], b);
    }
}

void DrawModelPolygon(const DrawContext& c, hxCollisionPolygon* p) {
    const hxCollisionModelLocal* m = c.model;
    const hxVec3 first = m->vertices[m->EdgeStart(p->edges[0])].position;
    // the first corner behind the view point along the normal: the polygon faces away
    if (cm_backFaceCull.BoolValue() && p->plane.Normal() * (first - c.localView) > 0.0f) return;

    hxVec3 centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < p->numEdges; i++) centre += m->vertices[m->EdgeStart(p->edges[i])].position;
    centre = centre / static_cast<float>(p->numEdges);
    const hxVec3 worldCentre = ToWorld(c, centre);
    const hxVec3 worldNormal = p->plane.Normal() * c.axis;

    const float normalLength = cm_drawNormals.FloatValue();
    if (normalLength != 0.0f) {
        c.world->DrawDebugArrow(kNormalColor, worldCentre, worldCentre + worldNormal * normalLength, 1, 0);
    }
    if (cm_drawFilled.BoolValue()) {
        hxWinding winding;
        winding.SetNumPoints(p->numEdges);
        for (int i = 0; i < p->numEdges; i++) {
            // Takes the corners last to first, so the filled winding runs opposite to the
            // polygon's edge order.
            const hxVec3 q = ToWorld(c, m->vertices[m->EdgeStart(p->edges[p->numEdges - 1 - i])].position);
            winding[i] = hxVec5(q.x, q.y, q.z, 0.0f, 0.0f);
        }
        c.world->DrawDebugWinding(drawColor, winding, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, 0, false);
    } else {
        for (int i = 0; i < p->numEdges; i++) DrawModelEdge(c, p->edges[i]);
    }
    if (cm_drawIndices.BoolValue()) {
        // The mean of the corners can lie slightly off the plane; subtracting its distance along
        // the normal puts the text on the plane.
        const float d = p->plane.Distance(centre);
        DrawText(c, CMPolygonIndex(m, p), ToWorld(c, centre - p->plane.Normal() * d));
    }
}

void DrawNode(const DrawContext& c, const hxCollisionNode* node) {
    while (node != nullptr) {
        for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
            hxCollisionPolygon* p = r->p;
            if (c.radius != 0.0f) {
                bool far = false;
                for (int k = 0; k < 3 && !far; k++) {
                    // The bounds grown by the radius on each side must hold the viewer: with
                    // bounds 0 to 64 and radius 32, a viewer at 100 is too far.
                    far = c.localView[k] < p->bounds[0][k] - c.radius || c.localView[k] > p->bounds[1][k] + c.radius;
                }
                if (far) continue;
            }
            if (p->visitStamp == c.stamp || (p->contents & c.mask) == 0) continue;
            p->visitStamp = c.stamp;
            DrawModelPolygon(c, p);
        }
        if (node->splitAxis == -1) return;
        const float v = c.localView[node->splitAxis];
        // Child 0 is the side above the split. With split 100 and radius 32, a viewer at 150 needs
        // only child 0, at 50 only child 1, and at 110 both.
        if (c.radius != 0.0f && v > node->splitValue + c.radius) {
            node = node->children[0];
        } else if (c.radius != 0.0f && v < node->splitValue - c.radius) {
            node = node->children[1];
        } else {
            DrawNode(c, node->children[0]);
            node = node->children[1];
        }
    }
}

}  // namespace

void hxCollisionModelManagerLocal::DrawModel(hxCollisionModelHandle handle, const hxVec3& modelOrigin,
                                             const hxMat3& modelAxis, const hxVec3& viewOrigin, const hxMat3& viewAxis,
                                             float radius) {
    hxCollisionModelLocal* model = static_cast<hxCollisionModelLocal*>(handle);
    if (cm_drawColor.IsModified()) {
        std::sscanf(cm_drawColor.StringValue(), "%f %f %f %f", &drawColor.x, &drawColor.y, &drawColor.z, &drawColor.w);
        cm_drawColor.ClearModified();
    }
    hxRenderWorld* world = SessionRenderWorld();
    if (model == nullptr || model->root == nullptr || world == nullptr) return;
    DrawContext c;
    c.world = world;
    c.model = model;
    c.origin = modelOrigin;
    c.axis = modelAxis;
    c.viewOrigin = viewOrigin;
    // Inverse of ToWorld, taking the axis as a pure rotation so that the transpose undoes it:
    // origin 10 0 0, identity axis and viewer 15 0 0 give 5 0 0.
    c.localView = (viewOrigin - modelOrigin) * modelAxis.Transpose();
    c.viewAxis = viewAxis;
    c.radius = radius;
    c.mask = DrawMask();
    c.stamp = NextVisitStamp();
    DrawNode(c, model->root);
}
