// hxMaterial: the material declaration (type 1). What is built so far is what collision, skins
// and the declaration manager read: contents and surface flags from the surface keywords, the
// cull type, stages counted for the drawn test, and the use counts of level loads.
#pragma once

#include "framework/decl/DeclManager.h"

#include <cstdint>

class hxMaterial : public hxDecl {
public:
    // Surface bits; the low four bits are the surface type 0-15.
    static constexpr int SURF_TYPE_MASK = 0xF;
    static constexpr int SURF_NODAMAGE = 0x10;
    static constexpr int SURF_SLICK = 0x20;
    static constexpr int SURF_COLLISION = 0x40;   // the surface is a collision mesh
    static constexpr int SURF_LADDER = 0x80;
    static constexpr int SURF_NOIMPACT = 0x100;
    static constexpr int SURF_NOSTEPS = 0x200;
    static constexpr int SURF_DISCRETE = 0x400;
    static constexpr int SURF_NOFRAGMENT = 0x800;
    static constexpr int SURF_NULLNORMAL = 0x1000;
    static constexpr int SURF_BOUNCE = 0x2000;
    static constexpr int SURF_NOTFIX = 0x4000;

    // Contents bits the material itself sets outside the keyword table.
    static constexpr int CONTENTS_SOLID = 0x1;
    static constexpr int CONTENTS_OPAQUE = 0x2;

    enum Cull { CT_FRONT_SIDED = 0, CT_BACK_SIDED = 1, CT_TWO_SIDED = 2 };
    enum Coverage { MC_BAD = 0, MC_OPAQUE = 1, MC_PERFORATED = 2, MC_TRANSLUCENT = 3 };

    hxMaterial() { CommonInit(); }
    ~hxMaterial() override { FreeMaterialTypeMap(); }

    bool GenerateDefaultText() override;
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool TestText(const char* text, int textLength, hxStr& report) override;

    int GetContentFlags() const { return contentFlags; }
    int GetSurfaceFlags() const { return surfaceFlags; }
    int GetSurfaceType() const { return surfaceFlags & SURF_TYPE_MASK; }
    int GetCullType() const { return cullType; }
    bool ShouldCreateBackSides() const { return shouldCreateBackSides; }
    int GetCoverage() const { return coverage; }
    int GetNumStages() const { return numStages; }
    // 0 none, 1-3 the entity's first, second or third GUI.
    int GetEntityGui() const { return entityGui; }
    bool HasGui() const { return hasGui; }
    // Lights of such a material light everything evenly and are not sent to clients.
    bool IsAmbientLight() const { return ambientLight; }
    // Skins remap only drawn materials.
    bool IsDrawn() const { return numStages > 0 || entityGui != 0 || hasGui; }

    // The default material type, and the one at a texture coordinate. Without a material-type
    // map both are the default; st is wrapped into [0, 1) in place.
    const wzDeclMatType* GetMaterialType() const { return materialType; }
    bool HasMaterialTypeMap() const { return materialTypeMap != nullptr; }
    const char* GetMaterialImageName() const { return materialImageName.Text(); }
    const wzDeclMatType* MaterialTypeAtTexCoord(float st[2]) const;

    // Level-use bookkeeping of the declaration manager.
    int GetLevelUseCount() const { return levelUseCount; }
    int GetTotalUseCount() const { return totalUseCount; }
    void ResetLevelUseCount() { levelUseCount = 0; }
    void AddLevelUse() {
        levelUseCount++;
        totalUseCount++;
    }
    // End of a level: hands the level-use count on to the images of the stages (none are kept yet).
    void AccumulateImageUsage() const {}
    void RestartCinematics(int) const {}

    // The drawing order among materials (0 opaque); scripts overwrite it.
    float sort = 0.0f;

private:
    int contentFlags = 0;
    int surfaceFlags = 0;
    int cullType = 0;
    bool shouldCreateBackSides = false;
    int coverage = 0;
    int numStages = 0;
    int numAmbientStages = 0;
    int entityGui = 0;
    bool hasGui = false;
    bool ambientLight = false;
    const wzDeclMatType* materialType = nullptr;
    uint8_t* materialTypeMap = nullptr;   // owned, new[]
    int materialTypeMapWidth = 0;
    int materialTypeMapHeight = 0;
    hxStr materialImageName;
    int levelUseCount = 0;
    int totalUseCount = 0;

    void CommonInit();
    void FreeMaterialTypeMap();
};
