// The CPU share of an image upload: the power-of-two check, the downsized size, the internal
// format from the pixels and the image_* settings, the mip chain built level by level, filters
// and wrap modes. The finished description goes to the back end's hook; without OpenGL nobody
// listens and only the settings and sizes stay on the image.
#include "renderer/image/Image.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/PathValidator.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/ImageDDS.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProcess.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"

#include <cstdlib>
#include <cstring>

// Takes four-byte texels and turns them into an upload description plus a run of smaller mip
// levels. UploadPixels does the full path: it stores the settings on the image, lets
// LimitUploadSize pick a size and ChooseInternalFormat a format, prepares its own copy of the
// texels, hands level 0 to r_imageUploadHook and then each halved level to r_imageMipLevelHook.
// UploadCubePixels and UploadFrame fill the same description from buffers that stay unchanged. The
// sizes, format and type left on the image by an upload are what the next UploadFrame compares
// against and what the listing prints.
hxImageMipLevelHook r_imageMipLevelHook = nullptr;

namespace {

// Each factor is widened before the multiplication, so the product is not formed in int. A 256 by
// 256 image takes 262144 bytes.
size_t Bytes(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 4u; }

// The n-th of 16 colours blended over mip level n while image_colorMipLevels is set.
const uint8_t mipBlendColors[16][4] = {
    {0, 0, 0, 0},         {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 0, 0, 128}, {0, 255, 0, 128},
    {0, 0, 255, 128},     {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 0, 0, 128}, {0, 255, 0, 128},
    {0, 0, 255, 128},     {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
};

// TF_DEFAULT follows the image manager's current filters and falls back to trilinear without a
// manager. The explicit filters ignore the manager. A value outside the three cases writes neither
// output and ends in FatalError.
void FiltersOf(int filter, int& minFilter, int& magFilter) {
    switch (filter) {
        case TF_LINEAR: minFilter = magFilter = GL_LINEAR; return;
        case TF_NEAREST: minFilter = magFilter = GL_NEAREST; return;
        case TF_DEFAULT:
            minFilter = imageManager != nullptr ? imageManager->TextureMinFilter() : GL_LINEAR_MIPMAP_LINEAR;
            magFilter = imageManager != nullptr ? imageManager->TextureMagFilter() : GL_LINEAR;
            return;
        default: hxLib::commonService->FatalError("R_CreateImage: bad texture filter");
    }
}

}  // namespace

// Anisotropy belongs to the default filter alone: an image asked to be nearest or linear stays at
// 1.0 whatever the manager holds. The LOD bias applies to every filter.
void R_FilterExtensionsOf(int filter, float& anisotropy, float& lodBias) {
    anisotropy = filter == TF_DEFAULT && imageManager != nullptr ? imageManager->TextureAnisotropy() : 1.0f;
    lodBias = imageManager != nullptr ? imageManager->TextureLodBias() : 0.0f;
}

// Both zero clamps become a plain edge clamp, because UploadPixels paints the outermost texels
// itself and the edge clamp then stretches that painted border outward.
int R_WrapForRepeat(int repeat) {
    switch (repeat) {
        case TR_REPEAT: return GL_REPEAT;
        case TR_CLAMP: return GL_CLAMP_TO_EDGE;
        case TR_CLAMP_TO_BORDER: return GL_CLAMP_TO_BORDER;
        case TR_CLAMP_TO_ZERO:
        case TR_CLAMP_TO_ZERO_ALPHA: return GL_CLAMP_TO_EDGE;
        case TR_MIRRORED_REPEAT: return GL_MIRRORED_REPEAT;
        default: hxLib::commonService->FatalError("R_CreateImage: bad texture repeat"); return GL_REPEAT;
    }
}

// A case-sensitive prefix test on the image name. The trailing slash is part of the prefix, so
// "gfx/env/sky" matches and "gfx/environment/sky" does not. ChooseInternalFormat keeps such images
// compressed even with image_useCompression off.
bool hxImage::InCompressedFolder() const {
    static const char* const folders[] = {"gfx/objectives/",     "gfx/env/",      "gfx/guis/loadscreens/",
                                          "gfx/guis/mainmenu/", "gfx/guis/maps/", "gfx/guis/monitors/"};
    for (const char* folder : folders) {
        if (std::strncmp(name.Text(), folder, std::strlen(folder)) == 0) return true;
    }
    return false;
}

// Folds the texels of all buffers into a few AND and OR masks and decides from those, so the six
// faces of a cube share one format. Each buffer must hold width times height texels of four bytes.
int hxImage::ChooseInternalFormat(const uint8_t* const* buffers, int count, int width, int height, int depthKind,
                                  bool& monochrome) const {
    int aAnd = 255;
    int aOr = 0;
    int rgbDiffer = 0;
    int rgbAnd = 255;
    monochrome = true;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int b = 0; b < count; b++) {
        const uint8_t* p = buffers[b];
        for (size_t i = 0; i < pixels; i++, p += 4) {
            aAnd &= p[3];
            aOr |= p[3];
            // OR and AND of the three channels are equal exactly when the channels are. For 200,
            // 200, 200 the XOR gives 0; for 200, 200, 201 it gives 201 ^ 200 = 1, and that bit
            // stays set.
            rgbDiffer |= (p[0] | p[1] | p[2]) ^ (p[0] & p[1] & p[2]);
            rgbAnd &= p[0] & p[1] & p[2];
            // Green and blue may stray up to 16 from red, so 100, 110, 90 still counts as
            // monochrome. One texel beyond that settles the answer for the whole image.
            if (monochrome && (std::abs(p[0] - p[1]) > 16 || std::abs(p[0] - p[2]) > 16)) monochrome = false;
        }
    }
    // Alpha that is 255 everywhere or 0 everywhere carries no picture and counts as none. One
    // texel of 254 among 255s gives an AND of 254 and an OR of 255, so alpha is kept.
    const bool needAlpha = aAnd != 255 && aOr != 0;
    const bool compression = image_useCompression.BoolValue();
    // Bump maps are settled before the other kinds and pay no heed to needAlpha. Setting 1 asks
    // for a palette; where the driver has none, the next test gives DXT5.
    if (depthKind == TD_BUMP) {
        if (compression && image_useNormalCompression.IntegerValue() == 1 && glConfig.sharedTexturePaletteAvailable) {
            return GL_COLOR_INDEX8_EXT;
        }
        if (compression && image_useNormalCompression.IntegerValue() != 0) return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        return GL_RGBA8;
    }
    // Changes the local copy and not the image's depth. The specular and diffuse tests below then
    // no longer match, which is how the result ends up uncompressed.
    if (!compression && !InCompressedFolder()) depthKind = TD_HIGH_QUALITY;
    if (depthKind == TD_SPECULAR) return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    if (depthKind == TD_DIFFUSE) return needAlpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    // Claiming that the colours differ rules out the GL_ALPHA8 answer below.
    if (!image_useAllFormats.BoolValue()) {
        rgbDiffer = 1;
        rgbAnd = 0;
    }
    if (!needAlpha) return depthKind == TD_HIGH_QUALITY ? GL_RGB8 : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    // Reached with useful alpha; when every texel is pure white as well, the alpha channel says
    // everything and the colours can be dropped.
    if (rgbDiffer == 0 && rgbAnd == 255) return GL_ALPHA8;
    return depthKind == TD_HIGH_QUALITY ? GL_RGBA8 : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// Specular and bump images have limits of their own, which apply even without allowDownsizing.
// When their setting is off they fall through to the general limit, which does ask for it. A limit
// of -1 means none, and a configured 0 is read as 64.
void hxImage::LimitUploadSize(int& width, int& height) const {
    int limit = -1;
    if (depth == TD_SPECULAR && image_downSizeSpecular.IntegerValue() != 0) {
        limit = image_downSizeSpecularLimit.IntegerValue();
    } else if (depth == TD_BUMP && image_downSizeBump.IntegerValue() != 0) {
        limit = image_downSizeBumpLimit.IntegerValue();
    } else if (allowDownsizing && image_downSize.IntegerValue() != 0) {
        limit = image_downSizeLimit.IntegerValue();
    }
    if (limit == 0) limit = 64;
    // Both sides are halved together, so the proportions hold until one side reaches 1. With a
    // limit of 256, 1024 by 256 goes to 512 by 128 and then to 256 by 64.
    while (limit > 0 && (width > limit || height > limit)) {
        if (width > 1) width >>= 1;
        if (height > 1) height >>= 1;
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // OpenGL's own limit is known only once it runs.
    if (!glConfig.isInitialized) return;
    const int maxSize = glConfig.maxTextureSize < 1 ? 256 : glConfig.maxTextureSize;
    while (width > maxSize || height > maxSize) {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
    }
}

// The pixels stay the caller's and are not written to; all later work happens in the buffer held
// by level, which is released on each path that leaves after it was made.
void hxImage::UploadPixels(const uint8_t* pixels, int width, int height, int filter_, bool allowDownsizing_,
                           int repeat_, int depth_, int flags) {
    // Added to the flags the image already has, so a no-mips request from an earlier load still
    // counts below.
    loadFlags |= flags;
    // A load on the main thread waits until the back-end thread hands the context back.
    if (!loadingFromBackEnd) R_SyncRenderThreadForUpload();
    DeleteTexture();
    filter = (loadFlags & IMAGE_LOAD_NO_MIPS) != 0 ? TF_NEAREST : filter_;
    allowDownsizing = allowDownsizing_;
    repeat = repeat_;
    depth = depth_;
    const bool writeProgram = image_writeProgramImages.BoolValue() && programImageWriteMarker;
    // Images made by a generator are left out. Of the others, bump maps follow
    // image_writeNormalTGA and the rest image_writeTGA, while a marked program image is written in
    // either case.
    const bool debugCopy =
        generator == nullptr &&
        ((depth == TD_BUMP ? image_writeNormalTGA.BoolValue() : image_writeTGA.BoolValue()) || writeProgram);
    // The back end installs its hook when OpenGL starts. Without it (a dedicated server) the image
    // keeps its settings and no texture, and nothing more is done: no size is judged, no copy
    // written.
    if (r_imageUploadHook == nullptr) {
        programImageWriteMarker = false;
        return;
    }
    const bool keepBorder = repeat == TR_CLAMP_TO_ZERO;
    // 256 passes and 300 is refused. The test stands before the first allocation, so this return
    // has nothing to release.
    if (NextPowerOfTwo(width) != width || NextPowerOfTwo(height) != height) {
        hxLib::commonService->Error("R_CreateImage: not a power of 2 image");
        return;
    }
    int scaledWidth = width;
    int scaledHeight = height;
    LimitUploadSize(scaledWidth, scaledHeight);
    // Judged on the source texels, before shrinking and before a border is painted, so the border
    // colours have no say in the format or in isMonochrome.
    internalFormat = ChooseInternalFormat(&pixels, 1, width, height, depth, isMonochrome);
    uploadWidth = scaledWidth;
    uploadHeight = scaledHeight;
    textureType = TT_2D;
    const bool noMips = (loadFlags & IMAGE_LOAD_NO_MIPS) != 0;

    hxImageUpload upload;
    upload.image = this;
    upload.pixels[0] = pixels;
    upload.width = width;
    upload.height = height;
    upload.internalFormat = internalFormat;
    upload.uploadWidth = scaledWidth;
    upload.uploadHeight = scaledHeight;
    // Has to agree with the loop at the end, which halves until both sides are 1: 256 by 64 gives
    // level 0 and eight more.
    upload.numLevels = noMips ? 1 : MipLevelCount(scaledWidth, scaledHeight);
    FiltersOf(filter, upload.minFilter, upload.magFilter);
    R_FilterExtensionsOf(filter, upload.anisotropy, upload.lodBias);
    upload.wrap = R_WrapForRepeat(repeat);

    uint8_t* level = nullptr;
    int w = width;
    int h = height;
    if (w == scaledWidth && h == scaledHeight) {
        // Copied even when the size fits, since the border and the normal layout below are written
        // in place.
        level = static_cast<uint8_t*>(R_StaticAlloc(static_cast<int>(Bytes(w, h))));
        std::memcpy(level, pixels, Bytes(w, h));
    } else {
        const uint8_t* from = pixels;
        // LimitUploadSize halves the same way, so this lands exactly on the scaled size. Each
        // intermediate buffer is released once the next exists, but the first source is the
        // caller's and is spared.
        while (w > scaledWidth || h > scaledHeight) {
            uint8_t* smaller = R_MipMap(from, w, h, keepBorder);
            if (from != pixels) R_StaticRelease(const_cast<uint8_t*>(from));
            from = smaller;
            w = w > 1 ? w >> 1 : 1;
            h = h > 1 ? h >> 1 : 1;
        }
        level = const_cast<uint8_t*>(from);
    }
    // Painted at the final size, so shrinking cannot average the border with the texels inside it.
    if (repeat == TR_CLAMP_TO_ZERO) {
        const uint8_t zero[4] = {0, 0, 0, 255};
        R_FillBorder(level, w, h, zero);
    } else if (repeat == TR_CLAMP_TO_ZERO_ALPHA) {
        const uint8_t zeroAlpha[4] = {255, 255, 255, 0};
        R_FillBorder(level, w, h, zeroAlpha);
    }
    // Written after the border and before the normal's x moves to alpha, so the file shows normals
    // in their ordinary channels.
    if (debugCopy && hxLib::fileService != nullptr) {
        hxStr file;
        DDSFileName(name.Text(), file);
        file.ReplaceExtension(".tga");
        // the name came from a material text, which a pak may hold
        if (hxIsSafeRelativePath(file.Text())) R_SaveTGAFile(file.Text(), level, w, h, false);
    }
    // With this setting on, nothing is handed to the back end. The early return skips the release
    // at the end, so the buffer goes here.
    if (image_writeProgramImages.BoolValue()) {
        R_StaticRelease(level);
        programImageWriteMarker = false;
        if (imageManager != nullptr) imageManager->ReleaseAllImages();
        return;
    }
    programImageWriteMarker = false;
    if (depth == TD_BUMP && image_useNormalCompression.IntegerValue() != 1) {
        // the RXGB layout keeps the normal's x in alpha, where DXT5 stores it best
        for (size_t i = 0; i < Bytes(w, h); i += 4) {
            // Red must be copied before it is cleared: 200, 128, 255, 255 becomes 0, 128, 255,
            // 200. The levels below are built from this one and inherit the layout.
            level[i + 3] = level[i];
            level[i] = 0;
        }
    }
    // Lent for the length of the hook call; the first turn of the loop releases this buffer.
    upload.level0 = level;
    if (r_imageUploadHook != nullptr) r_imageUploadHook(upload);
    for (int n = 1; !noMips && (w > 1 || h > 1); n++) {
        uint8_t* next = R_MipMap(level, w, h, keepBorder);
        R_StaticRelease(level);
        level = next;
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
        // The tinted level is also the source of the next one, so the tints build up down the
        // chain. The mask keeps n inside the 16 colours.
        if (depth == TD_DIFFUSE && image_colorMipLevels.BoolValue()) R_TintTexels(level, w * h, mipBlendColors[n & 15]);
        if (r_imageMipLevelHook != nullptr) r_imageMipLevelHook(*this, n, w, h, level);
    }
    R_StaticRelease(level);
}

// Unlike UploadPixels, this records size and format even without a hook. It neither shrinks the
// faces nor builds levels; numLevels just tells the hook how many belong to this size.
void hxImage::UploadCubePixels(const uint8_t* const faces[6], int size, int filter_, bool allowDownsizing_,
                               int depth_) {
    if (!loadingFromBackEnd) R_SyncRenderThreadForUpload();
    DeleteTexture();
    filter = filter_;
    allowDownsizing = allowDownsizing_;
    depth = depth_;
    textureType = TT_CUBIC;
    internalFormat = ChooseInternalFormat(faces, 6, size, size, depth, isMonochrome);
    uploadWidth = size;
    uploadHeight = size;
    if (r_imageUploadHook == nullptr) return;
    hxImageUpload upload;
    upload.image = this;
    for (int i = 0; i < 6; i++) upload.pixels[i] = faces[i];
    upload.faces = 6;
    upload.width = size;
    upload.height = size;
    upload.internalFormat = internalFormat;
    upload.uploadWidth = size;
    upload.uploadHeight = size;
    upload.numLevels = MipLevelCount(size, size);
    FiltersOf(filter, upload.minFilter, upload.magFilter);
    upload.wrap = GL_CLAMP_TO_EDGE;
    r_imageUploadHook(upload);
}

// Sends one RGB8 level without mips and reuses the storage when the size repeats. A picture six
// times as tall as it is wide is taken as six stacked cube faces, so 64 by 384 is a cube of size
// 64.
void hxImage::UploadFrame(const uint8_t* pixels, int width, int height) {
    hxImageUpload upload;
    upload.image = this;
    upload.pixels[0] = pixels;
    upload.internalFormat = GL_RGB8;
    upload.numLevels = 1;
    upload.minFilter = upload.magFilter = GL_LINEAR;
    // The width test keeps an empty 0 by 0 picture from passing as a cube.
    const bool cube = width > 0 && height == 6 * width;
    const int faceHeight = cube ? width : height;
    if (cube) {
        if (textureType != TT_CUBIC) {
            textureType = TT_CUBIC;
            // Forces a full upload. A 2D image of 64 by 64 would otherwise look like a match for
            // faces of 64 and get a partial update.
            uploadWidth = uploadHeight = 0;
        }
        // Faces lie one after another: with a width of 64, face 2 starts at byte 32768.
        for (int i = 0; i < 6; i++) upload.pixels[i] = pixels + Bytes(width, width) * static_cast<size_t>(i);
        upload.faces = 6;
        upload.wrap = GL_CLAMP_TO_EDGE;
    } else {
        textureType = TT_2D;
        upload.wrap = GL_CLAMP;
    }
    upload.subImage = uploadWidth == width && uploadHeight == faceHeight;
    if (!upload.subImage) {
        uploadWidth = width;
        uploadHeight = faceHeight;
        internalFormat = GL_RGB8;
    }
    upload.width = width;
    upload.height = faceHeight;
    upload.uploadWidth = uploadWidth;
    upload.uploadHeight = uploadHeight;
    if (r_imageUploadHook != nullptr) r_imageUploadHook(upload);
}

// ---- listing ----

const char* hxImage::FormatShortName() const {
    // Values 1 to 4 are OpenGL's old component counts used as formats. The text for an unlisted
    // value is compared in PrintListLine, so the two must change together.
    switch (internalFormat) {
        case 0: return "";
        case 1:
        case GL_INTENSITY8: return "I";
        case 2:
        case GL_LUMINANCE8_ALPHA8: return "LA";
        case 3: return "RGB";
        case 4: return "RGBA";
        case GL_COLOR_INDEX: return "CI";
        case GL_ALPHA8: return "A";
        case GL_LUMINANCE8: return "L";
        case GL_RGB5: return "RGB5";
        case GL_RGB8: return "RGB8";
        case GL_RGBA4: return "RGBA4";
        case GL_RGBA8: return "RGBA8";
        case GL_COLOR_INDEX8_EXT: return "CI8";
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return "DXT1";
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return "DXT1A";
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return "DXT3";
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return "DXT5";
        case GL_COMPRESSED_RGB_ARB: return "RGBC";
        case GL_COMPRESSED_RGBA_ARB: return "RGBAC";
        default: return "<BAD>";
    }
}

void hxImage::PrintListLine() const {
    hxCommon* out = hxLib::commonService;
    out->Printf("%s", hasPrecompressedFile ? "P" : (generator != nullptr ? "F" : " "));
    switch (textureType) {
        case TT_2D: out->Printf(" "); break;
        case TT_3D: out->Printf("3"); break;
        case TT_CUBIC: out->Printf("C"); break;
        case TT_RECT: out->Printf("R"); break;
        default: out->Printf("<BAD TYPE:%i>", textureType); break;
    }
    out->Printf("%4i %4i ", uploadWidth, uploadHeight);
    // Indexed by the filter's value, so the order must follow the TF_ values. The repeat names
    // below depend on the TR_ values in the same way.
    static const char* const filterNames[] = {"linr ", "nrst ", "dflt "};
    out->Printf("%s", filter >= 0 && filter <= 2 ? filterNames[filter] : "???? ");
    const char* shortName = FormatShortName();
    if (std::strcmp(shortName, "<BAD>") == 0 && internalFormat != 0) {
        out->Printf("<BAD FORMAT:%i>", internalFormat);
    } else {
        out->Printf("%-6s", shortName);
    }
    static const char* const repeatNames[] = {"rept ", "clmp ", "clmpb", "zero ", "azro ", "reptm"};
    if (repeat >= 0 && repeat <= 5) {
        out->Printf("%s", repeatNames[repeat]);
    } else {
        out->Printf("<BAD REPEAT:%i>", repeat);
    }
    out->Printf("%5i ", usageCount);
    // Whole kilobytes, rounded down: an image of 700 bytes is listed as 0k.
    out->Printf("%4ik ", StorageBytes() / 1024);
    out->Printf(" %s\n", name.Text());
}
