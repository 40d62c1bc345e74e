// hxImageManagerLocal: image names and the name hash, requests from files and generators, level
// loads, the texture filter settings, the normal-map palette and the precompression commands.
#include "renderer/image/ImageManager.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/session/Session.h"
#include "framework/decl/DeclManager.h"
#include "framework/console/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/ImageCommands.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/image/Material.h"
#include "renderer/world/StaticMemory.h"
#include "sys/Platform.h"

#include <cmath>
#include <cstring>

// ---- the image module's console variables ----

static const char* imageFilterNames[] = {"GL_LINEAR_MIPMAP_NEAREST",  "GL_LINEAR_MIPMAP_LINEAR", "GL_NEAREST",
                                         "GL_LINEAR",                 "GL_NEAREST_MIPMAP_NEAREST",
                                         "GL_NEAREST_MIPMAP_LINEAR", nullptr};

// The default is the second name, GL_LINEAR_MIPMAP_LINEAR. ChangeTextureFilterMode looks the value
// up by text in filterModes, so a name added to this list needs a row there too, or choosing it
// ends in the fallback.
hxCVar image_filter("image_filter", imageFilterNames[1], CVF_RENDERER | CVF_ARCHIVE,
                    "changes texture filtering on mipmapped images", imageFilterNames,
                    CompleteStringList<imageFilterNames>);
hxCVar image_anisotropy("image_anisotropy", "1", CVF_RENDERER | CVF_ARCHIVE,
                        "set the maximum texture anisotropy if available");
hxCVar image_lodbias("image_lodbias", "0", CVF_RENDERER | CVF_ARCHIVE, "change lod bias on mipmapped images");
hxCVar image_downSize("image_downSize", "0", CVF_RENDERER | CVF_ARCHIVE, "controls texture downsampling");
hxCVar image_colorMipLevels("image_colorMipLevels", "0", CVF_RENDERER | CVF_BOOL,
                            "development aid to see texture mip usage");
// LoadImageFile and ImageFromGenerator read this at the request. With 0 a file image is only
// registered, and EndLevelLoad loads it if it was referenced.
hxCVar image_preload("image_preload", "1", CVF_RENDERER | CVF_BOOL, "if 0, wait until level end to load images");
hxCVar image_useCompression("image_useCompression", "1", CVF_RENDERER | CVF_ARCHIVE | CVF_BOOL,
                            "0 = force everything to high quality");
hxCVar image_useAllFormats("image_useAllFormats", "1", CVF_RENDERER | CVF_ARCHIVE | CVF_BOOL,
                           "allow alpha/intensity/luminance/luminance+alpha");
hxCVar image_useNormalCompression("image_useNormalCompression", "2", CVF_RENDERER | CVF_INTEGER,
                                  "2 = use rxgb compression for normal maps, 1 = use 256 color compression for "
                                  "normal maps if available");
hxCVar image_useNormalCompressionLoadDDSForPal(
    "image_useNormalCompressionLoadDDSForPal", "1", CVF_RENDERER | CVF_ARCHIVE | CVF_INTEGER,
    "1 = load dds files, and deswizzle them (only relevant for image_useNormalCompression = 1)");
hxCVar image_usePrecompressedTextures("image_usePrecompressedTextures", "1", 0x25012, "use .dds files if present");
hxCVar image_writePrecompressedTextures("image_writePrecompressedTextures", "0", CVF_RENDERER | CVF_BOOL,
                                        "write .dds files if necessary");
hxCVar image_writeNormalTGA("image_writeNormalTGA", "0", CVF_RENDERER | CVF_BOOL,
                            "write .tgas of the final normal maps for debugging");
hxCVar image_writeTGA("image_writeTGA", "0", CVF_RENDERER | CVF_BOOL,
                      "write .tgas of the non normal maps for debugging");
hxCVar image_useOfflineCompression("image_useOfflineCompression", "0", CVF_RENDERER | CVF_BOOL,
                                   "write a batch file for offline compression of DDS files");
hxCVar image_cacheMinK("image_cacheMinK", "30", CVF_RENDERER | CVF_ARCHIVE | CVF_INTEGER,
                       "Minimum KB of precompressed files to defer");
hxCVar image_cacheMegs("image_cacheMegs", "100", CVF_RENDERER | CVF_ARCHIVE,
                       "maximum MB full-sized precompressed images to keep in memory");
hxCVar image_useCache("image_useCache", "0", CVF_RENDERER | CVF_ARCHIVE | CVF_BOOL,
                      "1 = do background load image caching");
hxCVar image_showBackgroundLoads("image_showBackgroundLoads", "0", CVF_RENDERER | CVF_BOOL,
                                 "1 = print number of outstanding background loads");
hxCVar image_downSizeSpecular("image_downSizeSpecular", "0", CVF_RENDERER | CVF_ARCHIVE,
                              "controls specular downsampling");
hxCVar image_downSizeBump("image_downSizeBump", "0", CVF_RENDERER | CVF_ARCHIVE, "controls normal map downsampling");
hxCVar image_downSizeSpecularLimit("image_downSizeSpecularLimit", "0", CVF_RENDERER | CVF_ARCHIVE,
                                   "controls specular downsampled limit (0 = 64)");
hxCVar image_downSizeBumpLimit("image_downSizeBumpLimit", "0", CVF_RENDERER | CVF_ARCHIVE,
                               "controls normal map downsample limit (0 = 64)");
hxCVar image_ignoreHighQuality("image_ignoreHighQuality", "0", CVF_RENDERER | CVF_ARCHIVE,
                               "ignore high quality setting on materials");
hxCVar image_downSizeLimit("image_downSizeLimit", "0", CVF_RENDERER | CVF_ARCHIVE,
                           "controls diffuse map downsample limit (0 = 64)");
hxCVar image_writeProgramImages("image_writeProgramImages", "0", CVF_RENDERER | CVF_BOOL,
                                "copy program targas to compression directory");

// Images carry the frame of their last use in lastUsedFrame; FrameImageBytes compares it with this
// counter.
int r_frameCount = 0;

// Constructed during static initialisation, when the engine's services may not be up, so the
// constructor only prepares containers and the real work waits for Init.
static hxImageManagerLocal imageManagerLocal;
hxImageManager* imageManager = &imageManagerLocal;

// ---- names and keys ----

namespace {

// Reads a variable owned by another module by name. Without a variable service the answer is 0,
// which the callers here take as "off".
int EngineInteger(const char* name) {
    return hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger(name) : 0;
}

void MediaLog(const char* fmt, const char* text) {
    if (declManager != nullptr) declManager->LogMediaUsage(fmt, text);
}

// Null, empty and three reserved names all mean the default image. LookupImage and LoadImageFile
// test this before building a key; ImageFromGenerator does not, which is how Init can create
// "_default" itself.
bool IsDefaultName(const char* name) {
    return name == nullptr || name[0] == '\0' || hxStr::CompareNoCase(name, "default") == 0 ||
           hxStr::CompareNoCase(name, "_default") == 0 || hxStr::CompareNoCase(name, "_emptyName") == 0;
}

void MediaLogSize(int width, int height, const char* name) {
    if (declManager != nullptr) declManager->LogMediaUsage("%ix%i %s\n", width, height, name);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return hxStr::CompareNoCaseLimited(text, prefix, static_cast<int32_t>(std::strlen(prefix))) == 0;
}

}  // namespace

// Picks the bucket for a name. Each character is weighted by its position plus 119, so "ab" sums
// to 97*119 + 98*120 = 23303 before the mask. Case and slash direction do not matter, but
// different names can share a bucket, so callers still compare the full name.
int R_ImageNameHash(const char* key) {
    uint32_t hash = 0;
    for (uint32_t i = 0; key[i] != '\0'; i++) {
        char c = hxStr::ToLower(key[i]);
        // Hashing ends at the first dot, so "a/b" and "a/b.jpg" fall into one bucket although they
        // remain different keys.
        if (c == '.') break;
        if (c == '\\') c = '/';
        hash += static_cast<uint32_t>(static_cast<unsigned char>(c)) * (i + 119u);
    }
    // The mask keeps the result inside the bucket arrays only while IMAGE_HASH_SIZE is a power of
    // two.
    return static_cast<int>(hash & (hxImageManagerLocal::IMAGE_HASH_SIZE - 1));
}

// Builds the name under which an image is stored and found. The search is case-sensitive and takes
// ".tga" anywhere in the name; other extensions stay part of the key. Requests that differ just by
// ".tga" or by slash direction therefore share an image.
void R_ImageKey(const char* name, hxStr& key) {
    // Every ".tga" goes, left to right, without rescanning what was joined.
    const char* found = std::strstr(name, ".tga");
    if (found == nullptr) {
        key = name;
    } else {
        key.SetEmpty();
        const char* from = name;
        // Each round copies the text before a match and resumes four characters after its start.
        // Joined text is not searched again: "x.t.tgaga" becomes "x.tga", not "x".
        for (; found != nullptr; found = std::strstr(from, ".tga")) {
            key.AppendCounted(from, static_cast<int32_t>(found - from));
            from = found + 4;
        }
        key.AppendText(from);
    }
    key.ToForwardSlashes();
}

namespace {

// FNV-1a over the lower-cased bytes: names equal without case fold to one word.
uint32_t FoldName(const char* text) {
    // The word is a quick filter, not proof: two names may fold to the same value, so FindFirst
    // confirms a hit with a full comparison.
    uint32_t hash = 2166136261u;
    for (const char* p = text; *p != '\0'; p++) {
        hash ^= static_cast<uint8_t>(hxStr::ToLower(*p));
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

// ---- the manager ----

hxImageManagerLocal::hxImageManagerLocal() : precompressHash(1024, 1024) {
    images.SetGranularity(16);
    precompressCommands.SetGranularity(16);
    levelImageRecords.SetGranularity(16);
    ResetCacheList();
}

hxImageManagerLocal::~hxImageManagerLocal() { Shutdown(); }

// An empty ring is the sentinel linked to itself in both directions, so neither link is null even
// when nothing is cached.
void hxImageManagerLocal::ResetCacheList() {
    cacheSentinel.cacheNext = &cacheSentinel;
    cacheSentinel.cachePrev = &cacheSentinel;
}

// Names in one chain often share long folder prefixes: the length and the last character turn
// most of them away before the full comparison.
hxImage* hxImageManagerLocal::MatchOnKey(const hxStr& key, hxImage* from) const {
    // Starts at the given image, which may be null, and not at the bucket head. That lets
    // LoadImageFile resume behind a match whose settings did not fit.
    const int32_t length = key.Length();
    const char last = length > 0 ? hxStr::ToLower(key[length - 1]) : '\0';
    for (hxImage* image = from; image != nullptr; image = image->hashNext) {
        const hxStr& name = image->name;
        // The length test guards the index: for an empty key there is no last character to read.
        if (name.Length() != length || (length > 0 && hxStr::ToLower(name[length - 1]) != last)) continue;
        if (key.CompareNoCase(name.Text()) == 0) return image;
    }
    return nullptr;
}

// Walks the slots from the back, newest first, which is the order of the hashNext chain. A caller
// can therefore take the first hit here and go on with MatchOnKey from its hashNext without
// skipping an older image of the same name.
hxImage* hxImageManagerLocal::FindFirst(const hxStr& key, int bucket) const {
    const uint32_t fold = FoldName(key.Text());
    const std::vector<hxImageKeySlot>& slots = keySlots[bucket];
    for (size_t i = slots.size(); i-- > 0;) {
        if (slots[i].fold == fold && key.CompareNoCase(slots[i].image->name.Text()) == 0) return slots[i].image;
    }
    return nullptr;
}

// Enters the image in both lookup structures, at the head of the chain and at the end of the
// slots, so that both read newest first. The name must be set before the call, because its folded
// value is stored here and is not refreshed if the name changes later.
void hxImageManagerLocal::LinkImage(hxImage* image, int bucket) {
    image->hashNext = imageHash[bucket];
    imageHash[bucket] = image;
    keySlots[bucket].push_back({FoldName(image->name.Text()), image});
}

// Empties the lookup tables, settles the filter values and then creates the built-in images. The
// filter values come first so that they are in place when the first image is generated.
void hxImageManagerLocal::Init() {
    for (hxImage*& head : imageHash) head = nullptr;
    for (std::vector<hxImageKeySlot>& slots : keySlots) slots.clear();
    images.Resize(1024);
    images.SetGranularity(1024);
    ResetCacheList();
    ChangeTextureFilterMode();

    // The other entry points hand this image out for default names, so until this line has run
    // they return null for them.
    defaultImage = ImageFromGenerator("_default", R_DefaultImage);
    whiteImage = ImageFromGenerator("_white", R_WhiteImage);
    blackImage = ImageFromGenerator("_black", R_BlackImage);
    borderClampImage = ImageFromGenerator("_borderClamp", R_BorderClampImage);
    flatNormalMap = ImageFromGenerator("_flat", R_FlatNormalImage);
    ambientNormalMap = ImageFromGenerator("_ambient", R_AmbientNormalImage);
    specularTableImage = ImageFromGenerator("_specularTable", R_SpecularTableImage);
    alphaNotchImage = ImageFromGenerator("_alphaNotch", R_AlphaNotchImage);
    fogImage = ImageFromGenerator("_fog", R_FogImage);
    fogEnterImage = ImageFromGenerator("_fogEnter", R_FogEnterImage);
    normalCubeMapImage = ImageFromGenerator("_normalCubeMap", R_NormalCubeMapImage);
    noFalloffImage = ImageFromGenerator("_noFalloff", R_NoFalloffImage);
    // No member keeps this one; it is reached by name through the hash.
    ImageFromGenerator("_quadratic", R_QuadraticImage);
    // Several built-ins share the generator R_RGBA8Image. They stay separate images because the
    // lookup goes by name, and the generator is compared only after a name has matched.
    scratchImage = ImageFromGenerator("_scratch", R_RGBA8Image);
    reflectionRenderImage = ImageFromGenerator("_reflectionRender", R_RGBA8Image);
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("imageStats", ImageStatsCommand, 0,
                              "displays the brightness levels of the currently loaded images");
    }
    quickLoadImage = ImageFromGenerator("_quickload", R_QuickLoadImage);
    currentRenderImage = ImageFromGenerator("_currentRender", R_RGBA8Image);
    R_AddImageCommands();
}

// Only the name lookup is emptied. The images stay in the list and existing pointers stay valid,
// but the next request for a name no longer finds its image and allocates another.
void hxImageManagerLocal::ClearImageHash() {
    for (hxImage*& head : imageHash) head = nullptr;
    for (std::vector<hxImageKeySlot>& slots : keySlots) slots.clear();
}

void hxImageManagerLocal::Shutdown() {
    // The list owns the images, including the partial ones, which are appended to it as well. Each
    // is therefore deleted here once and must not be deleted through partialImage.
    for (int i = 0; i < images.Num(); i++) delete images[i];
    images.Clear();
    for (hxImage*& head : imageHash) head = nullptr;
    for (std::vector<hxImageKeySlot>& slots : keySlots) slots.clear();
    backgroundLoads = nullptr;
    activeBackgroundLoads = 0;
    ResetCacheList();
    defaultImage = flatNormalMap = ambientNormalMap = alphaNotchImage = whiteImage = blackImage = nullptr;
    normalCubeMapImage = noFalloffImage = fogImage = fogEnterImage = scratchImage = currentRenderImage = nullptr;
    specularTableImage = borderClampImage = reflectionRenderImage = quickLoadImage = nullptr;
    insideLevelLoad = false;
}

// Finds an image without creating or loading one; null means the name is not registered. If
// several images share the name with different settings, the one linked last is returned.
hxImage* hxImageManagerLocal::LookupImage(const char* name) {
    if (IsDefaultName(name)) {
        MediaLog("%s", "DEFAULTED\n");
        return defaultImage;
    }
    hxStr key;
    R_ImageKey(name, key);
    return FindFirst(key, R_ImageNameHash(key.Text()));
}

// Reuses an image of the same name and settings or registers a new one. One name can own several
// images that differ in filter, repeat or load flags, so the search goes through all matches
// before a new one is made. The pixels are loaded here only outside a level load and with
// image_preload set; otherwise the image is just recorded as referenced.
hxImage* hxImageManagerLocal::LoadImageFile(const char* name, int filter, bool allowDownsizing, int repeat,
                                            int depth, int cubeMapKind, int loadFlags) {
    // Whatever the request loaded, the marker speaks only for the writer that runs inside it.
    struct MarkerReset {
        ~MarkerReset() { programImageWriteMarker = false; }
    } markerReset;
    if (IsDefaultName(name)) {
        MediaLog("%s", "DEFAULTED\n");
        return defaultImage;
    }
    hxStr key;
    R_ImageKey(name, key);
    const int bucket = R_ImageNameHash(key.Text());
    // During a level load requests only mark images. EndLevelLoad then knows the whole set and can
    // drop the old textures before it loads the new ones.
    const bool loadNow = image_preload.BoolValue() && !insideLevelLoad;

    for (hxImage* image = FindFirst(key, bucket); image != nullptr;
         image = MatchOnKey(key, image->hashNext)) {
        // Names with a leading underscore, such as the built-ins from Init, are returned as they
        // are, whatever settings the caller passed.
        if (key[0] == '_') return image;
        // Tested before the filter settings, so a conflicting cube map kind is an error even where
        // the other settings would have led to a separate image.
        if (image->cubeMapKind != cubeMapKind) {
            hxLib::commonService->Error("Image '%s' has been referenced with conflicting cube map states", name);
            return image;
        }
        // Other sampling or load settings need an image of their own. The search goes on, and if
        // no match fits, a second image with the same key is allocated below.
        if (image->filter != filter || image->repeat != repeat || image->loadFlags != loadFlags) continue;
        // One image serves both requests, so the stricter wishes win: downsizing stays allowed
        // only if both allow it, and the higher depth value is kept. An image with downsizing on
        // and depth 1, asked for again with downsizing off and depth 2, ends with off and 2.
        const bool mergedDownsizing = image->allowDownsizing && allowDownsizing;
        const int mergedDepth = depth > image->depth ? depth : image->depth;
        image->referencedThisLevel = true;
        // Once its generator has been cleared, a partial image is judged by EndLevelLoad on its
        // own mark, so it has to be marked together with its owner.
        if (image->partialImage != nullptr) image->partialImage->referencedThisLevel = true;
        // The usual repeated request ends here, without a reload.
        if (mergedDownsizing == image->allowDownsizing && mergedDepth == image->depth) return image;
        image->allowDownsizing = mergedDownsizing;
        image->depth = mergedDepth;
        if (loadNow) {
            image->loadedOutsideLevelLoad = true;
            LoadImageNow(image, true, false);
        }
        return image;
    }

    // A dedicated server or quick loading answers most files with one stand-in; GUIs and fonts
    // still load, since the server needs their sizes.
    const int quickLoad = EngineInteger("com_QuickLoad");
    if (((quickLoad == 1 || quickLoad == 2) && allowDownsizing) ||
        (quickLoadImage != nullptr && EngineInteger("net_serverDedicated") != 0)) {
        if ((!StartsWithNoCase(key.Text(), "gfx/") && !StartsWithNoCase(key.Text(), "fonts/")) ||
            StartsWithNoCase(key.Text(), "gfx/env")) {
            if (quickLoadImage != nullptr) {
                quickLoadImage->referencedThisLevel = true;
                // Nothing is registered under the requested key, so the same name passes through
                // this test again on the next request.
                return quickLoadImage;
            }
        }
    }

    hxImage* image = AllocImage(key.Text());
    // Comes after the quick-load test, which saw the caller's own value. Since false is what gets
    // stored, a later request that allows downsizing merges to false again and causes no reload.
    if (key.FindText("fontimage_") >= 0) allowDownsizing = false;
    image->repeat = repeat;
    image->allowDownsizing = allowDownsizing;
    image->loadFlags = loadFlags;
    image->depth = depth;
    image->textureType = TT_2D;
    image->cubeMapKind = cubeMapKind;
    image->filter = filter;
    image->referencedThisLevel = true;

    // Asked only after the request's settings have been stored in the image. If the answer is yes,
    // a small second image stands in until the file has been read, and the full image gets no
    // texture here.
    if (image->ShouldLoadInBackground()) {
        hxImage* partial = new hxImage;
        partial->allowDownsizing = image->allowDownsizing;
        partial->repeat = image->repeat;
        partial->depth = image->depth;
        partial->textureType = TT_2D;
        partial->cubeMapKind = image->cubeMapKind;
        partial->filter = image->filter;
        partial->referencedThisLevel = true;
        partial->isPartial = true;
        // The partial image goes into the owning list but is not linked into the hash, so a lookup
        // of "_black" still finds the built-in image and not this one.
        partial->name = "_black";
        // While the generator is set, both level load passes leave the partial image alone.
        // FinishBackgroundLoads also takes it as the sign that the picture is still the black
        // placeholder.
        partial->generator = R_BlackImage;
        images.Append(partial);
        image->partialImage = partial;
        image->hasPrecompressedFile = true;
        if (loadNow) {
            LoadImageNow(partial, true, false);
            MediaLogSize(partial->uploadWidth, partial->uploadHeight, image->name.Text());
        } else {
            MediaLog("%s\n", image->name.Text());
        }
        return image;
    }
    if (loadNow) {
        // This mark keeps EndLevelLoad from purging the image when a level does not reference it.
        image->loadedOutsideLevelLoad = true;
        LoadImageNow(image, true, false);
        if (declManager != nullptr) {
            declManager->LogMediaUsage("%ix%i %s\n", image->uploadWidth, image->uploadHeight, image->name.Text());
        }
    } else {
        // Nothing has been loaded yet, so the log line carries the name without a size.
        if (declManager != nullptr) declManager->LogMediaUsage("%s\n", image->name.Text());
    }
    return image;
}

// Finds or creates an image whose pixels come from a function. A null name is treated as an empty
// one. A name already in use keeps its first generator: the caller gets the existing image, and a
// mismatch is only a developer message.
hxImage* hxImageManagerLocal::ImageFromGenerator(const char* name, hxImageGenerator generator) {
    hxStr key;
    R_ImageKey(name != nullptr ? name : "", key);
    hxImage* found = FindFirst(key, R_ImageNameHash(key.Text()));
    if (found != nullptr) {
        if (found->generator != generator) {
            hxLib::commonService->DeveloperPrintf("WARNING: reused image %s with mixed generators\n", name);
        }
        return found;
    }
    hxImage* image = AllocImage(key.Text());
    image->generator = generator;
    // Unlike file images, generated ones do not wait while a level is loading, because
    // EndLevelLoad passes over every image that has a generator.
    if (image_preload.BoolValue()) {
        image->loadedOutsideLevelLoad = true;
        LoadImageNow(image, true, false);
    }
    return image;
}

// Creates and registers an empty image without looking for an existing one, so callers search
// first. The name should already be a key from R_ImageKey, since lookups compare against that
// form.
hxImage* hxImageManagerLocal::AllocImage(const char* name) {
    // The limit includes the terminating zero: the longest accepted name has MAX_IMAGE_NAME - 1
    // characters.
    if (std::strlen(name) >= static_cast<size_t>(MAX_IMAGE_NAME)) {
        hxLib::commonService->Error("hxImageManagerLocal::AllocImage: \"%s\" is too long\n", name);
        return nullptr;
    }
    hxImage* image = new hxImage;
    images.Append(image);
    image->name = name;
    LinkImage(image, R_ImageNameHash(name));
    return image;
}

hxPBufferImage* hxImageManagerLocal::AllocPBufferImage(const char* name) {
    if (std::strlen(name) >= static_cast<size_t>(MAX_IMAGE_NAME)) {
        hxLib::commonService->Error("hxImageManagerLocal::hxPBufferImage: \"%s\" is too long\n", name);
        return nullptr;
    }
    const int bucket = R_ImageNameHash(name);
    const hxStr key(name);
    if (hxImage* found = FindFirst(key, bucket); found != nullptr) {
        // The hash holds both kinds of image. The cast gives null when the name belongs to an
        // ordinary one, and that null is also the return value should Error come back.
        hxPBufferImage* pbufferImage = dynamic_cast<hxPBufferImage*>(found);
        if (pbufferImage == nullptr) {
            hxLib::commonService->Error("Trying to attach a pbuffer to an existing image '%s'", name);
        }
        return pbufferImage;
    }
    hxPBufferImage* image = new hxPBufferImage;
    images.Append(image);
    image->name = name;
    LinkImage(image, bucket);
    // The texture is requested at once here, whereas AllocImage leaves that to the later load.
    RB_GenerateImageTexture(*image);
    return image;
}

// Completes the reads that have finished and rebuilds the list from the others. Each pass reverses
// the order of those still waiting, so nothing may depend on their order.
void hxImageManagerLocal::FinishBackgroundLoads() {
    hxImage* remaining = nullptr;
    hxImage* next = nullptr;
    for (hxImage* image = backgroundLoads; image != nullptr; image = next) {
        // Saved first, because an unfinished image has this link overwritten when it is moved to
        // the remaining list.
        next = image->nextBackgroundLoad;
        // The buffer and length belong to the reader until this flag is set; they are looked at
        // only afterwards.
        if (image->backgroundRead.completed.load()) {
            activeBackgroundLoads--;
            if (hxLib::fileService != nullptr && image->backgroundRead.file != nullptr) {
                hxLib::fileService->CloseFile(image->backgroundRead.file);
            }
            image->backgroundRead.file = nullptr;
            image->backgroundLoadActive = false;
            const uint8_t* data = static_cast<const uint8_t*>(image->backgroundRead.buffer);
            const int length = image->backgroundRead.length;
            // Applies to the first finished read only. Clearing the generator turns the
            // placeholder into an image with file contents, which level loads then mark and purge
            // like others.
            if (image->partialImage != nullptr && image->partialImage->generator != nullptr) {
                image->partialImage->generator = nullptr;
                image->partialImage->UploadDDSData(data, length, 0x0DE1, false);
            }
            // A damaged or short file keeps the partial image on show.
            image->UploadDDSData(data, length, 0x0DE1, false);
            // Both uploads read from this buffer, so it can be released only after the second one.
            R_StaticRelease(image->backgroundRead.buffer);
            image->backgroundRead.buffer = nullptr;
            if (image_showBackgroundLoads.BoolValue()) {
                hxLib::commonService->Printf("R_CompleteBackgroundImageLoad: %s\n", image->name.Text());
            }
        } else {
            image->nextBackgroundLoad = remaining;
            remaining = image;
        }
    }
    backgroundLoads = remaining;
    // Remembers the last count reported, so the message appears when the number changes and not on
    // every call.
    static int lastPrinted = 0;
    if (image_showBackgroundLoads.BoolValue() && activeBackgroundLoads != lastPrinted) {
        lastPrinted = activeBackgroundLoads;
        hxLib::commonService->Printf("background Loads: %i\n", activeBackgroundLoads);
    }
}

int hxImageManagerLocal::FrameImageBytes() {
    int total = 0;
    for (int i = 0; i < images.Num(); i++) {
        const hxImage* image = images[i];
        // An internal format of 0 marks an image without uploaded contents; such images add
        // nothing even if they were used this frame.
        if (image->internalFormat != 0 && image->lastUsedFrame == r_frameCount) total += image->StorageBytes();
    }
    return total;
}

void hxImageManagerLocal::ApplyFilterCvars() {
    // Returns at once while none of the three settings has changed, so frequent calls cost little.
    if (!image_filter.IsModified() && !image_anisotropy.IsModified() && !image_lodbias.IsModified()) return;
    ChangeTextureFilterMode();
    image_filter.ClearModified();
    image_anisotropy.ClearModified();
    image_lodbias.ClearModified();
}

// Frees the textures but keeps the image objects with their names and settings, so pointers held
// elsewhere stay valid and the images can be loaded again.
void hxImageManagerLocal::ReleaseAllImages() {
    for (int i = 0; i < images.Num(); i++) images[i]->DeleteTexture();
}

// What "reloadImages reload" does: filter settings first, then every image forced.
void hxImageManagerLocal::ReloadAllImages() {
    // The palette is rebuilt before the reload, so images loaded by the command meet the current
    // table.
    BuildNormalPalette();
    const hxCmdArgs args("reloadImages reload", false);
    R_ReloadImages_f(args);
}

void hxImageManagerLocal::UnbindCurrentTexture() { RB_BindNullTexture(); }

// Opens the level load: from here until EndLevelLoad, file requests only mark images. Textures
// normally stay in place, so those the next level shares need no reload; com_purgeAll drops them
// all up front.
void hxImageManagerLocal::StartImageLevelLoad() {
    insideLevelLoad = true;
    const bool purgeAll = EngineInteger("com_purgeAll") != 0;
    for (int i = 0; i < images.Num(); i++) {
        hxImage* image = images[i];
        image->usageCount = 0;
        if (image->generator != nullptr) continue;
        if (purgeAll) image->DeleteTexture();
        image->referencedThisLevel = false;
    }
}

void hxImageManagerLocal::EndLevelLoad() {
    const int start = Sys_ElapsedMs();
    // Cleared before the dedicated server returns, so that later requests load directly again
    // there too.
    insideLevelLoad = false;
    if (EngineInteger("net_serverDedicated") != 0) return;

    hxCommon* out = hxLib::commonService;
    out->Printf("----- hxImageManagerLocal::EndLevelLoad -----\n");
    int purged = 0;
    int kept = 0;
    int deferred = 0;
    // The purge is a pass of its own ahead of the loading pass, so the old level's textures are
    // gone before memory is needed for new ones.
    for (int i = 0; i < images.Num(); i++) {
        hxImage* image = images[i];
        if (image->generator != nullptr) continue;
        if (!image->referencedThisLevel && !image->loadedOutsideLevelLoad) {
            image->DeleteTexture();
            purged++;
        } else if (image->textureNumber != -1) {
            kept++;
        } else if (image->partialImage != nullptr) {
            deferred++;
        }
    }
    int loaded = 0;
    for (int i = 0; i < images.Num(); i++) {
        hxImage* image = images[i];
        // Skips what is already loaded, was not asked for, or has a partial image; the latter are
        // filled by background reads instead.
        if (image->generator != nullptr || !image->referencedThisLevel || image->textureNumber != -1 ||
            image->partialImage != nullptr) {
            continue;
        }
        LoadImageNow(image, true, false);
        loaded++;
        // Keeps the loading screen alive after every sixteenth loaded image: at 16, 32, 48 and so
        // on.
        if ((loaded & 15) == 0 && session != nullptr) session->PacifierUpdate();
    }
    const int elapsed = Sys_ElapsedMs() - start;
    out->Printf("%5i purged from previous\n", purged);
    out->Printf("%5i kept from previous\n", kept);
    out->Printf("%5i new loaded\n", loaded);
    out->Printf("all images loaded in %5.1f seconds\n", elapsed * 0.001);
    out->Printf("%5i deferred loading\n", deferred);
    out->Printf("---------------------------------------------\n");
}

void hxImageManagerLocal::ClearPrecompressCommands() {
    // The hash stores positions in this list, so the two must be emptied together.
    precompressCommands.Clear();
    precompressHash.Free();
}

// Collects each command once. Slashes become backslashes before the comparison, and case is
// ignored, so "Tool A/b" and "tool a\b" count as one; the first spelling is kept. Null and empty
// commands are dropped.
void hxImageManagerLocal::AddPrecompressCommand(const char* command) {
    if (command == nullptr || command[0] == '\0') return;
    hxStr text(command);
    text.ReplaceChar('/', '\\');
    uint32_t key = 0;
    for (int32_t i = 0; i < text.Length(); i++) {
        key += static_cast<uint32_t>(static_cast<unsigned char>(hxStr::ToLower(text[i]))) *
               static_cast<uint32_t>(119 + i);
    }
    // The sum may wrap around; removing the top bit keeps the key non-negative as an int.
    const int hashKey = static_cast<int>(key & 0x7FFFFFFFu);
    for (int i = precompressHash.First(hashKey); i != -1; i = precompressHash.Next(i)) {
        if (precompressCommands[i].CompareNoCase(text.Text()) == 0) return;
    }
    const int index = precompressCommands.Append(text);
    precompressHash.Add(hashKey, index);
}

// Counts every image in the list, whether or not it was used lately, in contrast to
// FrameImageBytes.
int hxImageManagerLocal::TotalImageBytes() {
    int total = 0;
    for (int i = 0; i < images.Num(); i++) total += images[i]->StorageBytes();
    return total;
}

void hxImageManagerLocal::LoadImagePixels(const char* fileName, uint8_t** pixels, int* width, int* height,
                                          uint32_t* timestamp, bool makePowerOfTwo) {
    R_LoadImagePixels(fileName, pixels, width, height, timestamp, makePowerOfTwo);
}

void hxImageManagerLocal::WriteTGAFile(const char* fileName, const uint8_t* pixels, int width, int height,
                                       bool flipVertical) {
    R_SaveTGAFile(fileName, pixels, width, height, flipVertical);
}

// The counterpart to LoadImagePixels, whose pixels come from R_StaticAlloc and must not go to free
// or delete.
void hxImageManagerLocal::FreeImagePixels(uint8_t* pixels) { R_StaticRelease(pixels); }

void hxImageManagerLocal::BindMaterialEditorImage(const hxMaterial* material) {
    if (material == nullptr) return;
    // A material without an editor image leaves the current binding as it was.
    if (hxImage* image = material->GetEditorImage(); image != nullptr) image->BindTexture();
}

void hxImageManagerLocal::GetEditorImageDimensions(const hxMaterial* material, int& width, int& height) {
    hxImage* image = material != nullptr ? material->GetEditorImage() : nullptr;
    width = height = 0;
    if (image != nullptr) {
        // The upload size is known only after loading, so an image without a texture is loaded
        // first.
        if (image->textureNumber == -1) LoadImageNow(image, true, false);
        const int shift = image_downSize.IntegerValue();
        // a shift outside 0..15 would be undefined or overflow the size
        const int bounded = shift < 0 ? 0 : (shift > 15 ? 15 : shift);
        // The shift scales the uploaded size back up by the downsizing setting: with
        // image_downSize at 1, an upload 256 wide is reported as 512.
        width = image->uploadWidth << bounded;
        height = image->uploadHeight << bounded;
    }
    // Callers never receive a zero size: a missing material, a missing image or an empty upload is
    // reported as 2x2.
    if (width == 0 || height == 0) {
        hxLib::commonService->DeveloperWarning("GetEditorImageDimensions: Editor image for '%s' is %dx%d",
                                               material != nullptr ? material->GetName() : "", width, height);
        width = 2;
        height = 2;
    }
}

void hxImageManagerLocal::LoadImageNow(hxImage* image, bool checkPrecompressed, bool fromBackEnd) {
    image->LoadContents(checkPrecompressed, fromBackEnd);
}

void hxImageManagerLocal::BindImage(hxImage* image) { image->BindTexture(); }

void hxImageManagerLocal::UploadScratchImage(const uint8_t* pixels, int width, int height) {
    if (scratchImage == nullptr || pixels == nullptr) return;
    scratchImage->UploadFrame(pixels, width, height);
}

// Tries the first stage's image, then the editor image, then the default image. The result is null
// only if the default image itself does not exist.
hxImage* hxImageManagerLocal::MaterialFirstStageImage(const hxMaterial* material) {
    if (material == nullptr) return defaultImage;
    if (material->GetNumStages() > 0 && material->GetStage(0)->image != nullptr) return material->GetStage(0)->image;
    hxImage* editor = material->GetEditorImage();
    return editor != nullptr ? editor : defaultImage;
}

// ---- filter settings and the normal palette ----

namespace {

struct FilterMode {
    const char* name;
    int minimize;
    int maximize;
};

// Magnification in OpenGL knows no mipmaps, so the third column holds just GL_LINEAR or
// GL_NEAREST. The first row doubles as the fallback for an unknown name, so its position matters.
const FilterMode filterModes[] = {
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
};

}  // namespace

void hxImageManagerLocal::ChangeTextureFilterMode() {
    // The flags are cleared before the values are read, so ApplyFilterCvars does not repeat the
    // work for the same change.
    image_filter.ClearModified();
    image_anisotropy.ClearModified();
    image_lodbias.ClearModified();
    const char* wanted = image_filter.StringValue();
    const FilterMode* mode = nullptr;
    for (const FilterMode& row : filterModes) {
        if (hxStr::CompareNoCase(row.name, wanted) == 0) mode = &row;
    }
    if (mode == nullptr) {
        hxLib::commonService->DeveloperWarning("bad r_textureFilter: '%s'", wanted);
        mode = &filterModes[0];
    }
    textureMinFilter = mode->minimize;
    textureMagFilter = mode->maximize;
    textureAnisotropy = image_anisotropy.FloatValue();
    // OpenGL does not accept an anisotropy below 1, so 0 or a negative setting means none.
    if (textureAnisotropy < 1.0f) textureAnisotropy = 1.0f;
    // OpenGL's limit is known only once it runs.
    if (glConfig.isInitialized && textureAnisotropy > glConfig.maxTextureAnisotropy) {
        textureAnisotropy = glConfig.maxTextureAnisotropy;
    }
    textureLodBias = image_lodbias.FloatValue();
    // Before OpenGL runs, only the members are set; there are no textures yet to update.
    if (!glConfig.isInitialized) return;
    // Textures keep the parameters of their upload: each loaded one is given the new settings.
    R_SyncRenderThreadForUpload();
    for (int i = 0; i < images.Num(); i++) {
        if (images[i]->textureNumber != -1) RB_ApplyTextureFilterSettings(*images[i]);
    }
}

// Builds a 256-entry palette of normals from 16 levels for x and 16 for y, plus a table that maps
// a byte to its nearest level. The entry for a normal is 16 * level of x + level of y; z is
// derived from the other two.
void hxImageManagerLocal::BuildNormalPalette() {
    int level[16];
    for (int i = 0; i < 8; i++) {
        // The circle formula sets the levels close together near the middle and further apart
        // outwards. For i = 0, t is 2/17 and b is 1, giving levels 129 and 126; i = 1 gives 132
        // and 123; i = 7 gives 212 and 43. The array rises from 43 to 212, mirrored around 127.5.
        const double t = (i + 1) * 2.0 / 17.0;
        const int b = static_cast<int>((1.0 - std::sqrt(1.0 - t * t)) * 127.0 + 0.5);
        level[8 + i] = b + 128;
        level[7 - i] = 127 - b;
    }
    for (int c = 0; c < 256; c++) {
        int index = 0;
        if (c <= level[0]) {
            index = 0;
        } else if (c >= level[15]) {
            index = 15;
        } else {
            for (int j = 0; j < 15; j++) {
                if (c >= level[j] && c <= level[j + 1]) {
                    // Picks the nearer neighbour, and a tie goes up. Between levels 132 (index 9)
                    // and 136 (index 10), 133 gives 9, while 134 is equally far from both and
                    // gives 10.
                    index = (c - level[j] >= level[j + 1] - c) ? j + 1 : j;
                    break;
                }
            }
        }
        normalPaletteIndex[c] = static_cast<uint8_t>(index);
    }
    for (int i = 0; i < 16; i++) {
        for (int j = 0; j < 16; j++) {
            const double x = (level[i] - 127.5) / 128.0;
            const double y = (level[j] - 127.5) / 128.0;
            const double zz = 1.0 - x * x - y * y;
            // With the present levels zz stays positive, about 0.13 at the corners. The clamp
            // keeps the root defined if the levels are ever spread wider.
            const double z = std::sqrt(zz > 0.0 ? zz : 0.0);
            uint8_t* entry = normalPalette + (16 * i + j) * 3;
            // Stores -1..1 as a byte around 128. floor rounds downwards for negative values too,
            // where a bare cast would round towards zero. Only x gets the added half: for i = j =
            // 8, entry 136 becomes 129, 129, 254.
            entry[0] = static_cast<uint8_t>(static_cast<int>(std::floor(x * 127.0 + 0.5)) + 128);
            entry[1] = static_cast<uint8_t>(static_cast<int>(std::floor(y * 127.0)) + 128);
            entry[2] = static_cast<uint8_t>(static_cast<int>(std::floor(z * 127.0)) + 128);
        }
    }
    // Overwrites the entry the loop made for i = j = 15, so this must follow it. On the scale
    // around 128 the three bytes stand for a zero vector.
    normalPalette[255 * 3 + 0] = 128;
    normalPalette[255 * 3 + 1] = 128;
    normalPalette[255 * 3 + 2] = 128;
    // Both tables are complete at this point and usable without OpenGL; only handing the palette
    // to the driver needs it running.
    if (!glConfig.isInitialized) return;
    R_SyncRenderThreadForUpload();
    RB_LoadSharedPalette(normalPalette);
}
