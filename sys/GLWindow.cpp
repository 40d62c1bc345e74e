// The OpenGL window through SDL2: a compatibility context with 8-bit RGBA, 24-bit depth, 8-bit
// stencil and double buffering; display modes, gamma and swap interval through SDL; and the
// render thread's hand-over on condition variables.
#include "sys/GLWindow.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/backend/GLConfig.h"
#include "sys/FrameThrottle.h"
#include "sys/QGL.h"
#include "sys/Sys.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// Brings one SDL window and its GL context up and down, and passes work between a front-end thread
// and an optional render thread. GLimp_Init runs in a fixed order: video, desktop mode, GL
// library, mode check, window with context, then what needs a current context. Any failure after
// video has started goes to GLimp_Shutdown, which tests each piece of glw and so can undo a
// half-finished start. The render thread loops through GLimp_BackEndSleep and GLimp_BackEndDone,
// while the front end calls GLimp_WakeBackEnd and GLimp_FrontEndSleep; these four meet in rt. A
// context is current on one thread at a time, so GLimp_DeactivateContext on one thread must
// precede GLimp_ActivateContext on another.
hxCVar r_strictResolutionMatch("r_strictResolutionMatch", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE,
                               "use a more strict resolution match to help with widescreen issues");
hxCVar r_ignoreHWGamma("r_ignoreHWGamma", "0", 0x21011, "override hardware gamma capabilities");
// Read in GLimp_SwapBuffers, not at the moment it changes, so a new value takes effect with the
// next swap.
hxCVar r_swapInterval("r_swapInterval", "0", 0x21012, "changes wglSwapIntarval");
// Both positions are wishes: they pass through GLimp_ClampWindowPosition before use, and a
// full-screen window ignores them.
hxCVar win_xpos("win_xpos", "3", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE, "horizontal position of window");
hxCVar win_ypos("win_ypos", "22", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE, "vertical position of window");
extern hxCVar r_glDriver;

namespace {

// What GLimp_Init has acquired so far. Null pointers and false flags mean "not held", and
// GLimp_Shutdown relies on that to release just what exists.
struct hxGLWindowState {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Stays 0 until a desktop mode has been read, and GLimp_Init then refuses windowed mode
    // because 0 is below 32.
    int desktopBitsPerPixel = 0;
    int desktopWidth = 0;
    int desktopHeight = 0;
    bool fullScreen = false;
    // Set only when the ramp was really read, so that GLimp_Shutdown never writes back the zeroed
    // savedGamma table.
    bool gammaSaved = false;
    uint16_t savedGamma[3][256] = {};
    hxStr windowExtensions;
};
hxGLWindowState glw;
// Forces the interval to be applied to a new context even when r_swapInterval itself has not
// changed, since the setting belongs to the context.
bool swapIntervalPending = false;
hxFrameThrottle frameThrottle;

hxCommon* Common() { return hxLib::commonService; }

// SDL counts a 32-bit X8R8G8B8 mode as 24 bits per pixel; its storage is what the check is about.
int ModeBits(Uint32 format) { return SDL_BYTESPERPIXEL(format) * 8; }

// Needs a current context, because both the EGL and the GLX query start from the calling thread's
// current display. EGL is asked first; without a current EGL display the GLX functions are tried,
// and if neither answers the text stays empty.
void ReadWindowSystemExtensions() {
    glw.windowExtensions = "";
    using EglDisplayFn = void* (*)();
    using EglQueryFn = const char* (*)(void*, int);
    constexpr int EGL_EXTENSIONS_NAME = 0x3055;
    auto currentDisplay = reinterpret_cast<EglDisplayFn>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
    auto query = reinterpret_cast<EglQueryFn>(SDL_GL_GetProcAddress("eglQueryString"));
    if (currentDisplay != nullptr && query != nullptr) {
        if (void* display = currentDisplay(); display != nullptr) {
            if (const char* text = query(display, EGL_EXTENSIONS_NAME); text != nullptr) glw.windowExtensions = text;
            // A current EGL display settles which system is in use, so GLX is not asked even if
            // EGL gave no text.
            return;
        }
    }
    using GlxDisplayFn = void* (*)();
    using GlxQueryFn = const char* (*)(void*, int);
    auto glxDisplay = reinterpret_cast<GlxDisplayFn>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    auto glxQuery = reinterpret_cast<GlxQueryFn>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    if (glxDisplay != nullptr && glxQuery != nullptr) {
        if (void* display = glxDisplay(); display != nullptr) {
            if (const char* text = glxQuery(display, 0); text != nullptr) glw.windowExtensions = text;
        }
    }
}

// A 32-bit mode a full-screen window of that size may take: exactly the size with
// r_strictResolutionMatch, else at least as wide and as high.
bool ModeFits(const SDL_DisplayMode& mode, const hxGLimpParms& parms) {
    // Works on storage size: an X8R8G8B8 mode takes 4 bytes, giving 32, and passes, while a 16-bit
    // 565 mode takes 2 bytes and is rejected.
    if (ModeBits(mode.format) != 32) return false;
    return r_strictResolutionMatch.BoolValue() ? mode.w == parms.width && mode.h == parms.height
                                               : mode.w >= parms.width && mode.h >= parms.height;
}

// Whether a full-screen window of that size can be had, by the strict or the loose size rule;
// a rate no fitting mode has is dropped.
bool SetFullScreen(hxGLimpParms& parms) {
    // SDL reports an error as a negative count, so the test below covers both failure and an empty
    // list.
    const int count = SDL_GetNumDisplayModes(0);
    if (count < 1) {
        Common()->Printf("...^3%dx%d is unsupported in 32 bit^0\n", parms.width, parms.height);
        return false;
    }
    // Two separate answers: sizeFits says some mode has the size, taken says one also has the
    // rate. Their difference decides between refusing the request and merely dropping its rate.
    bool sizeFits = false;
    bool taken = false;
    for (int i = 0; i < count && !taken; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || !ModeFits(mode, parms)) continue;
        sizeFits = true;
        // A requested rate of 0 accepts the first mode that fits.
        if (parms.displayHz == 0 || parms.displayHz == mode.refresh_rate) {
            taken = true;
            if (r_strictResolutionMatch.BoolValue()) Common()->Printf("setting to: %d %d\n", mode.w, mode.h);
        }
    }
    if (!taken) {
        if (!sizeFits) {
            Common()->Printf("...^3%dx%d is unsupported in 32 bit^0\n", parms.width, parms.height);
            return false;
        }
        Common()->Printf("...^3%dhz is unsupported at %dx%d^0\n", parms.displayHz, parms.width, parms.height);
        // Changes the caller's parms, so the later mode switch asks for any rate. For example,
        // 1920x1080 at 75 Hz with fitting modes at 60 and 144 ends here with displayHz 0 and still
        // returns true.
        parms.displayHz = 0;
    }
    return true;
}

// Puts the full-screen window's display into the mode: 0 done, else the failure's code.
int SetDisplayMode(const hxDisplayMode& wanted) {
    SDL_DisplayMode mode{};
    mode.format = SDL_PIXELFORMAT_RGB888;
    mode.w = wanted.width;
    mode.h = wanted.height;
    mode.refresh_rate = wanted.rate;   // 0: any rate
    // The mode is stored on the window first, because the full-screen switch on the next line is
    // what puts it into use.
    if (SDL_SetWindowDisplayMode(glw.window, &mode) != 0) return -1;
    return SDL_SetWindowFullscreen(glw.window, SDL_WINDOW_FULLSCREEN) == 0 ? 0 : -1;
}

// Collects the modes of display 0 for the fallback search; entries SDL cannot describe are left
// out. glw.fullScreen is set on success only, which later makes GLimp_Shutdown report the display
// reset.
bool ChangeDisplayMode(const hxGLimpParms& parms) {
    std::vector<hxDisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            modes.push_back(hxDisplayMode{mode.w, mode.h, ModeBits(mode.format), mode.refresh_rate});
    }
    if (!GLimp_ChangeDisplayMode(parms, modes, r_strictResolutionMatch.BoolValue(), SetDisplayMode)) return false;
    glw.fullScreen = true;
    return true;
}

// The context's fences, when it has them, bound the frames queued behind a swap.
void BindFrameThrottle() {
    hxGLSyncFunctions sync;
    const auto text = [](GLenum name) {
        return qgl.qglGetString != nullptr ? reinterpret_cast<const char*>(qgl.qglGetString(name)) : nullptr;
    };
    // The texts are checked before the lookup because a driver may return a non-null address for a
    // function the context does not support. When the check fails sync keeps its null pointers,
    // and Bind then leaves the throttle off.
    if (hxFrameThrottle::SyncAvailable(text(GL_VERSION), text(GL_EXTENSIONS))) {
        sync.fenceSync = reinterpret_cast<decltype(sync.fenceSync)>(SDL_GL_GetProcAddress("glFenceSync"));
        sync.clientWaitSync = reinterpret_cast<decltype(sync.clientWaitSync)>(SDL_GL_GetProcAddress("glClientWaitSync"));
        sync.deleteSync = reinterpret_cast<decltype(sync.deleteSync)>(SDL_GL_GetProcAddress("glDeleteSync"));
    }
    frameThrottle.Bind(sync);
}

// Creates the context and makes it current on the calling thread. On failure it leaves no context
// behind, but the window remains for CreateWindow to destroy.
bool InitDriver(const hxGLimpParms& parms) {
    Common()->Printf("Initializing OpenGL driver\n");
    Common()->Printf("...creating GL context: ");
    glw.context = SDL_GL_CreateContext(glw.window);
    if (glw.context == nullptr) {
        Common()->Printf("^3failed^0\n");
        return false;
    }
    Common()->Printf("succeeded\n");
    Common()->Printf("...making context current: ");
    if (SDL_GL_MakeCurrent(glw.window, glw.context) != 0) {
        SDL_GL_DeleteContext(glw.context);
        glw.context = nullptr;
        Common()->Printf("^3failed^0\n");
        return false;
    }
    Common()->Printf("succeeded\n");
    BindFrameThrottle();
    // The sizes are read back because the attributes set before creation are requests, and the
    // driver may have given something else.
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    // Alpha counts here too: 8 bits in each of four channels gives 32.
    glConfig.colorBits = red + green + blue + alpha;
    glConfig.alphaBits = alpha;
    glConfig.depthBits = depth;
    // A stencil size reported as 0 is recorded as the 8 bits that CreateWindow requested.
    glConfig.stencilBits = stencil != 0 ? stencil : 8;
    (void)parms;
    return true;
}

// Each failure after the window exists destroys it and clears glw.window, so the GLimp_Shutdown
// that follows in GLimp_Init skips its window steps.
bool CreateWindow(const hxGLimpParms& parms) {
    // The attributes have to be set before SDL_CreateWindow, since the window's pixel format is
    // chosen from them when it is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Sample counts of 0 and 1 both mean no multisampling and set both attributes to 0; a count of
    // 4 sets them to 1 and 4.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, parms.multiSamples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, parms.multiSamples > 1 ? parms.multiSamples : 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, parms.stereo ? 1 : 0);
    if (parms.stereo) Common()->Printf("...attempting to use stereo\n");

    int x = 0;
    int y = 0;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (parms.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN;
    } else {
        x = win_xpos.IntegerValue();
        y = win_ypos.IntegerValue();
        GLimp_ClampWindowPosition(x, y, parms.width, parms.height, glw.desktopWidth, glw.desktopHeight);
    }
    glw.window = SDL_CreateWindow("Orvan", x, y, parms.width, parms.height, flags);
    if (glw.window == nullptr) {
        Common()->Printf("^3GLW_CreateWindow() - Couldn't create window^0\n");
        return false;
    }
    // Comes before the context is created, so a refused display mode leaves just the window to
    // undo.
    if (parms.fullScreen && !ChangeDisplayMode(parms)) {
        SDL_DestroyWindow(glw.window);
        glw.window = nullptr;
        return false;
    }
    Common()->Printf("...created window @ %d,%d (%dx%d)\n", x, y, parms.width, parms.height);
    if (!InitDriver(parms)) {
        SDL_DestroyWindow(glw.window);
        glw.window = nullptr;
        return false;
    }
    if ((SDL_GetWindowFlags(glw.window) & SDL_WINDOW_SHOWN) != 0) GLimp_FocusWindow(glw.window);
    glConfig.isFullscreen = parms.fullScreen;
    return true;
}

// The hand-over: flags under one lock, each with its condition variable.
struct hxRenderThreadState {
    std::mutex lock;
    std::condition_variable commandsReadySignal;
    std::condition_variable backEndIdleSignal;
    bool commandsReady = false;
    // Starts true so that the first GLimp_WakeBackEnd does not wait for work that was never handed
    // over.
    bool backEndIdle = true;
    std::atomic<void*> smpData{nullptr};
    // Null means there is no render thread; the object is owned here and deleted in
    // GLimp_StopRenderThread after the join.
    std::thread* thread = nullptr;
    void (*function)() = nullptr;
    // Replaces the detected processor count when above 0.
    int processorsForTests = 0;
};
hxRenderThreadState rt;

}  // namespace

// The right and bottom edges are pulled in first and the top left corner last, so a window larger
// than the desktop starts at 0. On a 1920-wide desktop, a 1280-wide window at x 800 would end at
// 2080 and moves to 640; a 2560-wide one gets -640 and then 0.
void GLimp_ClampWindowPosition(int& x, int& y, int width, int height, int desktopWidth, int desktopHeight) {
    if (x + width > desktopWidth) x = desktopWidth - width;
    if (y + height > desktopHeight) y = desktopHeight - height;
    x = std::max(x, 0);
    y = std::max(y, 0);
}

// Tries the exact request through set, then one substitute from modes. Returns true as soon as set
// answers 0; the other codes affect just the message printed.
bool GLimp_ChangeDisplayMode(const hxGLimpParms& parms, const std::vector<hxDisplayMode>& modes, bool strict,
                             const std::function<int(const hxDisplayMode&)>& set) {
    Common()->Printf("...calling CDS: ");
    const int code = set(hxDisplayMode{parms.width, parms.height, 32, parms.displayHz});
    if (code == 0) {
        Common()->Printf("ok\n");
        return true;
    }
    Common()->Printf("^3failed^0, ");
    switch (code) {
        case 1: Common()->Printf("restart required\n"); break;
        case -1: Common()->Printf("DISP_CHANGE_FAILED\n"); break;
        case -2: Common()->Printf("bad mode\n"); break;
        case -3: Common()->Printf("not updated\n"); break;
        case -4: Common()->Printf("bad flags\n"); break;
        case -5: Common()->Printf("bad param\n"); break;
        default: Common()->Printf("unknown error %d\n", code); break;
    }
    Common()->Printf("...trying next higher resolution:");
    for (const hxDisplayMode& mode : modes) {
        // The substitute is the first 32-bit entry that fits, so the order of the list decides
        // which one is used, and its own rate replaces the requested one.
        if (mode.bits != 32) continue;
        const bool fits = strict ? mode.width == parms.width && mode.height == parms.height
                                 : mode.width >= parms.width && mode.height >= parms.height;
        if (!fits) continue;
        if (set(mode) == 0) {
            Common()->Printf("ok\n");
            return true;
        }
        // One substitute is tried: if set refuses it too, the search ends instead of moving on to
        // later entries.
        break;
    }
    Common()->Printf("\n...^3no high res mode found^0\n");
    return false;
}

bool GLimp_Init(const hxGLimpParms& requested) {
    // A private copy, because SetFullScreen may clear displayHz and the caller's request must stay
    // as it was.
    hxGLimpParms parms = requested;
    Common()->Printf("Initializing OpenGL subsystem\n");
    if (!glw.videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Common()->Printf("^3GLimp_Init() could not start SDL video: %s^0\n", SDL_GetError());
            // Nothing has been acquired yet, so this failure returns without GLimp_Shutdown,
            // unlike the later ones.
            return false;
        }
        glw.videoStarted = true;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        glw.desktopBitsPerPixel = ModeBits(desktop.format);
        glw.desktopWidth = desktop.w;
        glw.desktopHeight = desktop.h;
    }
    if (!parms.fullScreen && glw.desktopBitsPerPixel < 32) {
        Common()->Printf("^3Windowed mode requires 32 bit desktop depth^0\n");
        GLimp_Shutdown();
        return false;
    }
    if (!QGL_Init(r_glDriver.StringValue())) {
        Common()->Printf("^3GLimp_Init() could not load r_glDriver \"%s\"^0\n", r_glDriver.StringValue());
        GLimp_Shutdown();
        return false;
    }
    // Runs before the window is made, so an impossible size is refused without one appearing, and
    // a rate that no mode has is dropped in time for CreateWindow.
    if (parms.fullScreen && !SetFullScreen(parms)) {
        GLimp_Shutdown();
        return false;
    }
    if (!CreateWindow(parms)) {
        GLimp_Shutdown();
        return false;
    }
    // Read before anything here calls GLimp_SetGamma on the new window, so that GLimp_Shutdown can
    // put back the ramp found at the start.
    glw.gammaSaved = SDL_GetWindowGammaRamp(glw.window, glw.savedGamma[0], glw.savedGamma[1], glw.savedGamma[2]) == 0;
    Common()->DeveloperPrintf("...getting default gamma ramp: %s\n", glw.gammaSaved ? "success" : "failed");
    ReadWindowSystemExtensions();
    glConfig.wgl_extensions_string = glw.windowExtensions.Text();
    swapIntervalPending = true;   // the next swap applies r_swapInterval
    // Comes after CreateWindow because extension functions are looked up for a current context.
    QGL_BindExtensions();
    return true;
}

// Resizes or switches the existing window and keeps its context. It uses the size and the
// full-screen flag of parms; the rate, the sample count and stereo are not applied here.
bool GLimp_SetScreenParms(const hxGLimpParms& parms) {
    if (glw.window == nullptr) return false;
    bool ok = true;
    if (parms.fullScreen) {
        // The size is set while preparing for full screen, ahead of the switch; the windowed
        // branch goes the other way and leaves full screen before it sizes and places the window.
        SDL_SetWindowSize(glw.window, parms.width, parms.height);
        ok = SDL_SetWindowFullscreen(glw.window, SDL_WINDOW_FULLSCREEN) == 0;
    } else {
        int x = win_xpos.IntegerValue();
        int y = win_ypos.IntegerValue();
        GLimp_ClampWindowPosition(x, y, parms.width, parms.height, glw.desktopWidth, glw.desktopHeight);
        Common()->Printf("%i %i %i %i\n", x, y, parms.width, parms.height);
        ok = SDL_SetWindowFullscreen(glw.window, 0) == 0;
        SDL_SetWindowSize(glw.window, parms.width, parms.height);
        SDL_SetWindowPosition(glw.window, x, y);
        SDL_ShowWindow(glw.window);
    }
    glw.fullScreen = parms.fullScreen;
    glConfig.isFullscreen = parms.fullScreen;
    return ok;
}

void GLimp_SetGamma(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]) {
    if (r_ignoreHWGamma.BoolValue() || glw.window == nullptr) return;
    if (SDL_SetWindowGammaRamp(glw.window, red, green, blue) != 0) {
        Common()->Printf("WARNING: SetDeviceGammaRamp failed.\n");
    }
}

// Must be called on the thread that holds the context, since the interval, the swap and the fences
// all act on the calling thread's current context.
void GLimp_SwapBuffers() {
    if (glw.window == nullptr) return;
    if (r_swapInterval.IsModified() || swapIntervalPending) {
        r_swapInterval.ClearModified();
        swapIntervalPending = false;
        SDL_GL_SetSwapInterval(r_swapInterval.IntegerValue());
    }
    SDL_GL_SwapWindow(glw.window);
    // Comes after the swap so that the fence marks the end of this frame. This call can block:
    // with two frames allowed in flight, the third swap waits for the first frame's fence, for at
    // most 50 slices of 100 ms, or about 5 seconds.
    frameThrottle.FrameSwapped();
}

// Asks QGL_TestLookup first and SDL second. A name that neither knows is reported and gives null,
// which the caller has to check.
void* GLimp_ExtensionPointer(const char* name) {
    void* address = QGL_TestLookup(name);
    if (address == nullptr) address = SDL_GL_GetProcAddress(name);
    if (address == nullptr) Common()->Printf("Couldn't find proc address for: %s\n", name);
    return address;
}

// Wants exactly this size in 32 bits, whatever r_strictResolutionMatch says, and accepts any rate.
// The answer is false until video has been started.
bool GLimp_HasDisplayMode(int width, int height) {
    if (!glw.videoStarted) return false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height &&
            ModeBits(mode.format) == 32) {
            return true;
        }
    }
    return false;
}

bool GLimp_HasWindow() { return glw.window != nullptr && glw.context != nullptr; }

void* GLimp_MainWindow() { return glw.window; }

void GLimp_FocusWindow(void* window) {
    // A pointer to anything but the current window is ignored. CreateWindow can already call this
    // because glw.window is set by then.
    if (window == nullptr || window != glw.window) return;
    SDL_RaiseWindow(glw.window);
    // Not every video driver can move the focus (an offscreen one has none): raising is enough.
    SDL_SetWindowInputFocus(glw.window);
}

// The one window here is OpenGL's. While the render system has GL up the window is its own, to
// close when it stops; a window left without one is closed here.
void hxSys::CloseMainWindow() {
    if (glw.window != nullptr && !glConfig.isInitialized) GLimp_Shutdown();
}

// Releases things in reverse order of their dependence: fences, context, gamma, window, render
// thread, GL library, video. Must not be called on the render thread, which is joined here.
void GLimp_Shutdown() {
    Common()->Printf("Shutting down OpenGL subsystem\n");
    // Fences belong to the context and are deleted while it still exists. The empty Bind after it
    // drops the function pointers, so the throttle stays off until the next context.
    frameThrottle.Reset();
    frameThrottle.Bind({});
    if (QGL_IsBound() && glw.window != nullptr) {
        const bool released = SDL_GL_MakeCurrent(glw.window, nullptr) == 0;
        Common()->Printf("...wglMakeCurrent( NULL, NULL ): %s\n", released ? "success" : "failed");
    }
    if (glw.context != nullptr) {
        SDL_GL_DeleteContext(glw.context);
        Common()->Printf("...deleting GL context: %s\n", "success");
        glw.context = nullptr;
    }
    if (glw.window != nullptr) {
        // The ramp is set through the window, so it has to be restored before the window is
        // destroyed.
        if (glw.gammaSaved) {
            const bool restored =
                SDL_SetWindowGammaRamp(glw.window, glw.savedGamma[0], glw.savedGamma[1], glw.savedGamma[2]) == 0;
            Common()->DeveloperPrintf("...restoring hardware gamma: %s\n", restored ? "success" : "failed");
            glw.gammaSaved = false;
        }
        Common()->Printf("...destroying window\n");
        SDL_DestroyWindow(glw.window);
        glw.window = nullptr;
    }
    if (glw.fullScreen) {
        Common()->Printf("...resetting display\n");
        glw.fullScreen = false;
    }
    // A render thread that drew keeps the GL library's per-thread data, whose destructor runs
    // when the thread exits: that thread must exit before the library goes, and a fresh one,
    // that never touched GL, takes its place for the next window.
    if (rt.thread != nullptr) {
        // The function is kept so that the new thread runs the same loop. By now glw.window is
        // null, so the ending thread skips its own context release.
        void (*const function)() = rt.function;
        GLimp_StopRenderThread();
        GLimp_SpawnRenderThread(function);
    }
    QGL_Shutdown();
    if (glw.videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        glw.videoStarted = false;
    }
}

void GLimp_SetProcessorCountForTests(int count) { rt.processorsForTests = count; }

// Returns true if a render thread is running, including one from an earlier call, whose function
// is then kept. False means that the caller has to work without one.
bool GLimp_SpawnRenderThread(void (*function)()) {
    if (rt.thread != nullptr) {
        Common()->Printf("SMP thread already active\n");
        return true;
    }
    // hardware_concurrency may return 0 when the count is unknown; that falls under the test below
    // and no thread is started.
    const int processors =
        rt.processorsForTests > 0 ? rt.processorsForTests : static_cast<int>(std::thread::hardware_concurrency());
    if (processors < 2) return false;
    {
        std::lock_guard<std::mutex> guard(rt.lock);
        // The flags, smpData and function are all set before the thread starts, because it reads
        // them as soon as it runs.
        rt.commandsReady = false;
        rt.backEndIdle = true;
    }
    rt.smpData.store(nullptr);
    rt.function = function;
    try {
        rt.thread = new std::thread([] {
            rt.function();
            // Lets go of the context on the way out, so that another thread can make it current.
            if (glw.window != nullptr) SDL_GL_MakeCurrent(glw.window, nullptr);
        });
    } catch (const std::system_error&) {
        Common()->Error("GLimp_SpawnRenderThread: failed");
    }
    return true;
}

bool GLimp_RenderThreadExists() { return rt.thread != nullptr; }

bool GLimp_OnRenderThread() { return rt.thread != nullptr && rt.thread->get_id() == std::this_thread::get_id(); }

void GLimp_StopRenderThread() {
    if (rt.thread == nullptr) return;
    // Waits for work in progress to finish, then hands over null. The thread's function must
    // return when GLimp_BackEndSleep gives it null, or the join below never ends.
    GLimp_WakeBackEnd(nullptr);
    rt.thread->join();
    delete rt.thread;
    rt.thread = nullptr;
    std::lock_guard<std::mutex> guard(rt.lock);
    rt.commandsReady = false;
    // The last wake left backEndIdle false. Without this reset, GLimp_FrontEndSleep or the next
    // GLimp_WakeBackEnd would wait for a thread that is gone.
    rt.backEndIdle = true;
}

void GLimp_ActivateContext() {
    if (glw.window != nullptr && glw.context != nullptr) SDL_GL_MakeCurrent(glw.window, glw.context);
}

void GLimp_DeactivateContext() {
    // Finishes the issued GL commands before the context is released, so the thread that takes it
    // next finds their results complete. It needs the context to be current here.
    if (qgl.qglFinish != nullptr) qgl.qglFinish();
    if (glw.window != nullptr) SDL_GL_MakeCurrent(glw.window, nullptr);
}

// Blocks until the previous hand-over is done, so at most one piece of data is outstanding and
// none is overwritten before it is taken. The data is stored before commandsReady is set, all
// under the lock.
void GLimp_WakeBackEnd(void* data) {
    std::unique_lock<std::mutex> guard(rt.lock);
    rt.backEndIdleSignal.wait(guard, [] { return rt.backEndIdle; });
    rt.backEndIdle = false;   // auto-reset: this wait consumed the signal
    rt.smpData.exchange(data);
    rt.commandsReady = true;
    rt.commandsReadySignal.notify_one();
}

// Called on the render thread. Clearing commandsReady makes each hand-over wake it once, and the
// exchange leaves null behind so that the same data is not taken twice.
void* GLimp_BackEndSleep() {
    std::unique_lock<std::mutex> guard(rt.lock);
    rt.commandsReadySignal.wait(guard, [] { return rt.commandsReady; });
    rt.commandsReady = false;
    return rt.smpData.exchange(nullptr);
}

// Must follow each hand-over that was taken, once its data is no longer in use; until then both
// GLimp_WakeBackEnd and GLimp_FrontEndSleep stay blocked. Either may be waiting on this signal,
// hence notify_all.
void GLimp_BackEndDone() {
    std::lock_guard<std::mutex> guard(rt.lock);
    rt.backEndIdle = true;
    rt.backEndIdleSignal.notify_all();
}

// Returns at once when nothing is outstanding. Otherwise it returns after GLimp_BackEndDone, when
// the front end may reuse what it handed over.
void GLimp_FrontEndSleep() {
    std::unique_lock<std::mutex> guard(rt.lock);
    rt.backEndIdleSignal.wait(guard, [] { return rt.backEndIdle; });
    // Waiting leaves the signal set, so the next hand-over still finds the back end idle.
}
