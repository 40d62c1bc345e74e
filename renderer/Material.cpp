// The material's declaration operations and the body keywords that set its collision flags.
#include "renderer/Material.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclMatType.h"

#include <cmath>
#include <cstdio>

namespace {

// Reads a material's text into the collision flags, coverage, culling, gui and material type
// settings. Parse resets the object through CommonInit, then handles one keyword or stage block at
// a time; ReadStage condenses each block into two facts. Coverage is settled only after the loop,
// because it depends on the stage counts, and the opaque content flag follows from coverage.
// MaterialTypeAtTexCoord later answers from what Parse left behind: a per-texel map if one was
// loaded, otherwise the single material type.
constexpr uint32_t DECL_LEXER_FLAGS = 0x189C;

// One keyword and its effect. The flags are ORed into the material, and clearSolid then removes
// the solid bit that CommonInit sets by default.
struct SurfaceParm {
    const char* name;
    bool clearSolid;
    int surfaceFlags;
    int contents;
};

// Surface flags 1 to 15 are numbers of mutually exclusive types, not single bits; the larger
// values are independent bits. Names are compared ignoring case, and the first match ends the
// search.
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

// Keywords whose arguments run to the end of their line; not interpreted yet.
const char* const lineKeywords[] = {
    "qer_editorimage", "description", "polygonOffset", "portalDistanceNear",
    "portalDistanceFar", "portalImage", "lightFalloffImage", "sort", "spectrum", "deform",
    "decalInfo", "renderbump",
};

// One stage block read after its "{": whether it is an interaction stage (diffuse, bump or
// specular) and, for an ambient one, whether its blend leaves what is behind visible.
struct StageInfo {
    // A stage counts as ambient until a blend keyword names one of the three interaction maps.
    bool ambient = true;
    bool translucent = false;
};

// Any destination factor but gl_zero keeps some of what is behind. With gl_zero, the background
// still shows if the source factor itself reads the destination: gl_one, gl_zero gives false, but
// gl_dst_color, gl_zero gives true.
bool IsTranslucentBlend(const hxToken& src, const hxToken& dst) {
    if (dst.CompareNoCase("gl_zero") != 0) return true;
    return src.CompareNoCase("gl_dst_color") == 0 || src.CompareNoCase("gl_one_minus_dst_color") == 0 ||
           src.CompareNoCase("gl_dst_alpha") == 0 || src.CompareNoCase("gl_one_minus_dst_alpha") == 0;
}

// The caller has already consumed the opening brace, so depth starts at 1 and the stage ends when
// it reaches 0. If the text ends inside the stage, what was read so far is returned, and Parse
// then meets the end of file itself.
StageInfo ReadStage(hxLexer& src) {
    StageInfo stage;
    hxToken token;
    int depth = 1;
    while (depth > 0 && src.ReadToken(&token)) {
        if (token == "{") {
            depth++;
        } else if (token == "}") {
            depth--;
        } else if (depth == 1 && token.CompareNoCase("blend") == 0) {
            hxToken kind;
            if (!src.ReadToken(&kind)) break;
            if (kind.CompareNoCase("diffusemap") == 0 || kind.CompareNoCase("bumpmap") == 0 ||
                kind.CompareNoCase("specularmap") == 0) {
                stage.ambient = false;
            } else if (kind.CompareNoCase("blend") == 0 || kind.CompareNoCase("add") == 0 ||
                       kind.CompareNoCase("filter") == 0 || kind.CompareNoCase("modulate") == 0 ||
                       kind.CompareNoCase("none") == 0) {
                stage.translucent = true;
            } else {
                // Otherwise the blend is a pair of factors with a comma between them, and the
                // first factor is already in kind.
                hxToken comma, dst;
                if (src.ReadToken(&comma) && comma == "," && src.ReadToken(&dst)) {
                    stage.translucent = IsTranslucentBlend(kind, dst);
                }
            }
        }
    }
    return stage;
}

}  // namespace

// Puts the parsed state back to its defaults, so that a second Parse does not inherit anything
// from the first. A material is solid unless a keyword clears it, and MC_BAD marks coverage that
// no keyword has chosen yet. It also releases the old map, so materialTypeMap must be null or an
// owned array when this runs.
void hxMaterial::CommonInit() {
    contentFlags = CONTENTS_SOLID;
    surfaceFlags = 0;
    cullType = CT_FRONT_SIDED;
    shouldCreateBackSides = false;
    coverage = MC_BAD;
    numStages = 0;
    numAmbientStages = 0;
    entityGui = 0;
    hasGui = false;
    ambientLight = false;
    materialType = nullptr;
    FreeMaterialTypeMap();
}

// The map is released with delete[], so whatever is stored in materialTypeMap must come from
// new[]. The image name is cleared along with it, and calling this twice does no harm.
void hxMaterial::FreeMaterialTypeMap() {
    delete[] materialTypeMap;
    materialTypeMap = nullptr;
    materialTypeMapWidth = materialTypeMapHeight = 0;
    materialImageName.FreeData();
}

// Builds a one-stage blended material that uses the material's own name as its image. The limits 9
// and 6 are the lengths of the two prefixes, so a name such as "fonts/a" gets the extra nopicmip
// line.
bool hxMaterial::GenerateDefaultText() {
    const char* name = GetName();
    const bool noPicMip = hxStr::CompareNoCaseLimited(name, "gfx/guis/", 9) == 0 ||
                          hxStr::CompareNoCaseLimited(name, "fonts/", 6) == 0;
    char text[2048];
    hxStr::snPrintf(text, sizeof(text),
                    "material %s // IMPLICITLY GENERATED\n{\n{\nblend blend\ncolored\nmap \"%s\"\nclamp\n%s}\n}\n",
                    name, name, noPicMip ? "nopicmip\n" : "");
    SetText(text);
    return true;
}

// This text starts at the brace, whereas generated text has a "material name" heading before it;
// Parse accepts both because it skips past the first "{".
const char* hxMaterial::DefaultDefinition() const { return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_default\n\t}\n}"; }

// Returns false only when the text ends before the closing brace; the material is then turned into
// the default one. Unknown keywords do not fail the parse.
bool hxMaterial::Parse(const char* text, int textLength, bool) {
    hxLexer src;
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SetFlags(DECL_LEXER_FLAGS);
    src.SkipPastString("{");
    CommonInit();

    bool defaulted = false;
    bool firstStageTranslucent = false;
    hxToken token;
    for (;;) {
        if (!src.ReadToken(&token)) {
            src.Warning("unexpected end of file");
            defaulted = true;
            break;
        }
        // The two-sided case is settled at the closing brace because keywords and stages may come
        // in either order, so the counts are final only here.
        if (token == "}") {
            // A two-sided material with interaction stages is drawn as two one-sided copies.
            if (cullType == CT_TWO_SIDED && numStages > numAmbientStages) {
                cullType = CT_FRONT_SIDED;
                shouldCreateBackSides = true;
            }
            break;
        }
        if (token == "{") {
            const StageInfo stage = ReadStage(src);
            // Only the first stage's blend is remembered; it decides the coverage when all stages
            // are ambient.
            if (numStages == 0) firstStageTranslucent = stage.translucent;
            numStages++;
            if (stage.ambient) numAmbientStages++;
            continue;
        }
        bool matched = false;
        for (const SurfaceParm& parm : surfaceParms) {
            if (token.CompareNoCase(parm.name) != 0) continue;
            // The old type number has to be cleared before a new one is ORed in: stone (2)
            // followed by metal (1) would otherwise give 3, which is flesh.
            if (parm.surfaceFlags & SURF_TYPE_MASK) surfaceFlags &= ~SURF_TYPE_MASK;
            surfaceFlags |= parm.surfaceFlags;
            contentFlags |= parm.contents;
            // Clearing comes after the OR and follows the order of the text: "nonsolid" then
            // "solid" ends up solid, while "solid" then "nonsolid" does not.
            if (parm.clearSolid) contentFlags &= ~CONTENTS_SOLID;
            matched = true;
            break;
        }
        if (matched) continue;
        for (const char* keyword : lineKeywords) {
            if (token.CompareNoCase(keyword) == 0) {
                src.SkipRestOfLine();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (token.CompareNoCase("ambientLight") == 0) {
            ambientLight = true;
        } else if (token.CompareNoCase("twoSided") == 0) {
            cullType = CT_TWO_SIDED;
        } else if (token.CompareNoCase("backSided") == 0) {
            cullType = CT_BACK_SIDED;
        } else if (token.CompareNoCase("translucent") == 0) {
            // An explicit coverage keyword overrides the rule after the loop, and the last such
            // keyword in the text wins.
            coverage = MC_TRANSLUCENT;
        } else if (token.CompareNoCase("forceOpaque") == 0) {
            coverage = MC_OPAQUE;
        } else if (token.CompareNoCase("mirror") == 0) {
            coverage = MC_OPAQUE;
        } else if (token.CompareNoCase("diffusemap") == 0 || token.CompareNoCase("specularmap") == 0 ||
                   token.CompareNoCase("bumpmap") == 0) {
            src.SkipRestOfLine();
            // These one-line forms count as a stage but not as an ambient one, just like a block
            // whose blend names an interaction map.
            numStages++;
        } else if (token.CompareNoCase("DECAL_MACRO") == 0) {
            surfaceFlags |= SURF_NOTFIX;
            contentFlags &= ~CONTENTS_SOLID;
        } else if (token.CompareNoCase("guisurf") == 0) {
            hxToken word;
            // A word other than the three entity names sets hasGui; a guisurf with nothing after
            // it on its line changes nothing.
            if (src.ReadTokenSameLine(&word)) {
                if (word.CompareNoCase("entity") == 0) {
                    entityGui = 1;
                } else if (word.CompareNoCase("entity2") == 0) {
                    entityGui = 2;
                } else if (word.CompareNoCase("entity3") == 0) {
                    entityGui = 3;
                } else {
                    hasGui = true;
                }
            }
        } else if (token.CompareNoCase("materialType") == 0) {
            hxToken name;
            // The name is read before the manager is tested, so it is consumed even without a
            // manager and is not taken for a keyword on the next pass.
            if (src.ReadTokenSameLine(&name) && declManager != nullptr) {
                materialType = declManager->FindMaterialType(name.Text(), true);
            }
        } else if (token.CompareNoCase("materialImage") == 0) {
            hxToken name;
            if (src.ReadTokenSameLine(&name) && declManager != nullptr) {
                // Freeing comes first because it also clears materialImageName; done after the
                // assignment it would wipe the new name. It also releases the map of an earlier
                // materialImage line.
                FreeMaterialTypeMap();
                materialImageName = name.Text();
                materialTypeMap = LoadHitMaterialImage(materialImageName, &materialTypeMapWidth, &materialTypeMapHeight);
            }
        }
        // Other keywords of the full material language are passed over.
    }

    // With no keyword given, a material without stages is translucent and one with any interaction
    // stage is opaque. A purely ambient one follows its first stage: "blend add" there gives
    // translucent, "blend gl_one, gl_zero" gives opaque.
    if (coverage == MC_BAD) {
        if (numStages == 0) {
            coverage = MC_TRANSLUCENT;
        } else if (numStages > numAmbientStages) {
            coverage = MC_OPAQUE;
        } else {
            coverage = firstStageTranslucent ? MC_TRANSLUCENT : MC_OPAQUE;
        }
    }
    if (coverage != MC_TRANSLUCENT) contentFlags |= CONTENTS_OPAQUE;

    if (defaulted) {
        MakeDefault();
        return false;
    }
    return true;
}

void hxMaterial::FreeData() { FreeMaterialTypeMap(); }

// Counts the object itself, not the map it points to.
int hxMaterial::Size() const { return static_cast<int>(sizeof(hxMaterial)); }

// Parses the text into a temporary declaration, so this material is left untouched. Empty text or
// a missing manager gives false.
bool hxMaterial::TestText(const char* text, int textLength, hxStr&) {
    if (textLength == 0 || declManager == nullptr) return false;
    hxDecl* scratch = declManager->AllocateDecl(DECL_MATERIAL);
    if (scratch == nullptr) return false;
    const bool ok = scratch->Parse(text, textLength, false);
    scratch->FreeData();
    // The base is reached through scratch, so it has to be deleted before scratch is.
    delete scratch->base;
    delete scratch;
    return ok;
}

// Wraps the coordinates in the caller's own array, so st holds values moved into the 0 to 1 range
// afterwards. Without a map, st is left alone.
const wzDeclMatType* hxMaterial::MaterialTypeAtTexCoord(float st[2]) const {
    if (materialTypeMap == nullptr) return materialType;
    for (int i = 0; i < 2; i++) {
        // fmod keeps the sign, so negative results are shifted up: -1.25 becomes -0.25, then 0.75,
        // which on a map 64 wide is texel 48.
        st[i] = std::fmod(st[i], 1.0f);
        if (st[i] < 0.0f) st[i] += 1.0f;
    }
    // NaN and rounding onto 1.0 are held inside the map.
    auto texel = [](float f, int size) {
        const float scaled = f * static_cast<float>(size);
        // Written as a negated test so that NaN, which fails every comparison, also gives texel 0.
        if (!(scaled >= 0.0f)) return 0;
        if (scaled >= static_cast<float>(size - 1)) return size - 1;
        return static_cast<int>(scaled);
    };
    const int x = texel(st[0], materialTypeMapWidth);
    const int y = texel(st[1], materialTypeMapHeight);
    const int index = materialTypeMap[y * materialTypeMapWidth + x];
    // The map may come from a cache file: an index past the material types names none of them.
    if (declManager == nullptr || index >= declManager->GetNumDecls(DECL_MATERIALTYPE)) return materialType;
    const hxDecl* decl = declManager->DeclByIndex(DECL_MATERIALTYPE, index, true);
    return decl != nullptr ? static_cast<const wzDeclMatType*>(decl) : materialType;
}
