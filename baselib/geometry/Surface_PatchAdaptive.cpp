// hxSurface_Patch: subdivision driven by error and span-length limits. Spans are split at
// their middle in the expanded layout, then the controls are moved onto the curve.
#include "baselib/geometry/Surface_Patch.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

// Refines the control grid itself until its spans are flat and short enough, first across the
// columns and then down the rows of the widened grid. SubdivideAdaptive works in the expanded
// layout, calls GrowExpanded when room runs short, and builds inserted vertices from
// MidpointVertex averages. While it splits, odd columns and rows are still controls that may lie
// off the curve; SnapControlsToCurve moves them onto it once, after the last split.
void hxSurface_Patch::MidpointVertex(const hxDrawVert& a, const hxDrawVert& b, hxDrawVert& out) {
    out.position = (a.position + b.position) * 0.5f;
    out.normal = (a.normal + b.normal) * 0.5f;
    out.texCoords = (a.texCoords + b.texCoords) * 0.5f;
}

// Expects the expanded layout. The copy runs backwards because a wider stride moves vertices to
// equal or higher indexes. Callers raise one dimension and pass the other unchanged.
void hxSurface_Patch::GrowExpanded(int newHeight, int newWidth) {
    if (maxHeight >= newHeight && maxWidth >= newWidth) {
        return;
    }
    if (maxHeight * maxWidth < newHeight * newWidth) {
        vertices.SetNum(newHeight * newWidth, true);
    }
    for (int r = maxHeight - 1; r >= 0; r--) {
        for (int c = maxWidth - 1; c >= 0; c--) {
            vertices[r * newWidth + c] = vertices[r * maxWidth + c];
        }
    }
    maxHeight = newHeight;
    maxWidth = newWidth;
}

// An odd control b between a and c becomes (a + 2b + c) / 4, the curve's own middle point; for 0,
// 4, 0 that is 2. A second run would pull it further and leave the curve.
void hxSurface_Patch::SnapControlsToCurve() {
    hxDrawVert t1;
    hxDrawVert t2;
    // A grid of even size has no neighbour beyond its last odd row or column; that one stays.
    if (height > 1) {
        for (int c = 0; c < width; c++) {
            for (int r = 1; r + 1 < height; r += 2) {
                MidpointVertex(At(r, c), At(r + 1, c), t1);
                MidpointVertex(At(r, c), At(r - 1, c), t2);
                MidpointVertex(t1, t2, At(r, c));
            }
        }
    }
    if (width > 1) {
        for (int r = 0; r < height; r++) {
            for (int c = 1; c + 1 < width; c += 2) {
                MidpointVertex(At(r, c), At(r, c + 1), t1);
                MidpointVertex(At(r, c), At(r, c - 1), t2);
                MidpointVertex(t1, t2, At(r, c));
            }
        }
    }
}

namespace {

// Whether the span a, b, c bends more than the error allows or has a leg beyond maxLength.
bool SpanNeedsSplit(const hxVec3& a, const hxVec3& b, const hxVec3& c, float maxLength, float error2, float length2) {
    hxVec3 prev = b - a;
    hxVec3 next = c - b;
    // The curve's point at the middle of the span, so the last test measures how far b stands off
    // it: a = (0, 0), b = (4, 4), c = (8, 0) gives (4, 2), a distance of 2.
    hxVec3 mid = (b + b + a + c) * 0.25f;
    if (maxLength > 0.0f && (prev.LengthSqr() > length2 || next.LengthSqr() > length2)) {
        return true;
    }
    return (b - mid).LengthSqr() > error2;
}

}  // namespace

void hxSurface_Patch::SubdivideAdaptive(float maxHorizontalError, float maxVerticalError, float maxLength,
                                        bool genNormals) {
    if (genNormals) {
        BuildNormals();
    }
    const float horizontal2 = maxHorizontalError * maxHorizontalError;
    const float vertical2 = maxVerticalError * maxVerticalError;
    const float length2 = maxLength * maxLength;

    Expand();
    bool capped = false;

    // One row that needs it splits the span in every row, which keeps the grid rectangular. After
    // a split j stays, so the first half is tested again until it fits or the cap refuses it.
    for (int j = 0; j + 2 < width;) {
        bool split = false;
        for (int r = 0; r < height && !split; r++) {
            split = SpanNeedsSplit(At(r, j).position, At(r, j + 1).position, At(r, j + 2).position, maxLength,
                                   horizontal2, length2);
        }
        if (split && width + 2 > MAX_ADAPTIVE_SIZE) {
            capped = true;
            split = false;
        }
        if (!split) {
            j += 2;
            continue;
        }
        if (maxWidth <= width + 2) {
            GrowExpanded(maxHeight, maxWidth + 4);
        }
        width += 2;
        for (int r = 0; r < height; r++) {
            // Inserted vertices keep the colour, auxBytes and tangents of the span's first vertex.
            hxDrawVert p = At(r, j);
            hxDrawVert q = At(r, j);
            hxDrawVert m = At(r, j);
            // p, m and q halve the curve exactly: a, p, m and m, q, c together trace the same
            // shape as a, b, c. They are computed before the shift, which overwrites old columns.
            MidpointVertex(At(r, j), At(r, j + 1), p);
            MidpointVertex(At(r, j + 1), At(r, j + 2), q);
            MidpointVertex(p, q, m);
            // Runs from the right so that nothing is overwritten before it has moved. For width 3
            // grown to 5 at j = 0, column 2 goes to 4 and p, m, q fill 1 to 3.
            for (int k = width - 1; k >= j + 4; k--) {
                At(r, k) = At(r, k - 2);
            }
            At(r, j + 1) = p;
            At(r, j + 2) = m;
            At(r, j + 3) = q;
        }
    }

    for (int i = 0; i + 2 < height;) {
        bool split = false;
        for (int c = 0; c < width && !split; c++) {
            split = SpanNeedsSplit(At(i, c).position, At(i + 1, c).position, At(i + 2, c).position, maxLength,
                                   vertical2, length2);
        }
        if (split && height + 2 > MAX_ADAPTIVE_SIZE) {
            capped = true;
            split = false;
        }
        if (!split) {
            i += 2;
            continue;
        }
        if (maxHeight <= height + 2) {
            GrowExpanded(maxHeight + 4, maxWidth);
        }
        height += 2;
        for (int c = 0; c < width; c++) {
            hxDrawVert p = At(i, c);
            hxDrawVert q = At(i, c);
            hxDrawVert m = At(i, c);
            MidpointVertex(At(i, c), At(i + 1, c), p);
            MidpointVertex(At(i + 1, c), At(i + 2, c), q);
            MidpointVertex(p, q, m);
            for (int k = height - 1; k >= i + 4; k--) {
                At(k, c) = At(k - 2, c);
            }
            At(i + 1, c) = p;
            At(i + 2, c) = m;
            At(i + 3, c) = q;
        }
    }

    if (capped) {
        hxLib::commonService->Printf("WARNING: hxSurface_Patch::SubdivideAdaptive -> MAX_ADAPTIVE_SIZE reached\n");
    }

    // The order is fixed: splitting needs controls, the removal needs curve points in the expanded
    // layout, and BuildIndexes needs the collapsed grid at its final size.
    SnapControlsToCurve();
    DropStraightColumnsRows();
    Collapse();
    if (genNormals) {
        for (int i = 0; i < width * height; i++) {
            vertices[i].normal.Normalize();
        }
    }
    BuildIndexes();
}
