// hxSliderWindow: a value between two bounds shown as a thumb on a track, dragged, paged and
// stepped; it follows a console variable or scrolls a buddy window.
#pragma once

#include "gui/Window.h"

class hxCVar;

// The first-stage image size of a material; 0 for none or a material without stages.
float GUI_MaterialImageWidth(const hxMaterial* m);
float GUI_MaterialImageHeight(const hxMaterial* m);
// The commands the window's scripts produced, taken out of the window.
const char* GUI_TakeFrameCommands(hxWindow* w);

class hxSliderWindow : public hxWindow {
public:
    hxSliderWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxSliderWindow() override = default;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void FinishParse() override;
    void SetActive(bool activate, hxStr& commands) override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void DrawContents(int time, float x, float y) override;
    void DrawBackdrop(const hxRectangle& r) override;
    const char* RoutePointerMove(float dx, float dy) override;
    void AttachBuddy(hxWindow* w) override;
    hxWindow* Buddy() override { return buddy; }
    void FireNamedEvent(const char* name) override;

    // Set-up of a scroll bar that another window makes in code.
    void Configure(const char* winName, const hxRectangle& r, const hxVec4& fore, const hxVec4& mat,
                   const char* backgroundName, const char* thumbName, bool isVertical, bool isScrollbar);
    void SetRange(float lo, float hi, float step);
    void SetValue(float v) { value.SetFloat(v); }
    float Value() const { return value.Value(); }
    float Low() const { return low; }
    float High() const { return high; }
    float PageSize() const { return pageSize; }
    const hxRectangle& ThumbRect() const { return thumbRect; }
    hxCVar* BoundCVar() const { return cvar; }

    hxWinFloat value;
    float low = 0.0f;
    float high = 100.0f;
    float thumbWidth = 0.0f;
    float thumbHeight = 0.0f;
    float stepSize = 1.0f;
    float pageSize = 0.0f;
    bool pageClick = false;
    bool clickPending = false;
    hxRectangle thumbRect;
    const hxMaterial* thumbMaterial = nullptr;
    bool vertical = false;
    bool verticalFlip = false;
    bool scrollbar = false;
    hxWindow* buddy = nullptr;
    hxStr thumbShader;
    hxWinStr cvarStr;
    hxCVar* cvar = nullptr;
    hxWinBool liveUpdate;
    hxWinStr cvarGroup;

private:
    void InitCvar();
    void UpdateCvars(bool read, bool force);
    void NotifyChange();
    float KeyNumber() const;
    float MapToValue(float p, float start, float length) const;
    void ClampValue();
    void TakeThumbSize();
};
