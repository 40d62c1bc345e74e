// hxSurface_Patch: a curved surface given by a grid of control vertices, width vertices per
// row and height rows, held in the vertex list of its triangle surface.
#pragma once

#include "baselib/geometry/Surface.h"

class hxSurface_Patch : public hxSurface {
public:
    // Room for maxWidth x maxHeight control vertices; the size starts at 0 x 0.
    hxSurface_Patch(int maxWidth, int maxHeight);
    ~hxSurface_Patch();

    // Refuses a size outside 1 .. maximum with a fatal error; keeps the vertices it has.
    void SetSize(int patchWidth, int patchHeight);
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetMaxWidth() const { return maxWidth; }
    int GetMaxHeight() const { return maxHeight; }
    bool IsExpanded() const { return expanded; }

    // Collapsed: vertex (r, c) at r * width + c. Expanded: at r * maxWidth + c, so that
    // inserting or removing a column moves only the vertices of each row.
    void Expand();
    void Collapse();

    // Control-grid normals: one shared normal for a flat grid, otherwise the average of the
    // neighbour cross products, across seams where the grid wraps.
    void BuildNormals();
    // Quadratic Bezier block; ctrl[k][l] is column k, row l. Writes position, normal and
    // texture coordinates only.
    static void EvaluatePoint(const hxDrawVert ctrl[3][3], float u, float v, hxDrawVert& out);
    // Samples one block into out; every sample starts as a copy of ctrl[0][0], so colour,
    // auxBytes and tangents are those of the block's first control vertex.
    static void EvaluateSubPatch(const hxDrawVert ctrl[3][3], int baseColumn, int baseRow, int outWidth,
                                 int horizontalSteps, int verticalSteps, hxDrawVert* out);
    void SubdivideFixed(int horizontalSteps, int verticalSteps, bool genNormals, bool removeLinear);
    // Refines spans until they meet the error and length limits, within MAX_ADAPTIVE_SIZE
    // vertices per row and column.
    void SubdivideAdaptive(float maxHorizontalError, float maxVerticalError, float maxLength, bool genNormals);

    // Expanded layout.
    void DropStraightColumnsRows();
    void GrowExpanded(int newHeight, int newWidth);
    void SnapControlsToCurve();

    static void ProjectPointOnLine(const hxVec3& point, const hxVec3& start, const hxVec3& end, hxVec3& out);
    // Writes position, normal and texture coordinates only.
    static void MidpointVertex(const hxDrawVert& a, const hxDrawVert& b, hxDrawVert& out);
    // Collapsed layout; rebuilds the edges.
    void BuildIndexes();

    // Adaptive refinement doubles the spans it splits: 3, 5, 9, ... 257 vertices at most per
    // row and column, 4 MiB of vertices, however small the thresholds.
    static constexpr int MAX_ADAPTIVE_SIZE = 257;

protected:
    int width = 0;
    int height = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    bool expanded = false;

private:
    hxDrawVert& At(int row, int column) { return vertices[row * (expanded ? maxWidth : width) + column]; }
};
