// The image record and the CPU share of loading it: reading or generating the pixels and
// recording the settings and upload size. The OpenGL upload itself comes with the back end.
#include "renderer/image/Image.h"

#include "renderer/backend/ImageGL.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/RenderTarget.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"

#include <cstdint>
#include <cstring>

// Keeps an image's texture in step with its source: binding loads it on demand, reloading compares
// file times, and a small partial image stands in while the full one is read in the background.
// BindTexture drives this: with no texture it either starts the background read or calls
// LoadContents, which tries a generator, then a precompressed file, then the source pixels. The
// paths share textureNumber, where -1 means no texture, and the manager's ring of recently bound
// images, which BindTexture reorders and StartBackgroundImageLoad trims from its tail.
hxImageUploadHook r_imageUploadHook = nullptr;
hxImageDDSUploadHook r_imageDDSUploadHook = nullptr;

hxImage::hxImage() {}

hxImage::~hxImage() {}

// No texture exists before the back end starts OpenGL, so there is nothing to delete yet.
void hxImage::DeleteTexture() { RB_DeleteImageTexture(*this); }

// A generated image has no file time to compare, so it is rebuilt on each call and both flags are
// ignored. For the others, force skips the time check and the old texture is deleted before the
// new contents are loaded.
void hxImage::Reload(bool checkPrecompressed, bool force) {
    if (generator != nullptr) {
        hxLib::commonService->DeveloperPrintf("regenerating %s.\n", name.Text());
        generator(this);
        return;
    }
    if (!force) {
        uint32_t stamp = IMAGE_FILE_MISSING;
        if (cubeMapKind != CF_2D) {
            int size = 0;
            // Pixel outputs are null here because only the stamp is wanted; the real load happens
            // in LoadContents once the stamp proves newer.
            R_LoadCubeMapFaces(name.Text(), cubeMapKind, nullptr, &size, &stamp);
        } else {
            R_RunImageProgram(name.Text(), nullptr, nullptr, nullptr, &stamp, nullptr);
        }
        // A missing file reads as the largest stamp; it is never newer than what was loaded.
        if (stamp == IMAGE_FILE_MISSING || stamp <= static_cast<uint32_t>(timestamp)) return;
    }
    hxLib::commonService->Printf("reloading %s.\n", name.Text());
    DeleteTexture();
    LoadContents(checkPrecompressed, false);
}

// While the full image has no texture, its partial image is bound instead, and the early return
// leaves this image's lastUsedFrame and bindCount alone. An image without a partial one loads on
// the spot, so the first bind can be slow.
void hxImage::BindTexture() {
    hxImageManager* manager = imageManager;
    if (partialImage != nullptr && manager != nullptr) {
        // Move to the front of the most-recently-bound list.
        hxImage* sentinel = manager->CacheSentinel();
        // A null cachePrev means the image is not in the ring, either because it was never bound
        // or because the cache trim removed it. A linked image must be taken out first, or its old
        // neighbours would still point at it.
        if (cachePrev != nullptr) {
            cachePrev->cacheNext = cacheNext;
            cacheNext->cachePrev = cachePrev;
        }
        cacheNext = sentinel->cacheNext;
        cachePrev = sentinel;
        // The old first image is reached through sentinel->cacheNext, so its back link has to be
        // set before that pointer is overwritten.
        sentinel->cacheNext->cachePrev = this;
        sentinel->cacheNext = this;
    }
    if (textureNumber == -1) {
        if (partialImage != nullptr) {
            if (!backgroundLoadActive) StartBackgroundImageLoad();
            partialImage->BindTexture();
            return;
        }
        LoadContents(true, true);
    }
    RB_BindImageTexture(*this);
    lastUsedFrame = r_frameCount;
    bindCount++;
}

void hxImage::CopyRenderedFrame(int x, int y, int width, int height, bool growOnly) {
    BindTexture();
    // The setting replaces the requested size for both the copied rectangle and the texture; x and
    // y stay as passed.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("g_lowresFullscreenFX")) width = height = 512;
    int textureWidth = width;
    int textureHeight = height;
    // Without support for other sizes the texture sides are rounded up to powers of two: a 640 x
    // 480 copy goes into a 1024 x 512 texture, if the size limit allows, and fills only part of
    // it.
    if (!glConfig.textureNonPowerOfTwoAvailable) {
        textureWidth = NextPowerOfTwo(width);
        textureHeight = NextPowerOfTwo(height);
        LimitUploadSize(width, height);
        LimitUploadSize(textureWidth, textureHeight);
    }
    // With growOnly, a 1024 x 512 texture is kept for a 512 x 256 copy; without it, any difference
    // in size defines the texture again. The stored upload size is changed only when that happens.
    const bool define = growOnly ? (uploadWidth < textureWidth || uploadHeight < textureHeight)
                                 : (uploadWidth != textureWidth || uploadHeight != textureHeight);
    if (define) {
        uploadWidth = textureWidth;
        uploadHeight = textureHeight;
    }
    // The copy holds the frame's colours whatever the texture held before.
    internalFormat = GL_RGBA8;
    textureType = TT_2D;
    RB_CopyRenderedFrame(*this, x, y, width, height, textureWidth, textureHeight, define);
}

static void LoadDefaultPattern(hxImage* image) {
    R_DefaultImage(image);
}

// The order of the cases matters: a generator wins over everything, then partial images, then cube
// maps, then plain 2D images. Each case returns, so the code from the 2D precompressed check down
// sees only ungenerated, non-partial 2D images.
void hxImage::LoadContents(bool checkPrecompressed, bool fromBackEnd) {
    loadingFromBackEnd = fromBackEnd;
    if (generator != nullptr) {
        generator(this);
        return;
    }
    if (isPartial) {
        CheckPrecompressedImage(false);
        LoadDefaultPattern(this);
        return;
    }
    // High-quality images load from their source rather than a precompressed file.
    // com_skipUltraQuality is tested afterwards and so overrides both this rule and a false passed
    // by the caller.
    if (depth == TD_HIGH_QUALITY) checkPrecompressed = false;
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_skipUltraQuality")) {
        checkPrecompressed = true;
    }
    if (cubeMapKind != CF_2D) {
        const bool programWrite = programImageWriteMarker && image_usePrecompressedTextures.IntegerValue() == 2;
        if (!programWrite && checkPrecompressed && image_usePrecompressedTextures.IntegerValue() != 0) {
            uint32_t newest = 0;
            // The six faces share one timestamp, the newest of them, so a later Reload compares
            // the source files against that.
            if (CheckPrecompressedCubeFaces(name.Text(), cubeMapKind, newest)) {
                timestamp = static_cast<int>(newest);
                return;
            }
        }
        uint8_t* faces[6] = {};
        int size = 0;
        uint32_t stamp = IMAGE_FILE_MISSING;
        R_LoadCubeMapFaces(name.Text(), cubeMapKind, faces, &size, &stamp);
        timestamp = static_cast<int>(stamp);
        // The first face stands for the whole set: if it is null, the cube map counts as not
        // loaded and gets the default pattern.
        if (faces[0] == nullptr) {
            hxLib::commonService->DeveloperWarning("Couldn't load cube image: %s", name.Text());
            LoadDefaultPattern(this);
            return;
        }
        const uint8_t* const faceList[6] = {faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]};
        UploadCubePixels(faceList, size, filter, allowDownsizing, depth);
        hasPrecompressedFile = false;
        // The faces are needed by both the upload and this writer, so they are released only after
        // it.
        WritePrecompressedCube(name.Text(), cubeMapKind, faceList);
        for (uint8_t* face : faces) R_StaticRelease(face);
        return;
    }
    if (checkPrecompressed && image_usePrecompressedTextures.IntegerValue() != 0 && CheckPrecompressedImage(true)) {
        return;
    }
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    uint32_t stamp = IMAGE_FILE_MISSING;
    // The image program works on a copy of the depth kind and may change it; the upload gets the
    // result, not the value the load began with.
    int programDepth = depth;
    R_RunImageProgram(name.Text(), &pixels, &width, &height, &stamp, &programDepth);
    timestamp = static_cast<int>(stamp);
    if (pixels == nullptr) {
        // In this mode a missing image is left without a default pattern and without a warning.
        if (image_writeProgramImages.BoolValue() && !programImageWriteMarker) return;
        hxLib::commonService->DeveloperWarning("Couldn't load image: %s", name.Text());
        LoadDefaultPattern(this);
        return;
    }
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    pixelChecksum = static_cast<int>(BlockChecksumMD4(pixels, static_cast<uint32_t>(bytes)));
    // The upload may end the map (a side that is not a power of two); the pixels go back first.
    try {
        UploadPixels(pixels, width, height, filter, allowDownsizing, repeat, programDepth, 0);
    } catch (...) {
        R_StaticRelease(pixels);
        throw;
    }
    // The pixels came from the source, so StartBackgroundImageLoad must not look for a DDS file on
    // the strength of an earlier load.
    hasPrecompressedFile = false;
    R_StaticRelease(pixels);
    WritePrecompressedImage(nullptr, 0x0DE1 /* GL_TEXTURE_2D */, 0);
}

// TT_RECT and TT_DISABLED fall to the default and count 0. Only level 0 is counted.
int hxImage::PixelCount() const {
    switch (textureType) {
        case TT_2D: return uploadWidth * uploadHeight;
        case TT_3D: return uploadWidth * uploadHeight * uploadDepth;
        case TT_CUBIC: return uploadWidth * uploadHeight * 6;
        default: return 0;
    }
}

// Estimates the size from the format's bits per texel. A 256 x 256 DXT1 texture has 65536 texels
// at 4 bits, 32768 bytes, and 43690 with mip-maps. The sum runs in 64 bits and is capped at
// INT32_MAX, so a huge texture cannot turn negative in the cache total.
int hxImage::StorageBytes() const {
    if (textureNumber == -1 || internalFormat == 0) return 0;
    int64_t texels = static_cast<int64_t>(uploadWidth) * uploadHeight;
    if (textureType == TT_3D) texels *= uploadDepth;
    if (textureType == TT_CUBIC) texels *= 6;
    // the 4/3 stands for the mip-maps below level 0
    const int64_t bytes = texels * R_BitsForInternalFormat(internalFormat) / 8 * 4 / 3;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

// The values 1 to 4 are OpenGL's old component counts used as formats. Three-component formats
// count 32 bits like RGBA8, and the block formats give their average: DXT1 packs 16 texels into 8
// bytes, hence 4 bits each.
int R_BitsForInternalFormat(int internalFormat) {
    switch (internalFormat) {
        case 1:
        case GL_INTENSITY8:
        case GL_COLOR_INDEX:
        case GL_ALPHA8:
        case GL_LUMINANCE8:
        case GL_COLOR_INDEX8_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        case GL_COMPRESSED_RGBA_ARB: return 8;
        case 2:
        case GL_LUMINANCE8_ALPHA8:
        case GL_RGB5:
        case GL_RGBA4: return 16;
        case 3:
        case 4:
        case GL_RGB8:
        case GL_RGBA8: return 32;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGB_ARB: return 4;
        default:
            hxLib::commonService->Error("R_BitsForInternalFormat: BAD FORMAT:%i", internalFormat);
            return 0;
    }
}

// Queues the read of the full image's DDS file and then trims the cache. At the load cap it
// returns before changing any field, so the next bind simply tries again.
void hxImage::StartBackgroundImageLoad() {
    hxImageManagerLocal* manager = static_cast<hxImageManagerLocal*>(imageManager);
    if (manager == nullptr || manager->ActiveBackgroundLoads() >= hxImageManagerLocal::MAX_BACKGROUND_LOADS) return;
    hxCommon* out = hxLib::commonService;
    if (image_showBackgroundLoads.BoolValue()) out->Printf("hxImage::StartBackgroundImageLoad: %s\n", name.Text());
    // Set ahead of the checks below, so an image whose file is absent or too short does not repeat
    // the attempt and its warning on every bind while the flag stays set.
    backgroundLoadActive = true;
    if (!hasPrecompressedFile) {
        out->DeveloperWarning("hxImageManagerLocal::StartBackgroundImageLoad: %s wasn't a precompressed file",
                              name.Text());
        return;
    }
    nextBackgroundLoad = manager->backgroundLoads;
    manager->backgroundLoads = this;
    hxStr file;
    DDSFileName(name.Text(), file);
    backgroundRead.completed = false;
    backgroundRead.file = hxLib::fileService != nullptr ? hxLib::fileService->OpenFileRead(file.Text(), true, nullptr) : nullptr;
    if (backgroundRead.file == nullptr) {
        out->DeveloperWarning("hxImageManagerLocal::StartBackgroundImageLoad: Couldn't load %s", name.Text());
        return;
    }
    // The queue receives the address of this image's own record, so the file, position, length and
    // buffer must all be filled in before it is handed over.
    backgroundRead.operation = DLTYPE_FILE;
    backgroundRead.position = 0;
    backgroundRead.length = backgroundRead.file->Length();
    if (backgroundRead.length < 124) {
        out->DeveloperWarning("hxImageManagerLocal::StartBackgroundImageLoad: %s had a bad file length", name.Text());
        return;
    }
    backgroundRead.buffer = R_StaticAlloc(backgroundRead.length);
    // A read that ends early leaves zeros, which the upload refuses as a damaged file.
    std::memset(backgroundRead.buffer, 0, static_cast<size_t>(backgroundRead.length));
    hxLib::fileService->QueueBackgroundDownload(&backgroundRead);
    // Counted only once a read is really queued; starts that failed above do not use up the cap.
    manager->activeBackgroundLoads++;

    // Keep the images that have partial images within the cache budget, oldest first out.
    int64_t total = 0;
    hxImage* sentinel = manager->CacheSentinel();
    for (hxImage* image = sentinel->cacheNext; image != sentinel; image = image->cacheNext) {
        total += image->StorageBytes();
    }
    const int64_t budget = static_cast<int64_t>(image_cacheMegs.FloatValue() * 1048576.0f);
    // The tail of the ring is the image bound longest ago. With a budget of 20 MB and 26 MB in
    // use, images leave from there until the total is 20 MB or less or the ring is empty. Entries
    // without a texture are unlinked too but free nothing.
    while (budget < total + StorageBytes() && sentinel->cachePrev != sentinel) {
        hxImage* oldest = sentinel->cachePrev;
        if (oldest->textureNumber != -1) {
            total -= oldest->StorageBytes();
            if (image_showBackgroundLoads.BoolValue()) out->Printf("purging %s\n", oldest->name.Text());
            oldest->DeleteTexture();
        }
        oldest->cachePrev->cacheNext = oldest->cacheNext;
        oldest->cacheNext->cachePrev = oldest->cachePrev;
        // Null links mark the image as outside the ring, which is what BindTexture tests before it
        // links it in again.
        oldest->cachePrev = nullptr;
        oldest->cacheNext = nullptr;
    }
}

hxPBufferImage::hxPBufferImage() : pbuffer(new hxPBufferTarget) {}

hxPBufferImage::~hxPBufferImage() {
    delete pbuffer;
    pbuffer = nullptr;
}

void hxPBufferImage::BindTexture() {
    if (pbuffer != nullptr) pbuffer->BindAsTexture();
    bindCount++;
}

void hxPBufferImage::ReleaseRenderBinding() {
    if (pbuffer != nullptr) pbuffer->ReleaseTexture();
}

// The pbuffer lets go of the texture before the texture itself is deleted.
void hxPBufferImage::DeleteTexture() {
    ReleaseRenderBinding();
    RB_DeleteImageTexture(*this);
}

// There is no file to compare or read, so both flags are ignored. The state is set up again only
// when the target was really recreated.
void hxPBufferImage::Reload(bool, bool) {
    if (pbuffer != nullptr && pbuffer->Recreate()) pbuffer->InitState();
}

// The generic ARB compressed formats are not included, although R_BitsForInternalFormat knows
// their sizes.
bool R_IsCompressedFormat(int internalFormat) { return internalFormat >= 0x83F0 && internalFormat <= 0x83F3; }
