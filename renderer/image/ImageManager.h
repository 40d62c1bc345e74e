// hxImageManager: the owner of every texture image, handing out records by name, bracketing level
// loads and keeping the filter settings and the normal-map palette. The order of its operations is
// fixed; hxImageManagerLocal is the one implementation behind the global imageManager.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "renderer/image/Image.h"

#include <cstdint>
#include <vector>

class hxCVar;
class hxMaterial;
struct hxMemInfo;

// The image module's console variables.
extern hxCVar image_filter, image_anisotropy, image_lodbias, image_downSize, image_colorMipLevels, image_preload,
    image_useCompression, image_useAllFormats, image_useNormalCompression, image_useNormalCompressionLoadDDSForPal,
    image_usePrecompressedTextures, image_writePrecompressedTextures, image_writeNormalTGA, image_writeTGA,
    image_useOfflineCompression, image_cacheMinK, image_cacheMegs, image_useCache, image_showBackgroundLoads,
    image_downSizeSpecular, image_downSizeBump, image_downSizeSpecularLimit, image_downSizeBumpLimit,
    image_ignoreHighQuality, image_downSizeLimit, image_writeProgramImages;

// One texture (or cube face) of the level's resource description for the console bundler.
struct hxLevelImageRecord {
    hxStr sourceName;     // without extension; the record's key
    hxStr resourceName;
    hxStr formatName;     // what follows "D3DFMT_"
    int levelCount = 0;
    int width = 0;        // the edge of a cube map
    int height = 0;
    int cubeFace = 0;     // non-zero: one of six consecutive face records
};
using hxImageRecord = hxLevelImageRecord;

class hxImageManager {
public:
    virtual ~hxImageManager() {}

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual hxImage* LoadImageFile(const char* name, int filter, bool allowDownsizing, int repeat, int depth,
                                   int cubeMapKind, int loadFlags) = 0;
    virtual hxImage* LookupImage(const char* name) = 0;
    virtual hxImage* ImageFromGenerator(const char* name, hxImageGenerator generator) = 0;
    virtual void FinishBackgroundLoads() = 0;
    virtual int FrameImageBytes() = 0;
    virtual void ApplyFilterCvars() = 0;
    virtual void ReleaseAllImages() = 0;
    virtual void ReloadAllImages() = 0;
    virtual void UnbindCurrentTexture() = 0;
    virtual void StartImageLevelLoad() = 0;
    virtual void EndLevelLoad() = 0;
    virtual void ClearPrecompressCommands() = 0;
    virtual void WriteMakeDDSBatch(bool merge) = 0;
    virtual void AddPrecompressCommand(const char* command) = 0;
    virtual void ExportLevelImageList(const char* mapName) = 0;
    virtual void AddImageRecord(const hxImageRecord& record) = 0;
    virtual void WriteImageMemoryReport(hxMemInfo* memInfo) = 0;
    virtual int TotalImageBytes() = 0;
    virtual void LoadImagePixels(const char* fileName, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                                 bool makePowerOfTwo) = 0;
    virtual void WriteTGAFile(const char* fileName, const uint8_t* pixels, int width, int height,
                              bool flipVertical) = 0;
    virtual void FreeImagePixels(uint8_t* pixels) = 0;
    virtual int TextureMinFilter() const = 0;
    virtual int TextureMagFilter() const = 0;
    virtual float TextureAnisotropy() const = 0;
    virtual float TextureLodBias() const = 0;
    virtual void BindMaterialEditorImage(const hxMaterial* material) = 0;
    virtual void GetEditorImageDimensions(const hxMaterial* material, int& width, int& height) = 0;
    virtual void LoadImageNow(hxImage* image, bool checkPrecompressed, bool fromBackEnd) = 0;
    virtual void BindImage(hxImage* image) = 0;
    virtual void UploadScratchImage(const uint8_t* pixels, int width, int height) = 0;
    virtual void AddImageToList(hxImage* image) = 0;
    virtual hxImage* ImageAt(int index) = 0;
    virtual int NumImages() const = 0;
    virtual hxImage* CacheNewest() = 0;
    virtual hxImage* CacheOldest() = 0;
    virtual hxImage* CacheSentinel() = 0;
    virtual void SetBackgroundLoadList(hxImage* image) = 0;
    virtual hxImage* DefaultImage() = 0;
    virtual hxImage* FlatNormalImage() = 0;
    virtual hxImage* AmbientNormalImage() = 0;
    virtual hxImage* AlphaNotchImage() = 0;
    virtual hxImage* WhiteImage() = 0;
    virtual hxImage* BlackImage() = 0;
    virtual hxImage* NormalCubeMapImage() = 0;
    virtual hxImage* FogImage() = 0;
    virtual hxImage* FogEnterImage() = 0;
    virtual hxImage* ScratchImage() = 0;
    virtual hxImage* CurrentRenderImage() = 0;
    virtual hxImage* SpecularTableImage() = 0;
    virtual hxImage* BorderClampImage() = 0;
    virtual hxImage* MaterialFirstStageImage(const hxMaterial* material) = 0;
    virtual hxImage* ReflectionRenderImage() = 0;
    virtual uint8_t NormalPaletteIndex(int value) const = 0;
    virtual const uint8_t* NormalPalette() const = 0;
    virtual hxImage* AllocImage(const char* name) = 0;
    virtual hxPBufferImage* AllocPBufferImage(const char* name) = 0;
    virtual void BuildNormalPalette() = 0;
    virtual void ChangeTextureFilterMode() = 0;
    // Lookups stop finding the loaded images: a build loads every image again from its source.
    virtual void ClearImageHash() = 0;
};

extern hxImageManager* imageManager;
// The render frame count, which the back end advances and binds record.
extern int r_frameCount;

// The bucket of an image key: lower-cased characters before the first '.', '\\' counted as '/',
// each times 119 plus its position, over bytes read as unsigned values.
int R_ImageNameHash(const char* key);
// The key of a requested name: ".tga" removed, backslashes turned into forward slashes.
void R_ImageKey(const char* name, hxStr& key);

class hxImageManagerLocal final : public hxImageManager {
public:
    static constexpr int IMAGE_HASH_SIZE = 1024;
    static constexpr int MAX_IMAGE_NAME = 256;
    static constexpr int MAX_BACKGROUND_LOADS = 8;

    hxImageManagerLocal();
    ~hxImageManagerLocal() override;

    void Init() override;
    void Shutdown() override;
    hxImage* LoadImageFile(const char* name, int filter, bool allowDownsizing, int repeat, int depth, int cubeMapKind,
                           int loadFlags) override;
    hxImage* LookupImage(const char* name) override;
    hxImage* ImageFromGenerator(const char* name, hxImageGenerator generator) override;
    void FinishBackgroundLoads() override;
    int FrameImageBytes() override;
    void ApplyFilterCvars() override;
    void ReleaseAllImages() override;
    void ReloadAllImages() override;
    void UnbindCurrentTexture() override;
    void StartImageLevelLoad() override;
    void EndLevelLoad() override;
    void ClearPrecompressCommands() override;
    void WriteMakeDDSBatch(bool merge) override;
    void AddPrecompressCommand(const char* command) override;
    void ExportLevelImageList(const char* mapName) override;
    void ClearImageHash() override;
    void AddImageRecord(const hxImageRecord& record) override;
    void WriteImageMemoryReport(hxMemInfo* memInfo) override;
    int TotalImageBytes() override;
    void LoadImagePixels(const char* fileName, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                         bool makePowerOfTwo) override;
    void WriteTGAFile(const char* fileName, const uint8_t* pixels, int width, int height, bool flipVertical) override;
    void FreeImagePixels(uint8_t* pixels) override;
    int TextureMinFilter() const override { return textureMinFilter; }
    int TextureMagFilter() const override { return textureMagFilter; }
    float TextureAnisotropy() const override { return textureAnisotropy; }
    float TextureLodBias() const override { return textureLodBias; }
    void BindMaterialEditorImage(const hxMaterial* material) override;
    void GetEditorImageDimensions(const hxMaterial* material, int& width, int& height) override;
    void LoadImageNow(hxImage* image, bool checkPrecompressed, bool fromBackEnd) override;
    void BindImage(hxImage* image) override;
    void UploadScratchImage(const uint8_t* pixels, int width, int height) override;
    void AddImageToList(hxImage* image) override { images.Append(image); }
    hxImage* ImageAt(int index) override { return images[index]; }
    int NumImages() const override { return images.Num(); }
    hxImage* CacheNewest() override { return cacheSentinel.cacheNext; }
    hxImage* CacheOldest() override { return cacheSentinel.cachePrev; }
    hxImage* CacheSentinel() override { return &cacheSentinel; }
    void SetBackgroundLoadList(hxImage* image) override { backgroundLoads = image; }
    hxImage* DefaultImage() override { return defaultImage; }
    hxImage* FlatNormalImage() override { return flatNormalMap; }
    hxImage* AmbientNormalImage() override { return ambientNormalMap; }
    hxImage* AlphaNotchImage() override { return alphaNotchImage; }
    hxImage* WhiteImage() override { return whiteImage; }
    hxImage* BlackImage() override { return blackImage; }
    hxImage* NormalCubeMapImage() override { return normalCubeMapImage; }
    hxImage* FogImage() override { return fogImage; }
    hxImage* FogEnterImage() override { return fogEnterImage; }
    hxImage* ScratchImage() override { return scratchImage; }
    hxImage* CurrentRenderImage() override { return currentRenderImage; }
    hxImage* SpecularTableImage() override { return specularTableImage; }
    hxImage* BorderClampImage() override { return borderClampImage; }
    hxImage* MaterialFirstStageImage(const hxMaterial* material) override;
    hxImage* ReflectionRenderImage() override { return reflectionRenderImage; }
    uint8_t NormalPaletteIndex(int value) const override { return normalPaletteIndex[value & 255]; }
    const uint8_t* NormalPalette() const override { return normalPalette; }
    hxImage* AllocImage(const char* name) override;
    hxPBufferImage* AllocPBufferImage(const char* name) override;
    void BuildNormalPalette() override;
    void ChangeTextureFilterMode() override;

    bool InsideLevelLoad() const { return insideLevelLoad; }
    int ActiveBackgroundLoads() const { return activeBackgroundLoads; }
    int NumPrecompressCommands() const { return precompressCommands.Num(); }
    const char* PrecompressCommand(int index) const { return precompressCommands[index].Text(); }
    int NumImageRecords() const { return levelImageRecords.Num(); }

    // Field order is the record's.
    hxImage* defaultImage = nullptr;
    hxImage* flatNormalMap = nullptr;
    hxImage* ambientNormalMap = nullptr;
    hxImage* alphaNotchImage = nullptr;
    hxImage* whiteImage = nullptr;
    hxImage* blackImage = nullptr;
    hxImage* normalCubeMapImage = nullptr;
    hxImage* noFalloffImage = nullptr;
    hxImage* fogImage = nullptr;
    hxImage* fogEnterImage = nullptr;
    hxImage* scratchImage = nullptr;
    hxImage* currentRenderImage = nullptr;
    hxImage* specularTableImage = nullptr;
    hxImage* borderClampImage = nullptr;
    hxImage* reflectionRenderImage = nullptr;
    hxImage* quickLoadImage = nullptr;

private:
    friend void StartBackgroundLoadOf(hxImage* image);
    friend class hxImage;

    hxImage* MatchOnKey(const hxStr& key, hxImage* from) const;
    // The first record of the chain that the key names (the newest), through the bucket's slots.
    hxImage* FindFirst(const hxStr& key, int bucket) const;
    // Puts the image at the head of its bucket's chain.
    void LinkImage(hxImage* image, int bucket);
    void ResetCacheList();

    hxList<hxImage*> images;
    hxList<hxStr> precompressCommands;
    hxHashIndex precompressHash;
    hxList<hxImageRecord> levelImageRecords;
    bool insideLevelLoad = false;
    uint8_t normalPaletteIndex[256] = {};
    uint8_t normalPalette[768] = {};
    int textureMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    int textureMagFilter = GL_LINEAR;
    float textureAnisotropy = 1.0f;
    float textureLodBias = 0.0f;
    hxImage* imageHash[IMAGE_HASH_SIZE] = {};
    // Each bucket's images, oldest first, beside a case-blind hash of the whole name: a look-up
    // scans these words and compares names only where they agree, instead of visiting each image.
    struct hxImageKeySlot {
        uint32_t fold;
        hxImage* image;
    };
    std::vector<hxImageKeySlot> keySlots[IMAGE_HASH_SIZE];
    hxImage* backgroundLoads = nullptr;
    hxImage cacheSentinel;
    int activeBackgroundLoads = 0;
};

// The built-in images' generators, for the manager's start-up and the material code.
void R_DefaultImage(hxImage* image);
void R_WhiteImage(hxImage* image);
void R_BlackImage(hxImage* image);
void R_BorderClampImage(hxImage* image);
void R_FlatNormalImage(hxImage* image);
void R_AmbientNormalImage(hxImage* image);
void R_SpecularTableImage(hxImage* image);
void R_AlphaNotchImage(hxImage* image);
void R_FogImage(hxImage* image);
void R_FogEnterImage(hxImage* image);
void R_NormalCubeMapImage(hxImage* image);
void R_NoFalloffImage(hxImage* image);
void R_QuadraticImage(hxImage* image);
void R_RGBA8Image(hxImage* image);
void R_QuickLoadImage(hxImage* image);
void R_EmptyCubeMapImage(hxImage* image);
// Side of "_emptyCubeMap"; the material code sets it from "cubeRenderMap".
extern int r_emptyCubeMapSize;
// The colour "_ambient" stores; the render system sets it from its ambient light vector.
extern float r_ambientLightColor[3];
// The fog-enter fraction of a point at (a, b) around the fog plane.
float R_FogEnterFraction(float a, float b);
