// The GUI device context: scaling, clipping and transforming what windows draw into the render
// system's 2D drawing, the GUI fonts by language, text layout and the icon table.
#include "gui/DeviceContext.h"

#include "baselib/Lib.h"
#include "baselib/geometry/DrawVert.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystem.h"
#include "renderer/image/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every device context shares the loaded fonts.
std::vector<hxGuiFont*>& Fonts() {
    // Made at the first call. FindFont returns positions in this vector as font indices, and they
    // hold until Shutdown, called on whichever context, deletes the fonts and empties it.
    static std::vector<hxGuiFont*> fonts;
    return fonts;
}

// Gives null when there is no declaration manager; SetGuiSort accepts that. Finding materials
// through here is what gives them the GUI sort.
const hxMaterial* FindGuiMaterial(const char* name) {
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(name) : nullptr;
    SetGuiSort(material);
    return material;
}

const hxMat3 IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);

}  // namespace

// The 2D view draws sorts up to 3 in its first pass and blended defaults later: every GUI
// material shares -2 so the surfaces keep the order they were drawn in.
void SetGuiSort(const hxMaterial* material) {
    // The sort is changed in the shared material itself, so other users of the same material see
    // it too.
    if (material != nullptr) const_cast<hxMaterial*>(material)->sort = hxMaterial::SORT_GUI;
}

// fontLang has to be settled before FindFont, which builds the font's path from it. The transform
// is reset at the end, so drawing starts on the plain path of DrawStretchPic.
void hxDeviceContext::Init() {
    SetSize(640.0f, 480.0f);
    whiteImage = FindGuiMaterial("gfx/guis/white.tga");
    std::vector<hxGuiFont*>& fonts = Fonts();
    fontLang = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString("sys_lang") : "english";
    if (fontLang.Length() == 0) fontLang = "english";
    // These four languages use the English fonts. Another one, "Russian" for example, keeps its
    // own name and is lowercased for the font folder.
    for (const char* language : {"french", "german", "spanish", "italian"}) {
        if (fontLang.CompareNoCase(language) == 0) fontLang = "english";
    }
    fontLang.ToLower();
    (void)fonts;
    FindFont("fonts/chain");
    activeFont = 0;
    static const char* const images[] = {"gfx/guis/guicursor_arrow.tga", "gfx/guis/guicursor_hand.tga",
                                         "gfx/guis/scrollbarh.tga",      "gfx/guis/scrollbarv.tga",
                                         "gfx/guis/scrollbar_thumb.tga", "gfx/guis/scrollbar_right.tga",
                                         "gfx/guis/scrollbar_left.tga",  "gfx/guis/scrollbar_up.tga",
                                         "gfx/guis/scrollbar_down.tga"};
    cursorImages[0] = FindGuiMaterial(images[0]);
    cursorImages[1] = FindGuiMaterial(images[1]);
    // The first two images are the cursors, so scrollImages[0] to [6] take images[2] to [8].
    for (int i = 0; i < 7; i++) scrollImages[i] = FindGuiMaterial(images[i + 2]);
    cursor = 0;
    enableClipping = true;
    overStrike = true;
    matrix = IDENTITY;
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    isIdentity = true;
}

void hxDeviceContext::Shutdown() {
    fontLang = "";
    clipRects.clear();
    for (hxGuiFont* font : Fonts()) delete font;
    Fonts().clear();
    icons.clear();
    useFont = nullptr;
    // The materials belong to the declarations of the run being shut down: a level load after
    // it must not look through them.
    whiteImage = nullptr;
    for (const hxMaterial*& material : cursorImages) material = nullptr;
    for (const hxMaterial*& material : scrollImages) material = nullptr;
}

// The scales map a virtual screen of the given size onto 640 by 480: a width of 1280 gives xScale
// 0.5, so an x of 1280 lands at 640. A zero dimension gives scale 0 instead of a division by zero.
void hxDeviceContext::SetSize(float width, float height) {
    if (width == 0.0f && height == 0.0f) {
        xScale = 0.0f;
        yScale = 0.0f;
        return;
    }
    xScale = width != 0.0f ? 640.0f / width : 0.0f;
    yScale = height != 0.0f ? 480.0f / height : 0.0f;
}

int hxDeviceContext::FontCount() const { return static_cast<int>(Fonts().size()); }

// An index out of range, such as the -1 of a failed FindFont, selects font 0.
void hxDeviceContext::SetFont(int index) { activeFont = index >= 0 && index < FontCount() ? index : 0; }

// Looks the font up by the name asked for, case aside, and loads it on the first request. Returns
// its index in the shared list, or -1 for a null name or a failed load.
int hxDeviceContext::FindFont(const char* name) {
    if (name == nullptr) return -1;
    std::vector<hxGuiFont*>& fonts = Fonts();
    for (size_t i = 0; i < fonts.size(); i++) {
        if (hxStr::CompareNoCase(fonts[i]->name.c_str(), name) != 0) continue;
        hxFontInfoEx& info = fonts[i]->info;
        // A font found again gets the GUI sort once more, since a level load may have put its
        // materials back to their default sort.
        for (const hxFontInfo* size : {&info.fontInfoSmall, &info.fontInfoMedium, &info.fontInfoLarge}) {
            SetGuiSort(size->material);
        }
        return static_cast<int>(i);
    }
    hxStr path(name);
    // With fontLang "english", "fonts/chain" becomes "fonts/english/chain". The font is still
    // stored under the name without the language, which later calls look for.
    path.Replace("fonts", (hxStr("fonts/") + fontLang).Text());
    hxGuiFont* font = new hxGuiFont;
    font->name = name;
    font->loaded = renderSystem != nullptr && renderSystem->LoadFont(path.Text(), font->info);
    if (!font->loaded) {
        hxLib::commonService->Printf("Could not register font %s [%s]\n", name, path.Text());
        // A font that failed is not kept, so the next request for it tries to load it again.
        delete font;
        return -1;
    }
    fonts.push_back(font);
    return static_cast<int>(fonts.size()) - 1;
}

// Returns whether the matrix is the identity within 1e-6. The pivot does not count: under an
// identity matrix DrawStretchPic would subtract it and add it back, so the plain path draws the
// same.
bool hxDeviceContext::SetTransformInfo(const hxVec3& pivot, const hxMat3& m) {
    origin = pivot;
    matrix = m;
    isIdentity = true;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            if (std::fabs(m[r][c] - IDENTITY[r][c]) > 1e-6f) isIdentity = false;
        }
    }
    return isIdentity;
}

void hxDeviceContext::GetTransformInfo(hxVec3& pivot, hxMat3& m) const {
    pivot = origin;
    m = matrix;
}

void hxDeviceContext::ClearTransform() { SetTransformInfo(hxVec3(0.0f, 0.0f, 0.0f), IDENTITY); }

void hxDeviceContext::PushClipRect(float x, float y, float w, float h) { clipRects.push_back(hxRectangle(x, y, w, h)); }

// A pop with nothing pushed does nothing.
void hxDeviceContext::PopClipRect() {
    if (!clipRects.empty()) clipRects.pop_back();
}

// ---- icons ----------------------------------------------------------------------------------

void hxDeviceContext::DeriveIcon(Icon& icon) {
    // Works out the drawn size and texture coordinates from the stored x, y, w and h, where -1
    // stands for the image's own start or size. Those four are left as they are, so this can run
    // again once the image's size is known.
    const int iw = icon.material != nullptr ? icon.material->FirstStageImageWidth() : 0;
    const int ih = icon.material != nullptr ? icon.material->FirstStageImageHeight() : 0;
    icon.width = static_cast<float>(icon.w == -1 ? iw : icon.w);
    icon.height = static_cast<float>(icon.h == -1 ? ih : icon.h);
    // With no image size to divide by, the coordinates stay in pixels until RederiveIcons runs
    // with a loaded image.
    if (iw <= 0 || ih <= 0) {
        icon.s1 = static_cast<float>(icon.x);
        icon.t1 = static_cast<float>(icon.y);
        icon.s2 = static_cast<float>(icon.w);
        icon.t2 = static_cast<float>(icon.h);
        return;
    }
    const float x = icon.x == -1 ? 0.0f : static_cast<float>(icon.x);
    const float y = icon.y == -1 ? 0.0f : static_cast<float>(icon.y);
    // Pixels become fractions of the image: x 32 and w 32 in an image 128 wide give s1 0.25 and s2
    // 0.5.
    icon.s1 = x / static_cast<float>(iw);
    icon.t1 = y / static_cast<float>(ih);
    icon.s2 = icon.x == -1 && icon.w == -1 ? 1.0f : (x + icon.width) / static_cast<float>(iw);
    icon.t2 = icon.y == -1 && icon.h == -1 ? 1.0f : (y + icon.height) / static_cast<float>(ih);
}

// A name already defined is replaced in place, so the table holds one icon per name. Text can
// reach an icon only if its name has exactly three characters, as FindIconEscape requires.
void hxDeviceContext::DefineIcon(const char* name, const char* materialName, int x, int y, int w, int h) {
    if (name == nullptr || materialName == nullptr) return;
    Icon icon;
    icon.name = name;
    icon.materialName = materialName;
    icon.material = FindGuiMaterial(materialName);
    icon.x = x;
    icon.y = y;
    icon.w = w;
    icon.h = h;
    DeriveIcon(icon);
    for (Icon& existing : icons) {
        if (existing.name == name) {
            existing = icon;
            return;
        }
    }
    icons.push_back(icon);
}

void hxDeviceContext::RederiveIcons() {
    for (Icon& icon : icons) DeriveIcon(icon);
}

// A level load returns every material a level found to its blended default until it is found
// again, and nothing finds the context's own: the white behind the windows then sorted after the
// glyphs and covered them. Found anew, each is parsed again and takes the GUI sort.
void hxDeviceContext::RefindMaterials() {
    // Takes the pointer by reference, so the context's own field ends up holding the material
    // found now; a null field stays null.
    const auto refind = [](const hxMaterial*& material) {
        if (material != nullptr) material = FindGuiMaterial(material->GetName());
    };
    refind(whiteImage);
    for (const hxMaterial*& material : cursorImages) refind(material);
    for (const hxMaterial*& material : scrollImages) refind(material);
    for (hxGuiFont* font : Fonts()) {
        hxFontInfoEx& info = font->info;
        for (hxFontInfo* size : {&info.fontInfoSmall, &info.fontInfoMedium, &info.fontInfoLarge}) refind(size->material);
    }
    for (Icon& icon : icons) refind(icon.material);
}

// ---- drawing --------------------------------------------------------------------------------

bool hxDeviceContext::ClippedCoords(float* x, float* y, float* w, float* h, float* s1, float* t1, float* s2,
                                    float* t2) const {
    // The result is true when nothing is left to draw. With clipping off, or with just the first
    // rectangle pushed, that depends on the size alone and the coordinates stay unchanged.
    if (!enableClipping || clipRects.size() < 2) return *w <= 0.0f || *h <= 0.0f;
    // The unclipped rectangle is kept because the texture is cut in the same proportion further
    // down.
    const float ox = *x;
    const float oy = *y;
    const float ow = *w;
    const float oh = *h;
    // The first rectangle pushed is the screen's own and does not clip.
    for (size_t i = clipRects.size(); i-- > 1;) {
        const hxRectangle& c = clipRects[i];
        if (*w <= 0.0f || *h <= 0.0f) break;
        // Cutting on the left moves the edge and takes the same amount off the width, so the right
        // edge stays in place. A rectangle wholly past the far side is zeroed, which ends the loop
        // at its next turn.
        if (*x < c.x) {
            *w -= c.x - *x;
            *x = c.x;
        } else if (*x > c.x + c.w) {
            *x = *w = *y = *h = 0.0f;
        }
        if (*y < c.y) {
            *h -= c.y - *y;
            *y = c.y;
        } else if (*y > c.y + c.h) {
            *x = *w = *y = *h = 0.0f;
        }
        if (*w > c.x + c.w - *x) *w = c.x + c.w - *x;
        if (*h > c.y + c.h - *y) *h = c.y + c.h - *y;
    }
    // With x 90, w 20, s from 0 to 1 and a clip starting at 100, x becomes 100 and w 10, so s1 is
    // 10/20 = 0.5 and s2 stays 1. Untextured callers pass null, and a width of 0 is kept out of
    // the division.
    if (s1 != nullptr && s2 != nullptr && ow > 0.0f) {
        const float a = *s1;
        const float b = *s2;
        *s1 = a + (b - a) * ((*x - ox) / ow);
        *s2 = a + (b - a) * ((*x + *w - ox) / ow);
    }
    if (t1 != nullptr && t2 != nullptr && oh > 0.0f) {
        const float a = *t1;
        const float b = *t2;
        *t1 = a + (b - a) * ((*y - oy) / oh);
        *t2 = a + (b - a) * ((*y + *h - oy) / oh);
    }
    return *w <= 0.0f || *h <= 0.0f;
}

void hxDeviceContext::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                     const hxMaterial* mat) {
    if (renderSystem == nullptr) return;
    // The coordinates arrive already scaled to 640 by 480. Without a transform the render system
    // takes them as a plain rectangle; otherwise the four corners are turned here and sent as a
    // polygon.
    if (isIdentity) {
        renderSystem->DrawImageRect(x, y, w, h, s1, t1, s2, t2, mat);
        return;
    }
    hxDrawVert verts[4];
    const float px[4] = {x, x + w, x + w, x};
    const float py[4] = {y, y, y + h, y + h};
    const float ps[4] = {s1, s2, s2, s1};
    const float pt[4] = {t1, t1, t2, t2};
    for (int i = 0; i < 4; i++) {
        std::memset(&verts[i], 0, sizeof(verts[i]));
        // The corner is moved so that the pivot is at zero, multiplied by the matrix and moved
        // back, which turns it about the pivot. Clipping was done by the callers beforehand, on
        // the unturned rectangle.
        hxVec3 v(px[i] - origin.x, py[i] - origin.y, -origin.z);
        v = v * matrix;
        verts[i].position = hxVec3(v.x + origin.x, v.y + origin.y, v.z + origin.z);
        verts[i].texCoords = hxVec2(ps[i], pt[i]);
        for (uint8_t& c : verts[i].color) c = 255;
    }
    // Corners run from top left over top right and bottom right to bottom left; the two triangles
    // share the diagonal from corner 0 to corner 2.
    static const int indexes[6] = {3, 0, 2, 2, 0, 1};
    renderSystem->DrawTexturedPolygon(verts, indexes, 4, 6, mat);
}

void hxDeviceContext::DrawMaterial(float x, float y, float w, float h, const hxMaterial* mat, const hxVec4& colour,
                                   float scaleX, float scaleY) {
    if (renderSystem == nullptr) return;
    renderSystem->SetDrawColorVec(colour);
    // A negative scale mirrors by negating the size; a negative size, the caller's or the
    // scale's, runs the texture from the scale back to 0 over the positive size, so the two
    // together cancel.
    if (scaleX < 0.0f) {
        scaleX = -scaleX;
        w = -w;
    }
    if (scaleY < 0.0f) {
        scaleY = -scaleY;
        h = -h;
    }
    // A scaleX of -1 with w 64 arrives here as scale 1 and w -64, and leaves as w 64 with s
    // running from 1 to 0, a mirrored image. With w -64 to begin with, the signs cancel and s runs
    // from 0 to 1.
    float s1 = 0.0f, s2 = scaleX, t1 = 0.0f, t2 = scaleY;
    if (w < 0.0f) {
        w = -w;
        s1 = scaleX;
        s2 = 0.0f;
    }
    if (h < 0.0f) {
        h = -h;
        t1 = scaleY;
        t2 = 0.0f;
    }
    // Clipping has to wait until the sizes are positive, as ClippedCoords treats a negative size
    // as nothing to draw.
    if (ClippedCoords(&x, &y, &w, &h, &s1, &t1, &s2, &t2)) return;
    DrawStretchPic(x * xScale, y * yScale, w * xScale, h * yScale, s1, t1, s2, t2, mat);
}

void hxDeviceContext::DrawFilledRect(float x, float y, float w, float h, const hxVec4& colour) {
    if (colour.w == 0.0f || renderSystem == nullptr) return;
    renderSystem->SetDrawColorVec(colour);
    if (ClippedCoords(&x, &y, &w, &h, nullptr, nullptr, nullptr, nullptr)) return;
    // The texture coordinates are all 0, so the fill takes its colour from one point of the white
    // image, and clipping needs no texture pointers.
    DrawStretchPic(x * xScale, y * yScale, w * xScale, h * yScale, 0.0f, 0.0f, 0.0f, 0.0f, whiteImage);
}

void hxDeviceContext::DrawRect(float x, float y, float w, float h, float size, const hxVec4& colour) {
    if (colour.w == 0.0f || renderSystem == nullptr) return;
    renderSystem->SetDrawColorVec(colour);
    if (ClippedCoords(&x, &y, &w, &h, nullptr, nullptr, nullptr, nullptr)) return;
    x *= xScale;
    y *= yScale;
    w *= xScale;
    h *= yScale;
    // Four strips inside the rectangle: left, right, top and bottom. Their thickness is size on
    // the 640 by 480 screen, as it is not multiplied by the scales.
    DrawStretchPic(x, y, size, h, 0.0f, 0.0f, 0.0f, 0.0f, whiteImage);
    DrawStretchPic(x + w - size, y, size, h, 0.0f, 0.0f, 0.0f, 0.0f, whiteImage);
    DrawStretchPic(x, y, w, size, 0.0f, 0.0f, 0.0f, 0.0f, whiteImage);
    DrawStretchPic(x, y + h - size, w, size, 0.0f, 0.0f, 0.0f, 0.0f, whiteImage);
}

void hxDeviceContext::DrawCursor(float* x, float* y, float size) {
    *x = std::fmax(0.0f, std::fmin(640.0f, *x));
    *y = std::fmax(0.0f, std::fmin(480.0f, *y));
    // The caller's position is clamped to the screen before this test, so it is kept in range even
    // when nothing is drawn. The cursor ignores the clip rectangles.
    if (renderSystem == nullptr) return;
    renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
    DrawStretchPic(*x * xScale, *y * yScale, size * xScale * yScale, size * xScale * yScale, 0.0f, 0.0f, 1.0f, 1.0f,
                   cursorImages[cursor]);
}

// ---- text -----------------------------------------------------------------------------------

hxCVar gui_smallFontLimit("gui_smallFontLimit", "0.30", CVF_GUI | CVF_FLOAT,
                          "text scales up to this use the small font size");
// SetFontByScale tests the small limit first, so a value here at or below that one leaves the
// medium size unused.
hxCVar gui_mediumFontLimit("gui_mediumFontLimit", "0.60", CVF_GUI | CVF_FLOAT,
                           "text scales up to this use the medium font size");

// Points useFont at one of the active font's three sizes; with the default limits 0.25 takes the
// small, 0.5 the medium and 1.0 the large. It also sets fontMetricA to that size's greatest height
// and fontMetricB to its greatest width. Measuring and drawing both read this shared state, so it
// has to be set for the scale in hand first. With no fonts loaded useFont is null, which the
// callers test.
float hxDeviceContext::SetFontByScale(float scale) {
    std::vector<hxGuiFont*>& fonts = Fonts();
    if (fonts.empty()) {
        useFont = nullptr;
        return 0.0f;
    }
    hxFontInfoEx& info = fonts[static_cast<size_t>(activeFont < FontCount() ? activeFont : 0)]->info;
    const float smallLimit = gui_smallFontLimit.FloatValue();
    const float mediumLimit = gui_mediumFontLimit.FloatValue();
    if (scale <= smallLimit) {
        useFont = &info.fontInfoSmall;
        info.maxHeight = info.maxHeightSmall;
        info.maxWidth = info.maxWidthSmall;
    } else if (scale <= mediumLimit) {
        useFont = &info.fontInfoMedium;
        info.maxHeight = info.maxHeightMedium;
        info.maxWidth = info.maxWidthMedium;
    } else {
        useFont = &info.fontInfoLarge;
        info.maxHeight = info.maxHeightLarge;
        info.maxWidth = info.maxWidthLarge;
    }
    fontMetricA = info.maxHeight;
    fontMetricB = info.maxWidth;
    return fontMetricB;
}

// With glyphScale 48, an xSkip of 20.6 and scale 0.5 the width is 20 / 48 * 0.5 * 48 = 10; an
// extra of 1 makes it 10.5, rounded to 11. A glyphScale of 0 returns 0 instead of dividing by it.
// The character is unsigned because it indexes the glyph table.
int hxDeviceContext::CharWidth(unsigned char c, float scale, float extra) {
    SetFontByScale(scale);
    if (useFont == nullptr || useFont->glyphScale == 0.0f) return 0;
    return static_cast<int>(std::lround((std::floor(useFont->glyphs[c].xSkip) + extra) / useFont->glyphScale * scale * 48.0f));
}

int hxDeviceContext::MaxCharWidth(float scale) {
    SetFontByScale(scale);
    if (useFont == nullptr || useFont->glyphScale == 0.0f) return 0;
    return static_cast<int>(std::lround(scale / useFont->glyphScale * 48.0f * fontMetricB));
}

int hxDeviceContext::MaxCharHeight(float scale) {
    SetFontByScale(scale);
    if (useFont == nullptr || useFont->glyphScale == 0.0f) return 0;
    return static_cast<int>(std::lround(scale / useFont->glyphScale * 48.0f * fontMetricA));
}

int hxDeviceContext::TextWidth(const char* text, float scale, int limit, float extra) {
    if (text == nullptr) return 0;
    int width = 0;
    const int length = static_cast<int>(std::strlen(text));
    // A negative limit, or one past the end, means the whole text. The limit counts bytes, those
    // of escapes included.
    const int end = limit < 0 || limit > length ? length : limit;
    for (int i = 0; i < end; i++) {
        int32_t type = 0;
        const int32_t skip = hxStr::IsColorCode(text + i, &type);
        if (skip > 0) {
            // The loop's own i++ supplies the last step, hence skip - 1.
            i += skip - 1;
            continue;
        }
        width += CharWidth(static_cast<unsigned char>(text[i]), scale, extra);
    }
    return width;
}

const hxDeviceContext::Icon* hxDeviceContext::FindIconEscape(const char* escape) const {
    // "^iXYZ": the icon's name is the three characters after the escape's two.
    for (const Icon& icon : icons) {
        // Case is ignored and the first match wins. An unknown icon gives null, and the measuring
        // and drawing code then gives it no width.
        if (icon.name.size() == 3 && hxStr::CompareNoCaseLimited(icon.name.c_str(), escape + 2, 3) == 0) return &icon;
    }
    return nullptr;
}

// Like TextWidth, but an icon escape adds the icon's width, which does not depend on the text
// scale. DrawText aligns lines and places the edit cursor with it.
float hxDeviceContext::SpanWidth(const char* text, int length, float scale, float extra) {
    float width = 0.0f;
    for (int i = 0; i < length && text[i] != '\0'; i++) {
        int32_t type = 0;
        const int32_t skip = hxStr::IsColorCode(text + i, &type);
        if (skip > 0) {
            if (type == HX_ESCAPE_I) {
                if (const Icon* icon = FindIconEscape(text + i)) width += icon->width;
            }
            i += skip - 1;
            continue;
        }
        width += static_cast<float>(CharWidth(static_cast<unsigned char>(text[i]), scale, extra));
    }
    return width;
}

bool hxDeviceContext::TextExtent(const char* text, int length, float scale, int* width) {
    SetFontByScale(scale);
    // On failure width is left untouched, so the caller has to check the result before using it.
    if (useFont == nullptr || useFont->glyphScale == 0.0f || text == nullptr || text[0] == '\0') return false;
    const int all = static_cast<int>(std::strlen(text));
    *width = static_cast<int>(SpanWidth(text, length < 0 || length > all ? all : length, scale));
    return true;
}

// x and y are the glyph's top left corner; w and h are its size in the font and are scaled before
// clipping, because the clip rectangles are in window units.
void hxDeviceContext::PaintChar(float x, float y, float w, float h, float scale, float s1, float t1, float s2, float t2,
                                const hxMaterial* mat) {
    w *= scale;
    h *= scale;
    if (ClippedCoords(&x, &y, &w, &h, &s1, &t1, &s2, &t2)) return;
    DrawStretchPic(x * xScale, y * yScale, w * xScale, h * yScale, s1, t1, s2, t2, mat);
}

// The blink follows the engine's 60 Hz tics: 16 tics shown, 16 hidden.
void hxDeviceContext::DrawEditCursor(float x, float y, float scale) {
    const int frameTime = hxLib::commonService != nullptr ? hxLib::commonService->FrameTime() : 0;
    // The product is taken in 64 bits: in 32 it would overflow once frameTime passes about 35.8
    // million milliseconds, close to ten hours. At 250 ms the tic is 15 and the cursor shows; at
    // 300 ms it is 18, has bit 16 set and hides.
    const int tic = static_cast<int>(static_cast<int64_t>(frameTime) * 60 / 1000);
    if ((tic & 0x10) != 0) return;
    SetFontByScale(scale);
    if (useFont == nullptr || useFont->glyphScale == 0.0f) return;
    const float useScale = scale / useFont->glyphScale * 48.0f;
    // Overstrike shows an underscore, insertion a vertical bar, both drawn from the font itself.
    const hxGlyphInfo& g = useFont->glyphs[static_cast<unsigned char>(overStrike ? '_' : '|')];
    PaintChar(x, y - (useScale * g.top - 1.0f), g.width, g.height, useScale, g.s, g.t, g.s2, g.t2, useFont->material);
}

// Draws with the font size SetFontByScale last chose, so DrawText selects it for the same scale
// beforehand.
void hxDeviceContext::DrawLine(const char* line, int length, float x, float baseline, float scale, const hxVec4& colour,
                               float extra) {
    if (renderSystem == nullptr || useFont == nullptr || useFont->glyphScale == 0.0f) return;
    renderSystem->SetDrawColorVec(colour);
    const float useScale = scale / useFont->glyphScale * 48.0f;
    for (int i = 0; i < length; i++) {
        int32_t type = 0;
        const int32_t skip = hxStr::IsColorCode(line + i, &type);
        if (skip > 0) {
            if (type == HX_ESCAPE_I) {
                if (const Icon* icon = FindIconEscape(line + i)) {
                    // The icon stands on the baseline at its own size, whatever the text scale.
                    float ix = x, iy = baseline - icon->height, iw = icon->width, ih = icon->height;
                    float s1 = icon->s1, t1 = icon->t1, s2 = icon->s2, t2 = icon->t2;
                    if (!ClippedCoords(&ix, &iy, &iw, &ih, &s1, &t1, &s2, &t2)) {
                        DrawStretchPic(ix * xScale, iy * yScale, iw * xScale, ih * yScale, s1, t1, s2, t2, icon->material);
                    }
                    // x moves on even when the icon was clipped away, so the text after it keeps
                    // its place.
                    x += icon->width;
                }
            }
            i += skip - 1;
            continue;
        }
        const hxGlyphInfo& g = useFont->glyphs[static_cast<unsigned char>(line[i])];
        PaintChar(x + g.left * useScale, baseline - g.top * useScale, g.width, g.height, useScale, g.s, g.t, g.s2, g.t2,
                  useFont->material);
        // The same advance as in CharWidth, without the rounding to whole units.
        x += (std::floor(g.xSkip) + extra) * useScale;
    }
}

// Lays text out line by line: it finds where a line ends, measures it, draws it and moves down by
// lineSkip. Align 1 centres, 2 sets to the right, and 3 sets to the left with the first line
// centred in height. For text that is not empty the result is the number of lines laid out; with
// calculateOnly that takes in those below the rectangle.
int hxDeviceContext::DrawText(const char* text, float scale, int align, const hxVec4& colour, const hxRectangle& rect,
                              bool wrap, int cursorAt, bool calculateOnly, std::vector<int>* breaks, int, int spacing,
                              int style) {
    SetFontByScale(scale);
    const float extra = static_cast<float>(spacing);
    // The line skip is the widest advance, which in a font of wide letters is more than the
    // tallest glyph; a font of narrow letters would stack its lines into each other, so it is
    // at least the line height an edit window scrolls by.
    const float lineSkip =
        std::max(static_cast<float>(MaxCharWidth(scale) + 1), static_cast<float>(MaxCharHeight(scale)) * 1.25f);
    const float ascent = static_cast<float>(MaxCharHeight(scale));
    textRect = rect;
    textScale = scale;
    textStyle = style;
    if (text == nullptr || text[0] == '\0') {
        // Empty text still shows the edit cursor at position 0, so an empty edit field has a
        // visible cursor.
        if (!calculateOnly && cursorAt == 0 && renderSystem != nullptr) {
            renderSystem->SetDrawColorVec(colour);
            DrawEditCursor(rect.x, rect.y + ascent, scale);
        }
        return lineSkip > 0.0f ? static_cast<int>(std::lround(rect.w / lineSkip)) : 0;
    }
    float baseline = rect.y + ascent;
    if (align == 3) {
        // With rect.y 100, height 40 and ascent 12 the baseline is 100 + 20 + 6 = 126, so the
        // tallest glyph reaches from 114 to 126, around the middle at 120.
        baseline = rect.y + rect.h * 0.5f + ascent * 0.5f;
        align = 0;
    }
    int lines = 0;
    const char* p = text;
    while (*p != '\0') {
        // One line: to a line end, or, wrapping, to the last blank that still fits.
        int length = 0;
        int lastBlank = -1;
        float width = 0.0f;
        int next = 0;
        while (p[length] != '\0' && p[length] != '\n' && p[length] != '\r') {
            int32_t type = 0;
            const int32_t skip = hxStr::IsColorCode(p + length, &type);
            if (skip > 0) {
                if (type == HX_ESCAPE_I) {
                    if (const Icon* icon = FindIconEscape(p + length)) width += icon->width;
                }
                // An escape is taken whole, so a line does not break inside one.
                length += skip;
                continue;
            }
            const float cw = static_cast<float>(CharWidth(static_cast<unsigned char>(p[length]), scale, extra));
            // The test on length lets at least one character onto a line, so a rectangle narrower
            // than a glyph still moves the text forward.
            if (wrap && width + cw > rect.w && length > 0) break;
            if (p[length] == ' ' || p[length] == '\t') lastBlank = length;
            width += cw;
            length++;
        }
        next = length;
        // With "one two", characters 10 wide and a rectangle of 50, the scan stops at length 5
        // with lastBlank 3: this line is "one" and the next starts at 4 with "two". With no blank
        // after the first character the word is split where the width ran out.
        if (p[length] != '\0' && p[length] != '\n' && p[length] != '\r' && lastBlank > 0) {
            length = lastBlank;
            next = lastBlank + 1;
        } else if (p[length] == '\r' || p[length] == '\n') {
            next = length + 1;
            // A "\r\n" or "\n\r" pair counts as one line end, while "\n\n" leaves an empty line
            // between.
            if ((p[length] == '\r' && p[next] == '\n') || (p[length] == '\n' && p[next] == '\r')) next++;
        }
        // A measuring pass lays out every line: a scrolled text counts those below the rectangle.
        if (!calculateOnly && lines > 0 && baseline > rect.y + rect.h + 1.0f) break;
        // Measured after the cut at the blank, so the blank that ended the line does not shift a
        // centred or right-aligned one. A line of 80 in a width of 200 is centred 60 in from the
        // left.
        const float lineWidth = SpanWidth(p, length, scale, extra);
        float x = rect.x;
        if (align == 1) x = rect.x + (rect.w - lineWidth) * 0.5f;
        if (align == 2) x = rect.x + rect.w - lineWidth;
        // Each line's start: the edit window finds the cursor's line and moves by lines from them.
        if (breaks != nullptr) breaks->push_back(static_cast<int>(p - text));
        if (!calculateOnly) DrawLine(p, length, x, baseline, scale, colour, extra);
        // The edit cursor stands before the character at its position, or after a line's last.
        const int lineStart = static_cast<int>(p - text);
        if (!calculateOnly && cursorAt >= lineStart && cursorAt <= lineStart + length) {
            DrawEditCursor(x + SpanWidth(p, cursorAt - lineStart, scale, extra), baseline, scale);
        }
        lines++;
        baseline += lineSkip;
        // next passes over the blank or line end that length leaves out, so neither starts the
        // following line.
        p += next;
        if (next == 0) break;
    }
    return lines;
}
