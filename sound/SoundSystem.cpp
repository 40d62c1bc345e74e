// The sound system object: its lifetime (Init, Shutdown, hardware start and stop, restart), the
// sample-cache questions it answers and the commands that list samples and decoders.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "sound/QAL.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sys/Platform.h"

#include <algorithm>
#include <iterator>

namespace {

// Read-only and on by default, as a dedicated server needs it: a process that starts its window
// as a client sets it to 0 and then applies the command line's own setting, if any.
hxCVar s_noSound("s_noSound", "1", CVF_BOOL | CVF_SOUND | CVF_READ_ONLY, "", CompleteBoolean);
hxCVar s_maxSoundsPerShader("s_maxSoundsPerShader", "0", CVF_SOUND | CVF_ARCHIVE, "", 0, 10,
                             CompleteIntegerRange<0, 10>);
hxCVar s_numberOfSpeakers("s_numberOfSpeakers", "2", CVF_SOUND | CVF_ARCHIVE, "number of speakers");

hxCommon* Out() { return hxLib::commonService; }

void Cmd_ListSounds(const hxCmdArgs& args) { soundSystemLocal.ListSounds(args.Argc() > 1 ? args.Argv(1) : nullptr); }
void Cmd_ListSoundDecoders(const hxCmdArgs&) { soundSystemLocal.ListSoundDecoders(); }
void Cmd_ReloadSounds(const hxCmdArgs& args) {
    if (soundSystemLocal.soundCache == nullptr) return;
    if (hxLib::fileService) hxLib::fileService->SetLoadingAllowed(true);
    soundSystemLocal.SetMute(true);
    soundSystemLocal.soundCache->ReloadSounds(args.Argc() == 2);
    soundSystemLocal.SetMute(false);
    if (Out()) Out()->Printf("sound: changed sounds reloaded\n");
    if (hxLib::fileService) hxLib::fileService->SetLoadingAllowed(false);
}
void Cmd_Restart(const hxCmdArgs&) { soundSystemLocal.Restart(); }

int SoundTimeForDecoders() { return soundSystemLocal.Current44kHzTime(); }

}  // namespace

hxSoundSystemLocal soundSystemLocal;
hxSoundSystem* soundSystem = &soundSystemLocal;

int hxSoundSystem::CurrentMilliseconds() { return Sys_ElapsedMs(); }

bool hxSoundSystem::ValidateShaderDistances(hxSoundShader* shader) {
    if (!shader || shader->MinDistance() <= shader->MaxDistance()) return true;
    if (hxLib::commonService)
        hxLib::commonService->DeveloperWarning("max distance less than min distance for '%s'", shader->GetName());
    shader->MakeDefault();
    return false;
}

hxSoundSystemLocal::hxSoundSystemLocal() {
    emitters.SetGranularity(16);
    for (hxSoundFade& fade : classFades) fade.Clear();
}

hxSoundSystemLocal::~hxSoundSystemLocal() {
    // Shutdown has given the channels' decoders back by now.
    emitters.DeleteAll();
}

int hxSoundSystemLocal::Current44kHzTime() const {
    if (forcedSoundTime >= 0) return forcedSoundTime;
    if (hardware) return currentSoundTime;
    // Real time at 44.1 samples per ms: without output no mixer counts the samples, and the clock
    // counts samples as the mixer's does. 176.4 a ms would run a dedicated server's sound clock,
    // and every sound's end time read from it, four times fast.
    return static_cast<int>(static_cast<int64_t>(Sys_ElapsedMs()) * 441 / 10);
}

void hxSoundSystemLocal::Init() {
    if (Out()) Out()->Printf("-------- Initializing Sound System ----------\n");
    isInitialized = muted = shutdown = false;
    // A second Init without Shutdown leaves no channel on a sample of the old cache.
    if (soundCache) {
        ClearSoundWorld();
        delete soundCache;
    }
    soundCache = nullptr;
    ::soundCache = nullptr;
    currentSoundTime = 0;
    oldWritePos = bufferWraps = 0;
    nextWriteBlock = -1;
    // A client start runs Init again: the meter starts from silence, not the last run's peaks.
    std::fill(std::begin(meterLevels), std::end(meterLevels), 0);
    std::fill(std::begin(meterPeakTimes), std::end(meterPeakTimes), 0);
    if (!NoSound()) {
        SetSampleDecoderClock(SoundTimeForDecoders);
        hxSampleDecoder::Init();
        soundCache = new hxSoundCache;
        ::soundCache = soundCache;
    }
    if (cmdSystem) {
        cmdSystem->AddCommand("listSounds", Cmd_ListSounds, CMDFLAG_SOUND, "lists all sounds");
        cmdSystem->AddCommand("listSoundDecoders", Cmd_ListSoundDecoders, CMDFLAG_SOUND, "list active sound decoders");
        cmdSystem->AddCommand("reloadSounds", Cmd_ReloadSounds, CMDFLAG_SOUND | CMDFLAG_CHEAT, "reloads all sounds");
        cmdSystem->AddCommand("s_restart", Cmd_Restart, CMDFLAG_SOUND, "restarts the sound system");
    }
    if (Out()) {
        Out()->Printf("sound system initialized.\n");
        Out()->Printf("---------------------------------------------\n");
    }
}

bool hxSoundSystemLocal::NoSound() {
    return hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarBool("s_noSound") ||
           hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0;
}

bool hxSoundSystemLocal::StartForClient() {
    if (soundCache == nullptr && !NoSound()) {
        Shutdown();
        Init();
    }
    // An empty device setting names the default device, so the choice shows and is kept.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarString("s_deviceName")[0] == '\0')
        hxLib::cvarService->SetCVarString("s_deviceName", DefaultAudioDeviceName());
    return StartHardware();
}

void hxSoundSystemLocal::ClearSoundWorld() {
    Sys_LockSection(0);
    StopCaptureAndWriteWav(0);
    StopEmittersByIndex(-1);
    for (int i = 0; i < emitters.Num(); ++i)
        if (emitters[i]) emitters[i]->Clear();
    for (hxSoundEmitterLocal*& local : localSounds) local = nullptr;
    Sys_UnlockSection(0);
}

void hxSoundSystemLocal::Shutdown() {
    ClearSoundWorld();
    StopHardware();
    if (soundCache) {
        soundCache->PurgeAll();
        delete soundCache;
        soundCache = nullptr;
        ::soundCache = nullptr;
    }
    efxFile.Clear();
    efxLoaded = false;
    // The emitters' channels give their decoders back before the decoder blocks go.
    for (int i = 0; i < emitters.Num(); ++i)
        if (emitters[i]) emitters[i]->Clear();
    hxSampleDecoder::Shutdown();
}

void hxSoundSystemLocal::Restart() {
    if (Out()) Out()->Printf("Sound System Restart...\n");
    SetMute(true);
    StopHardware();
    StartHardware();
    // With OpenAL the start-up has reloaded them into their buffers already.
    if (!useOpenAL && soundCache) soundCache->ReloadSounds(true);
    SetMute(false);
}


void hxSoundSystemLocal::CompactSampleMemory() {
    if (soundCache) soundCache->CompactMemory();
}

void hxSoundSystemLocal::FillSoundMemoryStats(hxMemInfo* info) {
    if (soundCache) soundCache->PrintMemInfo(info);
}

int hxSoundSystemLocal::CachedSampleCount() { return soundCache ? soundCache->TotalSampleMemory() : 0; }

hxSoundSample* hxSoundSystemLocal::FindSample(const char* name) {
    return soundCache ? soundCache->FindSound(name) : nullptr;
}

void* hxSoundSystemLocal::AllocSoundMemory(int bytes) { return hxSoundCache::AllocSoundMemory(bytes); }
void hxSoundSystemLocal::FreeSoundMemory(void* block) { hxSoundCache::FreeSoundMemory(block); }

bool hxSoundSystemLocal::IsInsideLevelLoad() const { return soundCache != nullptr && soundCache->IsInsideLevelLoad(); }

void hxSoundSystemLocal::ListSounds(const char* filter) {
    hxCommon* out = Out();
    if (!out) return;
    if (soundCache == nullptr) {
        out->Printf("No sound.\n");
        return;
    }
    int64_t listed = 0, values = 0, oggBytes = 0, pcmBytes = 0, alBytes = 0;
    for (int i = 0; i < soundCache->Num(); ++i) {
        const hxSoundSample* s = soundCache->GetObject(i);
        if (s == nullptr) continue;
        if (filter && filter[0] && !hxStr::MatchWildcard(filter, s->name.Text(), false)) continue;
        out->Printf("%s %dkHz %6dms %5dkB %4s %s%s\n", s->channels == 2 ? "ST" : "  ", s->samplesPerSec / 1000,
                    SamplesToMilliseconds(s->LengthIn44kHzSamples()), s->memSize >> 10, s->compressed ? "OGG" : "WAV",
                    s->name.Text(), s->defaultSound ? "(DEFAULTED)" : s->purged ? "(PURGED)" : "");
        listed++;
        values += s->numSamples;
        if (s->purged) continue;
        if (s->compressed) {
            oggBytes += s->memSize;
        } else {
            pcmBytes += s->memSize;
        }
        if (s->hardwareBuffer) alBytes += s->memSize;
    }
    out->Printf("%8d total sounds\n", static_cast<int>(listed));
    out->Printf("%8d total samples loaded\n", static_cast<int>(values));
    out->Printf("%8d kB OGG samples loaded\n", static_cast<int>(oggBytes >> 10));
    out->Printf("%8d kB PCM samples loaded\n", static_cast<int>(pcmBytes >> 10));
    out->Printf("%8d kB total system memory used\n", static_cast<int>((oggBytes + pcmBytes) >> 10));
    out->Printf("%8d kB total openal memory used\n", static_cast<int>(alBytes >> 10));
    if (QAL_Loaded() && qalGetInteger != nullptr && qalGetEnumValue != nullptr) {
        // The sound card's own memory, by the names of the extension that reports it; a library
        // without it knows neither name and reads 0 for both.
        const int size = qalGetInteger(qalGetEnumValue("AL_EAX_RAM_SIZE"));
        const int left = qalGetInteger(qalGetEnumValue("AL_EAX_RAM_FREE"));
        out->Printf("%8d kB total onboard memory used\n", (size - left) / 1024);
    }
}

void hxSoundSystemLocal::ListSoundDecoders() {
    hxCommon* out = Out();
    if (!out) return;
    const int now = Current44kHzTime();
    int waiting = 0, active = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < emitters.Num(); ++i) {
            hxSoundEmitterLocal* e = emitters[i];
            if (!e) continue;
            for (const hxSoundChannel& c : e->channels) {
                if (!c.decoder || !c.leadinSample) continue;
                const hxSoundSample* decoding = c.decoder->GetSample();
                const hxSoundSample* s = c.leadinSample;
                if (pass == 0 && decoding == nullptr) {
                    out->Printf("%3d waiting %s: %s\n", waiting++, s->compressed ? "OGG" : "WAV", s->name.Text());
                } else if (pass == 1 && decoding != nullptr) {
                    const int64_t length = int64_t{decoding->LengthIn44kHzSamples()} * decoding->channels;
                    int64_t since = now - c.trigger44kHzTime;
                    if (length > 0) since = c.Looping() ? since % length : std::min(since, length);
                    const int percent = length > 0 ? static_cast<int>(since * 100 / length) : 100;
                    out->Printf("%3d decoding %3d%% %s: %s\n", active++, percent, decoding->compressed ? "OGG" : "WAV",
                                decoding->name.Text());
                }
            }
        }
    }
    out->Printf("%d decoders\n", waiting + active);
    out->Printf("%d waiting decoders\n", waiting);
    out->Printf("%d active decoders\n", active);
    out->Printf("%d kB decoder memory in %d blocks\n", hxSampleDecoder::GetUsedBlockMemory() >> 10,
                hxSampleDecoder::GetNumUsedBlocks());
}
