// hxTraceModel mass properties: volume integrals reduced to polygon and projection integrals
// (Mirtich 1996); a flat polygon is first extruded into a slab.
#include "baselib/geometry/TraceModel.h"

// Works out mass, centre of mass and inertia tensor from a closed shape's polygons.
// GetMassProperties drives it: VolumeIntegrals sums over the faces, PolygonIntegrals handles one
// face, and ProjectionIntegrals walks that face's edges in a coordinate plane. The sums rely on
// outward normals and on edges that run counterclockwise seen from outside. A flat polygon has no
// volume, so VolumeFromPolygon first writes a copy with a back face and side walls into another
// model.
void hxTraceModel::VolumeFromPolygon(hxTraceModel& trm, float thickness) const {
    int n = numVerts;
    trm = *this;
    trm.type = SHAPE_POLYGON_VOLUME;
    trm.numVerts = 2 * n;
    trm.numEdges = 3 * n;
    trm.numPolys = n + 2;
    const hxVec3& normal = polys[0].normal;
    // With n = 4, edges 1 to 4 stay the front outline, 5 to 8 form the back outline and 9 to 12
    // join vertex i to n + i. SetupPolygon's cap of 10 points gives 20 vertices, 30 edges and 12
    // polygons, which fit the arrays.
    for (int i = 0; i < n; i++) {
        int next = (i + 1) % n;
        trm.verts[n + i] = trm.verts[i] - thickness * normal;
        trm.edges[n + i + 1].v[0] = n + i;
        trm.edges[n + i + 1].v[1] = n + next;
        trm.edges[2 * n + i + 1].v[0] = i;
        trm.edges[2 * n + i + 1].v[1] = n + i;
        trm.polys[1].edges[i] = -(n + i + 1);
        hxTraceModelPoly& side = trm.polys[2 + i];
        side.numEdges = 4;
        side.edges[0] = -(i + 1);
        side.edges[1] = 2 * n + i + 1;
        side.edges[2] = n + i + 1;
        side.edges[3] = -(2 * n + next + 1);
        side.normal = (trm.verts[next] - trm.verts[i]).Cross(normal);
        side.normal.Normalize();
        side.dist = side.normal * trm.verts[i];
    }
    trm.polys[1].dist = -(normal * trm.verts[n]);
    trm.GenerateEdgeNormals();
}

// Turns area integrals into sums over edges by Green's theorem. An edge's direction matters, its
// place in the list does not. For a unit square at the origin, just the edge at a = 1 adds to P1:
// db = 1 and C1 = 2, halved to an area of 1. A clockwise loop in the a, b plane gives negated
// results.
hxProjectionIntegrals hxTraceModel::ProjectionIntegrals(int polyNum, int a, int b) const {
    hxProjectionIntegrals in = {};
    const hxTraceModelPoly& poly = polys[polyNum];
    for (int i = 0; i < poly.numEdges; i++) {
        const hxVec3& p = verts[EdgeStart(poly.edges[i])];
        const hxVec3& q = verts[EdgeEnd(poly.edges[i])];
        float a0 = p[a], b0 = p[b], a1 = q[a], b1 = q[b];
        float da = a1 - a0, db = b1 - b0;
        float a0_2 = a0 * a0, a0_3 = a0_2 * a0, a0_4 = a0_3 * a0;
        float b0_2 = b0 * b0, b0_3 = b0_2 * b0, b0_4 = b0_3 * b0;
        float a1_2 = a1 * a1, a1_3 = a1_2 * a1;
        float b1_2 = b1 * b1, b1_3 = b1_2 * b1;

        float C1 = a1 + a0;
        float Ca = a1 * C1 + a0_2;
        float Caa = a1 * Ca + a0_3;
        float Caaa = a1 * Caa + a0_4;
        float Cb = b1 * (b1 + b0) + b0_2;
        float Cbb = b1 * Cb + b0_3;
        float Cbbb = b1 * Cbb + b0_4;
        float Cab = 3.0f * a1_2 + 2.0f * a1 * a0 + a0_2;
        float Kab = a1_2 + 2.0f * a1 * a0 + 3.0f * a0_2;
        float Caab = a0 * Cab + 4.0f * a1_3;
        float Kaab = a1 * Kab + 4.0f * a0_3;
        float Cabb = 4.0f * b1_3 + 3.0f * b1_2 * b0 + 2.0f * b1 * b0_2 + b0_3;
        float Kabb = b1_3 + 2.0f * b1_2 * b0 + 3.0f * b1 * b0_2 + 4.0f * b0_3;

        in.P1 += db * C1;
        in.Pa += db * Ca;
        in.Paa += db * Caa;
        in.Paaa += db * Caaa;
        in.Pb += da * Cb;
        in.Pbb += da * Cbb;
        in.Pbbb += da * Cbbb;
        in.Pab += db * (b1 * Cab + b0 * Kab);
        in.Paab += db * (b1 * Caab + b0 * Kaab);
        in.Pabb += da * (a1 * Cabb + a0 * Kabb);
    }
    in.P1 *= 0.5f;
    in.Pa *= 0.16666667f;
    in.Paa *= 0.083333336f;
    in.Paaa *= 0.05f;
    in.Pb *= -0.16666667f;
    in.Pbb *= -0.083333336f;
    in.Pbbb *= -0.05f;
    in.Pab *= 0.041666668f;
    in.Paab *= 0.016666668f;
    in.Pabb *= -0.016666668f;
    return in;
}

hxPolygonIntegrals hxTraceModel::PolygonIntegrals(int polyNum, int a, int b, int c) const {
    hxProjectionIntegrals pi = ProjectionIntegrals(polyNum, a, b);
    const hxVec3& n = polys[polyNum].normal;
    float w = -polys[polyNum].dist;
    // The plane equation gives c = -(na * a + nb * b + w) / n[c], which replaces c in the
    // integrals below, so n[c] must not be zero. Its sign also cancels the negated projection of a
    // face that points down the c axis.
    float k1 = 1.0f / n[c];
    float k2 = k1 * k1;
    float k3 = k2 * k1;
    float k4 = k3 * k1;
    float na = n[a], nb = n[b];

    hxPolygonIntegrals in;
    in.Fa = k1 * pi.Pa;
    in.Fb = k1 * pi.Pb;
    in.Fc = -k2 * (na * pi.Pa + nb * pi.Pb + w * pi.P1);
    in.Faa = k1 * pi.Paa;
    in.Fbb = k1 * pi.Pbb;
    in.Fcc = k3 * (na * na * pi.Paa + 2.0f * na * nb * pi.Pab + nb * nb * pi.Pbb +
                   w * (2.0f * (na * pi.Pa + nb * pi.Pb) + w * pi.P1));
    in.Faaa = k1 * pi.Paaa;
    in.Fbbb = k1 * pi.Pbbb;
    in.Fccc = -k4 * (na * na * na * pi.Paaa + 3.0f * na * na * nb * pi.Paab + 3.0f * na * nb * nb * pi.Pabb +
                     nb * nb * nb * pi.Pbbb +
                     3.0f * w * (na * na * pi.Paa + 2.0f * na * nb * pi.Pab + nb * nb * pi.Pbb) +
                     w * w * (3.0f * (na * pi.Pa + nb * pi.Pb) + w * pi.P1));
    in.Faab = k1 * pi.Paab;
    in.Fbbc = -k2 * (na * pi.Pabb + nb * pi.Pbbb + w * pi.Pbb);
    in.Fcca = k3 * (na * na * pi.Paaa + 2.0f * na * nb * pi.Paab + nb * nb * pi.Pabb +
                    w * (2.0f * (na * pi.Paa + nb * pi.Pab) + w * pi.Pa));
    return in;
}

hxVolumeIntegrals hxTraceModel::VolumeIntegrals() const {
    hxVolumeIntegrals in = {};
    for (int i = 0; i < numPolys; i++) {
        const hxVec3& n = polys[i].normal;
        float nx = hxMath::Fabs(n.x), ny = hxMath::Fabs(n.y), nz = hxMath::Fabs(n.z);
        int c;
        // Projecting along the largest normal component keeps 1 / n[c] small. A tie still lands on
        // a largest one: (0.7, 0.7, 0) fails this test and gives c = 1, then a = 2 and b = 0. The
        // cyclic order keeps the axes right-handed.
        if (nx > ny && nx > nz) {
            c = 0;
        } else {
            c = ny > nz ? 1 : 2;
        }
        int a = (c + 1) % 3;
        int b = (a + 1) % 3;
        hxPolygonIntegrals pi = PolygonIntegrals(i, a, b, c);
        in.T0 += n.x * (a == 0 ? pi.Fa : (b == 0 ? pi.Fb : pi.Fc));
        in.T1[a] += n[a] * pi.Faa;
        in.T1[b] += n[b] * pi.Fbb;
        in.T1[c] += n[c] * pi.Fcc;
        in.T2[a] += n[a] * pi.Faaa;
        in.T2[b] += n[b] * pi.Fbbb;
        in.T2[c] += n[c] * pi.Fccc;
        in.TP[a] += n[a] * pi.Faab;
        in.TP[b] += n[b] * pi.Fbbc;
        in.TP[c] += n[c] * pi.Fcca;
    }
    in.T1 *= 0.5f;
    in.T2 *= 0.33333334f;
    in.TP *= 0.5f;
    return in;
}

void hxTraceModel::GetMassProperties(float density, float& mass, hxVec3& centerOfMass,
                                     hxMat3& inertiaTensor) const {
    if (type == SHAPE_POLYGON) {
        // A slab of thickness 1 behind the front face stands in for the flat polygon.
        hxTraceModel trm;
        VolumeFromPolygon(trm, 1.0f);
        // The slab's type is SHAPE_POLYGON_VOLUME, so this call does not recurse again. The centre
        // of mass ends up half a unit behind the polygon.
        trm.GetMassProperties(density, mass, centerOfMass, inertiaTensor);
        return;
    }

    hxVolumeIntegrals in = VolumeIntegrals();
    // Without volume the result is unit mass and an identity tensor, whatever the density; this
    // also avoids dividing by zero below.
    if (in.T0 == 0.0f) {
        mass = 1.0f;
        centerOfMass.Zero();
        inertiaTensor = hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
        return;
    }

    mass = density * in.T0;
    centerOfMass = in.T1 * (1.0f / in.T0);
    const hxVec3& r = centerOfMass;
    hxMat3& I = inertiaTensor;
    I[0][0] = density * (in.T2.y + in.T2.z);
    I[1][1] = density * (in.T2.z + in.T2.x);
    I[2][2] = density * (in.T2.x + in.T2.y);
    I[0][1] = I[1][0] = -density * in.TP.x;
    I[1][2] = I[2][1] = -density * in.TP.y;
    I[0][2] = I[2][0] = -density * in.TP.z;

    // Moves the tensor from the origin to the centre of mass. For a unit cube from 0 to 1 with
    // density 1, I[0][0] starts at 2/3 and loses 0.25 + 0.25, leaving 1/6.
    I[0][0] -= mass * (r.y * r.y + r.z * r.z);
    I[1][1] -= mass * (r.z * r.z + r.x * r.x);
    I[2][2] -= mass * (r.x * r.x + r.y * r.y);
    I[0][1] = I[1][0] += mass * r.x * r.y;
    I[1][2] = I[2][1] += mass * r.y * r.z;
    I[0][2] = I[2][0] += mass * r.z * r.x;
}
