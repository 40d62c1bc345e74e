// hxWindow after parsing: timeline, events, focus, activation, transitions, layout, drawing,
// and the save-game and demo records.
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/session/Session.h"
#include "gui/DeviceContext.h"
#include "gui/GuiScript.h"
#include "gui/SimpleWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"
#include "renderer/image/Material.h"
#include "sys/Sys.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

// Read by name where windows draw and run their scripts.
hxCVar gui_debug("gui_debug", "0", CVF_GUI | CVF_INTEGER, "1 outlines every window, 2 also prints its rectangles");
hxCVar gui_edit("gui_edit", "0", CVF_GUI | CVF_BOOL, "labels every window with its position and size");
hxCVar gui_debugScript("gui_debugScript", "0", CVF_GUI | CVF_BOOL, "prints the events and commands GUI scripts run");

namespace {

// Key numbers of the engine's key table.
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_MOUSE1 = 319;

// Answers 0 when the cvar service is not there, so each debug switch read through here then counts
// as off.
int CVarInt(const char* name) { return hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger(name) : 0; }

// Goes through a 32-bit temporary, so v keeps its old value when the file runs short. The 4 is the
// number of bytes a complete read reports.
bool ReadInt(hxFile* f, int& v) {
    int32_t x = 0;
    if (f->ReadInt(x) != 4) return false;
    v = x;
    return true;
}
bool ReadFloat(hxFile* f, float& v) { return f->ReadFloat(v) == 4; }
// Stops at the first field that fails, so a false result can leave r half filled. The field order
// has to stay the same as in WriteRect.
bool ReadRect(hxFile* f, hxRectangle& r) {
    return ReadFloat(f, r.x) && ReadFloat(f, r.y) && ReadFloat(f, r.w) && ReadFloat(f, r.h);
}
void WriteRect(hxFile* f, const hxRectangle& r) {
    f->WriteFloat(r.x);
    f->WriteFloat(r.y);
    f->WriteFloat(r.w);
    f->WriteFloat(r.h);
}

}  // namespace

// ---- interpolation --------------------------------------------------------------------------

void hxVec4Interpolation::Init(float start, float accel, float decel, float duration, const hxVec4& from,
                               const hxVec4& to) {
    // Sets up a ramp in three phases: speeding up, constant speed, slowing down. The times share
    // the unit of start, which for window transitions is GUI time.
    startTime = start;
    accelTime = std::fmax(0.0f, accel);
    decelTime = std::fmax(0.0f, decel);
    // When the two ramps together are longer than the whole run, both shrink by the same factor.
    // With accel 300, decel 300 and duration 400 the factor is 400/600, giving 200 and 200 with no
    // linear part. A duration of zero or less takes both ramps to 0.
    if (accelTime + decelTime > duration) {
        const float scale = duration > 0.0f ? duration / (accelTime + decelTime) : 0.0f;
        accelTime *= scale;
        decelTime *= scale;
    }
    linearTime = std::fmax(0.0f, duration - accelTime - decelTime);
    startValue = from;
    endValue = to;
    // ValueAt does not read the extra fields. They are set here because SaveTransition writes them
    // into the save record, so they need defined values.
    extraStart = start;
    extraDuration = duration;
    extraBase = from;
    extraSpeed = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    extraKind = 0;
}

hxVec4 hxVec4Interpolation::ValueAt(float time) const {
    // The progress f runs from 0 to 1 as the distance covered by a body that speeds up, cruises
    // and slows down, and each component is then blended by the same f.
    const float total = accelTime + linearTime + decelTime;
    // A run of zero length has no middle: it gives endValue from its start time on and startValue
    // before it. This exit also keeps the divisions below away from an empty run.
    if (time <= startTime || total <= 0.0f) return time >= startTime + total ? endValue : startValue;
    if (time >= startTime + total) return endValue;
    const float t = time - startTime;
    // The ramps count half because their average speed is half the cruising speed. This scaling
    // makes f reach exactly 1 at the end. With phases of 100, 200 and 100 the speed is 1/300: f is
    // about 0.042 at t = 50, 0.5 at t = 200 and 1 at t = 400.
    const float speed = 1.0f / (accelTime * 0.5f + linearTime + decelTime * 0.5f);
    float f;
    // t is above zero here, so entering this branch means accelTime is too, and the division is
    // defined.
    if (t < accelTime) {
        f = 0.5f * speed * t * t / accelTime;
    } else if (t < accelTime + linearTime) {
        f = speed * (accelTime * 0.5f + (t - accelTime));
    } else {
        // d is the time already spent slowing down. The quadratic term takes away the distance
        // lost to braking, which comes to half of decelTime at the end.
        const float d = t - accelTime - linearTime;
        f = speed * (accelTime * 0.5f + linearTime + d - 0.5f * d * d / decelTime);
    }
    return hxVec4(startValue.x + (endValue.x - startValue.x) * f, startValue.y + (endValue.y - startValue.y) * f,
                  startValue.z + (endValue.z - startValue.z) * f, startValue.w + (endValue.w - startValue.w) * f);
}

// ---- scripts and timeline -------------------------------------------------------------------

bool hxWindow::RunEventScript(int index) {
    // The false result means that no script ran, and ProcessEvent relies on it: its Escape search
    // moves on to the parent window when a window has no such script.
    if (index < 0 || index >= HX_SCRIPT_COUNT || scripts[index] == nullptr) return false;
    if (CVarInt("gui_debugScript") != 0) {
        hxLib::commonService->Printf("GUI: %s: execute %s\n", Name(), WINDOW_EVENT_NAMES[index]);
    }
    scripts[index]->Run(this);
    return true;
}

bool hxWindow::RunScriptList(hxScriptList* list) {
    if (list == nullptr) return false;
    list->Run(this);
    return true;
}

// Collects commands in frameCommands, joined by " ; ", until SetActive, AdvanceTimeline or
// ProcessEvent passes them on. Adding "a" and then "b" leaves "a ; b". Null and empty commands are
// dropped, so no stray separators arise.
void hxWindow::AddCommand(const char* command) {
    if (command == nullptr || command[0] == '\0') return;
    if (frameCommands.Length() > 0) frameCommands.AppendText(" ; ");
    frameCommands.AppendText(command);
}

void hxWindow::AdvanceTimeline() {
    // While notime is set the timeline stands still and frameCommands is left alone.
    // RestartTimeline clears notime again.
    if (notime.Value()) return;
    const int now = gui != nullptr ? gui->Time() : 0;
    // -1 marks a timeline that has not started. The first call fixes its start, so script times
    // count from the first visible frame and not from the loading of the GUI.
    if (timelineStart == -1) timelineStart = now;
    // Cleared before the timed scripts run, so the text handed to the GUI below holds just what
    // this pass produced.
    frameCommands = "";
    for (hxTimedScript* timed : timedScripts) {
        // In 64 bits: a restored start may lie anywhere in the 32-bit range.
        if (timed->pending && int64_t{now} - timelineStart >= timed->time) {
            // Cleared before the script runs, so that a script which calls RestartTimeline can arm
            // its own entry again without that being undone afterwards.
            timed->pending = false;
            timed->event->Run(this);
        }
    }
    // Commands from the timeline reach the GUI only while it is active. On an inactive GUI the
    // scripts still run and use up their pending mark.
    if (gui != nullptr && gui->IsActive() && frameCommands.Length() > 0) gui->AppendPendingCommands(frameCommands.Text());
}

void hxWindow::RestartTimeline(int t) {
    const int now = gui != nullptr ? gui->Time() : 0;
    // Moves the start back so that the timeline now stands at t: with now = 5000 and t = 2000 the
    // start becomes 3000. The subtraction is done in 64 bits and clamped, because t may be any int
    // and signed overflow is undefined.
    timelineStart = static_cast<int>(std::clamp<int64_t>(int64_t{now} - t, INT32_MIN + 1, INT32_MAX));
    // Only scripts at or after t are armed again. Earlier ones keep their state, so an earlier
    // script that is still pending runs on the next pass, being overdue.
    for (hxTimedScript* timed : timedScripts) {
        if (timed->time >= t) timed->pending = true;
    }
    notime.Set(false);
    // Drops transitions that have already ended and keeps the running ones. Entries without a
    // variable are kept too, since a loaded transition looks like that until ResolveTransitions
    // binds it.
    for (size_t i = 0; i < transitions.size();) {
        if (transitions[i].variable != nullptr && static_cast<float>(now) >= transitions[i].interp.EndTime()) {
            transitions.erase(transitions.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
}

void hxWindow::FireNamedEvent(const char* eventName) {
    // The name is compared without regard to case. Several scripts in one window may carry the
    // same name, and each of them runs, in the order of the list, before the child windows are
    // asked.
    if (eventName == nullptr) return;
    for (hxNamedScript* named : namedScripts) {
        if (named->name.CompareNoCase(eventName) != 0) continue;
        // A caller sets state keys and fires the event at once, before the next frame refreshes
        // the window's bound variables: the script reads what was just set.
        for (hxWinVar* var : refreshVars) var->Refresh();
        RunScriptList(named->event);
    }
    // The event reaches every window that names it, so a GUI's windows answer one broadcast.
    for (hxWindow* child : children) child->FireNamedEvent(eventName);
}

// ---- focus, capture, activation -------------------------------------------------------------

hxWindow* hxWindow::SetFocus(hxWindow* w, bool runScripts) {
    // Null or a window that cannot take focus changes nothing. The null result is then the same as
    // the one for "no window had focus before", so callers cannot tell the two apart by it.
    if (w == nullptr || (w->flags & HX_WIN_FOCUSABLE) == 0) return nullptr;
    hxWindow* desktop = Desktop();
    hxWindow* previous = desktop->focusWindow;
    // The old window loses its flag and hears of the loss before the new one gains anything, so
    // the lose script runs ahead of the gain script. Focusing the window that already has focus
    // runs neither script but still calls FocusGained.
    if (previous != nullptr && previous != w) {
        previous->flags &= ~HX_WIN_HASFOCUS;
        previous->FocusLost();
        if (runScripts) previous->RunEventScript(HX_ON_LOSEFOCUS);
    }
    if (runScripts && previous != w) w->RunEventScript(HX_ON_GAINFOCUS);
    w->flags |= HX_WIN_HASFOCUS;
    w->FocusGained();
    // The focus is recorded on the desktop last, so while the scripts above run, focusWindow still
    // names the previous window.
    desktop->focusWindow = w;
    return previous;
}

hxWindow* hxWindow::SetCapture(hxWindow* w) {
    hxWindow* desktop = Desktop();
    hxWindow* previous = desktop->captureWindow;
    // Tells the first direct child of this window that is flagged as holding capture that it has
    // lost it. The search does not go deeper than the direct children.
    for (hxWindow* child : children) {
        if ((child->flags & HX_WIN_HASCAPTURE) != 0) {
            child->CaptureLost();
            break;
        }
    }
    // Null is a valid argument: it releases the capture without giving it to another window.
    if (w != nullptr) {
        w->flags |= HX_WIN_HASCAPTURE;
        w->CaptureGained();
    }
    desktop->captureWindow = w;
    return previous;
}

void hxWindow::BringToTop(hxWindow* w) {
    // Modal windows are the ones that can be raised. For any other window the call does nothing.
    if (w != nullptr && (w->flags & HX_WIN_MODAL) == 0) return;
    for (size_t i = 0; i < children.size(); i++) {
        if (children[i] == w) {
            // Windows later in children are drawn later and are asked first by HoverChildAt, so
            // moving w to the end raises it for both drawing and pointer hits. Only the order of
            // children changes; childEntries keeps the order of definition.
            children.erase(children.begin() + static_cast<long>(i));
            children.push_back(w);
            return;
        }
    }
}

// A window counts as shown only if it and all its ancestors are visible, because DrawWithChildren
// stops at a hidden window and never reaches the children.
bool hxWindow::IsShownChain() const {
    for (const hxWindow* w = this; w != nullptr; w = w->parent) {
        if (!w->visible.Value()) return false;
    }
    return true;
}

void hxWindow::SetActive(bool activate, hxStr& commands) {
    // Bound variables are refreshed first, so the activation script reads current state.
    for (hxWinVar* var : refreshVars) var->Refresh();
    RunEventScript(activate ? HX_ON_ACTIVATE : HX_ON_DEACTIVATE);
    // Moves this window's commands into the shared string ahead of those of its children. Clearing
    // frameCommands keeps a later ProcessEvent from returning the same commands again.
    if (frameCommands.Length() > 0) {
        if (commands.Length() > 0) commands.AppendText(" ; ");
        commands.AppendText(frameCommands.Text());
        frameCommands = "";
    }
    for (hxChildEntry& entry : childEntries) {
        if (entry.simple != nullptr) entry.simple->HandleActivation(activate);
    }
    for (hxWindow* child : children) child->SetActive(activate, commands);
    // Just the root adds a closing separator, and only to text that is not empty, so the caller
    // can append further commands directly.
    if (commands.Length() > 0 && parent == nullptr) commands.AppendText(" ; ");
}

void hxWindow::RunInit() {
    // A save being restored brings the GUI's state back itself; onInit would overwrite it.
    if (session == nullptr || !session->IsRestoringSave()) RunEventScript(HX_ON_INIT);
    for (hxWindow* child : children) child->RunInit();
}

// Scripts run from the parent down. The refresh at the end covers the whole subtree, so bound
// variables pick up what the trigger scripts changed.
void hxWindow::FireTrigger() {
    RunEventScript(HX_ON_TRIGGER);
    for (hxWindow* child : children) child->FireTrigger();
    NotifyStateChanged(true);
}

void hxWindow::NotifyStateChanged(bool redraw) {
    for (hxWinVar* var : refreshVars) var->Refresh();
    for (hxWindow* child : children) child->NotifyStateChanged(redraw);
}

void hxWindow::SaveStateToDict(hxDict* dict, bool) {
    for (hxWindow* child : children) child->SaveStateToDict(dict, true);
}

void hxWindow::LoadStateFromDict(hxDict* dict, bool) {
    for (hxWindow* child : children) child->LoadStateFromDict(dict, true);
}

// noEvents silences the enter and leave scripts only. The hover flag and hoverWindow are still
// kept up to date by RoutePointerMove.
void hxWindow::PointerLeft() {
    if (!noEvents.Value()) RunEventScript(HX_ON_MOUSEEXIT);
}

void hxWindow::PointerEntered() {
    if (!noEvents.Value()) RunEventScript(HX_ON_MOUSEENTER);
}

// ---- input ----------------------------------------------------------------------------------

bool hxWindow::Contains(float x, float y) const {
    // Uses the screen position stored by the last LayOut or DrawWithChildren with the size from
    // placedRect. A window that has been moved since then is still hit at its old place until it
    // is laid out or drawn again.
    const hxRectangle r(screenX, screenY, placedRect.w, placedRect.h);
    return r.Contains(x, y);
}

// The topmost visible child under the point, searched from the last drawn.
hxWindow* hxWindow::HoverChildAt(float x, float y) {
    for (size_t i = children.size(); i-- > 0;) {
        hxWindow* child = children[i];
        // A hidden child takes its whole subtree out of the search, as it does in drawing.
        if (!child->visible.Value()) continue;
        // Descendants are asked before the child itself and without testing the child's own
        // rectangle, so a nested window that reaches outside its parent can still be found.
        if (hxWindow* inner = child->HoverChildAt(x, y)) return inner;
        if (child->Contains(x, y)) return child;
    }
    return nullptr;
}

// Ignores the movement passed in and works from the GUI's cursor position. Hover is kept on the
// desktop, so it does not matter which window of the tree the call starts from.
const char* hxWindow::RoutePointerMove(float, float) {
    if (gui == nullptr) return "";
    hxWindow* desktop = Desktop();
    hxWindow* over = desktop->HoverChildAt(gui->CursorPosX(), gui->CursorPosY());
    // Scripts run only when the hovered window changes. The old window is left first, then
    // hoverWindow is replaced, then the new one is entered; over is null when the point hits no
    // child.
    if (over != desktop->hoverWindow) {
        if (desktop->hoverWindow != nullptr) {
            desktop->hoverWindow->hover = false;
            desktop->hoverWindow->PointerLeft();
        }
        desktop->hoverWindow = over;
        if (over != nullptr) {
            over->hover = true;
            over->PointerEntered();
        }
    }
    return "";
}

const char* hxWindow::ProcessEvent(const hxSysEvent* event, bool* updateVisuals) {
    // The returned pointer refers to this static string, which all windows share, so it holds good
    // only until the next call. Callers that need the text for longer must copy it.
    static hxStr answer;
    answer = "";
    if (event == nullptr || gui == nullptr) return answer.Text();
    // Set for any event that gets this far, whether or not a window reacts to it.
    if (updateVisuals != nullptr) *updateVisuals = true;
    hxWindow* desktop = Desktop();
    hxWindow* source = nullptr;
    // The desktop hands input on to the window classes that answer it themselves: the focused
    // one takes keys and characters, the captured one pointer moves.
    hxStr forwarded;
    // Only the desktop hands events on. A window class that falls back on this method for its own
    // handling therefore does not forward the event a second time.
    const bool routes = this == desktop;
    // The typeid test picks classes derived from hxWindow. Plain windows are left out because the
    // script handling further down serves them.
    auto answersItself = [desktop](const hxWindow* w) {
        return w != nullptr && w != desktop && typeid(*w) != typeid(hxWindow) && w->IsShownChain();
    };
    hxWindow* const focused = desktop->focusWindow;
    // The pad follows the hover: its D-pad moves between windows, and its buttons go to the
    // hovered window, unless the focused window holds the input itself.
    const bool padMove = event->type == SE_KEY && IsPadButton(event->value) && focused != desktop->captureWindow &&
                         (IsPadDirection(event->value) || (desktop->hoverWindow != nullptr && desktop->hoverWindow != focused));
    // Letting go of the mouse button ends the capture before anything else looks at the event. The
    // event then carries on, so the focused window still gets its release script below.
    if (routes && event->type == SE_KEY && event->value == KEY_MOUSE1 && event->value2 == 0 &&
        desktop->captureWindow != nullptr) {
        desktop->captureWindow->CaptureLost();
        desktop->captureWindow = nullptr;
    }
    // Escape is the scripts' (a typing line must not swallow it), unless the focused window holds
    // the input, as an open popup list does: then it closes just that.
    const bool escapeToFocus = focused != nullptr && focused == desktop->captureWindow;
    // Mouse button 1 is left out because clicks go by the window under the pointer, not by the
    // focus. The key's up or down state is not tested, so the focused class sees releases as well
    // as presses.
    if (routes && answersItself(focused) && !padMove &&
        (event->type == SE_CHAR ||
         (event->type == SE_KEY && event->value != KEY_MOUSE1 && (event->value != KEY_ESCAPE || escapeToFocus)))) {
        // The nested call may use the same static answer, so its result is first copied to a local
        // string and then assigned back.
        forwarded = focused->ProcessEvent(event, updateVisuals);
        answer = forwarded;
        return answer.Text();
    }
    if (event->type == SE_MOUSE) {
        desktop->RoutePointerMove(static_cast<float>(event->value), static_cast<float>(event->value2));
        // source is the window whose commands are gathered at the end, here the one the pointer
        // has just entered or is still over.
        source = desktop->hoverWindow;
        hxWindow* held = desktop->captureWindow;
        // Capture goes before hover: while another window holds it, the movement goes there even
        // when the pointer is over something else.
        if (routes && held != nullptr && held != desktop && (held->flags & HX_WIN_HASCAPTURE) != 0) {
            held->RoutePointerMove(static_cast<float>(event->value), static_cast<float>(event->value2));
        } else if (routes && answersItself(source)) {
            // A hovered window class follows the pointer too: a time line shows the preview under it.
            source->RoutePointerMove(static_cast<float>(event->value), static_cast<float>(event->value2));
        }
    } else if (event->type == SE_JOYSTICK) {
        // A captured window sees the stick through its own move routing.
        hxWindow* held = desktop->captureWindow;
        if (routes && held != nullptr && held != desktop && (held->flags & HX_WIN_HASCAPTURE) != 0) {
            const float v = static_cast<float>(event->value2);
            // Axis 0 becomes horizontal and axis 1 vertical movement, with the other direction at
            // zero. Any other axis number arrives as no movement at all.
            held->RouteJoystickMove(event->value == 0 ? v : 0.0f, event->value == 1 ? v : 0.0f);
        }
    } else if (routes && event->type == SE_KEY && event->value2 != 0 && IsPadButton(event->value)) {
        // Only presses get here, since value2 is 0 on release. If the pad handler already has an
        // answer from another window, it is returned at once and the gathering at the end is
        // skipped.
        source = HandlePadButton(event->value, forwarded, updateVisuals);
        if (forwarded.Length() > 0) {
            answer = forwarded;
            return answer.Text();
        }
    } else if (event->type == SE_KEY && event->value2 != 0) {
        if (event->value == KEY_ESCAPE) {
            // The innermost shown window around the focus that has an Escape script answers it,
            // so a page or a dialog can take Escape back from the desktop.
            source = desktop;
            // Starts at the focused window, or at the desktop if nothing has focus, and climbs
            // through the parents. The desktop is asked even when it is hidden; other windows must
            // be shown.
            for (hxWindow* w = desktop->focusWindow != nullptr ? desktop->focusWindow : desktop; w != nullptr;
                 w = w->parent) {
                if ((w == desktop || w->IsShownChain()) && w->RunEventScript(HX_ON_ESC)) {
                    source = w;
                    break;
                }
            }
        } else if (event->value == KEY_MOUSE1) {
            // Looks up the hovered window afresh before the click, because windows may have moved
            // or appeared under a pointer that stood still.
            RoutePointerMove(0.0f, 0.0f);
            // Climbs from the hovered window to the first one that accepts the click, so pressing
            // a label that takes no focus inside a button activates the button.
            for (hxWindow* w = desktop->hoverWindow; w != nullptr; w = w->parent) {
                // A scroll bar takes no focus but handles its own press.
                const bool bar = w == desktop->hoverWindow && (w->flags & HX_WIN_FOCUSABLE) == 0;
                if (routes && bar && answersItself(w)) {
                    forwarded = w->ProcessEvent(event, updateVisuals);
                    answer = forwarded;
                    return answer.Text();
                }
                // Focus is moved before the press is handed over, so the window class handles its
                // first click as the focused window.
                if (routes && (w->flags & HX_WIN_FOCUSABLE) != 0 && answersItself(w)) {
                    SetFocus(w, true);
                    forwarded = w->ProcessEvent(event, updateVisuals);
                    answer = forwarded;
                    return answer.Text();
                }
                // Plain windows get focus first and then run their action script. The walk ends
                // here, so windows further out do not act on the same click.
                if ((w->flags & HX_WIN_FOCUSABLE) != 0 && w->IsShownChain()) {
                    SetFocus(w, true);
                    w->RunEventScript(HX_ON_ACTION);
                    source = w;
                    break;
                }
            }
        } else if (event->value == KEY_ENTER && desktop->focusWindow != nullptr) {
            // Enter runs two scripts in a row, the enter script and then the same action script
            // that a click runs. A shown window class with focus has normally taken the key
            // already.
            source = desktop->focusWindow;
            source->RunEventScript(HX_ON_ENTER);
            source->RunEventScript(HX_ON_ACTION);
        }
    } else if (event->type == SE_KEY && event->value == KEY_MOUSE1 && desktop->focusWindow != nullptr) {
        // Only releases arrive here, since presses went into the branch above. The release goes to
        // the focused window, even if the pointer has moved off it since the press.
        source = desktop->focusWindow;
        source->RunEventScript(HX_ON_ACTIONRELEASE);
    }
    // The commands the scripts produced, from the window that ran them and from the desktop.
    for (hxWindow* w : {source, desktop}) {
        if (w == nullptr || w->frameCommands.Length() == 0) continue;
        if (answer.Length() > 0) answer.AppendText(" ; ");
        answer.AppendText(w->frameCommands.Text());
        w->frameCommands = "";
        if (source == desktop) break;
    }
    return answer.Text();
}

// ---- transitions ----------------------------------------------------------------------------

void hxWindow::AddTransition(hxWinVar* dest, const hxVec4& from, const hxVec4& to, int time, float accel, float decel) {
    // The transition starts at the current GUI time and is added beside those already running. Two
    // on the same variable both write each frame, and the later entry has the last word.
    if (dest == nullptr) return;
    hxTransition t;
    t.variable = dest;
    const int now = gui != nullptr ? gui->Time() : 0;
    t.interp.Init(static_cast<float>(now), accel, decel, static_cast<float>(time), from, to);
    transitions.push_back(t);
}

void hxWindow::StopTransitions() {
    // Variables stay at the value last written; they do not jump to the end of the transition.
    transitions.clear();
    flags &= ~HX_WIN_ANIMATING;
}

void hxWindow::UpdateTransitions() {
    if (transitions.empty()) return;
    const float now = static_cast<float>(gui != nullptr ? gui->Time() : 0);
    for (size_t i = 0; i < transitions.size();) {
        hxTransition& t = transitions[i];
        if (t.variable == nullptr) {
            transitions.erase(transitions.begin() + static_cast<long>(i));
            continue;
        }
        // All transitions of one pass use the same time, so those that started together stay in
        // step.
        const hxVec4 value = t.interp.ValueAt(now);
        // Colors, vectors and rectangles take all four components. Any other variable, including a
        // single component of a vector, takes its number from x.
        if (dynamic_cast<hxWinVec4*>(t.variable) != nullptr || dynamic_cast<hxWinRectangle*>(t.variable) != nullptr) {
            t.variable->SetVector(value);
        } else {
            t.variable->SetFloat(value.x);
        }
        // The value is written before this test, so a transition that ran out between two frames
        // is still applied once before it is removed. After an erase the index stays, because the
        // next entry has moved into its place.
        if (now >= t.interp.EndTime()) {
            transitions.erase(transitions.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    if (transitions.empty()) flags &= ~HX_WIN_ANIMATING;
}

int hxWindow::TransitionCount() const {
    int count = static_cast<int>(transitions.size());
    for (const hxWindow* child : children) count += child->TransitionCount();
    return count;
}

void hxWindow::ResetCinematics() {
    if (background != nullptr) background->ResetCinematicTime(gui != nullptr ? gui->Time() : 0);
}

// Turns a variable's address into a number that can be saved, and reports in owner which window
// holds it. -1 means that neither this window nor anything below it has the variable in its table.
int hxWindow::VariableIdentifier(const hxWinVar* var, hxChildEntry* owner) {
    struct Id {
        const hxWinVar* var;
        int id;
    };
    const Id ids[] = {{&rect, VARID_RECT},           {&backColor, VARID_BACKCOLOR},     {&matColor, VARID_MATCOLOR},
                      {&foreColor, VARID_FORECOLOR}, {&hoverColor, VARID_HOVERCOLOR},   {&borderColor, VARID_BORDERCOLOR},
                      {&textScale, VARID_TEXTSCALE}, {&rotate, VARID_ROTATE}};
    // Compares addresses, not values, so two variables with equal contents are not confused.
    for (const Id& i : ids) {
        if (i.var == var) {
            if (owner != nullptr) {
                owner->win = this;
                owner->simple = nullptr;
            }
            return i.id;
        }
    }
    for (hxChildEntry& entry : childEntries) {
        const int id = entry.win != nullptr ? entry.win->VariableIdentifier(var, owner)
                                            : entry.simple->VariableIdentifier(var, owner);
        if (id != -1) return id;
    }
    return -1;
}

// The reverse of VariableIdentifier for this one window. Both tables have to list the same pairs,
// or a loaded transition would end up on a different variable.
hxWinVar* hxWindow::VariableForIdentifier(int id) {
    switch (id) {
        case VARID_RECT: return &rect;
        case VARID_BACKCOLOR: return &backColor;
        case VARID_MATCOLOR: return &matColor;
        case VARID_FORECOLOR: return &foreColor;
        case VARID_HOVERCOLOR: return &hoverColor;
        case VARID_BORDERCOLOR: return &borderColor;
        case VARID_TEXTSCALE: return &textScale;
        case VARID_ROTATE: return &rotate;
        default: return nullptr;
    }
}

bool hxWindow::ResolveTransitions() {
    for (size_t i = 0; i < transitions.size();) {
        hxTransition& t = transitions[i];
        // Picks out the entries that came from a save: LoadTransition leaves the variable null and
        // fills in the identifier and the owner's name.
        if (t.variable == nullptr && t.variableId != -1) {
            hxChildEntry* entry = Desktop()->FindChild(t.ownerName.Text());
            hxWinVar* var = nullptr;
            if (entry != nullptr) {
                var = entry->win != nullptr ? entry->win->VariableForIdentifier(t.variableId)
                                            : entry->simple->VariableForIdentifier(t.variableId);
            }
            // Component 0 to 3 means that a single number inside the variable was animated, for
            // example 1 for the y of a rectangle. The saved wrapper cannot be restored, so a new
            // one is made around the variable found. A component of -1 binds the variable whole.
            if (var != nullptr && t.component >= 0 && t.component < 4) {
                hxWinFloatMember* member = new hxWinFloatMember(var, t.component);
                // The new wrapper goes to the window that holds the variable it points into, not
                // to the window running the transition.
                if (entry->win != nullptr) {
                    entry->win->AddOwnedVar(member);
                } else {
                    entry->simple->ownedVars.push_back(member);
                }
                var = member;
            }
            t.variable = var;
        }
        // If the owner or the variable cannot be found, the transition is dropped without failing
        // the load.
        if (t.variable == nullptr) {
            transitions.erase(transitions.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    for (hxWindow* child : children) child->ResolveTransitions();
    return true;
}

// ---- layout ---------------------------------------------------------------------------------

void hxWindow::ComputeInnerRect(float xofs, float yofs) {
    const hxRectangle r = rect.Value();
    placedRect = r;
    // With this flag the rectangle's position names its lower right corner: x 100, y 80, w 30, h
    // 20 is placed at 70, 60.
    if ((flags & HX_WIN_INVERTRECT) != 0) {
        placedRect.x = r.x - r.w;
        placedRect.y = r.y - r.h;
    }
    // Centering replaces the position computed so far, including an inverted one. A window 200
    // wide in a parent 640 wide is placed at x 220. The root has no parent, so the flags do
    // nothing there.
    if (parent != nullptr) {
        if ((flags & HX_WIN_CENTERX) != 0) placedRect.x = (parent->rect.Value().w - r.w) * 0.5f;
        if ((flags & HX_WIN_CENTERY) != 0) placedRect.y = (parent->rect.Value().h - r.h) * 0.5f;
    }
    GUI_FinishInnerRects(*this, r, xofs, yofs);
}

// Stores screen positions for the whole subtree without drawing, so Contains can be used before
// the first frame. Unlike drawing, it visits hidden windows too.
void hxWindow::LayOut(float x, float y) {
    ComputeInnerRect(0.0f, 0.0f);
    placedRect.x += x;
    placedRect.y += y;
    innerRect.x += x;
    innerRect.y += y;
    textArea.x += x;
    textArea.y += y;
    screenX = placedRect.x;
    screenY = placedRect.y;
    // Runs while innerRect still includes the offset, since the children need the screen position
    // of this window's inner area.
    for (hxWindow* child : children) child->LayOut(innerRect.x + childOffsetX, innerRect.y + childOffsetY);
    // Takes the offset out again. Between calls these rectangles are relative to the parent, and
    // DrawWithChildren adds the parent's position itself.
    placedRect.x -= x;
    placedRect.y -= y;
    innerRect.x -= x;
    innerRect.y -= y;
    textArea.x -= x;
    textArea.y -= y;
}

void hxWindow::ClientToScreen(hxRectangle* r) const {
    int x = 0;
    int y = 0;
    for (const hxWindow* w = this; w != nullptr; w = w->parent) {
        // The sum is cut to a whole number at each level, not once at the end. With 10.7 here and
        // 5.6 in the parent it goes 10, then 15, where cutting the full sum would give 16.
        x = static_cast<int>(static_cast<float>(x) + w->rect.Value().x);
        y = static_cast<int>(static_cast<float>(y) + w->rect.Value().y);
    }
    r->x += static_cast<float>(x);
    r->y += static_cast<float>(y);
}

void hxWindow::ScreenToClient(hxRectangle* r) const {
    int x = 0;
    int y = 0;
    // Builds the offset with the same steps and the same cutting as ClientToScreen, so the two
    // cancel each other out as long as no rectangle changes in between.
    for (const hxWindow* w = this; w != nullptr; w = w->parent) {
        x = static_cast<int>(static_cast<float>(x) + w->rect.Value().x);
        y = static_cast<int>(static_cast<float>(y) + w->rect.Value().y);
    }
    r->x -= static_cast<float>(x);
    r->y -= static_cast<float>(y);
}

// ---- drawing --------------------------------------------------------------------------------

void hxWindow::SelectFont() {
    if (dc != nullptr) dc->SetFont(fontIndex);
}

float hxWindow::FontHeight() {
    // The device context measures the font selected last, so this window's font has to be selected
    // first. Without a device context the size is 0.
    SelectFont();
    return dc != nullptr ? static_cast<float>(dc->MaxCharHeight(textScale.Value())) : 0.0f;
}

float hxWindow::FontWidth() {
    SelectFont();
    return dc != nullptr ? static_cast<float>(dc->MaxCharWidth(textScale.Value())) : 0.0f;
}

void hxWindow::ApplyTransform(float x, float y) {
    if (dc == nullptr) return;
    // The pivot is the window's origin moved by the parent's drawing position, so rotation and
    // shear turn about that point and not about the corner of the screen.
    const hxVec3 pivot(origin.x + x, origin.y + y, 0.0f);
    hxMat3 m(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    const float degrees = rotate.Value();
    if (degrees != 0.0f) {
        const float radians = degrees * 3.14159265358979323846f / 180.0f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        m = hxMat3(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (shear.x != 0.0f || shear.y != 0.0f) {
        const hxMat3 shearMatrix(1.0f, shear.x, 0.0f, shear.y, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        // The rotation stands on the left of the product. Matrix products depend on the order, so
        // swapping the two changes the picture as soon as a window has both.
        m = m * shearMatrix;
    }
    dc->SetTransformInfo(pivot, m);
}

void hxWindow::DrawBackdrop(const hxRectangle& r) {
    if (dc == nullptr) return;
    const hxVec4 back = backColor.Value();
    // w is the alpha, so a fully transparent color costs no draw call.
    if (back.w != 0.0f) dc->DrawFilledRect(r.x, r.y, r.w, r.h, back);
    if (background != nullptr && matColor.Value().w != 0.0f) {
        float sx = matScalex;
        float sy = matScaley;
        if ((flags & HX_WIN_NATURALMATSCALE) != 0) {
            const int w = background->FirstStageImageWidth();
            const int h = background->FirstStageImageHeight();
            // The scale follows from the window and image sizes: a window 256 wide with an image
            // 64 wide gives 4. If the image reports no size, 1 is used and the division by zero is
            // avoided.
            sx = w > 0 ? r.w / static_cast<float>(w) : 1.0f;
            sy = h > 0 ? r.h / static_cast<float>(h) : 1.0f;
        }
        dc->DrawMaterial(r.x, r.y, r.w, r.h, background, matColor.Value(), sx, sy);
    }
}

void hxWindow::DrawBorder(const hxRectangle& r) {
    if (dc == nullptr) return;
    if ((flags & HX_WIN_HASBORDER) != 0 && borderSize != 0.0f && borderColor.Value().w != 0.0f) {
        dc->DrawRect(r.x, r.y, r.w, r.h, borderSize, borderColor.Value());
    }
}

void hxWindow::DrawContents(int, float x, float y) {
    if (dc == nullptr || text.Length() == 0) return;
    SelectFont();
    // Works on a copy, because textArea has to stay relative to the parent for the next frame.
    hxRectangle area = textArea;
    area.x += x;
    area.y += y;
    dc->DrawText(text.Text(), textScale.Value(), textAlign, foreColor.Value(), area, (flags & HX_WIN_NOWRAP) == 0, -1,
                 false, nullptr, 0, static_cast<int>(textSpacing), textStyle);
    if (CVarInt("gui_edit") != 0) {
        dc->EnableClipping(false);
        char label[64];
        const hxRectangle r = rect.Value();
        std::snprintf(label, sizeof(label), "x: %i  y: %i", static_cast<int>(r.x), static_cast<int>(r.y));
        dc->DrawText(label, 0.25f, 0, foreColor.Value(), hxRectangle(r.x, r.y - 15.0f, 100.0f, 20.0f), false);
        std::snprintf(label, sizeof(label), "w: %i  h: %i", static_cast<int>(r.w), static_cast<int>(r.h));
        dc->DrawText(label, 0.25f, 0, foreColor.Value(), hxRectangle(r.x + r.w, r.y + r.h + 5.0f, 100.0f, 20.0f), false);
        dc->EnableClipping(true);
    }
}

void hxWindow::DrawDebug() {
    const int mode = CVarInt("gui_debug");
    if (dc == nullptr || mode == 0) return;
    const hxRectangle r(screenX, screenY, placedRect.w, placedRect.h);
    // Clipping is off so that outlines and text show even where they pass the window's clip
    // rectangle; it is turned on again at the end.
    dc->EnableClipping(false);
    if (mode == 1) {
        dc->DrawRect(r.x, r.y, r.w, r.h, 1.0f, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    } else if (mode == 2) {
        char buffer[512];
        const hxRectangle v = rect.Value();
        std::snprintf(buffer, sizeof(buffer),
                      "%s%sRect: %0.1f, %0.1f, %0.1f, %0.1f\nDraw Rect: %0.1f, %0.1f, %0.1f, %0.1f\n"
                      "Client Rect: %0.1f, %0.1f, %0.1f, %0.1f\nCursor: %0.1f : %0.1f\n",
                      text.Text(), text.Text()[0] != '\0' ? "\n" : "", v.x, v.y, v.w, v.h, placedRect.x, placedRect.y,
                      placedRect.w, placedRect.h, innerRect.x, innerRect.y, innerRect.w, innerRect.h,
                      gui != nullptr ? gui->CursorPosX() : 0.0f, gui != nullptr ? gui->CursorPosY() : 0.0f);
        dc->DrawText(buffer, textScale.Value(), textAlign, foreColor.Value(), r, true, -1, false, nullptr, 0,
                     static_cast<int>(textSpacing), textStyle);
    }
    dc->EnableClipping(true);
}

void hxWindow::DrawWithChildren(float x, float y) {
    // Bound variables come first because the expressions evaluated next may read them.
    for (hxWinVar* var : refreshVars) var->Refresh();
    // Visibility may itself be an expression, so the registers run before it is read.
    ComputeRegisters(-1, true);
    if (!visible.Value()) return;
    // Reached by visible windows only, so a hidden window runs no timed scripts. The timeline
    // measures against the GUI clock, so scripts that fell due meanwhile run together in the first
    // frame the window is shown again.
    AdvanceTimeline();
    UpdateTransitions();
    // Evaluated a second time, because the timeline scripts and transitions may just have changed
    // values that the expressions use.
    ComputeRegisters(-1, true);
    ComputeInnerRect(0.0f, 0.0f);
    const hxRectangle drawRect(placedRect.x + x, placedRect.y + y, placedRect.w, placedRect.h);
    // Kept for Contains and DrawDebug, and set before the exit below, so this window's position is
    // up to date even without a device context.
    screenX = drawRect.x;
    screenY = drawRect.y;
    if (dc == nullptr) return;
    const bool transformed = rotate.Value() != 0.0f || shear.x != 0.0f || shear.y != 0.0f;
    if (transformed) ApplyTransform(x, y);
    const bool clip = (flags & HX_WIN_NOCLIP) == 0;
    // Clipping to this window also holds for everything drawn below it, because the rectangle is
    // popped only after the children and the debug output.
    if (clip) dc->PushClipRect(drawRect);
    DrawBackdrop(drawRect);
    DrawBorder(drawRect);
    DrawContents(gui != nullptr ? gui->Time() : 0, x, y);
    // Children are placed relative to the inner area, moved by the child offset.
    const float childX = x + innerRect.x + childOffsetX;
    const float childY = y + innerRect.y + childOffsetY;
    // Every child in definition order; the full ones in their drawing order among them.
    size_t nextFull = 0;
    // An entry for a full window only marks a slot, filled by the next window from children. With
    // entries A, a simple window S, then B, raising A makes the order B, S, A: S keeps its place
    // while the full windows swap.
    for (hxChildEntry& entry : childEntries) {
        if (entry.simple != nullptr) {
            entry.simple->Draw(childX, childY);
        } else if (nextFull < children.size()) {
            children[nextFull++]->DrawWithChildren(childX, childY);
        }
    }
    DrawDebug();
    if (clip) dc->PopClipRect();
    if (transformed) dc->ClearTransform();
}

// ---- accounting -----------------------------------------------------------------------------

int hxWindow::MemoryUsed() const {
    int bytes = HeapBytes(name) + text.ByteSize() + backGroundName.ByteSize();
    for (const hxWinVar* var : ownedVars) bytes += var->ByteSize();
    for (const hxScriptList* list : scripts) {
        if (list != nullptr) bytes += list->ByteSize();
    }
    for (const hxTimedScript* t : timedScripts) bytes += 12 + t->event->ByteSize();
    for (const hxNamedScript* n : namedScripts) bytes += 36 + n->event->ByteSize();
    bytes += static_cast<int>(ops.size()) * EXPR_OP_REPORT_SIZE;
    // Adds the simple windows only; full child windows are not part of this sum.
    for (const hxChildEntry& entry : childEntries) {
        if (entry.simple != nullptr) bytes += entry.simple->MemoryUsed();
    }
    return bytes;
}

// ---- save games -----------------------------------------------------------------------------

hxStr hxWindow::ReadSaveGameStringChecked(hxFile* file, bool& ok) {
    // ok is only ever set to false, so a caller can use one flag for several reads, provided it
    // starts as true.
    hxStr out;
    if (!ReadSaveString(file, out)) {
        hxLib::commonService->DeveloperWarning("hxWindow::ReadSaveGameString: invalid length");
        ok = false;
    }
    return out;
}

bool hxWindow::SaveTransition(hxFile* file, const hxTransition& t) {
    const hxWinVar* var = t.variable;
    int component = -1;
    // A transition on a single component points to a wrapper that the identifier table does not
    // know. The component number and the variable inside are taken out, so the search can match
    // the real one.
    if (const auto* member = dynamic_cast<const hxWinFloatMember*>(var)) {
        component = member->ComponentIndex();
        var = member->Inner();
    }
    hxChildEntry owner;
    // The search starts at the desktop, because a window's transition may change a variable of
    // another window.
    const int id = var != nullptr ? Desktop()->VariableIdentifier(var, &owner) : -1;
    if (id == -1 || (owner.win == nullptr && owner.simple == nullptr)) {
        // A variable that cannot be named is written as a bare -1 with nothing after it. The
        // record still has to exist, since SaveToSaveGame has already written the count.
        file->WriteInt(-1);
        return true;
    }
    file->WriteInt(id);
    WriteSaveString(file, owner.win != nullptr ? owner.win->Name() : owner.simple->name.Text());
    // The interpolation's seven fields, padded to its fixed block.
    const hxVec4Interpolation& i = t.interp;
    const float head[4] = {i.startTime, i.accelTime, i.linearTime, i.decelTime};
    for (float f : head) file->WriteFloat(f);
    for (int c = 0; c < 4; c++) file->WriteFloat((&i.startValue.x)[c]);
    for (int c = 0; c < 4; c++) file->WriteFloat((&i.endValue.x)[c]);
    file->WriteFloat(i.extraStart);
    file->WriteFloat(i.extraDuration);
    for (int c = 0; c < 4; c++) file->WriteFloat((&i.extraBase.x)[c]);
    for (int c = 0; c < 4; c++) file->WriteFloat((&i.extraSpeed.x)[c]);
    file->WriteInt(i.extraKind);
    // Adds up to 92 bytes. Zeros fill the rest of the fixed block, and the static_assert stops the
    // build if the fields outgrow it.
    constexpr int written = 4 * 4 + 16 + 16 + 8 + 16 + 16 + 4;
    static_assert(written <= TRANSITION_INTERP_BYTES);
    const uint8_t zero[TRANSITION_INTERP_BYTES - written] = {};
    file->Write(zero, sizeof(zero));
    file->WriteInt(component);
    return true;
}

// Reads the record in the order SaveTransition writes it. Pointers cannot be saved, so the entry
// keeps the identifier and the owner's name until ResolveTransitions looks them up.
bool hxWindow::LoadTransition(hxFile* file, hxTransition& t) {
    int id = 0;
    if (!ReadInt(file, id)) return false;
    t.variable = nullptr;
    t.variableId = id;
    if (id == -1) return true;
    bool ok = true;
    t.ownerName = ReadSaveGameStringChecked(file, ok);
    if (!ok) return false;
    hxVec4Interpolation& i = t.interp;
    float* head[4] = {&i.startTime, &i.accelTime, &i.linearTime, &i.decelTime};
    for (float* f : head) {
        if (!ReadFloat(file, *f)) return false;
    }
    for (int c = 0; c < 4; c++) {
        if (!ReadFloat(file, (&i.startValue.x)[c])) return false;
    }
    for (int c = 0; c < 4; c++) {
        if (!ReadFloat(file, (&i.endValue.x)[c])) return false;
    }
    if (!ReadFloat(file, i.extraStart) || !ReadFloat(file, i.extraDuration)) return false;
    for (int c = 0; c < 4; c++) {
        if (!ReadFloat(file, (&i.extraBase.x)[c])) return false;
    }
    for (int c = 0; c < 4; c++) {
        if (!ReadFloat(file, (&i.extraSpeed.x)[c])) return false;
    }
    if (!ReadInt(file, i.extraKind)) return false;
    constexpr int read = 4 * 4 + 16 + 16 + 8 + 16 + 16 + 4;
    uint8_t pad[TRANSITION_INTERP_BYTES - read];
    // The padding must be read although its content is ignored, otherwise the component after it
    // would come from the wrong position.
    if (file->Read(pad, sizeof(pad)) != static_cast<int>(sizeof(pad))) return false;
    return ReadInt(file, t.component);
}

// The order of these writes is the file format, and LoadFromSaveGame has to read in the same
// order. Scripts, owned variables and child entries are written without a count, so a save fits
// only a window tree built with the same structure.
void hxWindow::SaveToSaveGame(hxFile* file) {
    WriteSaveString(file, frameCommands.Text());
    file->WriteFloat(screenX);
    file->WriteFloat(screenY);
    file->WriteInt(childId);
    file->WriteUnsignedInt(flags);
    file->WriteInt(lastRunTime);
    WriteRect(file, placedRect);
    WriteRect(file, innerRect);
    file->WriteFloat(origin.x);
    file->WriteFloat(origin.y);
    file->WriteInt(timelineStart);
    file->WriteFloat(childOffsetX);
    file->WriteFloat(childOffsetY);
    file->WriteInt(cursor);
    for (float f : {forceAspectWidth, forceAspectHeight, matScalex, matScaley, borderSize}) file->WriteFloat(f);
    file->Write(&textAlign, 1);
    file->WriteFloat(textAlignx);
    file->WriteFloat(textAligny);
    file->WriteInt(textStyle);
    file->WriteFloat(textSpacing);
    file->WriteFloat(shear.x);
    file->WriteFloat(shear.y);
    WriteSaveString(file, name.Text());
    WriteSaveString(file, comment.Text());
    // LoadFromSaveGame has the same list. A variable added, removed or moved in one of them must
    // change in the other too.
    const hxWinVar* builtins[] = {&notime,      &visible,   &rect,    &backColor, &matColor,       &foreColor, &hoverColor,
                                  &borderColor, &textScale, &noEvents, &rotate,   &text,           &backGroundName, &hidecursor};
    for (const hxWinVar* var : builtins) var->SaveToSaveGame(file);
    for (const hxWinVar* var : ownedVars) var->SaveToSaveGame(file);
    WriteRect(file, textArea);
    // Window pointers are saved as child identifiers, with -1 for none.
    for (const hxWindow* w : {focusWindow, captureWindow, hoverWindow}) file->WriteInt(w != nullptr ? w->childId : -1);
    for (const hxScriptList* list : scripts) {
        if (list != nullptr) list->SaveToSaveGame(file);
    }
    for (const hxTimedScript* t : timedScripts) {
        const uint8_t pending = t->pending ? 1 : 0;
        file->Write(&pending, 1);
        file->WriteInt(t->time);
        t->event->SaveToSaveGame(file);
    }
    // Transitions come and go while the GUI runs, so unlike the scripts around them their number
    // has to be stored.
    file->WriteInt(static_cast<int32_t>(transitions.size()));
    for (const hxTransition& t : transitions) SaveTransition(file, t);
    for (const hxNamedScript* n : namedScripts) {
        WriteSaveString(file, n->name.Text());
        n->event->SaveToSaveGame(file);
    }
    registerTable.SaveToSaveGame(file);
    // Children follow in definition order, each with its whole subtree, so raising a window does
    // not change the layout of the file.
    for (hxChildEntry& entry : childEntries) {
        if (entry.win != nullptr) {
            entry.win->SaveToSaveGame(file);
        } else {
            entry.simple->SaveToSaveGame(file);
        }
    }
}

// Writes straight into the window while reading and stops at the first failure. After false the
// window holds a mix of old and loaded state.
bool hxWindow::LoadFromSaveGame(hxFile* file) {
    bool ok = true;
    frameCommands = ReadSaveGameStringChecked(file, ok);
    if (!ok) return false;
    int f = 0;
    if (!ReadFloat(file, screenX) || !ReadFloat(file, screenY) || !ReadInt(file, childId) || !ReadInt(file, f) ||
        !ReadInt(file, lastRunTime) || !ReadRect(file, placedRect) || !ReadRect(file, innerRect) ||
        !ReadFloat(file, origin.x) || !ReadFloat(file, origin.y) || !ReadInt(file, timelineStart) ||
        !ReadFloat(file, childOffsetX) || !ReadFloat(file, childOffsetY) || !ReadInt(file, cursor)) {
        return false;
    }
    // The flags were written as unsigned but read through the signed helper; the cast brings back
    // the same 32 bits.
    flags = static_cast<uint32_t>(f);
    for (float* v : {&forceAspectWidth, &forceAspectHeight, &matScalex, &matScaley, &borderSize}) {
        if (!ReadFloat(file, *v)) return false;
    }
    if (file->Read(&textAlign, 1) != 1 || !ReadFloat(file, textAlignx) || !ReadFloat(file, textAligny) ||
        !ReadInt(file, textStyle) || !ReadFloat(file, textSpacing) || !ReadFloat(file, shear.x) ||
        !ReadFloat(file, shear.y)) {
        return false;
    }
    name = ReadSaveGameStringChecked(file, ok);
    if (!ok) return false;
    comment = ReadSaveGameStringChecked(file, ok);
    if (!ok) return false;
    hxWinVar* builtins[] = {&notime,      &visible,   &rect,     &backColor, &matColor, &foreColor,      &hoverColor,
                            &borderColor, &textScale, &noEvents, &rotate,    &text,     &backGroundName, &hidecursor};
    for (hxWinVar* var : builtins) {
        if (!var->LoadFromSaveGame(file)) return false;
    }
    for (hxWinVar* var : ownedVars) {
        if (!var->LoadFromSaveGame(file)) return false;
    }
    if (!ReadRect(file, textArea)) return false;
    // Only kept for now: the children's identifiers are loaded further down, so the windows cannot
    // be looked up yet.
    int ids[3];
    for (int& id : ids) {
        if (!ReadInt(file, id)) return false;
    }
    for (hxScriptList* list : scripts) {
        if (list != nullptr && !list->LoadFromSaveGame(file)) return false;
    }
    for (hxTimedScript* t : timedScripts) {
        uint8_t pending = 0;
        if (file->Read(&pending, 1) != 1 || !ReadInt(file, t->time) || !t->event->LoadFromSaveGame(file)) return false;
        t->pending = pending != 0;
    }
    int count = 0;
    if (!ReadInt(file, count)) return false;
    // Each record takes at least its identifier.
    if (count < 0 || count > (file->Length() - file->Tell()) / 4) return false;
    // Transitions from before the load would otherwise go on changing the restored variables.
    transitions.clear();
    for (int i = 0; i < count; i++) {
        // At this point the variable is still null. UpdateTransitions removes such entries, so
        // ResolveTransitions has to run before the next frame is drawn.
        hxTransition t;
        if (!LoadTransition(file, t)) return false;
        transitions.push_back(t);
    }
    for (hxNamedScript* n : namedScripts) {
        n->name = ReadSaveGameStringChecked(file, ok);
        if (!ok || !n->event->LoadFromSaveGame(file)) return false;
    }
    if (!registerTable.LoadFromSaveGame(file)) return false;
    for (hxChildEntry& entry : childEntries) {
        const bool loaded = entry.win != nullptr ? entry.win->LoadFromSaveGame(file) : entry.simple->LoadFromSaveGame(file);
        if (!loaded) return false;
    }
    // Runs once, in the root, after all children have been read. Other windows read their three
    // identifiers just to move past them in the file.
    if (parent == nullptr) {
        // The desktop finds the focus, capture and hover windows again by their identifiers.
        focusWindow = captureWindow = hoverWindow = nullptr;
        hxWindow** targets[3] = {&focusWindow, &captureWindow, &hoverWindow};
        std::vector<hxWindow*> stack{this};
        while (!stack.empty()) {
            hxWindow* w = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; k++) {
                // An identifier that matches no window leaves its pointer null, so nothing has
                // focus, capture or hover after loading.
                if (ids[k] != -1 && w->childId == ids[k] && w != this) *targets[k] = w;
            }
            for (hxWindow* child : w->children) stack.push_back(child);
        }
    }
    return true;
}
