// hxRenderSystem: the render service of the engine and the game module. Both deliverables compile
// this one declaration, so the order of the 57 slots is part of the contract with the module.
#pragma once

#include "baselib/math/Vector.h"

#include <cstdint>

class hxMaterial;
class hxRenderModel;
class hxRenderWorld;
class hxStr;
class hxPlane;
class hxJointMat;
class hxDrawVert;
struct hxFontInfoEx;
struct hxMemInfo;
struct hxRenderViewParms;
struct hxRenderLightParms;

class hxRenderSystem {
public:
    virtual ~hxRenderSystem() = default;                                                    // 1
    virtual void EmptyHook() = 0;                                                           // 2
    virtual void Init() = 0;                                                                // 3
    virtual void Shutdown() = 0;                                                            // 4
    virtual void StartOpenGL() = 0;                                                         // 5
    virtual void StopOpenGL() = 0;                                                          // 6
    virtual bool IsGLStarted() const = 0;                                                   // 7
    virtual void BuildVideoModeChoices(hxStr& names43, hxStr& values43, hxStr& names169, hxStr& values169,
                                       hxStr& names1610, hxStr& values1610) = 0;            // 8
    virtual bool FullScreenFlag() const = 0;                                                // 9
    virtual int ScreenWidth() const = 0;                                                    // 10
    virtual int ScreenHeight() const = 0;                                                   // 11
    virtual hxRenderWorld* CreateRenderWorld() = 0;                                         // 12
    virtual void DestroyRenderWorld(hxRenderWorld* world) = 0;                              // 13
    virtual void ForgetModelInAllWorlds(hxRenderModel* model) = 0;                          // 14
    virtual void StartLevelLoad() = 0;                                                      // 15
    virtual void FinishLevelLoad() = 0;                                                     // 16
    virtual bool ExportWorldsAsMD5W(const char* arg) = 0;                                   // 17
    // Poses an MD5W model's meshes by the joints (one per model joint) into output, an array
    // of hxDrawVert with room for every mesh's drawn vertices; other models write nothing.
    virtual void TransformMD5WMesh(const hxRenderModel* model, const hxJointMat* joints, int numJoints,
                                   void* output) = 0;                                       // 18
    // Texture-usage tracking over a cinematic: mode 0 starts it (frame rate, camera name), mode
    // 1 marks a view built (frame number, no name), mode 2 stops it (frame rate, no name).
    virtual void TrackTextureUsage(int mode, int number, const char* name) = 0;             // 19
    virtual bool LoadFont(const char* name, hxFontInfoEx& font) = 0;                        // 20
    virtual void SetDrawColorVec(const hxVec4& colour) = 0;                                 // 21
    virtual void SetDrawColor(float r, float g, float b, float a) = 0;                      // 22
    virtual void DrawTexturedPolygon(const hxDrawVert* verts, const int* indexes, int numVerts, int numIndexes,
                                     const hxMaterial* material) = 0;                       // 23
    // 2D drawing in the 640 x 480 virtual screen.
    virtual void DrawImageRect(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                               const hxMaterial* material) = 0;                             // 24
    virtual void DrawImageRectAlt(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                  const hxMaterial* material) = 0;                          // 25
    virtual void DrawImageTriangle(const hxVec2& p1, const hxVec2& p2, const hxVec2& p3, const hxVec2& st1,
                                   const hxVec2& st2, const hxVec2& st3, const hxMaterial* material) = 0;  // 26
    // Device x, y and depth 0-1 of the point in the frame's view; false (out untouched) when it is
    // behind the eye or there is no view.
    virtual bool WorldPointToScreen(const hxVec3& point, hxVec3& out) = 0;                  // 27
    virtual void GetRenderSize(int& width, int& height) = 0;                                // 28
    virtual void ReportMemoryUse(hxMemInfo& info) = 0;                                      // 29
    virtual void DrawCharTiny(int x, int y, int ch, const hxMaterial* material) = 0;        // 30
    virtual void DrawTextTiny(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                              const hxMaterial* material) = 0;                              // 31
    virtual void DrawCharSmall(int x, int y, int ch, const hxMaterial* material) = 0;       // 32
    virtual void DrawTextSmall(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                               const hxMaterial* material) = 0;                             // 33
    virtual void DrawCharLarge(int x, int y, int ch, const hxMaterial* material) = 0;       // 34
    virtual void DrawTextLarge(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                               const hxMaterial* material) = 0;                             // 35
    virtual void WriteGuiModelToDemo() = 0;                                                 // 36
    virtual void DrawDemoGuiModel() = 0;                                                    // 37
    virtual void StartFrameWithView(const hxRenderViewParms* view, int windowWidth, int windowHeight) = 0;  // 38
    virtual void StartFrame(int windowWidth, int windowHeight) = 0;                         // 39
    virtual void ComputeLightProjection(const hxRenderLightParms& light, hxPlane* lightProject) = 0;  // 40
    virtual void BuildPlanarShadowMatrix(const hxVec3& lightOrigin, const hxPlane& plane, float out[16]) = 0;  // 41
    virtual void SwapFrameData() = 0;                                                       // 42
    virtual void SetPostProcessEffect(int effect, bool enabled) = 0;                        // 43
    virtual void SetPostProcessParm(int effect, int parameter, float value) = 0;            // 44
    virtual void ClearPostProcessEffects() = 0;                                             // 45
    virtual void FinishFrame(int* frontEndMsec, int* backEndMsec, int* out3, int* out4) = 0;  // 46
    virtual void CaptureScreenshotBlended(int width, int height, int blends, uint8_t* buffer) = 0;  // 47
    virtual void CaptureScreenshotToTGA(const char* fileName, int width, int height, int blends) = 0;  // 48
    virtual void CropRenderSize(int width, int height, bool makePowerOfTwo, bool forceDimensions) = 0;  // 49
    virtual void CopyRenderToImage(const char* imageName) = 0;                              // 50
    virtual void ReadRenderToBuffer(uint8_t* rgba) = 0;                                     // 51
    virtual void WriteRenderToFile(const char* fileName, bool flag) = 0;                    // 52
    virtual void UnCrop() = 0;                                                              // 53
    // The answer is usesFixedPath: the chosen draw path is one of the older fixed ones.
    virtual bool QueryBackEndFlags(bool& usesFixedPath, bool& isNVPath) = 0;                // 54
    virtual bool ReplaceImageData(const char* imageName, const uint8_t* pixels, int width, int height) = 0;  // 55
    virtual void PlotDebugGraphValue(float value, float minimum, float maximum, const hxVec4& colour) = 0;  // 56
    virtual void DrawDebugGraphImage() = 0;                                                 // 57
};

// The engine's render system; always set.
extern hxRenderSystem* renderSystem;

// Render threading around map loads, screenshots, reloads and the shutdown: the suspend answers
// the r_useSMP value to restore, which the common frame puts back through the restore.
int R_SuspendSMP();
void R_SetSavedSMPState(int state);
void R_RestoreSavedSMPState();
// The render demo the session records into (null when none): crops, captures, GUI models and
// frame ends are written to it.
class hxDemoFile;
void R_SetRenderDemoFile(hxDemoFile* demo);
