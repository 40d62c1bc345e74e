// OpenGL start-up: the window of the r_mode size, what the driver offers, the extension checks
// that refuse a driver without the required features, the draw-path choice, the gamma table and
// the restart of video.
#include "renderer/backend/GLConfig.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/NameList.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/PostProcess.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/ImageManager.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewEntities.h"
#include "sound/SoundSystem.h"
#include "sys/GLWindow.h"
#include "sys/Platform.h"
#include "renderer/world/RenderMemory.h"
#include "sys/QGL.h"
#include "sys/Sys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Brings OpenGL up, picks the draw path and restarts video, with glConfig as the record the steps
// share. R_InitOpenGL opens the window, copies the driver's strings and only then runs the
// extension checks, which search those copies and fetch entry points into qgl. The draw paths' own
// start-up follows, and SetbackEndRenderer chooses among the paths that are allowed. R_VidRestart
// either repeats that whole start with a new window or changes the screen parameters of the
// present one. The gamma table is built from cvars, and the console reports read what the start
// recorded.
hxGLConfig glConfig;
// The stencil operations for counting up and down. They are the clamping pair until
// R_CheckPortableExtensions finds the wrapping one.
int tr_stencilIncr = GL_INCR;
int tr_stencilDecr = GL_DECR;

// r_mode indexes this table directly, so a row's place is its mode number and must agree with the
// number in its text. Moving a row would change what a stored r_mode means, and R_InitOpenGL
// counts on row 3 as its fallback size.
const hxVidMode r_vidModes[NUM_VIDEO_MODES] = {
    {"Mode  0: 320x240", 320, 240, 0x11},     {"Mode  1: 400x300", 400, 300, 0x11},
    {"Mode  2: 512x384", 512, 384, 0x11},     {"Mode  3: 640x480", 640, 480, 1},
    {"Mode  4: 800x600", 800, 600, 1},        {"Mode  5: 1024x768", 1024, 768, 1},
    {"Mode  6: 1152x864", 1152, 864, 1},      {"Mode  7: 1280x1024", 1280, 1024, 1},
    {"Mode  8: 1600x1200", 1600, 1200, 1},    {"Mode  9: 2048x1536", 2048, 1536, 1},
    {"Mode  10: 640x360", 640, 360, 0x12},    {"Mode  11: 800x450", 800, 450, 0x12},
    {"Mode  12: 852x480", 852, 480, 0x12},    {"Mode  13: 1024x576", 1024, 576, 0x12},
    {"Mode  14: 1280x720", 1280, 720, 2},     {"Mode  15: 1280x768", 1280, 768, 2},
    {"Mode  16: 1600x900", 1600, 900, 2},     {"Mode  17: 1920x1080", 1920, 1080, 2},
    {"Mode  18: 640x400", 640, 400, 0x14},    {"Mode  19: 800x500", 800, 500, 0x14},
    {"Mode  20: 1024x640", 1024, 640, 0x14},  {"Mode  21: 1280x800", 1280, 800, 0x14},
    {"Mode  22: 1440x900", 1440, 900, 4},     {"Mode  23: 1600x1000", 1600, 1000, 4},
    {"Mode  24: 1680x1050", 1680, 1050, 4},   {"Mode  25: 1920x1200", 1920, 1200, 4},
};

namespace {

hxCommon* Common() { return hxLib::commonService; }

// The driver strings stay valid while the context lives; copies survive a restart's reports.
std::string rendererText, vendorText, versionText, extensionsText;

// Gives an empty string instead of null, both when the entry point is not loaded and when the
// driver has no answer, so the result can be assigned to a std::string directly.
const char* GLText(GLenum name) {
    const GLubyte* text = qgl.qglGetString != nullptr ? qgl.qglGetString(name) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

template <typename T>
void Entry(T& entry, const char* name) {
    // T is deduced from the qgl member, so each pointer is cast to that member's own signature.
    // The name is plain text that the compiler cannot check against the member.
    entry = reinterpret_cast<T>(GLimp_ExtensionPointer(name));
}

}  // namespace

// Mode -1 takes the custom size cvars, and a mode in the table takes its row: 17 gives 1920 by
// 1080. For any other mode width and height are left as they were, which R_InitOpenGL relies on to
// keep the last window size.
void R_GetModeSize(int mode, int& width, int& height) {
    if (mode == -1) {
        width = r_customWidth.IntegerValue();
        height = r_customHeight.IntegerValue();
    } else if (mode >= 0 && mode < NUM_VIDEO_MODES) {
        width = r_vidModes[mode].width;
        height = r_vidModes[mode].height;
    }
}

// Builds a ramp from 8-bit input to 16-bit output. Brightness scales the input first and the
// result is cut at 255; gamma then bends it with the exponent 1/gamma. With brightness 1 and gamma
// 2, entry 64 becomes the square root of 64/255, about 0.501, and is stored as 32832. With
// brightness 2, entries from 128 up are all full white.
void R_BuildGammaTable(float brightness, float gamma, uint16_t table[256]) {
    for (int i = 0; i < 256; i++) {
        const float scaled = static_cast<float>(i) * brightness;
        // The comparisons come before the cast, so a product too large for an int never reaches
        // it, and a NaN ends as 0.
        const int j = scaled >= 255.0f ? 255 : (scaled > 0.0f ? static_cast<int>(scaled) : 0);
        if (gamma == 1.0f) {
            // 65535 / 255 is exactly 257, so the straight ramp needs no rounding: 128 gives 32896
            // and 255 gives 65535.
            table[i] = static_cast<uint16_t>(j * 257);
        } else {
            // The added 0.5 rounds to the nearest step. The limits on the next line are tested
            // before the cast because pow can return infinity, as it does for j = 0 with a
            // negative gamma.
            const double value = 65535.0 * std::pow(static_cast<double>(j) / 255.0, 1.0 / static_cast<double>(gamma)) + 0.5;
            table[i] = static_cast<uint16_t>(value < 0.0 ? 0 : value > 65535.0 ? 65535 : static_cast<int>(value));
        }
    }
}

// One ramp serves red, green and blue, so brightness and gamma do not tint the picture.
void R_SetColorMappings() {
    uint16_t table[256];
    R_BuildGammaTable(r_brightness.FloatValue(), r_gamma.FloatValue(), table);
    GLimp_SetGamma(table, table, table);
}

// Names are matched whole, so that "GL_ARB_sync" is not found inside "GL_ARB_sync_foo"; a plain
// substring search reports extensions the driver lacks. Every name is given with its "GL_".
bool R_CheckExtension(const char* name) {
    // Searches the copy held in glConfig, not the driver, so extensions_string must be set before
    // the first check.
    if (!ListHasName(glConfig.extensions_string, name)) {
        Common()->Printf("X..%s not found\n", name);
        return false;
    }
    Common()->Printf("...using %s\n", name);
    return true;
}

// Fills glConfig's feature flags and qgl's entry points, one extension at a time. Optional entry
// points are fetched only once their extension is found, so callers have to test the flag before
// they use them. Texture compression and draw_range_elements are demanded on the spot with
// FatalError, while the basic lighting features are tested together further down and raise Error.
// The window must be open and the driver strings copied before this runs.
void R_CheckPortableExtensions() {
    hxGLConfig& c = glConfig;
    // atof stops at the first character that cannot belong to the number, so a version text
    // starting with "2.1.2" gives 2.1.
    c.glVersion = static_cast<float>(std::atof(c.version_string));

    c.multitextureAvailable = R_CheckExtension("GL_ARB_multitexture");
    if (c.multitextureAvailable) {
        Entry(qgl.qglMultiTexCoord2fARB, "glMultiTexCoord2fARB");
        Entry(qgl.qglMultiTexCoord2fvARB, "glMultiTexCoord2fvARB");
        Entry(qgl.qglActiveTextureARB, "glActiveTextureARB");
        Entry(qgl.qglClientActiveTextureARB, "glClientActiveTextureARB");
        qgl.qglGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &c.maxTextureUnits);
        // The count is held to MAX_CACHED_TEXTURE_UNITS, so units the driver offers beyond that go
        // unused. With fewer than two, multitexture counts as missing, which leads to the Error
        // below even though the extension was found.
        if (c.maxTextureUnits > MAX_CACHED_TEXTURE_UNITS) c.maxTextureUnits = MAX_CACHED_TEXTURE_UNITS;
        if (c.maxTextureUnits < 2) c.multitextureAvailable = false;
        qgl.qglGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &c.maxTextureCoords);
        qgl.qglGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &c.maxTextureImageUnits);
    }
    c.textureEnvCombineAvailable = R_CheckExtension("GL_ARB_texture_env_combine");
    c.cubeMapAvailable = R_CheckExtension("GL_ARB_texture_cube_map");
    c.envDot3Available = R_CheckExtension("GL_ARB_texture_env_dot3");
    c.textureEnvAddAvailable = R_CheckExtension("GL_ARB_texture_env_add");
    c.textureNonPowerOfTwoAvailable = R_CheckExtension("GL_ARB_texture_non_power_of_two");
    // The cvar can only take the feature away. It acts after the check, so the console still
    // reports the extension as in use.
    if (r_inhibitNativePowerOfTwo.BoolValue()) c.textureNonPowerOfTwoAvailable = false;
    c.blendSquareAvailable = R_CheckExtension("GL_NV_blend_square");

    const bool compression = R_CheckExtension("GL_ARB_texture_compression");
    const bool s3tc = R_CheckExtension("GL_EXT_texture_compression_s3tc");
    // Both extensions are checked before this test so that the console names each one that is
    // missing. Past this line compression is certain, which is why the flag is set without a
    // condition.
    if (!compression || !s3tc) Common()->FatalError("Texture compression unavailable");
    c.textureCompressionAvailable = true;
    Entry(qgl.qglCompressedTexImage2DARB, "glCompressedTexImage2DARB");
    Entry(qgl.qglGetCompressedTexImageARB, "glGetCompressedTexImageARB");

    c.anisotropicAvailable = R_CheckExtension("GL_EXT_texture_filter_anisotropic");
    if (c.anisotropicAvailable) {
        qgl.qglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &c.maxTextureAnisotropy);
        Common()->Printf("   maxTextureAnisotropy: %f\n", c.maxTextureAnisotropy);
    } else {
        // 1 is the ratio of ordinary filtering, so the maximum is a usable number even where the
        // extension is absent.
        c.maxTextureAnisotropy = 1.0f;
    }

    // The LOD bias became part of OpenGL itself in 1.4, so the version alone is enough there;
    // older drivers need the extension. A version of exactly 1.4 passes, since both sides round to
    // the same float.
    if (c.glVersion >= 1.4f) {
        Common()->Printf("...using %s\n", "GL_1.4_texture_lod_bias");
        c.textureLODBiasAvailable = true;
    } else if (R_CheckExtension("GL_EXT_texture_lod")) {
        Common()->Printf("...using %s\n", "GL_1.4_texture_lod_bias");
        c.textureLODBiasAvailable = true;
    } else {
        Common()->Printf("X..%s not found\n", "GL_1.4_texture_lod_bias");
        c.textureLODBiasAvailable = false;
    }

    c.sharedTexturePaletteAvailable = R_CheckExtension("GL_EXT_shared_texture_palette");
    if (c.sharedTexturePaletteAvailable) Entry(qgl.qglColorTableEXT, "glColorTableEXT");

    c.drawRangeElementsAvailable = R_CheckExtension("GL_EXT_draw_range_elements");
    if (!c.drawRangeElementsAvailable) {
        Common()->FatalError("Required GL_EXT_draw_range_elements extension is not supported by this driver");
    }
    Entry(qgl.qglDrawRangeElementsEXT, "glDrawRangeElementsEXT");

    c.blendMinMaxAvailable = R_CheckExtension("GL_EXT_blend_minmax");
    if (c.blendMinMaxAvailable) Entry(qgl.qglBlendEquationEXT, "glBlendEquationEXT");
    c.floatBufferAvailable = R_CheckExtension("GL_NV_float_buffer");
    c.texture3DAvailable = R_CheckExtension("GL_EXT_texture3D");
    if (c.texture3DAvailable) Entry(qgl.qglTexImage3D, "glTexImage3D");

    // Wrapping keeps a count right when it dips below zero: in 8 bits, 0 counted down gives 255
    // and counted up again gives 0. The clamping pair stays at 0 on the way down and ends at 1.
    if (R_CheckExtension("GL_EXT_stencil_wrap")) {
        tr_stencilIncr = GL_INCR_WRAP_EXT;
        tr_stencilDecr = GL_DECR_WRAP_EXT;
    } else {
        // Written again, not left to the initial values, because these globals outlive a context:
        // a restart may follow one that had the wrapping operations.
        tr_stencilIncr = GL_INCR;
        tr_stencilDecr = GL_DECR;
    }

    c.registerCombinersAvailable = R_CheckExtension("GL_NV_register_combiners");
    if (c.registerCombinersAvailable) {
        Entry(qgl.qglCombinerParameterfvNV, "glCombinerParameterfvNV");
        Entry(qgl.qglCombinerParameterivNV, "glCombinerParameterivNV");
        Entry(qgl.qglCombinerParameterfNV, "glCombinerParameterfNV");
        Entry(qgl.qglCombinerParameteriNV, "glCombinerParameteriNV");
        Entry(qgl.qglCombinerInputNV, "glCombinerInputNV");
        Entry(qgl.qglCombinerOutputNV, "glCombinerOutputNV");
        Entry(qgl.qglFinalCombinerInputNV, "glFinalCombinerInputNV");
    }

    const bool nvVertex = R_CheckExtension("GL_NV_vertex_program");
    const bool nvFragment = R_CheckExtension("GL_NV_fragment_program");
    // One flag covers both extensions, so a driver with only one of them gets no NV program entry
    // points at all.
    c.nvProgramsAvailable = nvVertex && nvFragment;
    if (c.nvProgramsAvailable) {
        Entry(qgl.qglBindProgramNV, "glBindProgramNV");
        Entry(qgl.qglLoadProgramNV, "glLoadProgramNV");
        Entry(qgl.qglProgramParameter4fvNV, "glProgramParameter4fvNV");
    }

    // Two extensions offer two-sided stencil through different calls. Each has its own flag, and
    // R_PrintGfxInfo takes either as enough.
    c.twoSidedStencilAvailable = R_CheckExtension("GL_EXT_stencil_two_side");
    if (c.twoSidedStencilAvailable) Entry(qgl.qglActiveStencilFaceEXT, "glActiveStencilFaceEXT");
    c.atiTwoSidedStencilAvailable = R_CheckExtension("GL_ATI_separate_stencil");
    if (c.atiTwoSidedStencilAvailable) {
        Entry(qgl.qglStencilFuncSeparateATI, "glStencilFuncSeparateATI");
        Entry(qgl.qglStencilOpSeparateATI, "glStencilOpSeparateATI");
    }

    c.atiFragmentShaderAvailable = R_CheckExtension("GL_ATI_fragment_shader");
    if (!c.atiFragmentShaderAvailable) c.atiFragmentShaderAvailable = R_CheckExtension("GL_ATI_text_fragment_shader");
    if (c.atiFragmentShaderAvailable) {
        Entry(qgl.qglGenFragmentShadersATI, "glGenFragmentShadersATI");
        Entry(qgl.qglBindFragmentShaderATI, "glBindFragmentShaderATI");
        Entry(qgl.qglDeleteFragmentShaderATI, "glDeleteFragmentShaderATI");
        Entry(qgl.qglBeginFragmentShaderATI, "glBeginFragmentShaderATI");
        Entry(qgl.qglEndFragmentShaderATI, "glEndFragmentShaderATI");
        Entry(qgl.qglPassTexCoordATI, "glPassTexCoordATI");
        Entry(qgl.qglSampleMapATI, "glSampleMapATI");
        Entry(qgl.qglColorFragmentOp1ATI, "glColorFragmentOp1ATI");
        Entry(qgl.qglColorFragmentOp2ATI, "glColorFragmentOp2ATI");
        Entry(qgl.qglColorFragmentOp3ATI, "glColorFragmentOp3ATI");
        Entry(qgl.qglAlphaFragmentOp1ATI, "glAlphaFragmentOp1ATI");
        Entry(qgl.qglAlphaFragmentOp2ATI, "glAlphaFragmentOp2ATI");
        Entry(qgl.qglAlphaFragmentOp3ATI, "glAlphaFragmentOp3ATI");
        Entry(qgl.qglSetFragmentShaderConstantATI, "glSetFragmentShaderConstantATI");
    }

    // An optional feature at this point: without it none of these entries is fetched, and
    // R_PrintGfxInfo reports the vertex cache as SLOW.
    c.ARBVertexBufferObjectAvailable = R_CheckExtension("GL_ARB_vertex_buffer_object");
    if (c.ARBVertexBufferObjectAvailable) {
        Entry(qgl.qglBindBufferARB, "glBindBufferARB");
        Entry(qgl.qglDeleteBuffersARB, "glDeleteBuffersARB");
        Entry(qgl.qglGenBuffersARB, "glGenBuffersARB");
        Entry(qgl.qglIsBufferARB, "glIsBufferARB");
        Entry(qgl.qglBufferDataARB, "glBufferDataARB");
        Entry(qgl.qglBufferSubDataARB, "glBufferSubDataARB");
        Entry(qgl.qglGetBufferSubDataARB, "glGetBufferSubDataARB");
        Entry(qgl.qglMapBufferARB, "glMapBufferARB");
        Entry(qgl.qglUnmapBufferARB, "glUnmapBufferARB");
        Entry(qgl.qglGetBufferParameterivARB, "glGetBufferParameterivARB");
        Entry(qgl.qglGetBufferPointervARB, "glGetBufferPointervARB");
    }

    c.ARBVertexProgramAvailable = R_CheckExtension("GL_ARB_vertex_program");
    if (c.ARBVertexProgramAvailable) {
        Entry(qgl.qglVertexAttribPointerARB, "glVertexAttribPointerARB");
        Entry(qgl.qglEnableVertexAttribArrayARB, "glEnableVertexAttribArrayARB");
        Entry(qgl.qglDisableVertexAttribArrayARB, "glDisableVertexAttribArrayARB");
        Entry(qgl.qglProgramStringARB, "glProgramStringARB");
        Entry(qgl.qglBindProgramARB, "glBindProgramARB");
        Entry(qgl.qglGenProgramsARB, "glGenProgramsARB");
        Entry(qgl.qglProgramEnvParameter4fvARB, "glProgramEnvParameter4fvARB");
        Entry(qgl.qglProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
    }

    // Cleared first because r_inhibitFragmentProgram skips the check altogether; a flag from an
    // earlier start would otherwise survive the cvar being set.
    c.ARBFragmentProgramAvailable = false;
    if (!r_inhibitFragmentProgram.BoolValue()) {
        c.ARBFragmentProgramAvailable = R_CheckExtension("GL_ARB_fragment_program");
        if (c.ARBFragmentProgramAvailable) {
            // The vertex and fragment program extensions share these four entry points. Fetching
            // them again keeps this block independent of the one above.
            Entry(qgl.qglProgramStringARB, "glProgramStringARB");
            Entry(qgl.qglBindProgramARB, "glBindProgramARB");
            Entry(qgl.qglProgramEnvParameter4fvARB, "glProgramEnvParameter4fvARB");
            Entry(qgl.qglProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
        }
    }

    c.GLSLAvailable = false;
    // Without a cvar service the program counts as not dedicated, so GLSL is still looked for.
    const bool dedicated = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("net_serverDedicated");
    if (!r_inhibitFragmentProgram.BoolValue() && !dedicated) {
        const bool objects = R_CheckExtension("GL_ARB_shader_objects");
        const bool fragment = R_CheckExtension("GL_ARB_fragment_shader");
        const bool vertex = R_CheckExtension("GL_ARB_vertex_shader");
        const bool language = R_CheckExtension("GL_ARB_shading_language_100");
        // The four results are gathered before they are combined. Chaining the calls themselves
        // with && would stop at the first missing name and leave the others out of the console
        // report.
        c.GLSLAvailable = objects && fragment && vertex && language;
        if (c.GLSLAvailable) {
            Entry(qgl.qglCreateShaderObjectARB, "glCreateShaderObjectARB");
            Entry(qgl.qglDeleteObjectARB, "glDeleteObjectARB");
            Entry(qgl.qglShaderSourceARB, "glShaderSourceARB");
            Entry(qgl.qglCompileShaderARB, "glCompileShaderARB");
            Entry(qgl.qglGetObjectParameterivARB, "glGetObjectParameterivARB");
            Entry(qgl.qglCreateProgramObjectARB, "glCreateProgramObjectARB");
            Entry(qgl.qglAttachObjectARB, "glAttachObjectARB");
            Entry(qgl.qglDetachObjectARB, "glDetachObjectARB");
            Entry(qgl.qglLinkProgramARB, "glLinkProgramARB");
            Entry(qgl.qglUseProgramObjectARB, "glUseProgramObjectARB");
            Entry(qgl.qglGetUniformLocationARB, "glGetUniformLocationARB");
            Entry(qgl.qglUniform1fARB, "glUniform1fARB");
            Entry(qgl.qglUniform1iARB, "glUniform1iARB");
            Entry(qgl.qglUniform1fvARB, "glUniform1fvARB");
            Entry(qgl.qglUniform2fvARB, "glUniform2fvARB");
            Entry(qgl.qglUniform3fvARB, "glUniform3fvARB");
            Entry(qgl.qglUniform4fvARB, "glUniform4fvARB");
            Entry(qgl.qglGetInfoLogARB, "glGetInfoLogARB");
        }
    }

    // The test waits until here so that the console already shows which of these features was not
    // found. Fragment programs are not in the list: a driver without them can still use another
    // path.
    if (!c.multitextureAvailable || !c.textureEnvCombineAvailable || !c.cubeMapAvailable || !c.envDot3Available ||
        !c.ARBVertexProgramAvailable) {
        Common()->Error("%s", Common()->GetLocalizedString("#str_106780"));
    }

    c.depthBoundsTestAvailable = R_CheckExtension("GL_EXT_depth_bounds_test");
    if (c.depthBoundsTestAvailable) Entry(qgl.qglDepthBoundsEXT, "glDepthBoundsEXT");

    // Off-screen render targets are framebuffer objects here; their entries stay null without.
    if (R_CheckExtension("GL_EXT_framebuffer_object")) {
        // No glConfig flag records this extension, so the entry points themselves are the only
        // sign here that it was found.
        Entry(qgl.qglGenFramebuffersEXT, "glGenFramebuffersEXT");
        Entry(qgl.qglDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
        Entry(qgl.qglBindFramebufferEXT, "glBindFramebufferEXT");
        Entry(qgl.qglFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
        Entry(qgl.qglCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
        Entry(qgl.qglGenRenderbuffersEXT, "glGenRenderbuffersEXT");
        Entry(qgl.qglDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
        Entry(qgl.qglBindRenderbufferEXT, "glBindRenderbufferEXT");
        Entry(qgl.qglRenderbufferStorageEXT, "glRenderbufferStorageEXT");
        Entry(qgl.qglFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    }
}

namespace {

// Each draw path's start-up decides its enable, in the order NV10, NV20, R200, ARB2.
void InitDrawPathEnables() {
    // Both preferences are cleared before the paths start, so that neither can linger from an
    // earlier context. SetbackEndRenderer reads them when it makes its choice.
    hxGLConfig& c = glConfig;
    c.preferNV20OverARB2 = false;
    c.prefersSimpleLighting = false;
    R_NV10_Init();
    R_NV20_Init();
    R200_Init();
    R_ARB2_Init();
    R_LoadAllShaderPrograms();
}

}  // namespace

// Takes the renderer from no window to a chosen draw path. The order is fixed by what each step
// reads: the extension checks need the copied strings, and the path choice needs the allow flags.
// A second call while isInitialized is set is fatal, so R_VidRestart clears that flag before it
// comes here.
void R_InitOpenGL() {
    Common()->Printf("--------------- R_InitOpenGL ----------------\n");
    if (glConfig.isInitialized) Common()->FatalError("R_InitOpenGL called while active");

    // The first try uses the settings as they stand, the second the safe ones written at the end
    // of the loop body. A second failure is fatal, so code after the loop can count on a window.
    for (int attempt = 0; attempt < 2; attempt++) {
        R_GetModeSize(r_mode.IntegerValue(), glConfig.vidWidth, glConfig.vidHeight);
        // A mode outside the table keeps the last size; at the first start there is none, and a
        // window of no size would show nothing: such a start opens at mode 3's size.
        if (glConfig.vidWidth <= 0 || glConfig.vidHeight <= 0) {
            Common()->Warning("r_mode %d gives no window size; using mode 3", r_mode.IntegerValue());
            r_mode.SetInteger(3);
            R_GetModeSize(3, glConfig.vidWidth, glConfig.vidHeight);
        }
        hxGLimpParms parms;
        parms.width = glConfig.vidWidth;
        parms.height = glConfig.vidHeight;
        parms.fullScreen = r_fullscreen.BoolValue();
        parms.displayHz = r_displayRefresh.IntegerValue();
        parms.multiSamples = r_multiSamples.IntegerValue();
        parms.stereo = false;
        if (GLimp_Init(parms)) break;
        if (attempt == 1) Common()->FatalError("Unable to initialize OpenGL");
        // The safe settings take a window: a display that refused a full-screen mode most often
        // refuses every full-screen mode (a headless one always does).
        r_mode.SetInteger(3);
        // These lines change the cvars themselves, so the second try picks them up at the top of
        // the loop and they remain in force after it succeeds.
        r_fullscreen.SetInteger(0);
        r_displayRefresh.SetInteger(0);
        r_multiSamples.SetInteger(0);
        r_aspectRatio.SetInteger(0);
        // Leaves a mark that the requested settings did not work and the safe ones took their
        // place.
        r_videoSettingsFailed.SetInteger(1);
    }

    rendererText = GLText(GL_RENDERER);
    vendorText = GLText(GL_VENDOR);
    versionText = GLText(GL_VERSION);
    extensionsText = GLText(GL_EXTENSIONS);
    // glConfig only points into the strings above. Assigning a std::string may move its text, so
    // the pointers have to be taken again after each start.
    glConfig.renderer_string = rendererText.c_str();
    glConfig.vendor_string = vendorText.c_str();
    glConfig.version_string = versionText.c_str();
    glConfig.extensions_string = extensionsText.c_str();
    std::string card = rendererText + "/" + vendorText + "/" + versionText;
    // Backslashes become slashes before the text goes into the cvar, so a renderer named "A\B" is
    // stored as "A/B".
    for (char& ch : card) {
        if (ch == '\\') ch = '/';
    }
    r_videoCard.SetString(card.c_str());

    qgl.qglGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
    // If the driver gives no usable answer, 256 stands in, so that the texture size limit is never
    // zero.
    if (glConfig.maxTextureSize <= 0) glConfig.maxTextureSize = 256;
    glConfig.isInitialized = true;

    R_CheckPortableExtensions();
    InitDrawPathEnables();
    RB_InstallImageUploads(true);
    R_ReloadARBPrograms();
    // Without it the front end gives no surface a vertex buffer, and the draw paths light none.
    vertexCache.Start();
    // Made when a stop released them; a video restart keeps the records the frame is using.
    if (!R_FrameDataExists()) R_InitFrameData();

    // Forces the choice below. r_renderer may be unmodified since the last start, and
    // SetbackEndRenderer would then return at once and keep a path the new driver might not allow.
    tr.rendererChoicePending = true;
    tr.SetbackEndRenderer();
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("image_useNormalCompression") != 0 &&
        !hxLib::cvarService->GetCVarBool("com_makingBuild")) {
        // The ARB path's dot3 reads x from red as the NV paths do; the others read it from alpha.
        const bool xInRed = tr.backEndRenderer == 0 || tr.backEndRenderer == 1 || tr.backEndRenderer == 2;
        // Reached only when the cvar is not 0, so compression that was turned off stays off. Paths
        // 0, 1 and 2 store 1; paths 3 and 4 store 2. The path must be chosen before this.
        hxLib::cvarService->SetCVarInteger("image_useNormalCompression", xInRed ? 1 : 2, 0);
    }
    R_SetColorMappings();
    // The warning about Windows' OpenGL-over-Direct3D driver has no counterpart on Linux, where
    // that driver does not exist.
}

// Turns r_renderer into a draw path number. It returns at once unless the cvar has changed or a
// start asked for a new choice, so repeated calls cost little. A name that is unknown, or whose
// path is not allowed, falls through to the automatic choice.
void hxRenderSystemLocal::SetbackEndRenderer() {
    if (!r_renderer.IsModified() && !rendererChoicePending) return;
    rendererChoicePending = false;
    // Kept for the comparison at the end, because the flag is reset below before the new path sets
    // it.
    const bool oldVertexPrograms = backEndRendererHasVertexPrograms;
    const char* name = r_renderer.StringValue();
    const hxGLConfig& c = glConfig;
    int path = -1;
    // "arb" is the one name that needs no allow flag; it is also what the automatic choice ends
    // with. Upper and lower case are treated alike.
    if (hxStr::CompareNoCase(name, "arb") == 0) path = 0;
    else if (hxStr::CompareNoCase(name, "arb2") == 0 && c.allowARB2Path) path = 4;
    else if (hxStr::CompareNoCase(name, "nv10") == 0 && c.allowNV10Path) path = 1;
    else if (hxStr::CompareNoCase(name, "nv20") == 0 && c.allowNV20Path) path = 2;
    else if (hxStr::CompareNoCase(name, "r200") == 0 && c.allowR200Path) path = 3;
    if (path < 0) {
        // The automatic order is ARB2, R200, NV20, NV10, ARB. With ARB2 and NV20 both allowed the
        // result is 4; if preferNV20OverARB2 is set, ARB2 is passed over and the result is 2,
        // unless R200 is allowed and takes 3 first.
        if (c.allowARB2Path && !c.preferNV20OverARB2) path = 4;
        else if (c.allowR200Path) path = 3;
        else if (c.allowNV20Path) path = 2;
        else if (c.allowNV10Path) path = 1;
        else path = 0;
    }
    backEndRenderer = path;
    // Off by default; only paths 2, 3 and 4 turn it on below.
    backEndRendererHasVertexPrograms = false;
    backEndRendererMaxLight = 999.0f;
    switch (path) {
        case 0:
            Common()->Printf("using ARB renderSystem\n");
            // r_actualRenderer holds the path in use, while r_renderer keeps the name that was
            // asked for; the two differ after an automatic choice.
            r_actualRenderer.SetString("ARB");
            break;
        case 1:
            Common()->Printf("using NV10 renderSystem\n");
            r_actualRenderer.SetString("NV10");
            break;
        case 2:
            Common()->Printf("using NV20 renderSystem\n");
            backEndRendererHasVertexPrograms = true;
            r_actualRenderer.SetString("NV20");
            break;
        case 3:
            Common()->Printf("using R200 renderSystem\n");
            backEndRendererHasVertexPrograms = true;
            r_actualRenderer.SetString("R200");
            break;
        case 4:
            Common()->Printf("using ARB2 renderSystem\n");
            backEndRendererHasVertexPrograms = true;
            backEndRendererMaxLight = 999.0f;
            r_actualRenderer.SetString("ARB2");
            // Choosing ARB2 replaces whatever r_lightDetailLevel held with 0, unless simple
            // lighting is preferred.
            if (!c.prefersSimpleLighting) r_lightDetailLevel.SetInteger(0);
            break;
        default: Common()->FatalError("SetbackEndRenderer: bad back end");
    }
    // Interactions and cached vertexes made for the other kind of path are made again.
    if (backEndRendererHasVertexPrograms != oldVertexPrograms) {
        if (vertexCache.IsRunning()) vertexCache.ReleaseAllStatic();
        // dynamic_cast turns a null primaryWorld into null, so a start before any world exists
        // passes through here without work.
        if (auto* world = dynamic_cast<hxRenderWorldLocal*>(primaryWorld); world != nullptr) world->FreeAllInteractions();
    }
    // Marks the change as handled. Without this the early return at the top would not be taken,
    // and the whole choice would run again on the next call.
    r_renderer.ClearModified();
}

// Reads pending errors until none is left, but at most ten in a call, so a driver that keeps
// reporting one cannot hang the program. Errors are taken off the driver even when
// r_ignoreGLErrors keeps them from the console.
void GL_CheckErrors() {
    if (qgl.qglGetError == nullptr) return;
    for (int i = 0; i < 10; i++) {
        const GLenum error = qgl.qglGetError();
        if (error == GL_NO_ERROR) return;
        char text[64];
        switch (error) {
            case GL_INVALID_ENUM: std::strcpy(text, "GL_INVALID_ENUM"); break;
            case GL_INVALID_VALUE: std::strcpy(text, "GL_INVALID_VALUE"); break;
            case GL_INVALID_OPERATION: std::strcpy(text, "GL_INVALID_OPERATION"); break;
            case GL_STACK_OVERFLOW: std::strcpy(text, "GL_STACK_OVERFLOW"); break;
            case GL_STACK_UNDERFLOW: std::strcpy(text, "GL_STACK_UNDERFLOW"); break;
            case GL_OUT_OF_MEMORY: std::strcpy(text, "GL_OUT_OF_MEMORY"); break;
            // A code without a name here is printed in decimal: 0x0506, the invalid framebuffer
            // operation, comes out as 1286.
            default: std::snprintf(text, sizeof(text), "%i", static_cast<int>(error)); break;
        }
        if (!r_ignoreGLErrors.BoolValue()) Common()->Printf("GL_CheckErrors: %s\n", text);
    }
}

// The full form releases what is tied to the context, closes the window and runs R_InitOpenGL
// again. The partial form keeps the context and only hands new parameters to GLimp_SetScreenParms.
// Both drop derived world data and static cached vertexes first and regenerate the world at the
// end. A true windowed asks for a window this time without giving up the r_fullscreen setting.
// Before the first start the call does nothing.
void R_VidRestart(bool partial, bool windowed) {
    if (!glConfig.isInitialized) return;
    // The value returned here goes back through R_SetSavedSMPState in the last line, so a new
    // early return in between would have to restore it too.
    const int smp = R_SuspendSMP();
    // The releases below make GL calls, which work only on the thread where the context is
    // current. If the back end holds the context, it is taken over here and the flag is cleared to
    // match.
    if (backEndOwnsContext.load()) {
        GLimp_ActivateContext();
        backEndOwnsContext.store(false);
    }
    // R_InitOpenGL treats a set flag as a fatal error, so it must be cleared before the full form
    // gets there. The partial form sets it again itself.
    glConfig.isInitialized = false;
    // The editor tools hold GL objects of the context about to change.
    if (Common() != nullptr) Common()->UnloadToolsModule();
    if (renderModelManager != nullptr) renderModelManager->ReleaseAllVertexCaches();
    R_ReleaseDerivedWorldData();
    tr.SwapFrameData();
    tr.SwapFrameData();
    if (vertexCache.IsRunning()) vertexCache.ReleaseAllStatic();
    if (!partial) {
        // Sound output and input are tied to the window being replaced.
        if (soundSystem != nullptr) soundSystem->StopHardware();
        if (hxLib::systemService != nullptr) hxLib::systemService->ShutdownInput();
        if (imageManager != nullptr) imageManager->ReleaseAllImages();
        // Programs and effect targets belong to the context about to go; the new one makes its own.
        R_FreePostProcessEffects();
        R_FreeAllShaderPrograms();
        // Holds GLSL as unavailable until the extension checks have looked at the new driver.
        glConfig.GLSLAvailable = false;
        // Has to come before GLimp_Shutdown, while the context that owns the buffers still exists.
        // R_InitOpenGL starts the cache again.
        vertexCache.Stop();
        GLimp_Shutdown();
        // R_InitOpenGL takes the full-screen choice from the cvar and has no argument for it, so
        // the cvar is changed for the length of the call and its old value is put back afterwards.
        const bool fullscreen = r_fullscreen.BoolValue();
        if (windowed) r_fullscreen.SetInteger(0);
        R_InitOpenGL();
        // The first start of input and sound output follows the client's first window
        // (Com_StartGraphicsIfClient, IN_PumpEvents); a restart brings them back with the new one.
        if (hxLib::systemService != nullptr) hxLib::systemService->StartInput();
        if (soundSystem != nullptr) soundSystem->StartHardware();
        r_fullscreen.SetInteger(fullscreen ? 1 : 0);
        // The textures went with the old context, so images are loaded again once the new one is
        // up.
        if (imageManager != nullptr) imageManager->ReloadAllImages();
    } else {
        hxGLimpParms parms;
        // The size is the one already in glConfig and r_mode is not read here, so a new mode takes
        // effect only through the full form.
        parms.width = glConfig.vidWidth;
        parms.height = glConfig.vidHeight;
        // The window request travels in the parameters here, so r_fullscreen need not be touched.
        parms.fullScreen = windowed ? false : r_fullscreen.BoolValue();
        parms.displayHz = r_displayRefresh.IntegerValue();
        parms.multiSamples = r_multiSamples.IntegerValue();
        GLimp_SetScreenParms(parms);
        // R_InitOpenGL does not run in this branch, so the flag cleared above is set by hand;
        // otherwise the next R_VidRestart would return at once.
        glConfig.isInitialized = true;
    }
    // View entities and visited areas marked before the restart no longer count as in a view.
    tr_viewCount++;
    tr.currentView = nullptr;
    R_RegenerateWorld(hxCmdArgs());
    if (qgl.qglGetError != nullptr) {
        // Takes a single pending error and prints it in hexadecimal, such as 0x502 for
        // GL_INVALID_OPERATION.
        if (const GLenum error = qgl.qglGetError(); error != GL_NO_ERROR) Common()->Printf("glGetError() = 0x%x\n", error);
    }
    if (soundSystem != nullptr) soundSystem->SetMute(false);
    R_SetSavedSMPState(smp);
}

namespace {

// An extension list can outrun one print (Mesa's passes 4,000 characters): it goes out in pieces
// that end after a whole name, so the line reaches the console and the log uncut.
void PrintNameList(const char* label, const char* names) {
    constexpr size_t PIECE = 1000;
    Common()->Printf("%s", label);
    // A null list is treated as an empty one: the label and the line end are still printed.
    const char* rest = names != nullptr ? names : "";
    while (*rest != '\0') {
        // strnlen looks at no more than one piece, so a long list is not measured to its end each
        // time round. A zero byte at rest[length] means this is the last piece and needs no cut.
        size_t length = strnlen(rest, PIECE);
        if (rest[length] != '\0') {
            size_t cut = length;
            while (cut > 0 && rest[cut - 1] != ' ') cut--;
            // With the last space at index 994, cut stops at 995: the space goes out with this
            // piece and the next one starts on a name. If 1000 characters hold no space, cut
            // reaches 0 and the full length is kept, since a piece of length 0 would loop for
            // ever.
            if (cut > 0) length = cut;
        }
        Common()->Printf("%.*s", static_cast<int>(length), rest);
        rest += length;
    }
    Common()->Printf("\n");
}

}  // namespace

// Reports what the last start recorded in glConfig together with the present cvar values. It makes
// no GL calls, so it does not need the context on the calling thread.
void R_PrintGfxInfo() {
    const hxGLConfig& c = glConfig;
    Common()->Printf("\nGL_VENDOR: %s\n", c.vendor_string);
    Common()->Printf("GL_RENDERER: %s\n", c.renderer_string);
    Common()->Printf("GL_VERSION: %s\n", c.version_string);
    PrintNameList("GL_EXTENSIONS: ", c.extensions_string);
    PrintNameList("WGL_EXTENSIONS: ", c.wgl_extensions_string);
    Common()->Printf("GL_MAX_TEXTURE_SIZE: %d\n", c.maxTextureSize);
    Common()->Printf("GL_MAX_TEXTURE_UNITS_ARB: %d\n", c.maxTextureUnits);
    Common()->Printf("GL_MAX_TEXTURE_COORDS_ARB: %d\n", c.maxTextureCoords);
    Common()->Printf("GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %d\n", c.maxTextureImageUnits);
    Common()->Printf("\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits) alpha(%d-bits)\n", c.colorBits,
                     c.depthBits, c.stencilBits, c.alphaBits);
    // The mode number is the cvar's present value while the size is the recorded one, so the two
    // can disagree when r_mode was changed without a restart.
    Common()->Printf("MODE: %d, %d x %d %s hz:", r_mode.IntegerValue(), c.vidWidth, c.vidHeight,
                     c.isFullscreen ? "fullscreen" : "windowed");
    // A frequency of 0 stands for an unknown rate and is shown as N/A.
    if (c.displayFrequency != 0) Common()->Printf("%d\n", c.displayFrequency);
    else Common()->Printf("N/A\n");
    hxSys* sys = hxSysInstance();
    Common()->Printf("CPU: %s\n", sys != nullptr ? sys->ProcessorDescription() : "");

    const int active = tr.backEndRenderer;
    const char* marks[5];
    // backEndRenderer holds one path number, so at most one of the five marks is filled.
    for (int i = 0; i < 5; i++) marks[i] = active == i ? " (ACTIVE)" : "";
    // ARB has no allow flag and is reported as enabled whatever the driver offers.
    Common()->Printf("ARB path ENABLED%s\n", marks[0]);
    if (c.allowNV10Path) Common()->Printf("NV10 path ENABLED%s\n", marks[1]);
    else Common()->Printf("NV10 path disabled\n");
    if (c.allowNV20Path) Common()->Printf("NV20 path ENABLED%s\n", marks[2]);
    else Common()->Printf("NV20 path disabled\n");
    if (c.allowR200Path) Common()->Printf("R200 path ENABLED%s\n", marks[3]);
    else Common()->Printf("R200 path disabled\n");
    if (c.allowARB2Path) Common()->Printf("ARB2 path ENABLED%s\n", marks[4]);
    else Common()->Printf("ARB2 path disabled\n");
    Common()->Printf("-------\n");

    // Three cases are told apart: available and wanted, available but switched off by r_useSMP,
    // and not available, where the cvar makes no difference.
    if (smpAvailable && r_useSMP.BoolValue()) Common()->Printf("Using dual processor acceleration\n");
    else if (smpAvailable) Common()->Printf("Dual processor acceleration disabled\n");
    else Common()->Printf("Single processor mode\n");
    if (r_finish.BoolValue()) Common()->Printf("Forcing glFinish\n");
    else Common()->Printf("glFinish not forced\n");
    if (r_swapInterval.IntegerValue() != 0) Common()->Printf("Forcing swapInterval %i\n", r_swapInterval.IntegerValue());
    else Common()->Printf("swapInterval not forced\n");
    // Either extension counts, since both let one pass treat front and back faces differently.
    const bool twoSided = c.twoSidedStencilAvailable || c.atiTwoSidedStencilAvailable;
    if (twoSided && r_useTwoSidedStencil.BoolValue()) Common()->Printf("Using two sided stencil\n");
    else if (twoSided) Common()->Printf("Two sided stencil available but disabled\n");
    else Common()->Printf("Two sided stencil not available\n");
    Common()->Printf("Vertex cache is %s\n", c.ARBVertexBufferObjectAvailable ? "fast" : "SLOW");
}

// The mode number is part of each description, so the rows are printed as they stand, in table
// order.
void R_ListModes() {
    for (const hxVidMode& mode : r_vidModes) Common()->Printf("%s\n", mode.description);
}
