// The render system's 2D operations (colours, images, polygons, fixed-size characters and text),
// render crops and the captures of the current crop, each recorded for a render demo.
#include "renderer/RenderSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/files/DemoFile.h"
#include "framework/files/PathValidator.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns 2D calls into geometry gathered in guiModel, which is emitted and cleared whenever the
// crop is about to change or be captured. Text is split into characters, and each visible
// character becomes one textured rectangle. Crops form a stack in renderCrops, with
// currentRenderCrop as its top; CropRenderSize pushes, UnCrop pops, and the captures read the top
// entry. While writeDemo is set, crops, image captures and GUI models are also written to it as
// records. The crop and capture calls do nothing until OpenGL is initialized.
hxCommon* Common() { return hxLib::commonService; }

// Render-demo record codes of the render system, each a byte after the render stream byte 1.
constexpr int32_t DC_CROP_RENDER = 14;
// This record has no data after its code, while the crop record is followed by width, height and
// the power-of-two flag as ints.
constexpr int32_t DC_UNCROP = 15;
// Followed by the image name as an indexed string.
constexpr int32_t DC_CAPTURE_RENDER = 16;
constexpr int32_t DC_GUI_MODEL = 20;
constexpr int DEMO_STAT_GUI_MODEL = 18;

bool ShowDemo() { return r_showDemo.BoolValue(); }

// Rounds to nearest with halves going up: 2.5 gives 3 and -2.5 gives -2. The result is held to the
// 16-bit range because the viewport code narrows it to int16_t. The first test is written as a
// negation so that a NaN, which fails every comparison, also returns -32768 and never reaches the
// cast.
int RoundToInt(float v) {
    const float r = std::floor(v + 0.5f);
    if (!(r > -32768.0f)) return -32768;
    if (r > 32767.0f) return 32767;
    return static_cast<int>(r);
}

// Emitting must come before clearing, or the 2D drawing gathered so far would be lost. Callers run
// this before they change or read the crop, so that earlier drawing is handed on first.
void EmitAndClearGuiModel() {
    tr.guiModel.EmitFullScreen();
    tr.guiModel.Clear();
}

// Cell size in pixels of the 640 by 480 screen, the step to the next character, and the lowest y
// that is still drawn.
struct hxCharSize {
    int width;
    int height;
    int advance;
    int minY;
};
constexpr hxCharSize TINY{4, 8, 4, -8};
constexpr hxCharSize SMALL{8, 16, 8, -16};
constexpr hxCharSize LARGE{16, 16, 16, -16};

// Draws one cell of a 16 by 16 character grid: the low four bits of the code pick the column and
// the high four the row. For 'A', code 65, the column is 1 and the row is 4, so the cell starts at
// 0.0625, 0.25 and ends at 0.125, 0.3125.
void DrawChar(int x, int y, int ch, const hxMaterial* material, const hxCharSize& size) {
    // Keeps the code inside the 256 cells, whatever int the caller passes.
    ch &= 255;
    // A space has nothing to draw, and a character further up than its own height lies wholly
    // above the screen. DrawText still advances x for both.
    if (ch == ' ' || y < size.minY) return;
    const float column = static_cast<float>(ch & 15) * 0.0625f;
    const float row = static_cast<float>(ch >> 4) * 0.0625f;
    tr.DrawImageRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(size.width),
                     static_cast<float>(size.height), column, row, column + 0.0625f, row + 0.0625f, material);
}

// Walks the string once, treating colour codes as state changes that take no width. With SMALL, a
// two-byte code followed by "AB" at x = 10 draws A at 10 and B at 18.
void DrawText(int x, int y, const char* text, const hxVec4& colour, bool forceColour, const hxMaterial* material,
              const hxCharSize& size) {
    tr.SetDrawColorVec(colour);
    if (text != nullptr) {
        const char* s = text;
        while (*s != '\0') {
            int32_t type = 0;
            const int32_t length = hxStr::IsColorCode(s, &type);
            if (length > 0) {
                // A forced colour, or an escape of another type, leaves the current colour alone,
                // but the code's bytes are still skipped below and never show as text.
                if (!forceColour && type == HX_ESCAPE_DIGIT) {
                    // Digit 0 returns to the caller's colour instead of looking one up.
                    if (s[1] == '0') {
                        tr.SetDrawColorVec(colour);
                    } else {
                        const hxVec4& c = hxStr::ColorOfCode(s[1] - '0');
                        // Only red, green and blue come from the code. Alpha stays the caller's,
                        // so text that is fading keeps fading through its colour changes.
                        tr.SetDrawColor(c.x, c.y, c.z, colour.w);
                    }
                }
                s += length;
                continue;
            }
            // The cast keeps bytes above 127 positive, so they address the lower half of the grid.
            DrawChar(x, y, static_cast<uint8_t>(*s), material, size);
            x += size.advance;
            s++;
        }
    }
    // Leaves opaque white behind, even for null text, so the string's colour does not tint the
    // next picture. A caller that had set its own colour must set it again.
    tr.SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// Reads the current crop as RGB rows padded to four bytes, after what was drawn so far.
void ReadCropToScratch(uint8_t*& scratch, const hxRenderCrop& crop) {
    // The gathered 2D geometry has to become commands, and the commands have to be issued, before
    // the pixels are read; otherwise the capture would miss the latest drawing.
    EmitAndClearGuiModel();
    R_IssueRenderCommands();
    if (vertexCache.IsRunning()) vertexCache.AdvanceFrame();
    // Three spare pixels a row leave room for the padding: a row of 5 pixels needs 16 bytes with
    // padding and gets 24. The caller owns the buffer and gives it back with R_StaticRelease.
    scratch = static_cast<uint8_t*>(R_StaticAlloc((crop.width + 3) * crop.height * 3));
    qgl.qglReadBuffer(GL_BACK);
    // ExpandToRGBA computes its row stride for this alignment, so the two must change together.
    qgl.qglPixelStorei(GL_PACK_ALIGNMENT, 4);
    qgl.qglReadPixels(crop.x, crop.y, crop.width, crop.height, GL_RGB, GL_UNSIGNED_BYTE, scratch);
}

// RGB rows of (3 * width) rounded up to four bytes become tight RGBA rows with alpha 255.
void ExpandToRGBA(const uint8_t* rgb, int width, int height, uint8_t* rgba) {
    // For a width of 5 this is (15 + 3) & ~3 = 16, one byte more than the pixels use.
    const int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; y++) {
        const uint8_t* in = rgb + y * stride;
        uint8_t* out = rgba + y * width * 4;
        for (int x = 0; x < width; x++) {
            out[x * 4 + 0] = in[x * 3 + 0];
            out[x * 4 + 1] = in[x * 3 + 1];
            out[x * 4 + 2] = in[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
}

}  // namespace

// ---- helpers -------------------------------------------------------------------------------

void R_RenderViewToViewport(const hxRenderViewParms& view, hxPixelRect& out) {
    // A positive tiled width replaces the crop on top of the stack with a rectangle of the tiled
    // size at the origin.
    const hxRenderCrop& crop = tr.tiledViewport[0] > 0
                                   ? hxRenderCrop{0, 0, tr.tiledViewport[0], tr.tiledViewport[1]}
                                   : tr.renderCrops[tr.currentRenderCrop];
    // Views are given on a 640 by 480 screen, so these ratios scale them to the pixels of the
    // crop.
    const float wRatio = static_cast<float>(crop.width) * (1.0f / 640.0f);
    const float hRatio = static_cast<float>(crop.height) * (1.0f / 480.0f);
    out.x1 = static_cast<int16_t>(crop.x + RoundToInt(static_cast<float>(view.x) * wRatio));
    // The right edge is rounded as an edge and then made inclusive by the -1. Two views that share
    // an edge therefore round it the same way and neither overlap nor leave a gap.
    out.x2 = static_cast<int16_t>(crop.x + RoundToInt(static_cast<float>(view.x + view.width) * wRatio) - 1);
    // View y grows downwards and GL's grows upwards, so the bottom of the view gives y1. In a 1280
    // by 960 crop, a view at 160, 120 of size 320 by 240 gives x 320 to 959 and y 240 to 719.
    out.y1 = static_cast<int16_t>(crop.y + crop.height - RoundToInt(static_cast<float>(view.y + view.height) * hRatio));
    out.y2 = static_cast<int16_t>(crop.y + crop.height - RoundToInt(static_cast<float>(view.y) * hRatio) - 1);
    out.zmin = 0.0f;
    out.zmax = 1.0f;
}

// Returns the largest power of two not above v, so 480 gives 256. Values below 1 also give 1, and
// the result never exceeds 1 << 20, which keeps the doubling from overflowing.
int R_RoundDownToPowerOfTwo(int v) {
    int p = 1;
    while (p < (1 << 20) && p * 2 <= v) p *= 2;
    return p;
}

// ---- drawing -------------------------------------------------------------------------------

void hxRenderSystemLocal::SetDrawColor(float r, float g, float b, float a) { guiModel.SetColor(r, g, b, a); }

void hxRenderSystemLocal::DrawImageRect(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                        const hxMaterial* material) {
    guiModel.DrawStretchPic(x, y, w, h, s1, t1, s2, t2, material);
}

// Takes the same path as DrawImageRect, with the same arguments.
void hxRenderSystemLocal::DrawImageRectAlt(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                           const hxMaterial* material) {
    guiModel.DrawStretchPic(x, y, w, h, s1, t1, s2, t2, material);
}

// The indexes pick vertices out of verts, so each must be below numVerts.
void hxRenderSystemLocal::DrawTexturedPolygon(const hxDrawVert* verts, const int* indexes, int numVerts,
                                              int numIndexes, const hxMaterial* material) {
    guiModel.DrawStretchPic(verts, indexes, numVerts, numIndexes, material, false, 0.0f, 0.0f, 640.0f, 480.0f);
}

void hxRenderSystemLocal::DrawImageTriangle(const hxVec2& p1, const hxVec2& p2, const hxVec2& p3, const hxVec2& st1,
                                            const hxVec2& st2, const hxVec2& st3, const hxMaterial* material) {
    guiModel.DrawStretchTri(p1, p2, p3, st1, st2, st3, material);
}

void hxRenderSystemLocal::DrawCharTiny(int x, int y, int ch, const hxMaterial* material) {
    DrawChar(x, y, ch, material, TINY);
}
void hxRenderSystemLocal::DrawCharSmall(int x, int y, int ch, const hxMaterial* material) {
    DrawChar(x, y, ch, material, SMALL);
}
void hxRenderSystemLocal::DrawCharLarge(int x, int y, int ch, const hxMaterial* material) {
    DrawChar(x, y, ch, material, LARGE);
}
void hxRenderSystemLocal::DrawTextTiny(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                                       const hxMaterial* material) {
    DrawText(x, y, text, colour, forceColour, material, TINY);
}
void hxRenderSystemLocal::DrawTextSmall(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                                        const hxMaterial* material) {
    DrawText(x, y, text, colour, forceColour, material, SMALL);
}
void hxRenderSystemLocal::DrawTextLarge(int x, int y, const char* text, const hxVec4& colour, bool forceColour,
                                        const hxMaterial* material) {
    DrawText(x, y, text, colour, forceColour, material, LARGE);
}

// ---- crops ---------------------------------------------------------------------------------

void hxRenderSystemLocal::CropRenderSize(int width, int height, bool makePowerOfTwo, bool forceDimensions) {
    if (!glConfig.isInitialized) return;
    // Comes before the push, so what was drawn so far is emitted while the old crop is still on
    // top.
    EmitAndClearGuiModel();
    if (width < 1 || height < 1) Common()->Error("CropRenderSize: bad sizes");
    if (writeDemo != nullptr) {
        writeDemo->WriteChar(1);
        writeDemo->WriteChar(char(DC_CROP_RENDER));
        // The size is recorded as requested, before the scaling and halving below.
        writeDemo->WriteInt(width);
        writeDemo->WriteInt(height);
        writeDemo->WriteInt(makePowerOfTwo ? 1 : 0);
        if (ShowDemo()) Common()->Printf("DC_CROP_RENDER\n");
    }
    // Without forced dimensions the size is in 640 by 480 units and is scaled by the crop now on
    // top, so nested crops shrink together. In a 1280 by 960 crop, 320 by 240 becomes 640 by 480
    // pixels.
    if (!forceDimensions) {
        hxRenderViewParms rect;
        rect.width = width;
        rect.height = height;
        hxPixelRect r{};
        R_RenderViewToViewport(rect, r);
        width = r.x2 - r.x1 + 1;
        height = r.y2 - r.y1 + 1;
    }
    // Runs after the scaling, which could otherwise undo it: 640 by 480 becomes 512 by 256.
    if (makePowerOfTwo) {
        width = R_RoundDownToPowerOfTwo(width);
        height = R_RoundDownToPowerOfTwo(height);
    }
    // A window of at least one pixel each way ends the halving.
    const int windowW = std::max(1, windowWidth > 0 ? windowWidth : glConfig.vidWidth);
    // The loops below halve instead of clamping, so a power of two stays one: 2048 in a window
    // 1280 wide becomes 1024. Each axis is halved by itself, so the proportions can change.
    const int windowH = std::max(1, windowHeight > 0 ? windowHeight : glConfig.vidHeight);
    while (width > windowW) width >>= 1;
    while (height > windowH) height >>= 1;
    // Tested again because scaling can round a small request down to nothing.
    if (width < 1 || height < 1) Common()->Error("CropRenderSize: bad sizes");
    if (currentRenderCrop + 1 >= MAX_RENDER_CROPS) {
        Common()->Error("hxRenderSystemLocal::CropRenderSize: currentRenderCrop == MAX_RENDER_CROPS");
    }
    currentRenderCrop++;
    // The new crop starts at the origin, whatever the offset of the one beneath it.
    renderCrops[currentRenderCrop] = hxRenderCrop{0, 0, width, height};
}

void hxRenderSystemLocal::UnCrop() {
    if (!glConfig.isInitialized) return;
    // Entry 0 is the base of the stack and is never popped, so each UnCrop needs an earlier
    // CropRenderSize.
    if (currentRenderCrop < 1) Common()->Error("hxRenderSystemLocal::UnCrop: currentRenderCrop < 1");
    // Emitted before the pop, so drawing made inside the crop is handed on while that crop is
    // still current.
    EmitAndClearGuiModel();
    currentRenderCrop--;
    if (writeDemo != nullptr) {
        writeDemo->WriteChar(1);
        writeDemo->WriteChar(char(DC_UNCROP));
        if (ShowDemo()) Common()->Printf("DC_UNCROP\n");
    }
}

// ---- captures ------------------------------------------------------------------------------

void hxRenderSystemLocal::CopyRenderToImage(const char* imageName) {
    if (!glConfig.isInitialized || imageName == nullptr) return;
    EmitAndClearGuiModel();
    if (writeDemo != nullptr) {
        writeDemo->WriteChar(1);
        writeDemo->WriteChar(char(DC_CAPTURE_RENDER));
        writeDemo->WriteIndexedString(imageName);
        if (ShowDemo()) Common()->Printf("DC_CAPTURE_RENDER: %s\n", imageName);
    }
    // Finds or loads the image that will receive the pixels; the result stays null when there is
    // no image manager.
    hxImage* image = imageManager != nullptr
                         ? imageManager->LoadImageFile(imageName, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, 0, 0)
                         : nullptr;
    R_FlushPendingCommands();
    const hxRenderCrop& crop = renderCrops[currentRenderCrop];
    // The copy is only queued here and happens when the back end reaches the command, so the image
    // need not hold the pixels on return.
    auto* cmd = R_GetCommand<hxCopyRenderCommand>(RCMD_COPY_RENDER);
    cmd->x = crop.x;
    cmd->y = crop.y;
    cmd->imageWidth = crop.width;
    cmd->imageHeight = crop.height;
    cmd->image = image;
    guiModel.Clear();
}

// The caller's buffer must hold width * height * 4 bytes of the current crop. Rows arrive as GL
// reads them, bottom row first.
void hxRenderSystemLocal::ReadRenderToBuffer(uint8_t* rgba) {
    if (!glConfig.isInitialized || rgba == nullptr) return;
    const hxRenderCrop crop = renderCrops[currentRenderCrop];
    uint8_t* scratch = nullptr;
    ReadCropToScratch(scratch, crop);
    ExpandToRGBA(scratch, crop.width, crop.height, rgba);
    R_StaticRelease(scratch);
}

void hxRenderSystemLocal::WriteRenderToFile(const char* fileName, bool) {
    if (!glConfig.isInitialized) return;
    // The game names the file: it must stay inside the save tree.
    if (fileName == nullptr || fileName[0] == '\0' || !hxIsSafeRelativePath(fileName)) {
        Common()->Printf("WriteRenderToFile: refusing the file name \"%s\"\n", fileName != nullptr ? fileName : "");
        return;
    }
    const hxRenderCrop crop = renderCrops[currentRenderCrop];
    uint8_t* scratch = nullptr;
    ReadCropToScratch(scratch, crop);
    auto* rgba = static_cast<uint8_t*>(R_StaticAlloc(crop.width * crop.height * 4));
    ExpandToRGBA(scratch, crop.width, crop.height, rgba);
    // The RGB copy is given back before the file is written, so only the RGBA buffer is held
    // during the save.
    R_StaticRelease(scratch);
    R_SaveTGAFile(fileName, rgba, crop.width, crop.height, true);
    R_StaticRelease(rgba);
}

// ---- demos ---------------------------------------------------------------------------------

void hxRenderSystemLocal::WriteGuiModelToDemo() {
    // A null writeDemo means that nothing is being recorded.
    if (writeDemo == nullptr) return;
    if (ShowDemo()) Common()->Printf("DC_GUI_MODEL\n");
    // Books the bytes that follow under the GUI model's own category; the call at the end goes
    // back to category 0.
    writeDemo->SetStatCategory(DEMO_STAT_GUI_MODEL);
    writeDemo->WriteChar(1);
    writeDemo->WriteChar(char(DC_GUI_MODEL));
    guiModel.WriteToDemo(writeDemo);
    writeDemo->SetStatCategory(0);
}

// Uses a model of its own, apart from guiModel, so replayed drawing does not mix with drawing
// gathered live.
void hxRenderSystemLocal::DrawDemoGuiModel() { demoGuiModel.EmitFullScreen(); }

// Passing null ends the recording, since each writer tests this pointer first.
void R_SetRenderDemoFile(hxDemoFile* demo) { tr.writeDemo = demo; }
