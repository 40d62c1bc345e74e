// Images reaching OpenGL: texture objects made from the image code's finished upload, bound
// through the GL state cache's unit records so redundant binds cost nothing.
#include "renderer/backend/ImageGL.h"

#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "sys/QGL.h"

namespace {

bool Running() { return glConfig.isInitialized && qgl.qglGenTextures != nullptr && qgl.qglBindTexture != nullptr; }

bool IsCompressed(int format) {
    return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
           format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// What GL is asked to store: a format the driver lacks (palettes, S3TC without its extension)
// falls back to plain RGBA so the picture still shows.
GLint StoredFormat(int format) {
    if (format == 0 || format == GL_COLOR_INDEX8_EXT) return GL_RGBA8;
    if (IsCompressed(format) && !glConfig.textureCompressionAvailable) return GL_RGBA8;
    return format;
}

hxTextureUnitState* Unit() {
    const int unit = backEnd.glState.currentUnit;
    return unit >= 0 && unit < MAX_CACHED_TEXTURE_UNITS ? &backEnd.glState.units[unit] : nullptr;
}

GLenum TargetOf(int type) { return type == TT_CUBIC ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }

// The fixed-function pipeline samples only the enabled target: switching kinds on a unit
// disables the old one.
void EnableType(hxTextureUnitState* unit, int type) {
    if (unit == nullptr || unit->textureType == type) return;
    if (unit->textureType != TT_DISABLED) qgl.qglDisable(TargetOf(unit->textureType));
    if (type != TT_DISABLED) qgl.qglEnable(TargetOf(type));
    unit->textureType = type;
}

void BindRaw(GLenum target, int number) {
    hxTextureUnitState* unit = Unit();
    int32_t* slot = nullptr;
    if (unit != nullptr) slot = target == GL_TEXTURE_CUBE_MAP ? &unit->currentCubeMap : &unit->current2DMap;
    EnableType(unit, target == GL_TEXTURE_CUBE_MAP ? TT_CUBIC : TT_2D);
    if (slot != nullptr && *slot == number) return;
    qgl.qglBindTexture(target, static_cast<GLuint>(number));
    if (slot != nullptr) *slot = number;
}

void Parameters(GLenum target, const hxImageUpload& u, int levels) {
    int minFilter = u.minFilter != 0 ? u.minFilter : GL_LINEAR;
    // A mip filter over a single level would leave the texture incomplete (drawn black).
    if (levels <= 1 && minFilter != GL_NEAREST && minFilter != GL_LINEAR) minFilter = GL_LINEAR;
    qgl.qglTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    qgl.qglTexParameteri(target, GL_TEXTURE_MAG_FILTER, u.magFilter != 0 ? u.magFilter : GL_LINEAR);
    const int wrap = u.wrap != 0 ? u.wrap : GL_REPEAT;
    qgl.qglTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    qgl.qglTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_CUBE_MAP) qgl.qglTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    qgl.qglTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels > 0 ? levels - 1 : 0);
}

void Upload(const hxImageUpload& u) {
    if (!Running() || u.image == nullptr) return;
    hxImage& image = *u.image;
    const bool cube = u.faces == 6;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (image.textureNumber == -1) {
        GLuint name = 0;
        qgl.qglGenTextures(1, &name);
        image.textureNumber = static_cast<int>(name);
    }
    BindRaw(target, image.textureNumber);
    qgl.qglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint format = StoredFormat(u.internalFormat);
    if (cube) {
        for (int i = 0; i < 6; i++) {
            if (u.pixels[i] == nullptr) continue;
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i);
            if (u.subImage) {
                qgl.qglTexSubImage2D(face, 0, 0, 0, u.width, u.height, GL_RGBA, GL_UNSIGNED_BYTE, u.pixels[i]);
            } else {
                qgl.qglTexImage2D(face, 0, format, u.width, u.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, u.pixels[i]);
            }
        }
        // Cube faces arrive at one level.
        Parameters(target, u, 1);
        return;
    }
    const uint8_t* level0 = u.level0 != nullptr ? u.level0 : u.pixels[0];
    if (level0 == nullptr) return;
    const int w = u.level0 != nullptr ? u.uploadWidth : u.width;
    const int h = u.level0 != nullptr ? u.uploadHeight : u.height;
    if (u.subImage) {
        qgl.qglTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, level0);
        return;
    }
    qgl.qglTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
    Parameters(GL_TEXTURE_2D, u, u.level0 != nullptr ? u.numLevels : 1);
}

void UploadLevel(const hxImage& image, int level, int width, int height, const uint8_t* pixels) {
    if (!Running() || image.textureNumber == -1 || pixels == nullptr) return;
    BindRaw(GL_TEXTURE_2D, image.textureNumber);
    qgl.qglTexImage2D(GL_TEXTURE_2D, level, StoredFormat(image.internalFormat), width, height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels);
}

}  // namespace

void RB_InstallImageUploads(bool install) {
    r_imageUploadHook = install ? Upload : nullptr;
    r_imageMipLevelHook = install ? UploadLevel : nullptr;
}

void RB_BindImageTexture(hxImage& image) {
    if (!Running() || image.textureNumber == -1) return;
    BindRaw(image.textureType == TT_CUBIC ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, image.textureNumber);
}

void RB_BindNullTexture() {
    if (!Running()) return;
    EnableType(Unit(), TT_DISABLED);
}

void RB_CopyFramebufferToImage(hxImage& image, int x, int y, int width, int height) {
    if (!Running() || width <= 0 || height <= 0) return;
    if (image.textureNumber == -1) {
        GLuint name = 0;
        qgl.qglGenTextures(1, &name);
        image.textureNumber = static_cast<int>(name);
        image.uploadWidth = image.uploadHeight = 0;
    }
    image.textureType = TT_2D;
    BindRaw(GL_TEXTURE_2D, image.textureNumber);
    if (image.uploadWidth < width || image.uploadHeight < height) {
        int w = 1, h = 1;
        while (w < width) w <<= 1;
        while (h < height) h <<= 1;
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

void RB_DeleteImageTexture(hxImage& image) {
    if (image.textureNumber == -1) return;
    if (Running() && qgl.qglDeleteTextures != nullptr) {
        const GLuint name = static_cast<GLuint>(image.textureNumber);
        qgl.qglDeleteTextures(1, &name);
        for (hxTextureUnitState& unit : backEnd.glState.units) {
            if (unit.current2DMap == image.textureNumber) unit.current2DMap = -1;
            if (unit.currentCubeMap == image.textureNumber) unit.currentCubeMap = -1;
        }
    }
    image.textureNumber = -1;
}

void RB_ForgetImageTextures() {
    if (imageManager == nullptr) return;
    for (int i = 0; i < imageManager->NumImages(); i++) {
        if (hxImage* image = imageManager->ImageAt(i); image != nullptr) image->textureNumber = -1;
    }
    for (hxTextureUnitState& unit : backEnd.glState.units) unit.current2DMap = unit.currentCubeMap = -1;
}
