// Off-screen render targets over framebuffer objects: the format table from flags and channel
// bits, creation with its attachments, and the make-current and restore pair that all targets
// share one saved window state for.
#include "renderer/backend/RenderTarget.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "sys/QGL.h"

namespace {

// The state to return to, saved when the first target is made current and nothing is saved.
struct hxSavedContext {
    // Set by the first MakeCurrent and cleared by RestoreContext; while it is true the values
    // below must not be overwritten.
    bool saved = false;
    GLint framebuffer = 0;
    GLint drawBuffer = GL_BACK;
    GLint readBuffer = GL_BACK;
    GLint viewport[4] = {};
};
// One saved state serves all targets, so making a second target current before restoring still
// leads back to the state before the first.
hxSavedContext previous;

hxCommon* Common() { return hxLib::commonService; }

// Tests the functions that creation cannot do without. The delete functions are not among them, so
// each use of those is guarded separately.
bool FramebuffersAvailable() {
    return qgl.qglGenFramebuffersEXT != nullptr && qgl.qglBindFramebufferEXT != nullptr &&
           qgl.qglFramebufferTexture2DEXT != nullptr && qgl.qglCheckFramebufferStatusEXT != nullptr &&
           qgl.qglGenRenderbuffersEXT != nullptr && qgl.qglRenderbufferStorageEXT != nullptr &&
           qgl.qglFramebufferRenderbufferEXT != nullptr;
}

// Holds a channel count to what a byte can store: -1 becomes 0 and 300 becomes 255.
uint8_t Byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

hxPBufferFormat R_PBufferFormat(int flags, int red, int green, int blue, int alpha) {
    hxPBufferFormat f{};
    // A cube map takes precedence over the 2D flag, and with neither the texture is a rectangle,
    // which is addressed in pixels instead of 0 to 1.
    f.textureTarget = (flags & PBUFFER_CUBE_MAP) != 0            ? GL_TEXTURE_CUBE_MAP
                      : (flags & PBUFFER_TEXTURE_2D_MIPMAPS) != 0 ? GL_TEXTURE_2D
                                                                  : GL_TEXTURE_RECTANGLE_ARB;
    f.depthStencil = (flags & PBUFFER_DEPTH_STENCIL) != 0;
    f.mipmaps = (flags & PBUFFER_TEXTURE_2D_MIPMAPS) != 0;
    if ((flags & PBUFFER_FLOAT) != 0) {
        f.type = GL_FLOAT;
        // The last channel asked for decides the format, and the sizes themselves do not matter.
        // Red 16, green 16, blue 0 and alpha 0 gives GL_RG32F, with 32 bits a channel.
        if (alpha != 0) {
            f.internalFormat = GL_RGBA32F_ARB;
            f.format = GL_RGBA;
        } else if (blue != 0) {
            f.internalFormat = GL_RGB32F_ARB;
            f.format = GL_RGB;
        } else if (green != 0) {
            f.internalFormat = GL_RG32F;
            f.format = GL_RG;
        } else {
            f.internalFormat = GL_R32F;
            f.format = GL_RED;
        }
        (void)red;
        return f;
    }
    f.type = GL_UNSIGNED_BYTE;
    // Without the float flag only alpha counts, so the other channels are always 8 bits each.
    f.internalFormat = alpha != 0 ? GL_RGBA8 : GL_RGB8;
    f.format = alpha != 0 ? GL_RGBA : GL_RGB;
    return f;
}

// Forgets the GL names without deleting them, so Release must delete them first. The requested
// values are left alone, which is what lets Recreate work afterwards.
void hxPBufferTarget::Reset() {
    framebuffer = colourTexture = depthStencil = boundTexture = 0;
    width = height = flags = 0;
    textureTarget = GL_TEXTURE_2D;
    for (uint8_t& c : channels) c = 0;
}

bool hxPBufferTarget::Create(int w, int h, int colour, int red, int green, int blue, int alpha, int depth, int stencil,
                             int createFlags) {
    // Whatever this object held goes first, so a failed Create leaves it empty and not with its
    // old target.
    Release();
    if (!FramebuffersAvailable() || w <= 0 || h <= 0) {
        Common()->DeveloperWarning("qwglChoosePixelFormatARB() couldn't find any matches\n");
        return false;
    }
    const hxPBufferFormat f = R_PBufferFormat(createFlags, red, green, blue, alpha);
    // Empties the error queue, so the test after creation cannot blame this target for an earlier
    // call.
    while (qgl.qglGetError() != GL_NO_ERROR) {
    }
    GLint previousFramebuffer = 0;
    // Creation binds its own framebuffer, so the caller's binding is noted here and put back
    // whether or not it succeeds.
    qgl.qglGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFramebuffer);

    GLuint texture = 0;
    qgl.qglGenTextures(1, &texture);
    qgl.qglBindTexture(f.textureTarget, texture);
    const bool cube = f.textureTarget == GL_TEXTURE_CUBE_MAP;
    // A cube map needs storage for all six faces, while the other targets have a single image. The
    // null data pointer allocates without filling.
    for (int face = 0; face < (cube ? 6 : 1); face++) {
        const GLenum image = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : f.textureTarget;
        qgl.qglTexImage2D(image, 0, f.internalFormat, w, h, 0, f.format, f.type, nullptr);
    }
    // Only level 0 exists, so the filter must not be a mipmap one; GL's default minifying filter
    // would leave a 2D or cube texture incomplete.
    qgl.qglTexParameteri(f.textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    qgl.qglTexParameteri(f.textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    qgl.qglTexParameteri(f.textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qgl.qglTexParameteri(f.textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    qgl.qglBindTexture(f.textureTarget, 0);

    GLuint fbo = 0;
    qgl.qglGenFramebuffersEXT(1, &fbo);
    qgl.qglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    qgl.qglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                   cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : f.textureTarget, texture, 0);
    GLuint renderbuffer = 0;
    if (f.depthStencil) {
        qgl.qglGenRenderbuffersEXT(1, &renderbuffer);
        qgl.qglBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
        // Depth and stencil share one packed buffer, which is why the same name is attached at
        // both points below. The flag alone asks for it; the depth and stencil arguments are only
        // recorded.
        qgl.qglRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, w, h);
        qgl.qglFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
        qgl.qglFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                          renderbuffer);
        qgl.qglBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    // The check applies to the framebuffer that is bound, so it has to come before the old binding
    // returns.
    const GLenum status = qgl.qglCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    qgl.qglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previousFramebuffer));
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT || qgl.qglGetError() != GL_NO_ERROR) {
        Common()->DeveloperWarning("qwglCreatePbufferARB() failed, last error %x\n", status);
        // The members are still empty at this point, so Release could not find these objects; they
        // are deleted through the local names.
        if (renderbuffer != 0 && qgl.qglDeleteRenderbuffersEXT != nullptr) qgl.qglDeleteRenderbuffersEXT(1, &renderbuffer);
        if (qgl.qglDeleteFramebuffersEXT != nullptr) qgl.qglDeleteFramebuffersEXT(1, &fbo);
        qgl.qglDeleteTextures(1, &texture);
        Reset();
        return false;
    }
    // Members are filled only after success, so a nonzero framebuffer means a complete target.
    framebuffer = fbo;
    colourTexture = texture;
    depthStencil = renderbuffer;
    textureTarget = f.textureTarget;
    width = requestedWidth = w;
    height = requestedHeight = h;
    flags = requestedFlags = createFlags;
    const int values[7] = {colour, red, green, blue, alpha, depth, stencil};
    // The order must match the argument order in Recreate, which passes the array back by
    // position.
    for (int i = 0; i < 7; i++) channels[i] = requestedChannels[i] = Byte(values[i]);
    return true;
}

// Makes an empty target of the same size and kind from the last successful Create. The old pixels
// are not carried over.
bool hxPBufferTarget::Recreate() {
    if (requestedWidth <= 0 || requestedHeight <= 0) return false;   // never created
    const int w = requestedWidth, h = requestedHeight, f = requestedFlags;
    uint8_t c[7];
    for (int i = 0; i < 7; i++) c[i] = requestedChannels[i];
    return Create(w, h, c[0], c[1], c[2], c[3], c[4], c[5], c[6], f);
}

// Deletes GL objects, so a target that was created must be released, or destroyed, while its
// context is current. On an empty target it only resets the fields, and calling it twice is
// harmless.
void hxPBufferTarget::Release() {
    if (framebuffer != 0) {
        if (depthStencil != 0 && qgl.qglDeleteRenderbuffersEXT != nullptr) qgl.qglDeleteRenderbuffersEXT(1, &depthStencil);
        if (qgl.qglDeleteFramebuffersEXT != nullptr) qgl.qglDeleteFramebuffersEXT(1, &framebuffer);
        if (colourTexture != 0 && qgl.qglDeleteTextures != nullptr) qgl.qglDeleteTextures(1, &colourTexture);
    }
    Reset();
}

void hxPBufferTarget::MakeCurrent(int face) {
    // Drawing into a texture while sampling it is undefined in GL, so the target stops counting as
    // bound before it is drawn to.
    if (boundTexture != 0) ReleaseTexture();
    if (framebuffer == 0) return;
    // Only the first of several calls saves. Saving again with a target current would record that
    // target as the place to return to.
    if (!previous.saved) {
        qgl.qglGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous.framebuffer);
        qgl.qglGetIntegerv(GL_DRAW_BUFFER, &previous.drawBuffer);
        qgl.qglGetIntegerv(GL_READ_BUFFER, &previous.readBuffer);
        qgl.qglGetIntegerv(GL_VIEWPORT, previous.viewport);
        previous.saved = true;
    }
    qgl.qglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    // Chooses which cube face receives the drawing. A face outside 0 to 5 keeps the one attached
    // last.
    if ((flags & PBUFFER_CUBE_MAP) != 0 && face >= 0 && face < 6) {
        qgl.qglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                       GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), colourTexture, 0);
    }
    qgl.qglDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    qgl.qglReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // The viewport is not part of a framebuffer object, so it has to be set to the target's size
    // by hand.
    qgl.qglViewport(0, 0, width, height);
}

// Does nothing when passed false or when nothing is saved, so a repeated call has no effect.
void hxPBufferTarget::RestoreContext(bool restore) {
    if (!restore || !previous.saved) return;
    // The binding returns first because the draw and read buffers belong to the bound framebuffer;
    // set earlier, they would change the target and not the window.
    qgl.qglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous.framebuffer));
    qgl.qglDrawBuffer(static_cast<GLenum>(previous.drawBuffer));
    qgl.qglReadBuffer(static_cast<GLenum>(previous.readBuffer));
    qgl.qglViewport(previous.viewport[0], previous.viewport[1], previous.viewport[2], previous.viewport[3]);
    // Lets the next MakeCurrent save the state afresh.
    previous.saved = false;
}

void hxPBufferTarget::InitState() {
    // A framebuffer object shares the window's context, so the window's GL state is already its
    // own: only the clear is left to do.
    if (framebuffer == 0) return;
    // Only face 0 of a cube map is cleared. The restore below goes back to the saved state, so a
    // target that was current before this call is not current after it.
    MakeCurrent(0);
    qgl.qglClearDepth(1.0);
    qgl.qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RestoreContext(true);
}

// The filter and wrap values are GL enums and are stored in the texture itself, so they last until
// the next call changes them. Returns false when there is no texture.
bool hxPBufferTarget::BindTexture(int minFilter, int magFilter, int wrap) {
    if (boundTexture != 0) ReleaseTexture();
    if (colourTexture == 0) return false;
    qgl.qglBindTexture(textureTarget, colourTexture);
    qgl.qglTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, minFilter);
    qgl.qglTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, magFilter);
    qgl.qglTexParameteri(textureTarget, GL_TEXTURE_WRAP_S, wrap);
    qgl.qglTexParameteri(textureTarget, GL_TEXTURE_WRAP_T, wrap);
    boundTexture = colourTexture;
    return true;
}

bool hxPBufferTarget::ReleaseTexture() {
    const bool was = boundTexture != 0;
    // Only the mark is cleared. No GL call is made, so the texture stays on its unit until another
    // is bound there.
    boundTexture = 0;
    return was;
}

bool hxPBufferTarget::BindAsTexture() { return BindTexture(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE); }
