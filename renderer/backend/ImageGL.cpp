// Images reaching OpenGL: texture objects made from the image code's finished upload, bound
// through the GL state cache's unit records so redundant binds cost nothing.
#include "renderer/backend/ImageGL.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageDDS.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProcess.h"
#include "renderer/image/MegaTexture.h"
#include "renderer/world/StaticMemory.h"
#include "sys/QGL.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// The flag alone is not enough: the functions here generate and bind textures through these two
// pointers, so both must be loaded too. Code that touches GL returns early while this is false.
bool Running() { return glConfig.isInitialized && qgl.qglGenTextures != nullptr && qgl.qglBindTexture != nullptr; }

bool IsCompressed(int format) {
    return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
           format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// What GL is asked to store: a format the driver lacks (palettes, S3TC without its extension)
// falls back to plain RGBA so the picture still shows.
GLint StoredFormat(int format) {
    // With shared palettes present, 2D index textures take the R_UploadCompressedNormalMap path
    // instead. An index format that gets here is stored as RGBA.
    if (format == 0 || format == GL_COLOR_INDEX8_EXT) return GL_RGBA8;
    if (IsCompressed(format) && !glConfig.textureCompressionAvailable) return GL_RGBA8;
    return format;
}

// Cache record of the selected unit, or null when that unit lies outside the cached range. Callers
// must accept null: they then bind without remembering it.
hxTextureUnitState* Unit() {
    const int unit = backEnd.glState.currentUnit;
    return unit >= 0 && unit < MAX_CACHED_TEXTURE_UNITS ? &backEnd.glState.units[unit] : nullptr;
}

// Whatever is neither cube nor 3D counts as 2D, TT_DISABLED included, so EnableType tests for
// disabled before it asks for a target.
GLenum TargetOf(int type) {
    if (type == TT_CUBIC) return GL_TEXTURE_CUBE_MAP;
    return type == TT_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
}

// The fixed-function pipeline samples only the enabled target: switching kinds on a unit
// disables the old one.
void EnableType(hxTextureUnitState* unit, int type) {
    if (unit == nullptr || unit->textureType == type) return;
    // The record has to name the target really enabled in GL, because this disable relies on it. A
    // glEnable or glDisable of texture targets elsewhere must keep textureType in step.
    if (unit->textureType != TT_DISABLED) qgl.qglDisable(TargetOf(unit->textureType));
    if (type != TT_DISABLED) qgl.qglEnable(TargetOf(type));
    unit->textureType = type;
}

// Makes the texture current on the selected unit and enables its target. GL's parameter, upload
// and copy calls act on the bound texture, so the functions here call this before them.
void BindRaw(GLenum target, int number) {
    hxTextureUnitState* unit = Unit();
    int32_t* slot = nullptr;
    int type = TT_2D;
    if (target == GL_TEXTURE_CUBE_MAP) type = TT_CUBIC;
    if (target == GL_TEXTURE_3D) type = TT_3D;
    if (unit != nullptr) {
        // GL keeps a separate binding per target on a unit, so the record has a slot for each.
        // Binding a cube map leaves the remembered 2D texture valid.
        slot = type == TT_CUBIC ? &unit->currentCubeMap : type == TT_3D ? &unit->current3DMap : &unit->current2DMap;
    }
    // Must come before the early return. If 2D texture 7 is bound, then a cube map, then 7 again,
    // the 2D slot still says 7, but the unit has the cube target enabled and needs switching back.
    EnableType(unit, type);
    if (slot != nullptr && *slot == number) return;
    qgl.qglBindTexture(target, static_cast<GLuint>(number));
    if (slot != nullptr) *slot = number;
}

// A mip filter over a single level would leave the texture incomplete (drawn black).
int MinFilterFor(int minFilter, int levels) {
    // With one level, GL_LINEAR_MIPMAP_LINEAR becomes GL_LINEAR, and so does
    // GL_NEAREST_MIPMAP_NEAREST. Filters that read no mip levels pass unchanged.
    if (levels <= 1 && minFilter != GL_NEAREST && minFilter != GL_LINEAR) return GL_LINEAR;
    return minFilter;
}

void FilterExtensions(GLenum target, float anisotropy, float lodBias) {
    // Setting a parameter the driver does not know raises a GL error, which could later be
    // mistaken for the failure of another call, so each extension is tested first.
    if (glConfig.anisotropicAvailable) qgl.qglTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    if (glConfig.textureLODBiasAvailable) qgl.qglTexParameterf(target, GL_TEXTURE_LOD_BIAS, lodBias);
}

// Sets sampling state on the texture bound to target, so BindRaw must have run. It also records
// the level count in the image, which RB_ApplyTextureFilterSettings later uses to choose a valid
// filter.
void Parameters(GLenum target, const hxImageUpload& u, int levels) {
    if (u.image != nullptr) u.image->textureLevels = levels > 0 ? levels : 1;
    // Zero stands for "not given" in the filters and the wrap mode, and becomes linear or repeat.
    const int minFilter = MinFilterFor(u.minFilter != 0 ? u.minFilter : GL_LINEAR, levels);
    qgl.qglTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    qgl.qglTexParameteri(target, GL_TEXTURE_MAG_FILTER, u.magFilter != 0 ? u.magFilter : GL_LINEAR);
    const int wrap = u.wrap != 0 ? u.wrap : GL_REPEAT;
    qgl.qglTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    qgl.qglTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_CUBE_MAP) qgl.qglTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    // The highest level index, not the count: 9 levels give 8. GL's default of 1000 would make a
    // mip filter expect a chain down to 1 x 1, and a shorter one would be incomplete.
    qgl.qglTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels > 0 ? levels - 1 : 0);
    // An anisotropy of zero or less leaves both extension settings as they are, the LOD bias
    // included.
    if (u.anisotropy > 0.0f) FilterExtensions(target, u.anisotropy, u.lodBias);
}

// Each face's smaller levels, reduced from the face itself down to 1 x 1.
void UploadCubeMips(const hxImageUpload& u, GLint format) {
    for (int i = 0; i < 6; i++) {
        if (u.pixels[i] == nullptr) continue;
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i);
        const uint8_t* from = u.pixels[i];
        int side = u.width;
        // A face of side 64 gets levels 1 to 6 with sides 32, 16, 8, 4, 2 and 1. One side serves
        // for both dimensions, so the faces must be square; Upload checks that before calling.
        for (int level = 1; side > 1; level++) {
            uint8_t* smaller = R_MipMap(from, side, side, false);
            // Each reduction is made from the one before it, which is released once the smaller
            // copy exists. The face's own pixels belong to the caller and are not released.
            if (from != u.pixels[i]) R_StaticRelease(const_cast<uint8_t*>(from));
            from = smaller;
            side >>= 1;
            qgl.qglTexImage2D(face, level, format, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, from);
        }
        // Releases the last reduction. For a 1 x 1 face the loop did not run, from is still the
        // caller's memory, and nothing is released.
        if (from != u.pixels[i]) R_StaticRelease(const_cast<uint8_t*>(from));
    }
}

// Defines or refreshes an image's texture: name, bind, pixels, then sampling parameters. Six faces
// take the cube path, other counts the 2D path.
void Upload(const hxImageUpload& u) {
    if (!Running() || u.image == nullptr) return;
    hxImage& image = *u.image;
    const bool cube = u.faces == 6;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // -1 marks an image without a texture. An existing name is kept, so loading again replaces the
    // contents of the same object.
    if (image.textureNumber == -1) {
        GLuint name = 0;
        qgl.qglGenTextures(1, &name);
        image.textureNumber = static_cast<int>(name);
    }
    BindRaw(target, image.textureNumber);
    // Unpack alignment is context-wide state that outlasts the call, and
    // R_UploadCompressedNormalMap leaves it at 4. It is set again here because these rows are
    // tightly packed.
    qgl.qglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint format = StoredFormat(u.internalFormat);
    if (cube) {
        for (int i = 0; i < 6; i++) {
            if (u.pixels[i] == nullptr) continue;
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i);
            // A sub-image overwrites texels in place, so an earlier upload must have defined the
            // level at this size or larger.
            if (u.subImage) {
                qgl.qglTexSubImage2D(face, 0, 0, 0, u.width, u.height, GL_RGBA, GL_UNSIGNED_BYTE, u.pixels[i]);
            } else {
                qgl.qglTexImage2D(face, 0, format, u.width, u.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, u.pixels[i]);
            }
        }
        // Frames replace or define level 0 only; pixel cube maps get their mip levels.
        int levels = 1;
        // The level count must match the chain UploadCubeMips builds, because Parameters derives
        // the maximum level from it.
        if (!u.subImage && u.numLevels > 1 && u.width == u.height) {
            UploadCubeMips(u, format);
            levels = hxImage::MipLevelCount(u.width, u.height);
        }
        Parameters(target, u, levels);
        return;
    }
    // A prepared level 0 comes with its own upload size, while a raw picture uses the plain width
    // and height. Pointer and size have to be chosen by the same test.
    const uint8_t* level0 = u.level0 != nullptr ? u.level0 : u.pixels[0];
    if (level0 == nullptr) return;
    const int w = u.level0 != nullptr ? u.uploadWidth : u.width;
    const int h = u.level0 != nullptr ? u.uploadHeight : u.height;
    // A replaced frame returns before Parameters, so the filters, wrap mode and level count set
    // when the texture was defined stay in force.
    if (u.subImage) {
        qgl.qglTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, level0);
        return;
    }
    if (u.internalFormat == GL_COLOR_INDEX8_EXT && glConfig.sharedTexturePaletteAvailable) {
        R_UploadCompressedNormalMap(w, h, level0, 0);
    } else {
        qgl.qglTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
    }
    // For a prepared level 0 the maximum level already covers the whole chain, although only level
    // 0 is stored so far. The smaller levels come through UploadLevel.
    Parameters(GL_TEXTURE_2D, u, u.level0 != nullptr ? u.numLevels : 1);
}

// Adds one mip level to a texture that Upload has already named; sampling parameters are left
// alone. RGBA rows are multiples of four bytes, so they read correctly at either unpack alignment
// used here, 1 or 4.
void UploadLevel(const hxImage& image, int level, int width, int height, const uint8_t* pixels) {
    if (!Running() || image.textureNumber == -1 || pixels == nullptr) return;
    BindRaw(GL_TEXTURE_2D, image.textureNumber);
    // Takes the same palette decision as level 0 did. Levels with different internal formats would
    // make the texture incomplete.
    if (image.internalFormat == GL_COLOR_INDEX8_EXT && glConfig.sharedTexturePaletteAvailable) {
        R_UploadCompressedNormalMap(width, height, pixels, level);
        return;
    }
    qgl.qglTexImage2D(GL_TEXTURE_2D, level, StoredFormat(image.internalFormat), width, height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels);
}

// GL numbers the six face targets consecutively from positive X to negative Z, so a range test is
// enough.
bool IsCubeFace(int target) {
    return target >= static_cast<int>(GL_TEXTURE_CUBE_MAP_POSITIVE_X) &&
           target <= static_cast<int>(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

// The filter and repeat settings of the image's own record, as a pixel upload would set them.
void ImageParameters(hxImage& image, GLenum target, int levels) {
    hxImageUpload u;
    u.image = &image;
    R_FilterExtensionsOf(image.filter, u.anisotropy, u.lodBias);
    // Nearest and linear images keep their own filter. The others follow the manager's current
    // setting, as they do in RB_ApplyTextureFilterSettings.
    if (image.filter == TF_NEAREST) {
        u.minFilter = u.magFilter = GL_NEAREST;
    } else if (image.filter == TF_LINEAR) {
        u.minFilter = u.magFilter = GL_LINEAR;
    } else if (imageManager != nullptr) {
        u.minFilter = imageManager->TextureMinFilter();
        u.magFilter = imageManager->TextureMagFilter();
    }
    // Cube maps are clamped whatever the image's repeat mode, since wrapping would blend in texels
    // from the opposite edge of a face and show as seams.
    u.wrap = target == GL_TEXTURE_CUBE_MAP ? GL_CLAMP_TO_EDGE : R_WrapForRepeat(image.repeat);
    Parameters(target, u, levels);
}

// A DDS file's levels as the plan chose them: compressed blocks go straight through, the rest in
// the file's byte order. Compressed data without the extension cannot be stored and is skipped.
void UploadDDS(const hxImage& constImage, const uint8_t* file, const hxDDSPlan& plan, int target) {
    if (!Running() || file == nullptr) return;
    // The image's own upload handed itself in; its texture number is the back end's to set.
    hxImage& image = const_cast<hxImage&>(constImage);
    if (image.textureNumber == -1) {
        GLuint name = 0;
        qgl.qglGenTextures(1, &name);
        image.textureNumber = static_cast<int>(name);
    }
    // A cube map is bound as a whole but filled face by face, so the bind target and the level
    // target differ. For a 2D texture they are the same.
    const bool face = IsCubeFace(target);
    const GLenum bindTarget = face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const GLenum levelTarget = face ? static_cast<GLenum>(target) : GL_TEXTURE_2D;
    BindRaw(bindTarget, image.textureNumber);
    qgl.qglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Block-compressed formats have a nonzero block size; zero means plain pixels.
    const bool compressed = plan.format.blockBytes != 0;
    if (compressed && (!glConfig.textureCompressionAvailable || qgl.qglCompressedTexImage2DARB == nullptr)) return;
    for (int i = 0; i < plan.numLevels; i++) {
        const hxDDSLevel& level = plan.levels[i];
        // Level offsets count from the start of the file, not from the end of its header, so file
        // must point at the first byte.
        const uint8_t* data = file + level.offset;
        if (compressed) {
            qgl.qglCompressedTexImage2DARB(levelTarget, level.textureLevel, static_cast<GLenum>(plan.format.internalFormat),
                                           level.width, level.height, 0, static_cast<GLsizei>(level.bytes), data);
        } else {
            qgl.qglTexImage2D(levelTarget, level.textureLevel, StoredFormat(plan.format.internalFormat), level.width,
                              level.height, 0, static_cast<GLenum>(plan.format.sourceFormat), GL_UNSIGNED_BYTE, data);
        }
        // Reads the level just stored back from the bound texture and redefines it as palette
        // indexes, so it must follow that level's upload. Faces are left out because the
        // conversion works on GL_TEXTURE_2D.
        if (plan.convertToPalette && !face) R_ConvertToPalettedNormalMap(level.width, level.height, level.textureLevel);
    }
    ImageParameters(image, bindTarget, plan.numLevels);
}

// One level of the image's texture in the layout its DDS file stores: the S3TC blocks, or the
// bytes of the writer's uncompressed table (BGR, BGRA or alpha), rows packed without padding.
bool ReadDDSLevel(const hxImage& image, int target, int level, uint8_t* out, int64_t bytes) {
    // out must have room for the whole level, because GL writes as much as the level's size and
    // format require.
    if (!Running() || image.textureNumber == -1 || out == nullptr || bytes <= 0) return false;
    hxDDSHeader header;
    hxDDSFormat format;
    // The header is built only to find the file format that matches the image's internal format.
    // Sizes of zero or less become 1 so it can still be made.
    if (!R_MakeDDSHeader(image.internalFormat, image.uploadWidth > 0 ? image.uploadWidth : 1,
                         image.uploadHeight > 0 ? image.uploadHeight : 1, 1, false, header) ||
        !R_DDSFormatOf(header, format)) {
        return false;
    }
    // Palette indexes have no stored form to read back where the palette is missing.
    if (format.sourceFormat == GL_COLOR_INDEX) return false;
    const bool compressed = format.blockBytes != 0;
    if (compressed && (!glConfig.textureCompressionAvailable || qgl.qglGetCompressedTexImageARB == nullptr)) return false;
    if (!compressed && qgl.qglGetTexImage == nullptr) return false;
    const bool face = IsCubeFace(target);
    BindRaw(face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, image.textureNumber);
    const GLenum levelTarget = face ? static_cast<GLenum>(target) : GL_TEXTURE_2D;
    // At GL's default alignment of 4, a BGR row two pixels wide would take 8 bytes instead of 6
    // and shift the rows after it.
    qgl.qglPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Fetches an error left by an earlier call, so that the check after the read is not answered
    // with it.
    if (qgl.qglGetError != nullptr) qgl.qglGetError();
    if (compressed) {
        qgl.qglGetCompressedTexImageARB(levelTarget, level, out);
    } else {
        qgl.qglGetTexImage(levelTarget, level, static_cast<GLenum>(format.sourceFormat), GL_UNSIGNED_BYTE, out);
    }
    // A level the texture does not have leaves the file short, which its reader refuses.
    return qgl.qglGetError == nullptr || qgl.qglGetError() == GL_NO_ERROR;
}

// A mega-texture tile into its level's texture, which keeps its size: only the tile's square of
// that mip level is replaced.
void UploadMegaTile(const hxMegaTileUpload& u) {
    if (!Running() || u.megaTexture == nullptr || u.pixels == nullptr) return;
    // The level selects one of the mega-texture's own textures, while u.mip selects the mip level
    // inside that texture. Only the first is checked here.
    if (u.level < 0 || u.level >= u.megaTexture->NumLevels()) return;
    const hxImage* image = u.megaTexture->Level(u.level).image;
    if (image == nullptr || image->textureNumber == -1) return;
    BindRaw(GL_TEXTURE_2D, image->textureNumber);
    qgl.qglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    qgl.qglTexSubImage2D(GL_TEXTURE_2D, u.mip, u.x, u.y, u.size, u.size, GL_RGBA, GL_UNSIGNED_BYTE, u.pixels);
}

}  // namespace

// Sets or clears the five hooks together. The hooked functions also test Running themselves, so a
// call made while GL is down returns before touching it.
void RB_InstallImageUploads(bool install) {
    r_imageUploadHook = install ? Upload : nullptr;
    r_imageMipLevelHook = install ? UploadLevel : nullptr;
    r_imageDDSUploadHook = install ? UploadDDS : nullptr;
    r_imageDDSReadback = install ? ReadDDSLevel : nullptr;
    r_megaTileUploadHook = install ? UploadMegaTile : nullptr;
}

void R_NormalMapPaletteIndexes(int width, int height, const uint8_t* rgba, uint8_t* out) {
    // Widths of 1 to 3 are padded to 4, to suit the unpack alignment used for the upload. Larger
    // widths are taken as they are, so they must be multiples of four to match it.
    const int row = width < 4 ? 4 : width;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4u;
            uint8_t index = 255;
            // Only the exact flat colour keeps index 255. A pixel of (128, 128, 127) goes through
            // the table like any other.
            if (p[0] != 128 || p[1] != 128 || p[2] != 128) {
                const uint8_t r = imageManager != nullptr ? imageManager->NormalPaletteIndex(p[0]) : 0;
                const uint8_t g = imageManager != nullptr ? imageManager->NormalPaletteIndex(p[1]) : 0;
                // Red takes the high four bits and green the low four: table indexes 3 and 10 give
                // 58. Blue is not stored.
                index = static_cast<uint8_t>((r << 4) | g);
                // 255 is the flat normal's own entry
                if (index == 255) index = 254;
            }
            // Steps by the padded row, not the width. Padding bytes are not written, so the caller
            // has to clear them if their value matters.
            out[static_cast<size_t>(y) * row + x] = index;
        }
    }
}

void R_UploadCompressedNormalMap(int width, int height, const uint8_t* rgba, int level) {
    if (width <= 0 || height <= 0 || rgba == nullptr) return;
    const int row = width < 4 ? 4 : width;
    // On the heap, not the stack: a large normal map's indexes would overrun a thread's stack.
    const size_t bytes = static_cast<size_t>(row) * static_cast<size_t>(height);
    // The trailing parentheses zero the buffer, which gives the row padding a defined value. The
    // nothrow form returns null on failure, so the error can be reported below.
    std::unique_ptr<uint8_t[]> indexes(new (std::nothrow) uint8_t[bytes]());
    if (indexes == nullptr) {
        hxLib::commonService->Error("R_UploadCompressedNormalMap: _alloca failed");
        return;
    }
    R_NormalMapPaletteIndexes(width, height, rgba, indexes.get());
    if (!Running() || !glConfig.sharedTexturePaletteAvailable) return;
    // rows are padded to four bytes: the default unpack alignment
    qgl.qglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    qgl.qglTexImage2D(GL_TEXTURE_2D, level, GL_COLOR_INDEX8_EXT, width, height, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                      indexes.get());
}

void R_ConvertToPalettedNormalMap(int width, int height, int level) {
    // Without shared palettes the indexes could not be stored: the level stays as it came.
    if (!Running() || !glConfig.sharedTexturePaletteAvailable || qgl.qglGetTexImage == nullptr) return;
    if (width <= 0 || height <= 0) return;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    qgl.qglPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from whatever 2D texture the selected unit has bound, so the caller must bind the
    // right one first. GL expands the stored format, compressed or not, to four bytes a pixel.
    qgl.qglGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // the compressed normal map keeps its x in alpha
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3];
    R_UploadCompressedNormalMap(width, height, rgba.data(), level);
}

// An image without a texture leaves the unit as it was, so the previous texture stays current.
// Loading has to happen before this call.
void RB_BindImageTexture(hxImage& image) {
    if (!Running() || image.textureNumber == -1) return;
    BindRaw(TargetOf(image.textureType), image.textureNumber);
    // A machine that purges everything at each level keeps what it binds resident meanwhile.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_purgeAll")) {
        const GLuint name = static_cast<GLuint>(image.textureNumber);
        const GLclampf priority = 1.0f;
        // 1.0 is the highest priority GL accepts; it is a hint to the driver about texture memory.
        qgl.qglPrioritizeTextures(1, &name, &priority);
    }
}

void RB_BindNullTexture() {
    if (!Running()) return;
    // Only the target is disabled; the bound names and their cache slots stay. Binding the same
    // texture again therefore just enables the target and skips the bind.
    EnableType(Unit(), TT_DISABLED);
}

void RB_GenerateImageTexture(hxImage& image) {
    // An existing name is kept, since overwriting it would leave its texture object without an
    // owner.
    if (!Running() || image.textureNumber != -1) return;
    GLuint name = 0;
    qgl.qglGenTextures(1, &name);
    image.textureNumber = static_cast<int>(name);
}

void RB_SetImageBorderColor(hxImage& image, const float colour[4]) {
    if (!Running() || image.textureNumber == -1) return;
    // The border colour belongs to the texture object, so the texture is bound first and remains
    // bound afterwards.
    BindRaw(GL_TEXTURE_2D, image.textureNumber);
    qgl.qglTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
}

void RB_CopyFramebufferToImage(hxImage& image, int x, int y, int width, int height) {
    if (!Running() || width <= 0 || height <= 0) return;
    if (image.textureNumber == -1) {
        GLuint name = 0;
        qgl.qglGenTextures(1, &name);
        image.textureNumber = static_cast<int>(name);
        // Clearing the recorded size makes the test below define storage for the new name. A copy
        // into a texture without storage would fail.
        image.uploadWidth = image.uploadHeight = 0;
    }
    image.textureType = TT_2D;
    BindRaw(GL_TEXTURE_2D, image.textureNumber);
    // Storage is redefined only when the rectangle does not fit. After a 640 x 480 copy the
    // texture is 1024 x 512, and a later 320 x 240 copy reuses it.
    if (image.uploadWidth < width || image.uploadHeight < height) {
        int w = 1, h = 1;
        while (w < width) w <<= 1;
        while (h < height) h <<= 1;
        // Null pixels reserve storage without defining its contents. Texels outside the copied
        // rectangle are therefore undefined, and texture coordinates should stay within the copied
        // part.
        qgl.qglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        qgl.qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        qgl.qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        qgl.qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        qgl.qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        qgl.qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        image.uploadWidth = w;
        image.uploadHeight = h;
        image.internalFormat = GL_RGB8;
    }
    qgl.qglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

void RB_ApplyTextureFilterSettings(hxImage& image) {
    // A level count of zero or less means no level count has been recorded for the image, so there
    // is nothing to choose a filter by.
    if (!Running() || image.textureNumber == -1 || image.textureLevels <= 0 || imageManager == nullptr) return;
    const GLenum target = TargetOf(image.textureType == TT_DISABLED ? TT_2D : image.textureType);
    BindRaw(target, image.textureNumber);
    if (image.filter == TF_DEFAULT) {
        // The count recorded at upload keeps a single-level texture from getting a mip filter when
        // the manager's setting changes.
        qgl.qglTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilterFor(imageManager->TextureMinFilter(), image.textureLevels));
        qgl.qglTexParameteri(target, GL_TEXTURE_MAG_FILTER, imageManager->TextureMagFilter());
    }
    FilterExtensions(target, imageManager->TextureAnisotropy(), imageManager->TextureLodBias());
}

void RB_CopyRenderedFrame(hxImage& image, int x, int y, int width, int height, int textureWidth, int textureHeight,
                          bool define) {
    if (!Running() || image.textureNumber == -1 || width <= 0 || height <= 0) return;
    BindRaw(GL_TEXTURE_2D, image.textureNumber);
    // The copies below read from the selected read buffer, so the back buffer is chosen before
    // them.
    qgl.qglReadBuffer(GL_BACK);
    if (define) {
        // When the sizes agree, one call both defines the texture and fills it. Otherwise a black
        // texture of the full size is made first and the rectangle copied into its corner.
        if (width == textureWidth && height == textureHeight) {
            qgl.qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, x, y, width, height, 0);
        } else {
            const std::vector<uint8_t> zero(static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight) * 4u, 0);
            qgl.qglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              zero.data());
            qgl.qglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        }
    } else {
        // Without define the texture must already have storage at least as large as the rectangle,
        // normally from an earlier call with define set.
        qgl.qglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    // A power-of-two texture larger than the copy repeats its last column and row once, so a
    // filtered read at the copy's edge does not blend in black.
    if (!glConfig.textureNonPowerOfTwoAvailable) {
        // With a width of 640 in a 1024-wide texture, frame column x + 639 is copied again into
        // texture column 640. The row below works the same way, and the single texel where the two
        // strips would meet is left alone.
        if (textureWidth > width) qgl.qglCopyTexSubImage2D(GL_TEXTURE_2D, 0, width, 0, x + width - 1, y, 1, height);
        if (textureHeight > height) qgl.qglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, height, x, y + height - 1, width, 1);
    }
    hxImageUpload u;
    u.image = &image;
    u.minFilter = u.magFilter = GL_LINEAR;
    u.wrap = R_WrapForRepeat(image.repeat);
    R_FilterExtensionsOf(image.filter, u.anisotropy, u.lodBias);
    // The copy has one level, so the maximum level is set to 0 and the linear filters pass
    // unchanged.
    Parameters(GL_TEXTURE_2D, u, 1);
    backEnd.c_copyFrameBuffer++;
}

void RB_LoadSharedPalette(const uint8_t* palette) {
    if (!Running() || !glConfig.sharedTexturePaletteAvailable || qgl.qglColorTableEXT == nullptr) return;
    // The palette must supply 768 bytes, three for each of 256 entries. It belongs to the context
    // rather than to one texture, so the indexed textures share it.
    qgl.qglColorTableEXT(GL_SHARED_TEXTURE_PALETTE_EXT, GL_RGB, 256, GL_RGB, GL_UNSIGNED_BYTE, palette);
    qgl.qglEnable(GL_SHARED_TEXTURE_PALETTE_EXT);
}

void RB_DeleteImageTexture(hxImage& image) {
    if (image.textureNumber == -1) return;
    if (Running() && qgl.qglDeleteTextures != nullptr) {
        const GLuint name = static_cast<GLuint>(image.textureNumber);
        qgl.qglDeleteTextures(1, &name);
        // Deleting a bound texture resets its binding in GL, and the name may be handed out again.
        // A slot still holding the old number would make BindRaw skip a bind the new texture
        // needs.
        for (hxTextureUnitState& unit : backEnd.glState.units) {
            if (unit.current2DMap == image.textureNumber) unit.current2DMap = -1;
            if (unit.currentCubeMap == image.textureNumber) unit.currentCubeMap = -1;
            if (unit.current3DMap == image.textureNumber) unit.current3DMap = -1;
        }
    }
    // Cleared even when GL is not running, so the image does not keep a name from a context that
    // has gone.
    image.textureNumber = -1;
}

void RB_ForgetImageTextures() {
    if (imageManager == nullptr) return;
    for (int i = 0; i < imageManager->NumImages(); i++) {
        // Nothing is deleted here, because the texture objects went with their context. Only the
        // numbers are dropped.
        if (hxImage* image = imageManager->ImageAt(i); image != nullptr) image->textureNumber = -1;
    }
    // A new context can give out the same numbers again, so the bind cache is cleared as well.
    // Otherwise a first bind could match an old number and be skipped.
    for (hxTextureUnitState& unit : backEnd.glState.units) unit.current2DMap = unit.current3DMap = unit.currentCubeMap = -1;
}
