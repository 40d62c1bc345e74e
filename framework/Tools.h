// wzTools: the interface to in-process editing tools, reached through one global pointer, and
// wzToolsStub, the do-nothing object that stands in for it while no tool module is loaded.
#pragma once

#include <cstdint>

class hxDict;
class hxPlane;
class hxVec3;
class hxVec4;
struct hxTriangleSurface;

// The model viewer's marks on a joint, as the skeleton drawing reads them.
enum wzJointFlags : int32_t {
    JOINT_FLAG_SELECTED = 1,
    JOINT_FLAG_HIDDEN = 2,   // not drawn unless also selected
};

// Tool flags the engine tests (bits of one word).
enum wzToolFlags : int32_t {
    TOOL_LEVEL_EDITOR = 2,
    TOOL_GUI_EDITOR = 4,
    TOOL_SCRIPT_DEBUGGER = 8,
    TOOL_MODEL_VIEWER = 8192,
    TOOL_MATERIAL_EDITOR = 65536,
    // Both bits together: an editor that turns game errors into warnings.
    TOOL_EDITOR_MASK = 0x80 | 0x100000,
};

// The order of the virtual operations is the contract with a tool module; operations whose role
// the engine does not use keep their place as Reserved*.
class wzTools {
public:
    virtual ~wzTools() = default;

    virtual int Reserved1() = 0;
    virtual int Reserved2() = 0;
    virtual int Reserved3() = 0;
    // render system: false keeps the frame from drawing
    virtual bool MayDraw() = 0;
    // start the tools named by flags
    virtual void InitTool(int flags, const hxDict* spawnArgs) = 0;
    // follows InitTool with the same flag
    virtual void EndTool(int flags) = 0;
    // the subset of flags whose tools are active
    virtual int IsToolActive(int flags) = 0;
    // each pass of the platform's main loop
    virtual void PlatformFrame() = 0;
    virtual void Shutdown() = 0;
    // text for a tool's own console: what the console shows, and the progress of long
    // declaration and image reloads
    virtual void ProgressText(const char* text) = 0;
    // session notices around a map
    virtual void BeginLevelLoad() = 0;
    virtual void EndLevelLoad() = 0;
    virtual void ReleaseMap() = 0;
    // the common object's ToolsQuery
    virtual void* Query() = 0;
    virtual bool Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6(const void* a, const void* b) = 0;
    virtual void Reserved7(const void* a) = 0;
    // a playback declaration changed
    virtual void PlaybackNotice() = 0;
    // every error text, before it is raised
    virtual void ErrorHook(const char* text) = 0;
    // once per common frame
    virtual void RunFrame() = 0;
    // render back end: the editor's clear colour for the view (four floats), or null for none
    virtual const float* ClearColor(const void* view) = 0;
    virtual bool Reserved9(const void* a) = 0;
    virtual bool Reserved10(const void* a) = 0;
    virtual int Reserved11() = 0;
    virtual bool Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14(const void* a) = 0;
    virtual void Reserved15() = 0;
    // ends the progress display
    virtual void CloseProgress() = 0;
    virtual void Reserved16(const void* a) = 0;
    virtual void Reserved17(const void* a) = 0;
    virtual void Reserved18(const void* a) = 0;
    virtual void Reserved19(const void* a, const void* b, const void* c) = 0;
    virtual void Reserved20(const void* a, const void* b, const void* c) = 0;
    virtual void Reserved21(const void* a, const void* b, const void* c, const void* d) = 0;
    virtual void Reserved22() = 0;
    virtual void Reserved23(const void* a) = 0;
    // the common object's NotifyTools (e.g. interpreter, program, statement)
    virtual void Notify(int kind, const void* a, const void* b) = 0;
    // a shadow volume just built by the world's shadow builder, with its mode (0 dynamic, 1
    // static, 2 offline)
    virtual void ShadowVolumeCreated(int mode, const hxTriangleSurface* volume) = 0;
    // An offline shadow's front caps in one frustum, for the optimiser: the builder's shared
    // vertex and index buffers with their counts (which it may change) and capacities, where this
    // frustum's vertices and front caps start, the projection plane and light origin in model
    // space, and the casting surface. True means the buffers overflowed.
    virtual bool OptimizeShadowCaps(hxVec4* verts, int32_t* numVerts, int32_t maxVerts, int32_t* indexes,
                                    int32_t* numIndexes, int32_t maxIndexes, int32_t firstVert, int32_t frontCapStart,
                                    const hxPlane* projectionPlane, const hxVec3* lightOrigin,
                                    const hxTriangleSurface* surface) = 0;
    // every printed message
    virtual void PrintHook(const char* text) = 0;
    // the sound system's listener area, on each listener update
    virtual void SetListenerArea(int area) = 0;
    virtual int Reserved27() = 0;
    // a GUI script's warning (a "set" without a value), as the developer warning gives it
    virtual void GuiScriptWarning(const char* text) = 0;
    virtual void Reserved29(const void* a) = 0;
    virtual void Reserved30(const void* a) = 0;
    virtual void Reserved31(const void* a) = 0;
    virtual void Reserved32(const void* a) = 0;
    virtual void Reserved33(const void* a) = 0;
    virtual void Reserved34(const void* a) = 0;
    virtual void Reserved35(const void* a) = 0;
    virtual void Reserved36(const void* a) = 0;
    virtual void Reserved37(const void* a) = 0;
    virtual void Reserved38(const void* a) = 0;
    virtual void Reserved39(const void* a) = 0;
    virtual void Reserved40(const void* a) = 0;
    virtual void Reserved41(const void* a) = 0;
    virtual void Reserved42(const void* a) = 0;
    virtual void Reserved43(const void* a) = 0;
    virtual bool Reserved44(const void* a) = 0;
    virtual int Reserved45(const void* a) = 0;
    virtual bool Reserved46(const void* a) = 0;
    // Appended after the positions above, which stay where a tool module expects them: the
    // model viewer's marks on one joint of a render entity (JOINT_FLAG_* bits); none by default.
    virtual int JointFlags(const void* renderEntity, int joint);
};

// Answers every operation as if no tool were open; it has no data.
class wzToolsStub : public wzTools {
public:
    virtual int Reserved1() override;
    virtual int Reserved2() override;
    virtual int Reserved3() override;
    virtual bool MayDraw() override;
    virtual void InitTool(int flags, const hxDict* spawnArgs) override;
    virtual void EndTool(int flags) override;
    virtual int IsToolActive(int flags) override;
    virtual void PlatformFrame() override;
    virtual void Shutdown() override;
    virtual void ProgressText(const char* text) override;
    virtual void BeginLevelLoad() override;
    virtual void EndLevelLoad() override;
    virtual void ReleaseMap() override;
    virtual void* Query() override;
    virtual bool Reserved4() override;
    virtual void Reserved5() override;
    virtual void Reserved6(const void* a, const void* b) override;
    virtual void Reserved7(const void* a) override;
    virtual void PlaybackNotice() override;
    virtual void ErrorHook(const char* text) override;
    virtual void RunFrame() override;
    virtual const float* ClearColor(const void* view) override;
    virtual bool Reserved9(const void* a) override;
    virtual bool Reserved10(const void* a) override;
    virtual int Reserved11() override;
    virtual bool Reserved12() override;
    virtual void Reserved13() override;
    virtual void Reserved14(const void* a) override;
    virtual void Reserved15() override;
    virtual void CloseProgress() override;
    virtual void Reserved16(const void* a) override;
    virtual void Reserved17(const void* a) override;
    virtual void Reserved18(const void* a) override;
    virtual void Reserved19(const void* a, const void* b, const void* c) override;
    virtual void Reserved20(const void* a, const void* b, const void* c) override;
    virtual void Reserved21(const void* a, const void* b, const void* c, const void* d) override;
    virtual void Reserved22() override;
    virtual void Reserved23(const void* a) override;
    virtual void Notify(int kind, const void* a, const void* b) override;
    virtual void ShadowVolumeCreated(int mode, const hxTriangleSurface* volume) override;
    virtual bool OptimizeShadowCaps(hxVec4* verts, int32_t* numVerts, int32_t maxVerts, int32_t* indexes,
                                    int32_t* numIndexes, int32_t maxIndexes, int32_t firstVert, int32_t frontCapStart,
                                    const hxPlane* projectionPlane, const hxVec3* lightOrigin,
                                    const hxTriangleSurface* surface) override;
    virtual void PrintHook(const char* text) override;
    virtual void SetListenerArea(int area) override;
    virtual int Reserved27() override;
    virtual void GuiScriptWarning(const char* text) override;
    virtual void Reserved29(const void* a) override;
    virtual void Reserved30(const void* a) override;
    virtual void Reserved31(const void* a) override;
    virtual void Reserved32(const void* a) override;
    virtual void Reserved33(const void* a) override;
    virtual void Reserved34(const void* a) override;
    virtual void Reserved35(const void* a) override;
    virtual void Reserved36(const void* a) override;
    virtual void Reserved37(const void* a) override;
    virtual void Reserved38(const void* a) override;
    virtual void Reserved39(const void* a) override;
    virtual void Reserved40(const void* a) override;
    virtual void Reserved41(const void* a) override;
    virtual void Reserved42(const void* a) override;
    virtual void Reserved43(const void* a) override;
    virtual bool Reserved44(const void* a) override;
    virtual int Reserved45(const void* a) override;
    virtual bool Reserved46(const void* a) override;
};

// Refers to the stub from program start, and again after a tool module is unloaded.
extern wzTools* editorTools;
wzToolsStub& ToolsStub();

// What the common object forwards to the tools.
void* ToolsQuery();
void ToolsRunFrame();
void ToolsNotify(int kind, const void* a, const void* b);
// The marks the model viewer gives a joint of the entity; 0 unless the model viewer is active.
int ToolsJointFlags(const void* renderEntity, int joint);
// True when the tools report the errors-as-warnings editor (both of its bits) active.
bool ToolsIsEditorActive();
// The full-screen step of opening a tool: a full-screen display is switched to a window and the video
// mode restarted at once. True when it restarted.
bool ToolsLeaveFullscreen();
// Opening a tool: the full-screen step, then the common object's reserved hook; only a loaded
// module clears the held keys and starts the tool, so with the stub only the display changes.
void ToolsOpenEditorTool(int flags, const hxDict* spawnArgs, const void* module);
// Shuts the tools down, unloads a loaded module through unloadModule and forgets its handle; the
// pointer refers to the stub again.
void ToolsUnloadModule(void*& module, void (*unloadModule)(void* module));
