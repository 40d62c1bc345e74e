// hxMapFile and its objects: a map source file held in memory as entities with key/value
// pairs and primitives (brushes with their sides, and patches), read from and written to text.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/geometry/Plane.h"
#include "baselib/geometry/Surface_Patch.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxBinaryLexer;
class hxFile;

// A file without a version line is version 1; the writer always writes this one.
constexpr int OLD_MAP_VERSION = 1;
// Below this version the reader drops up to three flags after a side's material; at version 1 or
// less it also puts "textures/" before material names.
constexpr int CURRENT_MAP_VERSION = 3;

// Common base of brushes and patches, told apart by a type tag rather than by a virtual query.
// Copying is off because a brush owns raw side pointers, which two copies would both delete.
class hxMapPrimitive {
public:
    // The values are -1, 0 and 1. A primitive left at TYPE_INVALID is passed over by both the
    // entity's checksum and its writer.
    enum { TYPE_INVALID = -1, TYPE_BRUSH, TYPE_PATCH };

    hxDict epairs;

    hxMapPrimitive() = default;
    hxMapPrimitive(const hxMapPrimitive&) = delete;
    hxMapPrimitive& operator=(const hxMapPrimitive&) = delete;
    // Virtual because entities hold and delete their primitives through this base type.
    virtual ~hxMapPrimitive() { epairs.Clear(); }
    virtual void Translate(const hxVec3&) {}

    int GetType() const { return type; }

protected:
    int type = TYPE_INVALID;
};

class hxMapBrushSide {
    // The brush's parsers and Translate write plane, matrix and origin directly; the origin has no
    // setter.
    friend class hxMapBrush;

public:
    hxMapBrushSide();

    const char* GetMaterial() const { return material.Text(); }
    void SetMaterial(const char* text) { material = text; }
    const hxPlane& GetPlane() const { return plane; }
    void SetPlane(const hxPlane& newPlane) { plane = newPlane; }
    void GetTextureMatrix(hxVec3& row0, hxVec3& row1) const {
        row0 = textureMatrix[0];
        row1 = textureMatrix[1];
    }
    // Reads two full rows, so the caller must pass an array of at least two vectors.
    void SetTextureMatrix(const hxVec3 rows[2]) {
        textureMatrix[0] = rows[0];
        textureMatrix[1] = rows[1];
    }
    const hxVec3& GetOrigin() const { return origin; }

    // The two texture projection vectors: axis part in x, y, z, offset in w.
    void GetTextureVectors(hxVec4 v[2]) const;
    // The matrix has meaning only against these axes, so code that reads or changes it must derive
    // them from the same normal. Static, since the normal is the sole input.
    static void ComputeTextureAxes(const hxVec3& normal, hxVec3& texS, hxVec3& texT);

protected:
    hxStr material;
    hxPlane plane;
    // A row turns the distances s and t along the two axes into one texture coordinate, row[0] * s
    // + row[1] * t + row[2]. The row (0.03125, 0, 0) gives 2 at s = 64.
    hxVec3 textureMatrix[2];
    hxVec3 origin;   // the entity origin in force when the side was read; never written
};

class hxMapBrush : public hxMapPrimitive {
public:
    hxMapBrush();
    ~hxMapBrush() override;

    // Starts at the brace after the type name and consumes the primitive's closing brace too. The
    // caller owns the result; null means a syntax error. newFormat selects four-number planes
    // instead of three points.
    static hxMapBrush* Parse(hxBinaryLexer& src, const hxVec3& origin, bool newFormat = true,
                             int version = CURRENT_MAP_VERSION);
    // Unlike Parse, expects the opening brace to be consumed already; old brushes have a single
    // pair of braces.
    static hxMapBrush* ParseKT(hxBinaryLexer& src, const hxVec3& origin);
    bool Write(hxFile* fp, int primitiveNum) const;

    int GetNumSides() const { return sides.Num(); }
    // Hands the side over to the brush, which deletes it in its destructor.
    int AddSide(hxMapBrushSide* side) { return sides.Append(side); }
    hxMapBrushSide* GetSide(int i) const { return sides[i]; }
    uint32_t GetGeometryCRC() const;
    void Translate(const hxVec3& delta) override;

protected:
    hxList<hxMapBrushSide*> sides;
};

// Width, height and the control points live in the surface base; the primitive base adds the type
// tag and key/value pairs.
class hxMapPatch : public hxMapPrimitive, public hxSurface_Patch {
public:
    hxMapPatch(int maxPatchWidth, int maxPatchHeight);
    ~hxMapPatch() override;

    static hxMapPatch* Parse(hxBinaryLexer& src, const hxVec3& origin, bool patchDef3 = true,
                             int version = CURRENT_MAP_VERSION);
    // Control points are held relative to the entity origin and written in world positions, so the
    // origin has to be passed in. Brush planes are written as held and need none.
    bool Write(hxFile* fp, int primitiveNum, const hxVec3& origin) const;

    const char* GetMaterial() const { return material.Text(); }
    void SetMaterial(const char* text) { material = text; }
    int GetHorzSubdivisions() const { return horizontalSubdivisions; }
    int GetVertSubdivisions() const { return verticalSubdivisions; }
    bool GetExplicitlySubdivided() const { return explicitSubdivisions; }
    void SetHorzSubdivisions(int n) { horizontalSubdivisions = n; }
    void SetVertSubdivisions(int n) { verticalSubdivisions = n; }
    void SetExplicitlySubdivided(bool set) { explicitSubdivisions = set; }
    uint32_t GetGeometryCRC() const;
    void Translate(const hxVec3& delta) override;

protected:
    hxStr material;
    int horizontalSubdivisions = 0;
    int verticalSubdivisions = 0;
    // Chooses the written form: patchDef3 with both counts when set, patchDef2 without them
    // otherwise. Counts set while this is false are lost on writing.
    bool explicitSubdivisions = false;
};

class hxMapEntity {
    friend class hxMapFile;

public:
    hxDict epairs;

    hxMapEntity();
    ~hxMapEntity();
    hxMapEntity(const hxMapEntity&) = delete;
    hxMapEntity& operator=(const hxMapEntity&) = delete;

    // Null stands for both the end of the file and a syntax error. worldSpawn just makes the
    // primitive list larger from the start.
    static hxMapEntity* Parse(hxBinaryLexer& src, bool worldSpawn = false, int version = CURRENT_MAP_VERSION);
    bool Write(hxFile* fp, int entityNum) const;

    int GetNumPrimitives() const { return primitives.Num(); }
    hxMapPrimitive* GetPrimitive(int i) const { return primitives[i]; }
    // The entity takes ownership of the primitive.
    void AddPrimitive(hxMapPrimitive* p) { primitives.Append(p); }
    uint32_t GetGeometryCRC() const;
    void RemovePrimitiveData();

protected:
    hxList<hxMapPrimitive*> primitives;
};

// Owns its entities, which in turn own their primitives, so pointers handed out die with the map
// or with a removal. Parse may be called again on the same object; it replaces the entities.
class hxMapFile {
public:
    hxMapFile();
    ~hxMapFile();
    hxMapFile(const hxMapFile&) = delete;
    hxMapFile& operator=(const hxMapFile&) = delete;

    // The region file (.reg) is preferred to the map (.map) unless ignoreRegion is set.
    bool Parse(const char* filename, bool ignoreRegion = false, bool osPath = false);
    // The extension of fileName is replaced by ext. With exportOnly, an entity is written only if
    // its "export" key is a non-zero number.
    bool Write(const char* fileName, const char* ext, bool fromBasePath = true, bool exportOnly = false);

    int GetNumEntities() const { return entities.Num(); }
    hxMapEntity* GetEntity(int i) const { return entities[i]; }
    const char* GetName() const { return name.Text(); }
    int GetFileVersion() const { return version; }
    uint32_t GetFileTime() const { return fileTime; }
    // The value from the last ComputeGeometryCRC; later edits do not show in it.
    uint32_t GetGeometryCRC() const { return geometryCRC; }
    bool HasPrimitiveData() const { return hasPrimitiveData; }
    bool HasExports() const { return hasExports; }
    bool HasFuncGroups() const { return hasFuncGroups; }
    bool IsResolved() const { return resolved; }

    bool NeedsReload();
    hxMapEntity* FindEntity(const char* entityName) const;
    int AddEntity(hxMapEntity* mapEntity);
    void RemoveEntity(hxMapEntity* mapEntity);
    void RemoveEntities(const char* classname);
    void RemoveAllEntities();
    void RemovePrimitiveData();
    void ComputeGeometryCRC();

    // Removal by class, material override, forced names and folding of func_groups.
    void Resolve();
    bool ExportEntities(const char* fileName, bool fromBasePath = true);
    bool MergeExportFile(const char* fileName, bool osPath = false);

protected:
    int version = CURRENT_MAP_VERSION;
    uint32_t fileTime = 0;
    uint32_t geometryCRC = 0;
    hxList<hxMapEntity*> entities;
    hxStr name;
    bool hasPrimitiveData = false;
    hxList<hxMapEntity*> exportEntities;
    bool hasExports = false;
    // Noted while reading, so that Write can warn when no such entity is left.
    bool hasFuncGroups = false;
    bool resolved = false;
};
