// hxSoundSystemLocal: the one sound system, which is also the sound world: the emitter list, the
// listener, the pause state, the sound-class fades and the local-sound emitters. Without output
// hardware it still keeps time, starts and ends sounds; the mix writes nowhere.
#pragma once

#include "baselib/containers/List.h"
#include "sound/EFXFile.h"
#include "sound/SoundEmitterLocal.h"
#include "sound/SoundSystem.h"

class hxAudioHardware;
class hxSoundCache;
struct ALCdevice_struct;
struct ALCcontext_struct;

// One OpenAL source of the pool (16 bytes in the original layout; the owner is a pointer here).
struct hxOpenALSource {
    uint32_t handle = 0;
    int32_t allocTime = 0;
    hxSoundChannel* owner = nullptr;
    bool inUse = false;
    bool restartable = false;
    bool stereo = false;
};
constexpr int SOUND_MAX_OPENAL_SOURCES = 256;

// What the mixer counts, for the statistics overlay.
struct hxSoundStats {
    int32_t runs = 0;
    int32_t timeInProcess = 1;   // ms of the last mix
    int32_t missedWindows = 0;
    int32_t activeSounds = 0;
    int32_t portalChecks = 0;
};

class hxSoundSystemLocal final : public hxSoundSystem {
public:
    hxSoundSystemLocal();
    ~hxSoundSystemLocal() override;

    void Init() override;
    void Shutdown() override;
    bool StartHardware() override;
    bool StopHardware() override;
    void RefreshVolumeFromCvar() override;
    // s_micInputLevel, once changed, to the voice microphone's volume.
    void RefreshMicVolumeFromCvar();
    void UpdateWorld() override;
    // The emitters' completion, distances and debug drawing, with voice and capture, in the
    // mixer's section.
    void UpdateEmitters();
    // s_showLevelMeter: the meter material's first stage shows the sound output.
    void AttachLevelMeter();
    void SetMute(bool mute) override;
    int DescribeDecoder(int iterator, hxSoundDecoderInfo* info) override;
    void StartSoundLevelLoad(int) override;
    void FinishSoundLevelLoad(const char*) override;
    void CompactSampleMemory() override;
    void FillSoundMemoryStats(hxMemInfo* info) override;
    void SetRenderWorld(hxRenderWorld* world) override { renderWorld = world; }
    void StopEmittersByIndex(int world) override;
    int AllocSoundEmitter(int world) override;
    void FreeSoundEmitter(int world, int index, bool immediate) override;
    hxSoundEmitter* EmitterForIndex(int world, int index) override;
    int EmitterCount() override { return emitters.Num(); }
    float ShakeAtPosition(int world, int ignored, const hxVec3* position) override;
    void SetListenerPose(const hxVec3& origin, const hxMat3& axis, int listener, int gameMs,
                         const char* areaName) override;
    void ResetListener() override;
    void FadeSoundClasses(int world, int soundClass, float decibels, float seconds) override;
    void PlayLocalSound(int slot, const char* shaderName, int channel) override;
    int ActivateSoundWorld(bool active) override;
    // With OpenAL output: plays the current world's in-use sources; pauses the rest when asked.
    void PlayOrPauseSources(bool pauseOthers);
    // A mute stops every source the output plays, whatever world it belongs to.
    void PauseAllSources();
    int ActiveSoundWorld() override { return currentWorld; }
    void PrintActiveSounds(int world) override;
    int CachedSampleCount() override;
    bool HasSampleCache() const override { return soundCache != nullptr; }
    hxSoundSample* FindSample(const char* name) override;
    void* AllocSoundMemory(int bytes) override;
    void FreeSoundMemory(void* block) override;
    bool IsInsideLevelLoad() const override;
    void StopAllEmitterSounds() override;
    int MixSamples(int startMs) override;
    int MixIntoBuffer(int sampleTime, float* buffer) override;
    int TickAndWriteSound(int timeMs) override;
    void ClearOutputBuffer() override;
    bool HasEAX4() override { return false; }
    void StartVoiceInput() override;
    void StopVoiceInput() override;
    bool VoiceInputLevel(bool talk, bool test, float* level) override;
    int ReadVoiceData(void* buffer, int size) override;
    void PlayVoiceData(int client, const char* data, int size) override;
    void MixVoiceChat(float* mixBuffer, int speakers, int time) override;
    void FlushVoice() override;
    int VoiceChannelValue(int channel) override;
    // The per-frame voice step: received voice decoded, and resampled for the software mix.
    void UpdateVoice();
    const char* FindReverbEffect(int index) override;
    int ReverbAreaCount() override { return areaReverbs.Num(); }
    int ReverbForArea(int area) override;
    bool SetAreaReverb(int area, const char* effectName, const char* fileName) override;
    void StartCaptureToRaw(int world, const char* baseName, const char* extension) override;
    void StopCaptureAndWriteWav(int world) override;
    hxSoundImageRecord* WaveformImageForTime(hxSoundImageRecord* image, int time, bool waveform) override;
    void SaveSoundWorld(int world, hxFile* file) override;
    void ReadFromSaveGame(int world, hxFile* file) override;
    void StartSoundDemoRecording(int world, hxDemoFile* demo) override;
    void StopSoundDemoRecording(int world) override;
    void ProcessDemoCommand(int world, hxDemoFile* demo) override;
    const char* AudioDeviceName(int n) override;
    const char* DefaultAudioDeviceName() override;
    // Takes one argument and does nothing; not part of the interface.
    virtual void Reserved(int) {}

    // The sound time in 44.1 kHz samples: the mixer's with output hardware, else the elapsed
    // real time converted.
    int Current44kHzTime() const;
    static int MillisecondsToSamples(int ms) { return ms * 4410 / 100; }
    hxSoundEmitterLocal* AllocLocalSoundEmitter(int world);
    void OffsetSoundTime(int delta);
    // 0..1 of what the emitter's channels sound like at a time, the loudest of them weighted.
    float EmitterAmplitude(hxSoundEmitterLocal* emitter, int time, const hxVec3* position, int channel,
                           bool shakesOnly, int mask);
    void ListSounds(const char* filter);
    void ListSoundDecoders();
    void Restart();
    // Clears the world: every emitter stopped and reset, the local-sound slots emptied.
    void ClearSoundWorld();
    // For the OpenGL start-up of a process that turns client: a system initialised as a
    // dedicated server is restarted first, so the sample cache exists before the hardware.
    bool StartForClient();
    // s_noSound, or a dedicated server.
    static bool NoSound();

    // ---- the mix (one block of 4096 frames at a sound time) ----
    void MixLoop(int time, int speakers, float* buffer);
    void UpdateChannelVolume(hxSoundEmitterLocal* emitter, hxSoundChannel* channel, int time);
    // Per-speaker gains of a source heard from the listener; nearFactor 1 is at or past the
    // minimum distance, 0 at the listener.
    static void CalcSpeakerGains(int speakers, const hxVec3& source, const hxVec3& listenerPos,
                                 const hxMat3& listenerAxis, float gains[6], float nearFactor);
    void MixChannel(hxSoundEmitterLocal* emitter, hxSoundChannel* channel, int time, int speakers, float* buffer);
    void AdvanceSilentChannel(hxSoundChannel* channel, int time);
    // The emitter's shortest way to the listener through portals: its distance, the point it is
    // heard from and the closed doors on the way. visited chains the areas already on the path.
    struct hxFloodVisit {
        int area;
        const hxFloodVisit* previous;
    };
    void FloodPortalDistance(int depth, const hxFloodVisit* visited, int area, float distance, int closedPortals,
                             const hxVec3& point, hxSoundEmitterLocal* emitter);
    // The OpenAL side of the mix: the listener muted until it has a place, the listener placed,
    // and a channel's source fed.
    void MixListenerSilent();
    void MixListenerPlace();
    void MixChannelOpenAL(hxSoundEmitterLocal* emitter, hxSoundChannel* channel, int time, int offset, float pitch,
                          int flags, const hxVec3& where);
    // The mix block in 16-bit samples into the output's ring at a block of it.
    void WriteBlockToRing(int ringBlock, int speakers);
    // ---- area reverb ----
    // The map's ".reverb" table of effects per area; the table has the render world's areas.
    void LoadReverbFile(const char* mapName);
    // The listener's area and up to three areas nearest through its portals.
    struct hxReverbCandidate {
        int area = -1;
        int portal = -1;   // index among the listener area's portals, -1 for the own area
        float distance = 3.4028235e38f;
    };
    void ReverbCandidates(hxReverbCandidate candidates[4]) const;
    // Each candidate's slot (-1 dropped): kept where its area already is, else the first free.
    void AssignReverbSlots(const hxReverbCandidate candidates[4], int slots[4]);
    // The slots of this block loaded through EFX; the primary is the listener's.
    void UpdateReverbSlots();
    // The slot holding an area's reverb, -1 none.
    int SlotForArea(int area) const;
    bool StartEFX();
    // The source's direct filter for a number of closed doors (0 none).
    void SetOcclusion(uint32_t source, int closedPortals);
    void StopEFX();

    // ---- capture ----
    // One block of the world into the capture files once game time is a block ahead.
    void WriteCaptureBlock();
    bool Capturing() const { return captureFiles[0] != nullptr; }
    // Sound time for new starts and fades: a capture mixes at its own time, not the device's.
    int SoundNow() const { return Capturing() ? aviTime : Current44kHzTime(); }

    // ---- saves and demos ----
    void WriteWorldState(hxFile* file);
    // The demo being recorded with a sound record of the command begun, null when none is.
    hxDemoFile* DemoRecord(int command);
    static void WriteDemoParms(hxDemoFile* demo, const hxSoundParms& parms);

    // ---- OpenAL output ----
    // The handle of a source of the pool for the channel, -1 with a warning when none is free.
    int AllocOpenALSource(hxSoundChannel* channel, bool restartable, bool stereo);
    void FreeSourcesOfHandle(uint32_t handle);
    // Removes the names of devices that only wrap another ("Generic Software", "DirectSound",
    // "MMSYSTEM") from a list, moving the rest up; the count left.
    static int DropHiddenDeviceNames(char (*names)[128], int filled);
    // The name a device is shown by: an Audigy without EAX 3.0 is the older card that reports
    // itself as one, "SB Live Audio".
    static const char* ReportedDeviceName(const char* name, bool hasEAX3);
    // Opens the device, context and sources; false leaves the software path.
    bool StartOpenAL();
    // A started device begins with a fresh listener, game clock, class fades and no capture.
    void ResetWorldState();
    void StopOpenAL();
    // Fills one streaming buffer from the channel's decoder; false when it yields nothing.
    bool FillStreamingBuffer(hxSoundChannel* channel, uint32_t buffer, float pitch);
    // The mix feeds OpenAL sources rather than finalMixBuffer.
    bool UsingOpenAL() const { return useOpenAL; }

    hxRenderWorld* renderWorld = nullptr;
    hxDemoFile* demoWriteFile = nullptr;
    int32_t aviTime = 0;
    hxList<int> areaReverbs;
    hxEFXFile efxFile;
    bool efxLoaded = false;
    bool efxAvailable = false;   // the device has ALC_EXT_EFX and four slots were made
    bool slotUsable[4] = {};
    int32_t slotArea[4] = {-1, -1, -1, -1};
    uint32_t efxSlots[4] = {};
    uint32_t efxEffects[4] = {};
    uint32_t occlusionFilter = 0;
    int32_t primarySlot = -1;
    hxFile* captureFiles[6] = {};
    hxStr captureBase;
    hxStr captureExtension;
    int32_t meterLevels[256] = {};
    int32_t meterPeakTimes[256] = {};
    uint8_t* meterImage = nullptr;   // 256 x 128 RGBA, made on first use
    hxMat3 listenerAxis;
    hxVec3 listenerPos{0.0f, 0.0f, 0.0f};
    int32_t listenerId = 0;
    int32_t listenerArea = 0;
    int32_t lastGameMs = 0;
    int32_t game44kHz = 0;
    int32_t pauseTime = -1;
    hxList<hxSoundEmitterLocal*> emitters;
    hxSoundFade classFades[4];
    hxSoundEmitterLocal* localSounds[4] = {};
    int32_t currentWorld = 0;
    hxSoundCache* soundCache = nullptr;
    int32_t currentSoundTime = 0;
    hxAudioHardware* hardware = nullptr;   // the output the mix goes to; null plays nothing
    bool useOpenAL = false;
    int32_t oldWritePos = 0;
    int32_t bufferWraps = 0;
    int32_t nextWriteBlock = -1;
    hxSoundStats soundStats;
    alignas(16) float mixBuffer[6 * 4096] = {};
    float* finalMixBuffer = mixBuffer;
    // One block of the channel being mixed: a stereo block, or a mono one gathered at up to 4x
    // pitch before it is resampled; an OpenAL stream takes up to 4x a stereo block.
    alignas(16) float scratchBuffer[8 * 4096] = {};
    alignas(16) int16_t streamSamples[8 * 4096] = {};
    ALCdevice_struct* alDevice = nullptr;   // OpenAL's device and context types
    ALCcontext_struct* alContext = nullptr;
    uint32_t sourceCount = 0;
    hxOpenALSource sources[SOUND_MAX_OPENAL_SOURCES];
    char deviceName[128] = {};
    bool isInitialized = false;
    bool voiceChatActive = false;
    bool muted = false;
    bool shutdown = false;
    uint32_t localRandom = 0;
    // When set, the sound time tests give (44.1 kHz samples); -1 reads the clock.
    int32_t forcedSoundTime = -1;
};

extern hxSoundSystemLocal soundSystemLocal;
