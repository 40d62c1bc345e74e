// The stage blocks of a material: the stage keywords, blending, texture matrices, program stages
// with their parameters and extra images, the stages added implicitly and the ordering of
// interaction stages.
#include "renderer/image/MaterialParse.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclTable.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/image/MegaTexture.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Without a cvar service this reads 0, so the callers below take the plain path: nomips adds no
// load flag, because 0 is not above 1, and the high quality words still count, because 0 does not
// ignore them.
int CVarInteger(const char* name) {
    return hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger(name) : 0;
}

// The source bits use the low four bits and the destination bits the next four, so one of each can
// be joined with a plain OR.
struct BlendFactor {
    const char* name;
    int src;
    int dst;   // -1: not a destination factor
};

// Zero is a real value in both columns: source 0x0 is GL_ONE and destination 0x0 is GL_ZERO, so
// draw state bits of 0 mean that the stage overwrites what is there.
const BlendFactor blendFactors[] = {
    {"GL_ONE", 0x0, 0x20},
    {"GL_ZERO", 0x1, 0x0},
    {"GL_DST_COLOR", 0x3, 0x90},
    {"GL_ONE_MINUS_DST_COLOR", 0x4, 0xA0},
    {"GL_SRC_ALPHA", 0x5, 0x50},
    {"GL_ONE_MINUS_SRC_ALPHA", 0x6, 0x60},
    {"GL_DST_ALPHA", 0x7, 0x70},
    {"GL_ONE_MINUS_DST_ALPHA", 0x8, 0x80},
    {"GL_SRC_ALPHA_SATURATE", 0x9, -1},
    {"GL_SRC_COLOR", 0xA, 0x30},
    {"GL_ONE_MINUS_SRC_COLOR", 0xB, 0x40},
};

}  // namespace

hxImage* R_MaterialImage(const char* name, int filter, bool allowDownsizing, int repeat, int depth, int cubeKind,
                         int loadFlags) {
    // The default image is tested as well as the manager, so a manager that has none loads
    // nothing, and the callers' fallback through R_MaterialDefaultImage then gives null too.
    if (imageManager == nullptr || imageManager->DefaultImage() == nullptr) return nullptr;
    return imageManager->LoadImageFile(name, filter, allowDownsizing, repeat, depth, cubeKind, loadFlags);
}

hxImage* R_MaterialDefaultImage() { return imageManager != nullptr ? imageManager->DefaultImage() : nullptr; }

// ---- blending ----

int hxMaterial::NameToSrcBlendMode(const hxStr& name) {
    // The names are matched without regard to case, through IsKeyword, and the first match ends
    // the search.
    for (const BlendFactor& f : blendFactors) {
        if (IsKeyword(name, f.name)) return f.src;
    }
    hxLib::commonService->Warning("unknown blend mode '%s' in material '%s'", name.Text(), GetName());
    // The caller still gets a usable value, GL_ONE, and parsing goes on. The flag is what stops
    // it: ParseStage looks at it at the top of its next round and abandons the stage.
    SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
    return 0x0;
}

int hxMaterial::NameToDstBlendMode(const hxStr& name) {
    for (const BlendFactor& f : blendFactors) {
        // A factor with dst of -1 is passed over, so GL_SRC_ALPHA_SATURATE as a destination ends
        // in the warning below although it is a known name.
        if (f.dst >= 0 && IsKeyword(name, f.name)) return f.dst;
    }
    hxLib::commonService->Warning("unknown blend mode '%s' in material '%s'", name.Text(), GetName());
    SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
    // 0x20 is GL_ONE as a destination, the counterpart of the 0x0 that the source lookup falls
    // back to.
    return 0x20;
}

// Reads one of three forms: a shorthand for a pair of factors, a lighting kind, or two factor
// names with a comma between. Text that ends before the first word leaves the stage as it was.
void hxMaterial::ParseBlend(hxLexer& src, hxMaterialStage& stage) {
    hxToken token;
    if (!src.ReadToken(&token)) return;
    // Each value is what the factor table would give for the pair: blend is GL_SRC_ALPHA with
    // GL_ONE_MINUS_SRC_ALPHA, 0x5 | 0x60 = 0x65; add is GL_ONE with GL_ONE, 0x20; none is GL_ZERO
    // with GL_ONE, 0x21.
    static const struct {
        const char* name;
        int bits;
    } shorthands[] = {{"blend", 0x65}, {"add", 0x20}, {"filter", 0x3}, {"modulate", 0x3}, {"none", 0x21}};
    for (const auto& s : shorthands) {
        if (IsKeyword(token, s.name)) {
            // This replaces all the draw state bits, while the mask keywords OR theirs in, so a
            // mask has to follow the blend line to stay in effect.
            stage.drawStateBits = s.bits;
            return;
        }
    }
    // The three lighting words set the stage's kind and leave its draw state bits alone.
    // ParseStage later picks the image depth from the kind.
    if (IsKeyword(token, "bumpmap")) {
        stage.lighting = SL_BUMP;
        return;
    }
    if (IsKeyword(token, "diffusemap")) {
        stage.lighting = SL_DIFFUSE;
        return;
    }
    if (IsKeyword(token, "specularmap")) {
        stage.lighting = SL_SPECULAR;
        return;
    }
    // The first word is looked up before the comma is matched, so a misspelt shorthand is reported
    // as an unknown blend mode.
    const int srcBits = NameToSrcBlendMode(token);
    MatchToken(src, ",");
    hxToken dst;
    if (!src.ReadToken(&dst)) {
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return;
    }
    // For example, GL_DST_COLOR, GL_ZERO gives 0x3 | 0x0 = 0x3, the same as filter.
    stage.drawStateBits = srcBits | NameToDstBlendMode(dst);
}

// ---- texture matrices ----

void hxMaterial::MultiplyTextureMatrix(hxMaterialStage& stage, int registers[2][3]) {
    // Matrix entries are register numbers, not values. The first transform of a stage is taken as
    // it is, which spares the ops of a multiply by the identity.
    if (!stage.hasMatrix) {
        stage.hasMatrix = true;
        std::memcpy(stage.matrix, registers, sizeof(stage.matrix));
        return;
    }
    // The product is written over stage.matrix entry by entry, and the later entries of a row
    // still need the earlier ones as they were, so the old matrix is copied first.
    int old[2][3];
    std::memcpy(old, stage.matrix, sizeof(old));
    auto mul = [this](int a, int b) { return EmitOp(a, b, OP_TYPE_MULTIPLY); };
    auto add = [this](int a, int b) { return EmitOp(a, b, OP_TYPE_ADD); };
    // The result is old times new, with a third row of 0 0 1 understood, so the keyword written
    // last acts on the coordinates first. Scale 2, 2 and then scroll 0.25, 0 gives an offset of 2
    // * 0.25 = 0.5; the same two in the other order give 0.25.
    for (int row = 0; row < 2; row++) {
        stage.matrix[row][0] = add(mul(old[row][0], registers[0][0]), mul(old[row][1], registers[1][0]));
        stage.matrix[row][1] = add(mul(old[row][0], registers[0][1]), mul(old[row][1], registers[1][1]));
        stage.matrix[row][2] =
            add(add(mul(old[row][0], registers[0][2]), mul(old[row][1], registers[1][2])), old[row][2]);
    }
}

// ---- program parameters and maps ----

void hxMaterial::ParseParmComponents(hxLexer& src, int parm[4]) {
    int count = 0;
    // At least one expression is required. ParseExpression is used here, not ParseStageExpression,
    // because the loop below looks for the comma in the lexer and not in the lookahead.
    parm[count++] = ParseExpression(src);
    hxToken token;
    // The count is tested before the read, so after four components the next token is left in the
    // lexer for the stage loop.
    while (count < 4 && src.ReadTokenSameLine(&token)) {
        if (token != ",") {
            // Anything else on the line is dropped, but a closing brace still ends the stage.
            if (IsChar(token, '}')) src.unreadToken(&token);
            break;
        }
        parm[count++] = ParseExpression(src);
    }
    // The missing components are filled in by count: 0.5 alone becomes 0.5 0.5 0.5 0.5, a pair x,
    // y becomes x y 0 1, and x, y, z becomes x y z 1. With four, nothing is left to fill.
    if (count == 1) {
        parm[1] = parm[2] = parm[3] = parm[0];
    } else if (count == 2) {
        parm[2] = GetExpressionConstant(0.0f);
        parm[3] = GetExpressionConstant(1.0f);
    } else if (count == 3) {
        parm[3] = GetExpressionConstant(1.0f);
    }
}

namespace {

// The index after a program keyword, on the same line and below the limit; otherwise the
// warning, a defaulted material and -1.
int ReadProgramIndex(hxMaterial& material, hxLexer& src, int limit, const char* warning) {
    hxToken token;
    src.ReadTokenSameLine(&token);
    // A token that is no number gives -1, the same value that the callers test for as failure.
    const int n = token.type == TOKEN_NUMBER ? token.GetIntValue() : -1;
    // The callers index an array with the result and do not test the upper end again, so limit
    // must be the size of that array.
    if (token.type == TOKEN_NUMBER && n >= 0 && n < limit) return n;
    hxLib::commonService->Warning("%s", warning);
    material.SetMaterialFlag(hxMaterial::MATERIAL_FLAG_DEFAULTED);
    return -1;
}

}  // namespace

// The count is one past the highest index named so far, not the number of lines read: vertexParm 2
// alone makes it 3, and a later vertexParm 0 leaves it at 3.
void hxMaterial::ParseVertexParm(hxLexer& src, hxProgramStage& program) {
    const int n = ReadProgramIndex(*this, src, MAX_VERTEX_PARMS, "bad vertexParm number\n");
    if (n < 0) return;
    if (n >= program.numVertexParms) program.numVertexParms = n + 1;
    ParseParmComponents(src, program.vertexParms[n]);
}

// Works as ParseVertexParm does, with the fragment slots and their own limit. A bad index leaves
// the program record unchanged.
void hxMaterial::ParseFragmentParm(hxLexer& src, hxProgramStage& program) {
    const int n = ReadProgramIndex(*this, src, MAX_FRAGMENT_PARMS, "bad fragmentParm number\n");
    if (n < 0) return;
    if (n >= program.numFragmentParms) program.numFragmentParms = n + 1;
    ParseParmComponents(src, program.fragmentParms[n]);
}

// The line holds a unit number, then option words in any order, then the image program. Of two
// words that set the same option, the later wins.
void hxMaterial::ParseFragmentMap(hxLexer& src, hxProgramStage& program) {
    const int unit = ReadProgramIndex(*this, src, MAX_FRAGMENT_IMAGES, "bad fragmentMap number\n");
    if (unit < 0) return;
    hxToken token;
    int filter = TF_DEFAULT;
    bool allowDownsizing = true;
    int repeat = TR_REPEAT;
    // Unit 1 is loaded as a bump map unless an option says otherwise; the other units get the
    // default depth.
    int depth = unit == 1 ? TD_BUMP : TD_DEFAULT;
    int cubeKind = CF_2D;
    int loadFlags = 0;
    int kind = 0;
    hxImage* builtin = nullptr;
    if (unit >= program.numFragmentImages) program.numFragmentImages = unit + 1;

    bool lineEnded = false;
    // The loop ends in one of two ways, and lineEnded tells them apart: the line ran out, or a
    // word that is no option was met, which begins the image program and so goes back to the
    // lexer.
    for (;;) {
        if (!src.ReadTokenSameLine(&token)) {
            lineEnded = true;
            break;
        }
        if (IsKeyword(token, "cubeMap")) {
            cubeKind = CF_NATIVE;
        } else if (IsKeyword(token, "cameraCubeMap")) {
            cubeKind = CF_CAMERA;
        } else if (IsKeyword(token, "nearest")) {
            filter = TF_NEAREST;
        } else if (IsKeyword(token, "linear")) {
            filter = TF_LINEAR;
        } else if (IsKeyword(token, "clamp")) {
            repeat = TR_CLAMP;
        } else if (IsKeyword(token, "noclamp")) {
            repeat = TR_REPEAT;
        } else if (IsKeyword(token, "zeroclamp")) {
            repeat = TR_CLAMP_TO_ZERO;
        } else if (IsKeyword(token, "alphazeroclamp")) {
            repeat = TR_CLAMP_TO_ZERO_ALPHA;
        } else if (IsKeyword(token, "mirroredrepeat")) {
            repeat = TR_MIRRORED_REPEAT;
        } else if (IsKeyword(token, "nomips")) {
            if (CVarInteger("com_makingBuild") > 1) loadFlags |= IMAGE_LOAD_NO_MIPS;
        } else if (IsKeyword(token, "forceHighQuality")) {
            // This word sets the depth whatever the cvar says, unlike uncompressed and highquality
            // below, which yield to image_ignoreHighQuality.
            depth = TD_HIGH_QUALITY;
        } else if (IsKeyword(token, "uncompressed") || IsKeyword(token, "highquality")) {
            if (CVarInteger("image_ignoreHighQuality") == 0) depth = TD_HIGH_QUALITY;
        } else if (IsKeyword(token, "nopicmip")) {
            allowDownsizing = false;
        } else if (IsKeyword(token, "lightfalloffImage")) {
            // Kinds 1 and 2 leave builtin null, so the unit gets no image here and only its kind
            // records what was asked for. Kinds 3 to 5 also take an image from the manager, if
            // there is one.
            kind = 1;
        } else if (IsKeyword(token, "lightImage")) {
            kind = 2;
        } else if (IsKeyword(token, "ambientNormalMap")) {
            kind = 3;
            builtin = imageManager != nullptr ? imageManager->AmbientNormalImage() : nullptr;
        } else if (IsKeyword(token, "normalCubeMap")) {
            kind = 4;
            builtin = imageManager != nullptr ? imageManager->NormalCubeMapImage() : nullptr;
        } else if (IsKeyword(token, "specularTableImage")) {
            kind = 5;
            builtin = imageManager != nullptr ? imageManager->SpecularTableImage() : nullptr;
        } else {
            src.unreadToken(&token);
            break;
        }
    }
    program.fragmentImageKinds[unit] = kind;
    // A named image that ends its line has no program after it: reading one would take the
    // next line's keyword (or the stage's closing brace) as a file name.
    if (kind != 0 && lineEnded) {
        program.fragmentImages[unit] = builtin;
        return;
    }
    // The text is read even for a named image, where it is not used, so that it does not stay in
    // the lexer to be taken for a stage keyword.
    const char* text = R_ReadImageProgramText(src);
    if (kind == 0) {
        hxImage* image = R_MaterialImage(text, filter, allowDownsizing, repeat, depth, cubeKind, loadFlags);
        program.fragmentImages[unit] = image != nullptr ? image : R_MaterialDefaultImage();
    } else {
        program.fragmentImages[unit] = builtin;
    }
}

// ---- one stage ----

bool hxMaterial::ParseStage(hxLexer& src, int defaultRepeat) {
    // Reads a stage from after its opening brace through its closing one. The result does not tell
    // whether the stage was kept: a defaulted material also returns true, and false comes from the
    // faults raised while the editor is active. This test keeps the slot below inside parseStages.
    if (numStages >= MAX_SHADER_STAGES) {
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        hxLib::commonService->Warning("material '%s' exceeded %i stages", GetName(), MAX_SHADER_STAGES);
        return true;
    }
    // Made in place: the record holds nothing to release, and assigning a fresh one would clear
    // a temporary first and copy it.
    static_assert(std::is_trivially_destructible_v<hxMaterialStage>);
    hxMaterialStage& ss = *new (&pd->parseStages[numStages]) hxMaterialStage;
    // Both starts are noted before the first constant is asked for, so registers and ops made from
    // here on fall in this stage's range. The counts are worked out at the closing brace: 40
    // registers now and 46 then give a count of 6.
    ss.registerStart = numRegisters;
    ss.opStart = numOps;
    const int one = GetExpressionConstant(1.0f);
    // By default the condition and all four colour components share the register of the constant
    // 1, so a stage without those keywords is drawn, in white.
    ss.conditionRegister = one;
    for (int& r : ss.colorRegisters) r = one;

    int filter = TF_DEFAULT;
    bool allowDownsizing = true;
    int repeat = defaultRepeat;
    // A material named under lights/ starts at high quality. As that is not TD_DEFAULT, the choice
    // by lighting kind after the loop leaves it alone.
    int depth = hxStr::CompareNoCaseLimited(GetName(), "lights/", 7) == 0 ? TD_HIGH_QUALITY : TD_DEFAULT;
    int cubeKind = CF_2D;
    int loadFlags = 0;
    // Only ever read as a string: the terminator is all it needs up front.
    char imageName[256];
    imageName[0] = '\0';
    // Large, and most stages have none: cleared, in the parse scratch, only once a keyword
    // needs it.
    hxProgramStage* newStage = nullptr;
    auto stageProgram = [&]() -> hxProgramStage& {
        if (newStage == nullptr) newStage = new (&pd->programStage) hxProgramStage;
        return *newStage;
    };
    // Set when a program or glslProgram line fails, so that the end of the stage does not also
    // warn about a missing image.
    bool programFailed = false;

    auto readImageName = [&] {
        const char* text = R_ReadImageProgramText(src);
        const size_t length = std::strlen(text);
        // The comparison is strict to leave room for the terminator: 255 characters still fit, and
        // 256 take the path that cuts. The copy is needed because the image is loaded at the
        // closing brace, after more text has been read.
        if (length < sizeof(imageName)) {
            std::memcpy(imageName, text, length + 1);
        } else {
            hxStr::snPrintf(imageName, sizeof(imageName), "%s", text);   // cut, with its warning
        }
    };
    // Two expressions separated by a required comma, most often the token after the first.
    auto readPair = [&](int& a, int& b) {
        a = ParseStageExpression(src);
        if (!TakeLookahead(src, ',')) MatchToken(src, ",");
        b = ParseStageExpression(src);
    };

    // A stage that ends early is not counted, so what it made so far is let go here.
    auto abandon = [&] {
        // The pointers are cleared as well as deleted, so a second call deletes null and does no
        // harm. The stage's programStage is not handled here because it is set after the loop,
        // past the last early exit.
        delete ss.cinematic;
        ss.cinematic = nullptr;
        if (newStage != nullptr) {
            delete newStage->megaTexture;
            newStage->megaTexture = nullptr;
        }
        delete ss.newShaderStage;
        ss.newShaderStage = nullptr;
        return true;
    };

    // While the editor runs, the GLSL stage faults only print, and the material fails to parse.
    auto editorStageFault = [](const char* message) {
        // False means that the editor is not active and nothing was printed; the caller then deals
        // with the fault in its own way.
        if (!hxLib::commonService->IsEditorActive()) return false;
        hxLib::commonService->Warning("%s", message);
        hxLib::commonService->Warning("(FatalError)\n");
        return true;
    };

    hxToken readToken;
    for (;;) {
        // The helpers report failure through this flag and not by a result, so one test at the top
        // of each round covers them all.
        if (TestMaterialFlag(MATERIAL_FLAG_DEFAULTED)) return abandon();
        // After a keyword's expression the next keyword is most often read already, as the token
        // that ended it. A branch that reads an expression (into the lookahead) no longer looks
        // at its keyword, so the keyword may be that token itself.
        const bool held = pd->hasLookahead;
        // The mark is copied to held and then cleared before the keyword is handled. Left set, a
        // keyword that reads no expression would be met again in the next round, without end.
        pd->hasLookahead = false;
        if (!held && !src.ReadToken(&readToken)) {
            src.Warning("unexpected end of file in stage");
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            return abandon();
        }
        const hxToken& token = held ? pd->lookahead : readToken;
        if (IsChar(token, '}')) break;

        if (IsKeyword(token, "name")) {
            src.SkipRestOfLine();
        } else if (IsKeyword(token, "blend")) {
            ParseBlend(src, ss);
        } else if (IsKeyword(token, "map")) {
            readImageName();
        } else if (IsKeyword(token, "remoteRenderMap") || IsKeyword(token, "mirrorRenderMap") ||
                   IsKeyword(token, "reflectionRenderMap") ||
                   IsKeyword(token, "refractionRenderMap")) {
            // The four words share the reading of a width and a height below. The mirror and
            // refraction ones also take screen texture coordinates; the other two leave texgen as
            // it is.
            if (IsKeyword(token, "remoteRenderMap")) {
                ss.dynamic = DI_REMOTE_RENDER;
            } else if (IsKeyword(token, "mirrorRenderMap")) {
                ss.dynamic = DI_MIRROR_RENDER;
                ss.texgen = TG_SCREEN;
            } else if (IsKeyword(token, "reflectionRenderMap")) {
                ss.dynamic = DI_XRAY_RENDER;
            } else {
                ss.dynamic = DI_REFRACTION_RENDER;
                ss.texgen = TG_SCREEN;
            }
            ss.dynamicWidth = src.ParseInt();
            ss.dynamicHeight = src.ParseInt();
        } else if (IsKeyword(token, "screen")) {
            ss.texgen = TG_SCREEN;
        } else if (IsKeyword(token, "cubeRenderMap")) {
            ss.dynamic = DI_CUBE_RENDER;
            ss.dynamicWidth = ss.dynamicHeight = src.ParseInt();
            ss.texgen = TG_REFLECT_CUBE;
            // The size is put in the global before the generator is handed over, because the call
            // itself passes no size. The guard is the one R_MaterialImage uses.
            r_emptyCubeMapSize = ss.dynamicWidth;
            if (imageManager != nullptr && imageManager->DefaultImage() != nullptr) {
                ss.image = imageManager->ImageFromGenerator("_emptyCubeMap", R_EmptyCubeMapImage);
            }
        } else if (IsKeyword(token, "nomips")) {
            if (CVarInteger("com_makingBuild") > 1) loadFlags |= IMAGE_LOAD_NO_MIPS;
        } else if (IsKeyword(token, "videomap")) {
            hxToken name;
            bool loop = false;
            bool have = src.ReadToken(&name);
            if (have && IsKeyword(name, "loop")) {
                loop = true;
                have = src.ReadToken(&name);
            }
            if (!have) {
                hxLib::commonService->Warning("missing parameter for 'videoMap' keyword in material '%s'", GetName());
                // A missing name is only warned about here. The text has then ended, so the next
                // round reports that and defaults the material.
                continue;
            }
            // A stage has one cinematic, shared by videomap and soundmap, so a later line replaces
            // an earlier one and the old object must be freed first.
            delete ss.cinematic;
            ss.cinematic = hxCinematic::Alloc();
            ss.cinematic->OpenVideo(name.Text(), loop, 2);
        } else if (IsKeyword(token, "soundmap")) {
            hxToken name;
            if (!src.ReadToken(&name)) {
                hxLib::commonService->Warning("missing parameter for 'soundmap' keyword in material '%s'", GetName());
                continue;
            }
            delete ss.cinematic;
            ss.cinematic = new hxSndWindow();
            ss.cinematic->OpenVideo(name.Text(), true, 2);
        } else if (IsKeyword(token, "cubeMap")) {
            readImageName();
            cubeKind = CF_NATIVE;
        } else if (IsKeyword(token, "cameraCubeMap")) {
            readImageName();
            cubeKind = CF_CAMERA;
            programImageWriteMarker = true;
        } else if (IsKeyword(token, "ignoreAlphaTest")) {
            ss.ignoreAlphaTest = true;
        } else if (IsKeyword(token, "nearest")) {
            filter = TF_NEAREST;
        } else if (IsKeyword(token, "linear")) {
            filter = TF_LINEAR;
        } else if (IsKeyword(token, "clamp")) {
            repeat = TR_CLAMP;
        } else if (IsKeyword(token, "noclamp")) {
            repeat = TR_REPEAT;
        } else if (IsKeyword(token, "zeroclamp")) {
            repeat = TR_CLAMP_TO_ZERO;
        } else if (IsKeyword(token, "alphazeroclamp")) {
            repeat = TR_CLAMP_TO_ZERO_ALPHA;
        } else if (IsKeyword(token, "mirroredrepeat")) {
            repeat = TR_MIRRORED_REPEAT;
        } else if (IsKeyword(token, "uncompressed") || IsKeyword(token, "highquality")) {
            if (CVarInteger("image_ignoreHighQuality") == 0) depth = TD_HIGH_QUALITY;
        } else if (IsKeyword(token, "forceHighQuality")) {
            depth = TD_HIGH_QUALITY;
        } else if (IsKeyword(token, "nopicmip")) {
            allowDownsizing = false;
        } else if (IsKeyword(token, "vertexColor")) {
            ss.vertexColor = 1;
        } else if (IsKeyword(token, "inverseVertexColor")) {
            ss.vertexColor = 2;
        } else if (IsKeyword(token, "privatePolygonOffset")) {
            hxToken offset;
            // The value is optional. The read tests whether anything is left on the line, and the
            // token goes back because ParseFloat reads it for itself; a bare keyword means 1.
            if (!src.ReadTokenSameLine(&offset)) {
                ss.privatePolygonOffset = 1.0f;
            } else {
                src.unreadToken(&offset);
                ss.privatePolygonOffset = src.ParseFloat();
            }
        } else if (IsKeyword(token, "texGen")) {
            hxToken kind;
            src.ReadToken(&kind);
            if (IsKeyword(kind, "normal")) {
                ss.texgen = TG_DIFFUSE_CUBE;
            } else if (IsKeyword(kind, "reflect")) {
                ss.texgen = TG_REFLECT_CUBE;
            } else if (IsKeyword(kind, "skybox")) {
                ss.texgen = TG_SKYBOX_CUBE;
            } else if (IsKeyword(kind, "wobbleSky")) {
                ss.texgen = TG_WOBBLESKY_CUBE;
                // The three expressions follow one another without commas, and their registers are
                // kept in the material, not in the stage, so a second wobbleSky stage overwrites
                // those of the first.
                for (int i = 0; i < 3; i++) texGenRegisters[i] = ParseExpression(src);
            } else {
                hxLib::commonService->Warning("bad texGen '%s' in material %s", kind.Text(), GetName());
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            }
        } else if (IsKeyword(token, "scroll") || IsKeyword(token, "translate")) {
            int a, b;
            readPair(a, b);
            // The rows read 1 0 a and 0 1 b: a and b are added to the two coordinates.
            int m[2][3] = {{GetExpressionConstant(1), GetExpressionConstant(0), a},
                           {GetExpressionConstant(0), GetExpressionConstant(1), b}};
            MultiplyTextureMatrix(ss, m);
        } else if (IsKeyword(token, "scale")) {
            int a, b;
            readPair(a, b);
            const int zero = GetExpressionConstant(0);
            // This scales about the corner 0, 0; centerScale below keeps the middle of the image
            // in place.
            int m[2][3] = {{a, zero, zero}, {zero, b, zero}};
            MultiplyTextureMatrix(ss, m);
        } else if (IsKeyword(token, "centerScale")) {
            int a, b;
            readPair(a, b);
            const int zero = GetExpressionConstant(0);
            const int half = GetExpressionConstant(0.5f);
            // The offset is 0.5 - 0.5 * a, which holds the centre still: for a = 2 it is -0.5, and
            // the coordinate 0.5 maps to 2 * 0.5 - 0.5 = 0.5.
            int m[2][3] = {{a, zero, EmitOp(half, EmitOp(half, a, OP_TYPE_MULTIPLY), OP_TYPE_SUBTRACT)},
                           {zero, b, EmitOp(half, EmitOp(half, b, OP_TYPE_MULTIPLY), OP_TYPE_SUBTRACT)}};
            MultiplyTextureMatrix(ss, m);
        } else if (IsKeyword(token, "shear")) {
            int a, b;
            readPair(a, b);
            const int one1 = GetExpressionConstant(1);
            const int minusHalf = GetExpressionConstant(-0.5f);
            // Each coordinate gains a multiple of the other, and the offset of -0.5 times the
            // factor keeps the centre fixed: with a = 0.4, the point 0.5, 0.5 gets 0.5 + 0.4 * 0.5
            // - 0.2 = 0.5.
            int m[2][3] = {{one1, a, EmitOp(minusHalf, a, OP_TYPE_MULTIPLY)},
                           {b, one1, EmitOp(minusHalf, b, OP_TYPE_MULTIPLY)}};
            MultiplyTextureMatrix(ss, m);
        } else if (IsKeyword(token, "rotate")) {
            const hxDeclTable* sinTable = declManager != nullptr ? declManager->FindTable("sinTable", false) : nullptr;
            if (sinTable == nullptr) {
                hxLib::commonService->Warning("no sinTable for rotate defined");
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return abandon();
            }
            // The declaration manager needs no second null test here: sinTable was found, so it
            // exists.
            const hxDeclTable* cosTable = declManager->FindTable("cosTable", false);
            if (cosTable == nullptr) {
                hxLib::commonService->Warning("no cosTable for rotate defined");
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                return abandon();
            }
            const int a = ParseStageExpression(src);
            // For a table op the first operand is the table's index, not a register; the angle's
            // register is the second.
            const int s = EmitOp(sinTable->Index(), a, OP_TYPE_TABLE);
            const int c = EmitOp(cosTable->Index(), a, OP_TYPE_TABLE);
            const int half = GetExpressionConstant(0.5f);
            const int halfS = EmitOp(half, s, OP_TYPE_MULTIPLY);
            const int halfC = EmitOp(half, c, OP_TYPE_MULTIPLY);
            // A rotation about 0.5, 0.5: the rows are c, -s, 0.5 - 0.5c + 0.5s and s, c, 0.5 -
            // 0.5s - 0.5c. With s = 1 and c = 0 the offsets are 1 and 0, so 0, 0 goes to 1, 0
            // while the centre stays where it is.
            int m[2][3] = {
                {c, EmitOp(GetExpressionConstant(0), s, OP_TYPE_SUBTRACT),
                 EmitOp(EmitOp(half, halfC, OP_TYPE_SUBTRACT), halfS, OP_TYPE_ADD)},
                {s, c, EmitOp(EmitOp(half, halfS, OP_TYPE_SUBTRACT), halfC, OP_TYPE_SUBTRACT)}};
            MultiplyTextureMatrix(ss, m);
        } else if (IsKeyword(token, "maskRed")) {
            ss.drawStateBits |= GLS_REDMASK;
        } else if (IsKeyword(token, "maskGreen")) {
            ss.drawStateBits |= GLS_GREENMASK;
        } else if (IsKeyword(token, "maskBlue")) {
            ss.drawStateBits |= GLS_BLUEMASK;
        } else if (IsKeyword(token, "maskAlpha")) {
            ss.drawStateBits |= GLS_ALPHAMASK;
        } else if (IsKeyword(token, "maskColor")) {
            ss.drawStateBits |= GLS_REDMASK | GLS_GREENMASK | GLS_BLUEMASK;
        } else if (IsKeyword(token, "maskDepth")) {
            ss.drawStateBits |= GLS_DEPTHMASK;
        } else if (IsKeyword(token, "alphaTest")) {
            ss.hasAlphaTest = true;
            ss.alphaTestRegister = ParseStageExpression(src);
            // Coverage belongs to the whole material, so one alpha-tested stage makes all of it
            // perforated.
            coverage = MC_PERFORATED;
            // An alphaFunc line read earlier keeps its choice; one read later overwrites this
            // default. The two keywords can therefore come in either order.
            if (!ss.alphaFuncSet) ss.alphaFunc = GL_GREATER;
        } else if (IsKeyword(token, "alphaFunc")) {
            ss.alphaFuncSet = ss.hasAlphaTest = true;
            // Greater is set before the word is read, so a missing or unknown word leaves it in
            // force. An unknown word is warned about but does not default the material.
            ss.alphaFunc = GL_GREATER;
            hxToken func;
            if (src.ReadTokenSameLine(&func)) {
                if (IsKeyword(func, "less")) {
                    ss.alphaFunc = GL_LESS;
                } else if (IsKeyword(func, "equal")) {
                    ss.alphaFunc = GL_EQUAL;
                } else if (!IsKeyword(func, "greater")) {
                    hxLib::commonService->Warning("unknown alpha func '%s' in material '%s'", func.Text(), GetName());
                }
            }
        } else if (IsKeyword(token, "colored")) {
            for (int i = 0; i < 4; i++) ss.colorRegisters[i] = EXP_REG_PARM0 + i;
            // No expression is parsed for these registers, so the mark that the registers are
            // constant is cleared here by hand.
            ClearRegistersConstant();
        } else if (IsKeyword(token, "color")) {
            for (int i = 0; i < 4; i++) {
                // As in readPair, the comma was most often read already, as the token that ended
                // the expression before it. After the fourth value that token is the next keyword,
                // and the loop at the top picks it up.
                if (i > 0 && !TakeLookahead(src, ',')) MatchToken(src, ",");
                ss.colorRegisters[i] = ParseStageExpression(src);
            }
        } else if (IsKeyword(token, "red")) {
            ss.colorRegisters[0] = ParseStageExpression(src);
        } else if (IsKeyword(token, "green")) {
            ss.colorRegisters[1] = ParseStageExpression(src);
        } else if (IsKeyword(token, "blue")) {
            ss.colorRegisters[2] = ParseStageExpression(src);
        } else if (IsKeyword(token, "alpha")) {
            ss.colorRegisters[3] = ParseStageExpression(src);
        } else if (IsKeyword(token, "rgb")) {
            ss.colorRegisters[0] = ss.colorRegisters[1] = ss.colorRegisters[2] = ParseStageExpression(src);
        } else if (IsKeyword(token, "rgba")) {
            const int r = ParseStageExpression(src);
            for (int& c : ss.colorRegisters) c = r;
        } else if (IsKeyword(token, "if")) {
            ss.conditionRegister = ParseStageExpression(src);
        } else if (IsKeyword(token, "program")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name)) {
                stageProgram().vertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, name.Text());
                stageProgram().fragmentProgram = R_FindARBProgram(GL_FRAGMENT_PROGRAM_ARB, name.Text());
                if (stageProgram().fragmentProgram == 0) {
                    // With the vertex program zeroed too, neither is set at the closing brace, so
                    // the program record is dropped instead of being kept with half a program.
                    stageProgram().vertexProgram = 0;
                    programFailed = true;
                }
                // A second vertex program is looked up under the same name with md5w in front:
                // test.vfp gives md5wtest.vfp.
                hxStr md5w = "md5w";
                md5w.AppendText(name.Text());
                stageProgram().md5wVertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, md5w.Text());
            }
        } else if (IsKeyword(token, "glslProgram")) {
            if (ss.newShaderStage != nullptr) {
                // What the stage made is freed before the error is raised, as control need not
                // come back from it.
                abandon();
                if (editorStageFault("ParseStage - glslProgram: Shader program already set!")) return false;
                // A fault of the material's text, which may come from any pak: it ends the map,
                // not the whole program as a fatal error would.
                hxLib::commonService->Error("ParseStage - glslProgram: Shader program already set!");
            }
            if (ss.newShaderStage == nullptr) ss.newShaderStage = new wzGLSLShaderStage;
            // The object stays with the stage even when its program fails to parse, so shaderParm
            // and shaderTexture lines after it still find it.
            if (!ss.newShaderStage->ParseProgram(src)) programFailed = true;
        } else if (IsKeyword(token, "shaderParm") && ss.newShaderStage != nullptr) {
            // A constant past the slots is an error that leaves this stage unfinished.
            try {
                ss.newShaderStage->ParseConstant(src, *this);
            } catch (...) {
                abandon();
                throw;
            }
        } else if (IsKeyword(token, "shaderTexture") && ss.newShaderStage != nullptr) {
            // The samplers start from the material's repeat mode, not from a clamp word read
            // earlier in this stage.
            ss.newShaderStage->ParseSampler(src, *this, defaultRepeat);
        } else if (IsKeyword(token, "shaderParm") || IsKeyword(token, "shaderTexture")) {
            const char* message = IsKeyword(token, "shaderParm")
                                      ? "ParseStage: shaderParm set before shader type declared."
                                      : "ParseStage: shaderTexture set before shader type declared.";
            if (editorStageFault(message)) {
                abandon();
                return false;
            }
            // Outside text must not end the program: the declaration-order fault defaults the
            // material instead.
            hxLib::commonService->Warning("%s", message);
            // The stage is not left here; the test at the top of the next round abandons it.
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        } else if (IsKeyword(token, "fragmentProgram")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name)) {
                stageProgram().fragmentProgram = R_FindARBProgram(GL_FRAGMENT_PROGRAM_ARB, name.Text());
            }
        } else if (IsKeyword(token, "vertexProgram")) {
            hxToken name;
            if (src.ReadTokenSameLine(&name)) {
                stageProgram().vertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, name.Text());
                hxStr md5w = "md5w";
                md5w.AppendText(name.Text());
                stageProgram().md5wVertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, md5w.Text());
            }
        } else if (IsKeyword(token, "megaTexture")) {
            hxToken name;
            if (!src.ReadTokenSameLine(&name)) {
                hxLib::commonService->Warning("unknown token '%s' in material '%s'", token.Text(), GetName());
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                continue;
            }
            delete stageProgram().megaTexture;
            stageProgram().megaTexture = new hxMegaTexture;
            if (!stageProgram().megaTexture->InitFromMegaFile(name.Text())) {
                // The failed object is freed and the pointer cleared, because the next round sees
                // the flag and calls abandon, which deletes that pointer again.
                delete stageProgram().megaTexture;
                stageProgram().megaTexture = nullptr;
                SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
                continue;
            }
            stageProgram().vertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, "megaTexture.vfp");
            stageProgram().fragmentProgram = R_FindARBProgram(GL_FRAGMENT_PROGRAM_ARB, "megaTexture.vfp");
        } else if (IsKeyword(token, "vertexParm")) {
            // A parameter or map line is enough to create the program record, but it counts for
            // nothing unless a vertex or fragment program is set by the closing brace, in any
            // order.
            ParseVertexParm(src, stageProgram());
        } else if (IsKeyword(token, "fragmentParm")) {
            ParseFragmentParm(src, stageProgram());
        } else if (IsKeyword(token, "fragmentMap")) {
            ParseFragmentMap(src, stageProgram());
        } else {
            hxLib::commonService->Warning("unknown token '%s' in material '%s'", token.Text(), GetName());
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        }
    }

    // ---- the closing brace ----
    if (newStage != nullptr && (newStage->vertexProgram != 0 || newStage->fragmentProgram != 0)) {
        // The scratch record is built over again by the next stage that needs one, so this stage
        // takes a copy of its own on the heap. The mega texture is not freed on this path, as the
        // kept copy refers to it.
        ss.programStage = new hxProgramStage(*newStage);
    } else if (newStage != nullptr) {
        // No program to draw it with: a mega texture loaded for the stage goes with the record
        // that is not kept, or its file would stay open.
        delete newStage->megaTexture;
        newStage->megaTexture = nullptr;
    }
    // Without OpenGL the stage is marked failed here; OpenGL's start loads every stage again.
    if (ss.newShaderStage != nullptr) ss.newShaderStage->LoadShader();
    // From here the stage counts. Until now its slot was free, so a stage abandoned before this
    // point is simply written over by the next one.
    numStages++;
    // The depth can be settled only at the end, because the blend line that gives the lighting
    // kind may come after the map line. A depth chosen by keyword is not TD_DEFAULT and stays.
    if (depth == TD_DEFAULT) {
        if (ss.lighting == SL_BUMP) depth = TD_BUMP;
        if (ss.lighting == SL_DIFFUSE) depth = TD_DIFFUSE;
        if (ss.lighting == SL_SPECULAR) depth = TD_SPECULAR;
    }
    ss.imageRepeat = repeat;
    ss.imageDepth = depth;
    ss.imageCubeKind = cubeKind;
    if (imageName[0] != '\0') {
        // The load waits for the closing brace for the same reason: clamp, nearest or nopicmip may
        // follow the map line and must still reach it.
        ss.image = R_MaterialImage(imageName, filter, allowDownsizing, repeat, depth, cubeKind, loadFlags);
        if (ss.image == nullptr) ss.image = R_MaterialDefaultImage();
    } else if (!programFailed && ss.cinematic == nullptr && ss.dynamic == DI_STATIC && ss.programStage == nullptr &&
               ss.newShaderStage == nullptr && ss.image == nullptr) {
        hxLib::commonService->Warning("material '%s' had stage with no image", GetName());
        ss.image = R_MaterialDefaultImage();
    }
    // Taken after the last expression of the stage, so the counts match the starts noted at the
    // top.
    ss.registerCount = numRegisters - ss.registerStart;
    ss.opCount = numOps - ss.opStart;
    return true;
}

bool hxMaterial::ParseStageText(const char* text, const char* lexerName, int repeat) {
    hxLexer newSrc;
    // The text starts after the opening brace but must hold the closing one, which ends
    // ParseStage. No token is left over in the lookahead from the stage before, since ParseStage
    // clears its mark ahead of the test for the brace.
    newSrc.LoadMemory(text, static_cast<int32_t>(std::strlen(text)), lexerName);
    newSrc.SetFlags(MATERIAL_STAGE_TEXT_FLAGS);
    return ParseStage(newSrc, repeat);
}

// ---- implicit stages and ordering ----

bool hxMaterial::AddImplicitStages(int defaultRepeat) {
    // Runs over the stages already parsed, and what it adds goes at the end, so
    // SortInteractionStages has to come after it to put the new stage in its place.
    bool hasBump = false, hasDiffuse = false, hasSpecular = false, hasReflection = false;
    for (int i = 0; i < numStages; i++) {
        const hxMaterialStage& s = pd->parseStages[i];
        if (s.lighting == SL_BUMP) hasBump = true;
        if (s.lighting == SL_DIFFUSE) hasDiffuse = true;
        if (s.lighting == SL_SPECULAR) hasSpecular = true;
        if (s.texgen == TG_REFLECT_CUBE) hasReflection = true;
    }
    // A material with no interaction stage needs none added, and a full one is left as it is,
    // since another stage would default it.
    if ((!hasBump && !hasDiffuse && !hasSpecular) || numStages == MAX_SHADER_STAGES) return true;
    if (!hasBump && !ParseStageText("blend bumpmap\nmap _flat\n}\n", "bumpmap", defaultRepeat)) return false;
    // Getting here with neither diffuse nor specular means that a bump stage was present, so the
    // line above added nothing. At most one stage is added per call, and the single free slot
    // tested above is enough.
    if (!hasDiffuse && !hasSpecular && !hasReflection &&
        !ParseStageText("blend diffusemap\nmap _white\n}\n", "diffusemap", defaultRepeat)) {
        return false;
    }
    return true;
}

// Puts the stages of each group in rising order of lighting kind, while the groups themselves stay
// in the order they were written.
void hxMaterial::SortInteractionStages() {
    hxMaterialStage* s = pd->parseStages;
    for (int i = 0; i < numStages;) {
        // A group that starts with a bump stage runs up to the next bump stage: bump, x, y, bump,
        // z gives 0 to 2 and 3 to 4. If the first stage is of another kind, the group takes
        // everything to the end, later bump stages included.
        int j = i + 1;
        if (s[i].lighting == SL_BUMP) {
            while (j < numStages && s[j].lighting != SL_BUMP) j++;
        } else {
            j = numStages;
        }
        // A stable bubble sort of [i, j) by lighting kind.
        for (int pass = i; pass < j - 1; pass++) {
            // After each pass the highest kind left is at the end, so the next pass stops one
            // short. For i = 3 and j = 6, the first pass compares at 3 and 4 and the second at 3.
            for (int k = i; k < j - 1 - (pass - i); k++) {
                // The comparison is strict, so stages of the same kind are not swapped and keep
                // their written order.
                if (s[k].lighting > s[k + 1].lighting) {
                    // Whole records are exchanged, so each stage's register and op ranges and the
                    // objects it points to move with it. The temporary frees nothing, because the
                    // type has a trivial destructor.
                    hxMaterialStage t = s[k];
                    s[k] = s[k + 1];
                    s[k + 1] = t;
                }
            }
        }
        i = j;
    }
}
