// hxRenderSystemLocal: the one render system object, its frame-data blocks with their command
// chains, and the module functions that build, hand over and synchronise command lists.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/RenderMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int MAX_RENDER_CROPS = 8;

struct hxRenderCrop {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};


class hxRenderSystemLocal final : public hxRenderSystem {
public:
    hxRenderSystemLocal();
    ~hxRenderSystemLocal() override;

    void EmptyHook() override {}
    void Init() override;
    void Shutdown() override;
    void StartOpenGL() override;
    void StopOpenGL() override;
    bool IsGLStarted() const override;
    void BuildVideoModeChoices(hxStr& names43, hxStr& values43, hxStr& names169, hxStr& values169, hxStr& names1610,
                               hxStr& values1610) override;
    bool FullScreenFlag() const override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    hxRenderWorld* CreateRenderWorld() override;
    void DestroyRenderWorld(hxRenderWorld* world) override;
    void ForgetModelInAllWorlds(hxRenderModel* model) override;
    void StartLevelLoad() override;
    void FinishLevelLoad() override;
    bool ExportWorldsAsMD5W(const char* arg) override;
    void TransformMD5WMesh(const hxRenderModel*, const hxJointMat*, int, void*) override {}
    void TrackTextureUsage(int mode, int number, const char* name) override;
    bool LoadFont(const char*, hxFontInfoEx&) override { return false; }
    void SetDrawColorVec(const hxVec4& colour) override { SetDrawColor(colour.x, colour.y, colour.z, colour.w); }
    void SetDrawColor(float r, float g, float b, float a) override;
    void DrawTexturedPolygon(const hxDrawVert*, const int*, int, int, const hxMaterial*) override {}
    void DrawImageRect(float, float, float, float, float, float, float, float, const hxMaterial*) override {}
    void DrawImageRectAlt(float, float, float, float, float, float, float, float, const hxMaterial*) override {}
    void DrawImageTriangle(const hxVec2&, const hxVec2&, const hxVec2&, const hxVec2&, const hxVec2&, const hxVec2&,
                           const hxMaterial*) override {}
    void WorldPointToScreen(const hxVec3& point, hxVec3& out) override;
    void GetRenderSize(int& width, int& height) override;
    void ReportMemoryUse(hxMemInfo& info) override;
    void DrawCharTiny(int, int, int, const hxMaterial*) override {}
    void DrawTextTiny(int, int, const char*, const hxVec4&, bool, const hxMaterial*) override {}
    void DrawCharSmall(int, int, int, const hxMaterial*) override {}
    void DrawTextSmall(int, int, const char*, const hxVec4&, bool, const hxMaterial*) override {}
    void DrawCharLarge(int, int, int, const hxMaterial*) override {}
    void DrawTextLarge(int, int, const char*, const hxVec4&, bool, const hxMaterial*) override {}
    void WriteGuiModelToDemo() override {}
    void DrawDemoGuiModel() override {}
    void StartFrameWithView(const hxRenderViewParms* view, int windowWidth, int windowHeight) override;
    void StartFrame(int windowWidth, int windowHeight) override;
    void ComputeLightProjection(const hxRenderLightParms&, hxPlane*) override {}
    void BuildPlanarShadowMatrix(const hxVec3&, const hxPlane&, float*) override {}
    void SwapFrameData() override;
    void SetPostProcessEffect(int effect, bool enabled) override;
    void SetPostProcessParm(int, int, float) override {}
    void ClearPostProcessEffects() override { effectBits = 0; }
    void FinishFrame(int* frontEndMsec, int* backEndMsec, int* out3, int* out4) override;
    void CaptureScreenshotBlended(int, int, int, uint8_t*) override {}
    void CaptureScreenshotToTGA(const char*, int, int, int) override {}
    void CropRenderSize(int width, int height, bool makePowerOfTwo, bool forceDimensions) override;
    void CopyRenderToImage(const char*) override {}
    void ReadRenderToBuffer(uint8_t*) override {}
    void WriteRenderToFile(const char*, bool) override {}
    void UnCrop() override;
    bool QueryBackEndFlags(bool& usesFixedPath, bool& isNVPath) override;
    bool ReplaceImageData(const char* imageName, const uint8_t* pixels, int width, int height) override;
    void PlotDebugGraphValue(float value, float minimum, float maximum, const hxVec4& colour) override;
    void DrawDebugGraphImage() override;

    void Clear();
    void SetbackEndRenderer();
    // The forced ambient light of the primary world, kept in step with r_forceAmbient.
    void UpdateForcedAmbientLight();

    int frameCount = 0;
    float frameShaderTime = 0.0f;
    int smpFrame = 0;
    int forcedWidth = 0;
    int forcedHeight = 0;
    int backEndRenderer = 5;
    bool backEndRendererHasVertexPrograms = false;
    float backEndRendererMaxLight = 1.0f;
    hxVec4 ambientLightVector{0.0f, 0.0f, 0.0f, 0.0f};
    hxList<hxRenderWorld*> worlds;
    hxRenderWorld* primaryWorld = nullptr;
    const hxRenderViewParms* currentView = nullptr;
    int frontEndMsec = 0;
    hxRenderCrop renderCrops[MAX_RENDER_CROPS];
    int currentRenderCrop = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int forcedAmbientHandle = -1;
    hxRenderLightParms forcedAmbientLight;
    float statScale[3] = {};
    uint32_t effectBits = 0;
    // The debug graph: 64 rows of 256 RGBA pixels, newest at the right.
    static constexpr int GRAPH_WIDTH = 256;
    static constexpr int GRAPH_HEIGHT = 64;
    uint8_t debugGraph[GRAPH_HEIGHT][GRAPH_WIDTH][4] = {};
    hxStr text;
    bool initialized = false;
    // Start-up asks for the path choice whether or not r_renderer changed.
    bool rendererChoicePending = true;
    // The view a draw-view command marked as the one to keep.
    hxDrawViewCommand keptViewCommand{};
};

extern hxRenderSystemLocal tr;

// Module state of the render system.
extern bool smpAvailable;
extern int smpState;
extern int savedSMP;
extern std::atomic<int> backEndStalls;
extern std::atomic<int> backEndIdles;

hxFrameData& R_CurrentFrameData();
// Command nodes of a record type, appended to the command list or to the pending list.
void* R_GetCommandBuffer(size_t bytes);
void* R_GetPendingCommandBuffer(size_t bytes);
template <typename T>
T* R_GetCommand(int32_t commandId) {
    auto* cmd = static_cast<T*>(R_GetCommandBuffer(sizeof(T)));
    cmd->header.commandId = commandId;
    return cmd;
}
void R_FlushPendingCommands();
void R_ClearCommandChain();
void R_AddDrawViewCmd(const hxViewDef* view, bool pending, bool keep);
void R_AddBufferCommand(hxVertexCacheBlock* block, void* destination, const void* data, int size, const void* source,
                        int32_t commandId, int flags);
void R_IssueRenderCommands();
void R_SyncRenderThread();
void R_WaitForBackEnd();
void R_InitSMP();
// Stops the back-end thread, if one runs.
void R_ShutdownSMP();
void R_InitMaterials();
void R_RegisterRenderCommands();
void R_CheckCvars();
void R_PerformanceCounters();
