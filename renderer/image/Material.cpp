// The material's declaration operations, the body keywords outside stage blocks, the decisions
// taken once the body is read (coverage, sort, depth bits, overlays) and the queries of the image,
// collision and GUI code.
#include "renderer/image/MaterialParse.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/decl/DeclMatType.h"
#include "framework/decl/DeclTable.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/ImageManager.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/MegaTexture.h"
#include "renderer/world/ViewDef.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>


namespace {

// Turns a material's text into the record that the renderer, collision and GUI code query. Parse
// clears the old record, collects registers, ops and stages in a scratch area reached through pd,
// and lets FinishParse derive what the text left open and copy the results into one allocated
// block. That block backs the stage, op and register pointers until FreeData releases it, so
// pointers into it do not outlive a new parse. pd is set just while a parse runs, and
// GetEditorImage uses it to tell which set of stages to read. The GUIs shown by materials are
// tracked in a list that all materials share.
struct SurfaceParm {
    const char* name;
    // Set for keywords that take away the solid contents CommonInit gives each material.
    bool clearSolid;
    // The rows with 1 to 15 are surface types, of which a material has one at a time; the larger
    // values are single bits that add up.
    int surfaceFlags;
    int contents;
};

// Rows are name, clearSolid, surface flags, contents. "water" therefore removes solid and adds
// 0x4, while "metal" leaves the contents alone and sets surface type 1.
const SurfaceParm surfaceParms[] = {
    {"solid", false, 0, 0x1},
    {"water", true, 0, 0x4},
    {"playerclip", false, 0, 0x8},
    {"monsterclip", false, 0, 0x10},
    {"moveableclip", false, 0, 0x20},
    {"ikclip", false, 0, 0x40},
    {"blood", false, 0, 0x80},
    {"trigger", false, 0, 0x1000},
    {"aassolid", false, 0, 0x2000},
    {"aasobstacle", false, 0, 0x4000},
    {"flashlight_trigger", false, 0, 0x8000},
    {"sightClip", false, 0, 0x10000},
    {"largeShotClip", false, 0, 0x20000},
    {"shotClip", true, 0, 0x200},
    {"vehicleclip", false, 0, 0x80000},
    {"projectileClip", false, 0, 0x1000000},
    {"flyclip", false, 0, 0x400000},
    {"notacticalfeatures", false, 0, 0x40000},
    {"bounce", false, 0x2000, 0},
    {"itemclip", false, 0, 0x800000},
    {"nonsolid", true, 0, 0},
    {"nullNormal", false, 0x1000, 0},
    {"areaportal", true, 0, 0x100000},
    {"qer_nocarve", true, 0, 0x200000},
    {"discrete", true, 0x400, 0},
    {"noFragment", false, 0x800, 0},
    {"noTFix", true, 0x4000, 0},
    {"slick", false, 0x20, 0},
    {"collision", false, 0x40, 0},
    {"noimpact", false, 0x100, 0},
    {"nodamage", false, 0x10, 0},
    {"ladder", false, 0x80, 0},
    {"nosteps", false, 0x200, 0},
    {"metal", false, 1, 0},
    {"stone", false, 2, 0},
    {"flesh", false, 3, 0},
    {"wood", false, 4, 0},
    {"cardboard", false, 5, 0},
    {"liquid", false, 6, 0},
    {"glass", false, 7, 0},
    {"plastic", false, 8, 0},
    {"ricochet", false, 9, 0},
    {"surftype10", false, 10, 0},
    {"surftype11", false, 11, 0},
    {"surftype12", false, 12, 0},
    {"surftype13", false, 13, 0},
    {"surftype14", false, 14, 0},
    {"surftype15", false, 15, 0},
};

// Ties a word after "sort" to its value. ParseSort reads a word not found here as a number.
struct NamedSort {
    const char* name;
    float sort;
};

const NamedSort namedSorts[] = {
    {"subview", hxMaterial::SORT_SUBVIEW},    {"gui", hxMaterial::SORT_GUI},
    {"opaque", hxMaterial::SORT_OPAQUE},      {"decal", hxMaterial::SORT_DECAL},
    {"far", hxMaterial::SORT_FAR},            {"medium", hxMaterial::SORT_MEDIUM},
    {"close", hxMaterial::SORT_CLOSE},        {"almostNearest", hxMaterial::SORT_ALMOST_NEAREST},
    {"nearest", hxMaterial::SORT_NEAREST},    {"postProcess", hxMaterial::SORT_POST_PROCESS},
    {"portalSky", hxMaterial::SORT_PORTAL_SKY},
};

// Compares just the length of the prefix and ignores case, so "GFX/Guis/main" starts with
// "gfx/guis/".
bool StartsWithNoCase(const char* text, const char* prefix) {
    return hxStr::CompareNoCaseLimited(text, prefix, static_cast<int32_t>(std::strlen(prefix))) == 0;
}

}  // namespace

// ---- the record ----

namespace {

// The GUIs materials show, once for each material that shows it.
std::vector<const hxUserInterface*>& HeldGuis() {
    // Built on first use, so the list exists no matter how early the first material asks for it. A
    // GUI shown by two materials stands in it twice.
    static std::vector<const hxUserInterface*> held;
    return held;
}

}  // namespace

// True as long as at least one material still shows the GUI; null counts as not held.
bool hxMaterial::HoldsGui(const hxUserInterface* shown) {
    const std::vector<const hxUserInterface*>& held = HeldGuis();
    return shown != nullptr && std::find(held.begin(), held.end(), shown) != held.end();
}

// Removes a single entry, so a GUI that another material shows as well stays held. The GUI itself
// is not deleted, and a material without one returns at once.
void hxMaterial::ReleaseGui() {
    if (gui == nullptr) return;
    std::vector<const hxUserInterface*>& held = HeldGuis();
    const auto at = std::find(held.begin(), held.end(), gui);
    if (at != held.end()) held.erase(at);
    gui = nullptr;
}

// The old GUI is let go before the name is looked at, so a null name simply clears it.
void hxMaterial::SetEditorGui(const char* guiName) {
    ReleaseGui();
    if (guiName == nullptr || uiManager == nullptr) return;
    gui = uiManager->LookupGui(guiName, true, false, true);
    if (gui != nullptr) HeldGuis().push_back(gui);
}

hxMaterial::~hxMaterial() { FreeData(); }

// Gives every field its value for an empty body. FreeData has to run first: this sets numStages to
// 0, and FreeData needs the old count to reach what the stages own.
void hxMaterial::CommonInit() {
    description = "<none>";
    renderBump.FreeData();
    lightFalloffImage = nullptr;
    entityGui = 0;
    hasGui = false;
    ReleaseGui();
    materialType = nullptr;
    FreeMaterialTypeMap();
    // FinishParse compares with this default to see whether the body brought either distance down.
    portalDistanceNear = portalDistanceFar = PORTAL_DISTANCE_DEFAULT;
    portalImage = nullptr;
    noFog = false;
    spectrum = 0;
    polygonOffset = 0.0f;
    // Solid unless a keyword takes it away, so a material with no surface keywords blocks
    // movement.
    contentFlags = CONTENTS_SOLID;
    surfaceFlags = 0;
    materialFlags = 0;
    decalStayTime = 10000;
    decalFadeValue = 0.1f;
    // Marks that no keyword chose a sort; FinishParse then picks one. MC_BAD below does the same
    // for the coverage.
    sort = SORT_UNSET;
    deform = DFRM_NONE;
    for (int& r : deformRegisters) r = 0;
    deformTable = nullptr;
    for (int& r : texGenRegisters) r = 0;
    coverage = MC_BAD;
    cullType = CT_FRONT_SIDED;
    shouldCreateBackSides = false;
    fogLight = blendLight = ambientLight = false;
    unsmoothedTangents = false;
    hasSubview = false;
    allowOverlays = true;
    numOps = 0;
    numRegisters = 0;
    numStages = 0;
    numAmbientStages = 0;
    editorImageName.FreeData();
    editorImage = nullptr;
    translucencyFactor = 1.0f;
    suppressInSubview = false;
    portalSky = false;
    refCount = 0;
}

// Drops the name together with the map, so the materialImage keyword has to call this before it
// stores the new name. Without a map it changes nothing.
void hxMaterial::FreeMaterialTypeMap() {
    delete[] materialTypeMap;
    materialTypeMap = nullptr;
    materialTypeMapWidth = materialTypeMapHeight = 0;
    materialImageName.FreeData();
}

// The stages are constructed inside a byte array and go away with it, without a destructor call. A
// member that needed one would leak, and this stops the build first.
static_assert(std::is_trivially_destructible_v<hxMaterialStage>);

// Releases what the record owns and nulls each pointer, so a second call finds nothing left.
// Images are not released here: the stages just point at them.
void hxMaterial::FreeData() {
    ReleaseGui();
    if (stages != nullptr) {
        // Must come before the block is deleted, because the stages lie inside it. Each stage owns
        // its cinematic, its shader stage and its program stage.
        for (int i = 0; i < numStages; i++) {
            delete stages[i].cinematic;
            stages[i].cinematic = nullptr;
            delete stages[i].newShaderStage;
            stages[i].newShaderStage = nullptr;
            if (stages[i].programStage != nullptr) {
                // The material made the mega texture, and nothing else holds it.
                delete stages[i].programStage->megaTexture;
                delete stages[i].programStage;
                stages[i].programStage = nullptr;
            }
        }
        // In the program block; the records hold nothing more to release.
        stages = nullptr;
    }
    // The ops and both register arrays are addresses inside this block, so they are cleared with
    // it and not deleted on their own.
    delete[] program;
    program = nullptr;
    ops = nullptr;
    expressionRegisters = nullptr;
    constantRegisters = nullptr;
    copiedRegistersEnd = 0;
    evaluatedOnce = false;
    plainOps = false;
    FreePlainProgram();
    FreeMaterialTypeMap();
    numStages = numAmbientStages = numOps = numRegisters = 0;
}

// ---- declaration operations ----

bool hxMaterial::GenerateDefaultText() {
    const char* name = GetName();
    // GUI and font pictures are drawn at their own size, so the generated stage adds nopicmip for
    // names under these two folders.
    const bool noPicMip = StartsWithNoCase(name, "gfx/guis/") || StartsWithNoCase(name, "fonts/");
    char text[2048];
    hxStr::snPrintf(text, sizeof(text),
                    "material %s // IMPLICITLY GENERATED\n{\n{\nblend blend\ncolored\nmap \"%s\"\nclamp\n%s}\n}\n",
                    name, name, noPicMip ? "nopicmip\n" : "");
    SetText(text);
    return true;
}

// Starts at the brace without a name in front. Parse skips past the first brace it finds, so it
// accepts text with or without a header.
const char* hxMaterial::DefaultDefinition() const { return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_default\n\t}\n}"; }

// Strings add to the sum once they have outgrown their internal storage, since that storage is
// already part of sizeof(hxMaterial). Images are not counted.
int hxMaterial::Size() const {
    auto heap = [](const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? s.Allocated() : 0; };
    return static_cast<int>(sizeof(hxMaterial)) + numStages * static_cast<int>(sizeof(hxMaterialStage)) +
           numOps * static_cast<int>(sizeof(hxExpressionOp)) + numRegisters * static_cast<int>(sizeof(float)) +
           heap(description) + heap(renderBump) + heap(editorImageName) + heap(materialImageName);
}

// Parses into a temporary declaration, so this material stays as it was. Empty text fails without
// a parse. The base is deleted through the scratch object, hence before it.
bool hxMaterial::TestText(const char* text, int textLength, hxStr&) {
    if (textLength == 0 || declManager == nullptr) return false;
    hxDecl* scratch = declManager->AllocateDecl(DECL_MATERIAL);
    if (scratch == nullptr) return false;
    const bool ok = scratch->Parse(text, textLength, false);
    scratch->FreeData();
    delete scratch->base;
    delete scratch;
    return ok;
}

// Gives "_scratch" both for a material without stages and for a first stage without an image, so
// the caller gets a name in either case.
const char* hxMaterial::FirstStageImageName() const {
    if (numStages > 0 && stages[0].image != nullptr) return stages[0].image->name.Text();
    return "_scratch";
}

// Returns false when the body was faulty, after MakeDefault has put the default in its place. The
// old record is gone by then in either case.
bool hxMaterial::Parse(const char* text, int textLength, bool) {
    hxLexer src;
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SetFlags(MATERIAL_LEXER_FLAGS);
    src.SkipPastString("{");

    // This order is required: FreeData walks the old stages by numStages, which CommonInit sets to
    // 0.
    FreeData();
    CommonInit();

    // Large (the register, op and stage tables): one is kept for every parse, since clearing a
    // fresh one cost more than the parse itself. Every entry is written when it is handed out, so
    // nothing of an earlier parse is read. A parse inside a parse gets one of its own.
    static hxMaterialParseScratch* kept = nullptr;
    static bool keptInUse = false;
    std::unique_ptr<hxMaterialParseScratch> own;
    // The first parse in progress takes the kept area. One that starts inside it finds the flag
    // set and allocates its own, which own deletes on return.
    const bool useKept = !keptInUse;
    if (useKept) {
        if (kept == nullptr) kept = new hxMaterialParseScratch();
        keptInUse = true;
        pd = kept;
    } else {
        own.reset(new hxMaterialParseScratch());
        pd = own.get();
    }
    // Hands the kept area back on every way out of the function. A nested parse has active false
    // and leaves the flag of the outer one alone.
    struct Release {
        bool active;
        ~Release() {
            if (active) keptInUse = false;
        }
    } release{useKept};
    // The kept area still holds the last parse's values, so these are set afresh for each parse.
    pd->registersAreConstant = true;
    pd->forceOverlays = false;
    pd->expressionDepth = 0;
    pd->hasLookahead = false;

    ParseMaterial(src);
    FinishParse();

    // Cleared before MakeDefault, so that from here on GetEditorImage reads the finished stages
    // and not the scratch ones.
    pd = nullptr;
    if (TestMaterialFlag(MATERIAL_FLAG_DEFAULTED)) {
        MakeDefault();
        return false;
    }
    return true;
}

// ---- the body ----

bool hxMaterial::CheckSurfaceParm(const hxToken& token) {
    // Returns false for a word that is not in the table, which lets ParseMaterial go on to its
    // other keywords.
    for (const SurfaceParm& parm : surfaceParms) {
        if (!IsKeyword(token, parm.name)) continue;
        // Types replace each other and must not be merged: "metal" (1) followed by "stone" (2)
        // would otherwise give 3, which is "flesh".
        if (parm.surfaceFlags & SURF_TYPE_MASK) surfaceFlags &= ~SURF_TYPE_MASK;
        surfaceFlags |= parm.surfaceFlags;
        contentFlags |= parm.contents;
        // Done after the row's contents are added. A solid material that meets "water" gains 0x4
        // and loses solid.
        if (parm.clearSolid) contentFlags &= ~CONTENTS_SOLID;
        return true;
    }
    return false;
}

// The names are tried first and anything else goes through atof, so "sort 2.5" gives 2.5 and a
// word that is no number gives 0. A missing word defaults the whole material.
void hxMaterial::ParseSort(hxLexer& src) {
    hxToken token;
    if (!src.ReadTokenSameLine(&token)) {
        src.Warning("missing sort parameter");
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return;
    }
    for (const NamedSort& s : namedSorts) {
        if (IsKeyword(token, s.name)) {
            sort = s.sort;
            return;
        }
    }
    sort = static_cast<float>(std::atof(token.Text()));
}

void hxMaterial::ParseDeform(hxLexer& src) {
    hxToken token;
    if (!src.ReadToken(&token)) {
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return;
    }
    // Sprites, tubes and flares turn off culling and shadows; expand, move, turbulent and eyeBall
    // leave both as they are.
    if (IsKeyword(token, "sprite") || IsKeyword(token, "rectsprite") ||
        IsKeyword(token, "tube")) {
        deform = IsKeyword(token, "sprite") ? DFRM_SPRITE
                 : IsKeyword(token, "tube") ? DFRM_TUBE
                                                    : DFRM_RECTSPRITE;
        cullType = CT_TWO_SIDED;
        SetMaterialFlag(MATERIAL_FLAG_NO_SHADOWS);
    } else if (IsKeyword(token, "flare")) {
        deform = DFRM_FLARE;
        cullType = CT_TWO_SIDED;
        // ParseExpression gives the index of a register and not a value. The amount is read from
        // that register after each evaluation, so it can change with time or parameters.
        deformRegisters[0] = ParseExpression(src);
        SetMaterialFlag(MATERIAL_FLAG_NO_SHADOWS);
    } else if (IsKeyword(token, "expand")) {
        deform = DFRM_EXPAND;
        deformRegisters[0] = ParseExpression(src);
    } else if (IsKeyword(token, "move")) {
        deform = DFRM_MOVE;
        deformRegisters[0] = ParseExpression(src);
    } else if (IsKeyword(token, "turbulent")) {
        deform = DFRM_TURB;
        hxToken name;
        if (!src.ReadToken(&name)) {
            src.Warning("deform turbulent missing table name");
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            return;
        }
        deformTable = declManager != nullptr ? declManager->FindTable(name.Text(), true) : nullptr;
        // The three expressions follow the table name in the text and must be read in this order,
        // as each call moves the lexer on.
        for (int i = 0; i < 3; i++) deformRegisters[i] = ParseExpression(src);
    } else if (IsKeyword(token, "eyeBall")) {
        deform = DFRM_EYEBALL;
    } else {
        src.Warning("Bad deform type '%s'", token.Text());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
    }
}

void hxMaterial::ParseDecalInfo(hxLexer& src) {
    const float seconds = src.ParseFloat();
    // Computed in double, where the int limits are exact. A stay of 1e10 seconds is held at
    // 2147483647 ms, and NaN gives 0.
    const double ms = static_cast<double>(seconds) * 1000.0;
    // Truncated toward zero and held in the int range.
    decalStayTime = std::isnan(ms) ? 0 : ms >= 2147483647.0 ? 2147483647 : ms <= -2147483648.0 ? -2147483647 - 1
                                                                                               : static_cast<int>(ms);
    hxToken token;
    if (!src.ReadToken(&token)) return;
    if (IsChar(token, ',')) {
        decalFadeValue = src.ParseFloat();
    } else {
        // Not a comma, so the token is the next body keyword and is put back for ParseMaterial.
        src.unreadToken(&token);
    }
}

// Writes the stage out as text and parses that, so "diffusemap textures/a" takes the same path as
// a stage with "blend diffusemap" and "map textures/a". The text ends with a closing brace but has
// no opening one, as ParseStageText starts inside the stage.
bool hxMaterial::ParseShortcutStage(const char* blend, const char* lexerName, hxLexer& src, int repeat) {
    char text[1024];
    hxStr::snPrintf(text, sizeof(text), "blend %s\nmap %s\n}\n", blend, R_ReadImageProgramText(src));
    return ParseStageText(text, lexerName, repeat);
}

// Reads keywords until the closing brace and fills the scratch area. Every failure sets the
// defaulted flag and stops; Parse looks at that flag, since nothing is returned.
void hxMaterial::ParseMaterial(hxLexer& src) {
    numOps = 0;
    // The predefined registers take the first places, so registers made by expressions are
    // numbered after them.
    numRegisters = EXP_REG_NUM_PREDEFINED;
    pd->numConstants = 0;
    pd->planPlain = true;
    pd->planVariable = false;
    pd->planPairable = false;
    pd->planPreviousPlaces = 0;
    for (int i = 0; i < EXP_REG_NUM_PREDEFINED; i++) {
        pd->registerIsTemporary[i] = true;
        pd->shaderRegisters[i] = 0.0f;
    }
    numStages = 0;
    // Applies to stages that come later in the text: a "clamp" after the first stage leaves that
    // one repeating.
    int defaultRepeat = TR_REPEAT;

    hxToken token;
    // Helpers such as ParseSort report trouble through the flag alone, and testing it here ends
    // the loop after them.
    while (!TestMaterialFlag(MATERIAL_FLAG_DEFAULTED)) {
        if (!src.ReadToken(&token)) {
            src.Warning("unexpected end of file");
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            return;
        }
        if (IsChar(token, '}')) {
            // The implicit stages come first, then the sorting, then the survey, so the loop below
            // sees the final set of stages.
            if (!AddImplicitStages(TR_REPEAT)) {
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return;
            }
            SortInteractionStages();
            int texgen = TG_EXPLICIT;
            bool multiple = false;
            bool interaction = false;
            for (int i = 0; i < numStages; i++) {
                const hxMaterialStage& s = pd->parseStages[i];
                if (s.lighting != SL_AMBIENT || s.texgen != TG_EXPLICIT) interaction = true;
                if (s.texgen != TG_EXPLICIT) {
                    // Two stages with the same texgen are fine; the warning is for two different
                    // ones.
                    if (texgen != TG_EXPLICIT && texgen != s.texgen) multiple = true;
                    texgen = s.texgen;
                }
            }
            // A two-sided material with a lit stage or generated coordinates is drawn front-sided,
            // and shouldCreateBackSides asks for real back faces in its place.
            if (cullType == CT_TWO_SIDED && interaction) {
                cullType = CT_FRONT_SIDED;
                shouldCreateBackSides = true;
            }
            if (multiple) hxLib::commonService->Warning("material '%s' has multiple stages with a texgen", GetName());
            return;
        }
        if (IsChar(token, '{')) {
            if (!ParseStage(src, defaultRepeat)) {
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return;
            }
            continue;
        }
        if (IsKeyword(token, "qer_editorimage")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name)) editorImageName = name.Text();
            src.SkipRestOfLine();
        } else if (IsKeyword(token, "description")) {
            hxToken text;
            if (src.ReadTokenSameLine(&text)) description = text.Text();
        } else if (CheckSurfaceParm(token)) {
        } else if (IsKeyword(token, "polygonOffset")) {
            SetMaterialFlag(MATERIAL_FLAG_POLYGON_OFFSET);
            hxToken amount;
            if (!src.ReadTokenSameLine(&amount)) {
                // A bare "polygonOffset" means 1, and a word that is not a number means 0. The
                // flag is set in both cases and later selects the decal sort.
                polygonOffset = 1.0f;
            } else {
                polygonOffset = amount.type == TOKEN_NUMBER ? static_cast<float>(amount.GetFloatValue()) : 0.0f;
            }
        } else if (IsKeyword(token, "noShadows")) {
            SetMaterialFlag(MATERIAL_FLAG_NO_SHADOWS);
        } else if (IsKeyword(token, "needCurrentRender")) {
            SetMaterialFlag(MATERIAL_FLAG_NEED_CURRENT_RENDER);
        } else if (IsKeyword(token, "suppressInSubview")) {
            suppressInSubview = true;
        } else if (IsKeyword(token, "portalSky")) {
            portalSky = true;
        } else if (IsKeyword(token, "noSelfShadow")) {
            SetMaterialFlag(MATERIAL_FLAG_NO_SELF_SHADOW);
        } else if (IsKeyword(token, "noPortalFog")) {
            SetMaterialFlag(MATERIAL_FLAG_NO_PORTAL_FOG);
        } else if (IsKeyword(token, "forceShadows")) {
            SetMaterialFlag(MATERIAL_FLAG_FORCE_SHADOWS);
        } else if (IsKeyword(token, "materialType")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name) && declManager != nullptr) {
                materialType = declManager->FindMaterialType(name.Text(), true);
                // An unknown name still gives a type, one marked implicit. It is kept, with a
                // warning.
                if (materialType != nullptr && materialType->IsImplicit()) {
                    hxLib::commonService->Warning("UNKNOWN: materialType '%s' in '%s'", name.Text(), GetName());
                }
            }
        } else if (IsKeyword(token, "materialImage")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name)) {
                // A second materialImage keyword would leak the first map without this. It also
                // clears the name, so the new one is stored after it. The loaded map belongs to
                // the material.
                FreeMaterialTypeMap();
                materialImageName = name.Text();
                materialTypeMap = LoadHitMaterialImage(materialImageName, &materialTypeMapWidth, &materialTypeMapHeight);
            }
        } else if (IsKeyword(token, "sky")) {
            SetMaterialFlag(MATERIAL_FLAG_SKY);
        } else if (IsKeyword(token, "portalDistanceNear")) {
            portalDistanceNear = src.ParseFloat();
        } else if (IsKeyword(token, "portalDistanceFar")) {
            portalDistanceFar = src.ParseFloat();
        } else if (IsKeyword(token, "portalImage")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name)) {
                portalImage = R_MaterialImage(name.Text(), TF_DEFAULT, true, TR_CLAMP, TD_DEFAULT, CF_2D, 0);
            }
            src.SkipRestOfLine();
        } else if (IsKeyword(token, "noOverlays")) {
            allowOverlays = false;
        } else if (IsKeyword(token, "forceOverlays")) {
            pd->forceOverlays = true;
        } else if (IsKeyword(token, "translucent")) {
            // Setting the coverage here keeps FinishParse from deriving it from the stages.
            coverage = MC_TRANSLUCENT;
        } else if (IsKeyword(token, "forceOpaque")) {
            coverage = MC_OPAQUE;
        } else if (IsKeyword(token, "zeroclamp") || IsKeyword(token, "alphazeroclamp")) {
            // Body level: both give zero clamp, unlike the stage keyword of the same name.
            defaultRepeat = TR_CLAMP_TO_ZERO;
        } else if (IsKeyword(token, "clamp")) {
            defaultRepeat = TR_CLAMP;
        } else if (IsKeyword(token, "twoSided")) {
            SetMaterialFlag(MATERIAL_FLAG_NO_SHADOWS);
            cullType = CT_TWO_SIDED;
        } else if (IsKeyword(token, "backSided")) {
            SetMaterialFlag(MATERIAL_FLAG_NO_SHADOWS);
            cullType = CT_BACK_SIDED;
        } else if (IsKeyword(token, "fogLight")) {
            fogLight = true;
        } else if (IsKeyword(token, "blendLight")) {
            blendLight = true;
        } else if (IsKeyword(token, "ambientLight")) {
            ambientLight = true;
        } else if (IsKeyword(token, "mirror")) {
            // Later keywords win: a "sort" after "mirror" replaces this value, and hasSubview is
            // then judged by the new sort and the stages.
            sort = SORT_SUBVIEW;
            coverage = MC_OPAQUE;
        } else if (IsKeyword(token, "noFog")) {
            noFog = true;
        } else if (IsKeyword(token, "unsmoothedTangents")) {
            unsmoothedTangents = true;
        } else if (IsKeyword(token, "lightFalloffImage")) {
            const char* program = R_ReadImageProgramText(src);
            lightFalloffImage = R_MaterialImage(program, TF_DEFAULT, false, TR_CLAMP, TD_HIGH_QUALITY, CF_2D, 0);
        } else if (IsKeyword(token, "guisurf")) {
            hxToken word;
            if (src.ReadTokenSameLine(&word)) {
                // The three entity words store a number and look nothing up. Any other word is
                // taken as the name of a GUI.
                if (IsKeyword(word, "entity")) {
                    entityGui = 1;
                } else if (IsKeyword(word, "entity2")) {
                    entityGui = 2;
                } else if (IsKeyword(word, "entity3")) {
                    entityGui = 3;
                } else {
                    // Stays true even when the GUI cannot be found; FinishParse reads it when it
                    // decides about overlays.
                    hasGui = true;
                    // A second guisurf would otherwise leave the first GUI's entry in the shared
                    // list.
                    ReleaseGui();
                    gui = uiManager != nullptr ? uiManager->LookupGui(word.Text(), true, false, false) : nullptr;
                    if (gui != nullptr) HeldGuis().push_back(gui);
                }
            }
        } else if (IsKeyword(token, "sort")) {
            ParseSort(src);
        } else if (IsKeyword(token, "spectrum")) {
            hxToken value;
            if (src.ReadTokenSameLine(&value)) spectrum = std::atoi(value.Text());
        } else if (IsKeyword(token, "deform")) {
            ParseDeform(src);
        } else if (IsKeyword(token, "decalInfo")) {
            ParseDecalInfo(src);
        } else if (IsKeyword(token, "renderbump")) {
            src.ReadLineAsText(renderBump);
        } else if (IsKeyword(token, "diffusemap")) {
            if (!ParseShortcutStage("diffusemap", "diffusemap", src, defaultRepeat)) {
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return;
            }
        } else if (IsKeyword(token, "specularmap")) {
            if (!ParseShortcutStage("specularmap", "specularmap", src, defaultRepeat)) {
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return;
            }
        } else if (IsKeyword(token, "bumpmap")) {
            if (!ParseShortcutStage("bumpmap", "bumpmap", src, defaultRepeat)) {
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return;
            }
        } else if (IsKeyword(token, "DECAL_MACRO")) {
            // Sets in one word what would otherwise take several: no T-junction fixing, not solid,
            // polygon offset 1, no shadows and the decal sort. A later "sort" still overrides the
            // last of these.
            surfaceFlags |= SURF_NOTFIX;
            contentFlags &= ~CONTENTS_SOLID;
            SetMaterialFlag(MATERIAL_FLAG_POLYGON_OFFSET | MATERIAL_FLAG_NO_SHADOWS);
            polygonOffset = 1.0f;
            sort = SORT_DECAL;
        } else {
            // One unknown word discards the whole material, not just its line.
            hxLib::commonService->Warning("unknown general material parameter '%s' in '%s'", token.Text(), GetName());
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            return;
        }
    }
}

// ---- after the body ----

void hxMaterial::FinishParse() {
    // pd is still set, so the editor image is chosen from the scratch stages; the final ones do
    // not exist yet.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("fs_copyFiles") != 0) GetEditorImage();

    hxMaterialStage* parsed = pd->parseStages;
    numAmbientStages = 0;
    for (int i = 0; i < numStages; i++) {
        if (parsed[i].lighting == SL_AMBIENT) numAmbientStages++;
    }

    // Either the subview sort or a single stage with a dynamic image is enough.
    hasSubview = sort == SORT_SUBVIEW;
    for (int i = 0; i < numStages && !hasSubview; i++) {
        if (parsed[i].dynamic != DI_STATIC) hasSubview = true;
    }

    // No keyword chose a coverage. No stages give translucent, any lit stage gives opaque, and a
    // purely ambient material is judged by the blend of its first stage.
    if (coverage == MC_BAD) {
        if (numStages == 0) {
            coverage = MC_TRANSLUCENT;
        } else if (numStages != numAmbientStages) {
            coverage = MC_OPAQUE;
        } else {
            const int bits = parsed[0].drawStateBits;
            const int srcBlend = bits & GLS_SRCBLEND_BITS;
            // With these source factors the stage depends on what is already drawn, so it is not
            // opaque even when its destination bits are zero.
            const bool readsDestination = srcBlend == 3 || srcBlend == 4 || srcBlend == 7 || srcBlend == 8;
            coverage = (bits & GLS_DSTBLEND_BITS) != 0 || readsDestination ? MC_TRANSLUCENT : MC_OPAQUE;
        }
    }
    // Settled before the scan for the current render image. That scan can still turn the coverage
    // translucent, and the flags and factor keep what is set here.
    if (coverage == MC_TRANSLUCENT) {
        SetMaterialFlag(MATERIAL_FLAG_NO_SHADOWS);
    } else {
        contentFlags |= CONTENTS_OPAQUE;
    }
    translucencyFactor = coverage == MC_TRANSLUCENT ? 0.5f : 1.0f;

    // A "sort" or "mirror" keyword has already decided otherwise. Polygon offset is asked before
    // coverage, so a translucent material with an offset sorts as a decal and not as medium.
    if (sort == SORT_UNSET) {
        if (TestMaterialFlag(MATERIAL_FLAG_POLYGON_OFFSET)) {
            sort = SORT_DECAL;
        } else if (coverage == MC_TRANSLUCENT) {
            sort = SORT_MEDIUM;
        } else {
            sort = SORT_OPAQUE;
        }
    }

    // A stage that samples the current render image has to be drawn after the scene it shows,
    // hence the late sort. With the needCurrentRender keyword the scan is skipped and the sort
    // stays as chosen. The first stage found ends the search.
    if (!TestMaterialFlag(MATERIAL_FLAG_NEED_CURRENT_RENDER)) {
        const hxImage* currentRender = imageManager != nullptr ? imageManager->CurrentRenderImage() : nullptr;
        for (int i = 0; i < numStages && currentRender != nullptr; i++) {
            const hxMaterialStage& s = parsed[i];
            bool inProgram = false;
            if (s.programStage != nullptr) {
                for (int j = 0; j < s.programStage->numFragmentImages; j++) {
                    if (s.programStage->fragmentImages[j] == currentRender) inProgram = true;
                }
            }
            if (inProgram) {
                sort = SORT_POST_PROCESS;
                coverage = MC_TRANSLUCENT;
                break;
            }
            bool inSlots = false;
            if (s.newShaderStage != nullptr) {
                for (int j = 0; j < MAX_GLSL_SAMPLERS; j++) {
                    if (s.newShaderStage->TextureSlot(j) == currentRender) inSlots = true;
                }
            }
            if (s.image == currentRender || inSlots) {
                // The portal sky keeps its place when the image comes through a plain stage or a
                // shader slot; a program stage, handled above, moves it regardless.
                if (sort != SORT_PORTAL_SKY) {
                    sort = SORT_POST_PROCESS;
                    coverage = MC_TRANSLUCENT;
                }
                break;
            }
        }
    }

    // Post-process materials keep the depth bits from their stages. Translucent stages and those
    // with ignoreAlphaTest get the depth mask bit alone; the others also test for equal depth, so
    // they land on the surface whose depth is already in the buffer.
    for (int i = 0; i < numStages; i++) {
        if (sort == SORT_POST_PROCESS) continue;
        if (coverage == MC_TRANSLUCENT || parsed[i].ignoreAlphaTest) {
            parsed[i].drawStateBits |= GLS_DEPTHMASK;
        } else {
            parsed[i].drawStateBits |= GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK;
        }
    }

    // forceOverlays wins even over noOverlays. Otherwise overlays are refused where nothing is
    // drawn, where the material is not opaque and where it takes no impacts. An earlier noOverlays
    // stays in force, as no other branch sets the value back to true.
    if (pd->forceOverlays) {
        allowOverlays = true;
    } else if ((numStages == 0 && entityGui == 0 && !hasGui) || coverage != MC_OPAQUE ||
               (surfaceFlags & SURF_NOIMPACT) != 0) {
        allowOverlays = false;
    }

    // A portal that fades with distance needs something to fade to, so black stands in when the
    // body names no image.
    if ((portalDistanceNear < PORTAL_DISTANCE_DEFAULT || portalDistanceFar < PORTAL_DISTANCE_DEFAULT) &&
        portalImage == nullptr && imageManager != nullptr) {
        portalImage = imageManager->BlackImage();
    }

    // The block: room for the plain program (filled by PlanEvaluation when it applies and is
    // too long for the shared pool), the ops, the registers and, for a constant material, its
    // evaluated registers, then the stages, so a material takes one allocation. Every part of
    // the program is a multiple of four bytes, and operator new[] aligns for every fundamental
    // type.
    const size_t plainBytes =
        sizeof(hxThreadedOp) * static_cast<size_t>(numOps + 2) + sizeof(float) * static_cast<size_t>(numRegisters);
    const size_t opBytes = sizeof(hxExpressionOp) * static_cast<size_t>(numOps);
    const size_t registerBytes = sizeof(float) * static_cast<size_t>(numRegisters);
    const bool constant = pd->registersAreConstant;
    // A constant material gets a second run of registers, which receives the values evaluated once
    // at the end.
    const size_t blockBytes = plainBytes + opBytes + registerBytes * (constant ? 2 : 1);
    constexpr size_t stageAlign = alignof(hxMaterialStage);
    // Rounds up to the stage alignment: with an alignment of 8, a block of 100 bytes puts the
    // first stage at 104.
    const size_t stageOffset = (blockBytes + stageAlign - 1) / stageAlign * stageAlign;
    program = new uint8_t[stageOffset + sizeof(hxMaterialStage) * static_cast<size_t>(numStages)];
    // Clears the part before the stages; those are constructed one by one below.
    std::memset(program, 0, blockBytes);
    if (numOps > 0) {
        ops = reinterpret_cast<hxExpressionOp*>(program + plainBytes);
        std::memcpy(ops, pd->shaderOps, opBytes);
    }
    if (numRegisters > 0) {
        expressionRegisters = reinterpret_cast<float*>(program + plainBytes + opBytes);
        std::memcpy(expressionRegisters, pd->shaderRegisters, registerBytes);
    }
    if (numStages > 0) {
        stages = reinterpret_cast<hxMaterialStage*>(program + stageOffset);
        // The copies carry over the raw pointers held by the scratch stages. FreeData deletes what
        // they point at through these copies, so the scratch entries must not release it too.
        for (int i = 0; i < numStages; i++) new (&stages[i]) hxMaterialStage(parsed[i]);
    }
    // Runs once the ops and registers are in the block, as the plain program is planned from them.
    PlanEvaluation();
    if (constant) {
        // Lies right behind the normal registers. No op depends on changing input, so zero
        // parameters and an empty view give the same values as any real ones would.
        auto* once = reinterpret_cast<float*>(program + plainBytes + opBytes + registerBytes);
        const float zeroParms[MAX_ENTITY_PARMS] = {};
        const hxViewDef zeroView;
        EvaluateRegisters(once, zeroParms, &zeroView, 0, nullptr);
        // Set after the evaluation, because once it is set an evaluation copies from this array,
        // and here the array was still being filled.
        constantRegisters = once;
        // From now on every evaluation copies these in.
        if (evaluatedOnce) FreePlainProgram();
    }
}

// ---- queries ----

const float* hxMaterial::ConstantRegisters() const {
    // Null tells the caller to evaluate the registers, either because the material is not constant
    // or because the setting is off.
    return r_useConstantMaterials.BoolValue() ? constantRegisters : nullptr;
}

// Looks up the surface type under a texture coordinate. With a map, the caller's st is wrapped in
// place into one repeat of the texture; without one it is left untouched.
const wzDeclMatType* hxMaterial::MaterialTypeAtTexCoord(float st[2]) const {
    if (materialTypeMap == nullptr) return materialType;
    for (int i = 0; i < 2; i++) {
        // fmod keeps the sign, so -0.25 stays -0.25 and needs the added 1 to become 0.75.
        st[i] = std::fmod(st[i], 1.0f);
        if (st[i] < 0.0f) st[i] += 1.0f;
    }
    // NaN and rounding onto 1.0 are held inside the map.
    auto texel = [](float f, int size) {
        const float scaled = f * static_cast<float>(size);
        // Written as a negated test so that NaN, which fails each comparison, also gives 0. With a
        // size of 64, 0.5 gives texel 32 and a value rounded up to 1.0 gives 63.
        if (!(scaled >= 0.0f)) return 0;
        if (scaled >= static_cast<float>(size - 1)) return size - 1;
        return static_cast<int>(scaled);
    };
    const int x = texel(st[0], materialTypeMapWidth);
    const int y = texel(st[1], materialTypeMapHeight);
    // The map is stored row by row, and each entry is an index into the material type
    // declarations.
    const int index = materialTypeMap[y * materialTypeMapWidth + x];
    // The map may come from a cache file: an index past the material types names none of them.
    if (declManager == nullptr || index >= declManager->GetNumDecls(DECL_MATERIALTYPE)) return materialType;
    const hxDecl* decl = declManager->DeclByIndex(DECL_MATERIALTYPE, index, true);
    return decl != nullptr ? static_cast<const wzDeclMatType*>(decl) : materialType;
}

// Remembers its answer, so the choice is made once per parse. The order is the named editor image,
// the last diffuse stage, the first diffuse stage, stage 0 and finally the default image, so a
// material without stages still gets a picture.
hxImage* hxMaterial::GetEditorImage() const {
    if (editorImage != nullptr) return editorImage;
    if (editorImageName.Length() > 0) {
        editorImage = R_MaterialImage(editorImageName.Text(), TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    } else if (numStages > 0) {
        // During a parse the final stages are not built yet, and numStages already counts the
        // scratch ones.
        const hxMaterialStage* s = pd != nullptr ? pd->parseStages : stages;
        int first = -1;
        int last = -1;
        for (int i = 0; i < numStages; i++) {
            if (s[i].lighting != SL_DIFFUSE) continue;
            if (first < 0) first = i;
            last = i;
        }
        // A diffuse stage may lack an image (a program stage): the next choice is tried then.
        if (last >= 0) editorImage = s[last].image;
        if (editorImage == nullptr && first >= 0) editorImage = s[first].image;
        if (editorImage == nullptr) editorImage = s[0].image;
    }
    if (editorImage == nullptr) editorImage = R_MaterialDefaultImage();
    return editorImage;
}

// With stages present this is the first stage's image even if that is null; the editor image is
// used when there are no stages.
hxImage* hxMaterial::EditorOrFirstStageImage() const {
    return numStages > 0 ? stages[0].image : GetEditorImage();
}

// Needs a first stage that has an image; the caller has to know this, as neither is tested here or
// in the height query.
int hxMaterial::FirstStageImageWidth() const { return stages[0].image->uploadWidth; }
int hxMaterial::FirstStageImageHeight() const { return stages[0].image->uploadHeight; }

int hxMaterial::FirstTexgen() const {
    for (int i = 0; i < numStages; i++) {
        if (stages[i].texgen != TG_EXPLICIT) return stages[i].texgen;
    }
    return TG_EXPLICIT;
}

// The pointer leads into the material's block and ends with the next parse or FreeData. Null means
// that no stage is a bump stage.
const hxMaterialStage* hxMaterial::FirstBumpStage() const {
    for (int i = 0; i < numStages; i++) {
        if (stages[i].lighting == SL_BUMP) return &stages[i];
    }
    return nullptr;
}

// Counts per stage, so an image used by two stages gains two references from one call.
void hxMaterial::AddReference() {
    refCount++;
    for (int i = 0; i < numStages; i++) {
        if (stages[i].image != nullptr) stages[i].image->referenceCount++;
    }
}

// The uses are the level's finds of the material, which the declaration manager counts: every
// image the material draws with is used as often.
void hxMaterial::AccumulateImageUsage() const {
    const int uses = levelUseCount;
    const auto add = [uses](hxImage* image) {
        if (image != nullptr) image->usageCount += uses;
    };
    for (int i = 0; i < numStages; i++) {
        const hxMaterialStage& s = stages[i];
        // The three kinds exclude each other: a program stage counts its fragment images, a shader
        // stage its texture slots and a plain stage its image. With three uses, an image in two
        // plain stages gains 6.
        if (s.programStage != nullptr) {
            for (int j = 0; j < s.programStage->numFragmentImages; j++) add(s.programStage->fragmentImages[j]);
        } else if (s.newShaderStage != nullptr) {
            for (int j = 0; j < MAX_GLSL_SAMPLERS; j++) add(s.newShaderStage->TextureSlot(j));
        } else {
            add(s.image);
        }
    }
    add(lightFalloffImage);
    add(portalImage);
}

void hxMaterial::ReloadImages(bool force) const {
    for (int i = 0; i < numStages; i++) {
        const hxMaterialStage& s = stages[i];
        if (s.programStage != nullptr) {
            for (int j = 0; j < s.programStage->numFragmentImages; j++) {
                if (s.programStage->fragmentImages[j] != nullptr) s.programStage->fragmentImages[j]->Reload(false, force);
            }
        } else if (s.image != nullptr) {
            s.image->Reload(false, force);
        }
    }
}

// Looks at the first stage alone; a cinematic in a later stage leaves the length at 0.
int hxMaterial::CinematicLength() const {
    if (numStages == 0 || stages[0].cinematic == nullptr) return 0;
    return stages[0].cinematic->VideoLengthMs();
}

void hxMaterial::UpdateCinematic() const {
    if (numStages == 0 || stages[0].cinematic == nullptr || tr_primaryView == nullptr) return;
    // The stored render view carries milliseconds and is preferred. The primary view's floatTime
    // is in seconds, hence the factor of 1000.
    const hxRenderViewParms* stored = tr.StoredRenderView();
    const double ms = stored != nullptr ? static_cast<double>(stored->time)
                                        : static_cast<double>(tr_primaryView->floatTime) * 1000.0;
    // NaN and times before zero start the cinematic at 0, and very large times are held at the int
    // limit, since casting them would be undefined.
    const int time = std::isnan(ms) ? 0 : ms >= 2147483647.0 ? 2147483647 : ms <= 0.0 ? 0 : static_cast<int>(ms);
    stages[0].cinematic->FrameForTime(time);
}

// Restarts the cinematic of every stage, whereas UpdateCinematic advances the first stage's alone.
void hxMaterial::ResetCinematicTime(int time) const {
    for (int i = 0; i < numStages; i++) {
        if (stages[i].cinematic != nullptr) stages[i].cinematic->RestartAtTime(time);
    }
}

void hxMaterial::SetImageValue(int value) const {
    for (int i = 0; i < numStages; i++) {
        if (stages[i].image != nullptr) stages[i].image->SetTag(value);
    }
}

bool hxMaterial::HasDefaultedImage() const {
    for (int i = 0; i < numStages; i++) {
        if (stages[i].image != nullptr && stages[i].image->defaulted) return true;
    }
    return false;
}

// An image shared by two stages is counted twice, so the total describes the stages and not memory
// use.
int hxMaterial::ImagePixelTotal() const {
    if (stages == nullptr) return 0;
    int total = 0;
    for (int i = 0; i < numStages; i++) {
        if (stages[i].image != nullptr) total += stages[i].image->PixelCount();
    }
    return total;
}

void R_ReparseQuickLoadMaterials() {
    if (declManager == nullptr || imageManager == nullptr) return;
    const int quickLoad = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger("com_QuickLoad") : 0;
    if (quickLoad == 1 || quickLoad == 2) return;
    const hxImage* standIn = imageManager->LookupImage("_quickload");
    if (standIn == nullptr) return;
    const int count = declManager->GetNumDecls(DECL_MATERIAL);
    for (int i = 0; i < count; i++) {
        hxDecl* decl = declManager->DeclByIndex(DECL_MATERIAL, i, false);
        auto* material = dynamic_cast<hxMaterial*>(decl);
        if (material == nullptr || material->GetState() != DECL_STATE_PARSED) continue;
        bool holdsStandIn = false;
        for (int s = 0; s < material->GetNumStages() && !holdsStandIn; s++) {
            holdsStandIn = material->GetStage(s)->image == standIn;
        }
        if (!holdsStandIn) continue;
        // The object stays: the models and skins that point at it draw its new stages.
        material->Invalidate();
        // Parsing again at once rebuilds the block, so pointers to the old stages must not be kept
        // across this call.
        material->EnsureParsed();
    }
}
