// The images made in code: the default pattern, plain colours, shading lookup tables, light
// falloffs, normal constants and the normalisation cube map. Each generator builds its pixels on
// the stack and hands them to the image's upload; it keeps nothing.
#include "renderer/image/ImageManager.h"

#include "framework/console/CVar.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/ImageGL.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Computes small pixel blocks by formula and passes them to hxImage::UploadPixels through Upload,
// or as six faces to UploadCubePixels. The image functions have the hxImageGenerator signature, so
// LoadContents and Reload can run them again at any time; R_DefaultImage also serves as the
// fallback for images that fail to load. Their only changeable inputs are the two globals here and
// the normal compression setting, read while generating, so a new value shows only after the image
// is regenerated.
int r_emptyCubeMapSize = 128;
// The renderer's ambient light colour, the render system's ambient light vector: the one direction
// "_ambient" gives an ambient light's interactions. A grey (0.5, 0.5, 0.5) would be the zero vector
// and leave every face an ambient light reaches unlit.
float r_ambientLightColor[3] = {0.5f, 0.115f, 0.8925f};

namespace {

// A tightly packed RGBA block, stored row by row as UploadPixels expects. It starts uninitialised,
// so a generator has to write every texel. Fill sets alpha as well: Fill(0) is transparent black,
// not opaque.
template <int W, int H>
struct Pixels {
    uint8_t data[H][W][4];
    void Fill(uint8_t value) { std::memset(data, value, sizeof(data)); }
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        data[y][x][0] = r;
        data[y][x][1] = g;
        data[y][x][2] = b;
        data[y][x][3] = a;
    }
    void Frame(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (int x = 0; x < W; x++) {
            Set(x, 0, r, g, b, a);
            Set(x, H - 1, r, g, b, a);
        }
        for (int y = 0; y < H; y++) {
            Set(0, y, r, g, b, a);
            Set(W - 1, y, r, g, b, a);
        }
    }
    const uint8_t* Ptr() const { return &data[0][0][0]; }
};

template <int W, int H>
void Upload(hxImage* image, const Pixels<W, H>& pixels, int filter, bool allowDownsizing, int repeat, int depth) {
    image->UploadPixels(pixels.Ptr(), W, H, filter, allowDownsizing, repeat, depth, 0);
}

// A normal's bytes as the normal compression setting stores them.
void NormalPixel(uint8_t out[4], uint8_t x, uint8_t y, uint8_t z) {
    if (image_useNormalCompression.IntegerValue() == 1) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
        out[3] = 255;
    } else {
        out[0] = 255;
        out[1] = y;
        out[2] = z;
        out[3] = x;
    }
}

// Clamps to 0-255 and truncates: 0.5 gives 127. The negated test also sends NaN to 0, which a
// plain comparison with <= would let through to the cast.
uint8_t ByteOf(float v) {
    const float b = v * 255.0f;
    if (!(b > 0.0f)) return 0;
    if (b >= 255.0f) return 255;
    return static_cast<uint8_t>(b);
}

// Each texel stores the unit vector from the cube's centre through that texel, so a lookup with
// any vector returns its normalised direction. One component is always 1 or -1 before scaling, so
// the length is never zero. Size must be at least 1.
void MakeNormalCube(hxImage* image, int size) {
    std::vector<uint8_t> faces[6];
    for (int f = 0; f < 6; f++) {
        faces[f].resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u);
        for (int r = 0; r < size; r++) {
            for (int c = 0; c < size; c++) {
                // The half offset samples texel centres: at size 32, s runs from -0.96875 to
                // 0.96875 and never reaches the face's edge.
                const float s = ((c + 0.5f) / size) * 2.0f - 1.0f;
                const float t = ((r + 0.5f) / size) * 2.0f - 1.0f;
                float v[3] = {};
                // Faces come in OpenGL's order, +X, -X, +Y, -Y, +Z, -Z, each with the axis
                // directions OpenGL uses for that face. Changing a sign would mirror the face and
                // break the match at its seams.
                switch (f) {
                    case 0: v[0] = 1.0f; v[1] = -t; v[2] = -s; break;
                    case 1: v[0] = -1.0f; v[1] = -t; v[2] = s; break;
                    case 2: v[0] = s; v[1] = 1.0f; v[2] = t; break;
                    case 3: v[0] = s; v[1] = -1.0f; v[2] = -t; break;
                    case 4: v[0] = s; v[1] = -t; v[2] = 1.0f; break;
                    default: v[0] = -s; v[1] = -t; v[2] = -1.0f; break;
                }
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                uint8_t* p = &faces[f][(static_cast<size_t>(r) * static_cast<size_t>(size) + static_cast<size_t>(c)) * 4u];
                // Maps -1, 0 and 1 to 1, 128 and 255, so zero has an exact byte and the result
                // cannot leave the byte range.
                for (int k = 0; k < 3; k++) p[k] = static_cast<uint8_t>(static_cast<int>(v[k] / length * 127.0f + 128.0f));
                p[3] = 255;
            }
        }
    }
    const uint8_t* const list[6] = {faces[0].data(), faces[1].data(), faces[2].data(),
                                    faces[3].data(), faces[4].data(), faces[5].data()};
    image->UploadCubePixels(list, size, TF_LINEAR, false, TD_HIGH_QUALITY);
}

}  // namespace

void R_DefaultImage(hxImage* image) {
    Pixels<16, 16> p;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) p.Set(x, y, 32, 32, 32, 255);
    }
    p.Frame(255, 255, 255, 255);
    Upload(image, p, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT);
    image->defaulted = true;
}

void R_WhiteImage(hxImage* image) {
    Pixels<16, 16> p;
    p.Fill(255);
    Upload(image, p, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

void R_BlackImage(hxImage* image) {
    Pixels<16, 16> p;
    p.Fill(0);
    Upload(image, p, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

// Sampling past the edge gives (0, 0, 0, 0) like the frame, whatever the driver's default border.
void R_BorderClampImage(hxImage* image) {
    Pixels<32, 32> p;
    p.Fill(255);
    p.Frame(0, 0, 0, 0);
    Upload(image, p, TF_LINEAR, false, TR_CLAMP_TO_BORDER, TD_DEFAULT);
    // The border colour is set on the texture itself, so it follows the upload and is skipped
    // while OpenGL is not running.
    if (!glConfig.isInitialized) return;
    const float transparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    RB_SetImageBorderColor(*image, transparentBlack);
}

// Bytes 128, 128, 255 stand for a normal pointing straight out of the surface, so bump mapping
// with it changes nothing visible.
void R_FlatNormalImage(hxImage* image) {
    Pixels<2, 2> p;
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 2; x++) NormalPixel(p.data[y][x], 128, 128, 255);
    }
    Upload(image, p, TF_DEFAULT, true, TR_REPEAT, TD_HIGH_QUALITY);
}

// All six faces share one block, so a cube lookup gives the same vector for every direction. The
// default colour becomes the bytes 127, 29, 227.
void R_AmbientNormalImage(hxImage* image) {
    Pixels<2, 2> p;
    const uint8_t x = ByteOf(r_ambientLightColor[0]);
    const uint8_t y = ByteOf(r_ambientLightColor[1]);
    const uint8_t z = ByteOf(r_ambientLightColor[2]);
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 2; c++) NormalPixel(p.data[r][c], x, y, z);
    }
    const uint8_t* const faces[6] = {p.Ptr(), p.Ptr(), p.Ptr(), p.Ptr(), p.Ptr(), p.Ptr()};
    image->UploadCubePixels(faces, 2, TF_DEFAULT, true, TD_HIGH_QUALITY);
}

void R_SpecularTableImage(hxImage* image) {
    Pixels<256, 1> p;
    for (int i = 0; i < 256; i++) {
        // The curve is zero for the lower three quarters and then rises as a square: entry 191
        // gives 0, entry 224 gives 67 and entry 255 gives 255.
        float f = (i * (1.0f / 255.0f) - 0.75f) * 4.0f;
        if (f < 0.0f) f = 0.0f;
        const uint8_t v = static_cast<uint8_t>(static_cast<int>(f * f * 255.0f));
        p.Set(i, 0, v, v, v, v);
    }
    Upload(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// With nearest filtering and clamping, the two texels make a hard step: alpha is 0 below
// coordinate 0.5 and 255 above it.
void R_AlphaNotchImage(hxImage* image) {
    Pixels<2, 1> p;
    p.Set(0, 0, 255, 255, 255, 0);
    p.Set(1, 0, 255, 255, 255, 255);
    Upload(image, p, TF_NEAREST, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_FogImage(hxImage* image) {
    // 64 KB: on the heap, since a back-end thread may run this on a small stack
    std::unique_ptr<Pixels<128, 128>> buffer = std::make_unique<Pixels<128, 128>>();
    Pixels<128, 128>& p = *buffer;
    float table[256];
    table[0] = 1.0f;
    // Each step keeps 98.2 percent of the light, so entry 40 is about 0.48 and entry 255 about
    // 0.01.
    for (int i = 1; i < 256; i++) table[i] = table[i - 1] * 0.982f;
    for (int r = 0; r < 128; r++) {
        for (int c = 0; c < 128; c++) {
            const float d = std::sqrt(static_cast<float>((c - 64) * (c - 64) + (r - 64) * (r - 64)));
            // Distance from the centre picks the entry: 10 texels give index 40 and alpha 131. The
            // corners lie about 90 texels out, which would be index 366, so the upper clamp keeps
            // the read inside the table.
            int index = static_cast<int>(d * (1.0f / 63.0f) * 255.0f);
            if (index < 0) index = 0;
            if (index > 255) index = 255;
            uint8_t alpha = static_cast<uint8_t>(static_cast<int>((1.0f - table[index]) * 255.0f));
            // The table ends just short of full fog. Forcing the outer texels to 255 makes clamped
            // lookups beyond the edge fully opaque.
            if (c == 0 || c == 127 || r == 0 || r == 127) alpha = 255;
            p.Set(c, r, 255, 255, 255, alpha);
        }
    }
    Upload(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// Gives the fog share for a segment between heights a and b, where fog starts at 0 and thickens to
// full at -8. For a = -4 and b = 4, above is 4, fogged is 3 and clear is 0.125; depth is 4/30, and
// the result is about 0.24.
float R_FogEnterFraction(float a, float b) {
    if (a > 0.0f && b > 0.0f) return 0.0f;
    if (a < -8.0f && b < -8.0f) return 1.0f;
    const float above = b > 0.0f ? b : (a > 0.0f ? a : 0.0f);
    float lower = a < b ? a : b;
    if (lower < -8.0f) lower = -8.0f;
    float upper = a > b ? a : b;
    if (upper > 0.0f) upper = 0.0f;
    const float total = std::fabs(b - a);
    // Equal heights would divide by zero below, so the ramp is read directly: -4 gives 0.5.
    if (total == 0.0f) return -a * 0.125f;
    // Integrates 1 + h/8 over the part within the ramp, a weight of 1 at height 0 and 0 at -8. The
    // value is thus the unfogged length of that part, and clear below is the share of the segment
    // left as fog.
    const float fogged = (upper - lower) * (1.0f + (lower + upper) / 16.0f);
    const float clear = (total - above - fogged) / total;
    // Fog also grows with the lower end's depth alone, reaching full at -30, and the segment's
    // share fills in what remains.
    const float depth = -(a < b ? a : b) / 30.0f;
    if (depth >= 1.0f) return 1.0f;
    return depth + clear * (1.0f - depth);
}

void R_FogEnterImage(hxImage* image) {
    Pixels<64, 64> p;
    for (int r = 0; r < 64; r++) {
        for (int c = 0; c < 64; c++) {
            // Columns and rows stand for the two heights from -32 to 31, so texel 32 is the fog
            // surface. Swapping the two gives the same value.
            const float v = R_FogEnterFraction(static_cast<float>(c - 32), static_cast<float>(r - 32));
            p.Set(c, r, 255, 255, 255, ByteOf(v));
        }
    }
    Upload(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_NormalCubeMapImage(hxImage* image) { MakeNormalCube(image, 32); }

void R_EmptyCubeMapImage(hxImage* image) {
    int size = r_emptyCubeMapSize;
    // The size is a changeable global, so it is bounded before it sets a division and an
    // allocation; at 4096 the six faces already take 384 MB.
    if (size < 1) size = 1;
    if (size > 4096) size = 4096;
    MakeNormalCube(image, size);
}

// Full brightness everywhere except a zero frame, so clamped lookups outside the light's range
// read black instead of smearing white.
void R_NoFalloffImage(hxImage* image) {
    Pixels<64, 16> p;
    p.Fill(255);
    p.Frame(0, 0, 0, 0);
    Upload(image, p, TF_DEFAULT, false, TR_CLAMP_TO_ZERO, TD_HIGH_QUALITY);
}

void R_QuadraticImage(hxImage* image) {
    Pixels<32, 4> p;
    for (int x = 0; x < 32; x++) {
        // Distance from the middle, with both centre texels at 0. Texels 15 and 16 give 255, texel
        // 8 gives 80, and texels 0 and 31 give 0.
        const float d = std::fabs(x - 15.5f) - 0.5f;
        const float v = 1.0f - d / 16.0f;
        const uint8_t b = static_cast<uint8_t>(static_cast<int>(v * v * 255.0f));
        for (int y = 0; y < 4; y++) p.Set(x, y, b, b, b, 255);
    }
    Upload(image, p, TF_DEFAULT, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// Same zero pixels as R_BlackImage; only the depth kind passed to the upload differs.
void R_RGBA8Image(hxImage* image) {
    Pixels<16, 16> p;
    p.Fill(0);
    Upload(image, p, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY);
}

// Plain light grey that leaves the defaulted flag alone, unlike R_DefaultImage.
void R_QuickLoadImage(hxImage* image) {
    Pixels<16, 16> p;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) p.Set(x, y, 200, 200, 200, 255);
    }
    Upload(image, p, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT);
}
