// hxSliderWindow: thumb placement, dragging, paging, key steps and the console-variable link.
#include "gui/SliderWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/DeviceContext.h"
#include "gui/ListWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "renderer/image/Material.h"
#include "sys/Sys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Looks up a material by name and passes it to SetGuiSort. A null or empty name falls back to
// "_default", and without a declManager the result is null, which the image-size functions below
// accept.
const hxMaterial* FindOrDefault(const char* name) {
    const hxMaterial* material =
        declManager != nullptr ? declManager->FindMaterial(name != nullptr && name[0] != '\0' ? name : "_default")
                               : nullptr;
    SetGuiSort(material);
    return material;
}

}  // namespace

float GUI_MaterialImageWidth(const hxMaterial* m) {
    return m != nullptr && m->GetNumStages() > 0 ? static_cast<float>(m->FirstStageImageWidth()) : 0.0f;
}

float GUI_MaterialImageHeight(const hxMaterial* m) {
    return m != nullptr && m->GetNumStages() > 0 ? static_cast<float>(m->FirstStageImageHeight()) : 0.0f;
}

// The text moves into a static string before the window's own is emptied, so the returned pointer
// outlives the clearing. The next call overwrites that string, whichever window it is for, so use
// or copy the result first.
const char* GUI_TakeFrameCommands(hxWindow* w) {
    static hxStr taken;
    taken = w->frameCommands;
    w->frameCommands = "";
    return taken.Text();
}

// liveUpdate starts as true, so a slider follows its console variable unless something sets the
// variable otherwise.
hxSliderWindow::hxSliderWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    liveUpdate.Set(true);
    value.SetName("value");
    cvarStr.SetName("cvar");
    liveUpdate.SetName("liveUpdate");
    cvarGroup.SetName("cvarGroup");
    thumbMaterial = FindOrDefault("_default");
}

// The slider's own four variables are matched first, ignoring case, and for them owner is left
// unwritten. Any other name goes to the base window.
hxWinVar* hxSliderWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (hxStr::CompareNoCase(varName, "value") == 0) return &value;
    if (hxStr::CompareNoCase(varName, "cvar") == 0) return &cvarStr;
    if (hxStr::CompareNoCase(varName, "liveUpdate") == 0) return &liveUpdate;
    if (hxStr::CompareNoCase(varName, "cvarGroup") == 0) return &cvarGroup;
    return hxWindow::FindVariable(varName, fixup, owner);
}

bool hxSliderWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    if (hxStr::CompareNoCase(keyword, "stepsize") == 0 || hxStr::CompareNoCase(keyword, "step") == 0) {
        stepSize = src->ParseFloat();
        return true;
    }
    struct FloatKeyword {
        const char* name;
        float* target;
    };
    const FloatKeyword floats[] = {{"pagesize", &pageSize}, {"low", &low}, {"high", &high}};
    for (const FloatKeyword& k : floats) {
        if (hxStr::CompareNoCase(keyword, k.name) == 0) {
            *k.target = src->ParseFloat();
            return true;
        }
    }
    struct BoolKeyword {
        const char* name;
        bool* target;
    };
    const BoolKeyword bools[] = {{"vertical", &vertical}, {"verticalflip", &verticalFlip}, {"scrollbar", &scrollbar}};
    for (const BoolKeyword& k : bools) {
        if (hxStr::CompareNoCase(keyword, k.name) == 0) {
            *k.target = src->ParseBool();
            return true;
        }
    }
    // Only the name is kept here. FinishParse sets thumbMaterial from it, so the thumb's size is
    // not known before parsing ends.
    if (hxStr::CompareNoCase(keyword, "thumbshader") == 0) {
        hxToken token;
        if (!src->ReadToken(&token)) return false;
        thumbShader = token.Text();
        FindOrDefault(thumbShader.Text());
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

void hxSliderWindow::TakeThumbSize() {
    thumbWidth = GUI_MaterialImageWidth(thumbMaterial);
    thumbHeight = GUI_MaterialImageHeight(thumbMaterial);
}

// Needs the keywords and variables already read, because the thumb material comes from thumbShader
// and InitCvar looks up the name in cvarStr. The value is 0 until the console variable is first
// read.
void hxSliderWindow::FinishParse() {
    value.SetFloat(0.0f);
    thumbMaterial = FindOrDefault(thumbShader.Text());
    TakeThumbSize();
    flags |= HX_WIN_FOCUSABLE | 0x4000u;
    InitCvar();
}

// Does in code what parsing does for a slider from a file, but without HX_WIN_FOCUSABLE and
// without InitCvar. With cvar still null, such a slider draws nothing until AttachBuddy gives it a
// window to scroll. Flags set before this call are lost.
void hxSliderWindow::Configure(const char* winName, const hxRectangle& r, const hxVec4& fore, const hxVec4& mat,
                               const char* backgroundName, const char* thumbName, bool isVertical, bool isScrollbar) {
    name = winName;
    forceAspectWidth = 640.0f;
    forceAspectHeight = 480.0f;
    matScalex = 1.0f;
    matScaley = 1.0f;
    notime.Set(false);
    visible.Set(true);
    flags = 0;
    rect.SetVector(r.ToVec4());
    foreColor.SetVector(fore);
    matColor.SetVector(mat);
    thumbMaterial = FindOrDefault(thumbName);
    TakeThumbSize();
    background = FindOrDefault(backgroundName);
    flags |= 0x4000u;
    vertical = isVertical;
    scrollbar = isScrollbar;
}

void hxSliderWindow::SetRange(float lo, float hi, float step) {
    low = lo;
    high = hi;
    stepSize = step;
}

void hxSliderWindow::InitCvar() {
    const char* guiName = gui != nullptr ? gui->SourceName() : "";
    if (cvarStr.Text()[0] == '\0') {
        // A slider with a buddy needs no console variable, so only one without either is worth a
        // warning.
        if (buddy == nullptr) {
            hxLib::commonService->DeveloperWarning("hxSliderWindow::InitCvar: gui '%s' window '%s' has an empty cvar string",
                                                   guiName, name.Text());
        }
        cvar = nullptr;
        return;
    }
    cvar = cvarSystem != nullptr ? cvarSystem->FindCVar(cvarStr.Text()) : nullptr;
    if (cvar == nullptr) {
        hxLib::commonService->DeveloperWarning("hxSliderWindow::InitCvar: gui '%s' window '%s' references undefined cvar '%s'",
                                               guiName, name.Text(), cvarStr.Text());
    }
}

// Reads the number the GUI's state holds under the console variable's name; a missing key counts
// as 0.
float hxSliderWindow::KeyNumber() const {
    if (gui == nullptr) return 0.0f;
    const char* text = gui->State().GetString(cvarStr.Text(), "0");
    return static_cast<float>(std::atof(text));
}

// Brings the console variable and the GUI's state key of the same name into step; read says which
// side wins. With the variable at 0.5 and the key at 0.8, a read leaves both at 0.5 and a write
// leaves both at 0.8. Without force, nothing happens while liveUpdate is off.
void hxSliderWindow::UpdateCvars(bool read, bool force) {
    if (buddy != nullptr || cvar == nullptr || (!force && !liveUpdate.Value())) return;
    value.SetFloat(cvar->FloatValue());
    if (KeyNumber() == value.Value()) return;
    if (read) {
        if (gui != nullptr) gui->SetStateReal(cvarStr.Text(), value.Value());
    } else {
        value.SetFloat(KeyNumber());
        cvar->SetFloat(value.Value());
    }
}

void hxSliderWindow::NotifyChange() {
    if (buddy != nullptr) {
        buddy->BuddyChanged(this);
        return;
    }
    // The state must take the new value before UpdateCvars runs, because that first overwrites
    // value with the console variable's old number and then fetches the new one from the state.
    // With liveUpdate off the change waits in the state for a "cvar write" event.
    if (gui != nullptr) gui->SetStateReal(cvarStr.Text(), value.Value());
    UpdateCvars(false, false);
}

void hxSliderWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    // Forced, so that activation shows the console variable's present value even with liveUpdate
    // off; a change still waiting in the state is replaced.
    if (activate) UpdateCvars(true, true);
}

const char* hxSliderWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    if (event == nullptr || event->type != SE_KEY || event->value2 == 0) return "";
    const int key = event->value;
    if (key == guikey::MOUSE1) {
        // RoutePointerMove ignores a window without the capture flag, so the capture is asked for
        // first. The direct call then lets the press itself move the thumb, before any pointer
        // motion.
        SetCapture(this);
        clickPending = true;
        RoutePointerMove(0.0f, 0.0f);
        return "";
    }
    float v = value.Value();
    if (key == guikey::RIGHTARROW || key == guikey::KP_RIGHTARROW) {
        v += stepSize;
    } else if (key == guikey::LEFTARROW || key == guikey::KP_LEFTARROW) {
        v -= stepSize;
    } else if (key == guikey::MOUSE2 && gui != nullptr) {
        // thumbRect is where the last draw put the thumb, so the step goes towards the cursor as
        // the player sees it.
        const float cy = gui->CursorPosY();
        if (cy > thumbRect.y) v += stepSize;
        if (cy < thumbRect.y) v -= stepSize;
    }
    value.SetFloat(v);
    NotifyChange();
    return "";
}

// Turns a pointer position into a value: start is the thumb centre's first position and length the
// distance it can travel. A track without length gives t = 0, which avoids a division by zero.
float hxSliderWindow::MapToValue(float p, float start, float length) const {
    float t = length != 0.0f ? (p - start) / length : 0.0f;
    if (vertical && verticalFlip) t = 1.0f - t;
    const float v = t * (high - low) + low;
    if (stepSize > 0.0f) {
        // Half a step is added before cutting down, which rounds to the nearest step. With a step
        // of 10, 47 becomes 52 and then 50, while 44 becomes 49 and then 40. Steps are counted
        // from zero, not from low.
        const float centred = v + stepSize * 0.5f;
        return centred - std::fmod(centred, stepSize);
    }
    return v;
}

void hxSliderWindow::ClampValue() {
    if (value.Value() > high) {
        value.SetFloat(high);
    } else if (value.Value() < low) {
        value.SetFloat(low);
    }
}

// Works from the GUI's cursor position, not from the deltas passed in, and only while this window
// holds the capture.
const char* hxSliderWindow::RoutePointerMove(float, float) {
    if ((flags & HX_WIN_HASCAPTURE) == 0 || gui == nullptr) return "";
    const float px = gui->CursorPosX();
    const float py = gui->CursorPosY();
    if (vertical) {
        // The thumb's centre follows the pointer, so half a thumb is lost at each end. With a
        // height of 200 and a thumb of 20, the track starts 10 below the top and is 180 long.
        const float start = screenY + thumbHeight * 0.5f;
        const float length = placedRect.h - thumbHeight;
        if (pageSize > 0.0f) {
            // Whether a press pages or drags is decided once, on the first call after it.
            // Otherwise a drag that outran the thumb would turn into paging.
            if (clickPending) {
                clickPending = false;
                pageClick = py < thumbRect.y || py > thumbRect.y + thumbRect.h;
            }
            if (!pageClick) {
                value.SetFloat(MapToValue(py, start, length));
            } else {
                // pageClick stays true after this, so giving up the capture is what keeps further
                // pointer moves from paging again.
                CaptureLost();
                const bool above = py < thumbRect.y;
                // A click above the thumb goes towards low, or towards high when flipped. With a
                // pageSize of 5 and a value of 20, that gives 15, or 25 when flipped.
                const float sign = (above ? -1.0f : 1.0f) * (verticalFlip ? -1.0f : 1.0f);
                value.SetFloat(value.Value() + sign * pageSize);
            }
        } else if (py >= start && py <= start + length) {
            value.SetFloat(MapToValue(py, start, length));
        } else if (py < start) {
            value.SetFloat(verticalFlip ? high : low);
        } else {
            value.SetFloat(verticalFlip ? low : high);
        }
    } else {
        // A horizontal slider does not page: pageSize is ignored and a press beyond either end
        // jumps to that bound.
        const float start = screenX + thumbWidth * 0.5f;
        const float length = placedRect.w - thumbWidth;
        if (px >= start && px <= start + length) {
            value.SetFloat(MapToValue(px, start, length));
        } else {
            value.SetFloat(px < start ? low : high);
        }
    }
    // Paging and rounding can both leave the range. With high at 95 and a step of 10, the far end
    // of the track rounds to 100 and is brought back to 95 here.
    ClampValue();
    NotifyChange();
    return "";
}

void hxSliderWindow::DrawBackdrop(const hxRectangle& r) {
    if ((cvar == nullptr && buddy == nullptr) || high - low <= 0.0f) return;
    if (scrollbar) {
        hxWindow::DrawBackdrop(r);
        return;
    }
    // The track is shortened by half a thumb at each end, so that it ends under the thumb's centre
    // at both bounds. A scroll bar keeps its full length instead.
    hxRectangle track = r;
    if (vertical) {
        track.y += thumbHeight * 0.5f;
        track.h -= thumbHeight;
    } else {
        track.x += thumbWidth * 0.5f;
        track.w -= thumbWidth;
    }
    hxWindow::DrawBackdrop(track);
}

// Besides drawing, this places thumbRect, which the paging and right-button code compares the
// cursor with, and keeps the hover state up to date.
void hxSliderWindow::DrawContents(int, float x, float y) {
    if (cvar == nullptr && buddy == nullptr) return;
    // A size of 0 means the material had no image size when it was last asked, so it is asked
    // again at each draw until it has one.
    if (thumbWidth == 0.0f || thumbHeight == 0.0f) TakeThumbSize();
    UpdateCvars(true, false);
    ClampValue();
    // An empty range has no thumb position, and the division below would be by zero.
    if (high - low <= 0.0f) return;
    const hxRectangle placed(placedRect.x + x, placedRect.y + y, placedRect.w, placedRect.h);
    float t = (value.Value() - low) / (high - low);
    if (vertical) {
        if (verticalFlip) t = 1.0f - t;
        thumbRect.x = placed.x;
        // The thumb moves over the height it does not fill itself. With a height of 200, a thumb
        // of 20 and t = 0.25, it sits 45 below the top.
        thumbRect.y = (placed.h - thumbHeight) * t + placed.y;
    } else {
        thumbRect.y = placed.y;
        thumbRect.x = (placed.w - thumbWidth) * t + placed.x;
    }
    thumbRect.w = thumbWidth;
    thumbRect.h = thumbHeight;
    hxVec4 colour = foreColor.Value();
    if (hover && !noEvents.Value() && gui != nullptr && Contains(gui->CursorPosX(), gui->CursorPosY())) {
        colour = hoverColor.Value();
    } else {
        hover = false;
    }
    // While dragged, the thumb stays highlighted even when the pointer has slipped off the window.
    if ((flags & HX_WIN_HASCAPTURE) != 0) {
        colour = hoverColor.Value();
        hover = true;
    }
    if (dc == nullptr) return;
    dc->DrawMaterial(thumbRect.x, thumbRect.y, thumbRect.w, thumbRect.h, thumbMaterial, colour, 1.0f, 1.0f);
    if ((flags & HX_WIN_HASFOCUS) != 0) {
        dc->DrawRect(thumbRect.x + 1.0f, thumbRect.y + 1.0f, thumbRect.w - 2.0f, thumbRect.h - 2.0f, 1.0f, colour);
    }
}

// From now on changes go to the buddy and the console variable is left alone. A list sets the page
// to its visible rows, but only if no page size was given before.
void hxSliderWindow::AttachBuddy(hxWindow* w) {
    buddy = w;
    if (pageSize == 0.0f) {
        if (hxListWindow* list = dynamic_cast<hxListWindow*>(w)) pageSize = static_cast<float>(list->VisibleRows());
    }
}

void hxSliderWindow::FireNamedEvent(const char* eventName) {
    if (eventName == nullptr) return;
    // The lengths 10 and 11 skip the prefix, so "cvar write audio" is compared as "audio" with
    // cvarGroup, case included. Both calls are forced, which is how sliders with liveUpdate off
    // load and store their values.
    if (std::strncmp(eventName, "cvar read ", 10) == 0) {
        if (std::strcmp(eventName + 10, cvarGroup.Text()) == 0) UpdateCvars(true, true);
    } else if (std::strncmp(eventName, "cvar write ", 11) == 0) {
        if (std::strcmp(eventName + 11, cvarGroup.Text()) == 0) UpdateCvars(false, true);
    } else if (std::strncmp(eventName, "scrollDown", 10) == 0) {
        value.SetFloat(value.Value() + stepSize);
        if (value.Value() > high) value.SetFloat(high);
        NotifyChange();
    } else if (std::strncmp(eventName, "scrollUp", 8) == 0) {
        value.SetFloat(value.Value() - stepSize);
        if (value.Value() < low) value.SetFloat(low);
        NotifyChange();
    }
}
