// hxMaterial: the material declaration (type 1): how a surface draws (stages, blending, sort,
// coverage), what it gives collision (contents, surface flags, hit types) and the expression
// program that drives its run-time values.
#pragma once

#include "framework/decl/DeclManager.h"

#include <cstdint>

class hxCinematic;
class hxDeclTable;
class hxImage;
class hxLexer;
class hxMegaTexture;
class hxToken;
class hxUserInterface;
struct hxViewDef;

// OpenGL comparison and program-target enumerants the stage records keep.
constexpr int GL_LESS = 0x201;
constexpr int GL_EQUAL = 0x202;
constexpr int GL_GREATER = 0x204;
constexpr int GL_VERTEX_PROGRAM_ARB = 0x8620;
constexpr int GL_FRAGMENT_PROGRAM_ARB = 0x8804;

// One three-address op: register numbers only, so a material's arrays copy as plain data. For
// OP_TYPE_TABLE, a is the table's declaration index.
struct hxExpressionOp {
    int opType = 0;
    int a = 0;
    int b = 0;
    int c = 0;
};

enum hxExpressionOpType : int {
    OP_TYPE_ADD,
    OP_TYPE_SUBTRACT,
    OP_TYPE_MULTIPLY,
    OP_TYPE_DIVIDE,
    OP_TYPE_MOD,
    OP_TYPE_TABLE,
    OP_TYPE_GT,
    OP_TYPE_GE,
    OP_TYPE_LT,
    OP_TYPE_LE,
    OP_TYPE_EQ,
    OP_TYPE_NE,
    OP_TYPE_AND,
    OP_TYPE_OR,
    OP_TYPE_SOUND,
    OP_TYPE_GLSL_PROGRAMS,
    OP_TYPE_POT_CORRECTION_X,
    OP_TYPE_POT_CORRECTION_Y,
};

// The fixed registers every material's register file starts with.
enum hxExpressionRegister : int {
    EXP_REG_TIME = 0,
    EXP_REG_PARM0 = 1,
    EXP_REG_PARM4 = 5,    // also "DecalLife"
    EXP_REG_PARM5 = 6,    // also "DecalSpawn"
    EXP_REG_GLOBAL0 = 13,
    EXP_REG_VERTEX_RANDOMIZER = 21,
    EXP_REG_NUM_PREDEFINED = 22,
};

constexpr int MAX_EXPRESSION_REGISTERS = 4096;
constexpr int MAX_EXPRESSION_OPS = 4096;
constexpr int MAX_SHADER_STAGES = 256;
constexpr int MAX_VERTEX_PARMS = 16;
constexpr int MAX_FRAGMENT_PARMS = 8;
constexpr int MAX_FRAGMENT_IMAGES = 8;
constexpr int MAX_ENTITY_PARMS = 12;
constexpr int MAX_GLOBAL_PARMS = 8;

// The ARB program stage of a stage: program handles, parameter registers and extra images.
struct hxProgramStage {
    int vertexProgram = 0;
    int md5wVertexProgram = 0;
    int numVertexParms = 0;
    int vertexParms[MAX_VERTEX_PARMS][4] = {};
    int numFragmentParms = 0;
    int fragmentParms[MAX_FRAGMENT_PARMS][4] = {};
    int fragmentProgram = 0;
    int numFragmentImages = 0;
    hxImage* fragmentImages[MAX_FRAGMENT_IMAGES] = {};
    // 0 ordinary, 1 light falloff, 2 light projection, 3 ambient normal map, 4 normal cube map,
    // 5 specular table.
    int fragmentImageKinds[MAX_FRAGMENT_IMAGES] = {};
    hxMegaTexture* megaTexture = nullptr;   // owned: the material's FreeData deletes it
};

enum hxStageLighting : int { SL_AMBIENT = 0, SL_BUMP = 1, SL_DIFFUSE = 2, SL_SPECULAR = 3 };
enum hxTexGen : int { TG_EXPLICIT = 0, TG_DIFFUSE_CUBE = 1, TG_REFLECT_CUBE = 2, TG_SKYBOX_CUBE = 3,
                      TG_WOBBLESKY_CUBE = 4, TG_SCREEN = 5 };
enum hxDynamicRender : int { DI_STATIC = 0, DI_CUBE_RENDER = 2, DI_MIRROR_RENDER = 3, DI_XRAY_RENDER = 4,
                             DI_REFRACTION_RENDER = 5, DI_REMOTE_RENDER = 6 };

struct hxMaterialStage {
    int conditionRegister = 0;
    int lighting = SL_AMBIENT;
    int drawStateBits = 0;
    int colorRegisters[4] = {};
    bool hasAlphaTest = false;
    bool alphaFuncSet = false;
    int alphaFunc = 0;
    int alphaTestRegister = 0;
    hxCinematic* cinematic = nullptr;   // owned
    hxImage* image = nullptr;
    int texgen = TG_EXPLICIT;
    bool hasMatrix = false;
    int matrix[2][3] = {};
    int dynamic = DI_STATIC;
    int dynamicWidth = 0;
    int dynamicHeight = 0;
    int vertexColor = 0;   // 0 ignore, 1 modulate, 2 inverse modulate
    bool ignoreAlphaTest = false;
    float privatePolygonOffset = 0.0f;
    hxProgramStage* programStage = nullptr;   // owned
    class wzNewShaderStage* newShaderStage = nullptr;   // owned; a "glslProgram" stage
    int registerStart = 0;
    int registerCount = 0;
    int opStart = 0;
    int opCount = 0;
    // The image settings the stage asked for; kept so tests and the image queries can read them
    // even where no image manager is running.
    int imageRepeat = 0;
    int imageDepth = 0;
    int imageCubeKind = 0;
};

// Draw-state bits of the back end's word that the material sets.
constexpr int GLS_SRCBLEND_BITS = 0x0F;
constexpr int GLS_DSTBLEND_BITS = 0xF0;
constexpr int GLS_DEPTHMASK = 0x100;
constexpr int GLS_REDMASK = 0x200;
constexpr int GLS_GREENMASK = 0x400;
constexpr int GLS_BLUEMASK = 0x800;
constexpr int GLS_ALPHAMASK = 0x1000;
constexpr int GLS_DEPTHFUNC_EQUAL = 0x20000;

struct hxMaterialParseScratch;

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

    static constexpr int MATERIAL_FLAG_DEFAULTED = 0x1;
    static constexpr int MATERIAL_FLAG_POLYGON_OFFSET = 0x2;
    static constexpr int MATERIAL_FLAG_NO_SHADOWS = 0x4;
    static constexpr int MATERIAL_FLAG_FORCE_SHADOWS = 0x8;
    static constexpr int MATERIAL_FLAG_NO_SELF_SHADOW = 0x10;
    static constexpr int MATERIAL_FLAG_NO_PORTAL_FOG = 0x20;
    static constexpr int MATERIAL_FLAG_SKY = 0x80;
    static constexpr int MATERIAL_FLAG_NEED_CURRENT_RENDER = 0x100;

    static constexpr float SORT_SUBVIEW = -4.0f;
    static constexpr float SORT_GUI = -2.0f;
    static constexpr float SORT_UNSET = -1.0f;
    static constexpr float SORT_OPAQUE = 0.0f;
    static constexpr float SORT_PORTAL_SKY = 1.0f;
    static constexpr float SORT_DECAL = 2.0f;
    static constexpr float SORT_FAR = 3.0f;
    static constexpr float SORT_MEDIUM = 4.0f;
    static constexpr float SORT_CLOSE = 5.0f;
    static constexpr float SORT_ALMOST_NEAREST = 6.0f;
    static constexpr float SORT_NEAREST = 7.0f;
    static constexpr float SORT_POST_PROCESS = 100.0f;

    enum Cull { CT_FRONT_SIDED = 0, CT_BACK_SIDED = 1, CT_TWO_SIDED = 2 };
    enum Coverage { MC_BAD = 0, MC_OPAQUE = 1, MC_PERFORATED = 2, MC_TRANSLUCENT = 3 };
    enum Deform { DFRM_NONE, DFRM_SPRITE, DFRM_TUBE, DFRM_FLARE, DFRM_EXPAND, DFRM_MOVE, DFRM_EYEBALL,
                  DFRM_RECTSPRITE, DFRM_TURB };

    static constexpr float PORTAL_DISTANCE_DEFAULT = 262144.0f;

    // The members start as CommonInit leaves them, so a new material is not set up twice; the
    // constructor is user-provided, so value-initialisation does not clear the object first.
    hxMaterial() {}
    ~hxMaterial() override;

    // ---- declaration operations ----
    bool GenerateDefaultText() override;
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    void Print() const override;
    bool TestText(const char* text, int textLength, hxStr& report) override;
    // The first stage's image name, "_scratch" without one.
    const char* FirstStageImageName() const;

    // ---- what collision, skins and the game read ----
    int GetContentFlags() const { return contentFlags; }
    int GetSurfaceFlags() const { return surfaceFlags; }
    int GetSurfaceType() const { return surfaceFlags & SURF_TYPE_MASK; }
    int GetMaterialFlags() const { return materialFlags; }
    int GetCullType() const { return cullType; }
    bool ShouldCreateBackSides() const { return shouldCreateBackSides; }
    int GetCoverage() const { return coverage; }
    int GetNumStages() const { return numStages; }
    int GetNumAmbientStages() const { return numAmbientStages; }
    const hxMaterialStage* GetStage(int index) const { return &stages[index]; }
    // 0 none, 1-3 the entity's first, second or third GUI.
    int GetEntityGui() const { return entityGui; }
    bool HasGui() const { return hasGui; }
    // The GUI "guisurf" names by file, shared through the GUI manager; null when it could not load.
    hxUserInterface* GlobalGui() const { return gui; }
    // Whether some material's surface shows this GUI (the GUI manager keeps such GUIs over a level load).
    static bool HoldsGui(const hxUserInterface* gui);
    // The editor tools' way to give the material a GUI of its own, loaded by file name.
    void SetEditorGui(const char* guiName);
    // Lights of such a material light everything evenly and are not sent to clients.
    bool IsAmbientLight() const { return ambientLight; }
    bool IsFogLight() const { return fogLight; }
    bool IsBlendLight() const { return blendLight; }
    // Whether a light of this material casts shadows (renderer/world/Interaction.cpp).
    bool CastsShadows() const;
    // Skins remap only drawn materials.
    bool IsDrawn() const { return numStages > 0 || entityGui != 0 || hasGui; }
    float GetSort() const { return sort; }
    void SetSort(float value) { sort = value; }
    float GetPolygonOffset() const { return polygonOffset; }
    bool AllowOverlays() const { return allowOverlays; }
    bool HasSubview() const { return hasSubview; }
    float GetTranslucencyFactor() const { return translucencyFactor; }
    // The area of every model surface completed with this material, and how many there were:
    // what the surface-area report lists, summed over every model loaded since start-up.
    void AddToSurfaceArea(float area) const {
        surfaceArea += area;
        surfaceAreaCount++;
    }
    float GetSurfaceArea() const { return surfaceArea; }
    int GetSurfaceAreaCount() const { return surfaceAreaCount; }
    int GetDeform() const { return deform; }
    int GetDeformRegister(int index) const { return deformRegisters[index]; }
    const hxDeclTable* GetDeformTable() const { return deformTable; }
    int GetTexGenRegister(int index) const { return texGenRegisters[index]; }
    int GetDecalStayTime() const { return decalStayTime; }
    float GetDecalFadeValue() const { return decalFadeValue; }
    bool IsPortalSky() const { return portalSky; }
    bool SuppressInSubview() const { return suppressInSubview; }
    bool UnsmoothedTangents() const { return unsmoothedTangents; }
    float GetPortalDistanceNear() const { return portalDistanceNear; }
    float GetPortalDistanceFar() const { return portalDistanceFar; }
    hxImage* GetPortalImage() const { return portalImage; }
    hxImage* GetLightFalloffImage() const { return lightFalloffImage; }
    const char* GetDescription() const { return description.Text(); }
    const char* GetRenderBump() const { return renderBump.Text(); }
    int GetRefCount() const { return refCount; }

    // The default material type, and the one at a texture coordinate. Without a material-type
    // map both are the default; st is wrapped into [0, 1) in place.
    const wzDeclMatType* GetMaterialType() const { return materialType; }
    bool HasMaterialTypeMap() const { return materialTypeMap != nullptr; }
    const char* GetMaterialImageName() const { return materialImageName.Text(); }
    const wzDeclMatType* MaterialTypeAtTexCoord(float st[2]) const;

    // ---- the expression program ----
    int GetNumRegisters() const { return numRegisters; }
    int GetNumOps() const { return numOps; }
    const hxExpressionOp* GetOps() const { return ops; }
    const float* GetExpressionRegisters() const { return expressionRegisters; }
    // Null when a register depends on something variable, or r_useConstantMaterials is 0.
    const float* ConstantRegisters() const;
    // Fills registers[0 .. numRegisters-1]; view and randomizer may be null.
    void EvaluateRegisters(float* registers, const float shaderParms[MAX_ENTITY_PARMS], const hxViewDef* view,
                           int soundEmitter, const float randomizer[3]) const;

    // ---- images and cinematics ----
    hxImage* GetEditorImage() const;
    hxImage* EditorOrFirstStageImage() const;
    int FirstStageImageWidth() const;
    int FirstStageImageHeight() const;
    int FirstTexgen() const;
    const hxMaterialStage* FirstBumpStage() const;
    void AddReference();
    // End of a level: hands the level-use count on to every image the material references.
    void AccumulateImageUsage() const;
    void ReloadImages(bool force) const;
    int CinematicLength() const;
    void UpdateCinematic() const;
    void ResetCinematicTime(int time) const;
    void RestartCinematics(int time) const { ResetCinematicTime(time); }
    void SetImageValue(int value) const;
    bool HasDefaultedImage() const;
    int ImagePixelTotal() const;

    // Level-use bookkeeping of the declaration manager.
    int GetLevelUseCount() const { return levelUseCount; }
    int GetTotalUseCount() const { return totalUseCount; }
    void ResetLevelUseCount() { levelUseCount = 0; }
    void AddLevelUse() {
        levelUseCount++;
        totalUseCount++;
    }

    // The drawing order among materials (lower first); scripts overwrite it.
    float sort = SORT_UNSET;

    // ---- the expression parser, also used by program-stage readers ----
    int ParseExpression(hxLexer& src);
    int GetExpressionConstant(float value);
    int EmitOp(int a, int b, int opType);
    void SetMaterialFlag(int flag) { materialFlags |= flag; }
    bool TestMaterialFlag(int flag) const { return (materialFlags & flag) != 0; }

private:
    hxStr description = "<none>";
    hxStr renderBump;
    hxImage* lightFalloffImage = nullptr;
    int entityGui = 0;
    bool hasGui = false;
    hxUserInterface* gui = nullptr;
    const wzDeclMatType* materialType = nullptr;
    uint8_t* materialTypeMap = nullptr;   // owned, new[]
    hxStr materialImageName;
    int materialTypeMapWidth = 0;
    int materialTypeMapHeight = 0;
    float portalDistanceNear = PORTAL_DISTANCE_DEFAULT;
    float portalDistanceFar = PORTAL_DISTANCE_DEFAULT;
    hxImage* portalImage = nullptr;
    bool noFog = false;
    int spectrum = 0;
    float polygonOffset = 0.0f;
    int contentFlags = CONTENTS_SOLID;
    int surfaceFlags = 0;
    int materialFlags = 0;
    int decalStayTime = 10000;
    float decalFadeValue = 0.1f;
    int deform = DFRM_NONE;
    int deformRegisters[4] = {};
    const hxDeclTable* deformTable = nullptr;
    int texGenRegisters[4] = {};
    int coverage = MC_BAD;
    int cullType = CT_FRONT_SIDED;
    bool shouldCreateBackSides = false;
    bool fogLight = false;
    bool blendLight = false;
    bool ambientLight = false;
    bool unsmoothedTangents = false;
    bool hasSubview = false;
    bool allowOverlays = true;
    int numOps = 0;
    int numRegisters = 0;
    // Registers from EXP_REG_NUM_PREDEFINED up to this one are copied before the ops run; the
    // ones above it are each written by an op before anything reads them.
    int copiedRegistersEnd = 0;
    // Whether the registers are evaluated once, at parse: nothing in them varies.
    bool evaluatedOnce = false;
    // Every op reads two valid registers and nothing else: evaluated without per-operand checks,
    // from the plain program (the constants to copy in, then the ops in their short form).
    bool plainOps = false;
    // The plain program, set while it is what an evaluation runs (not the constant registers).
    // A small one lies in a pool shared by every material, next to the programs of the materials
    // parsed before and after it, so evaluating many materials reads memory mostly forwards;
    // a larger one is at the head of the block.
    const uint8_t* plainProgram = nullptr;
    uint8_t* pooledPlainProgram = nullptr;   // owned, in the pool
    uint32_t pooledPlainBytes = 0;
    // Gives the pooled program back and clears plainProgram.
    void FreePlainProgram();
    // The ops, the registers and the constant registers share one block, so an evaluation
    // reads one stretch of memory per material.
    hxExpressionOp* ops = nullptr;             // in program
    float* expressionRegisters = nullptr;      // in program
    float* constantRegisters = nullptr;        // in program; null unless nothing is variable
    uint8_t* program = nullptr;                // owned
    // Adds the op just emitted to the parse's evaluation plan.
    void PlanOp(int index);
    // Fills copiedRegistersEnd, evaluatedOnce and the plain program from the parse's plan.
    void PlanEvaluation();
    // Runs the plain program itself, so that evaluating a plain material is one call.
    friend void R_EvaluateExpression(const hxMaterial* material, float* registers,
                                     const float shaderParms[MAX_ENTITY_PARMS], const hxViewDef* view,
                                     int soundEmitter, const float randomizer[3]);
    // Every evaluation but the plain program's: constant registers or the general loop.
    [[gnu::noinline]] void EvaluateOtherRegisters(float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                                                  const hxViewDef* view, int soundEmitter,
                                                  const float randomizer[3]) const;
    int numStages = 0;
    int numAmbientStages = 0;
    hxMaterialStage* stages = nullptr;         // owned
    hxMaterialParseScratch* pd = nullptr;      // only while Parse runs
    hxStr editorImageName;
    mutable hxImage* editorImage = nullptr;
    float translucencyFactor = 1.0f;
    mutable float surfaceArea = 0.0f;
    mutable int surfaceAreaCount = 0;
    bool suppressInSubview = false;
    bool portalSky = false;
    int refCount = 0;
    int levelUseCount = 0;
    int totalUseCount = 0;

    void CommonInit();
    void FreeMaterialTypeMap();
    void ReleaseGui();

    // Body (Material.cpp).
    void ParseMaterial(hxLexer& src);
    void ParseSort(hxLexer& src);
    bool CheckSurfaceParm(const hxToken& token);
    void ParseDeform(hxLexer& src);
    void ParseDecalInfo(hxLexer& src);
    bool ParseShortcutStage(const char* blend, const char* lexerName, hxLexer& src, int repeat);
    void FinishParse();

    // Stages (MaterialStage.cpp).
    bool ParseStage(hxLexer& src, int defaultRepeat);
    void ParseBlend(hxLexer& src, hxMaterialStage& stage);
    int NameToSrcBlendMode(const hxStr& name);
    int NameToDstBlendMode(const hxStr& name);
    void ParseVertexParm(hxLexer& src, hxProgramStage& program);
    void ParseFragmentParm(hxLexer& src, hxProgramStage& program);
    void ParseFragmentMap(hxLexer& src, hxProgramStage& program);
    void ParseParmComponents(hxLexer& src, int parm[4]);
    void MultiplyTextureMatrix(hxMaterialStage& stage, int registers[2][3]);
    bool AddImplicitStages(int defaultRepeat);
    void SortInteractionStages();
    bool ParseStageText(const char* text, const char* lexerName, int repeat);

    // Expressions (MaterialExpression.cpp).
    int ParseExpressionPriority(hxLexer& src, int priority);
    int ParseLevel(hxLexer& src, int priority);
    int ParseTerm(hxLexer& src);
    int ParseEmitOp(hxLexer& src, int a, int opType, int priority);
    int GetExpressionTemporary();
    hxExpressionOp* GetExpressionOp();
    bool MatchToken(hxLexer& src, const char* match);
    bool TakeLookahead(hxLexer& src, char c);
    // An expression that ends a stage keyword: the token after it stays in the parse scratch's
    // lookahead for the stage's next read, not handed back to the lexer.
    int ParseStageExpression(hxLexer& src);
    void ClearRegistersConstant();
};

// The expression evaluation as the front end calls it.
void R_EvaluateExpression(const hxMaterial* material, float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                          const hxViewDef* view, int soundEmitter, const float randomizer[3]);

inline void hxMaterial::EvaluateRegisters(float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                                          const hxViewDef* view, int soundEmitter, const float randomizer[3]) const {
    R_EvaluateExpression(this, registers, shaderParms, view, soundEmitter, randomizer);
}

// Parses again each parsed material that holds the dedicated server's "_quickload" stand-in for
// a stage's image while no quick-load setting asks for it. A program starts as a dedicated
// server and turns client on "connect": the materials it parsed before (the main menu's player
// models bring their skins' materials) would otherwise draw the stand-in for good.
void R_ReparseQuickLoadMaterials();

// R_ReadImageProgramText, the image-program text that names a stage's image, is in ImageProgram.h.
#include "renderer/image/ImageProgram.h"
