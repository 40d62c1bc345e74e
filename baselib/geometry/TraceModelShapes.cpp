// hxTraceModel shape builders: box, octahedron, dodecahedron, cylinder, cone, bone and the
// flat two-sided polygon, each with its fixed vertex, edge and polygon numbering.
#include "baselib/Lib.h"
#include "baselib/geometry/TraceModel.h"
#include "baselib/geometry/Winding.h"
#include "framework/Common.h"

#include <vector>

namespace {

// Fills in vertices, signed edge lists, face planes and bounds for the built-in shapes. Box,
// octahedron, dodecahedron and bone have fixed numbering, so an Init step writes their tables when
// the type changes and Setup then places the vertices for the given size. Cylinder, cone and
// polygon write their numbering afresh when built, since it depends on the side or point count.
// Faces run counterclockwise seen from outside, and face normals are set before the edge normals
// that go with them.
void Print(const char* text) { hxLib::commonService->Printf("%s", text); }

hxBounds CubeBounds(float size) {
    float half = size * 0.5f;
    return hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half));
}

// Table row 0 goes to edges[1]: slot 0 stays unused because a zero edge number could not carry a
// sign for its direction.
void SetEdges(hxTraceModel& trm, const int (*table)[2], int count) {
    for (int i = 0; i < count; i++) {
        trm.edges[i + 1].v[0] = table[i][0];
        trm.edges[i + 1].v[1] = table[i][1];
    }
}

void SetPolyEdges(hxTraceModelPoly& poly, const int* list, int count) {
    poly.numEdges = count;
    for (int i = 0; i < count; i++) {
        poly.edges[i] = list[i];
    }
}

// The bounds of the start vertices of a polygon's first count entries (and the end of the last).
hxBounds LoopBounds(const hxTraceModel& trm, const hxTraceModelPoly& poly, int corners) {
    hxBounds b;
    b.Clear();
    // With corners = 3 this adds the start of entry 0 and the ends of entries 0 and 1. The last
    // entry ends back at the first corner, so it is left out.
    b.AddPoint(trm.verts[trm.EdgeStart(poly.edges[0])]);
    for (int i = 0; i < corners - 1; i++) {
        b.AddPoint(trm.verts[trm.EdgeEnd(poly.edges[i])]);
    }
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Box

void hxTraceModel::InitBox() {
    static const int boxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                        {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // An edge appears twice across the faces, once with each sign, so the two faces beside it walk
    // it in opposite directions. {1, 10, -5, -9} visits vertices 0, 1, 5, 4 and returns to 0.
    static const int boxPolys[6][4] = {{-4, -3, -2, -1}, {5, 6, 7, 8},    {1, 10, -5, -9},
                                       {2, 11, -6, -10}, {3, 12, -7, -11}, {4, 9, -8, -12}};
    static const hxVec3 boxNormals[6] = {hxVec3(0, 0, -1), hxVec3(0, 0, 1), hxVec3(0, -1, 0),
                                         hxVec3(1, 0, 0),  hxVec3(0, 1, 0), hxVec3(-1, 0, 0)};
    type = SHAPE_BOX;
    numVerts = 8;
    numEdges = 12;
    numPolys = 6;
    SetEdges(*this, boxEdges, 12);
    for (int i = 0; i < 6; i++) {
        SetPolyEdges(polys[i], boxPolys[i], 4);
        polys[i].normal = boxNormals[i];
    }
    isConvex = true;
    // The face normals set above hold for a box of whatever size, so SetupBox does not repeat this
    // when it resizes one.
    GenerateEdgeNormals();
}

void hxTraceModel::SetupBox(const hxBounds& b) {
    if (type != SHAPE_BOX) {
        InitBox();
    }
    const hxVec3& m = b[0];
    const hxVec3& M = b[1];
    offset = (m + M) * 0.5f;
    for (int i = 0; i < 8; i++) {
        // Vertices 0 to 3 go round the rectangle instead of counting in binary: i ^ (i >> 1) makes
        // x pick min, max, max, min while y picks min, min, max, max. Bit 2 selects the top ring.
        verts[i].x = b[((i ^ (i >> 1)) & 1)].x;
        verts[i].y = b[(i >> 1) & 1].y;
        verts[i].z = b[(i >> 2) & 1].z;
    }
    // Distances follow the order of boxNormals. A face that looks down an axis stores the negated
    // minimum, so m.z = -8 gives polys[0].dist = 8.
    polys[0].dist = -m.z;
    polys[1].dist = M.z;
    polys[2].dist = -m.y;
    polys[3].dist = M.x;
    polys[4].dist = M.y;
    polys[5].dist = -m.x;
    for (int i = 0; i < 6; i++) {
        polys[i].bounds = b;
    }
    polys[0].bounds[1].z = m.z;
    polys[1].bounds[0].z = M.z;
    polys[2].bounds[1].y = m.y;
    polys[3].bounds[0].x = M.x;
    polys[4].bounds[0].y = M.y;
    polys[5].bounds[1].x = m.x;
    bounds = b;
}

void hxTraceModel::SetupBox(float size) { SetupBox(CubeBounds(size)); }

// ---------------------------------------------------------------------------------------
// Octahedron

void hxTraceModel::InitOctahedron() {
    static const int octEdges[12][2] = {{4, 0}, {0, 2}, {2, 4}, {2, 1}, {1, 4}, {1, 3},
                                        {3, 4}, {3, 0}, {5, 2}, {0, 5}, {5, 1}, {5, 3}};
    static const int octPolys[8][3] = {{1, 2, 3},  {-3, 4, 5},   {-5, 6, 7},   {-7, 8, -1},
                                       {9, -2, 10}, {11, -4, -9}, {12, -6, -11}, {-10, -8, -12}};
    type = SHAPE_OCTAHEDRON;
    numVerts = 6;
    numEdges = 12;
    numPolys = 8;
    SetEdges(*this, octEdges, 12);
    for (int i = 0; i < 8; i++) {
        SetPolyEdges(polys[i], octPolys[i], 3);
    }
    isConvex = true;
}

// Puts the six tips at the centres of the sides of b. The face planes tilt with the proportions of
// the box, so they are set here for each new size and not in InitOctahedron.
void hxTraceModel::SetupOctahedron(const hxBounds& b) {
    if (type != SHAPE_OCTAHEDRON) {
        InitOctahedron();
    }
    hxVec3 c = (b[0] + b[1]) * 0.5f;
    hxVec3 h = b[1] - c;
    offset = c;
    verts[0].Set(c.x + h.x, c.y, c.z);
    verts[1].Set(c.x - h.x, c.y, c.z);
    verts[2].Set(c.x, c.y + h.y, c.z);
    verts[3].Set(c.x, c.y - h.y, c.z);
    verts[4].Set(c.x, c.y, c.z + h.z);
    verts[5].Set(c.x, c.y, c.z - h.z);
    for (int i = 0; i < numPolys; i++) {
        SetLoopPlane(polys[i]);
        polys[i].bounds = LoopBounds(*this, polys[i], 3);
    }
    bounds = b;
    GenerateEdgeNormals();
}

void hxTraceModel::SetupOctahedron(float size) { SetupOctahedron(CubeBounds(size)); }

// ---------------------------------------------------------------------------------------
// Dodecahedron

void hxTraceModel::InitDodecahedron() {
    static const int dodEdges[30][2] = {
        {0, 8},   {8, 9},   {9, 4},   {4, 16},  {16, 0},  {16, 17}, {17, 2},  {2, 12},  {12, 0},  {2, 10},
        {10, 3},  {3, 13},  {13, 12}, {9, 5},   {5, 15},  {15, 14}, {14, 4},  {3, 19},  {19, 18}, {18, 1},
        {1, 13},  {7, 11},  {11, 6},  {6, 14},  {15, 7},  {1, 8},   {18, 5},  {6, 17},  {11, 10}, {19, 7}};
    // Twelve pentagons use 60 signed entries, two for each of the 30 edges. A change to one entry
    // has to keep its loop joined end to start and its partner in the neighbouring face reversed.
    static const int dodPolys[12][5] = {
        {1, 2, 3, 4, 5},        {-5, 6, 7, 8, 9},       {-8, 10, 11, 12, 13},    {14, 15, 16, 17, -3},
        {18, 19, 20, 21, -12},  {22, 23, 24, -16, 25},  {-9, -13, -21, 26, -1},  {-26, -20, 27, -14, -2},
        {-4, -17, -24, 28, -6}, {-23, 29, -10, -7, -28}, {-25, -15, -27, -19, 30}, {-30, -18, -11, -29, -22}};
    type = SHAPE_DODECAHEDRON;
    numVerts = 20;
    numEdges = 30;
    numPolys = 12;
    SetEdges(*this, dodEdges, 30);
    for (int i = 0; i < 12; i++) {
        SetPolyEdges(polys[i], dodPolys[i], 5);
    }
    isConvex = true;
}

void hxTraceModel::SetupDodecahedron(const hxBounds& b) {
    // a = 1/sqrt(3), b = 1/(phi sqrt(3)), c = phi/sqrt(3); 1/(2c) scales the widest
    // coordinate onto the half extent.
    constexpr float A = 0.57735026f;
    constexpr float B = 0.3568221f;
    constexpr float C = 0.93417233f;
    constexpr float SCALE = 0.53523314f;
    static const hxVec3 offsets[20] = {
        hxVec3(A, A, A),   hxVec3(A, A, -A),   hxVec3(A, -A, A),   hxVec3(A, -A, -A), hxVec3(-A, A, A),
        hxVec3(-A, A, -A), hxVec3(-A, -A, A),  hxVec3(-A, -A, -A), hxVec3(B, C, 0),   hxVec3(-B, C, 0),
        hxVec3(B, -C, 0),  hxVec3(-B, -C, 0),  hxVec3(C, 0, B),    hxVec3(C, 0, -B),  hxVec3(-C, 0, B),
        hxVec3(-C, 0, -B), hxVec3(0, B, C),    hxVec3(0, -B, C),   hxVec3(0, B, -C),  hxVec3(0, -B, -C)};
    if (type != SHAPE_DODECAHEDRON) {
        InitDodecahedron();
    }
    hxVec3 c = (b[0] + b[1]) * 0.5f;
    // For a width of 64, s.x is about 34.25 and C * s.x is 32, the half extent. Scaling the axes
    // separately keeps the pentagons flat, so one plane per face still fits.
    hxVec3 s = (b[1] - b[0]) * SCALE;
    offset = c;
    for (int i = 0; i < 20; i++) {
        verts[i].Set(c.x + offsets[i].x * s.x, c.y + offsets[i].y * s.y, c.z + offsets[i].z * s.z);
    }
    for (int i = 0; i < numPolys; i++) {
        SetLoopPlane(polys[i]);
        polys[i].bounds = LoopBounds(*this, polys[i], 5);
    }
    bounds = b;
    GenerateEdgeNormals();
}

void hxTraceModel::SetupDodecahedron(float size) { SetupDodecahedron(CubeBounds(size)); }

// ---------------------------------------------------------------------------------------
// Cylinder

void hxTraceModel::SetupCylinder(const hxBounds& b, int numSides, bool halfSideTurn) {
    int n = numSides < 3 ? 3 : numSides;
    // The edge limit is the tightest: 11 sides fit in 22 vertices but need 33 edges, so 10 is the
    // largest ring, and its 12 polygons fit too. More than 16 sides breaks the vertex limit as
    // well, hence two warnings in the first branch.
    if (2 * n > TRACE_MAX_VERTICES) {
        Print("WARNING: hxTraceModel::SetupCylinder: too many vertices\n");
        Print("WARNING: hxTraceModel::SetupCylinder: too many sides\n");
        n = 10;
    } else if (3 * n > TRACE_MAX_EDGES) {
        Print("WARNING: hxTraceModel::SetupCylinder: too many sides\n");
        n = 10;
    }
    const hxVec3& m = b[0];
    const hxVec3& M = b[1];
    hxVec3 c = (m + M) * 0.5f;
    type = SHAPE_CYLINDER;
    numVerts = 2 * n;
    numEdges = 3 * n;
    numPolys = n + 2;
    offset = c;

    // Half a step of turn makes flat sides face the axes: with four sides the first corner moves
    // from 0 to 45 degrees.
    float turn = halfSideTurn ? hxMath::PI / static_cast<float>(n) : 0.0f;
    float halfZ = M.z - c.z;
    for (int i = 0; i < n; i++) {
        float angle = static_cast<float>(i) * hxMath::TWO_PI / static_cast<float>(n) + turn;
        float x = hxMath::Cos(angle) * (M.x - c.x) + c.x;
        float y = hxMath::Sin(angle) * (M.y - c.y) + c.y;
        verts[i].Set(x, y, c.z - halfZ);
        verts[n + i].Set(x, y, c.z + halfZ);
    }
    // Edges 1 to n form the bottom ring, n + 1 to 2n the top ring and 2n + 1 to 3n the uprights,
    // so the face lists below can compute edge numbers from i.
    for (int i = 0; i < n; i++) {
        int next = (i + 1) % n;
        edges[i + 1].v[0] = i;
        edges[i + 1].v[1] = next;
        edges[n + i + 1].v[0] = n + i;
        edges[n + i + 1].v[1] = n + next;
        edges[2 * n + i + 1].v[0] = i;
        edges[2 * n + i + 1].v[1] = n + i;
    }
    for (int i = 0; i < n; i++) {
        int next = (i + 1) % n;
        hxTraceModelPoly& side = polys[i];
        side.numEdges = 4;
        side.edges[0] = i + 1;
        side.edges[1] = 2 * n + next + 1;
        side.edges[2] = -(n + i + 1);
        side.edges[3] = -(2 * n + i + 1);
        side.normal = (verts[next] - verts[i]).Cross(verts[n + i] - verts[i]);
        side.normal.Normalize();
        side.dist = side.normal * verts[i];
        side.bounds.Clear();
        side.bounds.AddPoint(verts[i]);
        side.bounds.AddPoint(verts[next]);
        // Only bottom corners were added, so the height has to be written by hand.
        side.bounds[0].z = c.z - halfZ;
        side.bounds[1].z = c.z + halfZ;
    }
    hxTraceModelPoly& bottom = polys[n];
    bottom.numEdges = n;
    for (int i = 0; i < n; i++) {
        // For n = 4 this gives -4, -3, -2, -1: the ring walked backwards, which is
        // counterclockwise seen from below.
        bottom.edges[i] = i - n;
    }
    bottom.normal.Set(0.0f, 0.0f, -1.0f);
    bottom.dist = -m.z;
    bottom.bounds = b;
    bottom.bounds[1].z = m.z;
    hxTraceModelPoly& top = polys[n + 1];
    top.numEdges = n;
    for (int i = 0; i < n; i++) {
        top.edges[i] = n + i + 1;
    }
    top.normal.Set(0.0f, 0.0f, 1.0f);
    top.dist = M.z;
    top.bounds = b;
    top.bounds[0].z = M.z;
    // The box is kept as given and can be wider than the ring: three sides without a turn reach
    // only half way from the centre to the minimum x.
    bounds = b;
    isConvex = true;
    GenerateEdgeNormals();
}

void hxTraceModel::SetupCylinder(float height, float width, int numSides) {
    float hw = width * 0.5f;
    float hh = height * 0.5f;
    SetupCylinder(hxBounds(hxVec3(-hw, -hw, -hh), hxVec3(hw, hw, hh)), numSides, false);
}

// ---------------------------------------------------------------------------------------
// Cone

void hxTraceModel::SetupCone(const hxBounds& b, int numSides) {
    int n = numSides < 2 ? 3 : numSides;
    // The limits are tested from loosest to tightest, so a count that breaks one also breaks those
    // after it and gets their warnings. 20 sides fit the vertices but need 40 edges and 21
    // polygons; 16 sides miss just the polygon limit, needing 17.
    if (n + 1 > TRACE_MAX_VERTICES) {
        Print("WARNING: hxTraceModel::SetupCone: too many vertices\n");
        Print("WARNING: hxTraceModel::SetupCone: too many edges\n");
        Print("WARNING: hxTraceModel::SetupCone: too many polygons\n");
        n = 15;
    } else if (2 * n > TRACE_MAX_EDGES) {
        Print("WARNING: hxTraceModel::SetupCone: too many edges\n");
        Print("WARNING: hxTraceModel::SetupCone: too many polygons\n");
        n = 15;
    } else if (n + 1 > TRACE_MAX_POLYGONS) {
        Print("WARNING: hxTraceModel::SetupCone: too many polygons\n");
        n = 15;
    }
    const hxVec3& m = b[0];
    const hxVec3& M = b[1];
    hxVec3 c = (m + M) * 0.5f;
    type = SHAPE_CONE;
    numVerts = n + 1;
    numEdges = 2 * n;
    numPolys = n + 1;
    offset = c;

    for (int i = 0; i < n; i++) {
        float angle = static_cast<float>(i) * hxMath::TWO_PI / static_cast<float>(n);
        verts[i].Set(hxMath::Cos(angle) * (M.x - c.x) + c.x, hxMath::Sin(angle) * (M.y - c.y) + c.y,
                     c.z - (M.z - c.z));
    }
    // The apex takes index n, after the ring, at the top of the bounds. Edges n + 1 to 2n lead up
    // to it.
    verts[n].Set(c.x, c.y, (M.z - c.z) + c.z);
    for (int i = 0; i < n; i++) {
        edges[i + 1].v[0] = i;
        edges[i + 1].v[1] = (i + 1) % n;
        edges[n + i + 1].v[0] = i;
        edges[n + i + 1].v[1] = n;
    }
    for (int i = 0; i < n; i++) {
        int next = (i + 1) % n;
        hxTraceModelPoly& side = polys[i];
        side.numEdges = 3;
        side.edges[0] = i + 1;
        side.edges[1] = n + next + 1;
        side.edges[2] = -(n + i + 1);
        side.normal = (verts[next] - verts[i]).Cross(verts[n] - verts[i]);
        side.normal.Normalize();
        side.dist = side.normal * verts[i];
        side.bounds.Clear();
        side.bounds.AddPoint(verts[i]);
        side.bounds.AddPoint(verts[next]);
        side.bounds.AddPoint(verts[n]);
    }
    hxTraceModelPoly& base = polys[n];
    base.numEdges = n;
    for (int i = 0; i < n; i++) {
        base.edges[i] = i - n;
    }
    base.normal.Set(0.0f, 0.0f, -1.0f);
    base.dist = -m.z;
    base.bounds = b;
    base.bounds[1].z = m.z;
    bounds = b;
    isConvex = true;
    GenerateEdgeNormals();
}

void hxTraceModel::SetupCone(float height, float width, int numSides) {
    float hw = width * 0.5f;
    // Puts the apex at the origin and the base at z = -height, unlike the cylinder of the same
    // arguments, which is centred on the origin.
    SetupCone(hxBounds(hxVec3(-hw, -hw, -height), hxVec3(hw, hw, 0.0f)), numSides);
}

// ---------------------------------------------------------------------------------------
// Bone: a double pyramid along z around a triangular middle section

void hxTraceModel::InitBone() {
    static const int boneEdges[9][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
    static const int bonePolys[6][3] = {{2, -4, -1}, {3, -5, -2}, {1, -6, -3}, {4, 8, -7}, {5, 9, -8}, {6, 7, -9}};
    type = SHAPE_BONE;
    numVerts = 5;
    numEdges = 9;
    numPolys = 6;
    SetEdges(*this, boneEdges, 9);
    for (int i = 0; i < 6; i++) {
        SetPolyEdges(polys[i], bonePolys[i], 3);
    }
    isConvex = true;
}

void hxTraceModel::SetupBone(float length, float width) {
    if (type != SHAPE_BONE) {
        InitBone();
    }
    float l = length * 0.5f;
    float w = width;
    offset.Zero();
    verts[0].Set(0.0f, 0.0f, -l);
    verts[1].Set(0.0f, -w * 0.5f, 0.0f);
    verts[2].Set(w * 0.5f, w * 0.25f, 0.0f);
    verts[3].Set(-w * 0.5f, w * 0.25f, 0.0f);
    verts[4].Set(0.0f, 0.0f, l);
    // The middle triangle is not centred in y: a width of 8 gives -4 to 2 there. offset stays at
    // the origin and not at the centre of these bounds.
    bounds[0].Set(-w * 0.5f, -w * 0.5f, -l);
    bounds[1].Set(w * 0.5f, w * 0.25f, l);

    hxVec3 n0 = (verts[2] - verts[0]).Cross(verts[1] - verts[0]);
    n0.Normalize();
    hxVec3 n1 = (verts[3] - verts[0]).Cross(verts[2] - verts[0]);
    n1.Normalize();
    // Two cross products are enough: the shape mirrors in x and in z, so the other four normals
    // follow by flipping signs. Vertices moved out of that symmetry would need their own cross
    // products.
    polys[0].normal = n0;
    polys[1].normal = n1;
    polys[2].normal.Set(-n0.x, n0.y, n0.z);
    polys[3].normal.Set(n0.x, n0.y, -n0.z);
    polys[4].normal.Set(n1.x, n1.y, -n1.z);
    polys[5].normal.Set(-n0.x, n0.y, -n0.z);
    for (int i = 0; i < 6; i++) {
        hxTraceModelPoly& poly = polys[i];
        int first = poly.edges[0];
        // Both ends of the edge lie on the face, so v[0] serves whatever the sign.
        poly.dist = poly.normal * verts[edges[first < 0 ? -first : first].v[0]];
        poly.bounds.Clear();
        for (int j = 0; j < 3; j++) {
            poly.bounds.AddPoint(verts[EdgeStart(poly.edges[j])]);
        }
    }
    GenerateEdgeNormals();
}

// ---------------------------------------------------------------------------------------
// Polygon: flat and two-sided

void hxTraceModel::SetupPolygon(const hxVec3* points, int count) {
    if (points == nullptr || count < 3) {
        Print("WARNING: hxTraceModel::SetupPolygon: too few vertices\n");
        return;
    }
    type = SHAPE_POLYGON;
    numVerts = count;
    // 3n edges must fit when the polygon is extruded for its mass properties.
    if (3 * count > TRACE_MAX_EDGES) {
        Print("WARNING: hxTraceModel::SetupPolygon: too many vertices\n");
        // The first ten points are kept, as 11 would need 33 edges. The loops below use numVerts
        // and not count, so the outline closes from point 9 back to point 0.
        numVerts = 10;
    }
    numEdges = numVerts;
    numPolys = 2;
    polys[0].numEdges = numEdges;
    polys[1].numEdges = numEdges;

    // The first three points fix the plane, so they must not lie on one line, and later points are
    // taken to lie in it. The front faces the side from which the points run counterclockwise, the
    // reverse of hxWinding::GetNormal.
    hxVec3 normal = (points[1] - points[0]).Cross(points[2] - points[0]);
    normal.Normalize();
    polys[0].normal = normal;
    polys[0].dist = normal * points[0];
    polys[1].normal = -normal;
    polys[1].dist = -polys[0].dist;

    for (int k = 0; k < numVerts; k++) {
        int next = (k + 1) % numVerts;
        verts[k] = points[k];
        edges[k + 1].v[0] = k;
        edges[k + 1].v[1] = next;
        // Lies in the plane and points away from the polygon: for the edge (0, 0) to (1, 0) of a
        // counterclockwise square it is (0, -1, 0).
        edges[k + 1].normal = normal.Cross(points[k] - points[next]);
        edges[k + 1].normal.Normalize();
        polys[0].edges[k] = k + 1;
        polys[1].edges[k] = k - numVerts;
    }
    polys[0].bounds.Clear();
    for (int k = 0; k < numVerts; k++) {
        polys[0].bounds.AddPoint(verts[k]);
    }
    polys[1].bounds = polys[0].bounds;
    bounds = polys[0].bounds;

    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < numVerts; k++) {
        sum += verts[k];
    }
    offset = sum * (1.0f / static_cast<float>(numVerts));
    isConvex = false;
}

void hxTraceModel::SetupPolygon(const hxWinding& w) {
    // The winding stores hxVec5 points, so their positions are copied to a plain array first. An
    // empty winding ends in the check for fewer than three points.
    std::vector<hxVec3> points(w.GetNumPoints());
    for (int i = 0; i < w.GetNumPoints(); i++) {
        points[i] = w[i].ToVec3();
    }
    SetupPolygon(points.data(), w.GetNumPoints());
}
