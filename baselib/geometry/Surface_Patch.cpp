// Patch surface construction and sizing.
#include "baselib/geometry/Surface_Patch.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

hxSurface_Patch::hxSurface_Patch(int maxWidth_, int maxHeight_) : maxWidth(maxWidth_), maxHeight(maxHeight_) {
    SetNumVertices(maxWidth * maxHeight);
}

hxSurface_Patch::~hxSurface_Patch() {
    vertices.Clear();
    indexes.Clear();
    edges.Clear();
    edgeNumbers.Clear();
}

void hxSurface_Patch::SetSize(int patchWidth, int patchHeight) {
    if (patchWidth < 1 || patchWidth > maxWidth) {
        hxLib::commonService->FatalError("hxSurface_Patch::SetSize: invalid patchWidth");
        return;
    }
    if (patchHeight < 1 || patchHeight > maxHeight) {
        hxLib::commonService->FatalError("hxSurface_Patch::SetSize: invalid patchHeight");
        return;
    }
    width = patchWidth;
    height = patchHeight;
    SetNumVertices(width * height);
}
