// A GLSL material stage's bind with its 96 constants uploaded and its unbind, next to the same
// program use and 96 raw uniform calls written out by hand (aim at most 1.2x). Runs on SDL's
// offscreen driver on Mesa.
#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManagerLocal.h"
#include "renderer/image/Material.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLSLStage.h"
#include "sys/QGL.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int CONSTANTS = 96;

// Shared by both benchmarks. Index i means the same constant throughout: its location is
// locations[i] and its four floats start at values[i * 4].
struct hxStageScene {
    const hxMaterial* material = nullptr;
    wzGLSLShaderStage* stage = nullptr;
    std::vector<float> registers;
    std::vector<GLint> locations;
    std::vector<float> values;   // the raw calls' values, four per constant
    GLhandleARB program = 0;
    bool ready = false;
};

// A program reading every constant, so none is optimised away.
void PutProgram() {
    std::string fp;
    for (int i = 0; i < CONSTANTS; i++) fp += "uniform vec4 c" + std::to_string(i) + ";\n";
    fp += "void main() {\nvec4 sum = vec4(0.0);\n";
    for (int i = 0; i < CONSTANTS; i++) fp += "sum += c" + std::to_string(i) + ";\n";
    fp += "gl_FragColor = sum;\n}\n";
    TestFileSystem().Put("glprogs/bench96.vp", "void main() { gl_Position = ftransform(); }\n");
    TestFileSystem().Put("glprogs/bench96.fp", fp);
}

// Once it has succeeded, later calls return at once. Every failure exit comes before the loop that
// fills locations and values, so a retry never finds them partly filled. Each exit after
// hxRealCVars::Start() must call Stop().
bool StartScene(hxStageScene& s) {
    if (s.ready) return true;
    // The final 0 keeps a value already in the environment, so a caller can choose another driver.
    // These must be set before R_InitOpenGL().
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    hxRealCVars::Start();
    hxRealCVars::Set("r_fullscreen", "0");
    hxRealCVars::Set("r_mode", "3");
    fileSystem = &TestFileSystem();
    hxLib::fileService = &TestFileSystem();
    PutProgram();
    // Another benchmark may have opened the context already. The server benches leave the
    // process dedicated, and a dedicated start-up leaves GLSL off.
    if (!glConfig.isInitialized) {
        // Copied into a string before the Set below, so the earlier value can be put back after
        // start-up without relying on the pointer still being good.
        const char* was = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString("net_serverDedicated") : "";
        const std::string dedicated = was != nullptr ? was : "";
        hxRealCVars::Set("net_serverDedicated", "0");
        R_InitOpenGL();
        hxRealCVars::Set("net_serverDedicated", dedicated.c_str());
    }
    if (!glConfig.isInitialized || !glConfig.GLSLAvailable) {
        hxRealCVars::Stop();
        return false;
    }
    declManager = &declManagerLocal;
    if (declManagerLocal.GetNumDeclTypes() == 0) declManagerLocal.Init();
    std::string text = "bench/glsl\n{\n{\nglslProgram bench96.\n";
    for (int i = 0; i < CONSTANTS; i++) {
        // The fourth component differs per constant: c0 gets 2 and c95 gets 97. The raw values
        // pushed further down must follow the same formula, or the two benchmarks upload different
        // data.
        text += "shaderParm c" + std::to_string(i) + " parm0, parm1, parm2, " + std::to_string(i + 2) + "\n";
    }
    text += "}\n}\n";
    hxDecl* decl = declManagerLocal.AllocateDecl(DECL_MATERIAL);
    decl->Parse(text.c_str(), static_cast<int>(text.size()), false);
    s.material = static_cast<const hxMaterial*>(decl);
    if (s.material->GetNumStages() != 1) {
        hxRealCVars::Stop();
        return false;
    }
    // Gives null when the stage has no shader stage or one of another class; the check below must
    // come before LoadShader().
    s.stage = dynamic_cast<wzGLSLShaderStage*>(s.material->GetStage(0)->newShaderStage);
    s.registers.assign(static_cast<size_t>(s.material->GetNumRegisters()), 0.0f);
    // The parms not listed are zero; the material reads just the first three.
    const float parms[MAX_ENTITY_PARMS] = {0.25f, 0.5f, 0.75f};
    s.material->EvaluateRegisters(s.registers.data(), parms, nullptr, 0, nullptr);
    if (s.stage == nullptr) {
        hxRealCVars::Stop();
        return false;
    }
    s.stage->LoadShader();
    const auto* glsl = dynamic_cast<const wzGLSLShader*>(s.stage->Program());
    if (!s.stage->IsValid() || glsl == nullptr) {
        hxRealCVars::Stop();
        return false;
    }
    // The raw calls use the stage's own program object, so both sides set the same uniforms.
    s.program = static_cast<GLhandleARB>(glsl->program);
    for (int i = 0; i < CONSTANTS; i++) {
        const std::string name = "c" + std::to_string(i);
        s.locations.push_back(qgl.qglGetUniformLocationARB(s.program, name.c_str()));
        // For c3 this appends 0.25, 0.5, 0.75, 5 at values[12] to values[15].
        for (float v : {0.25f, 0.5f, 0.75f, static_cast<float>(i + 2)}) s.values.push_back(v);
    }
    hxRealCVars::Stop();
    s.ready = true;
    return true;
}

// Whichever benchmark runs first builds it, outside its timed loop.
hxStageScene scene;

void BM_GLSLStageBind(benchmark::State& state) {
    if (!StartScene(scene)) {
        state.SkipWithError("no GLSL on this context");
        return;
    }
    for (auto _ : state) {
        scene.stage->Bind(scene.registers.data(), nullptr);
        scene.stage->Unbind();
    }
    // Waits for queued GL work after timing has ended, so it is not charged here or left for the
    // next benchmark.
    qgl.qglFinish();
    state.SetItemsProcessed(state.iterations() * CONSTANTS);
}
BENCHMARK(BM_GLSLStageBind)->MinTime(1.0);

// The peer: the program made current, each constant uploaded from its values, the program off.
void BM_RawUniformCalls(benchmark::State& state) {
    if (!StartScene(scene)) {
        state.SkipWithError("no GLSL on this context");
        return;
    }
    for (auto _ : state) {
        qgl.qglUseProgramObjectARB(scene.program);
        for (int i = 0; i < CONSTANTS; i++) {
            qgl.qglUniform4fvARB(scene.locations[static_cast<size_t>(i)], 1, &scene.values[static_cast<size_t>(i) * 4]);
        }
        // This and the release below run once per iteration, so their cost is spread over 96
        // items.
        qgl.qglActiveTextureARB(GL_TEXTURE0_ARB);
        qgl.qglUseProgramObjectARB(0);
    }
    qgl.qglFinish();
    // Counted per constant, as in BM_GLSLStageBind, so the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * CONSTANTS);
}
BENCHMARK(BM_RawUniformCalls)->MinTime(1.0);

}  // namespace
