// The map file's objects: ownership, lookups, removal, geometry checksums, moving primitives
// and the texture axes of brush sides.
#include "baselib/map/MapFile.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <bit>
#include <cmath>

namespace {

// The null test lets map files be used and destroyed while no cvar service is set; the developer
// messages are then skipped.
bool DeveloperOn() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("developer"); }

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Each character, sign-extended, shifted by its position modulo 4.
uint32_t StringCRC(const char* text) {
    uint32_t crc = 0;
    for (int k = 0; text[k] != '\0'; k++) {
        // The step through signed char fixes the sign extension whatever plain char is on the
        // platform: byte 0xE9 becomes 0xFFFFFFE9 everywhere.
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[k])));
        // The shift makes order count: "AB" gives 0x41 ^ 0x84 = 0xC5, "BA" gives 0x42 ^ 0x82 =
        // 0xC0. Characters four places apart share a shift, so swapping them changes nothing.
        crc ^= c << (k & 3);
    }
    return crc;
}

// Determinant of the 3x3 matrix whose columns are a, b and c.
float Determinant(const hxVec3& a, const hxVec3& b, const hxVec3& c) {
    return a.x * b.y * c.z + b.x * c.y * a.z + c.x * a.y * b.z - a.z * b.y * c.x - c.z * b.x * a.y -
           c.y * a.x * b.z;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Brush sides

hxMapBrushSide::hxMapBrushSide() : plane(0.0f, 0.0f, 0.0f, 0.0f) {
    textureMatrix[0].Zero();
    textureMatrix[1].Zero();
    origin.Zero();
}

// Treats the normal as a turn about z and a pitch, and returns the two axes that span the plane:
// texS is horizontal, texT completes the pair. The normal (1,0,0) gives texS (0,1,0) and texT
// (0,0,-1); the normal (0,0,1) gives texS (0,1,0) and texT (1,0,0), up to rounding.
void hxMapBrushSide::ComputeTextureAxes(const hxVec3& normal, hxVec3& texS, hxVec3& texT) {
    hxVec3 n = normal;
    for (int i = 0; i < 3; i++) {
        // Without this, noise would choose the turn of a vertical normal: (1e-7, 1e-7, 1) would
        // turn the axes by 45 degrees instead of 0.
        if (std::fabs(n[i]) < 1e-6f) n[i] = 0.0f;
    }
    // The angles and their sines in double: an axis-aligned normal then gives axes whose
    // off-axis components are far below what a move of the plane can see.
    const double rotZ = std::atan2(static_cast<double>(n.y), static_cast<double>(n.x));
    const float square = n.x * n.x + n.y * n.y;
    // A normal along z has no horizontal part; its root is exactly 0.
    const float root = square != 0.0f ? square * hxMath::InvSqrt(square) : 0.0f;
    const double rotY = -std::atan2(static_cast<double>(n.z), static_cast<double>(root));

    const float sinZ = static_cast<float>(std::sin(rotZ));
    const float cosZ = static_cast<float>(std::cos(rotZ));
    const float sinY = static_cast<float>(std::sin(rotY));
    const float cosY = static_cast<float>(std::cos(rotY));
    texS = hxVec3(-sinZ, cosZ, 0.0f);
    texT = hxVec3(-sinY * cosZ, -sinY * sinZ, -cosY);
}

// Folds a side's 2D texture rows into vectors for 3D points: a texture coordinate of point p is
// the dot product of v.xyz and p, plus v.w.
void hxMapBrushSide::GetTextureVectors(hxVec4 v[2]) const {
    hxVec3 texS, texT;
    ComputeTextureAxes(plane.Normal(), texS, texT);
    for (int i = 0; i < 2; i++) {
        const hxVec3 axis = texS * textureMatrix[i][0] + texT * textureMatrix[i][1];
        v[i].x = axis.x;
        v[i].y = axis.y;
        v[i].z = axis.z;
        // The origin's own projection is added, so a point given relative to the entity origin
        // gets the coordinate of its world position.
        v[i].w = origin * axis + textureMatrix[i][2];
    }
}

// ---------------------------------------------------------------------------------------------
// Brushes

hxMapBrush::hxMapBrush() {
    // Checksum and write code pick their static_cast by this tag, so it must match the class.
    type = TYPE_BRUSH;
    sides.SetGranularity(4);
    sides.Resize(8);
}

// The brush owns its sides: one passed to AddSide must come from new and belong to no other brush.
hxMapBrush::~hxMapBrush() { sides.DeleteAll(); }

// XOR makes the order of the sides irrelevant, and two identical sides cancel. Plane and material
// take part; the texture matrix and origin do not. The plane (0,0,1,-64) adds 0x3F800000 ^
// 0xC2800000 = 0xFD000000.
uint32_t hxMapBrush::GetGeometryCRC() const {
    uint32_t crc = 0;
    for (int i = 0; i < sides.Num(); i++) {
        const hxMapBrushSide* side = sides[i];
        const hxPlane& p = side->GetPlane();
        crc ^= FloatBits(p.a) ^ FloatBits(p.b) ^ FloatBits(p.c) ^ FloatBits(p.d);
        crc ^= StringCRC(side->GetMaterial());
    }
    return crc;
}

void hxMapBrush::Translate(const hxVec3& delta) {
    for (int i = 0; i < sides.Num(); i++) {
        hxMapBrushSide* side = sides[i];
        const hxVec3 normal = side->plane.Normal();
        // Points on the plane satisfy normal * p + d = 0, so a move lowers d by the part of delta
        // along the normal: x = 64 is (1,0,0,-64), and moving it by 16 in x gives d = -80.
        side->plane.d -= normal * delta;

        hxVec3 texS, texT;
        hxMapBrushSide::ComputeTextureAxes(normal, texS, texT);
        const float s0 = delta * texS;
        const float t0 = delta * texT;

        // The texture stays fixed to the moved geometry: the new rows give the old texture
        // coordinates of the axis points (0,0), (1,0), (0,1) at the moved points.
        const hxVec3 moved[3] = {hxVec3(s0, t0, 1.0f), hxVec3(s0 + 1.0f, t0, 1.0f), hxVec3(s0, t0 + 1.0f, 1.0f)};
        const float det = Determinant(moved[0], moved[1], moved[2]);
        // The determinant is 1 in exact arithmetic, but with a very large s0 * t0 rounding can
        // lose that 1. On zero the texture rows stay as they were, with the plane already moved.
        if (det == 0.0f) continue;
        for (int r = 0; r < 2; r++) {
            const hxVec3 m = side->textureMatrix[r];
            const float coords[3] = {m[2], m[0] + m[2], m[1] + m[2]};
            hxVec3 row;
            for (int j = 0; j < 3; j++) {   // Cramer: component j of each point becomes its coordinate
                hxVec3 cols[3] = {moved[0], moved[1], moved[2]};
                for (int k = 0; k < 3; k++) cols[k][j] = coords[k];
                // The result equals (m0, m1, m2 - m0 * s0 - m1 * t0). For the row (0.03125, 0, 0)
                // with s0 = 16 and t0 = 0, the last component becomes -0.5, which cancels the 16
                // units moved.
                row[j] = Determinant(cols[0], cols[1], cols[2]) / det;
            }
            side->textureMatrix[r] = row;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Patches

hxMapPatch::hxMapPatch(int maxPatchWidth, int maxPatchHeight) : hxSurface_Patch(maxPatchWidth, maxPatchHeight) {
    type = TYPE_PATCH;
}

hxMapPatch::~hxMapPatch() { material.FreeData(); }

// Texture coordinates and the explicit flag stay out of the checksum. Equal subdivision counts
// cancel, so 4 by 4 and 8 by 8 give the same value.
uint32_t hxMapPatch::GetGeometryCRC() const {
    uint32_t crc = static_cast<uint32_t>(horizontalSubdivisions) ^ static_cast<uint32_t>(verticalSubdivisions);
    for (int i = 0; i < width; i++) {
        for (int j = 0; j < height; j++) {
            const hxVec3& p = vertices[j * width + i].position;
            crc ^= FloatBits(p.x) ^ FloatBits(p.y) ^ FloatBits(p.z);
        }
    }
    return crc ^ StringCRC(material.Text());
}

void hxMapPatch::Translate(const hxVec3& delta) {
    // Each point carries its own texture coordinates, so the texture follows without the rework a
    // brush side needs.
    for (int i = 0; i < vertices.Num(); i++) vertices[i].position += delta;
}

// ---------------------------------------------------------------------------------------------
// Entities

hxMapEntity::hxMapEntity() { primitives.SetGranularity(16); }

hxMapEntity::~hxMapEntity() {
    primitives.DeleteAll();
    epairs.Clear();
}

uint32_t hxMapEntity::GetGeometryCRC() const {
    uint32_t crc = 0;
    const uint32_t modelCRC = StringCRC(epairs.GetString("model"));
    for (int i = 0; i < primitives.Num(); i++) {
        const hxMapPrimitive* p = primitives[i];
        if (p->GetType() == hxMapPrimitive::TYPE_BRUSH) {
            crc ^= static_cast<const hxMapBrush*>(p)->GetGeometryCRC();
        } else if (p->GetType() == hxMapPrimitive::TYPE_PATCH) {
            crc ^= static_cast<const hxMapPatch*>(p)->GetGeometryCRC();
        } else {
            // An unknown kind skips the model checksum too, so it does not alter whether that
            // value cancels.
            continue;
        }
        crc ^= modelCRC;   // once per primitive, so an even count cancels it
    }
    return crc;
}

void hxMapEntity::RemovePrimitiveData() { primitives.DeleteAll(); }

// ---------------------------------------------------------------------------------------------
// The map file

hxMapFile::hxMapFile() {
    entities.SetGranularity(256);
    entities.Resize(1024);
    exportEntities.SetGranularity(16);
}

hxMapFile::~hxMapFile() {
    entities.DeleteAll();
    exportEntities.DeleteAll();
    if (DeveloperOn()) hxLib::commonService->Printf("^2done with .map file ^0%s\n", name.Text());
    name.FreeData();
}

bool hxMapFile::NeedsReload() {
    if (name.Length() == 0) return true;
    // A map without a name and a read that gives no positive length both answer true; a file that
    // is found must have a later time than the one stored.
    uint32_t time = 0xFFFFFFFFu;
    if (hxLib::fileService->ReadFile(name.Text(), nullptr, &time) > 0) return fileTime < time;
    return true;
}

// Linear search in list order, ignoring case; the first match wins. The entity remains owned by
// the map.
hxMapEntity* hxMapFile::FindEntity(const char* entityName) const {
    for (int i = 0; i < entities.Num(); i++) {
        hxMapEntity* ent = entities[i];
        if (hxStr::CompareNoCase(ent->epairs.GetString("name"), entityName) == 0) return ent;
    }
    return nullptr;
}

// The map owns the entity from here on. geometryCRC keeps its old value until ComputeGeometryCRC
// runs again.
int hxMapFile::AddEntity(hxMapEntity* mapEntity) { return entities.Append(mapEntity); }

// Pointers to the entity are dead after this call, and indices held by callers may name other
// entities.
void hxMapFile::RemoveEntity(hxMapEntity* mapEntity) {
    entities.Remove(mapEntity);
    delete mapEntity;
}

void hxMapFile::RemoveEntities(const char* classname) {
    for (int i = 0; i < entities.Num();) {
        hxMapEntity* ent = entities[i];
        if (hxStr::CompareNoCase(ent->epairs.GetString("classname"), classname) == 0) {
            // The index stays put because another entity now sits at i; stepping on would skip the
            // second of two neighbouring matches.
            entities.RemoveIndex(i);
            delete ent;
        } else {
            i++;
        }
    }
}

// Name, version, file time, checksum and the export entities are left as they are.
void hxMapFile::RemoveAllEntities() {
    entities.DeleteAll();
    hasPrimitiveData = false;
}

// Entities and their key/value pairs stay. geometryCRC is not recomputed, so it keeps the value
// from before the removal.
void hxMapFile::RemovePrimitiveData() {
    for (int i = 0; i < entities.Num(); i++) entities[i]->RemovePrimitiveData();
    hasPrimitiveData = false;
    if (DeveloperOn()) hxLib::commonService->Printf("^2Removed all primitive data from ^0%s\n", name.Text());
}

// Covers the entities list but not exportEntities. An entity without primitives adds 0, even if it
// names a model.
void hxMapFile::ComputeGeometryCRC() {
    geometryCRC = 0;
    for (int i = 0; i < entities.Num(); i++) geometryCRC ^= entities[i]->GetGeometryCRC();
}
