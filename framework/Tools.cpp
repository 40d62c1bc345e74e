// wzToolsStub, the one stub object and the forwarding the common object uses.
#include "framework/Tools.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/KeyInput.h"

namespace {
// The one instance, with static storage: ToolsUnloadModule can point editorTools back at it at any
// time without allocating.
wzToolsStub toolsStub;
}

// Set to the address of a static object, so it is valid before any constructor of a static runs.
// The forwarding functions below rely on it never being null and call through it unchecked.
wzTools* editorTools = &toolsStub;

wzToolsStub& ToolsStub() { return toolsStub; }

int wzToolsStub::Reserved1() { return 0; }
int wzToolsStub::Reserved2() { return 0; }
int wzToolsStub::Reserved3() { return 0; }
// True, because false would keep the render system from drawing the frame.
bool wzToolsStub::MayDraw() { return true; }
void wzToolsStub::InitTool(int, const hxDict*) {}
void wzToolsStub::EndTool(int) {}
// No flag is ever reported active, which makes ToolsJointFlags return 0 and ToolsIsEditorActive
// return false while the stub is in place.
int wzToolsStub::IsToolActive(int) { return 0; }
void wzToolsStub::PlatformFrame() {}
void wzToolsStub::Shutdown() {}
void wzToolsStub::ProgressText(const char*) {}
void wzToolsStub::BeginLevelLoad() {}
void wzToolsStub::EndLevelLoad() {}
void wzToolsStub::ReleaseMap() {}
void* wzToolsStub::Query() { return nullptr; }
bool wzToolsStub::Reserved4() { return false; }
void wzToolsStub::Reserved5() {}
void wzToolsStub::Reserved6(const void*, const void*) {}
void wzToolsStub::Reserved7(const void*) {}
void wzToolsStub::PlaybackNotice() {}
void wzToolsStub::ErrorHook(const char*) {}
void wzToolsStub::RunFrame() {}
const float* wzToolsStub::ClearColor(const void*) { return nullptr; }
bool wzToolsStub::Reserved9(const void*) { return false; }
bool wzToolsStub::Reserved10(const void*) { return false; }
int wzToolsStub::Reserved11() { return 0; }
bool wzToolsStub::Reserved12() { return false; }
void wzToolsStub::Reserved13() {}
void wzToolsStub::Reserved14(const void*) {}
void wzToolsStub::Reserved15() {}
void wzToolsStub::CloseProgress() {}
void wzToolsStub::Reserved16(const void*) {}
void wzToolsStub::Reserved17(const void*) {}
void wzToolsStub::Reserved18(const void*) {}
void wzToolsStub::Reserved19(const void*, const void*, const void*) {}
void wzToolsStub::Reserved20(const void*, const void*, const void*) {}
void wzToolsStub::Reserved21(const void*, const void*, const void*, const void*) {}
void wzToolsStub::Reserved22() {}
void wzToolsStub::Reserved23(const void*) {}
void wzToolsStub::Notify(int, const void*, const void*) {}
void wzToolsStub::ShadowVolumeCreated(int, const hxTriangleSurface*) {}
// False means the buffers did not overflow; the vertices, indexes and both counts stay as the
// caller passed them.
bool wzToolsStub::OptimizeShadowCaps(hxVec4*, int32_t*, int32_t, int32_t*, int32_t*, int32_t, int32_t, int32_t,
                                     const hxPlane*, const hxVec3*, const hxTriangleSurface*) {
    return false;
}
void wzToolsStub::PrintHook(const char*) {}
void wzToolsStub::SetListenerArea(int) {}
int wzToolsStub::Reserved27() { return -1; }
void wzToolsStub::GuiScriptWarning(const char*) {}
void wzToolsStub::Reserved29(const void*) {}
void wzToolsStub::Reserved30(const void*) {}
void wzToolsStub::Reserved31(const void*) {}
void wzToolsStub::Reserved32(const void*) {}
void wzToolsStub::Reserved33(const void*) {}
void wzToolsStub::Reserved34(const void*) {}
void wzToolsStub::Reserved35(const void*) {}
void wzToolsStub::Reserved36(const void*) {}
void wzToolsStub::Reserved37(const void*) {}
void wzToolsStub::Reserved38(const void*) {}
void wzToolsStub::Reserved39(const void*) {}
void wzToolsStub::Reserved40(const void*) {}
void wzToolsStub::Reserved41(const void*) {}
void wzToolsStub::Reserved42(const void*) {}
void wzToolsStub::Reserved43(const void*) {}
bool wzToolsStub::Reserved44(const void*) { return false; }
int wzToolsStub::Reserved45(const void*) { return -1; }
bool wzToolsStub::Reserved46(const void*) { return false; }

// Not pure, unlike the other operations: a tools class that does not override it, such as the
// stub, marks no joint.
int wzTools::JointFlags(const void*, int) { return 0; }

void* ToolsQuery() { return editorTools->Query(); }

void ToolsRunFrame() { editorTools->RunFrame(); }

void ToolsNotify(int kind, const void* a, const void* b) { editorTools->Notify(kind, a, b); }

int ToolsJointFlags(const void* renderEntity, int joint) {
    // The viewer is asked about first, so JointFlags is reached only while its bit (8192) is
    // active.
    if (editorTools->IsToolActive(TOOL_MODEL_VIEWER) == 0) return 0;
    return editorTools->JointFlags(renderEntity, joint);
}

// Compares with the whole mask, 0x100080, since IsToolActive may return a part of it: with only
// 0x80 active the result is nonzero but the answer is false.
bool ToolsIsEditorActive() { return editorTools->IsToolActive(TOOL_EDITOR_MASK) == TOOL_EDITOR_MASK; }

bool ToolsLeaveFullscreen() {
    if (!cvarSystem->GetCVarBool("r_fullscreen")) return false;
    // Must precede the restart, which is to bring the display up in a window.
    cvarSystem->SetCVarBool("r_fullscreen", false);
    cmdSystem->BufferCommandText(CMDMODE_NOW, "vid_restart\n");
    return true;
}

void ToolsOpenEditorTool(int flags, const hxDict* spawnArgs, const void* module) {
    ToolsLeaveFullscreen();
    hxLib::commonService->ReservedOperation2();
    if (module) {
        // Held keys are dropped before the tool starts, so none still counts as down once it takes
        // over.
        hxKeyInput::ClearKeyStates();
        // The handle is only tested for null; the call goes through editorTools, which must
        // already refer to the module's object or the stub ignores the request.
        editorTools->InitTool(flags, spawnArgs);
    }
}

void ToolsUnloadModule(void*& module, void (*unloadModule)(void* module)) {
    // Comes before the unload, while the code of the module's object is still in memory.
    editorTools->Shutdown();
    if (module) {
        if (unloadModule) unloadModule(module);
        // Clears the caller's own handle, passed by reference, so a second call unloads nothing
        // and its Shutdown reaches the stub.
        module = nullptr;
    }
    // Done even without a module. Until here editorTools still refers to the object just shut
    // down, so unloadModule must not use it after freeing the module.
    editorTools = &toolsStub;
}
