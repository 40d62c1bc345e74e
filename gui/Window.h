// hxWindow: one element of a GUI, the desktop or a nested window: its properties, scripts,
// timeline, named events, expressions and children, parsed from a ".gui" definition.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "gui/Registers.h"
#include "gui/WinVar.h"

#include <cstdint>
#include <vector>

class hxDemoFile;
class hxDeviceContext;
class hxFile;
class hxMaterial;
class hxParser;
class hxScriptList;
class hxSimpleWindow;
class hxUserInterfaceLocal;
class hxWindow;
struct hxSysEvent;

constexpr uint32_t HX_WIN_HASBORDER = 1u << 2;
constexpr uint32_t HX_WIN_HASFOCUS = 1u << 5;
constexpr uint32_t HX_WIN_HASCAPTURE = 1u << 6;
constexpr uint32_t HX_WIN_CENTERX = 1u << 7;
constexpr uint32_t HX_WIN_CENTERY = 1u << 8;
constexpr uint32_t HX_WIN_MODAL = 1u << 9;
constexpr uint32_t HX_WIN_ANIMATING = 1u << 10;
constexpr uint32_t HX_WIN_FOCUSABLE = 1u << 11;
constexpr uint32_t HX_WIN_TRANSFORMED = 1u << 13;
constexpr uint32_t HX_WIN_NOWRAP = 1u << 15;
constexpr uint32_t HX_WIN_NOCLIP = 1u << 16;
constexpr uint32_t HX_WIN_INVERTRECT = 1u << 17;
constexpr uint32_t HX_WIN_NATURALMATSCALE = 1u << 18;
constexpr uint32_t HX_WIN_NOCURSOR = 1u << 19;
constexpr uint32_t HX_WIN_MENUGUI = 1u << 20;
constexpr uint32_t HX_WIN_SHOWCOORDS = 1u << 22;
constexpr uint32_t HX_WIN_SHOWTIME = 1u << 23;
constexpr uint32_t HX_WIN_WANTENTER = 1u << 24;
constexpr uint32_t HX_WIN_ALWAYSTHINK = 1u << 27;
constexpr uint32_t HX_WIN_ROOT = 1u << 28;
constexpr uint32_t HX_WIN_CHATWINDOW = 1u << 29;

// The event script slots, by the keyword that fills them.
enum hxWindowEvent {
    HX_ON_MOUSEENTER,
    HX_ON_MOUSEEXIT,
    HX_ON_ACTION,
    HX_ON_BACKACTION,
    HX_ON_ACTIVATE,
    HX_ON_DEACTIVATE,
    HX_ON_ESC,
    HX_ON_EVENT,
    HX_ON_TRIGGER,
    HX_ON_ACTIONRELEASE,
    HX_ON_ENTER,
    HX_ON_ENTERRELEASE,
    HX_ON_TABRELEASE,
    HX_ON_GAINFOCUS,
    HX_ON_LOSEFOCUS,
    HX_ON_SELCHANGE,
    HX_ON_INIT,
    HX_ON_JOYSTART,
    HX_ON_JOYSELECT,
    HX_ON_JOYBACK,
    HX_ON_JOYLSHOULDER,
    HX_ON_JOYRSHOULDER,
    HX_ON_JOYUP,
    HX_ON_JOYDOWN,
    HX_ON_JOYLEFT,
    HX_ON_JOYRIGHT,
    HX_ON_JOYBUTTON1,
    HX_ON_JOYBUTTON2,
    HX_ON_JOYBACKBUTTON,
    HX_SCRIPT_COUNT
};
extern const char* const WINDOW_EVENT_NAMES[HX_SCRIPT_COUNT];

// Identifiers of the built-in variables in save games' transition records: their byte position
// in the window of the original layout, a file-format value.
constexpr int VARID_RECT = 424;
constexpr int VARID_BACKCOLOR = 484;
constexpr int VARID_MATCOLOR = 544;
constexpr int VARID_FORECOLOR = 604;
constexpr int VARID_HOVERCOLOR = 664;
constexpr int VARID_BORDERCOLOR = 724;
constexpr int VARID_TEXTSCALE = 784;
constexpr int VARID_ROTATE = 832;

struct hxChildEntry {
    hxWindow* win = nullptr;
    hxSimpleWindow* simple = nullptr;
};

struct hxTimedScript {
    int time = 0;
    hxScriptList* event = nullptr;
    bool pending = true;
};

struct hxNamedScript {
    hxStr name;
    hxScriptList* event = nullptr;
};

// The accelerate, linear and decelerate interpolation of a four-float value.
struct hxVec4Interpolation {
    float startTime = 0.0f;
    float accelTime = 0.0f;
    float linearTime = 0.0f;
    float decelTime = 0.0f;
    hxVec4 startValue = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    hxVec4 endValue = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    // The cached extrapolation: start time, duration, base, speed, kind.
    float extraStart = 0.0f;
    float extraDuration = 0.0f;
    hxVec4 extraBase = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    hxVec4 extraSpeed = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t extraKind = 0;

    void Init(float start, float accel, float decel, float duration, const hxVec4& from, const hxVec4& to);
    hxVec4 ValueAt(float time) const;
    float EndTime() const { return startTime + accelTime + linearTime + decelTime; }
};
// A transition's interpolation in a save game: these seven fields in a block of this size.
constexpr int TRANSITION_INTERP_BYTES = 128;

struct hxTransition {
    hxWinVar* variable = nullptr;
    int variableId = -1;
    hxVec4Interpolation interp;
    // Restoring: the owning window's name and the component (-1 a whole variable).
    hxStr ownerName;
    int component = -1;
};

class hxWindow {
public:
    explicit hxWindow(hxUserInterfaceLocal* gui);
    hxWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    hxWindow(const hxWindow&) = delete;
    hxWindow& operator=(const hxWindow&) = delete;
    virtual ~hxWindow();
    // Plain windows come from blocks of their own size (see WindowParse.cpp); other sizes, the
    // derived classes, from the heap.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    virtual int MemoryUsed() const;
    virtual hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr);
    // One of the variables every window has, by name; null for any other name.
    hxWinVar* BuiltinVariable(const char* name);
    virtual bool ParseDefinition(hxParser* src, bool rebuild);
    virtual const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals);
    virtual void DrawWithChildren(float x, float y);
    virtual void SaveStateToDict(hxDict* dict, bool);
    virtual void LoadStateFromDict(hxDict* dict, bool);
    virtual void FinishParse() {}
    virtual void SetActive(bool activate, hxStr& commands);
    virtual void RunInit();
    virtual void FireTrigger();
    virtual void FocusGained() {}
    virtual void FocusLost() {}
    virtual void CaptureGained() {}
    virtual void CaptureLost() { flags &= ~HX_WIN_HASCAPTURE; }
    virtual void Resized() {}
    virtual void Repositioned() {}
    virtual void DrawContents(int time, float x, float y);
    virtual void PointerLeft();
    virtual void PointerEntered();
    virtual void DrawBackdrop(const hxRectangle& r);
    virtual const char* RoutePointerMove(float dx, float dy);
    // On the desktop: the hover moves to the window nearest in that direction; (0, 0) picks the
    // first window when none is chosen yet.
    virtual void RouteJoystickMove(float dx, float dy);
    virtual void JoystickHook() {}
    virtual void AttachBuddy(hxWindow*) {}
    virtual hxWindow* Buddy() { return nullptr; }
    virtual void BuddyChanged(hxWindow*) {}
    virtual void NotifyStateChanged(bool redraw);
    // False when the record is damaged or is not of this window's tree.
    virtual bool LoadFromDemo(hxDemoFile* file);
    // After the GUI's whole record: the register tables read take effect, or are dropped.
    void FinishDemoLoad(bool keep);
    virtual void SaveToDemo(hxDemoFile* file);
    virtual void SaveToSaveGame(hxFile* file);
    virtual bool LoadFromSaveGame(hxFile* file);
    virtual void ReservedHookA() {}
    virtual void ReservedHookB() {}
    virtual bool RunEventScript(int index);
    virtual void FireNamedEvent(const char* name);
    virtual int WindowKind() const { return 0; }
    virtual bool ParseBuiltinKeyword(const char* name, hxParser* src);
    // Appended after the slots above, which every window class shares in that order: a script's
    // "setFocus" with "st" starts the focused window's selection over at its first row. Plain
    // windows have no selection.
    virtual void RestartSelection() {}

    // ---- names ----
    hxChildEntry* FindChild(const char* name);
    void SetChildVariable(const char* childName, const char* varName, const char* value);
    int ChildCount() const { return static_cast<int>(childEntries.size()); }
    hxChildEntry* ChildAt(int index) { return index >= 0 && index < ChildCount() ? &childEntries[static_cast<size_t>(index)] : nullptr; }
    int ChildIndex(const hxWindow* child) const;
    void AddOwnedVar(hxWinVar* var);
    void AddRefreshVar(hxWinVar* var);
    hxDict* StateDict() const;
    hxWindow* Desktop();
    hxWindow* Parent() const { return parent; }
    hxUserInterfaceLocal* Gui() const { return gui; }
    hxDeviceContext* Dc() const { return dc; }
    void SetDeviceContext(hxDeviceContext* context);
    const char* Name() const { return name.Text(); }
    void SetName(const char* text) { name = text; }
    const char* Comment() const { return comment.Text(); }

    // ---- set-up and layout ----
    void FixupParms();
    void SetupWindow();
    void ComputeInnerRect(float xofs, float yofs);
    void LayOut(float x, float y);
    bool Contains(float x, float y) const;
    void ClientToScreen(hxRectangle* r) const;
    void ScreenToClient(hxRectangle* r) const;
    bool IsSimple() const;
    bool AcceptsInput() const;
    // The controller's buttons (the engine's keys 272-287 that a GUI answers).
    static bool IsPadButton(int key);
    static bool IsPadDirection(int key);
    bool IsShownChain() const;

    // ---- scripts, timeline, focus ----
    bool RunScriptList(hxScriptList* list);
    void AdvanceTimeline();
    void RestartTimeline(int t);
    void AddCommand(const char* text);
    const char* FrameCommands() const { return frameCommands.Text(); }
    void AppendFrameCommand(const char* text) { frameCommands.AppendText(text); }
    hxWindow* SetFocus(hxWindow* w, bool runScripts);
    hxWindow* SetCapture(hxWindow* w);
    void BringToTop(hxWindow* w);
    hxWindow* FocusedWindow() const { return focusWindow; }
    hxWindow* CaptureWindow() const { return captureWindow; }
    void AddTransition(hxWinVar* dest, const hxVec4& from, const hxVec4& to, int time, float accel, float decel);
    void StopTransitions();
    void UpdateTransitions();
    int TransitionCount() const;
    bool ResolveTransitions();
    void ResetCinematics();
    // The variable's save identifier (-1 for none); owner receives its window when found.
    int VariableIdentifier(const hxWinVar* var, hxChildEntry* owner);
    hxWinVar* VariableForIdentifier(int id);

    // ---- expressions ----
    float ComputeRegisters(int test, bool force);
    void RunExpressionOps(float* registers);
    // Parses one expression; the register index holding its value.
    int ParseExpression(hxParser* src, hxWinVar* var = nullptr);
    int ExpressionConstant(float value);
    int ExpressionTemporary();
    int EmitOp(int kind, int a, int b, int other = 0, hxWinVar* var = nullptr);
    int OpCount() const { return static_cast<int>(ops.size()); }
    const hxExprOp& OpAt(int i) const { return ops[static_cast<size_t>(i)]; }
    hxRegisterTable& Registers() { return registerTable; }

    // ---- parsing ----
    bool ParseScriptBlock(hxParser* src, hxScriptList& list);
    void ParseRegisterStep(const char* keyword, hxParser* src);

    // ---- drawing helpers ----
    void SelectFont();
    float FontHeight();
    float FontWidth();
    void ApplyTransform(float x, float y);
    void DrawBorder(const hxRectangle& r);
    void DrawDebug();
    static hxStr ReadSaveGameStringChecked(hxFile* file, bool& ok);

    // Built-in properties and the rest of the window's record; public for the script commands,
    // the user interface and the simple window's conversion.
    hxStr frameCommands;
    float screenX = 0.0f;
    float screenY = 0.0f;
    int childId = 0;
    uint32_t flags = 0;
    int lastRunTime = 0;
    hxRectangle placedRect;
    hxRectangle innerRect;
    hxVec2 origin = hxVec2(0.0f, 0.0f);
    int timelineStart = -1;
    float childOffsetX = 0.0f;
    float childOffsetY = 0.0f;
    float forceAspectWidth = 640.0f;
    float forceAspectHeight = 480.0f;
    float matScalex = 1.0f;
    float matScaley = 1.0f;
    float borderSize = 0.0f;
    float textAlignx = 0.0f;
    float textAligny = 0.0f;
    hxStr name;
    hxStr comment;
    hxVec2 shear = hxVec2(0.0f, 0.0f);
    int fontIndex = 0;
    int textStyle = 0;
    int cursor = 0;
    uint8_t textAlign = 0;
    bool hover = false;
    float textSpacing = 0.0f;
    hxWinBool notime;
    hxWinBool visible;
    hxWinBool noEvents;
    hxWinBool hidecursor;
    hxWinRectangle rect;
    hxWinVec4 backColor;
    hxWinVec4 matColor;
    hxWinVec4 foreColor;
    hxWinVec4 hoverColor;
    hxWinVec4 borderColor;
    hxWinFloat textScale;
    hxWinFloat rotate;
    hxWinStr text;
    hxWinBackground backGroundName;
    std::vector<hxWinVar*> ownedVars;
    std::vector<hxWinVar*> refreshVars;
    hxRectangle textArea;
    const hxMaterial* background = nullptr;
    hxWindow* parent = nullptr;
    std::vector<hxWindow*> children;
    std::vector<hxChildEntry> childEntries;
    int lastFoundChild = 0;
    hxWindow* focusWindow = nullptr;
    hxWindow* captureWindow = nullptr;
    hxWindow* hoverWindow = nullptr;
    hxDeviceContext* dc = nullptr;
    hxUserInterfaceLocal* gui = nullptr;
    hxScriptList* scripts[HX_SCRIPT_COUNT] = {};
    std::vector<hxTimedScript*> timedScripts;
    std::vector<hxTransition> transitions;
    std::vector<hxExprOp> ops;
    std::vector<float> exprConstants;
    std::vector<hxNamedScript*> namedScripts;
    hxRegisterTable registerTable;

private:
    void CommonInit();
    void DeleteContents();
    hxWindow* ParseChild(hxParser* src, bool rebuild, bool mayBeSimple, const char* keyword);
    bool ParseDefineKeywords(const char* keyword, hxParser* src, bool& handled);
    int ParseExprTerm(hxParser* src, int level);
    int ParsePrimary(hxParser* src);
    int EmitVariableOp(hxWinVar* var, const char* name, int component);
    void FixupTree();
    void ResolveOpNames();
    hxWindow* HoverChildAt(float x, float y);
    // A pad button pressed on the desktop: the window whose script ran (null for none); a window
    // class that answers the button itself leaves its answer in forwarded.
    hxWindow* HandlePadButton(int key, hxStr& forwarded, bool* updateVisuals);
    bool SaveTransition(hxFile* file, const hxTransition& t);
    bool LoadTransition(hxFile* file, hxTransition& t);
};

// The rest of a window's placement, alike for windows and simple windows: the placed rectangle
// moved by the offset, the inner one inset by a border when it has one, the text area 2 units
// inside that, and the origin at the rectangle's centre.
template <typename W>
void GUI_FinishInnerRects(W& w, const hxRectangle& r, float xofs, float yofs) {
    w.placedRect.x += xofs;
    w.placedRect.y += yofs;
    w.innerRect = w.placedRect;
    if (r.w > 0.0f && r.h > 0.0f) {
        if ((w.flags & HX_WIN_HASBORDER) != 0 && w.borderSize != 0.0f) {
            w.innerRect.x += w.borderSize;
            w.innerRect.y += w.borderSize;
            w.innerRect.w -= w.borderSize;
            w.innerRect.h -= w.borderSize;
        }
        w.textArea = w.innerRect;
        w.textArea.x += 2.0f + w.textAlignx;
        w.textArea.y += 2.0f + w.textAligny;
        w.textArea.w -= 2.0f;
        w.textArea.h -= 2.0f;
    }
    w.origin = hxVec2(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
}
