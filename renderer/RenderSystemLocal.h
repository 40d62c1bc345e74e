// hxRenderSystemLocal: the one render system object, its frame-data blocks with their command
// chains, and the module functions that build, hand over and synchronise command lists.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/Font.h"
#include "renderer/backend/GuiModel.h"
#include "renderer/world/RenderMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int MAX_RENDER_CROPS = 8;

class hxDemoFile;
class hxMaterial;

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
    void TransformMD5WMesh(const hxRenderModel* model, const hxJointMat* joints, int numJoints, void* output) override;
    void TrackTextureUsage(int mode, int number, const char* name) override;
    bool LoadFont(const char* name, hxFontInfoEx& font) override;
    void SetDrawColorVec(const hxVec4& colour) override { SetDrawColor(colour.x, colour.y, colour.z, colour.w); }
    void SetDrawColor(float r, float g, float b, float a) override;
    void DrawTexturedPolygon(const hxDrawVert* verts, const int* indexes, int numVerts, int numIndexes,
                             const hxMaterial* material) override;
    void DrawImageRect(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                       const hxMaterial* material) override;
    void DrawImageRectAlt(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                          const hxMaterial* material) override;
    void DrawImageTriangle(const hxVec2& p1, const hxVec2& p2, const hxVec2& p3, const hxVec2& st1, const hxVec2& st2,
                           const hxVec2& st3, const hxMaterial* material) override;
    bool WorldPointToScreen(const hxVec3& point, hxVec3& out) override;
    const hxRenderViewParms* ProjectionView() const;
    // The game's view once it has stored one (a stored view has its fields of view), else null.
    const hxRenderViewParms* StoredRenderView() const {
        return primaryRenderView.fovX > 0.0f && primaryRenderView.fovY > 0.0f ? &primaryRenderView : nullptr;
    }
    void GetRenderSize(int& width, int& height) override;
    void ReportMemoryUse(hxMemInfo& info) override;
    void DrawCharTiny(int x, int y, int ch, const hxMaterial* material) override;
    void DrawTextTiny(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                      const hxMaterial* material) override;
    void DrawCharSmall(int x, int y, int ch, const hxMaterial* material) override;
    void DrawTextSmall(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                       const hxMaterial* material) override;
    void DrawCharLarge(int x, int y, int ch, const hxMaterial* material) override;
    void DrawTextLarge(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                       const hxMaterial* material) override;
    void WriteGuiModelToDemo() override;
    void DrawDemoGuiModel() override;
    void StartFrameWithView(const hxRenderViewParms* view, int windowWidth, int windowHeight) override;
    void StartFrame(int windowWidth, int windowHeight) override;
    // The six world-space planes that bound the light, as its derived data would hold them.
    void ComputeLightProjection(const hxRenderLightParms& light, hxPlane* lightProject) override;
    void BuildPlanarShadowMatrix(const hxVec3& origin, const hxPlane& plane, float* out) override;
    void SwapFrameData() override;
    void SetPostProcessEffect(int effect, bool enabled) override;
    void SetPostProcessParm(int effect, int parameter, float value) override;
    void ClearPostProcessEffects() override;
    void FinishFrame(int* frontEndMsec, int* backEndMsec, int* out3, int* out4) override;
    void CaptureScreenshotBlended(int width, int height, int blends, uint8_t* buffer) override;
    void CaptureScreenshotToTGA(const char* fileName, int width, int height, int blends) override;
    void CropRenderSize(int width, int height, bool makePowerOfTwo, bool forceDimensions) override;
    void CopyRenderToImage(const char* imageName) override;
    void ReadRenderToBuffer(uint8_t* rgba) override;
    void WriteRenderToFile(const char* fileName, bool flag) override;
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
    float frameSeconds = 0.0f;   // since the frame before
    int smpFrame = 0;
    int forcedWidth = 0;
    int forcedHeight = 0;
    int backEndRenderer = 5;
    bool backEndRendererHasVertexPrograms = false;
    float backEndRendererMaxLight = 1.0f;
    hxVec4 ambientLightVector{0.0f, 0.0f, 0.0f, 0.0f};
    hxList<hxRenderWorld*> worlds;
    hxRenderWorld* primaryWorld = nullptr;
    const hxRenderViewParms* currentView = nullptr;   // &frameView once a frame started with a view
    hxRenderViewParms frameView;
    hxRenderViewParms primaryRenderView;   // the game's own copy of its view, by StoreRenderView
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
    // A copy of the draw command (type, link, view) of the last view marked to keep it; its view
    // lives in frame memory, so it holds until that block is reused.
    hxDrawViewCommand keptViewCommand{};

    // 2D drawing, captures and screenshots.
    hxGuiModel guiModel;
    hxGuiModel demoGuiModel;
    hxGuiModel overlayGuiModel;   // the budget overlay, drawn over everything each frame
    hxFrontEndCounters pc;
    // r_showSafeArea: four bars over the screen's edges, into guiModel.
    void DrawSafeArea();
    const hxMaterial* defaultMaterial = nullptr;
    const hxMaterial* debugGraphMaterial = nullptr;   // draws the debug graph's image
    hxViewDef* viewDef = nullptr;            // the view the front end builds now
    hxDemoFile* writeDemo = nullptr;         // the render demo being recorded, set by the session
    int viewportOffset[2] = {0, 0};          // a screenshot tile's offset, both 0 or below
    int tiledViewport[2] = {0, 0};           // a tiled screenshot's size; 0 when none
    bool takingScreenshot = false;
    // Captures and tiles run through these, so a test can capture without the session.
    void (*redrawScreen)() = nullptr;
};

// The pixel rectangle of a view's 640 x 480 rectangle in the current render crop.
void R_RenderViewToViewport(const hxRenderViewParms& view, hxPixelRect& out);
// The largest power of two not above v (v >= 1), at most 2^20.
int R_RoundDownToPowerOfTwo(int v);
void R_ReadTiledPixels(int width, int height, uint8_t* rgb, const hxRenderViewParms* view);
// r_useScissor, off while a tiled read draws (its tiles move the viewport under the rectangles).
bool R_UseScissor();
void R_ScreenshotFilename(int& lastNumber, const char* base, const char* extension, hxStr& name);
// Writes bottom-up RGB rows as a JPEG file (quality 95) under the base path; false when refused.
bool R_WriteJPEGFile(const char* fileName, const uint8_t* rgb, int width, int height, const char* basePath);
void R_RegisterScreenshotCommands();
void R_SampleCubeMap(const hxVec3& direction, int size, uint8_t* const faces[6], uint8_t result[4]);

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
// Hands a view to the back end; the front end's debug-tool look-ups for it are made here.
void R_AddDrawViewCmd(hxViewDef* view, bool pending);
void R_AddBufferCommand(hxVertexCacheBlock* block, void* destination, const void* data, int size, const void* source,
                        int32_t commandId, int flags);
void R_IssueRenderCommands();
void R_SyncRenderThread();
// What a texture upload does first: waits for a back end that runs on a thread of its own, unless
// the caller is that thread. On one thread the back end is never under way meanwhile, and a sync
// from inside its command list would run the list again.
void R_SyncRenderThreadForUpload();
void R_WaitForBackEnd();
void R_InitSMP();
// Stops the back-end thread, if one runs.
void R_ShutdownSMP();
void R_InitMaterials();
void R_RegisterRenderCommands();
void R_CheckCvars();
void R_PerformanceCounters();
// The front end's counts of the frame R_PerformanceCounters last finished.
const hxFrontEndCounters& R_LastFrameCounters();
// Writes "maps/MaterialSurfaceArea.txt": each material that completed model surfaces, with their
// summed area and count, largest first.
void R_ReportSurfaceAreas(const std::vector<const hxMaterial*>& materials);
// The frame's triangles as the budget overlay counts them: drawn and shadow indexes by three.
int R_FrameTriangles();
// Bars and texts for the budgets the last frame exceeded, into overlayGuiModel, while com_Limits
// is set; at 2 the report goes to the clipboard once.
void R_DrawBudgetOverlay();
