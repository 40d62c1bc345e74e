// The GUI manager and the user interfaces it loads: GUI files read into window trees, shared
// or private copies, level-load bookkeeping, input, drawing and save records of a GUI's state.
#include "gui/UserInterfaceLocal.h"
#include "gui/SimpleWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The parser flags GUI files are read with.
constexpr int GUI_PARSER_FLAGS = 0x180c;
// Bytes a user interface itself counts for in the memory report, beyond its strings and tree.
constexpr int GUI_RECORD_BYTES = 260;

// Gets the time stamp by reading the whole file and freeing it again. A file that can't be read
// gives 0, so ReloadGuis does not take it for a newer one.
int FileTime(const char* name) {
    if (hxLib::fileService == nullptr || name == nullptr) return 0;
    uint32_t stamp = 0;
    void* buffer = nullptr;
    if (hxLib::fileService->ReadFile(name, &buffer, &stamp) < 0) return 0;
    if (buffer != nullptr) hxLib::fileService->FreeFile(buffer);
    return static_cast<int>(stamp);
}

// Numbers the tree parent first, then children in order. They are pushed in reverse so that the
// first child is popped first: a desktop with A, A's child A1, and B gets 0, 1, 2 and 3.
void AssignChildIds(hxWindow* desktop) {
    int next = 0;
    std::vector<hxWindow*> stack{desktop};
    while (!stack.empty()) {
        hxWindow* w = stack.back();
        stack.pop_back();
        w->childId = next++;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
    }
}

// Each window counts as a plain hxWindow plus what its MemoryUsed reports, added up recursively
// over its children.
int TreeSize(const hxWindow* w) {
    int bytes = static_cast<int>(sizeof(hxWindow)) + w->MemoryUsed();
    for (const hxWindow* child : w->children) bytes += TreeSize(child);
    return bytes;
}

}  // namespace

// ---- the user interface ---------------------------------------------------------------------

hxUserInterfaceLocal::hxUserInterfaceLocal() = default;

hxUserInterfaceLocal::~hxUserInterfaceLocal() { delete desktop; }

// The value is kept as text with six decimals, so finer differences are lost when it is read back.
// The longest finite float takes under 50 characters and fits the buffer.
void hxUserInterfaceLocal::SetStateReal(const char* key, float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    state.Set(key, text);
}

// White stands in as long as no light colour variable is set, which is also the state after each
// load.
hxVec4 hxUserInterfaceLocal::LightColor() const {
    return lightColor != nullptr ? lightColor->Value() : hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
}

// A file that can't be read is not a failure to the caller: LoadFromText then builds a screen that
// names the missing GUI and still returns true. Only a null or empty name gives false, before
// anything has changed.
bool hxUserInterfaceLocal::LoadFromFile(const char* name, bool rebuild, bool) {
    if (name == nullptr || name[0] == '\0') return false;
    void* buffer = nullptr;
    uint32_t stamp = 0;
    const int length = hxLib::fileService != nullptr ? hxLib::fileService->ReadFile(name, &buffer, &stamp) : -1;
    bool result;
    if (length >= 0 && buffer != nullptr) {
        // A parse error is raised as an exception: the file's buffer is freed on that way out too.
        struct FileBuffer {
            void* data;
            ~FileBuffer() { hxLib::fileService->FreeFile(data); }
        } held{buffer};
        result = LoadFromText(name, static_cast<const char*>(buffer), length, rebuild);
    } else {
        result = LoadFromText(name, nullptr, -1, rebuild);
    }
    // ReloadGuis compares this stamp with the file's. It stays 0 when the file was missing, so a
    // file that turns up later with a stamp above 0 counts as newer.
    timeStamp = static_cast<int>(stamp);
    return result;
}

// Builds the window tree from text, or the placeholder screen when text is null or length
// negative. The result says only that there is a tree to show, not that parsing went well.
bool hxUserInterfaceLocal::LoadFromText(const char* name, const char* text, int length, bool rebuild) {
    if (name == nullptr || name[0] == '\0') return false;
    loading = true;
    // With rebuild the old tree goes and every pointer into it is dead. Without it, the
    // definitions are read into the desktop that is already there.
    if (rebuild) {
        delete desktop;
        desktop = nullptr;
    }
    if (desktop == nullptr) desktop = new hxWindow(&UiManagerLocal().Dc(), this);
    source = name;
    state.Set("text", "Test Text!");
    // The handler is a window that may have gone with the old tree, and ProcessEvent would call it
    // on the next key press.
    bindHandler = nullptr;
    if (text != nullptr && length >= 0) {
        hxParser src(GUI_PARSER_FLAGS);
        src.loadMemory(text, length, name);
        FinishLoad(&src, name, true, rebuild);
    } else {
        FinishLoad(nullptr, name, false, rebuild);
    }
    // Only a finished tree can tell whether it takes input. LookupGui asks for this when it
    // decides on sharing.
    acceptsInput = desktop->AcceptsInput();
    // Must follow FinishLoad, because Enter reads the desktop's flags to see whether the GUI has
    // to think all the time. For a GUI already in the list it changes nothing.
    UiManagerLocal().Enter(this);
    loading = false;
    lightColor = nullptr;
    // Makes the next DrawFrame run the new tree's init step.
    initDone = false;
    return true;
}

// Fills the desktop either from the parser or, when loaded is false, with the placeholder screen;
// src may be null only in the second case.
bool hxUserInterfaceLocal::FinishLoad(hxParser* src, const char* name, bool loaded, bool rebuild) {
    if (loaded) {
        hxToken token;
        bool parsed = true;
        // Text outside the definitions is skipped; a misspelt "windowDef" would otherwise leave an
        // empty screen without a word, so the first stray word is named.
        bool strayNamed = false;
        // Every windowDef at the top level is parsed into the same desktop, and the first one that
        // fails ends the loop.
        while (parsed && src->ReadToken(&token)) {
            if (token.CompareNoCase("windowDef") != 0) {
                if (!strayNamed) src->Warning("'%s' outside a windowDef is ignored", token.Text());
                strayNamed = true;
                continue;
            }
            desktop->SetDeviceContext(&UiManagerLocal().Dc());
            parsed = desktop->ParseDefinition(src, rebuild);
            if (!parsed) break;
            desktop->flags |= HX_WIN_ROOT;
        }
        // Numbering waits until all definitions are read, as a window added later would shift the
        // numbers of those after it.
        AssignChildIds(desktop);
        desktop->FixupParms();
        state.Set("name", name);
        return parsed;
    }
    // The placeholder is a black 640 by 480 screen with white text naming the file, so a missing
    // GUI can be seen on screen as well as in the log.
    desktop->SetDeviceContext(&UiManagerLocal().Dc());
    desktop->flags |= HX_WIN_ROOT;
    desktop->SetName("Desktop");
    char invalid[512];
    // A very long name is cut off to fit the buffer.
    std::snprintf(invalid, sizeof(invalid), "Invalid GUI: %s", name);
    desktop->text.SetText(invalid);
    desktop->rect.Set(hxRectangle(0.0f, 0.0f, 640.0f, 480.0f));
    desktop->placedRect = hxRectangle(0.0f, 0.0f, 640.0f, 480.0f);
    desktop->foreColor.SetVector(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    desktop->backColor.SetVector(hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    desktop->SetupWindow();
    hxLib::commonService->DeveloperWarning("Couldn't load gui: '%s'", name);
    return false;
}

void hxUserInterfaceLocal::ForwardNamedEvent(const char* eventName) {
    if (desktop != nullptr) desktop->FireNamedEvent(eventName);
}

void hxUserInterfaceLocal::NotifyStateChangedAt(int t, bool redraw) {
    time = t;
    if (desktop != nullptr) desktop->NotifyStateChanged(redraw);
    // A non-zero "noninteractive" in the state overrides the windows, so a GUI can turn its input
    // off without a new load. Without a desktop the answer is false.
    acceptsInput = state.GetInt("noninteractive") != 0 ? false : desktop != nullptr && desktop->AcceptsInput();
}

void hxUserInterfaceLocal::Trigger(int t) {
    time = t;
    if (desktop != nullptr) desktop->FireTrigger();
}

// Collects the commands that the windows' scripts give on a switch. The returned text lives in
// activateCommands and holds only until the next call.
const char* hxUserInterfaceLocal::Activate(bool activate, int t) {
    // The call names the base class because this class's own SetActivated calls Activate, which
    // would recurse without end.
    hxUserInterface::SetActivated(activate, t);
    time = t;
    active = activate;
    activateCommands = "";
    if (desktop != nullptr) desktop->SetActive(activate, activateCommands);
    return activateCommands.Text();
}

void hxUserInterfaceLocal::SetActivated(bool activate, int t) { Activate(activate, t); }

void hxUserInterfaceLocal::AppendPendingCommands(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    // Commands are joined with a single space, and an empty text adds none.
    if (pendingCommands.Length() > 0) pendingCommands.AppendText(" ");
    pendingCommands.AppendText(text);
}

// Moves the cursor first and then hands the event to the desktop, so windows that ask for the
// cursor position see the new one. The returned text stays valid until the next event.
const char* hxUserInterfaceLocal::ProcessEvent(const hxSysEvent* event, int t, bool* updateVisuals) {
    if (updateVisuals != nullptr) *updateVisuals = false;
    time = t;
    returnCommands = "";
    if (event == nullptr) return returnCommands.Text();
    // A window waiting for a key to bind gets the next key press before anyone else, and the
    // desktop never sees it.
    if (bindHandler != nullptr && event->type == SE_KEY && event->value2 != 0) {
        hxWindow* handler = bindHandler;
        // Cleared before the call, so the handler takes one key only, yet can ask for another by
        // setting itself again while it runs.
        bindHandler = nullptr;
        returnCommands = handler->ProcessEvent(event, nullptr);
        return returnCommands.Text();
    }
    if (event->type == SE_JOYSTICK && (event->value == 0 || event->value == 1)) {
        const int tic = hxLib::commonService != nullptr ? hxLib::commonService->GetGameTicMsec() : 16;
        // Full deflection, 127, moves the cursor 210 units a second. In a tic of 16 ms that is
        // 0.016 * 210 = 3.36 units, so the speed does not depend on the tic's length.
        const float delta = static_cast<float>(tic) * 0.001f * 210.0f * static_cast<float>(event->value2) * (1.0f / 127.0f);
        float& axis = event->value == 0 ? cursorX : cursorY;
        // Only the lower bound is kept here, for the stick as for the mouse below.
        axis = std::max(0.0f, axis + delta);
    }
    // Mouse events carry relative movement, which is added to the cursor without scaling.
    if (event->type == SE_MOUSE) {
        cursorX = std::max(0.0f, cursorX + static_cast<float>(event->value));
        cursorY = std::max(0.0f, cursorY + static_cast<float>(event->value2));
    }
    if (desktop != nullptr) {
        bool update = false;
        returnCommands = desktop->ProcessEvent(event, &update);
        if (updateVisuals != nullptr) *updateVisuals = update;
    }
    return returnCommands.Text();
}

void hxUserInterfaceLocal::DrawFrame(int t) {
    // The cursor goes into the state before any early return, so "mousex" and "mousey" are current
    // even when nothing is drawn.
    state.SetInt("mousex", static_cast<int>(cursorX));
    state.SetInt("mousey", static_cast<int>(cursorY));
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("r_skipGuiShaders") > 5) return;
    // While loading is set the tree may be half built, so it is not drawn.
    if (loading || desktop == nullptr) return;
    time = t;
    // The init step runs at the first draw, not at load. The flag is set before the call, so a
    // draw started from within it would not run it twice.
    if (!initDone) {
        initDone = true;
        desktop->RunInit();
    }
    // A pad-driven GUI without a pointer needs a chosen window before its first button.
    const hxWindow* focus = desktop->FocusedWindow();
    const bool pad = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("in_joystick") != 0;
    if (pad && (desktop->flags & HX_WIN_NOCURSOR) != 0 && (focus == nullptr || !focus->IsShownChain())) {
        // A move of zero goes through the desktop's normal stick handling without shifting
        // anything.
        desktop->RouteJoystickMove(0.0f, 0.0f);
    }
    hxDeviceContext& dc = UiManagerLocal().Dc();
    // The clip rectangle covers the whole 640 by 480 space the GUIs are laid out in. Each push
    // needs its pop, or the clip would carry over to what is drawn next.
    dc.PushClipRect(0.0f, 0.0f, 640.0f, 480.0f);
    desktop->DrawWithChildren(0.0f, 0.0f);
    dc.PopClipRect();
}

void hxUserInterfaceLocal::DrawMouseCursor() {
    const float size = desktop == nullptr || (desktop->flags & HX_WIN_MENUGUI) != 0 ? 32.0f : 64.0f;
    // The cursor's coordinates are passed by address, so the device context is able to change
    // them.
    UiManagerLocal().Dc().DrawCursor(&cursorX, &cursorY, size);
}

// Walks the whole tree and stores, for each window with a "bind" variable, the names of the keys
// bound to its command, under the command's own name in the state.
void hxUserInterfaceLocal::RefreshBindNames() {
    if (desktop == nullptr) return;
    std::vector<hxWindow*> stack{desktop};
    while (!stack.empty()) {
        hxWindow* w = stack.back();
        stack.pop_back();
        // A key-binding window keeps its command as a view of the state key of that name; a
        // plain window's "bind" is the command itself.
        const hxWinVar* var = w->FindVariable("bind", false);
        if (var != nullptr) {
            // The key is copied because command points into its text. With "gui::_use", the prefix
            // is skipped and the state's "_use" receives the key names.
            const hxStr key(var->StateDict() != nullptr ? var->EffectiveKey() : hxStr(var->Text()));
            const char* command = key.Text();
            if (std::strncmp(command, "gui::", 5) == 0) command += 5;
            if (command[0] != '\0') state.Set(command, hxKeyInput::KeyNamesForBinding(command));
        }
        for (hxWindow* child : w->children) stack.push_back(child);
    }
}

void hxUserInterfaceLocal::AddDesktopFlags(uint32_t flags) {
    if (desktop != nullptr) desktop->flags |= flags;
}

bool hxUserInterfaceLocal::MeasureWindowText(const char* window, const char* text, int* out) {
    if (desktop == nullptr) return false;
    hxChildEntry* entry = desktop->FindChild(window);
    if (entry == nullptr) return false;
    // An entry holds either a simple window or a full one, and the simple one measures itself.
    if (entry->simple != nullptr) return entry->simple->MeasureText(text, out);
    // TextExtent is given no font, so the window's font has to be selected beforehand.
    entry->win->SelectFont();
    // As a simple window measures: the text-area width bounds how much of the text counts.
    return UiManagerLocal().Dc().TextExtent(text, static_cast<int>(entry->win->textArea.w), entry->win->textScale.Value(),
                                            out);
}

// Finds where a text outgrows the window's text area. Both results stay -1 when the whole text
// fits, or when there is no such window.
void hxUserInterfaceLocal::FindTextBreak(const char* window, const char* text, int& lastSpace, int& lastFit) {
    lastSpace = -1;
    lastFit = -1;
    if (desktop == nullptr || text == nullptr) return;
    hxChildEntry* entry = desktop->FindChild(window);
    if (entry == nullptr) return;
    hxDeviceContext& dc = UiManagerLocal().Dc();
    dc.SetFont(entry->win != nullptr ? entry->win->fontIndex : entry->simple->fontIndex);
    const float limit = entry->win != nullptr ? entry->win->textArea.w : entry->simple->textArea.w;
    const float scale = entry->win != nullptr ? entry->win->textScale.Value() : entry->simple->textScale.Value();
    float width = 0.0f;
    const int length = static_cast<int>(std::strlen(text));
    for (int i = 0; i < length; i++) {
        width += static_cast<float>(dc.CharWidth(static_cast<unsigned char>(text[i]), scale));
        if (width > limit) {
            // The character before the one that overflowed is the last to fit. At 10 units a
            // character and a limit of 45, "ab cd" overflows at index 4, so lastFit is 3 and
            // lastSpace is 2. If even the first character is too wide, lastFit is 0.
            lastFit = i > 0 ? i - 1 : 0;
            for (int j = 0; j <= lastFit; j++) {
                if (text[j] == ' ') lastSpace = j;
            }
            return;
        }
    }
}

int hxUserInterfaceLocal::Size() const {
    int bytes = GUI_RECORD_BYTES + HeapBytes(source) + static_cast<int>(state.Allocated());
    if (desktop != nullptr) bytes += TreeSize(desktop);
    return bytes;
}

// The order and sizes written here are the format that LoadRecord reads, so the two must change
// together. The window tree comes last with no mark of its own, so a record has to be loaded into
// a GUI that has the matching tree.
bool hxUserInterfaceLocal::SaveStateToSaveGame(hxFile* file) const {
    file->WriteInt(state.Count());
    for (int i = 0; i < state.Count(); i++) {
        const hxKeyValue* pair = state.PairAt(i);
        WriteSaveString(file, pair->Key().Text());
        WriteSaveString(file, pair->Value().Text());
    }
    const uint8_t bytes[4] = {uint8_t(active), uint8_t(loading), uint8_t(acceptsInput), uint8_t(uniqued)};
    file->Write(bytes, 4);
    file->WriteInt(timeStamp);
    const uint8_t init = initDone ? 1 : 0;
    file->Write(&init, 1);
    file->WriteFloat(cursorX);
    file->WriteFloat(cursorY);
    file->WriteInt(time);
    file->WriteInt(refs);
    WriteSaveString(file, activateCommands.Text());
    WriteSaveString(file, pendingCommands.Text());
    WriteSaveString(file, returnCommands.Text());
    if (desktop != nullptr) desktop->SaveToSaveGame(file);
    return true;
}

// Loads a saved state as all or nothing. LoadRecord can fail inside the window tree, after the
// GUI's own fields have been replaced, so the present state is first saved to memory and put back
// on failure.
bool hxUserInterfaceLocal::LoadStateFromSaveGame(hxFile* file) {
    // What is there now, kept to go back to when the record turns out damaged.
    hxFile_Memory backup("guibackup");
    SaveStateToSaveGame(&backup);
    backup.Rewind();
    const auto restore = [this, &backup]() {
        RestoreExactly(backup);
        return false;
    };
    if (!LoadRecord(file)) return restore();
    return true;
}

void hxUserInterfaceLocal::RestoreExactly(hxFile_Memory& backup) {
    backup.Rewind();
    // restoringExactly is shared by all window variables, so it must be lowered again however
    // LoadRecord ends, an exception included. The destructor sees to that.
    struct Exactly {
        Exactly() { hxWinVar::restoringExactly = true; }
        ~Exactly() { hxWinVar::restoringExactly = false; }
    } exactly;
    LoadRecord(&backup);
}

// Reads everything of the GUI itself into locals first and assigns it only when all of it has
// arrived. A failure up to that point leaves the GUI untouched; the tree after it is loaded in
// place.
bool hxUserInterfaceLocal::LoadRecord(hxFile* file) {
    int32_t count = 0;
    // The count is held against the bytes left in the file. With 80 bytes to go there can be at
    // most 10 pairs, so a damaged count fails at once and does not start a huge loop.
    if (file->ReadInt(count) != 4) return false;
    // A pair takes at least its two lengths.
    if (count < 0 || count > (file->Length() - file->Tell()) / 8) return false;
    hxDict restored;
    for (int i = 0; i < count; i++) {
        hxStr key;
        hxStr value;
        if (!ReadSaveString(file, key) || !ReadSaveString(file, value)) {
            hxLib::commonService->DeveloperWarning("hxWindow::ReadSaveGameString: invalid length");
            return false;
        }
        restored.Set(key.Text(), value.Text());
    }
    uint8_t bytes[4];
    uint8_t init = 0;
    int32_t stamp = 0;
    float cx = 0.0f;
    float cy = 0.0f;
    int32_t t = 0;
    int32_t r = 0;
    // The reads stop at the first short one, and their order is the one in SaveStateToSaveGame.
    if (file->Read(bytes, 4) != 4 || file->ReadInt(stamp) != 4 || file->Read(&init, 1) != 1 || file->ReadFloat(cx) != 4 ||
        file->ReadFloat(cy) != 4 || file->ReadInt(t) != 4 || file->ReadInt(r) != 4) {
        return false;
    }
    hxStr commands[3];
    for (hxStr& c : commands) {
        if (!ReadSaveString(file, c)) {
            hxLib::commonService->DeveloperWarning("hxWindow::ReadSaveGameString: invalid length");
            return false;
        }
    }
    // From here on the old state is being replaced, and only the caller's backup can bring it
    // back.
    state = restored;
    active = bytes[0] != 0;
    loading = bytes[1] != 0;
    acceptsInput = bytes[2] != 0;
    uniqued = bytes[3] != 0;
    timeStamp = stamp;
    initDone = init != 0;
    cursorX = cx;
    cursorY = cy;
    time = t;
    refs = r;
    activateCommands = commands[0];
    pendingCommands = commands[1];
    returnCommands = commands[2];
    if (desktop != nullptr) {
        if (!desktop->LoadFromSaveGame(file)) return false;
        // Runs only after the whole tree has been loaded.
        desktop->ResolveTransitions();
    }
    return true;
}

// ---- the manager ----------------------------------------------------------------------------

hxUserInterfaceManagerLocal::~hxUserInterfaceManagerLocal() = default;

void hxUserInterfaceManagerLocal::Init() {
    screenRect = hxRectangle(0.0f, 0.0f, 640.0f, 480.0f);
    dc.Init();
    initialized = true;
}

// The manager owns the GUIs in guis, while thinkingGuis only borrows pointers to some of them, so
// both lists are emptied together. The device context goes last, after the windows that were given
// it.
void hxUserInterfaceManagerLocal::Shutdown() {
    for (hxUserInterfaceLocal* gui : guis) delete gui;
    guis.clear();
    thinkingGuis.clear();
    dc.Shutdown();
    initialized = false;
}

void hxUserInterfaceManagerLocal::Enter(hxUserInterfaceLocal* gui) {
    // A reload enters its GUI again, and this check keeps one entry for it, so the GUI is not
    // deleted twice later. It also means the thinking list is filled only at the first entry.
    if (Holds(gui)) return;
    guis.push_back(gui);
    if (gui->Desktop() != nullptr && (gui->Desktop()->flags & HX_WIN_ALWAYSTHINK) != 0) thinkingGuis.push_back(gui);
}

bool hxUserInterfaceManagerLocal::Holds(const hxUserInterfaceLocal* gui) const {
    return std::find(guis.begin(), guis.end(), gui) != guis.end();
}

// Drops each pointer that guis no longer holds. It compares addresses without following them, so
// it can be called after the GUIs have been deleted, and has to be called whenever some were.
void hxUserInterfaceManagerLocal::PruneThinking() {
    thinkingGuis.erase(std::remove_if(thinkingGuis.begin(), thinkingGuis.end(),
                                      [this](hxUserInterfaceLocal* g) { return !Holds(g); }),
                       thinkingGuis.end());
}

// A GUI whose load raised an error was never entered in the list, so it is freed here before the
// error goes on.
static bool LoadNewGui(hxUserInterfaceLocal* gui, const char* name) {
    try {
        return gui->LoadFromFile(name, true, true);
    } catch (...) {
        delete gui;
        throw;
    }
}

void hxUserInterfaceManagerLocal::TouchGui(const char* name) {
    hxUserInterfaceLocal* gui = NewGui();
    // A GUI that loaded was entered in the list by LoadFromText and stays there for a later
    // LookupGui. A false result comes before that step, so the object belongs to no one and is
    // freed here.
    if (!LoadNewGui(gui, name)) delete gui;
}

// Returns a GUI that can be shared, or else loads a new one if autoLoad allows it. Names are
// compared without regard to case.
hxUserInterface* hxUserInterfaceManagerLocal::LookupGui(const char* name, bool autoLoad, bool needUnique,
                                                        bool forceShared) {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < guis.size();) {
        hxUserInterfaceLocal* gui = guis[i];
        // GuiAt can leave empty slots when it grows the list; they are removed as they are met,
        // without moving i on.
        if (gui == nullptr) {
            guis.erase(guis.begin() + static_cast<long>(i));
            continue;
        }
        if (hxStr::CompareNoCase(gui->SourceName(), name) == 0) {
            // A copy is shared only if it takes no input and is not exclusive, as two users of one
            // GUI would otherwise disturb each other's state. forceShared sets all of that aside.
            if (forceShared || (!needUnique && !gui->AcceptsInput() && !gui->IsExclusiveGui())) {
                gui->AddRef();
                // Outside a level load the caller is taken to keep the GUI, and the mark keeps
                // FinishGuiLevelLoad from freeing it.
                if (!inLevelLoad) gui->persistent = true;
                return gui;
            }
        }
        i++;
    }
    if (!autoLoad) return nullptr;
    hxUserInterfaceLocal* gui = NewGui();
    if (!LoadNewGui(gui, name)) {
        delete gui;
        return nullptr;
    }
    // The exclusive mark keeps later look-ups from sharing this GUI, even if it takes no input.
    if (!forceShared) gui->SetExclusiveGui(needUnique);
    if (!inLevelLoad) gui->persistent = true;
    return gui;
}

void hxUserInterfaceManagerLocal::StartGuiLevelLoad() {
    inLevelLoad = true;
    for (hxUserInterfaceLocal* gui : guis) {
        // Counts start afresh for the new level: each look-up during the load adds a reference,
        // and what is still without one at the end is unused. Menu GUIs keep their counts.
        if (gui != nullptr && (gui->Desktop() == nullptr || (gui->Desktop()->flags & HX_WIN_MENUGUI) == 0)) gui->ClearRefs();
    }
    // The declarations' level load has begun: the loading screen draws with them too.
    dc.RefindMaterials();
}

// The engine and the game keep the GUIs they looked up outside a level load without counting
// references (the session's menus, the match's scoreboard), so only GUIs that levels looked up
// are freed once no level uses them.
void hxUserInterfaceManagerLocal::FinishGuiLevelLoad() {
    inLevelLoad = false;
    for (size_t i = 0; i < guis.size();) {
        hxUserInterfaceLocal* gui = guis[i];
        // One reason is enough to keep a GUI: a reference from this level, the persistent mark, or
        // a material that shows it. Empty slots have none and are dropped.
        const bool held = gui != nullptr && (gui->Refs() > 0 || gui->persistent ||
                                             (materialHoldsGui != nullptr && materialHoldsGui(gui)));
        if (!held) {
            delete gui;
            // Erasing moves the next entry to index i, so i advances only when an entry is kept.
            guis.erase(guis.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    // The thinking list may still point at GUIs deleted above, and SetAllGuiTime would follow
    // those pointers.
    PruneThinking();
    dc.RefindMaterials();
    dc.RederiveIcons();
}

void hxUserInterfaceManagerLocal::ReloadGuis(bool all) {
    // LoadFromFile calls Enter while this loop runs over guis. Enter finds each GUI already listed
    // and adds nothing, which keeps the loop's iterator valid.
    for (hxUserInterfaceLocal* gui : guis) {
        if (gui == nullptr) continue;
        if (all || FileTime(gui->SourceName()) > gui->timeStamp) {
            // The name is copied because loading assigns source from the name it is given, which
            // would otherwise point into source itself.
            const hxStr name(gui->SourceName());
            gui->LoadFromFile(name.Text(), true, true);
            // The new tree is told of the state that outlived the reload, at the GUI's own time,
            // so that its clock does not jump.
            gui->NotifyStateChangedAt(gui->Time(), true);
            hxLib::commonService->Printf("reloading %s.\n", name.Text());
        }
    }
}

void hxUserInterfaceManagerLocal::ListGuis() const {
    hxLib::commonService->Printf("\n   size   refs   name\n");
    int total = 0;
    int copies = 0;
    int unique = 0;
    for (const hxUserInterfaceLocal* gui : guis) {
        if (gui == nullptr) continue;
        const int size = gui->Size();
        total += size;
        // "unique" and "copy" go by whether the GUI takes input, not by the exclusive mark.
        if (gui->AcceptsInput()) {
            unique++;
        } else {
            copies++;
        }
        hxLib::commonService->Printf("%6.1fk %4i (%s) %s ( %i transitions )\n", static_cast<double>(size) / 1024.0, gui->Refs(),
                                     gui->AcceptsInput() ? "unique" : "copy", gui->SourceName(),
                                     gui->Desktop() != nullptr ? gui->Desktop()->TransitionCount() : 0);
    }
    hxLib::commonService->Printf("===========\n  %i total Guis ( %i copies, %i unique ), %.2f total Mbytes",
                                 copies + unique, copies, unique, static_cast<double>(total) / 1048576.0);
}

void hxUserInterfaceManagerLocal::WriteGuiList(hxFile* file) {
    for (const hxUserInterfaceLocal* gui : guis) {
        if (gui == nullptr) continue;
        // Each line is a command that loads the GUI again. It is printed through "%s", so a
        // percent sign in a name is not read as a format.
        const hxStr line = hxStr("touchGui ") + gui->SourceName() + "\n";
        hxLib::commonService->Printf("%s", line.Text());
        if (file != nullptr) file->Printf("%s", line.Text());
    }
}

bool hxUserInterfaceManagerLocal::GuiFileExists(const char* name) const {
    if (hxLib::fileService == nullptr || name == nullptr) return false;
    hxFile* file = hxLib::fileService->OpenFileRead(name, true, nullptr);
    if (file == nullptr) return false;
    hxLib::fileService->CloseFile(file);
    return true;
}

void hxUserInterfaceManagerLocal::DiscardGui(hxUserInterface* gui) {
    auto it = std::find(guis.begin(), guis.end(), gui);
    // A null gui is tested separately because the search could find it in an empty slot. A GUI
    // that is not in the list is left alone; one that is gets deleted whatever its reference
    // count.
    if (gui == nullptr || it == guis.end()) return;
    delete *it;
    guis.erase(it);
    PruneThinking();
}

// The index is a position in the list and holds only until an entry before it is erased.
int hxUserInterfaceManagerLocal::GuiIndex(const hxUserInterface* gui) const {
    if (gui == nullptr) return -1;
    auto it = std::find(guis.begin(), guis.end(), gui);
    return it == guis.end() ? -1 : static_cast<int>(it - guis.begin());
}

hxUserInterface* hxUserInterfaceManagerLocal::GuiAt(int index) {
    if (index < 0) return nullptr;
    // The index comes from save games: a list can grow only so far.
    if (index >= 65536) return nullptr;
    while (static_cast<int>(guis.size()) <= index) guis.push_back(nullptr);
    // The list has been padded with empty slots up to the index, and only the slot asked for gets
    // a GUI, still without a tree. With 3 entries and index 5, slots 3 and 4 stay null, which is
    // why loops over guis test for null.
    if (guis[static_cast<size_t>(index)] == nullptr) guis[static_cast<size_t>(index)] = NewGui();
    return guis[static_cast<size_t>(index)];
}

// Keeps only GUIs that have a desktop with the menu flag; references and the persistent mark are
// not looked at.
void hxUserInterfaceManagerLocal::DeleteUnusedGuis() {
    for (size_t i = 0; i < guis.size();) {
        hxUserInterfaceLocal* gui = guis[i];
        if (gui == nullptr || gui->Desktop() == nullptr || (gui->Desktop()->flags & HX_WIN_MENUGUI) == 0) {
            delete gui;
            guis.erase(guis.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    PruneThinking();
}

// Runs the timelines of GUIs that think all the time, drawn or not. The time is set first, so that
// the timeline advances to the new moment.
void hxUserInterfaceManagerLocal::SetAllGuiTime(int t) {
    for (hxUserInterfaceLocal* gui : thinkingGuis) {
        gui->SetTime(t);
        if (gui->Desktop() != nullptr) gui->Desktop()->AdvanceTimeline();
    }
}

void hxUserInterfaceManagerLocal::DefineIcon(const char* name, const char* materialName, int x, int y, int w, int h) {
    dc.DefineIcon(name, materialName, x, y, w, h);
}

// Made once and never destroyed: the GUIs' state dictionaries hold strings of the dictionary
// pools, which may be gone by the time a static manager's destructor ran.
hxUserInterfaceManagerLocal& UiManagerLocal() {
    static hxUserInterfaceManagerLocal* manager = new hxUserInterfaceManagerLocal;
    return *manager;
}

// This initialiser makes the manager during static initialisation at the latest. An earlier call
// from another initialiser gets the same object, as the function creates it on first use.
hxUserInterfaceManager* uiManager = &UiManagerLocal();
