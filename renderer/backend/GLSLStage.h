// GLSL material stages: a stage's program name, named constants from material registers or
// built-in values, and named samplers, parsed from the material and bound when drawn.
#pragma once

#include <cstdint>

class hxImage;
class hxLexer;
class hxMaterial;
class wzShader;
struct hxDrawInteraction;

constexpr int MAX_GLSL_CONSTANTS = 96;
constexpr int MAX_GLSL_SAMPLERS = 8;
constexpr int GLSL_NAME_LENGTH = 32;
constexpr int GLSL_PROGRAM_NAME_LENGTH = 256;
// Built-in constant kinds 31-35, the Gaussian kernels, take this many slots.
constexpr int GLSL_KERNEL_SLOTS = 16;
constexpr int GLSL_KERNEL_ELEMENTS = 15;

class wzNewShaderStage {
public:
    virtual ~wzNewShaderStage() = default;
    virtual void LoadShader() = 0;
    virtual void UpdateConstants(const float* registers, const hxDrawInteraction* din) = 0;
    virtual void Bind(const float* registers, const hxDrawInteraction* din) = 0;
    virtual void Unbind() = 0;
    virtual void ForgetShader() = 0;
    virtual bool ParseProgram(hxLexer& src) = 0;
    virtual bool ParseConstant(hxLexer& src, hxMaterial& material) = 0;
    virtual bool ParseSampler(hxLexer& src, hxMaterial& material, int defaultRepeat) = 0;
    virtual bool IsSupported() const = 0;
    virtual bool IsValid() const = 0;
    virtual void SetUniform(int constant, int components, const float* values, int count) = 0;
    // The image in one of the stage's texture slots, null when the slot holds none.
    virtual hxImage* TextureSlot(int slot) const = 0;
};

class wzGLSLShaderStage final : public wzNewShaderStage {
public:
    wzGLSLShaderStage();
    void LoadShader() override;
    void UpdateConstants(const float* registers, const hxDrawInteraction* din) override;
    void Bind(const float* registers, const hxDrawInteraction* din) override;
    void Unbind() override;
    void ForgetShader() override { program = nullptr; }
    bool ParseProgram(hxLexer& src) override;
    bool ParseConstant(hxLexer& src, hxMaterial& material) override;
    bool ParseSampler(hxLexer& src, hxMaterial& material, int defaultRepeat) override;
    bool IsSupported() const override;
    bool IsValid() const override { return !failed; }
    void SetUniform(int constant, int components, const float* values, int count) override;
    hxImage* TextureSlot(int slot) const override {
        return slot >= 0 && slot < MAX_GLSL_SAMPLERS ? samplerImages[slot] : nullptr;
    }

    int UniformIndexOf(const char* name) const;
    void SetConstantValues(int index, float* registers, const float* values, int count) const;
    void SetSamplerImage(const char* name, hxImage* image);

    const char* ProgramName() const { return programName; }
    const char* ConstantName(int i) const { return constantNames[i]; }
    int ConstantComponents(int i) const { return constantComponents[i]; }
    int ConstantRegister(int i, int component) const { return constantRegisters[i][component]; }
    wzShader* Program() const { return program; }

private:
    void UploadBuiltIn(int slot, int kind, const hxDrawInteraction* din);

    char programName[GLSL_PROGRAM_NAME_LENGTH] = {};
    char constantNames[MAX_GLSL_CONSTANTS][GLSL_NAME_LENGTH] = {};
    int32_t constantRegisters[MAX_GLSL_CONSTANTS][4];
    int32_t constantComponents[MAX_GLSL_CONSTANTS] = {};
    char samplerNames[MAX_GLSL_SAMPLERS][GLSL_NAME_LENGTH] = {};
    hxImage* samplerImages[MAX_GLSL_SAMPLERS] = {};
    int32_t samplerSlots[MAX_GLSL_SAMPLERS];
    wzShader* program = nullptr;
    bool failed = false;
    int32_t constantLocations[MAX_GLSL_CONSTANTS] = {};
};

// The Gaussian kernels the built-in constants 31-35 upload, rebuilt when the view's width
// changes: 2D offsets and weights (13 taps of 15), 1D horizontal and vertical offsets and weights.
struct hxGaussianKernels {
    float offsets2D[GLSL_KERNEL_ELEMENTS][4];
    float weights2D[GLSL_KERNEL_ELEMENTS][4];
    float offsetsH[GLSL_KERNEL_ELEMENTS][4];
    float offsetsV[GLSL_KERNEL_ELEMENTS][4];
    float weights1D[GLSL_KERNEL_ELEMENTS][4];
    float builtForWidth;
    int builds;
};
// The kernels for a viewport whose right and bottom edges are given.
const hxGaussianKernels& R_GaussianKernels(int rightEdge, int bottomEdge);

// Every material declaration's GLSL stages (declarations fetched without parsing).
void R_ForEachMaterialGLSLStage(void (*function)(wzNewShaderStage& stage));
// Each material's GLSL stages resolve their programs, compiling each name once.
void R_LoadAllShaderPrograms();
// "reloadShaders": the programs freed, then resolved again.
void R_ReloadShaders();
