// hxGLConfig: what the OpenGL driver and the window offer, filled by the start-up and read by the
// back end, the draw paths and the window layer; the video-mode table; start-up and reports.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>

struct hxGLConfig {
    const char* renderer_string = "";
    const char* vendor_string = "";
    const char* version_string = "";
    const char* extensions_string = "";
    const char* wgl_extensions_string = "";
    float glVersion = 0.0f;

    int maxTextureSize = 0;
    int maxTextureUnits = 0;
    int maxTextureCoords = 0;
    int maxTextureImageUnits = 0;
    float maxTextureAnisotropy = 1.0f;

    int colorBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int alphaBits = 0;
    int displayFrequency = 0;

    bool multitextureAvailable = false;
    bool textureCompressionAvailable = false;
    bool anisotropicAvailable = false;
    bool textureLODBiasAvailable = false;
    bool textureEnvAddAvailable = false;
    bool textureEnvCombineAvailable = false;
    bool registerCombinersAvailable = false;
    bool cubeMapAvailable = false;
    bool envDot3Available = false;
    bool texture3DAvailable = false;
    bool sharedTexturePaletteAvailable = false;
    bool ARBVertexBufferObjectAvailable = false;
    bool ARBVertexProgramAvailable = false;
    bool ARBFragmentProgramAvailable = false;
    bool twoSidedStencilAvailable = false;
    bool textureNonPowerOfTwoAvailable = false;
    bool depthBoundsTestAvailable = false;
    bool atiFragmentShaderAvailable = false;
    bool atiTwoSidedStencilAvailable = false;
    bool drawRangeElementsAvailable = false;
    bool blendMinMaxAvailable = false;
    bool floatBufferAvailable = false;
    bool blendSquareAvailable = false;
    bool nvProgramsAvailable = false;
    bool GLSLAvailable = false;

    int vidWidth = 0;
    int vidHeight = 0;
    bool isFullscreen = false;

    bool allowNV10Path = false;
    bool allowNV20Path = false;
    bool allowR200Path = false;
    bool allowARB2Path = false;
    bool preferNV20OverARB2 = false;
    bool prefersSimpleLighting = false;

    bool isInitialized = false;   // the GL-running flag
};

extern hxGLConfig glConfig;

// The stencil operations chosen by the stencil-wrap check.
extern int tr_stencilIncr;
extern int tr_stencilDecr;

// The video modes r_mode picks from.
struct hxVidMode {
    const char* description;
    int width;
    int height;
    int kind;   // 1 = 4:3, 2 = 16:9, 4 = 16:10, 0x10 = not offered in the mode lists
};
constexpr int NUM_VIDEO_MODES = 26;
extern const hxVidMode r_vidModes[NUM_VIDEO_MODES];

// The size r_mode asks for: -1 the custom size, 0-25 the table, anything else keeps the size given.
void R_GetModeSize(int mode, int& width, int& height);

// 256 entries used for red, green and blue alike, from r_brightness and r_gamma.
void R_BuildGammaTable(float brightness, float gamma, uint16_t table[256]);
void R_SetColorMappings();

bool R_CheckExtension(const char* name);
void R_CheckPortableExtensions();
void R_InitOpenGL();
void GL_CheckErrors();
void R_VidRestart(bool partial, bool windowed);
// The reports of gfxInfo and listModes.
void R_PrintGfxInfo();
void R_ListModes();
