// The GL entry-point table: bound by name through SDL once the GL library is loaded, emptied at
// shutdown so nothing calls into a library that is gone.
#include "sys/QGL.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <dlfcn.h>

// Fills one global table of GL function pointers and empties it again. QGL_Init loads the library,
// then binds the core entries; QGL_BindExtensions adds the extension entries and does nothing
// until that has succeeded; QGL_Shutdown unloads and resets the table. Every binding goes through
// Lookup, which asks a test's function when one is set and SDL otherwise. The file-local flags
// record how far this got, so that shutdown releases just what was loaded.
hxQGLTable qgl;

namespace {

bool libraryLoaded = false;
// The library r_glDriver names, held open: SDL's EGL path would quietly fall back to another.
void* namedLibrary = nullptr;
bool bound = false;
// While this is set, QGL_Init loads no library, so libraryLoaded stays false and shutdown has
// nothing to unload.
hxGLProcLookup testLookup = nullptr;

void* Lookup(const char* name) {
    return testLookup != nullptr ? testLookup(name) : SDL_GL_GetProcAddress(name);
}

template <typename T>
void BindEntry(T& entry, const char* name) {
    // A name the lookup does not find stores null here, and binding carries on with the next one.
    entry = reinterpret_cast<T>(Lookup(name));
}

void Print(const char* text, const char* arg = "") {
    // Text is the format and takes at most one string; before the common service exists the line
    // is dropped.
    if (hxLib::commonService != nullptr) hxLib::commonService->Printf(text, arg);
}

}  // namespace

void QGL_SetLookup(hxGLProcLookup lookup) { testLookup = lookup; }

void* QGL_TestLookup(const char* name) { return testLookup != nullptr ? testLookup(name) : nullptr; }

bool QGL_Init(const char* libraryName) {
    Print("...initializing QGL\n");
    Print("...calling LoadLibrary( '%s' ): ", libraryName != nullptr ? libraryName : "");
    if (testLookup == nullptr) {
        // A null or empty name becomes null, which lets SDL choose its default GL library;
        // namedLibrary then stays null.
        const char* path = libraryName != nullptr && libraryName[0] != '\0' ? libraryName : nullptr;
        if (path != nullptr) {
            // Opened before SDL is asked, so a name that does not load ends in "failed" and not in
            // another library.
            namedLibrary = dlopen(path, RTLD_NOW | RTLD_LOCAL);
            if (namedLibrary == nullptr) {
                Print("failed\n");
                return false;
            }
        }
        if (SDL_GL_LoadLibrary(path) != 0) {
            if (namedLibrary != nullptr) dlclose(namedLibrary);
            namedLibrary = nullptr;
            Print("failed\n");
            return false;
        }
        libraryLoaded = true;
    }
    Print("succeeded\n");
// X(glClear) becomes BindEntry(qgl.qglClear, "glClear"): one list entry gives both the field and
// the name looked up.
#define ORVAN_QGL_BIND_CORE(name) BindEntry(qgl.q##name, #name);
    ORVAN_QGL_CORE(ORVAN_QGL_BIND_CORE)
#undef ORVAN_QGL_BIND_CORE
    bound = true;
    return true;
}

void QGL_BindExtensions() {
    if (!bound) return;
#define ORVAN_QGL_BIND_EXT(name, type) BindEntry(qgl.q##name, #name);
    ORVAN_QGL_EXT(ORVAN_QGL_BIND_EXT)
#undef ORVAN_QGL_BIND_EXT
}

void QGL_Shutdown() {
    Print("...shutting down QGL\n");
    if (libraryLoaded) {
        Print("...unloading OpenGL DLL\n");
        // SDL drops its hold first, then the handle from dlopen is closed; the loader counts the
        // two separately.
        SDL_GL_UnloadLibrary();
        if (namedLibrary != nullptr) dlclose(namedLibrary);
        namedLibrary = nullptr;
        libraryLoaded = false;
    }
    // Outside the test above, so entries bound through a test's lookup are cleared as well.
    qgl = hxQGLTable{};
    bound = false;
}

bool QGL_IsBound() { return bound; }

bool QGL_AllNull() {
    // One entry that is not null turns this false, and the && keeps it false through the rest of
    // both lists.
    bool none = true;
#define ORVAN_QGL_NULL_CORE(name) none = none && qgl.q##name == nullptr;
#define ORVAN_QGL_NULL_EXT(name, type) none = none && qgl.q##name == nullptr;
    ORVAN_QGL_CORE(ORVAN_QGL_NULL_CORE)
    ORVAN_QGL_EXT(ORVAN_QGL_NULL_EXT)
#undef ORVAN_QGL_NULL_CORE
#undef ORVAN_QGL_NULL_EXT
    return none;
}
