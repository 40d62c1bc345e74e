// The OpenGL window on SDL2 (size, full screen, gamma ramp, swaps) and the hand-over between the
// render front end and the back-end thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct hxGLimpParms {
    int32_t width = 640;
    int32_t height = 480;
    bool fullScreen = false;
    bool stereo = false;
    int32_t displayHz = 0;
    int32_t multiSamples = 0;
};

struct hxDisplayMode {
    int width = 0;
    int height = 0;
    int bits = 0;
    int rate = 0;   // 0: any
};

// The display change of a full-screen window: the requested size at 32 bits first; when the
// display refuses (set's code not 0), the first listed mode that fits (exactly with strict, else
// at least as large) is tried once as listed. Says each step on the console.
bool GLimp_ChangeDisplayMode(const hxGLimpParms& parms, const std::vector<hxDisplayMode>& modes, bool strict,
                             const std::function<int(const hxDisplayMode&)>& set);

bool GLimp_Init(const hxGLimpParms& parms);
void GLimp_Shutdown();
bool GLimp_SetScreenParms(const hxGLimpParms& parms);
void GLimp_SetGamma(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]);
void GLimp_SwapBuffers();
void* GLimp_ExtensionPointer(const char* name);
bool GLimp_HasDisplayMode(int width, int height);
// Whether a window with a GL context exists.
bool GLimp_HasWindow();
// The main window as the system object's window operations take it; null without one.
void* GLimp_MainWindow();
// Raises the window and gives it the keyboard focus; null, or a window not this one, does nothing.
void GLimp_FocusWindow(void* window);

// The window position: win_xpos / win_ypos moved so that a window of the given outer size fits
// on a desktop of the given size, then negative coordinates clamped to 0.
void GLimp_ClampWindowPosition(int& x, int& y, int width, int height, int desktopWidth, int desktopHeight);

// The back-end thread. The two events are auto-reset: commands ready starts clear, back end idle
// starts set, and a signal given before anyone waits is kept, never lost.
bool GLimp_SpawnRenderThread(void (*function)());
bool GLimp_RenderThreadExists();
// Whether the caller is the back-end thread.
bool GLimp_OnRenderThread();
// Hands the thread a null list so its loop returns, and waits for it.
void GLimp_StopRenderThread();
void GLimp_ActivateContext();
void GLimp_DeactivateContext();
void GLimp_WakeBackEnd(void* data);
void* GLimp_BackEndSleep();
void GLimp_BackEndDone();
void GLimp_FrontEndSleep();

// The processor count the thread start goes by; 0 (the default) asks the system.
void GLimp_SetProcessorCountForTests(int count);
