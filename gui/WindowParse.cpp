// hxWindow's data model and definition parsing: construction, name lookups, the definition
// keywords, the expression compiler and the fix-up that runs once the whole file is read.
#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "gui/BindWindow.h"
#include "gui/ChoiceWindow.h"
#include "gui/DeviceContext.h"
#include "gui/EditWindow.h"
#include "gui/FieldWindow.h"
#include "gui/GraphWindow.h"
#include "gui/ListWindow.h"
#include "gui/MarkerWindow.h"
#include "gui/PopupWindow.h"
#include "gui/RenderWindow.h"
#include "gui/SliderWindow.h"
#include "gui/GuiScript.h"
#include "gui/KeywordTable.h"
#include "gui/SimpleWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"
#include "renderer/image/Material.h"

#include <cstring>
#include <iterator>
#include <mutex>

// A name's place here is its slot in a window's scripts array, so the order must stay that of the
// HX_ON_ indices. "onAction" stands at place 2, becomes keyword 102 in DefinitionKeywords, and
// ParseDefinition takes the 100 off again to fill slot 2. Moving a name alone would file its
// scripts under another event.
const char* const WINDOW_EVENT_NAMES[HX_SCRIPT_COUNT] = {
    "onMouseEnter", "onMouseExit", "onAction", "onBackAction", "onActivate", "onDeactivate", "onESC",
    "onEvent", "onTrigger", "onActionRelease", "onEnter", "onEnterRelease", "onTabRelease", "onGainFocus",
    "onLoseFocus", "onSelChange", "onInit", "onJoyStart", "onJoySelect", "onJoyBack", "onJoyLShoulder",
    "onJoyRShoulder", "onJoyUp", "onJoyDown", "onJoyLeft", "onJoyRight", "onJoyButton1", "onJoyButton2",
    "onJoyBackButton",
};

namespace {

// Window classes of the definition grammar; "windowDef" and "animationDef" make plain windows,
// which keep the other classes' keywords as owned variables.
const char* const WINDOW_CLASS_KEYWORDS[] = {"windowDef", "editDef", "choiceDef", "sliderDef", "markerDef", "bindDef",
                                             "listDef",   "fieldDef", "renderDef", "graphDef", "popupDef", "animationDef"};
// Same order as WINDOW_CLASS_KEYWORDS, because a class number is the keyword's place in that
// array: "choiceDef" stands at place 2 and CLASS_CHOICE is 2. A new class has to go into both at
// the same place.
enum { CLASS_WINDOW, CLASS_EDIT, CLASS_CHOICE, CLASS_SLIDER, CLASS_MARKER, CLASS_BIND, CLASS_LIST, CLASS_FIELD,
       CLASS_RENDER, CLASS_GRAPH, CLASS_POPUP, CLASS_ANIMATION };

// What a definition's token opens: a window class, an event script, a timed or a named script.
constexpr int KEYWORD_CLASS = 0;
// The ranges must not meet, since one number tells what a token opens: the classes take 0 to 11,
// the events start at 100 and the two script kinds with an argument sit at 200 and 201.
constexpr int KEYWORD_EVENT = 100;
constexpr int KEYWORD_ON_TIME = 200;
constexpr int KEYWORD_ON_NAMED_EVENT = 201;

// The table is built at the first call and shared by all windows from then on; a local static is
// initialised once even if two threads arrive together.
const hxKeywordTable& DefinitionKeywords() {
    static const hxKeywordTable table = [] {
        hxKeywordTable t;
        for (int i = 0; i < static_cast<int>(std::size(WINDOW_CLASS_KEYWORDS)); i++) t.Add(WINDOW_CLASS_KEYWORDS[i], KEYWORD_CLASS + i);
        for (int i = 0; i < HX_SCRIPT_COUNT; i++) t.Add(WINDOW_EVENT_NAMES[i], KEYWORD_EVENT + i);
        t.Add("onTime", KEYWORD_ON_TIME);
        t.Add("onNamedEvent", KEYWORD_ON_NAMED_EVENT);
        return t;
    }();
    return table;
}

// The window class of a definition keyword, or -1.
int ClassOfKeyword(int keyword) {
    // Event and script keywords fall outside the range and give -1, as does a name the table
    // lacks: "onAction" is 102, well above the last class number, 11.
    return keyword >= KEYWORD_CLASS && keyword < KEYWORD_CLASS + static_cast<int>(std::size(WINDOW_CLASS_KEYWORDS))
               ? keyword - KEYWORD_CLASS
               : -1;
}

// The class a keyword makes; "windowDef" and "animationDef" make plain windows.
hxWindow* GUI_CreateWindowClass(const char* keyword, hxDeviceContext* dc, hxUserInterfaceLocal* gui) {
    // The caller owns the new window; ParseChild hangs it into the tree at once. Whatever has no
    // case here, "windowDef" and "animationDef" included, becomes a plain hxWindow.
    switch (ClassOfKeyword(DefinitionKeywords().Find(keyword))) {
        case CLASS_SLIDER: return new hxSliderWindow(dc, gui);
        case CLASS_LIST: return new hxListWindow(dc, gui);
        case CLASS_CHOICE: return new hxChoiceWindow(dc, gui);
        case CLASS_EDIT: return new hxEditWindow(dc, gui);
        case CLASS_BIND: return new hxBindWindow(dc, gui);
        case CLASS_FIELD: return new hxFieldWindow(dc, gui);
        case CLASS_POPUP: return new wzPopupWindow(dc, gui);
        case CLASS_GRAPH: return new hxGraphWindow(dc, gui);
        case CLASS_MARKER: return new hxMarkerWindow(dc, gui);
        case CLASS_RENDER: return new hxRenderWindow(dc, gui);
        default: return new hxWindow(dc, gui);
    }
}

// The type is tested first because a subtype has another meaning for other tokens: for a number it
// holds bits such as NUMBER_INTEGER, which could equal a punctuation number by chance.
bool IsPunct(const hxToken& t, int subtype) { return t.type == TOKEN_PUNCTUATION && t.subtype == subtype; }

// Declared ahead because ParseDefinition must ask whether a word is a base keyword, while the
// table is built further down beside the arrays it is made from.
const hxKeywordTable& BuiltinKeywords();

}  // namespace

// ---- construction ---------------------------------------------------------------------------

namespace {

// A GUI file makes and frees windows by the thousand, each too large for the heap's small bins:
// every such allocation made the heap consolidate all the small blocks freed since the last. Plain
// windows therefore come from blocks of WINDOW_BLOCK and go back to a free list, kept until exit.
// Sanitizer builds keep the heap's own checks on every window.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOL_WINDOWS = false;
#else
constexpr bool POOL_WINDOWS = true;
#endif
constexpr size_t WINDOW_BLOCK = 32;   // a block stays below the size the heap maps on its own

// The link lies in the unused window's own memory, so the free list needs no storage besides the
// slots. It means something only while the slot is free: the next window built there overwrites
// it.
struct FreeWindow {
    FreeWindow* next;
};

// A local static exists from its first use, so a window made during another file's static
// initialisation still finds a working lock.
std::mutex& WindowPoolLock() {
    static std::mutex lock;
    return lock;
}
// Head of the list of unused slots, null when a new block is needed. Read and change it only while
// holding WindowPoolLock.
FreeWindow* freeWindows = nullptr;

}  // namespace

// A derived class that inherits this operator asks for its own size, which does not fit the slots
// when it differs from hxWindow's; such requests go to the ordinary heap. The first assertion
// keeps the blocks well aligned for windows, the second makes sure that a slot has room for the
// free-list link.
void* hxWindow::operator new(size_t size) {
    static_assert(alignof(hxWindow) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && sizeof(hxWindow) >= sizeof(FreeWindow));
    if (!POOL_WINDOWS || size != sizeof(hxWindow)) return ::operator new(size);
    std::lock_guard<std::mutex> guard(WindowPoolLock());
    if (freeWindows == nullptr) {
        auto* block = static_cast<unsigned char*>(::operator new(WINDOW_BLOCK * sizeof(hxWindow)));
        // Pushing the slots from the last to the first leaves slot 0 at the head, so a fresh block
        // is handed out in rising address order.
        for (size_t i = WINDOW_BLOCK; i-- > 0;) {
            auto* slot = reinterpret_cast<FreeWindow*>(block + i * sizeof(hxWindow));
            slot->next = freeWindows;
            freeWindows = slot;
        }
    }
    FreeWindow* slot = freeWindows;
    freeWindows = slot->next;
    return slot;
}

// The size decides where the memory goes back to, so it has to be the one operator new was given;
// for a deletion through a base pointer that takes a virtual destructor. With another size, a heap
// allocation would end up in the free list or a pool slot in the heap.
void hxWindow::operator delete(void* p, size_t size) {
    if (p == nullptr) return;
    if (!POOL_WINDOWS || size != sizeof(hxWindow)) {
        ::operator delete(p);
        return;
    }
    std::lock_guard<std::mutex> guard(WindowPoolLock());
    auto* slot = static_cast<FreeWindow*>(p);
    slot->next = freeWindows;
    freeWindows = slot;
}

// The device context stays at its member default here and comes later through SetDeviceContext;
// until then code that uses dc has to test it, as the "font" keyword does.
hxWindow::hxWindow(hxUserInterfaceLocal* owner) : gui(owner) { CommonInit(); }

hxWindow::hxWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : dc(context), gui(owner) { CommonInit(); }

// Sets what a definition gets when it says nothing: a visible window, white material, text and
// hover colours and a text scale of 0.35. Both constructors run it before any keyword is read, so
// the file's values replace these.
void hxWindow::CommonInit() {
    visible.SetText("1");
    matColor.SetVector(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    foreColor.SetVector(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    hoverColor.SetVector(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    textScale.SetFloat(0.35f);
    // The variable is handed the address of this window's background pointer, so the window has to
    // stay at its place in memory for as long as the variable is in use.
    backGroundName.SetMaterialSlot(&background);
    notime.SetName("notime");
    visible.SetName("visible");
    rect.SetName("rect");
    backColor.SetName("backColor");
    matColor.SetName("matColor");
    foreColor.SetName("foreColor");
    hoverColor.SetName("hoverColor");
    borderColor.SetName("borderColor");
    textScale.SetName("textScale");
    rotate.SetName("rotate");
    text.SetName("text");
    backGroundName.SetName("background");
    // Entry 0 is reserved: register 0 holds the time.
}

hxWindow::~hxWindow() { DeleteContents(); }

// Frees what the window owns: children, owned variables, scripts and names still waiting in ops.
// Each list is cleared and each script slot set to null afterwards, so a later call, such as the
// destructor's, deletes nothing twice. Deleting a full child runs its destructor and so empties
// the whole branch.
void hxWindow::DeleteContents() {
    for (hxChildEntry& entry : childEntries) {
        // ParseChild fills only one of the two pointers in an entry, and deleting the null one
        // does nothing.
        delete entry.win;
        delete entry.simple;
    }
    childEntries.clear();
    children.clear();
    for (hxWinVar* var : ownedVars) delete var;
    ownedVars.clear();
    // Only the pointers are dropped here: this list does not own its variables.
    refreshVars.clear();
    for (hxScriptList*& list : scripts) {
        delete list;
        list = nullptr;
    }
    for (hxTimedScript* t : timedScripts) {
        delete t->event;
        delete t;
    }
    timedScripts.clear();
    for (hxNamedScript* n : namedScripts) {
        delete n->event;
        delete n;
    }
    namedScripts.clear();
    // A name is left here only if ResolveOpNames did not get to the op, for instance because the
    // definition failed half-way.
    for (hxExprOp& op : ops) delete op.pendingName;
    ops.clear();
    exprConstants.clear();
    transitions.clear();
    registerTable.Clear();
}

// Hands the context to the whole branch below this window. Null is accepted and takes the context
// away from all of them.
void hxWindow::SetDeviceContext(hxDeviceContext* context) {
    dc = context;
    if (dc != nullptr) dc->SetSize(forceAspectWidth, forceAspectHeight);
    for (hxWindow* child : children) child->SetDeviceContext(context);
}

// Null for a window without a GUI, so callers have to test the result before reading a state key.
hxDict* hxWindow::StateDict() const { return gui != nullptr ? &gui->StateDict() : nullptr; }

// If there is no GUI, or it has no desktop to give, the root of the parent chain stands in; for a
// window without a parent that is the window itself.
hxWindow* hxWindow::Desktop() {
    if (gui != nullptr && gui->Desktop() != nullptr) return gui->Desktop();
    hxWindow* w = this;
    while (w->parent != nullptr) w = w->parent;
    return w;
}

// The window takes ownership and deletes the variable in DeleteContents, so a pointer listed twice
// would be deleted twice. The test compares pointers, not names.
void hxWindow::AddOwnedVar(hxWinVar* var) {
    for (hxWinVar* v : ownedVars) {
        if (v == var) return;
    }
    ownedVars.push_back(var);
}

// A variable is listed once however often it is added, and the window does not become its owner
// through this list.
void hxWindow::AddRefreshVar(hxWinVar* var) {
    for (hxWinVar* v : refreshVars) {
        if (v == var) return;
    }
    refreshVars.push_back(var);
}

// The index counts entries of both kinds: with a simple child first and a full one after it, the
// full one has index 1 here although it is at place 0 in children.
int hxWindow::ChildIndex(const hxWindow* child) const {
    for (size_t i = 0; i < childEntries.size(); i++) {
        if (childEntries[i].win == child) return static_cast<int>(i);
    }
    return -1;
}

// ---- name lookups ---------------------------------------------------------------------------

hxChildEntry* hxWindow::FindChild(const char* childName) {
    // One entry serves every window's match on its own name, so the pointer returned for such a
    // match shows another window after the next one. Take win out of it before searching again.
    static hxChildEntry self;
    if (childName == nullptr) return nullptr;
    if (name.CompareNoCase(childName) == 0) {
        self.win = this;
        self.simple = nullptr;
        return &self;
    }
    const int count = ChildCount();
    // The search begins at the last match, so asking for the same child again finds it at once.
    // The range test is needed because the list may have shrunk since. With five entries and a
    // last match at 3 the order is 3, 4, 0, 1, 2; with none the loop does not run and nothing is
    // divided by zero.
    if (lastFoundChild < 0 || lastFoundChild >= count) lastFoundChild = 0;
    for (int n = 0; n < count; n++) {
        const int i = (lastFoundChild + n) % count;
        hxChildEntry& entry = childEntries[static_cast<size_t>(i)];
        if (entry.simple != nullptr && entry.simple->name.CompareNoCase(childName) == 0) {
            lastFoundChild = i;
            return &entry;
        }
        if (entry.win != nullptr) {
            if (entry.win->name.CompareNoCase(childName) == 0) {
                lastFoundChild = i;
                return &entry;
            }
            if (hxChildEntry* found = entry.win->FindChild(childName)) {
                // The branch is remembered, not the window deep inside it, so the next search
                // enters this branch first. A branch is searched to its bottom before the next
                // sibling is looked at.
                lastFoundChild = i;
                return found;
            }
        }
    }
    return nullptr;
}

// Writes text to a variable of a named window in this branch, this window included. An unknown
// window or variable is passed over silently.
void hxWindow::SetChildVariable(const char* childName, const char* varName, const char* value) {
    hxChildEntry* entry = FindChild(childName);
    if (entry == nullptr) return;
    // A simple child has a lookup of its own, without fix-up. For a full one fix-up is turned off,
    // so the lookup leaves the variable's register running.
    hxWinVar* var = entry->win != nullptr ? entry->win->FindVariable(varName, false) : entry->simple->FindVariable(varName);
    if (var != nullptr) {
        var->SetText(value);
        var->SetEvaluated(false);
    }
}

// Maps a name to the member that holds it, null for any other name. ParseRegisterStep asks in
// lower case, so "backcolor" has to reach backColor through this table. "background" and
// "backGroundName" both lead to the same variable.
hxWinVar* hxWindow::BuiltinVariable(const char* varName) {
    enum { NOTIME, BACKGROUND, VISIBLE, RECT, BACKCOLOR, MATCOLOR, FORECOLOR, HOVERCOLOR, BORDERCOLOR, TEXTSCALE, ROTATE,
           NOEVENTS, TEXT, HIDECURSOR };
    static const hxKeywordTable table = [] {
        hxKeywordTable t;
        const std::pair<const char*, int> names[] = {
            {"notime", NOTIME},         {"background", BACKGROUND}, {"backGroundName", BACKGROUND}, {"visible", VISIBLE},
            {"rect", RECT},             {"backColor", BACKCOLOR},   {"matColor", MATCOLOR},         {"foreColor", FORECOLOR},
            {"hoverColor", HOVERCOLOR}, {"borderColor", BORDERCOLOR}, {"textScale", TEXTSCALE},     {"rotate", ROTATE},
            {"noEvents", NOEVENTS},     {"text", TEXT},             {"hidecursor", HIDECURSOR},
        };
        for (const auto& [name, id] : names) t.Add(name, id);
        return t;
    }();
    switch (table.Find(varName)) {
        case NOTIME: return &notime;
        case BACKGROUND: return &backGroundName;
        case VISIBLE: return &visible;
        case RECT: return &rect;
        case BACKCOLOR: return &backColor;
        case MATCOLOR: return &matColor;
        case FORECOLOR: return &foreColor;
        case HOVERCOLOR: return &hoverColor;
        case BORDERCOLOR: return &borderColor;
        case TEXTSCALE: return &textScale;
        case ROTATE: return &rotate;
        case NOEVENTS: return &noEvents;
        case TEXT: return &text;
        case HIDECURSOR: return &hidecursor;
        default: return nullptr;
    }
}

// Tries built-in members, owned variables, "gui::" keys, then with fixup "window::name", and last
// a component such as "rect_x". The result belongs to a window, never to the caller, and a lookup
// may create it. With owner given, the entry of the window holding the variable is stored there
// where the lookup knows it, null otherwise.
hxWinVar* hxWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (owner != nullptr) *owner = nullptr;
    if (varName == nullptr) return nullptr;
    // Built-in names win over owned variables of the same name, and such a match leaves owner
    // null.
    if (hxWinVar* builtin = BuiltinVariable(varName)) return builtin;
    const bool guiKey = std::strstr(varName, "gui::") != nullptr;
    hxWinVar* found = nullptr;
    if (!guiKey) {
        for (hxWinVar* var : ownedVars) {
            const char* stored = var->Name();
            // A "*key" name compares by the key it currently points at.
            const bool indirect = stored[0] == '*' && var->StateDict() != nullptr;
            // A variable stored as "*key" changes its name with the state: while its key resolves
            // to "slot2", a search for "slot2" finds it, and so does one for the stored name.
            if ((indirect && hxStr::CompareNoCase(var->EffectiveKey().Text(), varName) == 0) ||
                hxStr::CompareNoCase(stored, varName) == 0) {
                found = var;
                break;
            }
        }
    }
    if (found != nullptr) {
        // Fix-up lookups are made for variables that will be written from outside the register, so
        // the register of that name is switched off; left active, it would put its own value back.
        // A name starting with "$" keeps its register running.
        if (fixup && varName[0] != '$') {
            if (hxRegister* reg = registerTable.FindEntry(varName)) reg->active = false;
        }
        // The entry is held by the parent's list, so it is fetched from there by this window's
        // name; a window without a parent leaves owner null.
        if (owner != nullptr && parent != nullptr) *owner = parent->FindChild(name.Text());
        return found;
    }
    const size_t length = std::strlen(varName);
    // "gui::" alone is five characters and names no key; "gui::a" has six and gets a text variable
    // bound to the state. The search of the owned variables is skipped for such names, so each
    // lookup makes a new variable, which this window owns.
    if (length > 5 && guiKey) {
        hxWinStr* var = new hxWinStr;
        var->Bind(varName, this);
        AddOwnedVar(var);
        return var;
    }
    if (fixup) {
        // "menu::rect_x" splits into the window "menu", searched from the desktop down, and
        // "rect_x", which that window looks up itself without fix-up. An unknown window ends the
        // lookup with null; the component rule below is not tried.
        const char* scope = std::strstr(varName, "::");
        if (scope != nullptr) {
            hxStr windowName;
            windowName.AppendCounted(varName, static_cast<int32_t>(scope - varName));
            hxChildEntry* entry = Desktop()->FindChild(windowName.Text());
            if (entry != nullptr && entry->win != nullptr) return entry->win->FindVariable(scope + 2, false, owner);
            if (entry != nullptr && entry->simple != nullptr) {
                if (owner != nullptr) *owner = entry;
                return entry->simple->FindVariable(scope + 2);
            }
            return nullptr;
        }
    }
    const char* underscore = std::strrchr(varName, '_');
    // Exactly one letter must follow the last underscore: "rect_x" qualifies, while "my_color"
    // does not, since more letters follow the "c".
    if (underscore != nullptr && underscore[1] != '\0' && underscore[2] == '\0') {
        static const char components[] = "xyzw";
        const char* c = std::strchr(components, hxStr::ToLower(underscore[1]));
        if (c != nullptr && *c != '\0') {
            hxStr base;
            base.AppendCounted(varName, static_cast<int32_t>(underscore - varName));
            // The base name goes through the whole lookup again, with the same fixup, so an owned
            // vector written by component has its register switched off as well.
            hxWinVar* inner = FindVariable(base.Text(), fixup, owner);
            const bool isRect = dynamic_cast<hxWinRectangle*>(inner) != nullptr;
            if (dynamic_cast<hxWinVec4*>(inner) != nullptr || isRect) {
                // The letter's place in "xyzw" is the component: a rectangle's "z" is its width
                // and its "w" its height.
                const int index = static_cast<int>(c - components);
                // For "backColor_w" the base is "backColor" and the index 3. The member refers to
                // the vector instead of copying it, and is kept under the full name so that the
                // next lookup finds it among the owned variables.
                hxWinFloatMember* member = new hxWinFloatMember(inner, index);
                member->SetName(varName);
                AddOwnedVar(member);
                return member;
            }
        }
    }
    return nullptr;
}

// ---- definitions ----------------------------------------------------------------------------

bool hxWindow::ParseDefinition(hxParser* src, bool rebuild) {
    // Reads the name and the braced body. Each word is tried as a window class, an event, a timed
    // or named script, a define and a base keyword, in that order; what is left becomes a register
    // or a variable, so a variable cannot be introduced here under a keyword's name. On failure
    // the parts already read stay attached to the window and are freed with it.
    hxToken token;
    if (!src->ReadToken(&token)) {
        src->Error("Expected window name");
        return false;
    }
    if (IsPunct(token, PUNCT_OPEN_BRACE)) {
        src->Error("Unexpected {");
        return false;
    }
    name = token.Text();
    if (!src->RequireString("{")) return false;
    while (src->ReadToken(&token)) {
        if (IsPunct(token, PUNCT_CLOSE_BRACE)) {
            FinishParse();
            return true;
        }
        const int keyword = DefinitionKeywords().Find(token.Text());
        const int windowClass = ClassOfKeyword(keyword);
        if (windowClass >= 0) {
            // Only plain windows may become simple: a class of its own would lose its members.
            if (ParseChild(src, rebuild, windowClass == CLASS_WINDOW, token.Text()) == nullptr) return false;
            continue;
        }
        const int event = keyword >= KEYWORD_EVENT && keyword < KEYWORD_EVENT + HX_SCRIPT_COUNT ? keyword - KEYWORD_EVENT : -1;
        if (event >= 0) {
            // A second block for the same event replaces the first one. The new list is in its
            // slot before it is read, so a failed block still has an owner.
            delete scripts[event];
            scripts[event] = new hxScriptList;
            if (!ParseScriptBlock(src, *scripts[event])) return false;
            continue;
        }
        if (keyword == KEYWORD_ON_TIME) {
            hxToken timeToken;
            if (!src->ReadToken(&timeToken) || timeToken.type != TOKEN_NUMBER) {
                src->Error("expected time");
                return false;
            }
            // Several blocks may have the same time: each is kept, in file order. The script joins
            // the list before its block is read, so it is freed with the window if the block
            // fails.
            hxTimedScript* timed = new hxTimedScript;
            timed->time = timeToken.GetIntValue();
            timed->event = new hxScriptList;
            timedScripts.push_back(timed);
            if (!ParseScriptBlock(src, *timed->event)) return false;
            continue;
        }
        if (keyword == KEYWORD_ON_NAMED_EVENT) {
            hxToken nameToken;
            if (!src->ReadToken(&nameToken) || nameToken.type == TOKEN_PUNCTUATION) {
                src->Error("expected script name");
                return false;
            }
            hxNamedScript* named = new hxNamedScript;
            named->name = nameToken.Text();
            named->event = new hxScriptList;
            namedScripts.push_back(named);
            if (!ParseScriptBlock(src, *named->event)) return false;
            continue;
        }
        // Two answers are needed here: handled false means that the word is no define, while a
        // false result means that it is one and could not be read.
        bool handled = false;
        if (!ParseDefineKeywords(token.Text(), src, handled)) return false;
        if (handled) continue;
        if (ParseBuiltinKeyword(token.Text(), src)) continue;
        // A base keyword that could not read its value (a shear without its comma) stops the
        // definition instead of becoming a variable of that name.
        if (BuiltinKeywords().Find(token.Text()) >= 0) return false;
        ParseRegisterStep(token.Text(), src);
    }
    // Reached when the tokens run out before the closing brace.
    src->Error("Unexpected end of file");
    return false;
}

// Deeper trees come only from damaged files, and every window operation recurses over them.
constexpr int MAX_WINDOW_DEPTH = 128;

// Null means failure. A child that became simple leaves no window to return, so the result is then
// this window; callers should test it for null and not use it as the child.
hxWindow* hxWindow::ParseChild(hxParser* src, bool rebuild, bool mayBeSimple, const char* keyword) {
    int depth = 0;
    // The count includes this window: the root has depth 1, and a window at depth 128 may have no
    // children.
    for (const hxWindow* w = this; w != nullptr; w = w->parent) depth++;
    if (depth >= MAX_WINDOW_DEPTH) {
        src->Error("windows nested deeper than %d", MAX_WINDOW_DEPTH);
        return nullptr;
    }
    hxWindow* child = GUI_CreateWindowClass(keyword, dc, gui);
    child->parent = this;
    // The child joins both lists before it is read: its own lookups need the tree above it, and a
    // failed child is freed with its parent. childEntries holds every child in file order,
    // children only the full ones.
    childEntries.push_back(hxChildEntry{child, nullptr});
    children.push_back(child);
    if (!child->ParseDefinition(src, rebuild)) return nullptr;
    if (mayBeSimple && child->IsSimple()) {
        // Its constant properties take their values now: the simple form keeps no registers.
        child->SetupWindow();
        // The simple window is built from the finished child, which must live until this is done.
        // The child is still the last in both lists, since reading it added only to its own lists,
        // and it leaves them before it is deleted, so the tree never points at a freed window.
        hxSimpleWindow* simple = new hxSimpleWindow(child);
        childEntries.back() = hxChildEntry{nullptr, simple};
        children.pop_back();
        delete child;
        return this;
    }
    return child;
}

// Returns true with handled false for a word that is no define, so that the caller goes on trying.
// False is returned only after an error has been reported.
bool hxWindow::ParseDefineKeywords(const char* keyword, hxParser* src, bool& handled) {
    enum { DEFINE_FLOAT, DEFINE_VEC4, DEFINE_ICON, REQUIRE_DECL };
    static const hxKeywordTable table = [] {
        hxKeywordTable t;
        t.Add("definefloat", DEFINE_FLOAT);
        t.Add("float", DEFINE_FLOAT);
        t.Add("definevec4", DEFINE_VEC4);
        t.Add("defineicon", DEFINE_ICON);
        t.Add("requiredecl", REQUIRE_DECL);
        return t;
    }();
    const int define = table.Find(keyword);
    handled = define >= 0;
    if (!handled) return true;
    const bool isFloat = define == DEFINE_FLOAT;
    const bool isVec4 = define == DEFINE_VEC4;
    if (isFloat || isVec4) {
        hxToken varName;
        if (!src->ReadToken(&varName) || varName.type == TOKEN_PUNCTUATION) {
            src->Error("expected define name");
            return false;
        }
        // The variable goes into the owned list first, so it has an owner while the register table
        // reads the value that follows in the file.
        hxWinVar* var = isFloat ? static_cast<hxWinVar*>(new hxWinFloat) : static_cast<hxWinVar*>(new hxWinVec4);
        var->SetName(varName.Text());
        AddOwnedVar(var);
        registerTable.AddEntry(varName.Text(), isFloat ? HX_REG_FLOAT : HX_REG_VEC4, src, this, var);
        return true;
    }
    if (define == DEFINE_ICON) {
        hxToken iconName;
        if (!src->ReadToken(&iconName) || iconName.type == TOKEN_PUNCTUATION) {
            src->Error("expected icon name");
            return false;
        }
        // Four whole numbers with commas between them, such as "0, 0, 32, 16". The parser delivers
        // a minus sign as a token of its own, so a negative value fails the number test and ends
        // the definition.
        float values[4];
        for (int i = 0; i < 4; i++) {
            hxToken number;
            if (!src->ReadToken(&number) || number.type != TOKEN_NUMBER) {
                src->Error("expected icon parms");
                return false;
            }
            values[i] = static_cast<float>(number.GetIntValue());
            if (i < 3 && !src->TryString(",")) {
                src->Error("expected icon parms");
                return false;
            }
        }
        // The icon's rectangle is a vector variable of that name, for the windows that draw it.
        hxWinVec4* var = new hxWinVec4;
        var->SetName(iconName.Text());
        var->SetVector(hxVec4(values[0], values[1], values[2], values[3]));
        AddOwnedVar(var);
        return true;
    }
    // "requiredecl": the file loads only when the declaration exists.
    hxToken typeName;
    hxToken declName;
    if (!src->ReadToken(&typeName) || !src->ReadToken(&declName)) {
        src->Error("Unexpected end of file");
        return false;
    }
    // Without a declaration manager nothing can be checked, so the requirement counts as met once
    // its two words are read.
    if (declManager == nullptr) return true;
    const int type = declManager->GetDeclTypeFromName(typeName.Text());
    if (type < 0) {
        src->Error("Unknown decl type: %s", typeName.Text());
        return false;
    }
    // With false as the last argument a missing declaration is reported as null, which this test
    // depends on.
    if (declManager->FindType(type, declName.Text(), false) == nullptr) {
        src->Error("Unknown %s decl %s", typeName.Text(), declName.Text());
        return false;
    }
    return true;
}

namespace {

// The keyword's number is its row, and ParseBuiltinKeyword reads the flag from that same row, so
// rows may be added or moved without touching other code.
struct FlagKeyword {
    const char* name;
    uint32_t flag;
};
const FlagKeyword FLAG_KEYWORDS[] = {
    {"showtime", HX_WIN_SHOWTIME},   {"showcoords", HX_WIN_SHOWCOORDS},   {"nowrap", HX_WIN_NOWRAP},
    {"wantenter", HX_WIN_WANTENTER}, {"naturalmatscale", HX_WIN_NATURALMATSCALE}, {"noclip", HX_WIN_NOCLIP},
    {"nocursor", HX_WIN_NOCURSOR},   {"menugui", HX_WIN_MENUGUI},         {"modal", HX_WIN_MODAL},
    {"invertrect", HX_WIN_INVERTRECT}, {"alwaysThink", HX_WIN_ALWAYSTHINK}, {"chatWindow", HX_WIN_CHATWINDOW},
};
// The order must match the pointer array in ParseBuiltinKeyword. The assertion there compares only
// the counts: two names swapped here would still build and then fill each other's member.
const char* const FLOAT_KEYWORDS[] = {"forceaspectwidth", "forceaspectheight", "matscalex", "matscaley",
                                      "bordersize", "textSpacing", "textalignx", "textaligny"};
// Builtin keywords by kind: flags from 0, floats from 100, the rest from 200.
constexpr int BUILTIN_FLAG = 0;
// "matscalex" is at place 2 in its array and gets 102. The flags must stay below 100 in number, or
// they would run into the floats.
constexpr int BUILTIN_FLOAT = 100;
// BUILTIN_TEXTALIGN has to stay the lowest of these, because everything from 100 up to it is
// treated as a float keyword.
enum { BUILTIN_TEXTALIGN = 200, BUILTIN_TEXTSTYLE, BUILTIN_SHEAR, BUILTIN_NAME, BUILTIN_COMMENT, BUILTIN_PLAY, BUILTIN_FONT };

const hxKeywordTable& BuiltinKeywords() {
    static const hxKeywordTable table = [] {
        hxKeywordTable t;
        for (int i = 0; i < static_cast<int>(std::size(FLAG_KEYWORDS)); i++) t.Add(FLAG_KEYWORDS[i].name, BUILTIN_FLAG + i);
        for (int i = 0; i < static_cast<int>(std::size(FLOAT_KEYWORDS)); i++) t.Add(FLOAT_KEYWORDS[i], BUILTIN_FLOAT + i);
        t.Add("textalign", BUILTIN_TEXTALIGN);
        t.Add("textStyle", BUILTIN_TEXTSTYLE);
        t.Add("shear", BUILTIN_SHEAR);
        t.Add("name", BUILTIN_NAME);
        t.Add("comment", BUILTIN_COMMENT);
        t.Add("play", BUILTIN_PLAY);
        t.Add("font", BUILTIN_FONT);
        return t;
    }();
    return table;
}

}  // namespace

// False means that the word is no base keyword or that its value could not be read.
// ParseDefinition tells the two apart by looking the word up once more.
bool hxWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    const int builtin = BuiltinKeywords().Find(keyword);
    if (builtin < 0) return false;
    if (builtin < BUILTIN_FLOAT) {
        // A flag is only ever set here: a later "nowrap 0" reads its value but leaves the flag
        // that an earlier "nowrap 1" set.
        if (src->ParseBool()) flags |= FLAG_KEYWORDS[builtin - BUILTIN_FLAG].flag;
        return true;
    }
    if (builtin < BUILTIN_TEXTALIGN) {
        // In the order of FLOAT_KEYWORDS.
        float* const values[] = {&forceAspectWidth, &forceAspectHeight, &matScalex, &matScaley,
                                 &borderSize,       &textSpacing,       &textAlignx, &textAligny};
        static_assert(sizeof(values) / sizeof(values[0]) == std::size(FLOAT_KEYWORDS));
        *values[builtin - BUILTIN_FLOAT] = src->ParseFloat();
        return true;
    }
    switch (builtin) {
        case BUILTIN_TEXTALIGN: textAlign = static_cast<uint8_t>(src->ParseInt()); return true;
        case BUILTIN_TEXTSTYLE: textStyle = src->ParseInt(); return true;
        case BUILTIN_SHEAR: {
            // The two values are written as "0.5, 0.2". x is already stored when a missing comma
            // is found, which does no harm since the definition then stops.
            shear.x = src->ParseFloat();
            hxToken comma;
            if (!src->ReadToken(&comma) || !IsPunct(comma, PUNCT_COMMA)) {
                src->Error("Expected comma in shear definiation");
                return false;
            }
            shear.y = src->ParseFloat();
            return true;
        }
        default: break;
    }
    // The remaining keywords each take one token. "play" does nothing with it, but it has to be
    // read or it would be taken for the next keyword.
    hxToken value;
    if (!src->ReadToken(&value)) return false;
    if (builtin == BUILTIN_NAME) name = value.Text();
    if (builtin == BUILTIN_COMMENT) comment = value.Text();
    if (builtin == BUILTIN_PLAY) hxLib::commonService->DeveloperWarning("play encountered during gui parse");
    // Without a device context the font name is read and dropped, and fontIndex keeps its value.
    if (builtin == BUILTIN_FONT && dc != nullptr) fontIndex = dc->FindFont(value.Text());
    return true;
}

// Handles each word that is no keyword. A known variable whose name has a register type gets an
// expression that is worked out again later; any other known variable takes one constant, and an
// unknown name becomes a new variable whose type follows from its value.
void hxWindow::ParseRegisterStep(const char* keyword, hxParser* src) {
    // The lookup and the register use the lower-case name, while a newly created variable below
    // keeps the spelling of the file.
    hxStr lower(keyword);
    lower.ToLower();
    hxWinVar* var = FindVariable(lower.Text(), false);
    const int type = RegisterKeywordType(keyword);
    if (var != nullptr && type >= 0) {
        registerTable.AddEntry(lower.Text(), type, src, this, var);
        return;
    }
    hxToken value;
    if (!src->ReadToken(&value)) return;
    // "-5" arrives as a minus and a 5, so the sign is remembered and put back in front of the
    // text.
    bool negative = false;
    if (IsPunct(value, PUNCT_MINUS)) {
        negative = true;
        if (!src->ReadToken(&value)) return;
    }
    hxStr textValue = negative ? hxStr("-") + value.Text() : hxStr(value.Text());
    if (var != nullptr) {
        var->SetText(textValue.Text());
        return;
    }
    hxWinVar* created = nullptr;
    if (value.type == TOKEN_NUMBER) {
        // "3" makes an integer, "3.5" a float and any word or quoted text a string. The type is
        // fixed by this first value: EmitVariableOp later picks the operation from it.
        created = (value.subtype & NUMBER_INTEGER) != 0 ? static_cast<hxWinVar*>(new hxWinInt)
                                                        : static_cast<hxWinVar*>(new hxWinFloat);
    } else {
        created = new hxWinStr;
    }
    created->SetName(keyword);
    created->SetText(textValue.Text());
    AddOwnedVar(created);
}

// Reads statements up to the closing brace, calling itself for the blocks of an "if". Each step is
// appended before its content is read, so the list owns it even when reading fails. Empty
// statements, as in ";;", are skipped.
bool hxWindow::ParseScriptBlock(hxParser* src, hxScriptList& list) {
    if (!src->RequireString("{")) return false;
    hxToken token;
    while (src->ReadToken(&token)) {
        if (IsPunct(token, PUNCT_CLOSE_BRACE)) return true;
        if (IsPunct(token, PUNCT_SEMICOLON)) continue;
        if (token.CompareNoCase("if") == 0) {
            hxScriptStep* step = new hxScriptStep;
            list.Append(step);
            // The condition is compiled into this window's ops, and the step keeps only the number
            // of the register that will hold the result.
            step->conditionRegister = ParseExpression(src);
            step->ifList = new hxScriptList;
            if (!ParseScriptBlock(src, *step->ifList)) return false;
            hxToken elseToken;
            if (src->ReadToken(&elseToken)) {
                if (elseToken.CompareNoCase("else") == 0) {
                    // A brace must follow "else" as it must follow the condition, so a chained
                    // test has to be written as "else { if ... }".
                    step->elseList = new hxScriptList;
                    if (!ParseScriptBlock(src, *step->elseList)) return false;
                } else {
                    // The token belongs to the next statement or is this block's closing brace, so
                    // it must be put back for the loop to see.
                    src->UnreadToken(&elseToken);
                }
            }
            continue;
        }
        // The step reads its own command word, so the word goes back first.
        src->UnreadToken(&token);
        hxScriptStep* step = new hxScriptStep;
        list.Append(step);
        if (!step->Parse(src)) return false;
    }
    src->Error("Unexpected end of file");
    return false;
}

// ---- expressions ----------------------------------------------------------------------------

// Room for a window's usual constants at once: a rectangle, colours and a scale grew the list
// five times over.
constexpr size_t EXPR_CONSTANTS_RESERVE = 16;

// Returns the register number of the value. An empty list first gets register 0, kept for the
// time, so a window's first constant is register 1. When the list is full a warning is printed and
// 0 returned, which callers cannot tell from the time register.
int hxWindow::ExpressionConstant(float value) {
    if (exprConstants.empty()) {
        exprConstants.reserve(EXPR_CONSTANTS_RESERVE);
        exprConstants.push_back(0.0f);
    }
    for (size_t i = 1; i < exprConstants.size(); i++) {
        // Temporaries are never shared, so only the list's own constants can be reused; they
        // are told apart by the ops that write them.
        (void)i;
    }
    if (exprConstants.size() >= static_cast<size_t>(GUI_EXPRESSION_REGISTERS)) {
        hxLib::commonService->Warning("expressionConstant: gui %s hit MAX_EXPRESSION_REGISTERS",
                                      gui != nullptr ? gui->SourceName() : "");
        return 0;
    }
    exprConstants.push_back(value);
    return static_cast<int>(exprConstants.size()) - 1;
}

// Reserves a register for the result of one operation. It makes the same start as
// ExpressionConstant, because an expression such as a lone variable needs a result register before
// any constant exists.
int hxWindow::ExpressionTemporary() {
    if (exprConstants.empty()) {
        exprConstants.reserve(EXPR_CONSTANTS_RESERVE);
        exprConstants.push_back(0.0f);
    }
    if (exprConstants.size() >= static_cast<size_t>(GUI_EXPRESSION_REGISTERS)) {
        hxLib::commonService->Warning("expressionTemporary: gui %s hit MAX_EXPRESSION_REGISTERS",
                                      gui != nullptr ? gui->SourceName() : "");
        return 0;
    }
    exprConstants.push_back(0.0f);
    return static_cast<int>(exprConstants.size()) - 1;
}

// Appends one operation and returns the register its result goes to. Operands are register
// numbers, so they have to be compiled before the operation using them. A full list gives a
// warning and 0, and nothing is appended.
int hxWindow::EmitOp(int kind, int a, int b, int other, hxWinVar* var) {
    if (ops.size() >= static_cast<size_t>(GUI_EXPRESSION_OPS)) {
        hxLib::commonService->Warning("expressionOp: gui %s hit MAX_EXPRESSION_OPS", gui != nullptr ? gui->SourceName() : "");
        return 0;
    }
    hxExprOp op;
    op.kind = kind;
    op.a = a;
    op.b = b;
    op.other = other;
    op.var = var;
    op.dest = ExpressionTemporary();
    ops.push_back(op);
    return op.dest;
}

// Picks the operation that reads the variable's type. component is the number of a register
// holding the index, or -1 for no index: for "backColor[2]" it is the register in which the
// constant 2 was put, not 2 itself.
int hxWindow::EmitVariableOp(hxWinVar* var, const char* varName, int component) {
    if (var == nullptr) {
        // Resolved once the whole file is read: the name may be a window defined later.
        const int dest = EmitOp(HX_OP_VAR_VALUE, 0, EXPR_UNRESOLVED);
        ops.back().pendingName = new hxStr(varName);
        return dest;
    }
    // A component such as "rect_x" already knows which part it reads, so it needs no index and is
    // tested ahead of the vector and float types.
    if (dynamic_cast<hxWinFloatMember*>(var) != nullptr) return EmitOp(HX_OP_VAR_COMPONENT, 0, -1, 0, var);
    if (dynamic_cast<hxWinVec4*>(var) != nullptr || dynamic_cast<hxWinRectangle*>(var) != nullptr) {
        return EmitOp(HX_OP_VAR_VALUE, 0, component, 0, var);
    }
    if (dynamic_cast<hxWinFloat*>(var) != nullptr) return EmitOp(HX_OP_VAR_FLOAT, 0, -1, 0, var);
    if (dynamic_cast<hxWinInt*>(var) != nullptr) return EmitOp(HX_OP_VAR_INT, 0, -1, 0, var);
    if (dynamic_cast<hxWinBool*>(var) != nullptr) return EmitOp(HX_OP_VAR_BOOL, 0, -1, 0, var);
    if (dynamic_cast<hxWinStr*>(var) != nullptr) return EmitOp(HX_OP_VAR_TEXT, 0, -1, 0, var);
    hxLib::commonService->Warning("Var expression not vec4, float or int '%s'", varName);
    return ExpressionConstant(0.0f);
}

// Compiles one operand with its signs, brackets or index and returns the register that will hold
// it. After a reported error it returns 0, so the expression around it can still be finished.
int hxWindow::ParsePrimary(hxParser* src) {
    hxToken token;
    if (!src->ReadToken(&token)) {
        src->Error("Unexpected end of file");
        return 0;
    }
    if (IsPunct(token, PUNCT_MINUS)) {
        hxToken next;
        // "-5" becomes a single constant without an operation, which lets a window with such a
        // value still count as simple. "-x" is compiled as 0 - x; only one operand is taken, so
        // "-x * 3" means (0 - x) * 3.
        if (src->ReadToken(&next)) {
            if (next.type == TOKEN_NUMBER) return ExpressionConstant(-static_cast<float>(next.GetFloatValue()));
            src->UnreadToken(&next);
        }
        const int operand = ParsePrimary(src);
        return EmitOp(HX_OP_SUBTRACT, ExpressionConstant(0.0f), operand);
    }
    if (IsPunct(token, PUNCT_BANG)) {
        // "!x" is compiled as x == 0. It takes a single operand, so "!a == b" compares the result
        // of "!a" with b.
        const int operand = ParsePrimary(src);
        return EmitOp(HX_OP_EQ, operand, ExpressionConstant(0.0f));
    }
    if (token.type == TOKEN_NUMBER) return ExpressionConstant(static_cast<float>(token.GetFloatValue()));
    if (IsPunct(token, PUNCT_OPEN_PAREN)) {
        // Inside parentheses the priorities start again from the lowest, so even a "?" may stand
        // there.
        const int inner = ParseExprTerm(src, 0);
        src->RequireString(")");
        return inner;
    }
    if (token.type == TOKEN_NAME || token.type == TOKEN_STRING) {
        hxStr varName(token.Text());
        if (token.type == TOKEN_NAME) {
            // The time needs no operation, as register 0 already holds it.
            if (varName.CompareNoCase("time") == 0) return 0;
            hxToken scope;
            if (src->ReadToken(&scope)) {
                // "menu::visible" arrives as three tokens and is joined into one name again. A
                // quoted name is taken whole and may not be followed by a scope or an index.
                if (IsPunct(scope, PUNCT_SCOPE)) {
                    hxToken rest;
                    if (src->ReadToken(&rest)) varName = varName + "::" + rest.Text();
                } else {
                    src->UnreadToken(&scope);
                }
            }
            // A declaration table looked up at an index.
            if (declManager != nullptr) {
                hxToken bracket;
                if (src->ReadToken(&bracket)) {
                    if (IsPunct(bracket, PUNCT_OPEN_BRACKET)) {
                        hxDecl* table = declManager->FindType(DECL_TABLE, varName.Text(), false);
                        const int index = ParseExprTerm(src, 0);
                        src->RequireString("]");
                        // A declaration table of that name wins over a variable: the operation
                        // gets the table's number and the register of the index. With no such
                        // table the bracket picks a component of the variable.
                        if (table != nullptr) return EmitOp(HX_OP_TABLE, table->Index(), index);
                        hxWinVar* var = FindVariable(varName.Text(), std::strstr(varName.Text(), "::") != nullptr);
                        return EmitVariableOp(var, varName.Text(), index);
                    }
                    src->UnreadToken(&bracket);
                }
            }
        }
        // A read is no override: only "window::var" needs the fix-up form to reach its window.
        hxWinVar* var = FindVariable(varName.Text(), std::strstr(varName.Text(), "::") != nullptr);
        return EmitVariableOp(var, varName.Text(), -1);
    }
    src->Error("Unexpected token %s in expression", token.Text());
    return 0;
}

namespace {

// The priority of a binary operator token: 0 select, 1 or, 2 and, 3 equality, 4 comparison,
// 5 sum, 6 product; -1 for anything else. `kind` is the operation it emits.
int BinaryPriority(const hxToken& op, int& kind) {
    // Closing brackets, colons, commas and semicolons give -1, which ends the expression in
    // ParseExprTerm and leaves the token to whoever expects it.
    kind = -1;
    if (op.type != TOKEN_PUNCTUATION) return -1;
    switch (op.subtype) {
        case PUNCT_QUESTION: kind = HX_OP_SELECT; return 0;
        case PUNCT_OR_OR: kind = HX_OP_OR; return 1;
        case PUNCT_AND_AND: kind = HX_OP_AND; return 2;
        case PUNCT_EQUALS_EQUALS: kind = HX_OP_EQ; return 3;
        case PUNCT_NOT_EQUALS: kind = HX_OP_NE; return 3;
        case PUNCT_LESS: kind = HX_OP_LT; return 4;
        case PUNCT_LESS_EQUALS: kind = HX_OP_LE; return 4;
        case PUNCT_GREATER: kind = HX_OP_GT; return 4;
        case PUNCT_GREATER_EQUALS: kind = HX_OP_GE; return 4;
        case PUNCT_PLUS: kind = HX_OP_ADD; return 5;
        case PUNCT_MINUS: kind = HX_OP_SUBTRACT; return 5;
        case PUNCT_STAR: kind = HX_OP_MULTIPLY; return 6;
        case PUNCT_SLASH: kind = HX_OP_DIVIDE; return 6;
        case PUNCT_PERCENT: kind = HX_OP_MOD; return 6;
        default: return -1;
    }
}

}  // namespace

// Binary operators of at least the given priority, left to right: one token read per operator
// instead of one per priority, which made every operand read and unread its follower seven times.
int hxWindow::ParseExprTerm(hxParser* src, int level) {
    // On a fresh window "1 + 2 * 3" puts 1, 2 and 3 in registers 1, 2 and 3. The product is read
    // at level 6 as the right side of the sum and goes to register 4; the sum of registers 1 and 4
    // then goes to register 5, which is returned.
    int left = ParsePrimary(src);
    // Level 7 is asked for the right side of a product, which is a single operand.
    if (level > 6) return left;
    hxToken op;
    while (src->ReadToken(&op)) {
        int kind = -1;
        const int priority = BinaryPriority(op, kind);
        if (priority < level) {
            // The token is no operator or binds too weakly for this call. It must go back, as a
            // call further out or the code after the expression needs it; -1 is below every level.
            src->UnreadToken(&op);
            break;
        }
        if (kind == HX_OP_SELECT) {
            // Both arms start at level 0 and take all that follows: "a ? 1 : 2 + 3" has 2 + 3 as
            // its second arm, and "a ? b : c ? d : e" nests to the right. Both arms are compiled
            // ahead of the select. No operator of this call can be left after that, so it returns
            // at once.
            const int whenTrue = ParseExprTerm(src, 0);
            src->RequireString(":");
            const int whenFalse = ParseExprTerm(src, 0);
            return EmitOp(HX_OP_SELECT, left, whenTrue, whenFalse);
        }
        // One level higher for the right side groups equal priorities from the left: in "8 - 3 -
        // 2" it takes only the 3, giving (8 - 3) - 2 = 3. With the same level the result would be
        // 8 - (3 - 2) = 7.
        const int right = ParseExprTerm(src, priority + 1);
        left = EmitOp(kind, left, right);
    }
    return left;
}

int hxWindow::ParseExpression(hxParser* src, hxWinVar*) { return ParseExprTerm(src, 0); }

// ---- fix-up and set-up ----------------------------------------------------------------------

void hxWindow::ResolveOpNames() {
    // Lookups here may create variables, but nothing in this loop may add an operation, since a
    // growing list would invalidate the loop's reference. Ops that are already resolved are passed
    // over, so a second run changes nothing.
    for (hxExprOp& op : ops) {
        if (op.b != EXPR_UNRESOLVED || op.pendingName == nullptr) continue;
        // Only a name through another window resolves with fix-up: with it, a name of this window's
        // own variables would switch off that variable's register, and an expression reading a
        // variable its window animates froze it at its first value.
        hxWinVar* var = FindVariable(op.pendingName->Text(), std::strstr(op.pendingName->Text(), "::") != nullptr);
        delete op.pendingName;
        op.pendingName = nullptr;
        op.var = var;
        // Clearing the mark takes the op out of the waiting state. Vectors and rectangles match
        // none of the tests below and keep HX_OP_VAR_VALUE; a name that is still unknown keeps it
        // too, with a null variable.
        op.b = -1;
        if (dynamic_cast<hxWinFloatMember*>(var) != nullptr) op.kind = HX_OP_VAR_COMPONENT;
        else if (dynamic_cast<hxWinFloat*>(var) != nullptr) op.kind = HX_OP_VAR_FLOAT;
        else if (dynamic_cast<hxWinInt*>(var) != nullptr) op.kind = HX_OP_VAR_INT;
        else if (dynamic_cast<hxWinBool*>(var) != nullptr) op.kind = HX_OP_VAR_BOOL;
        else if (dynamic_cast<hxWinStr*>(var) != nullptr && dynamic_cast<hxWinBackground*>(var) == nullptr) op.kind = HX_OP_VAR_TEXT;
    }
}

// Resolves names in scripts and expressions, children before their parent. It has to wait until
// the whole tree exists, as a name may point to a window defined further on. Simple children need
// no visit: IsSimple admits only windows without scripts or operations.
void hxWindow::FixupTree() {
    for (hxChildEntry& entry : childEntries) {
        if (entry.win != nullptr) entry.win->FixupTree();
    }
    for (hxScriptList* list : scripts) {
        if (list != nullptr) list->Fixup(this);
    }
    for (hxTimedScript* t : timedScripts) t->event->Fixup(this);
    for (hxNamedScript* n : namedScripts) n->event->Fixup(this);
    ResolveOpNames();
}

void hxWindow::FixupParms() {
    // The whole tree is resolved before the first window is set up, because SetupWindow computes
    // registers and operations still waiting for their variable would be among them.
    FixupTree();
    std::vector<hxWindow*> stack{this};
    while (!stack.empty()) {
        hxWindow* w = stack.back();
        stack.pop_back();
        w->SetupWindow();
        // Children are stacked after their parent has been set up, so each parent comes before its
        // branch. The layout runs once, from this window, when all of them are ready.
        for (hxWindow* child : w->children) stack.push_back(child);
    }
    LayOut(0.0f, 0.0f);
}

// Works out what follows from the values read: the material, the flags, the registers and the
// inner rectangle. ParseChild also calls it on a window about to become simple, ahead of the
// fix-up of the tree, which works because such a window has no operations to resolve.
void hxWindow::SetupWindow() {
    // Starts from null so that an empty name leaves no earlier material behind.
    background = nullptr;
    if (backGroundName.Text()[0] != '\0' && declManager != nullptr) {
        background = declManager->FindMaterial(backGroundName.Text());
        if (background != nullptr) {
            background->SetImageValue(1);
            // A defaulted material or a post-process one keeps its own sort.
            if ((background->GetMaterialFlags() & hxMaterial::MATERIAL_FLAG_DEFAULTED) == 0 &&
                background->GetSort() < hxMaterial::SORT_POST_PROCESS) {
                SetGuiSort(background);
            }
        }
    }
    if (borderSize != 0.0f) flags |= HX_WIN_HASBORDER;
    // A register of either name marks the window as transformed whatever its present value, since
    // the register can change it later.
    if (registerTable.FindEntry("rotate") != nullptr || registerTable.FindEntry("shear") != nullptr) {
        flags |= HX_WIN_TRANSFORMED;
    }
    // Constant properties take their values before the first layout.
    ComputeRegisters(-1, true);
    ComputeInnerRect(0.0f, 0.0f);
    // A window that does something on an action must be able to take the focus, so the flag
    // follows from the script and needs no keyword.
    if (scripts[HX_ON_ACTION] != nullptr) {
        flags |= HX_WIN_FOCUSABLE;
        cursor = 1;
    }
}

bool hxWindow::IsSimple() const {
    // The GUI editor edits every window, so none is reduced while it is open.
    if (editorTools != nullptr && editorTools->IsToolActive(TOOL_GUI_EDITOR) != 0) return false;
    // Constants alone emit no operation, so a rectangle "0, 0, 100, 20" leaves the window simple,
    // while "50 + 50" in place of the 100 already makes it a full one.
    if (!ops.empty()) return false;
    if ((flags & (HX_WIN_CENTERX | HX_WIN_CENTERY)) != 0) return false;
    if (!children.empty() || !childEntries.empty()) return false;
    for (const hxScriptList* list : scripts) {
        if (list != nullptr) return false;
    }
    if (!timedScripts.empty() || !namedScripts.empty()) return false;
    // The comparison is exact: a definition that sets another size with "forceaspectwidth" or
    // "forceaspectheight" keeps its full window.
    return forceAspectWidth == 640.0f && forceAspectHeight == 480.0f;
}

// One action script anywhere in the branch is enough; other scripts and the flags do not count.
// Looking only at full children misses nothing, because a window with a script is never reduced to
// a simple one.
bool hxWindow::AcceptsInput() const {
    if (scripts[HX_ON_ACTION] != nullptr) return true;
    for (const hxWindow* child : children) {
        if (child->AcceptsInput()) return true;
    }
    return false;
}
