// hxDeviceContext: the drawing surface every GUI window draws through: the 640 x 480 virtual
// screen scaled to the render system's 2D space, clip rectangles, a transform, fonts and icons.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "gui/WinVar.h"
#include "renderer/backend/Font.h"

#include <string>
#include <vector>

class hxMaterial;

// Gives a material the GUI's sort value, -2.
void SetGuiSort(const hxMaterial* material);

class hxDeviceContext {
public:
    void Init();
    void Shutdown();
    void SetSize(float width, float height);
    void SetFont(int index);
    int FontCount() const;
    void SetCursor(int which) { cursor = which == 1 ? 1 : 0; }
    // Returns whether the matrix is the identity.
    bool SetTransformInfo(const hxVec3& origin, const hxMat3& matrix);
    void GetTransformInfo(hxVec3& origin, hxMat3& matrix) const;
    void ClearTransform();
    void PushClipRect(float x, float y, float w, float h);
    void PushClipRect(const hxRectangle& r) { PushClipRect(r.x, r.y, r.w, r.h); }
    void PopClipRect();
    void EnableClipping(bool on) { enableClipping = on; }
    int FindFont(const char* name);
    void DefineIcon(const char* name, const char* materialName, int x, int y, int w, int h);
    void RederiveIcons();
    // Finds its own materials again after a level load returned them to their defaults.
    void RefindMaterials();

    // True when clipping leaves nothing; st may be null.
    bool ClippedCoords(float* x, float* y, float* w, float* h, float* s1, float* t1, float* s2, float* t2) const;
    void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, const hxMaterial* mat);
    void DrawMaterial(float x, float y, float w, float h, const hxMaterial* mat, const hxVec4& colour, float scaleX = 1.0f,
                      float scaleY = 1.0f);
    void DrawFilledRect(float x, float y, float w, float h, const hxVec4& colour);
    void DrawRect(float x, float y, float w, float h, float size, const hxVec4& colour);
    void DrawCursor(float* x, float* y, float size);

    float SetFontByScale(float scale);
    int CharWidth(unsigned char c, float scale, float extra = 0.0f);
    int MaxCharWidth(float scale);
    int MaxCharHeight(float scale);
    // extra widens each drawn character as CharWidth's does; colour escapes add nothing.
    int TextWidth(const char* text, float scale, int limit = -1, float extra = 0.0f);
    bool TextExtent(const char* text, int length, float scale, int* width);
    // Lays the text out in the rectangle and draws it unless calculateOnly; the number of lines.
    // spacing widens every character's advance by that many font units, as CharWidth's extra.
    int DrawText(const char* text, float scale, int align, const hxVec4& colour, const hxRectangle& rect, bool wrap,
                 int cursorAt = -1, bool calculateOnly = false, std::vector<int>* breaks = nullptr, int limit = 0,
                 int spacing = 0, int style = 0);

    const hxMaterial* WhiteMaterial() const { return whiteImage; }
    bool OverStrike() const { return overStrike; }
    void SetOverStrike(bool on) { overStrike = on; }
    // "_" in overstrike mode, else "|", at the baseline y; hidden on alternate blink phases.
    void DrawEditCursor(float x, float y, float scale);
    // The rectangle and the style of the last DrawText.
    const hxRectangle& LastTextRect() const { return textRect; }
    int LastTextStyle() const { return textStyle; }

private:
    struct Icon {
        std::string name;
        std::string materialName;
        const hxMaterial* material = nullptr;
        int x, y, w, h;
        float s1 = 0.0f, t1 = 0.0f, s2 = 1.0f, t2 = 1.0f;
        float width = 0.0f, height = 0.0f;
    };
    void DeriveIcon(Icon& icon);
    // The icon an icon escape ("^i" and three characters) names, null when none is defined.
    const Icon* FindIconEscape(const char* escape) const;
    // Width of the first length characters: escapes add nothing, icon escapes their icon's width.
    float SpanWidth(const char* text, int length, float scale, float extra = 0.0f);
    void PaintChar(float x, float y, float w, float h, float scale, float s1, float t1, float s2, float t2,
                   const hxMaterial* mat);
    void DrawLine(const char* line, int length, float x, float baseline, float scale, const hxVec4& colour,
                  float extra);

    const hxMaterial* cursorImages[2] = {nullptr, nullptr};
    const hxMaterial* scrollImages[7] = {};
    const hxMaterial* whiteImage = nullptr;
    float xScale = 1.0f;
    float yScale = 1.0f;
    int activeFont = 0;
    const hxFontInfo* useFont = nullptr;
    float fontMetricA = 0.0f;
    float fontMetricB = 0.0f;
    int cursor = 0;
    bool overStrike = true;
    bool enableClipping = true;
    std::vector<hxRectangle> clipRects;
    hxVec3 origin = hxVec3(0.0f, 0.0f, 0.0f);
    hxMat3 matrix;
    bool isIdentity = true;
    hxStr fontLang;
    std::vector<Icon> icons;
    hxRectangle textRect{};
    float textScale = 0.0f;
    int textStyle = 0;
};

// The font records every device context shares: the render system's record and the name.
struct hxGuiFont {
    hxFontInfoEx info;
    std::string name;
    bool loaded = false;
};
