// Pixel arithmetic of the image code: free functions over RGBA bytes, without state. The
// averages shift rather than divide; normal bytes map to components as (byte - 128) / 127.
#include "renderer/image/ImageProcess.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/world/StaticMemory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The resampler's column tables hold this many entries, which bounds its output sides.
constexpr int kMaxResampleSide = 4096;

// Returns an uninitialised RGBA buffer that the caller owns and hands back through
// R_StaticRelease. The size is computed in int, so width * height * 4 must fit: 4096 by 4096 takes
// 67,108,864 bytes.
uint8_t* NewPixels(int width, int height) {
    return static_cast<uint8_t*>(R_StaticAlloc(width * height * 4));
}

// A program's arithmetic can give any float, NaN included: out of 0-255 (or NaN, which every
// comparison fails) the conversion would be undefined, so it is clamped first and NaN reads 0.
uint8_t ClampToByte(float v) {
    // The test is negated so that NaN ends here. Written as v <= 0.0f it would be false for NaN,
    // and the next line would return 255.
    if (!(v > 0.0f)) return 0;
    if (!(v < 255.0f)) return 255;
    return static_cast<uint8_t>(v);
}

// Maps -1, 0 and 1 to 1, 128 and 255. The conversion truncates, so a component just under 1 gives
// 254.
uint8_t NormalByte(float v) { return ClampToByte(v * 127.0f + 128.0f); }

// Inverse of NormalByte up to its truncation. Byte 128 is exactly zero, while byte 0 gives
// -128/127, slightly longer than -1.
float NormalComponent(uint8_t b) { return (static_cast<float>(b) - 128.0f) / 127.0f; }

// One Newton step after the bit-level first guess; slightly below the true value, so a flat
// map's blue byte is 254, never 255.
float FastInverseSqrt(float x) {
    // The shift halves the exponent and the subtraction negates it, which gives a rough 1/sqrt(x)
    // straight from the float's bits. This needs a positive x.
    const uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1);
    const float y = std::bit_cast<float>(bits);
    return y * (1.5f - 0.5f * x * y * y);
}

// Sides that are not powers of two still wrap to the neighbour on the far side.
int Wrap(int i, int side) { return ((i % side) + side) % side; }

}  // namespace

// ---- resampling ----

uint8_t* R_Resample4Tap(const uint8_t* in, int inWidth, int inHeight, int outWidth, int outHeight) {
    // The column tables are indexed by output column, so the sides are clamped first. A request
    // outside 1-4096 returns a buffer of the clamped size, not of the requested one.
    outWidth = std::clamp(outWidth, 1, kMaxResampleSide);
    outHeight = std::clamp(outHeight, 1, kMaxResampleSide);
    static thread_local int p1[kMaxResampleSide];
    static thread_local int p2[kMaxResampleSide];
    // Source columns per output column in 16.16 fixed point, held in 64 bits because inWidth *
    // 65536 leaves int from 32768 on.
    const int64_t step = static_cast<int64_t>(inWidth) * 65536 / outWidth;
    const int64_t quarter = step >> 2;
    for (int j = 0; j < outWidth; j++) {
        // Two taps a quarter and three quarters of the way through each output texel's span,
        // stored as byte offsets. From 8 to 4 columns step is 131072 and quarter 32768, so column
        // 1 reads source columns 2 and 3, offsets 8 and 12. The last tap stays below inWidth.
        p1[j] = static_cast<int>(4 * ((quarter + j * step) >> 16));
        p2[j] = static_cast<int>(4 * ((3 * quarter + j * step) >> 16));
    }
    uint8_t* out = NewPixels(outWidth, outHeight);
    const size_t stride = static_cast<size_t>(inWidth) * 4;
    for (int i = 0; i < outHeight; i++) {
        // The same quarter positions for rows, in floating point. When enlarging, both can fall on
        // one row: going from 2 to 4, row 0 gives 0.125 and 0.375, which both read row 0.
        const int r1 = static_cast<int>((i + 0.25) * inHeight / outHeight);
        const int r2 = static_cast<int>((i + 0.75) * inHeight / outHeight);
        const uint8_t* row1 = in + stride * r1;
        const uint8_t* row2 = in + stride * r2;
        uint8_t* d = out + static_cast<size_t>(i) * outWidth * 4;
        for (int j = 0; j < outWidth; j++, d += 4) {
            const uint8_t* a = row1 + p1[j];
            const uint8_t* b = row1 + p2[j];
            const uint8_t* c = row2 + p1[j];
            const uint8_t* e = row2 + p2[j];
            for (int k = 0; k < 4; k++) d[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + e[k]) >> 2);
        }
    }
    return out;
}

// Copies one source texel for each output texel without blending. R_AddImages and
// R_CombineNormalMaps use it to bring their second image to the size of the first. With no tables
// to overrun, the sides have only a lower limit.
uint8_t* R_PointSample(const uint8_t* in, int inWidth, int inHeight, int outWidth, int outHeight) {
    outWidth = std::max(outWidth, 1);
    outHeight = std::max(outHeight, 1);
    uint8_t* out = NewPixels(outWidth, outHeight);
    for (int i = 0; i < outHeight; i++) {
        // Rows are taken a quarter into their span but columns at its left edge: shrinking 8 to 2
        // reads rows 1 and 5, yet columns 0 and 4.
        const int row = static_cast<int>((i + 0.25) * inHeight / outHeight);
        const uint8_t* src = in + static_cast<size_t>(row) * inWidth * 4;
        uint8_t* d = out + static_cast<size_t>(i) * outWidth * 4;
        for (int j = 0; j < outWidth; j++) {
            const int column = static_cast<int>(static_cast<int64_t>(j) * inWidth / outWidth);
            std::memcpy(d + j * 4, src + column * 4, 4);
        }
    }
    return out;
}

// ---- mip levels and borders ----

uint8_t* R_MipMap(const uint8_t* in, int width, int height, bool keepBorder) {
    // A 1x1 image has no smaller level, so a loop building a mip chain must stop before passing
    // one in.
    if (width < 1 || height < 1 || width + height == 2) {
        hxLib::commonService->FatalError("R_MipMap called with size %i,%i", width, height);
        return nullptr;
    }
    // The border colour is taken from the first texel alone, so keepBorder expects an edge of one
    // uniform colour.
    uint8_t border[4];
    std::memcpy(border, in, 4);
    const int outWidth = std::max(width >> 1, 1);
    const int outHeight = std::max(height >> 1, 1);
    uint8_t* out = NewPixels(outWidth, outHeight);

    // With one side at 1 there is no second row or column to average. That side halves to 0, so
    // the sum is the output length: 8x1 gives 4 + 0. Neighbours are adjacent in memory whether the
    // strip is a row or a column.
    if (width == 1 || height == 1) {
        const int count = (width >> 1) + (height >> 1);
        for (int i = 0; i < count; i++) {
            uint8_t* d = out + i * 4;
            // In a strip one texel wide each texel lies on the edge, so the whole level takes the
            // border colour.
            if (keepBorder) {
                std::memcpy(d, border, 4);
                continue;
            }
            const uint8_t* a = in + i * 8;
            for (int k = 0; k < 4; k++) d[k] = static_cast<uint8_t>((a[k] + a[k + 4]) >> 1);
        }
        return out;
    }

    // Both sides are at least 2 here, so each 2x2 block lies inside the image. An odd last row or
    // column is dropped: width 5 gives 2 texels from columns 0 to 3.
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < outHeight; y++) {
        const uint8_t* top = in + stride * (2 * y);
        const uint8_t* bottom = top + stride;
        uint8_t* d = out + static_cast<size_t>(y) * outWidth * 4;
        for (int x = 0; x < outWidth; x++, d += 4) {
            const uint8_t* a = top + x * 8;
            const uint8_t* b = bottom + x * 8;
            for (int k = 0; k < 4; k++) d[k] = static_cast<uint8_t>((a[k] + a[k + 4] + b[k] + b[k + 4]) >> 2);
        }
    }
    // The averaging has mixed interior colour into the edge texels, so the border is painted again
    // at the new size.
    if (keepBorder) R_FillBorder(out, outWidth, outHeight, border);
    return out;
}

// Both sides must be at least 1. Corners are written twice, and on a side of 1 the opposite edges
// coincide.
void R_FillBorder(uint8_t* pixels, int width, int height, const uint8_t color[4]) {
    for (int x = 0; x < width; x++) {
        std::memcpy(pixels + x * 4, color, 4);
        std::memcpy(pixels + (static_cast<size_t>(height - 1) * width + x) * 4, color, 4);
    }
    for (int y = 0; y < height; y++) {
        std::memcpy(pixels + static_cast<size_t>(y) * width * 4, color, 4);
        std::memcpy(pixels + (static_cast<size_t>(y) * width + width - 1) * 4, color, 4);
    }
}

// The shift by 9 leaves the tint at about half the brightness of a full blend; mip levels
// coloured this way are told apart, not shown.
void R_TintTexels(uint8_t* pixels, int pixelCount, const uint8_t color[4]) {
    // The tint's alpha is its weight, and the texel's own alpha is kept. Tint 255 at alpha 128
    // over 100 gives (32640 + 12700) >> 9 = 88.
    const int a = color[3];
    for (int i = 0; i < pixelCount; i++) {
        uint8_t* p = pixels + i * 4;
        for (int k = 0; k < 3; k++) p[k] = static_cast<uint8_t>((color[k] * a + p[k] * (255 - a)) >> 9);
    }
}

// ---- mirroring ----

void R_MirrorRows(uint8_t* pixels, int width, int height) {
    // Reverses each row left to right in whole texels, so channel order survives. The middle
    // column of an odd width stays in place.
    for (int y = 0; y < height; y++) {
        uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width / 2; x++) std::swap_ranges(row + x * 4, row + x * 4 + 4, row + (width - 1 - x) * 4);
    }
}

// Turns the image upside down by swapping whole rows; the middle row of an odd height stays.
void R_FlipColumns(uint8_t* pixels, int width, int height) {
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height / 2; y++) {
        std::swap_ranges(pixels + stride * y, pixels + stride * (y + 1), pixels + stride * (height - 1 - y));
    }
}

void R_TransposeSquare(uint8_t* pixels, int side) {
    // Reads come from a copy because texel (x, y) is needed after its place may already have been
    // overwritten.
    const std::vector<uint8_t> copy(pixels, pixels + static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            std::memcpy(pixels + (static_cast<size_t>(y) * side + x) * 4, copy.data() + (static_cast<size_t>(x) * side + y) * 4, 4);
        }
    }
}

// ---- channel operations ----

void R_ScaleChannels(int width, uint8_t* pixels, int height, const float factors[4]) {
    const int64_t count = static_cast<int64_t>(width) * height * 4;
    for (int64_t i = 0; i < count; i++) {
        // The low two bits of the index pick the channel's factor. Results saturate: 200 * 1.5
        // gives 255, and a negative factor gives 0.
        pixels[i] = ClampToByte(std::trunc(pixels[i] * factors[i & 3]));
    }
}

void R_InvertAlphaChannel(int width, uint8_t* pixels, int height) {
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; i++) pixels[i * 4 + 3] = static_cast<uint8_t>(255 - pixels[i * 4 + 3]);
}

void R_InvertColorChannels(int width, uint8_t* pixels, int height) {
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) pixels[i * 4 + k] = static_cast<uint8_t>(255 - pixels[i * 4 + k]);
    }
}

// The sum replaces the first image and keeps its size. The second is only read.
void R_AddImages(int secondWidth, int secondHeight, const uint8_t* second, uint8_t* first, int width, int height) {
    uint8_t* sampled = nullptr;
    if (secondWidth != width || secondHeight != height) {
        sampled = R_PointSample(second, secondWidth, secondHeight, width, height);
        second = sampled;
    }
    const int64_t count = static_cast<int64_t>(width) * height * 4;
    // Alpha is added like the colours, so an opaque texel stays opaque.
    for (int64_t i = 0; i < count; i++) first[i] = static_cast<uint8_t>(std::min(255, first[i] + second[i]));
    // Frees sampled rather than second, which is still the caller's buffer when the sizes match;
    // sampled is then null.
    R_StaticRelease(sampled);
}

// ---- normal maps ----

void R_NormalsFromHeight(uint8_t* pixels, int width, int height, float scale, const char* name) {
    float z;
    if (scale > 0.000001f) {
        // Equals 512 / scale, so a larger scale shortens z and steepens the normals.
        z = 2.0f / (scale * (1.0f / 256.0f));
    } else {
        hxLib::commonService->DeveloperWarning("Redundant bumpmap (flat, scale <= 0) : %s", name != nullptr ? name : "");
        // Far outweighs the height differences, which reach 510 at most, so the normals come out
        // almost straight and nothing is divided by zero.
        z = 512000000.0f;
    }
    // Red is the height. It is copied out first because the normals overwrite the same buffer, and
    // the last row and column wrap round to texels already converted.
    std::vector<int> heights(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < heights.size(); i++) heights[i] = pixels[i * 4];
    auto H = [&](int y, int x) { return heights[static_cast<size_t>(y) * width + x]; };
    for (int y = 0; y < height; y++) {
        const int y1 = Wrap(y + 1, height);
        for (int x = 0; x < width; x++) {
            const int x1 = x + 1 < width ? x + 1 : 0;
            // Left column minus right over a 2x2 block, and below it upper row minus lower, so the
            // normal leans away from rising ground. Heights rising 16 per column at scale 4 give a
            // = -32 and z = 128, and the x byte becomes 97.
            const float a = static_cast<float>(H(y, x) + H(y1, x) - H(y, x1) - H(y1, x1));
            const float b = static_cast<float>(H(y, x) + H(y, x1) - H(y1, x) - H(y1, x1));
            const float inv = FastInverseSqrt(a * a + b * b + z * z);
            uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = NormalByte(a * inv);
            p[1] = NormalByte(b * inv);
            p[2] = NormalByte(z * inv);
            p[3] = 255;
        }
    }
}

// Adds the second map's tilt to the first and renormalises, in place and at the first map's size.
// The second map's z is never read.
void R_CombineNormalMaps(uint8_t* first, int width, int height, const uint8_t* second, int secondWidth,
                         int secondHeight) {
    uint8_t* sampled = nullptr;
    if (secondWidth != width || secondHeight != height) {
        sampled = R_PointSample(second, secondWidth, secondHeight, width, height);
        second = sampled;
    }
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; i++) {
        uint8_t* p = first + i * 4;
        const uint8_t* q = second + i * 4;
        float x = NormalComponent(p[0]);
        float y = NormalComponent(p[1]);
        float z = NormalComponent(p[2]);
        // a first map too short to be a unit vector gets its height back from x and y
        if (x * x + y * y + z * z < 0.96f) z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
        // A flat first texel (0, 0, 1) plus a second red byte of 191 gives x = 0.496; after
        // normalising, the stored bytes are 184, 128 and 241.
        x += NormalComponent(q[0]);
        y += NormalComponent(q[1]);
        const float length2 = x * x + y * y + z * z;
        // A zero vector has no direction to normalise. It is left alone and stored as 128, 128,
        // 128.
        if (length2 != 0.0f) {
            const float inv = 1.0f / std::sqrt(length2);
            x *= inv;
            y *= inv;
            z *= inv;
        }
        p[0] = NormalByte(x);
        p[1] = NormalByte(y);
        p[2] = NormalByte(z);
        p[3] = 255;
    }
    R_StaticRelease(sampled);
}

void R_BlurNormalMap(uint8_t* pixels, int width, int height) {
    // The neighbours must be the original normals; reading from pixels would feed texels already
    // blurred into later sums.
    const std::vector<uint8_t> copy(pixels, pixels + static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    const uint8_t* n = copy.data() + (static_cast<size_t>(Wrap(y + dy, height)) * width + Wrap(x + dx, width)) * 4;
                    // Black and mid-grey texels hold no direction. Black would otherwise decode to
                    // a long negative vector and drag the average with it.
                    const bool blank = (n[0] == 0 && n[1] == 0 && n[2] == 0) || (n[0] == 128 && n[1] == 128 && n[2] == 128);
                    if (blank) continue;
                    // The division by 127 is left out because the sum is normalised afterwards and
                    // only its direction counts.
                    for (int k = 0; k < 3; k++) sum[k] += static_cast<float>(n[k]) - 128.0f;
                }
            }
            const float length2 = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
            // When all nine texels are blank the sum stays zero and is written as 128, 128, 128,
            // which a further pass again treats as blank.
            if (length2 != 0.0f) {
                const float inv = 1.0f / std::sqrt(length2);
                for (float& s : sum) s *= inv;
            }
            uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            // Only the three direction bytes are written, so alpha keeps its value.
            for (int k = 0; k < 3; k++) p[k] = NormalByte(sum[k]);
        }
    }
}
