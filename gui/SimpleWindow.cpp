// The simple window: conversion from a parsed plain window, drawing, lookups and its records.
#include "gui/SimpleWindow.h"

#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "gui/DeviceContext.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"
#include "renderer/image/Material.h"

#include <cmath>
#include <cstring>

namespace {

// The full window's variable handed over: its binding, name and value.
void TakeOver(hxWinVar& to, hxWinVar& from, hxWindow* owner) {
    // A variable tied to a state dictionary is bound again under its name with "gui::" in front,
    // so its text is not copied. An unbound one hands over its text instead. The evaluated flag is
    // copied last, so that it ends up equal to the source's after either step.
    to.SetName(from.Name());
    if (from.StateDict() != nullptr) {
        to.Bind((hxStr("gui::") + from.Name()).Text(), owner);
    } else {
        to.SetText(from.Text());
    }
    to.SetEvaluated(from.IsEvaluated());
}

// The field order must match WriteRect. Reading stops at the first short read, which leaves the
// rectangle partly filled.
bool ReadRect(hxFile* f, hxRectangle& r) {
    return f->ReadFloat(r.x) == 4 && f->ReadFloat(r.y) == 4 && f->ReadFloat(r.w) == 4 && f->ReadFloat(r.h) == 4;
}
void WriteRect(hxFile* f, const hxRectangle& r) {
    f->WriteFloat(r.x);
    f->WriteFloat(r.y);
    f->WriteFloat(r.w);
    f->WriteFloat(r.h);
}

}  // namespace

hxSimpleWindow::hxSimpleWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner, hxWindow* parentWindow)
    : gui(owner), dc(context), parent(parentWindow) {
    backGroundName.SetMaterialSlot(&background);
}

// Copies the layout and drawing state of the full window, then takes over its variables one by
// one. The text spacing loses its fraction in the conversion to int, so 1.5 becomes 1.
hxSimpleWindow::hxSimpleWindow(hxWindow* win)
    : name(win->name), gui(win->gui), dc(win->dc), flags(win->flags), placedRect(win->placedRect),
      innerRect(win->innerRect), textArea(win->textArea), origin(win->origin), fontIndex(win->fontIndex),
      matScalex(win->matScalex), matScaley(win->matScaley), borderSize(win->borderSize), textAlign(win->textAlign),
      textAlignx(win->textAlignx), textAligny(win->textAligny), textSpacing(static_cast<int>(win->textSpacing)),
      textStyle(win->textStyle), background(win->background), parent(win->parent) {
    // Variables are bound through the parent where there is one, and through the converted window
    // itself otherwise.
    hxWindow* owner = parent != nullptr ? parent : win;
    TakeOver(text, win->text, owner);
    TakeOver(visible, win->visible, owner);
    TakeOver(rect, win->rect, owner);
    TakeOver(backColor, win->backColor, owner);
    TakeOver(matColor, win->matColor, owner);
    TakeOver(foreColor, win->foreColor, owner);
    TakeOver(borderColor, win->borderColor, owner);
    TakeOver(textScale, win->textScale, owner);
    TakeOver(rotate, win->rotate, owner);
    TakeOver(hidecursor, win->hidecursor, owner);
    // The shear is copied by value and named by hand, without the rebinding that TakeOver does.
    shear.Set(win->shear);
    shear.SetName("shear");
    TakeOver(backGroundName, win->backGroundName, owner);
    // A background name replaces the material pointer copied above with a fresh lookup; with an
    // empty name the copied pointer stays. Materials sorted at post-process or later keep their
    // own sort.
    if (backGroundName.Text()[0] != '\0' && declManager != nullptr) {
        background = declManager->FindMaterial(backGroundName.Text());
        if (background != nullptr && background->GetSort() < hxMaterial::SORT_POST_PROCESS) SetGuiSort(background);
        if (background != nullptr) background->SetImageValue(1);
    }
    backGroundName.SetMaterialSlot(&background);
    // Bound variables are handed to the parent for refreshing. Constants need none, and hidecursor
    // is not in the list.
    if (parent != nullptr) {
        for (hxWinVar* var : std::initializer_list<hxWinVar*>{&text, &visible, &rect, &backColor, &matColor, &foreColor,
                                                              &borderColor, &textScale, &rotate, &shear, &backGroundName}) {
            if (var->StateDict() != nullptr) parent->AddRefreshVar(var);
        }
    }
}

// The component variables made by FindVariable are among these, so pointers it returned for them
// must not outlive the window.
hxSimpleWindow::~hxSimpleWindow() {
    for (hxWinVar* var : ownedVars) delete var;
}

// An inverted rectangle gives its far corner: x 100, y 80, w 30, h 20 is placed at 70, 60. The
// last step still receives the rectangle as written, along with the offsets.
void hxSimpleWindow::ComputeInnerRect(float xofs, float yofs) {
    const hxRectangle r = rect.Value();
    placedRect = r;
    if ((flags & HX_WIN_INVERTRECT) != 0) {
        placedRect.x = r.x - r.w;
        placedRect.y = r.y - r.h;
    }
    GUI_FinishInnerRects(*this, r, xofs, yofs);
}

// Works out the rectangles afresh, then draws back to front: fill, material, border, text. The
// device's transform is saved before any change and put back at the end.
void hxSimpleWindow::Draw(float x, float y) {
    if (!visible.Value() || dc == nullptr) return;
    dc->SetSize(640.0f, 480.0f);
    hxVec3 savedOrigin;
    hxMat3 savedMatrix;
    dc->GetTransformInfo(savedOrigin, savedMatrix);
    ComputeInnerRect(0.0f, 0.0f);
    dc->SetFont(fontIndex);
    // The rectangles are moved to the draw position for the calls below and moved back at the end,
    // so that outside this method they do not contain the caller's offset.
    for (hxRectangle* r : {&placedRect, &innerRect, &textArea}) {
        r->x += x;
        r->y += y;
    }
    const float degrees = rotate.Value();
    const hxVec2 s = shear.Value();
    // With neither rotation nor shear the transform already set on the device stays in force.
    if (degrees != 0.0f || s.x != 0.0f || s.y != 0.0f) {
        hxMat3 m(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        if (degrees != 0.0f) {
            const float radians = degrees * 3.14159265358979323846f / 180.0f;
            // The matrix turns about the window's origin point, shifted by the draw position. At
            // 90 degrees its first two rows are about (0, 1, 0) and (-1, 0, 0).
            m = hxMat3(std::cos(radians), std::sin(radians), 0.0f, -std::sin(radians), std::cos(radians), 0.0f, 0.0f,
                       0.0f, 1.0f);
        }
        if (s.x != 0.0f || s.y != 0.0f) m = m * hxMat3(1.0f, s.x, 0.0f, s.y, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        dc->SetTransformInfo(hxVec3(origin.x + x, origin.y + y, 0.0f), m);
    }
    const bool noClip = (flags & HX_WIN_NOCLIP) != 0;
    if (noClip) dc->EnableClipping(false);
    // Only positive alphas draw here; the full window draws any non-zero one.
    if (backColor.Value().w > 0.0f) dc->DrawFilledRect(placedRect.x, placedRect.y, placedRect.w, placedRect.h, backColor.Value());
    if (background != nullptr && matColor.Value().w > 0.0f) {
        float sx = matScalex;
        float sy = matScaley;
        // The natural scale is placed size over image size: a width of 256 with a 128 wide image
        // gives 2. An image size of zero falls back to 1, which avoids the division.
        if ((flags & HX_WIN_NATURALMATSCALE) != 0) {
            const int w = background->FirstStageImageWidth();
            const int h = background->FirstStageImageHeight();
            sx = w > 0 ? placedRect.w / static_cast<float>(w) : 1.0f;
            sy = h > 0 ? placedRect.h / static_cast<float>(h) : 1.0f;
        }
        dc->DrawMaterial(placedRect.x, placedRect.y, placedRect.w, placedRect.h, background, matColor.Value(), sx, sy);
    }
    if ((flags & HX_WIN_HASBORDER) != 0 && borderSize != 0.0f) {
        dc->DrawRect(placedRect.x, placedRect.y, placedRect.w, placedRect.h, borderSize, borderColor.Value());
    }
    if (text.Text()[0] != '\0') {
        dc->DrawText(text.Text(), textScale.Value(), textAlign, foreColor.Value(), textArea, (flags & HX_WIN_NOWRAP) == 0, -1,
                     false, nullptr, 0, textSpacing, textStyle);
    }
    dc->SetTransformInfo(savedOrigin, savedMatrix);
    // Clipping is switched on here whatever it was before, so the caller is expected to have it
    // on.
    if (noClip) dc->EnableClipping(true);
    for (hxRectangle* r : {&placedRect, &innerRect, &textArea}) {
        r->x -= x;
        r->y -= y;
    }
}

// Deactivation does nothing, and neither does a background whose cinematic length is zero.
void hxSimpleWindow::HandleActivation(bool activate) {
    if (activate && background != nullptr && background->CinematicLength() != 0) background->UpdateCinematic();
}

// Tries the built-in names, then the owned variables, then a single component of a vector or
// rectangle. A null or unknown name gives null. The window keeps ownership of whatever is
// returned.
hxWinVar* hxSimpleWindow::FindVariable(const char* varName) {
    if (varName == nullptr) return nullptr;
    struct Builtin {
        const char* name;
        hxWinVar* var;
    };
    const Builtin builtins[] = {{"background", &backGroundName}, {"visible", &visible},       {"rect", &rect},
                                {"backColor", &backColor},       {"matColor", &matColor},     {"foreColor", &foreColor},
                                {"borderColor", &borderColor},   {"textScale", &textScale},   {"rotate", &rotate},
                                {"shear", &shear},               {"text", &text}};
    for (const Builtin& b : builtins) {
        if (hxStr::CompareNoCase(b.name, varName) == 0) return b.var;
    }
    for (hxWinVar* var : ownedVars) {
        // A name starting with '*' is indirect, so the key it currently stands for is compared
        // instead.
        const hxStr key = var->Name()[0] == '*' ? var->EffectiveKey() : hxStr(var->Name());
        if (key.CompareNoCase(varName) == 0) return var;
    }
    const char* underscore = std::strrchr(varName, '_');
    // Exactly one character must follow the last underscore, in either case. "matColor_W" splits
    // into "matColor" and index 3, while "my_var" is no component.
    if (underscore != nullptr && underscore[1] != '\0' && underscore[2] == '\0') {
        static const char components[] = "xyzw";
        const char* c = std::strchr(components, hxStr::ToLower(underscore[1]));
        if (c != nullptr && *c != '\0') {
            hxStr base;
            base.AppendCounted(varName, static_cast<int32_t>(underscore - varName));
            // The base name goes through the same lookup, so owned variables have components too.
            // A component has none of its own, since it is neither a vector nor a rectangle.
            hxWinVar* inner = FindVariable(base.Text());
            const bool isRect = dynamic_cast<hxWinRectangle*>(inner) != nullptr;
            if (dynamic_cast<hxWinVec4*>(inner) != nullptr || isRect) {
                // As in a full window, the letter's place in "xyzw": a rectangle's "z" is its width
                // and its "w" its height, whether or not its window was made simple.
                const int index = static_cast<int>(c - components);
                hxWinFloatMember* member = new hxWinFloatMember(inner, index);
                member->SetName(varName);
                // Stored under the requested name, the member is found by the loop above next time
                // instead of being made again. It also becomes part of the saved record.
                ownedVars.push_back(member);
                return member;
            }
        }
    }
    return nullptr;
}

// Matches by address, not by name. owner is filled in only on a match, with win cleared to show
// that the variable belongs to a simple window. Variables without an identifier, such as text or
// shear, give -1.
int hxSimpleWindow::VariableIdentifier(const hxWinVar* var, hxChildEntry* owner) {
    const struct {
        const hxWinVar* var;
        int id;
    } ids[] = {{&rect, SIMPLE_VARID_RECT},           {&backColor, SIMPLE_VARID_BACKCOLOR},
               {&matColor, SIMPLE_VARID_MATCOLOR},   {&foreColor, SIMPLE_VARID_FORECOLOR},
               {&borderColor, SIMPLE_VARID_BORDERCOLOR}, {&textScale, SIMPLE_VARID_TEXTSCALE},
               {&rotate, SIMPLE_VARID_ROTATE}};
    for (const auto& i : ids) {
        if (i.var == var) {
            if (owner != nullptr) {
                owner->win = nullptr;
                owner->simple = this;
            }
            return i.id;
        }
    }
    return -1;
}

// The inverse of VariableIdentifier: a variable given an identifier must be added to both.
hxWinVar* hxSimpleWindow::VariableForIdentifier(int id) {
    switch (id) {
        case SIMPLE_VARID_RECT: return &rect;
        case SIMPLE_VARID_BACKCOLOR: return &backColor;
        case SIMPLE_VARID_MATCOLOR: return &matColor;
        case SIMPLE_VARID_FORECOLOR: return &foreColor;
        case SIMPLE_VARID_BORDERCOLOR: return &borderColor;
        case SIMPLE_VARID_TEXTSCALE: return &textScale;
        case SIMPLE_VARID_ROTATE: return &rotate;
        default: return nullptr;
    }
}

// Uses the text area left by the last layout, with its width cut to a whole number. The font is
// selected first because the device measures with its current one, and it stays selected
// afterwards. Without a device, out is untouched.
bool hxSimpleWindow::MeasureText(const char* measured, int* out) {
    if (dc == nullptr) return false;
    dc->SetFont(fontIndex);
    return dc->TextExtent(measured, static_cast<int>(textArea.w), textScale.Value(), out);
}

// Of the variables, only text and backGroundName add their size; ownedVars are not counted.
int hxSimpleWindow::MemoryUsed() const {
    // The record's size is reported as it stands in the GUI listings, whatever this build's layout.
    return SIMPLE_WINDOW_RECORD_BYTES + HeapBytes(name) + text.ByteSize() + backGroundName.ByteSize();
}

// The record has no tags or field names, so LoadFromSaveGame must read the same fields in the same
// order.
void hxSimpleWindow::SaveToSaveGame(hxFile* file) const {
    file->WriteUnsignedInt(flags);
    WriteRect(file, placedRect);
    WriteRect(file, innerRect);
    WriteRect(file, textArea);
    file->WriteFloat(origin.x);
    file->WriteFloat(origin.y);
    file->WriteFloat(matScalex);
    file->WriteFloat(matScaley);
    file->WriteFloat(borderSize);
    file->WriteInt(textAlign);
    file->WriteFloat(textAlignx);
    file->WriteFloat(textAligny);
    file->WriteInt(textSpacing);
    file->WriteInt(textStyle);
    for (const hxWinVar* var : std::initializer_list<const hxWinVar*>{&text, &visible, &rect, &backColor, &matColor,
                                                                      &foreColor, &borderColor, &textScale, &rotate,
                                                                      &shear, &backGroundName}) {
        var->SaveToSaveGame(file);
    }
    // The material is stored by name, with an empty string for none, which loading turns back into
    // null.
    WriteSaveString(file, background != nullptr ? background->GetName() : "");
    // No count is written: the window being loaded must already own the same variables in the same
    // order, including components created by lookups.
    for (const hxWinVar* var : ownedVars) var->SaveToSaveGame(file);
}

// Stops with false at the first short read or failed variable. Fields read before that keep their
// new values, so a failed load leaves the window partly changed.
bool hxSimpleWindow::LoadFromSaveGame(hxFile* file) {
    int32_t align = 0;
    int32_t spacing = 0;
    int32_t style = 0;
    if (file->ReadUnsignedInt(flags) != 4 || !ReadRect(file, placedRect) || !ReadRect(file, innerRect) ||
        !ReadRect(file, textArea) || file->ReadFloat(origin.x) != 4 || file->ReadFloat(origin.y) != 4 ||
        file->ReadFloat(matScalex) != 4 || file->ReadFloat(matScaley) != 4 || file->ReadFloat(borderSize) != 4 ||
        file->ReadInt(align) != 4 || file->ReadFloat(textAlignx) != 4 || file->ReadFloat(textAligny) != 4 ||
        file->ReadInt(spacing) != 4 || file->ReadInt(style) != 4) {
        return false;
    }
    // Only the low byte of the saved alignment is kept: 0x102 loads as 2.
    textAlign = align & 0xff;
    textSpacing = spacing;
    textStyle = style;
    for (hxWinVar* var : std::initializer_list<hxWinVar*>{&text, &visible, &rect, &backColor, &matColor, &foreColor,
                                                          &borderColor, &textScale, &rotate, &shear, &backGroundName}) {
        if (!var->LoadFromSaveGame(file)) return false;
    }
    hxStr materialName;
    if (!ReadSaveString(file, materialName)) return false;
    // The saved material name decides the pointer here, after the backGroundName variable has been
    // loaded.
    background = materialName.Length() > 0 && declManager != nullptr ? declManager->FindMaterial(materialName.Text()) : nullptr;
    SetGuiSort(background);
    for (hxWinVar* var : ownedVars) {
        if (!var->LoadFromSaveGame(file)) return false;
    }
    return true;
}
