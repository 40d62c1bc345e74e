// Starting and stopping the output (OpenAL when asked for and it loads, else the software mix),
// the device names, the pool of OpenAL sources and what a block does to a channel's source.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "sound/AudioHardware.h"
#include "sound/QAL.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstring>

namespace {

hxCVar s_useOpenAL("s_useOpenAL", "0", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE, "use openal", CompleteBoolean);
hxCVar s_loadOpenALFailed("s_loadOpenALFailed", "0", CVF_BOOL | CVF_SOUND,
                          "set to true if the OpenAL dll failed to load", CompleteBoolean);
hxCVar s_useEAXReverb("s_useEAXReverb", "1", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE, "use EAX reverb", CompleteBoolean);
hxCVar s_useEAXOcclusion("s_useEAXOcclusion", "1", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE,
                         "use EAX occlusion", CompleteBoolean);
hxCVar s_deviceName("s_deviceName", "", CVF_SOUND | CVF_ARCHIVE | CVF_INIT, "OpenAL device name");
hxCVar s_minStereo("s_minStereo", "12", CVF_INTEGER | CVF_SOUND | CVF_ARCHIVE, "minimum number of stereo sounds");

// A channel volume below this, about -60 dB, counts as silent when a source has to be taken from
// another channel.
constexpr float SND_EPSILON = 1.0f / 1024.0f;
constexpr int BLOCK = MIXBUFFER_SAMPLES;

hxCommon* Out() { return hxLib::commonService; }
void Print(const char* text) {
    if (Out()) Out()->Printf("%s", text);
}
// The helpers here work without a cvar service too: reads then give false, 0 or an empty string,
// and writes do nothing.
bool CVarBool(const char* name) { return hxLib::cvarService && hxLib::cvarService->GetCVarBool(name); }
int CVarInteger(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0; }
const char* CVarString(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarString(name) : ""; }
void SetBool(const char* name, bool value) {
    if (hxLib::cvarService) hxLib::cvarService->SetCVarBool(name, value);
}

// Turns off what depends on the library. s_loadOpenALFailed alone of the four is not an archived
// cvar. StartHardware reads s_useOpenAL after this may have run, which leads it to the software
// mix.
void DisableOpenAL() {
    SetBool("s_loadOpenALFailed", true);
    SetBool("s_useOpenAL", false);
    SetBool("s_useEAXReverb", false);
    SetBool("s_useEAXOcclusion", false);
}

// The device names: a default and at most 6 enumerated ones, 8 places.
char defaultDeviceName[128];
// Static storage starts zeroed, so places never filled read as empty names, which AudioDeviceName
// relies on for the indices past the last device.
char deviceNames[8][128];
// Together with a non-empty default name this marks the question as already asked: a failed
// enumeration is not tried again.
bool enumerationFailed = false;

// The target must have 128 bytes. A longer name is cut to 127 characters and a terminator, and
// null gives an empty name.
void CopyName(char* to, const char* from) {
    std::snprintf(to, 128, "%s", from != nullptr ? from : "");
}

// Asked with the device's context current: EAX is an extension of the context's library.
bool DeviceHasEAX3(ALCdevice* device) {
    if (qalcIsExtensionPresent != nullptr && qalcIsExtensionPresent(device, "EAX3.0") == ALC_TRUE) return true;
    return qalIsExtensionPresent != nullptr && qalIsExtensionPresent("EAX3.0") == AL_TRUE;
}

void CopyDeviceName(char* to, ALCdevice* device) {
    const char* name = qalcGetString(device, ALC_DEVICE_SPECIFIER);
    CopyName(to, hxSoundSystemLocal::ReportedDeviceName(name != nullptr ? name : "", DeviceHasEAX3(device)));
}

// Fills the name tables once and returns at once afterwards. With the enumeration extension the
// library lists its devices; without it the default device is opened briefly, just to ask its
// name.
void EnumerateDevices() {
    if (defaultDeviceName[0] != '\0' || enumerationFailed) return;
    // Remembered so that the library is unloaded at the end only if this call loaded it; a running
    // output would otherwise lose its entry points.
    const bool wasLoaded = QAL_Loaded();
    if (!QAL_Init()) {
        enumerationFailed = true;
        return;
    }
    Print("...checking for ALC_ENUMERATION_EXT: ");
    if (qalcIsExtensionPresent && qalcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE) {
        Print("succeeded\n");
        // With a null device this is a run of terminated names closed by an empty one. For
        // "A\0BC\0\0" the pointer steps by 2 to "BC", then by 3 to the empty name, which ends the
        // loop.
        const char* list = qalcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        int filled = 0;
        while (list != nullptr && *list != '\0' && filled < 6) {
            CopyName(deviceNames[filled++], list);
            list += std::strlen(list) + 1;
        }
        // Dropped after the copying, so hidden names count towards the limit of six.
        hxSoundSystemLocal::DropHiddenDeviceNames(deviceNames, filled);
        CopyName(defaultDeviceName, qalcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER));
    } else {
        Print("failed\n");
        Print("...creating AL device: ");
        ALCdevice* device = qalcOpenDevice(nullptr);
        Print(device ? "succeeded\n" : "failed\n");
        if (device != nullptr) {
            Print("...creating AL context: ");
            ALCcontext* context = qalcCreateContext(device, nullptr);
            Print(context ? "succeeded\n" : "failed\n");
            if (context != nullptr) {
                Print("...making context current: ");
                const bool current = qalcMakeContextCurrent(context) == ALC_TRUE;
                Print(current ? "succeeded\n" : "failed\n");
                if (current) {
                    CopyDeviceName(deviceNames[0], device);
                    CopyName(defaultDeviceName, deviceNames[0]);
                }
                // The context is released from being current before it is destroyed, and destroyed
                // before its device is closed; OpenAL requires that order.
                qalcMakeContextCurrent(nullptr);
                qalcDestroyContext(context);
            }
            qalcCloseDevice(device);
        }
    }
    if (defaultDeviceName[0] == '\0') {
        Print("no default device name found: failed\n");
        enumerationFailed = true;
    }
    if (!wasLoaded) QAL_Shutdown();
}

}  // namespace

// Closes the gap after each removal and leaves i where it is, so the name that moved in is tested
// too: {"DirectSound", "MMSYSTEM", "X"} becomes {"MMSYSTEM", "X", ""}, then {"X", "", ""}, and 1
// is returned.
int hxSoundSystemLocal::DropHiddenDeviceNames(char (*names)[128], int filled) {
    for (int i = 0; i < filled;) {
        const char* n = names[i];
        if (std::strcmp(n, "Generic Software") == 0 || std::strcmp(n, "DirectSound") == 0 ||
            std::strcmp(n, "MMSYSTEM") == 0) {
            for (int j = i; j + 1 < filled; ++j) std::memcpy(names[j], names[j + 1], 128);
            names[--filled][0] = '\0';
        } else {
            ++i;
        }
    }
    return filled;
}

// Returns either a literal or the pointer passed in, so the result lasts no longer than name does.
const char* hxSoundSystemLocal::ReportedDeviceName(const char* name, bool hasEAX3) {
    return !hasEAX3 && std::strcmp(name, "SoundBlaster Audigy") == 0 ? "SB Live Audio" : name;
}

namespace {

// Map space (x forward, y left, z up) to OpenAL's (x right, y up, z back).
void ToAL(const hxVec3& v, float out[3]) {
    // Forward (1, 0, 0) becomes (0, 0, -1), the way an OpenAL listener faces by default; the point
    // (10, 2, 3) becomes (-2, 3, -10).
    out[0] = -v.y;
    out[1] = v.z;
    out[2] = -v.x;
}

}  // namespace

const char* hxSoundSystemLocal::AudioDeviceName(int n) {
    // Without sound (a dedicated server among them) no audio library is loaded to ask.
    if (NoSound()) return "";
    EnumerateDevices();
    if (enumerationFailed && defaultDeviceName[0] == '\0') return "";
    // Any index is accepted: -1 gives the first name, and 9 gives place 7, which is empty because
    // at most six are filled.
    return deviceNames[std::clamp(n, 0, 7)];
}

const char* hxSoundSystemLocal::DefaultAudioDeviceName() {
    if (NoSound()) return "";
    EnumerateDevices();
    return defaultDeviceName;
}

// ---- start and stop ----

bool hxSoundSystemLocal::StartHardware() {
    if (NoSound() || soundCache == nullptr) return false;
    // A start on top of an earlier one replaces its output object instead of leaking it.
    delete hardware;
    hardware = hxAudioHardware::Alloc();
    if (hardware == nullptr) return false;
    // OpenAL Soft has no EAX; the library loading is what decides.
    if (!QAL_Init()) DisableOpenAL();
    // Stays false until StartOpenAL has succeeded, since ALStop and the mix functions make OpenAL
    // calls on the strength of it.
    useOpenAL = false;
    if (CVarBool("s_useOpenAL")) useOpenAL = StartOpenAL();
    // The output object exists in both cases but is initialized only for the software mix. A
    // failure, or a device reporting no speakers, leaves hardware null and the system not started.
    if (!useOpenAL) {
        if (!hardware->Initialize()) {
            delete hardware;
            hardware = nullptr;
            return false;
        }
        const int speakers = hardware->GetNumberOfSpeakers();
        if (speakers == 0) {
            delete hardware;
            hardware = nullptr;
            return false;
        }
        if (hxLib::cvarService) hxLib::cvarService->SetCVarInteger("s_numberOfSpeakers", speakers);
    }
    StartVoiceInput();
    ResetWorldState();
    // Samples loaded before OpenAL ran come again, into buffers of their own.
    if (useOpenAL && soundCache != nullptr) soundCache->ReloadSounds(true);
    nextWriteBlock = -1;
    oldWritePos = bufferWraps = 0;
    currentSoundTime = 0;
    shutdown = false;
    // Set only after everything above has worked: StopHardware does its full teardown only when it
    // finds this set.
    isInitialized = true;
    return true;
}

// Puts the listener, game clock, class fades and capture back to their starting values, so nothing
// from an earlier run carries over into a new start.
void hxSoundSystemLocal::ResetWorldState() {
    listenerAxis = hxMat3::IDENTITY;
    listenerPos.Zero();
    listenerId = 0;
    listenerArea = 0;
    lastGameMs = 0;
    game44kHz = 0;
    pauseTime = -1;
    for (hxSoundFade& fade : classFades) fade.Clear();
    // A capture still open across a restart is closed rather than dropped with its handles.
    for (hxFile*& f : captureFiles) {
        if (f != nullptr && hxLib::fileService != nullptr) hxLib::fileService->CloseFile(f);
        f = nullptr;
    }
    captureBase = "";
    captureExtension = "";
}

// Device, context, making it current, sources, then EFX: each step needs the one before it, and
// source calls act on the current context. A device or context already present is used again.
bool hxSoundSystemLocal::StartOpenAL() {
    // Ends the progress line that was left open, then undoes whatever exists so far, context
    // before device. It returns false so that a failing step can return its result directly and
    // StartHardware falls back to the software mix.
    auto fail = [this]() {
        Print("failed\n");
        DisableOpenAL();
        if (alContext != nullptr) {
            qalcMakeContextCurrent(nullptr);
            qalcDestroyContext(alContext);
            alContext = nullptr;
        }
        if (alDevice != nullptr) qalcCloseDevice(alDevice);
        alDevice = nullptr;
        return false;
    };
    // A configured device is tried first; if it does not open, alDevice is still null and the
    // default device is tried below.
    if (alDevice == nullptr && CVarString("s_deviceName")[0] != '\0')
        alDevice = qalcOpenDevice(CVarString("s_deviceName"));
    Print("...creating AL device: ");
    if (alDevice == nullptr) alDevice = qalcOpenDevice(nullptr);
    if (alDevice == nullptr) return fail();
    Print("succeeded\n");
    Print("...creating AL context: ");
    if (alContext == nullptr) alContext = qalcCreateContext(alDevice, nullptr);
    if (alContext == nullptr) return fail();
    Print("succeeded\n");
    Print("...making context current: ");
    if (qalcMakeContextCurrent(alContext) != ALC_TRUE) return fail();
    Print("succeeded\n");
    // Must follow the call that makes the context current, because the name depends on an
    // extension query to that context.
    CopyDeviceName(deviceName, alDevice);
    if (Out()) Out()->Printf("OpenAL: found %s\n", deviceName);
    if (hxLib::cvarService) hxLib::cvarService->SetCVarString("s_deviceName", deviceName);
    // OpenAL Soft has no EAX: reverb and occlusion go through EFX where the device has it.
    if (CVarBool("s_useEAXReverb")) Print("OpenAL: EAX 4.0 or 5.0 extension not found\n");
    Print("OpenAL: EAX-RAM extension not found\n");
    if (hxLib::cvarService) hxLib::cvarService->SetCVarInteger("s_decompressionLimit", 2);

    sourceCount = 0;
    for (hxOpenALSource& entry : sources) entry = hxOpenALSource{};
    // The number of sources is not asked for but found out: they are generated one at a time until
    // the library refuses or the table is full.
    while (sourceCount < SOUND_MAX_OPENAL_SOURCES) {
        // Reading the error also clears it, so the check after the generation sees that call's
        // result and not an older error.
        qalGetError();
        ALuint handle = 0;
        qalGenSources(1, &handle);
        if (qalGetError() != AL_NO_ERROR) break;
        hxOpenALSource& entry = sources[sourceCount++];
        entry.handle = handle;
        // Rolloff 0 turns off OpenAL's own distance attenuation. Loudness then follows the gain
        // MixChannelOpenAL sets from the channel's volume, and distance is not applied twice.
        qalSourcef(handle, AL_ROLLOFF_FACTOR, 0.0f);
        qalSourcef(handle, AL_PITCH, 1.0f);
        qalSourcef(handle, AL_GAIN, 1.0f);
        qalSourcef(handle, AL_MIN_GAIN, 0.0f);
        qalSourcef(handle, AL_MAX_GAIN, 1.0f);
        qalSourcei(handle, AL_LOOPING, AL_FALSE);
        qalSource3f(handle, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        qalSource3f(handle, AL_POSITION, 0.0f, 0.0f, 0.0f);
        qalSource3f(handle, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    }
    if (Out()) Out()->Printf("OpenAL: found %d hardware voices\n", static_cast<int>(sourceCount));
    const uint32_t found = sourceCount;
    // s_minStereo is a share of 60 voices, scaled to what was found and rounded down. With 12 and
    // 32 sources: 12 * 32 / 60 = 6 stereo, 6 + 3 = 9 sources deleted, 23 left, of which 17 are
    // mono, matching the printed 32 - 12 - 3.
    const int stereo = std::max(0, CVarInteger("s_minStereo")) * static_cast<int>(sourceCount) / 60;
    // A stereo source stands for two voices: one source less for each, and three kept spare.
    for (int i = 0; i < stereo + 3 && sourceCount > 0; ++i) {
        // Deleting from the end keeps the live entries contiguous from 0 to sourceCount - 1, the
        // range the pool's loops walk.
        hxOpenALSource& last = sources[--sourceCount];
        qalDeleteSources(1, &last.handle);
        last = hxOpenALSource{};
    }
    // The mark is permanent for the run: AllocOpenALSource hands a marked source only to stereo
    // sounds and an unmarked one only to mono.
    for (int i = 0; i < stereo && static_cast<uint32_t>(i) < sourceCount; ++i) sources[i].stereo = true;
    if (Out()) {
        Out()->Printf("OpenAL: found %d mono voices\n", static_cast<int>(found) - 2 * stereo - 3);
        Out()->Printf("OpenAL: found %d stereo voices\n", stereo);
    }
    // Area reverb goes through EFX's auxiliary slots where the device has them.
    if (StartEFX()) {
        if (Out()) Out()->Printf("OpenAL: found EFX extension, 4 effect slots\n");
    } else {
        // Missing EFX does not fail the start; OpenAL output goes on without reverb and occlusion.
        SetBool("s_useEAXReverb", false);
        SetBool("s_useEAXOcclusion", false);
    }
    return true;
}

// True only when a started output was stopped; otherwise just a leftover output object is deleted.
bool hxSoundSystemLocal::StopHardware() {
    if (!isInitialized) {
        delete hardware;
        hardware = nullptr;
        return false;
    }
    shutdown = true;
    if (useOpenAL) {
        Sys_SleepMs(100);
        Print("Shutting down sound hardware\n");
    }
    StopVoiceInput();
    if (useOpenAL) StopOpenAL();
    delete hardware;
    hardware = nullptr;
    isInitialized = false;
    delete[] meterImage;
    meterImage = nullptr;
    return true;
}

// Takes things down in the reverse of their dependence: sources, the channels' streaming buffers,
// the samples' buffers, EFX, context, device and at last the library. A buffer still attached to a
// source cannot be deleted, hence sources first.
void hxSoundSystemLocal::StopOpenAL() {
    Sys_LockSection(0);
    for (uint32_t i = 0; i < sourceCount; ++i) {
        hxOpenALSource& entry = sources[i];
        if (entry.owner != nullptr) {
            // Reaches FreeSourcesOfHandle, which clears the owner but keeps the entry's handle, so
            // the deletion below still has it.
            entry.owner->ALStop();
        } else if (qalIsSource(entry.handle)) {
            qalSourceStop(entry.handle);
            qalSourcei(entry.handle, AL_BUFFER, 0);
        }
        qalDeleteSources(1, &entry.handle);
        entry = hxOpenALSource{};
    }
    // Channels that never held a source may still hold streaming buffers.
    for (int i = 0; i < emitters.Num(); ++i)
        if (emitters[i])
            for (hxSoundChannel& c : emitters[i]->channels) c.ALStop();
    sourceCount = 0;
    if (soundCache != nullptr) soundCache->ReleaseOpenALBuffers();
    StopEFX();
    // Not earlier: ALStop skips its OpenAL work when this is false, and the channels' buffers
    // above would then stay undeleted.
    useOpenAL = false;
    qalcMakeContextCurrent(nullptr);
    if (alContext) qalcDestroyContext(alContext);
    if (alDevice) qalcCloseDevice(alDevice);
    alContext = nullptr;
    alDevice = nullptr;
    Sys_UnlockSection(0);
    // Comes last because the calls above go through entry points of this library.
    QAL_Shutdown();
}

// ---- the source pool ----

int hxSoundSystemLocal::AllocOpenALSource(hxSoundChannel* channel, bool restartable, bool stereo) {
    const int now = Sys_ElapsedMs();
    int chosen = -1;
    // The best victim of each kind, should no source be free: 0 silent and not restartable, 1
    // silent and restartable, 2 audible and not restartable. An audible restartable source fits no
    // kind and is never taken.
    int candidate[3] = {-1, -1, -1};
    // Starting from now with a strict comparison means a source handed out in this same
    // millisecond is not taken away again.
    int oldest[3] = {now, now, now};
    for (uint32_t i = 0; i < sourceCount && chosen < 0; ++i) {
        const hxOpenALSource& e = sources[i];
        if (e.stereo != stereo) continue;
        if (!e.inUse) {
            chosen = static_cast<int>(i);
            break;
        }
        const bool silent = e.owner != nullptr && e.owner->volume < SND_EPSILON;
        int kind = -1;
        if (!e.restartable && silent) {
            kind = 0;
        } else if (e.restartable && silent) {
            kind = 1;
        } else if (!e.restartable) {
            kind = 2;
        }
        if (kind >= 0 && e.allocTime < oldest[kind]) {
            oldest[kind] = e.allocTime;
            candidate[kind] = static_cast<int>(i);
        }
    }
    // Kind comes before age. At 5000 ms, a silent one-shot allocated at 4900 is taken ahead of an
    // audible one allocated at 1000; age decides only within a kind.
    for (int k = 0; k < 3 && chosen < 0; ++k) chosen = candidate[k];
    if (chosen < 0) {
        if (Out()) {
            const char* name = channel == nullptr                  ? "no chan"
                               : channel->soundShader != nullptr ? channel->soundShader->GetName()
                                                                 : "no sound shader";
            Out()->DeveloperWarning("AllocOpenALSource failed - %s", name);
        }
        // The caller stores this as the channel's source, so the channel asks again the next time
        // it is mixed.
        return -1;
    }
    hxOpenALSource& e = sources[chosen];
    if (e.owner != nullptr) {
        hxSoundChannel* owner = e.owner;
        // A restartable owner is marked to start again once it gets another source; any other
        // owner is stopped for good.
        if (e.restartable) {
            owner->triggered = true;
        } else {
            owner->Stop();
        }
        owner->ALStop();
    }
    // Written after the old owner's ALStop, which clears owner, inUse and restartable of this very
    // entry and would wipe the new values.
    e.owner = channel;
    e.allocTime = now;
    e.inUse = true;
    e.restartable = restartable;
    // The OpenAL name, not the place in the table; that is why sources are given back by searching
    // for their handle.
    return static_cast<int>(e.handle);
}

// Only bookkeeping: the source must already be stopped and detached, as ALStop does. Handle and
// stereo mark stay, since they belong to the source and not to its user.
void hxSoundSystemLocal::FreeSourcesOfHandle(uint32_t handle) {
    for (uint32_t i = 0; i < sourceCount; ++i) {
        hxOpenALSource& e = sources[i];
        if (e.handle != handle) continue;
        if (e.owner != nullptr) e.owner->openalSource = -1;
        e.inUse = false;
        e.owner = nullptr;
        e.restartable = false;
    }
}

// Gives back the source and both sets of streaming buffers. A channel that holds neither may call
// it too, and with OpenAL off it only forgets its source.
void hxSoundChannel::ALStop() {
    hxSoundSystemLocal& system = soundSystemLocal;
    if (system.useOpenAL && QAL_Loaded()) {
        if (openalSource != -1 && qalIsSource(static_cast<ALuint>(openalSource))) {
            const ALuint source = static_cast<ALuint>(openalSource);
            qalSourceStop(source);
            // A stopped source lets go of its whole queue here. Without this the buffers would
            // still be in use and their deletion below would be refused.
            qalSourcei(source, AL_BUFFER, 0);
            system.FreeSourcesOfHandle(source);
        }
        for (uint32_t* set : {openalStreamingBuffer, lastOpenalStreamingBuffer}) {
            for (int i = 0; i < 3; ++i) {
                if (set[i] != 0 && qalIsBuffer(set[i])) qalDeleteBuffers(1, &set[i]);
                set[i] = 0;
            }
        }
    }
    openalSource = -1;
}

// ---- the mix's OpenAL side ----

void hxSoundSystemLocal::MixListenerSilent() {
    // Listener gain scales all sources at once, so their own gains stay untouched;
    // MixListenerPlace sets it back to 1.
    if (useOpenAL) qalListenerf(AL_GAIN, 0.0f);
}

void hxSoundSystemLocal::MixListenerPlace() {
    if (!useOpenAL) return;
    qalListenerf(AL_GAIN, 1.0f);
    float position[3];
    ToAL(listenerPos, position);
    qalListenerfv(AL_POSITION, position);
    // OpenAL takes the facing direction first and the up direction second. An identity axis gives
    // (0, 0, -1) and (0, 1, 0).
    float orientation[6];
    ToAL(listenerAxis[0], orientation);
    ToAL(listenerAxis[2], orientation + 3);
    qalListenerfv(AL_ORIENTATION, orientation);
}

// Takes pitch times BLOCK frames so that a buffer lasts about one block of output at any pitch: at
// pitch 2, twice the frames are played twice as fast. With nothing produced, the offset stays and
// the caller must not queue the buffer.
bool hxSoundSystemLocal::FillStreamingBuffer(hxSoundChannel* c, uint32_t buffer, float pitch) {
    const bool stereo = c->leadinSample->channels == 2;
    const int frames = static_cast<int>(pitch * BLOCK);
    const int values = stereo ? frames * 2 : frames;
    // The stream offset counts frames, while the gathering counts single values: frame 1000 of a
    // stereo sound is value 2000.
    const uint32_t at = static_cast<uint32_t>(c->openalStreamingOffset);
    const int produced = c->GatherChannelSamples(static_cast<int>(stereo ? at * 2u : at), values, scratchBuffer);
    if (produced <= 0) return false;
    // Samples beyond 16 bits are cut at the limit, 40000 to 32767, where the bare cast could wrap
    // to the opposite sign.
    for (int i = 0; i < values; ++i)
        streamSamples[i] = static_cast<int16_t>(std::clamp(scratchBuffer[i], -32768.0f, 32767.0f));
    qalBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, streamSamples,
                  values * static_cast<int>(sizeof(int16_t)), 44100);
    c->openalStreamingOffset = static_cast<int32_t>(at + static_cast<uint32_t>(frames));
    return true;
}

// Handles one channel for one block: finds it a source, updates place and gain, feeds its buffers,
// sets filter and sends, and plays it if triggered. That flag asks for a start from scratch and
// stays set until the source has been played.
void hxSoundSystemLocal::MixChannelOpenAL(hxSoundEmitterLocal* emitter, hxSoundChannel* c, int, int offset,
                                          float pitch, int flags, const hxVec3& where) {
    if (emitter->removeStatus >= 2 || c->leadinSample == nullptr || c->decoder == nullptr) return;
    const bool looping = (c->parms.soundShaderFlags & SSF_LOOPING) != 0;
    hxSoundSample* loopSample = c->soundShader != nullptr ? c->soundShader->entries[0] : nullptr;
    const bool leadinHeld = c->leadinSample->hardwareBuffer;
    const bool loopHeld = loopSample != nullptr && loopSample->hardwareBuffer;
    if (c->openalSource == -1 || !qalIsSource(static_cast<ALuint>(c->openalSource))) {
        // A stream can be given back and restarted where the channel is; a one-shot held whole
        // in a buffer cannot.
        const bool restartable = !(leadinHeld && loopHeld && !looping);
        c->openalSource = AllocOpenALSource(c, restartable, c->leadinSample->channels == 2);
        if (c->triggerState) {
            c->openalStreamingOffset = offset;
            c->triggered = true;
        }
        if (c->openalSource == -1) return;
    }
    const ALuint source = static_cast<ALuint>(c->openalSource);
    // OpenAL refuses to change AL_BUFFER on a playing source, and both kinds of start below do
    // that.
    if (c->triggered) qalSourceStop(source);
    if (!(flags & (SSF_GLOBAL | SSF_OMNIDIRECTIONAL))) {
        float p[3];
        ToAL(where, p);
        qalSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        qalSource3f(source, AL_POSITION, p[0], p[1], p[2]);
    } else {
        qalSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        // Relative to the listener, so the sound follows it: at its head, or with SSF_CENTER one
        // unit straight ahead, as -z is forward.
        qalSource3f(source, AL_POSITION, 0.0f, 0.0f, (flags & SSF_CENTER) ? -1.0f : 0.0f);
    }
    qalSourcef(source, AL_GAIN, std::min(c->volume, 1.0f));
    // OpenAL loops only a sample held whole. On a looping source queued buffers never count as
    // processed, so a looping stream would never be refilled.
    qalSourcei(source, AL_LOOPING, looping && loopHeld ? AL_TRUE : AL_FALSE);
    qalSourcef(source, AL_REFERENCE_DISTANCE, c->parms.minDistance);
    qalSourcef(source, AL_MAX_DISTANCE, c->parms.maxDistance);
    qalSourcef(source, AL_PITCH, pitch <= 0.25f ? 0.25f : pitch);

    const hxSoundSample* playing = looping ? loopSample : c->leadinSample;
    const bool held = playing != nullptr && playing->hardwareBuffer;
    if (held) {
        if (c->triggered) qalSourcei(source, AL_BUFFER, static_cast<ALint>(playing->openalBuffer));
    } else if (c->triggered) {
        // Detaching empties the queue of the previous start. Buffers are kept for one more start
        // before deletion: those of the first start move to the last set at the second and are
        // deleted at the third, or by ALStop.
        qalSourcei(source, AL_BUFFER, 0);
        for (int i = 0; i < 3; ++i) {
            if (c->lastOpenalStreamingBuffer[i] != 0 && qalIsBuffer(c->lastOpenalStreamingBuffer[i]))
                qalDeleteBuffers(1, &c->lastOpenalStreamingBuffer[i]);
            c->lastOpenalStreamingBuffer[i] = c->openalStreamingBuffer[i];
        }
        qalGenBuffers(3, c->openalStreamingBuffer);
        for (uint32_t& buffer : c->openalStreamingBuffer)
            if (FillStreamingBuffer(c, buffer, pitch)) qalSourceQueueBuffers(source, 1, &buffer);
    } else {
        // A running stream: only buffers already played may be unqueued. Each is refilled and goes
        // to the back of the queue while the others keep playing.
        ALint processed = 0;
        qalGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        processed = std::clamp(processed, 0, 3);
        for (int i = 0; i < processed; ++i) {
            ALuint buffer = 0;
            qalSourceUnqueueBuffers(source, 1, &buffer);
            if (FillStreamingBuffer(c, buffer, pitch)) qalSourceQueueBuffers(source, 1, &buffer);
        }
        // The stream ran dry: it starts again from where the channel is.
        if (processed == 3) c->triggered = true;
    }
    // Occlusion: the direct path through a low-pass of 15 dB per closed door on the way.
    if (efxAvailable && CVarBool("s_useEAXOcclusion") && c->leadinSample->channels == 1) {
        const bool occluded = !(flags & SSF_NO_OCCLUSION) && CVarBool("s_useOcclusion");
        // Two closed portals make 30 dB. When occlusion is off the call is still made with 0, so a
        // source muffled earlier is opened again.
        SetOcclusion(source, occluded ? emitter->closedPortals : 0);
    }
    // Area reverb: the emitter's area's slot and the listener's (primary) slot, for mono sounds.
    if (efxAvailable && efxLoaded && qalSource3i != nullptr && c->leadinSample->channels == 1) {
        const int own = SlotForArea(emitter->lastValidPortalArea);
        // Reverb turned off at the console also takes the sends away from playing sources.
        const bool dry = c->triggerChannel == 10 || !CVarBool("s_useEAXReverb");
        const ALint first = own >= 0 && !dry ? static_cast<ALint>(efxSlots[own]) : AL_EFFECTSLOT_NULL;
        // Left empty when both areas share a slot, or the same reverb would be fed twice: with own
        // and primary both 2, only the first send gets slot 2.
        const ALint second = primarySlot >= 0 && primarySlot != own && !dry ? static_cast<ALint>(efxSlots[primarySlot])
                                                                             : AL_EFFECTSLOT_NULL;
        // Both sends are written every block, so a null slot also removes one set earlier, as when
        // the emitter changes area.
        qalSource3i(source, AL_AUXILIARY_SEND_FILTER, first, 0, AL_FILTER_NULL);
        qalSource3i(source, AL_AUXILIARY_SEND_FILTER, second, 1, AL_FILTER_NULL);
    }
    if (!c->triggered) return;
    if (held) {
        // A whole sample starts once the wait it was triggered with has run out.
        c->openalStreamingOffset = std::max(c->openalStreamingOffset - BLOCK, 0);
        // While it waits, triggered stays set and each block takes one BLOCK off: a wait of 2.5
        // blocks goes to 1.5, 0.5 and 0, and the sound starts on the third call. A stream skips
        // this, its offset being a read position.
        if (c->openalStreamingOffset > 0) return;
    }
    qalSourcePlay(source);
    c->triggered = false;
}
