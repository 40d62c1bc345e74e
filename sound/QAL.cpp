// The OpenAL loader: one dlopen of the library per run and every entry point by name; the
// context functions must all be there, the others may be missing.
#include "sound/QAL.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <dlfcn.h>

// Opens the OpenAL library at run time and keeps one function pointer for each entry point the
// engine calls. QAL_Init opens the library and fills the pointers through Find; when one of the
// required context functions is missing, it undoes the load through QAL_Shutdown. The library
// handle and the loadFailed flag are the shared state: the handle tells whether the pointers may
// be used, the flag blocks further tries. The pointers are null until a load succeeds and again
// after a shutdown, so callers ask QAL_Loaded before they call through one.
LPALGETERROR qalGetError;
LPALISSOURCE qalIsSource;
LPALGENBUFFERS qalGenBuffers;
LPALSOURCESTOP qalSourceStop;
LPALGETSOURCEI qalGetSourcei;
LPALGETINTEGER qalGetInteger;
LPALBUFFERDATA qalBufferData;
LPALDELETEBUFFERS qalDeleteBuffers;
LPALISEXTENSIONPRESENT qalIsExtensionPresent;
LPALDELETESOURCES qalDeleteSources;
LPALGETENUMVALUE qalGetEnumValue;
LPALGETPROCADDRESS qalGetProcAddress;
LPALLISTENERFV qalListenerfv;
LPALSOURCEQUEUEBUFFERS qalSourceQueueBuffers;
LPALSOURCEI qalSourcei;
LPALLISTENERF qalListenerf;
LPALCCLOSEDEVICE qalcCloseDevice;
LPALISBUFFER qalIsBuffer;
LPALSOURCE3F qalSource3f;
LPALGENSOURCES qalGenSources;
LPALSOURCEF qalSourcef;
LPALSOURCEUNQUEUEBUFFERS qalSourceUnqueueBuffers;
LPALSOURCEPLAY qalSourcePlay;
LPALSOURCEPAUSE qalSourcePause;
LPALCOPENDEVICE qalcOpenDevice;
LPALCCREATECONTEXT qalcCreateContext;
LPALCMAKECONTEXTCURRENT qalcMakeContextCurrent;
LPALCSUSPENDCONTEXT qalcSuspendContext;
LPALCPROCESSCONTEXT qalcProcessContext;
LPALCDESTROYCONTEXT qalcDestroyContext;
LPALCGETSTRING qalcGetString;
LPALCISEXTENSIONPRESENT qalcIsExtensionPresent;
LPALCGETPROCADDRESS qalcGetProcAddress;
LPALCGETENUMVALUE qalcGetEnumValue;
LPALCCAPTUREOPENDEVICE qalcCaptureOpenDevice;
LPALCCAPTURECLOSEDEVICE qalcCaptureCloseDevice;
LPALCCAPTURESTART qalcCaptureStart;
LPALCCAPTURESTOP qalcCaptureStop;
LPALCCAPTURESAMPLES qalcCaptureSamples;
LPALCGETINTEGERV qalcGetIntegerv;
LPALSOURCE3I qalSource3i;

namespace {

// Null whenever nothing is loaded; QAL_Loaded and the early return in QAL_Init both rest on this.
void* library = nullptr;
// Set when the library does not open or lacks a required function. Nothing clears it, so later
// QAL_Init calls return false at once, even with another library name.
bool loadFailed = false;

// The text goes in as an argument, so a percent sign in it is not taken for a format. Without a
// common service the message is dropped.
void Print(const char* text) {
    if (hxLib::commonService) hxLib::commonService->Printf("%s", text);
}

// T comes from the pointer passed in, so one template serves every signature. A name the library
// lacks leaves null, without a message; the compiler cannot check that the name fits the pointer's
// type.
template <typename T>
void Find(T& pointer, const char* name) {
    pointer = reinterpret_cast<T>(dlsym(library, name));
}

// Must name every pointer defined above: one left out would still point into the library after
// dlclose, and a null test would not catch it.
void ClearPointers() {
    qalGetError = nullptr;
    qalIsSource = nullptr;
    qalGenBuffers = nullptr;
    qalSourceStop = nullptr;
    qalGetSourcei = nullptr;
    qalGetInteger = nullptr;
    qalBufferData = nullptr;
    qalDeleteBuffers = nullptr;
    qalIsExtensionPresent = nullptr;
    qalDeleteSources = nullptr;
    qalGetEnumValue = nullptr;
    qalGetProcAddress = nullptr;
    qalListenerfv = nullptr;
    qalSourceQueueBuffers = nullptr;
    qalSourcei = nullptr;
    qalListenerf = nullptr;
    qalcCloseDevice = nullptr;
    qalIsBuffer = nullptr;
    qalSource3f = nullptr;
    qalGenSources = nullptr;
    qalSourcef = nullptr;
    qalSourceUnqueueBuffers = nullptr;
    qalSourcePlay = nullptr;
    qalSourcePause = nullptr;
    qalcOpenDevice = nullptr;
    qalcCreateContext = nullptr;
    qalcMakeContextCurrent = nullptr;
    qalcSuspendContext = nullptr;
    qalcProcessContext = nullptr;
    qalcDestroyContext = nullptr;
    qalcGetString = nullptr;
    qalcIsExtensionPresent = nullptr;
    qalcGetProcAddress = nullptr;
    qalcGetEnumValue = nullptr;
    qalcCaptureOpenDevice = nullptr;
    qalcCaptureCloseDevice = nullptr;
    qalcCaptureStart = nullptr;
    qalcCaptureStop = nullptr;
    qalcCaptureSamples = nullptr;
    qalcGetIntegerv = nullptr;
    qalSource3i = nullptr;
}

}  // namespace

bool QAL_Loaded() { return library != nullptr; }

bool QAL_Init(const char* libraryName) {
    // A second call keeps the library that is already open and ignores its libraryName.
    if (library != nullptr) return true;
    if (loadFailed) return false;
    Print("...initializing QAL\n");
    if (hxLib::commonService) hxLib::commonService->Printf("...calling LoadLibrary( '%s' ): ", libraryName);
    // By its bare name: the system's library folders hold OpenAL, not the program's.
    library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        Print("failed\n");
        loadFailed = true;
        return false;
    }
    Print("succeeded\n");
    Find(qalGetError, "alGetError");
    Find(qalIsSource, "alIsSource");
    Find(qalGenBuffers, "alGenBuffers");
    Find(qalSourceStop, "alSourceStop");
    Find(qalGetSourcei, "alGetSourcei");
    Find(qalGetInteger, "alGetInteger");
    Find(qalBufferData, "alBufferData");
    Find(qalDeleteBuffers, "alDeleteBuffers");
    Find(qalIsExtensionPresent, "alIsExtensionPresent");
    Find(qalDeleteSources, "alDeleteSources");
    Find(qalGetEnumValue, "alGetEnumValue");
    Find(qalGetProcAddress, "alGetProcAddress");
    Find(qalListenerfv, "alListenerfv");
    Find(qalSourceQueueBuffers, "alSourceQueueBuffers");
    Find(qalSourcei, "alSourcei");
    Find(qalListenerf, "alListenerf");
    Find(qalcCloseDevice, "alcCloseDevice");
    Find(qalIsBuffer, "alIsBuffer");
    Find(qalSource3f, "alSource3f");
    Find(qalGenSources, "alGenSources");
    Find(qalSourcef, "alSourcef");
    Find(qalSourceUnqueueBuffers, "alSourceUnqueueBuffers");
    Find(qalSourcePlay, "alSourcePlay");
    Find(qalSourcePause, "alSourcePause");
    Find(qalcOpenDevice, "alcOpenDevice");
    Find(qalcCreateContext, "alcCreateContext");
    Find(qalcMakeContextCurrent, "alcMakeContextCurrent");
    Find(qalcSuspendContext, "alcSuspendContext");
    Find(qalcProcessContext, "alcProcessContext");
    Find(qalcDestroyContext, "alcDestroyContext");
    Find(qalcGetString, "alcGetString");
    // Only these seven decide whether the load counts. A null among the others leaves the result
    // true.
    if (!qalcOpenDevice || !qalcCreateContext || !qalcMakeContextCurrent || !qalcProcessContext ||
        !qalcSuspendContext || !qalcDestroyContext || !qalcGetString) {
        // Has to run before loadFailed is set: QAL_Shutdown returns at once when the flag is up,
        // which would leave the library open and QAL_Loaded true.
        QAL_Shutdown();
        loadFailed = true;
        if (hxLib::commonService) hxLib::commonService->DeveloperWarning("OpenAL: Failed to GPA on an alc function");
        return false;
    }
    // Looked up only after the required functions are known to be there; a missing one simply
    // stays null.
    Find(qalcIsExtensionPresent, "alcIsExtensionPresent");
    Find(qalcGetProcAddress, "alcGetProcAddress");
    Find(qalcGetEnumValue, "alcGetEnumValue");
    Find(qalcCaptureOpenDevice, "alcCaptureOpenDevice");
    Find(qalcCaptureCloseDevice, "alcCaptureCloseDevice");
    Find(qalcCaptureStart, "alcCaptureStart");
    Find(qalcCaptureStop, "alcCaptureStop");
    Find(qalcCaptureSamples, "alcCaptureSamples");
    Find(qalcGetIntegerv, "alcGetIntegerv");
    Find(qalSource3i, "alSource3i");
    return true;
}

// After a failed load there is nothing to undo, so it returns silently. After a normal shutdown
// loadFailed is still false, so QAL_Init can load the library again.
void QAL_Shutdown() {
    if (loadFailed) return;
    Print("...shutting down QAL\n");
    if (library != nullptr) {
        Print("...unloading OpenAL DLL\n");
        dlclose(library);
    }
    // Cleared with the pointers, so a second shutdown does not close the same handle twice.
    library = nullptr;
    ClearPointers();
}
