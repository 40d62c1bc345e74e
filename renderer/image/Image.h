// hxImage: one texture of the renderer (its name, load settings and what was uploaded), and
// hxPBufferImage, an image whose pixels live in a pbuffer render target.
#pragma once

#include "baselib/text/Str.h"
#include "framework/files/FileSystem.h"

#include <cstdint>

class hxImage;

// Builds an image's pixels and hands them to the image's upload operations.
using hxImageGenerator = void (*)(hxImage* image);

// OpenGL enumerants the image code keeps in its records; the values are OpenGL's own.
constexpr int GL_NEAREST = 0x2600;
constexpr int GL_LINEAR = 0x2601;
constexpr int GL_NEAREST_MIPMAP_NEAREST = 0x2700;
constexpr int GL_LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr int GL_NEAREST_MIPMAP_LINEAR = 0x2702;
constexpr int GL_LINEAR_MIPMAP_LINEAR = 0x2703;

// Internal formats an image may be uploaded with.
constexpr int GL_COLOR_INDEX = 0x1900;
constexpr int GL_ALPHA8 = 0x803C;
constexpr int GL_LUMINANCE8 = 0x8040;
constexpr int GL_LUMINANCE8_ALPHA8 = 0x8045;
constexpr int GL_INTENSITY8 = 0x804B;
constexpr int GL_RGB5 = 0x8050;
constexpr int GL_RGB8 = 0x8051;
constexpr int GL_RGBA4 = 0x8056;
constexpr int GL_RGBA8 = 0x8058;
constexpr int GL_COLOR_INDEX8_EXT = 0x80E5;
constexpr int GL_COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr int GL_COMPRESSED_RGBA_S3TC_DXT1_EXT = 0x83F1;
constexpr int GL_COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2;
constexpr int GL_COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
constexpr int GL_COMPRESSED_RGB_ARB = 0x84ED;
constexpr int GL_COMPRESSED_RGBA_ARB = 0x84EE;

enum hxTextureType : int { TT_DISABLED = 0, TT_2D = 1, TT_3D = 2, TT_CUBIC = 3, TT_RECT = 4 };
enum hxTextureFilter : int { TF_LINEAR = 0, TF_NEAREST = 1, TF_DEFAULT = 2 };
enum hxTextureRepeat : int {
    TR_REPEAT = 0,
    TR_CLAMP = 1,
    TR_CLAMP_TO_BORDER = 2,
    TR_CLAMP_TO_ZERO = 3,
    TR_CLAMP_TO_ZERO_ALPHA = 4,
    TR_MIRRORED_REPEAT = 5
};
enum hxTextureDepth : int { TD_SPECULAR = 0, TD_DIFFUSE = 1, TD_DEFAULT = 2, TD_BUMP = 3, TD_HIGH_QUALITY = 4 };
enum hxCubeFiles : int { CF_2D = 0, CF_NATIVE = 1, CF_CAMERA = 2 };

// Request flag kept with the image: no mip-maps and nearest filtering.
constexpr int IMAGE_LOAD_NO_MIPS = 0x1;

class hxImage {
public:
    hxImage();
    virtual ~hxImage();

    virtual void BindTexture();
    virtual void ReleaseRenderBinding() {}
    virtual void DeleteTexture();
    virtual void Reload(bool checkPrecompressed, bool force);

    // Loads or generates the image now. Without OpenGL only the CPU share is done: pixels are
    // read or generated and the settings and upload size are recorded.
    void LoadContents(bool checkPrecompressed, bool fromBackEnd);
    // 2D pixels (RGBA, rows top to bottom); the pixels stay the caller's.
    void UploadPixels(const uint8_t* pixels, int width, int height, int filter, bool allowDownsizing, int repeat,
                      int depth, int flags);
    void UploadCubePixels(const uint8_t* const faces[6], int size, int filter, bool allowDownsizing, int depth);
    // A cinematic or other streamed picture; a height of six widths is a cube map of six faces.
    void UploadFrame(const uint8_t* pixels, int width, int height);
    // The back buffer's rectangle into the texture; growOnly keeps a larger texture as it is.
    void CopyRenderedFrame(int x, int y, int width, int height, bool growOnly);
    // The internal format the pixels ask for under the image_* settings; isMonochrome out.
    int ChooseInternalFormat(const uint8_t* const* buffers, int count, int width, int height, int depthKind,
                             bool& monochrome) const;
    // Whether the name lies in a folder that is compressed even with image_useCompression 0.
    bool InCompressedFolder() const;
    // The listing's short name of the internal format ("DXT1", "RGBA8", ...; "<BAD>" unknown).
    const char* FormatShortName() const;
    // One line of the image listings.
    void PrintListLine() const;
    // Halves the sides to the down-size limit that applies to this image.
    void LimitUploadSize(int& width, int& height) const;
    // Width x height (x depth for 3D, x 6 for a cube map); 0 for type 0.
    int PixelCount() const;
    // Bytes the texture holds with its mip-maps; 0 without a texture or internal format.
    int StorageBytes() const;
    void SetTag(int value) { tag = value; }
    // Starts the read of the precompressed file behind a partial image.
    void StartBackgroundImageLoad();

    // Precompressed files. The DDS file name of an image name ("textures/base/Wall" gives
    // "textures/base/wall.dds"; programs go under "progimg/").
    void DDSFileName(const char* source, hxStr& out) const;
    // Levels down to 1 x 1, level 0 included.
    static int MipLevelCount(int width, int height);
    // Takes the file's levels that fit the upload limit; false leaves the image as it was (a
    // damaged or unknown file), so the caller loads the source.
    bool UploadDDSData(const uint8_t* data, int length, int target, bool convertToPalette);
    // True when the DDS file was found, is not older than its source and was uploaded.
    bool CheckPrecompressedImage(bool fullLoad);
    bool ShouldLoadInBackground();
    // Writes the uploaded texture as a DDS file, or queues its compression or bundle record;
    // fileName null stands for the image's own name.
    void WritePrecompressedImage(const char* fileName, int target, int flag);
    // The six DDS faces of a cube map ("_px" ... or "_forward" ...); newest gets their latest time.
    bool CheckPrecompressedCubeFaces(const char* baseName, int kind, uint32_t& newest);
    bool CheckPrecompressedCubeImage(const char* faceName, uint32_t& faceTime, int target);
    void WritePrecompressedCube(const char* baseName, int kind, const uint8_t* const faces[6]);

    // Field order is the record's.
    int textureNumber = -1;
    int textureType = TT_DISABLED;
    int lastUsedFrame = 0;
    int bindCount = 0;
    int unnamed = 0;
    hxImage* partialImage = nullptr;
    bool isPartial = false;
    bool backgroundLoadActive = false;
    hxBackgroundDownload backgroundRead;
    hxImage* nextBackgroundLoad = nullptr;
    bool loadingFromBackEnd = false;
    hxStr name;
    hxImageGenerator generator = nullptr;
    bool allowDownsizing = false;
    int filter = TF_DEFAULT;
    int repeat = TR_REPEAT;
    int depth = TD_DEFAULT;
    int cubeMapKind = CF_2D;
    bool loadedOutsideLevelLoad = false;
    bool referencedThisLevel = false;
    bool hasPrecompressedFile = false;
    bool defaulted = false;
    bool isMonochrome = false;
    int timestamp = 0;
    int pixelChecksum = 0;
    int tag = 0;
    int uploadWidth = 0;
    int uploadHeight = 0;
    int uploadDepth = 0;
    int internalFormat = 0;
    int loadFlags = 0;
    int usageCount = 0;
    hxImage* cachePrev = nullptr;
    hxImage* cacheNext = nullptr;
    hxImage* hashNext = nullptr;
    int referenceCount = 0;
    // Mip levels the back end gave the texture at its last upload; 0 before one (a pbuffer's
    // texture), 1 for a single level, which a mip filter would leave incomplete.
    int textureLevels = 0;
};

// The back end's off-screen target (renderer/backend/RenderTarget.h).
class hxPBufferTarget;

class hxPBufferImage final : public hxImage {
public:
    hxPBufferImage();
    ~hxPBufferImage() override;
    void BindTexture() override;
    void ReleaseRenderBinding() override;
    void DeleteTexture() override;
    void Reload(bool checkPrecompressed, bool force) override;

    hxPBufferTarget* pbuffer = nullptr;   // owned
};

// What an upload hands the render back end: the source pixels (one buffer, or six cube faces)
// with the image whose settings were just stored. Without a back end nobody listens.
struct hxImageUpload {
    hxImage* image = nullptr;
    const uint8_t* pixels[6] = {};
    int faces = 1;
    int width = 0;
    int height = 0;
    // The finished description: what the texture becomes. level0 is the 2D level-0 buffer after
    // downsizing, borders and the normal-map swizzle (null for cube maps and frames).
    const uint8_t* level0 = nullptr;
    int internalFormat = 0;
    int uploadWidth = 0;
    int uploadHeight = 0;
    int numLevels = 0;
    int minFilter = 0;
    int magFilter = 0;
    int wrap = 0;
    // Set by the pixel and precompressed uploads where the filter extensions exist: the maximum
    // anisotropy (negative: neither is set, as for frames and cube faces) and the LOD bias.
    float anisotropy = -1.0f;
    float lodBias = 0.0f;
    bool subImage = false;   // a frame of unchanged size replaces the pixels only
};
// The anisotropy and LOD bias an upload with this filter takes from the manager's settings.
void R_FilterExtensionsOf(int filter, float& anisotropy, float& lodBias);
using hxImageUploadHook = void (*)(const hxImageUpload& upload);
extern hxImageUploadHook r_imageUploadHook;
// Each mip level below 0 of a 2D upload, as it is built (one level buffer at a time).
using hxImageMipLevelHook = void (*)(const hxImage& image, int level, int width, int height, const uint8_t* pixels);
extern hxImageMipLevelHook r_imageMipLevelHook;

// OpenGL wrap modes of the repeat kinds.
constexpr int GL_REPEAT = 0x2901;
constexpr int GL_CLAMP = 0x2900;
constexpr int GL_CLAMP_TO_EDGE = 0x812F;
constexpr int GL_CLAMP_TO_BORDER = 0x812D;
constexpr int GL_MIRRORED_REPEAT = 0x8370;
// The wrap mode of a repeat kind; a kind above 5 is fatal.
int R_WrapForRepeat(int repeat);
// What a DDS upload hands the back end: the file bytes and the levels chosen from them.
struct hxDDSPlan;
using hxImageDDSUploadHook = void (*)(const hxImage& image, const uint8_t* file, const hxDDSPlan& plan, int target);
extern hxImageDDSUploadHook r_imageDDSUploadHook;
// Reads one level of the bound texture back for the DDS writer; false when there is no texture.
using hxImageDDSReadback = bool (*)(const hxImage& image, int target, int level, uint8_t* out, int64_t bytes);
extern hxImageDDSReadback r_imageDDSReadback;

// Bits per texel; an unknown format is an error and counts 0.
int R_BitsForInternalFormat(int internalFormat);

// True for the four S3TC formats 0x83F0-0x83F3.
bool R_IsCompressedFormat(int internalFormat);
