// hxPBufferTarget: an off-screen render target, on Linux a framebuffer object with a colour
// texture and, when asked, depth and stencil, made current for drawing and then bound as a
// texture without a copy.
#pragma once

#include <cstdint>

// Creation flags.
constexpr int PBUFFER_DEPTH_STENCIL = 1;
constexpr int PBUFFER_FLOAT = 2;
constexpr int PBUFFER_CUBE_MAP = 4;
constexpr int PBUFFER_TEXTURE_2D_MIPMAPS = 8;

// What the flags and channel bits ask of the colour texture and the attachments.
struct hxPBufferFormat {
    uint32_t textureTarget;   // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_RECTANGLE_ARB
    int32_t internalFormat;
    uint32_t format;
    uint32_t type;
    bool depthStencil;
    bool mipmaps;
};
hxPBufferFormat R_PBufferFormat(int flags, int red, int green, int blue, int alpha);

class hxPBufferTarget {
public:
    hxPBufferTarget() { Reset(); }
    ~hxPBufferTarget() { Release(); }
    hxPBufferTarget(const hxPBufferTarget&) = delete;
    hxPBufferTarget& operator=(const hxPBufferTarget&) = delete;

    void Reset();
    // Made on the thread that holds the context. False (with a developer warning) when the
    // driver has no framebuffer objects or refuses the combination.
    bool Create(int width, int height, int colour, int red, int green, int blue, int alpha, int depth, int stencil,
                int flags);
    bool Recreate();
    void Release();
    void MakeCurrent(int face);
    void RestoreContext(bool restore);
    void InitState();
    // Binds the colour texture on the current unit with these parameters; true when bound.
    bool BindTexture(int minFilter, int magFilter, int wrap);
    bool ReleaseTexture();
    // BindTexture with linear filtering and edge clamping, as the pbuffer images bind.
    bool BindAsTexture();

    bool Created() const { return framebuffer != 0; }
    bool Bound() const { return boundTexture != 0; }
    uint32_t Texture() const { return colourTexture; }
    uint32_t Framebuffer() const { return framebuffer; }
    int Width() const { return width; }
    int Height() const { return height; }
    int Flags() const { return flags; }

private:
    uint32_t framebuffer = 0;
    uint32_t colourTexture = 0;
    uint32_t depthStencil = 0;
    uint32_t boundTexture = 0;
    int width = 0, requestedWidth = 0;
    int height = 0, requestedHeight = 0;
    int flags = 0, requestedFlags = 0;
    uint32_t textureTarget = 0;
    // Live and requested: colour, red, green, blue, alpha, depth, stencil.
    uint8_t channels[7] = {};
    uint8_t requestedChannels[7] = {};
};
