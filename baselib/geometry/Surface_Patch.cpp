// hxSurface_Patch: sizing, the two grid layouts, control normals, Bezier evaluation, fixed
// subdivision, removal of straight columns and rows, and triangulation of the grid.
#include "baselib/geometry/Surface_Patch.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <vector>

// The grid lives in one flat vertex list; width and height give the used size, maxWidth and
// maxHeight the stride and room of the expanded layout. SubdivideFixed drives the other steps:
// normals are built on the controls, 3x3 blocks are sampled into a list that replaces the grid,
// straight columns and rows are dropped, and triangles come last. Code that indexes with width
// needs the collapsed layout and code that indexes with maxWidth the expanded one, so the order of
// these calls matters.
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

void hxSurface_Patch::Expand() {
    if (expanded) {
        hxLib::commonService->FatalError("hxSurface_Patch::Expand: patch alread expanded");
        return;
    }
    expanded = true;
    vertices.SetNum(maxWidth * maxHeight, false);
    if (width != maxWidth) {
        // Targets lie at or beyond their sources, so the copy runs from the last vertex back. With
        // width 3 and maxWidth 5, vertex (1, 0) moves from 3 to 5, where (1, 2) still sits; going
        // forwards would overwrite it.
        for (int r = height - 1; r >= 0; r--) {
            for (int c = width - 1; c >= 0; c--) {
                vertices[r * maxWidth + c] = vertices[r * width + c];
            }
        }
    }
}

void hxSurface_Patch::Collapse() {
    if (!expanded) {
        hxLib::commonService->FatalError("hxSurface_Patch::Collapse: patch not expanded");
        return;
    }
    expanded = false;
    if (width != maxWidth) {
        // The mirror of Expand: targets lie at or before their sources, so this copy must run
        // forwards. The list is cut only afterwards, because the last rows sit in its tail until
        // they are moved.
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                vertices[r * width + c] = vertices[r * maxWidth + c];
            }
        }
    }
    vertices.SetNum(width * height, false);
}

// Reads the grid with a stride of width, so it must run while the layout is collapsed; both
// subdivision methods call it before Expand.
void hxSurface_Patch::BuildNormals() {
    auto P = [this](int r, int c) -> const hxVec3& { return vertices[r * width + c].position; };

    hxVec3 e0 = P(0, width - 1) - P(0, 0);
    hxVec3 e1 = P(height - 1, width - 1) - P(0, 0);
    hxVec3 e2 = P(height - 1, 0) - P(0, 0);
    // Three corner pairs are tried because corners can coincide. If the first row has shrunk to
    // one point, e0 is zero and only e1 x e2 can give a plane.
    hxVec3 n = e0.Cross(e1);
    if (n.LengthSqr() == 0.0f) {
        n = e0.Cross(e2);
        if (n.LengthSqr() == 0.0f) {
            n = e1.Cross(e2);
        }
    }
    if (n.LengthSqr() != 0.0f) {
        constexpr float PLANE_EPSILON = 0.1f;
        n.Normalize();
        float d = n * P(0, 0);
        int count = width * height;
        int i = 1;
        for (; i < count; i++) {
            // A distance that is not a number is off the plane.
            if (!(hxMath::Fabs(n * vertices[i].position - d) <= PLANE_EPSILON)) {
                break;
            }
        }
        if (i == count) {
            for (int j = 0; j < count; j++) {
                vertices[j].normal = n;
            }
            return;
        }
    }

    // A direction wraps only if the two ends of every row (or column) lie within one unit of each
    // other; a single open one turns it off.
    bool wrapWidth = true;
    for (int r = 0; r < height && wrapWidth; r++) {
        wrapWidth = (P(r, 0) - P(r, width - 1)).LengthSqr() <= 1.0f;
    }
    bool wrapHeight = true;
    for (int c = 0; c < width && wrapHeight; c++) {
        wrapHeight = (P(0, c) - P(height - 1, c)).LengthSqr() <= 1.0f;
    }

    static const int neighbours[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    for (int c = 0; c < width; c++) {
        for (int r = 0; r < height; r++) {
            const hxVec3& base = P(r, c);
            hxVec3 around[8];
            bool good[8];
            for (int k = 0; k < 8; k++) {
                good[k] = false;
                around[k].Zero();
                // Coinciding controls give no direction, so up to three steps are tried outwards
                // until one differs from the base. Leaving the grid ends the search for that
                // neighbour.
                for (int dist = 1; dist <= 3; dist++) {
                    int x = c + neighbours[k][0] * dist;
                    int y = r + neighbours[k][1] * dist;
                    if (wrapWidth) {
                        if (x < 0) {
                            // On a wrapped grid the last column repeats the first, so a step
                            // across the seam skips the duplicate: at width 5, x = -1 becomes 3
                            // and x = 5 becomes 1.
                            x = width - 1 + x;
                        } else if (x >= width) {
                            x = 1 + x - width;
                        }
                    }
                    if (wrapHeight) {
                        if (y < 0) {
                            y = height - 1 + y;
                        } else if (y >= height) {
                            y = 1 + y - height;
                        }
                    }
                    if (x < 0 || x >= width || y < 0 || y >= height) {
                        break;
                    }
                    hxVec3 t = P(y, x) - base;
                    if (t.Normalize() == 0.0f) {
                        continue;
                    }
                    good[k] = true;
                    around[k] = t;
                    break;
                }
            }
            hxVec3 sum(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 8; k++) {
                if (!good[k] || !good[(k + 1) & 7]) {
                    continue;
                }
                // This order gives column direction x row direction, the same side as e0 x e2 in
                // the flat case. Each corner is normalized before it is added, so its size carries
                // no weight.
                hxVec3 normal = around[(k + 1) & 7].Cross(around[k]);
                if (normal.Normalize() == 0.0f) {
                    continue;
                }
                sum += normal;
            }
            sum.Normalize();
            vertices[r * width + c].normal = sum;
        }
    }
}

namespace {

// Quadratic Bezier in power form. With a = 0, b = 1, c = 0 and t = 0.5 it gives -2 * 0.25 + 2 *
// 0.5 = 0.5, so the curve goes only halfway to the middle control.
inline float Blend(float a, float b, float c, float t) {
    return a + ((a - 2.0f * b + c) * t * t + (2.0f * b - 2.0f * a) * t);
}

// The eight evaluated floats: position, normal, texture coordinates.
inline float* Floats(hxDrawVert& v, int i) {
    return i < 3 ? &v.position[i] : (i < 6 ? &v.normal[i - 3] : &v.texCoords[i - 6]);
}
inline float Floats(const hxDrawVert& v, int i) {
    return i < 3 ? v.position[i] : (i < 6 ? v.normal[i - 3] : v.texCoords[i - 6]);
}

}  // namespace

void hxSurface_Patch::EvaluatePoint(const hxDrawVert ctrl[3][3], float u, float v, hxDrawVert& out) {
    for (int f = 0; f < 8; f++) {
        float row[3];
        for (int l = 0; l < 3; l++) {
            row[l] = Blend(Floats(ctrl[0][l], f), Floats(ctrl[1][l], f), Floats(ctrl[2][l], f), u);
        }
        *Floats(out, f) = Blend(row[0], row[1], row[2], v);
    }
}

void hxSurface_Patch::EvaluateSubPatch(const hxDrawVert ctrl[3][3], int baseColumn, int baseRow, int outWidth,
                                       int horizontalSteps, int verticalSteps, hxDrawVert* out) {
    // Both ends are sampled, so neighbouring blocks write the same border samples and the later
    // block's copy stays. The step counts are divisors and must be at least 1.
    for (int i = 0; i <= horizontalSteps; i++) {
        for (int j = 0; j <= verticalSteps; j++) {
            float u = static_cast<float>(i) / static_cast<float>(horizontalSteps);
            float v = static_cast<float>(j) / static_cast<float>(verticalSteps);
            hxDrawVert& dst = out[(baseRow + j) * outWidth + baseColumn + i];
            dst = ctrl[0][0];
            EvaluatePoint(ctrl, u, v, dst);
        }
    }
}

void hxSurface_Patch::SubdivideFixed(int horizontalSteps, int verticalSteps, bool genNormals, bool removeLinear) {
    // Blocks share their border controls, so width 5 holds two blocks; with 4 steps each that
    // makes 2 * 4 + 1 = 9 columns.
    const int outWidth = ((width - 1) / 2) * horizontalSteps + 1;
    const int outHeight = ((height - 1) / 2) * verticalSteps + 1;
    hxList<hxDrawVert> dverts;
    dverts.SetNum(outWidth * outHeight);
    // Every sample is written by some block; zeroed first so nothing is left undefined.
    for (int i = 0; i < dverts.Num(); i++) {
        dverts[i] = hxDrawVert{};
    }

    // Normals are sampled through the same Bezier as positions, so the controls need theirs first.
    // The blends are no longer of unit length, hence the second pass at the end.
    if (genNormals) {
        BuildNormals();
    }

    hxDrawVert ctrl[3][3];
    for (int i = 0; i + 2 < width; i += 2) {
        for (int j = 0; j + 2 < height; j += 2) {
            for (int k = 0; k < 3; k++) {
                for (int l = 0; l < 3; l++) {
                    ctrl[k][l] = vertices[(j + l) * width + i + k];
                }
            }
            EvaluateSubPatch(ctrl, (i / 2) * horizontalSteps, (j / 2) * verticalSteps, outWidth, horizontalSteps,
                             verticalSteps, dverts.Ptr());
        }
    }

    vertices = dverts;
    width = maxWidth = outWidth;
    height = maxHeight = outHeight;
    expanded = false;

    // The removal works with a stride of maxWidth. Right after sampling, width equals maxWidth and
    // Expand moves nothing, but Collapse has to close the gaps that dropped columns leave.
    if (removeLinear) {
        Expand();
        DropStraightColumnsRows();
        Collapse();
    }
    if (genNormals) {
        for (int i = 0; i < width * height; i++) {
            vertices[i].normal.Normalize();
        }
    }
    BuildIndexes();
}

void hxSurface_Patch::ProjectPointOnLine(const hxVec3& point, const hxVec3& start, const hxVec3& end, hxVec3& out) {
    hxVec3 dir = end - start;
    dir.Normalize();
    out = start + dir * ((point - start) * dir);
}

// A column goes if in every row it lies less than 0.2 units from the line through its neighbours:
// an offset of 0.1 gives 0.01 < 0.04 and goes, 0.3 gives 0.09 and stays. Only positions count, and
// the outermost columns and rows are kept.
void hxSurface_Patch::DropStraightColumnsRows() {
    // The single-precision product, as the limit has always been formed.
    constexpr float STRAIGHT_LIMIT = 0.2f * 0.2f;
    auto V = [this](int r, int c) -> hxDrawVert& { return vertices[r * maxWidth + c]; };

    for (int c = 1; c < width - 1;) {
        float maxDist = 0.0f;
        bool straight = true;
        for (int r = 0; r < height; r++) {
            hxVec3 proj;
            ProjectPointOnLine(V(r, c).position, V(r, c - 1).position, V(r, c + 1).position, proj);
            float d = (V(r, c).position - proj).LengthSqr();
            // Comparisons with a value that is not a number are false, so without the flag maxDist
            // could stay 0 and the column would be dropped.
            if (!(d == d)) {
                straight = false;  // not a number: not straight
            } else if (d > maxDist) {
                maxDist = d;
            }
        }
        if (straight && maxDist < STRAIGHT_LIMIT) {
            // c stays put after a removal, since the next column has moved into its place and must
            // be tested too. Lowering width first keeps k + 1 inside the old row.
            width--;
            for (int r = 0; r < height; r++) {
                for (int k = c; k < width; k++) {
                    V(r, k) = V(r, k + 1);
                }
            }
        } else {
            c++;
        }
    }

    for (int r = 1; r < height - 1;) {
        float maxDist = 0.0f;
        bool straight = true;
        for (int c = 0; c < width; c++) {
            hxVec3 proj;
            ProjectPointOnLine(V(r, c).position, V(r - 1, c).position, V(r + 1, c).position, proj);
            float d = (V(r, c).position - proj).LengthSqr();
            if (!(d == d)) {
                straight = false;
            } else if (d > maxDist) {
                maxDist = d;
            }
        }
        if (straight && maxDist < STRAIGHT_LIMIT) {
            height--;
            for (int k = r; k < height; k++) {
                for (int c = 0; c < width; c++) {
                    V(k, c) = V(k + 1, c);
                }
            }
        } else {
            r++;
        }
    }
}

void hxSurface_Patch::BuildIndexes() {
    indexes.SetNum((width * 6 - 6) * (height - 1), false);
    for (int c = 0; c < width - 1; c++) {
        for (int r = 0; r < height - 1; r++) {
            int a = r * width + c;
            // Cells are stored column by column, six indexes each. In a 3x3 grid the cell at row
            // 0, column 1 has a = 1 and p = 12, giving triangles 1, 5, 2 and 1, 4, 5, which share
            // a diagonal and have the same winding.
            int p = 6 * (c * (height - 1) + r);
            indexes[p + 0] = a;
            indexes[p + 1] = a + width + 1;
            indexes[p + 2] = a + 1;
            indexes[p + 3] = a;
            indexes[p + 4] = a + width;
            indexes[p + 5] = a + width + 1;
        }
    }
    BuildEdges();
}
