// The OpenAL entry points, looked up by name in the OpenAL library loaded at run time: the
// engine never links OpenAL, so a machine without it still runs with the software mix.
#pragma once

#define AL_NO_PROTOTYPES
#define ALC_NO_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

// The library's file name as the platform forms it.
constexpr const char* QAL_LIBRARY_NAME = "libopenal.so.1";

// True once loaded; a failed load is final for the run.
bool QAL_Init(const char* libraryName = QAL_LIBRARY_NAME);
void QAL_Shutdown();
bool QAL_Loaded();

extern LPALGETERROR qalGetError;
extern LPALISSOURCE qalIsSource;
extern LPALGENBUFFERS qalGenBuffers;
extern LPALSOURCESTOP qalSourceStop;
extern LPALGETSOURCEI qalGetSourcei;
extern LPALGETINTEGER qalGetInteger;
extern LPALBUFFERDATA qalBufferData;
extern LPALDELETEBUFFERS qalDeleteBuffers;
extern LPALISEXTENSIONPRESENT qalIsExtensionPresent;
extern LPALDELETESOURCES qalDeleteSources;
extern LPALGETENUMVALUE qalGetEnumValue;
extern LPALGETPROCADDRESS qalGetProcAddress;
extern LPALLISTENERFV qalListenerfv;
extern LPALSOURCEQUEUEBUFFERS qalSourceQueueBuffers;
extern LPALSOURCEI qalSourcei;
extern LPALLISTENERF qalListenerf;
extern LPALCCLOSEDEVICE qalcCloseDevice;
extern LPALISBUFFER qalIsBuffer;
extern LPALSOURCE3F qalSource3f;
extern LPALGENSOURCES qalGenSources;
extern LPALSOURCEF qalSourcef;
extern LPALSOURCEUNQUEUEBUFFERS qalSourceUnqueueBuffers;
extern LPALSOURCEPLAY qalSourcePlay;
extern LPALSOURCEPAUSE qalSourcePause;
extern LPALCOPENDEVICE qalcOpenDevice;
extern LPALCCREATECONTEXT qalcCreateContext;
extern LPALCMAKECONTEXTCURRENT qalcMakeContextCurrent;
extern LPALCSUSPENDCONTEXT qalcSuspendContext;
extern LPALCPROCESSCONTEXT qalcProcessContext;
extern LPALCDESTROYCONTEXT qalcDestroyContext;
extern LPALCGETSTRING qalcGetString;
extern LPALCISEXTENSIONPRESENT qalcIsExtensionPresent;
extern LPALCGETPROCADDRESS qalcGetProcAddress;
extern LPALCGETENUMVALUE qalcGetEnumValue;
// Recording, for voice chat; optional.
extern LPALCCAPTUREOPENDEVICE qalcCaptureOpenDevice;
extern LPALCCAPTURECLOSEDEVICE qalcCaptureCloseDevice;
extern LPALCCAPTURESTART qalcCaptureStart;
extern LPALCCAPTURESTOP qalcCaptureStop;
extern LPALCCAPTURESAMPLES qalcCaptureSamples;
extern LPALCGETINTEGERV qalcGetIntegerv;
// Auxiliary sends of the area reverb; optional.
extern LPALSOURCE3I qalSource3i;
