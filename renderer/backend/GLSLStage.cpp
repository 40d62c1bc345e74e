// GLSL material stages: parsing "glslProgram", "shaderParm" and "shaderTexture", resolving the
// program and its uniform locations, and uploading constants (register values or built-ins,
// among them the Gaussian kernels of the post-process blur) when the stage is bound.
#include "renderer/backend/GLSLStage.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/image/Material.h"
#include "sys/QGL.h"

#include <cmath>
#include <cstring>

namespace {

// A kind is the decoded form of a negative expression register, kind = -1 - reg, so register -32
// is kind 31 and register -36 is kind 35.
constexpr int KIND_GAUSSIAN_FIRST = 31;
constexpr int KIND_GAUSSIAN_LAST = 35;

const char* const SPECIAL_SAMPLERS[5] = {"lightfalloffImage", "lightImage", "ambientNormalMap", "normalCubeMap",
                                         "specularTableImage"};

hxCommon* Common() { return hxLib::commonService; }

// strncpy leaves out the terminator when the text fills the buffer, so the last byte is set by
// hand. Longer text is cut without notice: a 32-byte field keeps 31 characters. Null becomes an
// empty name, which the slot loops read as the end of the list.
void CopyName(char* out, int size, const char* text) {
    std::strncpy(out, text != nullptr ? text : "", static_cast<size_t>(size - 1));
    out[size - 1] = '\0';
}

// One shared set for the whole renderer. R_GaussianKernels hands out a reference to it, so a
// rebuild for another width also changes what an earlier caller still holds.
hxGaussianKernels kernels{};
bool kernelsBuilt = false;

// Fills a diamond of taps from a 5x5 grid with sigma 1. Keeping |i| + |j| <= 2 leaves 1 + 3 + 5 +
// 3 + 1 = 13 taps. Elements 13 and 14 are not written here and stay at their initial zero, so they
// add nothing when all 15 are summed.
void BuildKernel2D(float w, float h) {
    int n = 0;
    float sum = 0.0f;
    for (int i = -2; i <= 2; i++) {
        for (int j = -2; j <= 2; j++) {
            if (std::abs(i) + std::abs(j) > 2) continue;
            kernels.offsets2D[n][0] = static_cast<float>(i) / w;
            kernels.offsets2D[n][1] = static_cast<float>(j) / h;
            kernels.offsets2D[n][2] = kernels.offsets2D[n][3] = 0.0f;
            const float weight =
                std::exp(-static_cast<float>(i * i + j * j) / 2.0f) / std::sqrt(2.0f * 3.14159265358979f);
            for (float& c : kernels.weights2D[n]) c = weight;
            sum += weight;
            n++;
        }
    }
    // The sum is known only once all taps are placed, hence the second pass. Dividing by it makes
    // the 13 weights add up to 1, so the blur keeps overall brightness. The centre ends near
    // 0.184, since the unscaled terms add up to about 5.44; the square root factor cancels out.
    for (int k = 0; k < n; k++) {
        for (float& c : kernels.weights2D[k]) c /= sum;
    }
}

// Writes the offsets along one axis, and the weights into the shared weights1D. Both directions
// use that one array, so the two calls must pass the same amplitude and sigma, or the later call's
// weights would apply to both. With sigma 3 the centre weight is about 0.133 and the next one
// 0.126. These weights are not divided by their sum, which is about 0.988.
void BuildKernel1D(float n, float amplitude, float sigma, float (*offsets)[4], int axis) {
    const float norm = std::sqrt(2.0f * 3.14159265358979f * sigma * sigma);
    for (float& c : offsets[0]) c = 0.0f;
    const float g = 1.0f / norm;
    kernels.weights1D[0][0] = kernels.weights1D[0][1] = kernels.weights1D[0][2] = g;
    // The fourth component is 1 for every tap, unlike the 2D kernel, whose four components all
    // carry the weight.
    kernels.weights1D[0][3] = 1.0f;
    for (int t = 1; t <= 7; t++) {
        const float weight = amplitude * std::exp(-static_cast<float>(t * t) / (2.0f * sigma * sigma)) / norm;
        // Element 0 is the centre, 1 to 7 lie on the positive side and 8 to 14 mirror them. Step t
        // = 3 fills element 3 with +3/n and element 10 with -3/n, both with the same weight. Seven
        // steps each way plus the centre make exactly GLSL_KERNEL_ELEMENTS.
        for (int s = 0; s < 2; s++) {
            const int e = s == 0 ? t : t + 7;
            for (float& c : offsets[e]) c = 0.0f;
            offsets[e][axis] = (s == 0 ? 1.0f : -1.0f) * static_cast<float>(t) / n;
            kernels.weights1D[e][0] = kernels.weights1D[e][1] = kernels.weights1D[e][2] = weight;
            kernels.weights1D[e][3] = 1.0f;
        }
    }
}

}  // namespace

// The edges are inclusive pixel coordinates, so a right edge of 639 means a width of 640. The
// offsets are fractions of that size, which is why a new width needs a new set.
const hxGaussianKernels& R_GaussianKernels(int rightEdge, int bottomEdge) {
    const float w = static_cast<float>(rightEdge + 1);
    if (kernelsBuilt && kernels.builtForWidth == w) return kernels;
    const float h = static_cast<float>(bottomEdge + 1);
    BuildKernel2D(w, h);
    // Both 1D kernels are spaced by the width, the vertical one too.
    BuildKernel1D(w, 1.0f, 3.0f, kernels.offsetsH, 0);
    BuildKernel1D(w, 1.0f, 3.0f, kernels.offsetsV, 1);
    kernels.builtForWidth = w;
    kernels.builds++;
    kernelsBuilt = true;
    return kernels;
}

// Zero is a valid register index, so an unused component has to be marked with -1 rather than left
// at zero. SetConstantValues skips negative entries, and UpdateConstants uploads 0 for a negative
// component after the first.
wzGLSLShaderStage::wzGLSLShaderStage() {
    for (auto& r : constantRegisters) {
        for (int32_t& c : r) c = -1;
    }
    for (int32_t& s : samplerSlots) s = -1;
}

bool wzGLSLShaderStage::IsSupported() const { return glConfig.GLSLAvailable; }

// The result says whether GLSL can be used here, not whether a name was read. With nothing left on
// the line the program name keeps its earlier value, empty for a new stage.
bool wzGLSLShaderStage::ParseProgram(hxLexer& src) {
    hxToken token;
    if (src.ReadTokenSameLine(&token)) CopyName(programName, GLSL_PROGRAM_NAME_LENGTH, token.Text());
    return IsSupported();
}

// Reads a name followed by one to four expressions separated by commas. The constant goes into the
// first slot with an empty name, so used slots are packed from 0 and every loop over them may stop
// at the first empty name.
bool wzGLSLShaderStage::ParseConstant(hxLexer& src, hxMaterial& material) {
    int slot = 0;
    while (slot < MAX_GLSL_CONSTANTS && constantNames[slot][0] != '\0') slot++;
    hxToken token;
    if (slot == MAX_GLSL_CONSTANTS || !src.ReadToken(&token)) return false;
    CopyName(constantNames[slot], GLSL_NAME_LENGTH, token.Text());
    for (int j = 0; j < 4; j++) {
        const int reg = material.ParseExpression(src);
        // A negative result for the first expression selects a built-in value, which fills the
        // whole constant, so no further components are read.
        if (j == 0 && reg < 0) {
            const int kind = -1 - reg;
            const int slots = kind >= KIND_GAUSSIAN_FIRST && kind <= KIND_GAUSSIAN_LAST ? GLSL_KERNEL_SLOTS : 1;
            // A kernel needs 16 free slots in a row: starting at slot 80 it just fits (80 + 16 =
            // 96), at 81 it does not. Clearing the name gives the slot back, so the rejected
            // constant is not seen by later loops.
            if (slot + slots > MAX_GLSL_CONSTANTS) {
                constantNames[slot][0] = '\0';
                Common()->Error("Shader constant takes more registers than are allowed.");
                return false;
            }
            constantRegisters[slot][0] = reg;
            // The filler name keeps the list free of gaps. If these slots stayed empty, the next
            // constant would be parsed into one of them, and loops that stop at an empty name
            // would miss anything beyond.
            for (int k = 1; k < slots; k++) CopyName(constantNames[slot + k], GLSL_NAME_LENGTH, "x");
            constantComponents[slot + slots - 1] = 1;
            if (slots == 1) constantComponents[slot] = 1;
            return true;
        }
        // A negative register in the second to fourth place is stored as it stands and is not
        // treated as a built-in; UpdateConstants uploads 0 for it.
        constantRegisters[slot][j] = reg;
        constantComponents[slot] = j + 1;
        if (j == 3) break;
        hxToken next;
        // Running out of input after a complete expression ends the constant normally. "name a, b"
        // leaves two components.
        if (!src.ReadToken(&next)) return true;
        // Anything but a comma belongs to the next statement of the material, so it goes back to
        // the lexer.
        if (next != ",") {
            src.unreadToken(&next);
            return true;
        }
    }
    return true;
}

// Reads the sampler's name, then options, then an image. Slots are packed from 0 as for constants,
// and the slot number later becomes the texture unit.
bool wzGLSLShaderStage::ParseSampler(hxLexer& src, hxMaterial&, int defaultRepeat) {
    int slot = 0;
    while (slot < MAX_GLSL_SAMPLERS && samplerNames[slot][0] != '\0') slot++;
    hxToken token;
    if (slot == MAX_GLSL_SAMPLERS || !src.ReadToken(&token)) return false;
    CopyName(samplerNames[slot], GLSL_NAME_LENGTH, token.Text());
    int filter = TF_DEFAULT, repeat = defaultRepeat, depth = TD_DEFAULT, cube = CF_2D, flags = 0;
    bool picmip = true;
    // Read once before the options. This cvar cancels "uncompressed" and "highquality", while
    // "forceHighQuality" takes effect regardless of it.
    const bool ignoreHighQuality =
        hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("image_ignoreHighQuality");
    const int makingBuild = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger("com_makingBuild") : 0;
    // Options may come in any order and number, and a later one overrides an earlier one: "clamp
    // noclamp" repeats. The first token that is no option ends the loop and is left in token as
    // the start of the image.
    for (;;) {
        if (!src.ReadToken(&token)) return false;
        if (token.CompareNoCase("nearest") == 0) filter = TF_NEAREST;
        else if (token.CompareNoCase("linear") == 0) filter = TF_LINEAR;
        else if (token.CompareNoCase("clamp") == 0) repeat = TR_CLAMP;
        else if (token.CompareNoCase("noclamp") == 0) repeat = TR_REPEAT;
        else if (token.CompareNoCase("zeroclamp") == 0) repeat = TR_CLAMP_TO_ZERO;
        else if (token.CompareNoCase("alphazeroclamp") == 0) repeat = TR_CLAMP_TO_ZERO_ALPHA;
        else if (token.CompareNoCase("mirroredrepeat") == 0) repeat = TR_MIRRORED_REPEAT;
        else if (token.CompareNoCase("uncompressed") == 0 || token.CompareNoCase("highquality") == 0) {
            if (!ignoreHighQuality) depth = TD_HIGH_QUALITY;
        } else if (token.CompareNoCase("forceHighQuality") == 0) depth = TD_HIGH_QUALITY;
        else if (token.CompareNoCase("nopicmip") == 0) picmip = false;
        else if (token.CompareNoCase("cubeMap") == 0) cube = CF_NATIVE;
        else if (token.CompareNoCase("cameraCubeMap") == 0) {
            // The camera faces' program text is read past; the image after it is the sampler's.
            R_ReadImageProgramText(src);
            cube = CF_CAMERA;
        } else if (token.CompareNoCase("nomips") == 0) {
            // The word is accepted in any case, but mipmaps are dropped only when com_makingBuild
            // is above 1.
            if (makingBuild > 1) flags |= IMAGE_LOAD_NO_MIPS;
        } else break;
    }
    // A reserved name loads no image file and leaves the slot's image null. The comparison ignores
    // case and must come before the token is given back, or the name would be read as an image
    // program.
    for (int k = 0; k < 5; k++) {
        if (token.CompareNoCase(SPECIAL_SAMPLERS[k]) == 0) {
            samplerSlots[slot] = -1 - k;
            samplerImages[slot] = nullptr;
            return true;
        }
    }
    // Any image program, as a material stage's map takes: addnormals( a, b ) and the like.
    src.unreadToken(&token);
    const char* text = R_ReadImageProgramText(src);
    hxImage* image = imageManager != nullptr
                         ? imageManager->LoadImageFile(text, filter, picmip, repeat, depth, cube, flags)
                         : nullptr;
    // When the load yields nothing, the slot takes the manager's default image. Without an image
    // manager it stays null.
    if (image == nullptr && imageManager != nullptr) image = imageManager->DefaultImage();
    samplerImages[slot] = image;
    return true;
}

// Ends in one of two states: a program with failed cleared, or a null program with failed set. It
// replaces the old program pointer without reading through it, so it may run after the registry
// was emptied.
void wzGLSLShaderStage::LoadShader() {
    if (!IsSupported()) {
        program = nullptr;
        failed = true;
        return;
    }
    // Programs are shared by name, so the first stage to use a name compiles it and later stages
    // find it here.
    program = R_FindShaderProgram(programName);
    // A program that failed under its name is read again rather than taken as it stands: the
    // stage loads at its material's parse and again when OpenGL starts.
    if (program != nullptr && !program->loaded) {
        program->loaded = program->Load();
        if (!program->loaded) {
            Common()->DeveloperWarning("Invalid GLSL shader '%s'\n", programName);
            program = nullptr;
            failed = true;
            return;
        }
    }
    if (program == nullptr) {
        wzShader* made = R_NewShaderProgram(programName);
        // The null test comes first because R_NewShaderProgram refuses names of 64 or more
        // characters, although this stage can hold longer ones. Registration also loads the
        // program.
        const bool loaded = made != nullptr && R_RegisterShaderProgram(made);
        if (!loaded) {
            Common()->DeveloperWarning("Invalid GLSL shader '%s'\n", programName);
            program = nullptr;
            failed = true;
            return;
        }
        program = made;
    }
    // Clearing the flag lets a stage that failed earlier draw again after a successful reload.
    failed = false;
    // Locations belong to one linked program, so they are looked up again after every load. The
    // index into constantLocations is the constant's slot.
    for (int i = 0; i < MAX_GLSL_CONSTANTS && constantNames[i][0] != '\0'; i++) {
        constantLocations[i] = program->UniformLocation(constantNames[i]);
    }
    for (int i = 0; i < MAX_GLSL_SAMPLERS && samplerNames[i][0] != '\0'; i++) {
        samplerSlots[i] = program->UniformLocation(samplerNames[i]);
    }
}

// The first argument is a slot of this stage, not a GL location. count is the number of array
// elements, so values must hold components * count floats. GL writes to the program in use, so
// this stage's program has to be bound first. A location of -1 is ignored by GL, which covers
// uniforms the linker dropped.
void wzGLSLShaderStage::SetUniform(int constant, int components, const float* values, int count) {
    if (constant < 0 || constant >= MAX_GLSL_CONSTANTS) return;
    const GLint location = constantLocations[constant];
    switch (components) {
        case 1:
            if (qgl.qglUniform1fvARB != nullptr) qgl.qglUniform1fvARB(location, count, values);
            break;
        case 2:
            if (qgl.qglUniform2fvARB != nullptr) qgl.qglUniform2fvARB(location, count, values);
            break;
        case 3:
            if (qgl.qglUniform3fvARB != nullptr) qgl.qglUniform3fvARB(location, count, values);
            break;
        default:
            if (qgl.qglUniform4fvARB != nullptr) qgl.qglUniform4fvARB(location, count, values);
            break;
    }
}

// Kinds 0 to 15 come from the interaction, 19 to 22 from the view's projection, 23 to 25 from the
// current space, 26 from the view origin and 31 to 35 from the kernels. If the source is null
// nothing is uploaded, and the uniform keeps the value the program last received.
void wzGLSLShaderStage::UploadBuiltIn(int slot, int kind, const hxDrawInteraction* din) {
    const hxViewDef* view = backEnd.viewDef;
    if (kind >= KIND_GAUSSIAN_FIRST && kind <= KIND_GAUSSIAN_LAST) {
        if (view == nullptr) return;
        const hxGaussianKernels& k = R_GaussianKernels(view->viewport.x2, view->viewport.y2);
        const float(*data)[4] = kind == 31   ? k.offsets2D
                                : kind == 32 ? k.weights2D
                                : kind == 33 ? k.offsetsH
                                : kind == 34 ? k.offsetsV
                                             : k.weights1D;
        // The whole kernel goes up in one call as 15 four-component elements, 60 floats in a row,
        // through the first slot's location. The other reserved slots are not uploaded.
        SetUniform(slot, 4, &data[0][0], GLSL_KERNEL_ELEMENTS);
        return;
    }
    float v[4] = {0, 0, 0, 0};
    auto put = [&](const hxVec4& x) {
        v[0] = x.x;
        v[1] = x.y;
        v[2] = x.z;
        v[3] = x.w;
    };
    if (kind <= 15) {
        if (din == nullptr) return;
        switch (kind) {
            case 0: put(din->localLightOrigin); break;
            case 1: put(din->localViewOrigin); break;
            case 2: case 3: case 4: put(din->lightProjection[kind - 2]); break;
            case 5: put(din->lightProjection[3]); break;
            case 6: case 7: put(din->bumpMatrix[kind - 6]); break;
            case 8: case 9: put(din->diffuseMatrix[kind - 8]); break;
            case 10: case 11: put(din->specularMatrix[kind - 10]); break;
            // Kinds 12 and 13 are a multiplier and an addend for the vertex colour. In a program
            // that computes c * m + a, a colour of 0.25 becomes 0.25 for mode 1 (m 1, a 0), 0.75
            // for mode 2 (m -1, a 1) and 1 for any other mode (m 0, a 1).
            case 12: {
                const float m = din->vertexColor == 1 ? 1.0f : din->vertexColor == 2 ? -1.0f : 0.0f;
                put(hxVec4(m, m, m, m));
                break;
            }
            case 13: {
                const float a = din->vertexColor == 1 ? 0.0f : 1.0f;
                put(hxVec4(a, a, a, a));
                break;
            }
            case 14: put(din->diffuseColor); break;
            default: put(din->specularColor); break;
        }
    } else if (kind >= 19 && kind <= 22) {
        if (view == nullptr) return;
        const int r = kind - 19;
        // The matrix is stored by columns, so a row is gathered with a stride of 4: kind 20 is row
        // 1, elements 1, 5, 9 and 13.
        for (int c = 0; c < 4; c++) v[c] = view->projectionMatrix[c * 4 + r];
    } else if (kind >= 23 && kind <= 25) {
        const hxViewEntity* space = backEnd.currentSpace;
        if (space == nullptr) return;
        const int r = kind - 23;
        // Same layout, but just the first three rows can be asked for: kind 25 takes elements 2,
        // 6, 10 and 14.
        for (int c = 0; c < 4; c++) v[c] = space->modelMatrix[c * 4 + r];
    } else if (kind == 26) {
        if (view == nullptr) return;
        put(hxVec4(view->renderView.viewOrigin.x, view->renderView.viewOrigin.y, view->renderView.viewOrigin.z, 1.0f));
    } else if (kind >= 27 && kind <= 30) {
        return;   // nothing is uploaded for these
    }
    // Kinds 16-18, the colour-matrix rows, are zero until something sets them.
    SetUniform(slot, 4, v, 1);
}

// Expects the program to be bound already, since each upload goes to the program in use.
void wzGLSLShaderStage::UpdateConstants(const float* registers, const hxDrawInteraction* din) {
    for (int i = 0; i < MAX_GLSL_CONSTANTS && constantNames[i][0] != '\0'; i++) {
        // Slots a kernel reserved hold no register.
        if (constantRegisters[i][0] == -1 && constantNames[i][0] == 'x' && constantNames[i][1] == '\0') continue;
        // Kind 0 is also stored as -1, the same value a reserved slot holds. The filler name
        // tested above is what tells the two apart.
        if (constantRegisters[i][0] < 0) {
            UploadBuiltIn(i, -1 - constantRegisters[i][0], din);
            continue;
        }
        float values[4] = {};
        const int n = constantComponents[i] < 1 ? 1 : constantComponents[i] > 4 ? 4 : constantComponents[i];
        for (int c = 0; c < n; c++) {
            const int reg = constantRegisters[i][c];
            // A component without a register, or a call without a register array, uploads 0.
            // Registers {5, -1} with two components give (registers[5], 0).
            values[c] = registers != nullptr && reg >= 0 ? registers[reg] : 0.0f;
        }
        SetUniform(i, n, values, 1);
    }
}

void wzGLSLShaderStage::Bind(const float* registers, const hxDrawInteraction* din) {
    // A failed stage stays undrawn until the programs are reloaded, even though its broken
    // program stays registered under its name.
    if (failed) return;
    // ForgetShader drops the program without marking a failure, so the next bind resolves it again
    // here.
    if (program == nullptr) {
        LoadShader();
        if (failed || program == nullptr) return;
    }
    // The program has to be in use before the constants are sent, because GL uniform calls carry
    // no program argument.
    program->Bind();
    UpdateConstants(registers, din);
    for (int i = 0; i < MAX_GLSL_SAMPLERS && samplerNames[i][0] != '\0'; i++) {
        hxImage* image = samplerImages[i];
        if (image == nullptr && din != nullptr) {
            // Special samplers: the interaction's falloff and light images.
            if (samplerSlots[i] == -1) image = din->lightFalloffImage;
            else if (samplerSlots[i] == -2) image = din->lightImage;
        }
        // The sampler's index doubles as its texture unit, so a stage occupies units from 0 up to
        // at most 7.
        if (image != nullptr) program->BindSampler(samplerSlots[i], i, image);
    }
}

void wzGLSLShaderStage::Unbind() {
    if (program == nullptr) return;
    for (int i = 0; i < MAX_GLSL_SAMPLERS && samplerNames[i][0] != '\0'; i++) {
        if (samplerImages[i] != nullptr) program->UnbindSampler(samplerSlots[i], i, samplerImages[i]);
    }
    // Leaves unit 0 selected for the code that draws next, whichever unit the samplers ended on.
    GL_SelectTexture(0);
    program->Unbind();
}

// Returns the slot in this stage, not a GL location; the match is case-sensitive. The -1 for an
// unknown name can go straight into SetUniform or SetConstantValues, as both ignore an index out
// of range.
int wzGLSLShaderStage::UniformIndexOf(const char* name) const {
    for (int i = 0; i < MAX_GLSL_CONSTANTS && constantNames[i][0] != '\0'; i++) {
        if (std::strcmp(constantNames[i], name) == 0) return i;
    }
    return -1;
}

// Changes the material's register array, not GL; the values reach the program at the next
// UpdateConstants with that array. Any other constant that reads the same register changes too.
// Built-in and unset components are negative and skipped, and values past the fourth are ignored.
void wzGLSLShaderStage::SetConstantValues(int index, float* registers, const float* values, int count) const {
    if (index < 0 || index >= MAX_GLSL_CONSTANTS || registers == nullptr) return;
    for (int i = 0; i < count && i < 4; i++) {
        const int reg = constantRegisters[index][i];
        if (reg >= 0) registers[reg] = values[i];
    }
}

// Matches without regard to case, unlike UniformIndexOf, and an unknown name does nothing. The
// stage stores the bare pointer and never frees it, so the image must outlive its use here.
void wzGLSLShaderStage::SetSamplerImage(const char* name, hxImage* image) {
    for (int i = 0; i < MAX_GLSL_SAMPLERS && samplerNames[i][0] != '\0'; i++) {
        if (hxStr::CompareNoCase(samplerNames[i], name) == 0) {
            samplerImages[i] = image;
            return;
        }
    }
}

void R_ForEachMaterialGLSLStage(void (*function)(wzNewShaderStage& stage)) {
    // Before the declaration types are registered there are no materials to walk.
    if (declManager == nullptr || declManager->GetNumDeclTypes() <= DECL_MATERIAL) return;
    const int count = declManager->GetNumDecls(DECL_MATERIAL);
    for (int i = 0; i < count; i++) {
        // The cast gives null both for a missing declaration and for one of another type, and
        // either is passed over.
        const auto* material = dynamic_cast<const hxMaterial*>(declManager->DeclByIndex(DECL_MATERIAL, i, false));
        if (material == nullptr) continue;
        for (int s = 0; s < material->GetNumStages(); s++) {
            if (wzNewShaderStage* stage = material->GetStage(s)->newShaderStage; stage != nullptr) function(*stage);
        }
    }
}

void R_LoadAllShaderPrograms() {
    R_ForEachMaterialGLSLStage([](wzNewShaderStage& stage) { stage.LoadShader(); });
}

// The registry must be emptied first. LoadShader takes a program that is listed and loaded as it
// stands, so without the free no source would be read again.
void R_ReloadShaders() {
    R_FreeAllShaderPrograms();
    R_LoadAllShaderPrograms();
}
