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

protected:
    int width = 0;
    int height = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    bool expanded = false;
};
