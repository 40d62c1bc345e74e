// The engine's emitters and channels: starting a shader on a channel, fades, completion, the
// distance to the listener and the gathering of a channel's values for the mix.
#include "sound/SoundEmitterLocal.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sys/Platform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace {

// Holds section 0 for the lifetime of the object, so each early return of a method releases it.
// Copying is deleted because a copy would unlock the section a second time.
struct SoundSection {
    SoundSection() { Sys_LockSection(0); }
    ~SoundSection() { Sys_UnlockSection(0); }
    SoundSection(const SoundSection&) = delete;
    SoundSection& operator=(const SoundSection&) = delete;
};

// Without a console variable service both helpers read 0, so the switches tested through them
// count as off.
int CVarInteger(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0; }
float CVarFloat(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarFloat(name) : 0.0f; }

void ShowStart(const char* fmt, const char* text) {
    if (CVarInteger("s_showStartSound") != 0 && hxLib::commonService) hxLib::commonService->Printf(fmt, text);
}

// A request for channel 0 takes every channel. A sound started on channel 0 is in turn matched by
// no other number, so StopSound(3) leaves it playing.
bool Matches(const hxSoundChannel& c, int channel) { return channel == 0 || c.triggerChannel == channel; }

// Frames of a sample at 44.1 kHz.
int FramesOf(const hxSoundSample* sample) {
    if (sample == nullptr) return 0;
    // The sample's length counts values, and a stereo frame has two: 88200 stereo values are 44100
    // frames, one second.
    const int length = sample->LengthIn44kHzSamples();
    return sample->channels == 2 ? length / 2 : length;
}

// d * (1 / sqrt(d)) with the integer estimate and one Newton step, as the distances were always
// measured.
float FastLength(const hxVec3& v) {
    const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (d2 <= 0.0f) return 0.0f;
    const uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(d2) >> 1);
    float r = std::bit_cast<float>(bits);
    // The single Newton step leaves the result slightly low, by less than 0.2 percent: the vector
    // (3, 4, 0) measures just under 5.
    r = r * (1.5f - 0.5f * d2 * r * r);
    return d2 * r;
}

}  // namespace

// ---- the fade ----

float hxSoundFade::FadeVolumeAt44kHz(int t) const {
    // Testing the end first makes a fade of zero or negative length yield its end volume, and
    // leaves the division below with a positive length. A fade from 1 to 0 between 4096 and 8192
    // gives, at 5120, f = 0.25 and a volume of 0.75.
    if (t >= fadeEnd44kHz) return fadeEndVolume;
    if (t <= fadeStart44kHz) return fadeStartVolume;
    const float f = static_cast<float>(t - fadeStart44kHz) / static_cast<float>(fadeEnd44kHz - fadeStart44kHz);
    return fadeStartVolume + f * (fadeEndVolume - fadeStartVolume);
}

// ---- the channel ----

hxSoundChannel::~hxSoundChannel() { Clear(); }

// Resets every field for reuse. The OpenAL source and buffer names are simply overwritten, not
// given back, so a channel that may hold a source needs ALStop first, as the emitter's Clear does.
void hxSoundChannel::Clear() {
    triggerState = false;
    hxSampleDecoder::Free(decoder);
    decoder = nullptr;
    soundShader = nullptr;
    leadinSample = nullptr;
    sampleChoice = 0;
    triggerChannel = 0;
    trigger44kHzTime = 0;
    lastVolume = volume = 0.0f;
    std::fill(std::begin(lastSpeakerGains), std::end(lastSpeakerGains), 0.0f);
    parms = hxSoundParms{};
    // A default hxSoundParms has a shift of 0; 1 is the neutral pitch.
    parms.frequencyShift = 1.0f;
    openalStreamingOffset = 0;
    std::fill(std::begin(openalStreamingBuffer), std::end(openalStreamingBuffer), 0u);
    std::fill(std::begin(lastOpenalStreamingBuffer), std::end(lastOpenalStreamingBuffer), 0u);
    channelFade.Clear();
    triggered = false;
    openalSource = -1;
    freqShiftTime = 0;
    freqShiftRate = 1.0f;
    freqShiftPosition = 0.0f;
}

// Leaves leadinSample, soundShader and the OpenAL source in place. The source goes back through
// ALStop, either from the caller or from the mix loop when it meets the idle channel, and the kept
// sample still counts in StartSound's SSF_NO_DUPS test.
void hxSoundChannel::Stop() {
    triggerState = false;
    hxSampleDecoder::Free(decoder);
    decoder = nullptr;
}

// Counts are in values, not frames, so a stereo caller passes doubled numbers. With a valid dest
// and a positive count the whole range is written; the result counts just the decoded values,
// without the silence.
int hxSoundChannel::GatherChannelSamples(int sampleOffset44k, int sampleCount44k, float* dest) const {
    if (dest == nullptr || sampleCount44k <= 0) return 0;
    float* out = dest;
    int offset = sampleOffset44k;
    int count = sampleCount44k;
    if (offset < 0) {
        // An offset of -1000 with a count of 4096 writes 1000 zeros and then takes 3096 values
        // from offset 0.
        const int silence = std::min(-offset, count);
        std::fill(out, out + silence, 0.0f);
        out += silence;
        count -= silence;
        offset += silence;
    }
    if (leadinSample == nullptr || decoder == nullptr || count == 0) {
        std::fill(out, out + count, 0.0f);
        return 0;
    }
    int produced = 0;
    const int leadinLength = leadinSample->LengthIn44kHzSamples();
    if (offset < leadinLength) {
        // With a lead-in of 5000 values, offset 4096 and count 4096, 904 values come from the
        // lead-in and the other 3192 from the loop, or are silence.
        const int n = std::min(leadinLength - offset, count);
        decoder->Decode(leadinSample, offset, n, out);
        out += n;
        count -= n;
        offset += n;
        produced += n;
    }
    // The loop is entry 0 whichever variant was started. A looping shader without lead-ins
    // therefore plays its chosen entry once and then repeats the first.
    hxSoundSample* loop = Looping() && soundShader != nullptr ? soundShader->entries[0] : nullptr;
    const int loopLength = loop != nullptr ? loop->LengthIn44kHzSamples() : 0;
    // A loop of no values would never end the wrap below: it is silence.
    if (loop != nullptr && loopLength > 0) {
        // Offset 12000 after a lead-in of 5000 with a loop of 3000 resumes at 7000 % 3000 = 1000.
        // The first pass takes up to 2000 values, and later passes begin at 0.
        int at = (offset - leadinLength) % loopLength;
        while (count > 0) {
            const int n = std::min(loopLength - at, count);
            decoder->Decode(loop, at, n, out);
            out += n;
            count -= n;
            produced += n;
            at = 0;
        }
        return produced;
    }
    std::fill(out, out + count, 0.0f);
    return produced;
}

// ---- the emitter ----

hxSoundEmitterLocal::hxSoundEmitterLocal() { Clear(); }

hxSoundEmitterLocal::~hxSoundEmitterLocal() { Clear(); }

// Makes the emitter reusable. worldId and index keep their values, so they have to be set by
// whoever hands the emitter out again.
void hxSoundEmitterLocal::Clear() {
    for (hxSoundChannel& c : channels) {
        // Must come before Clear, which forgets the source number that ALStop gives back.
        c.ALStop();
        c.Clear();
    }
    removeStatus = 2;
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    listenerId = -1;
    lastValidPortalArea = -1;
    ampLocalTime = -1;
    realDistance = distance = 0.0f;
    closedPortals = 0;
    playing = hasShakes = false;
    ampTime = 0;
    amplitude = 0.0f;
    maxDistance = 10.0f;
    spatializedOrigin = hxVec3(0.0f, 0.0f, 0.0f);
    parms = hxSoundParms{};
    portalChecks = 0;
    mixVolume = 1.0f;
    mixState = 0;
}

// Zero means "not set": a base volume of 0.5 with an over volume of 0 stays 0.5, so a value cannot
// be forced to zero here. Flags are only added, never removed. Each field is read before it is
// written, which lets out be either input.
void hxSoundEmitterLocal::OverrideParms(const hxSoundParms* base, const hxSoundParms* over, hxSoundParms* out) {
    if (over == nullptr) {
        *out = *base;
        return;
    }
    out->minDistance = over->minDistance != 0.0f ? over->minDistance : base->minDistance;
    out->maxDistance = over->maxDistance != 0.0f ? over->maxDistance : base->maxDistance;
    out->shakes = over->shakes != 0.0f ? over->shakes : base->shakes;
    out->volume = over->volume != 0.0f ? over->volume : base->volume;
    out->frequencyShift = over->frequencyShift != 0.0f ? over->frequencyShift : base->frequencyShift;
    out->soundClass = over->soundClass != 0 ? over->soundClass : base->soundClass;
    out->soundShaderFlags = base->soundShaderFlags | over->soundShaderFlags;
}

// Replaces the emitter's parameters whole. Channels already playing keep the copy they took at
// their start, so new parameters count from the next StartSound, while the new origin serves the
// playing ones too. To change playing channels, use ModifySound.
void hxSoundEmitterLocal::UpdateEmitter(const hxVec3& newOrigin, const hxVec3& velocity, int listener,
                                        const hxSoundParms* newParms) {
    if (newParms == nullptr) {
        if (hxLib::commonService) hxLib::commonService->Error("hxSoundEmitterLocal::UpdateEmitter: NULL parms");
        return;
    }
    // A world-0 emitter (the local sounds) was never allocated in the demo.
    if (hxDemoFile* demo = worldId != 0 ? soundSystemLocal.DemoRecord(4) : nullptr) {
        demo->WriteInt(index);
        demo->WriteVec3(newOrigin);
        demo->WriteVec3(velocity);
        demo->WriteInt(listener);
        hxSoundSystemLocal::WriteDemoParms(demo, *newParms);
    }
    // Taken so that origin, listener and parameters change as one for whoever holds the same
    // section.
    SoundSection section;
    origin = newOrigin;
    listenerId = listener;
    parms = *newParms;
}

// Picks a variant, applies the refusal rules, takes a free channel and schedules it one block
// ahead. The result is the length of the chosen lead-in or entry in ms, also for a looping sound,
// and 0 on every refusal.
int hxSoundEmitterLocal::StartSound(const hxSoundShader* shader, int channel, float diversity, int shaderFlags) {
    if (shader == nullptr || CVarInteger("s_skipStartSound") != 0) return 0;
    hxCommon* common = hxLib::commonService;
    const bool show = CVarInteger("s_showStartSound") != 0 && common != nullptr;
    hxSoundSystemLocal& system = soundSystemLocal;
    if (show) common->Printf("StartSound %ims (%i,%i,%s) = ", system.lastGameMs, index, channel, shader->GetName());
    if (hxDemoFile* demo = worldId != 0 ? system.DemoRecord(5) : nullptr) {
        demo->WriteInt(index);
        demo->WriteIndexedString(shader->GetName());
        demo->WriteInt(channel);
        demo->WriteFloat(diversity);
        demo->WriteInt(shaderFlags);
    }

    // Left before the debug box: the render world is not the mixer's to wait on.
    std::optional<SoundSection> section;
    // The optional lets the section be released by hand before the debug box; the early returns
    // release it through the destructor.
    section.emplace();
    shader->playCount++;
    hxSoundParms chanParms = *shader->ShaderParms();
    // Parameters are layered: the shader's own, then the emitter's non-zero fields over them, then
    // the flags of this call added.
    OverrideParms(&chanParms, &parms, &chanParms);
    chanParms.soundShaderFlags |= shaderFlags;
    int start = system.SoundNow() + MIXBUFFER_SAMPLES;

    const int numEntries = shader->numEntries;
    if (numEntries <= 0) {
        ShowStart("%s", "no samples in sound shader\n");
        return 0;
    }
    // Clamped before the conversion: any float may come from a script.
    const float scaled = diversity * static_cast<float>(numEntries);
    // With 3 entries a diversity of 0.5 scales to 1.5 and picks entry 1. A diversity of 1.0 gives
    // 3.0, outside the range, and falls back to entry 0, as a negative value or one that is no
    // number does.
    int choice = scaled >= 0.0f && scaled < static_cast<float>(numEntries) ? static_cast<int>(scaled) : 0;
    auto candidate = [shader](int i) { return shader->leadins[i] != nullptr ? shader->leadins[i] : shader->entries[i]; };

    // Looks at idle channels too, as a stopped one may still hold its last sample. The choice
    // moves on by one, wrapping at the end, and the new candidate is not tested again; a shader
    // with one entry repeats it.
    if (chanParms.soundShaderFlags & SSF_NO_DUPS) {
        const hxSoundSample* wanted = candidate(choice);
        for (const hxSoundChannel& c : channels) {
            if (c.leadinSample == wanted) {
                choice = (choice + 1) % numEntries;
                break;
            }
        }
    }
    // Refuses while this emitter plays the shader on any channel; other emitters are not looked
    // at.
    if (chanParms.soundShaderFlags & SSF_PLAY_ONCE) {
        for (const hxSoundChannel& c : channels) {
            if (c.triggerState && c.soundShader == shader) {
                ShowStart("%s", "PLAY_ONCE not restarting\n");
                return 0;
            }
        }
    }
    for (const hxSoundChannel& c : channels) {
        if (c.triggerState && c.soundShader == shader && c.trigger44kHzTime == start) {
            ShowStart("%s", "already started this frame\n");
            return 0;
        }
    }
    // A numbered channel holds one sound at a time, so the old one gives way. This runs before the
    // search for a free slot, which may then reuse the one just released. Starts on channel 0
    // replace nothing and pile up until the slots are used.
    if (channel != 0) {
        for (hxSoundChannel& c : channels) {
            if (c.triggerState && c.soundShader != nullptr && c.triggerChannel == channel) {
                if (show) common->Printf("(override %s)", c.soundShader->GetName());
                c.Stop();
                break;
            }
        }
    }
    hxSoundChannel* chan = nullptr;
    for (hxSoundChannel& c : channels) {
        if (!c.triggerState) {
            chan = &c;
            break;
        }
    }
    if (chan == nullptr) {
        ShowStart("%s", "no channels available\n");
        return 0;
    }
    // The slot is taken only when triggerState is set further down, so a return before that leaves
    // it free.
    chan->leadinSample = candidate(choice);
    chan->sampleChoice = choice;
    if (chan->leadinSample == nullptr) {
        // A shader parsed without a cache lists names but holds no samples.
        ShowStart("%s", "no samples in sound shader\n");
        return 0;
    }
    if (chan->leadinSample->purged) {
        // Loading takes real time and sound time runs on meanwhile, so start is computed again
        // below; otherwise the sound's beginning could already lie in the past.
        const int32_t loadStart = Sys_ElapsedMs();
        chan->leadinSample->Load(-1);
        // The game clock skips the stall, so that it is not played back as elapsed time.
        if (session != nullptr) session->AddTimeOffset(Sys_ElapsedMs() - loadStart);
        // A capture's time does not move while the sample loads.
        if (!system.Capturing()) start = system.SoundNow() + MIXBUFFER_SAMPLES;
    }
    if (show) common->Printf("'%s'\n", chan->leadinSample->name.Text());
    if (chan->leadinSample->defaultSound && common) {
        const int quick = CVarInteger("com_QuickLoad");
        if (quick != 1 && quick != 3) common->DeveloperWarning("Playing default sound %s", chan->leadinSample->name.Text());
    }
    chan->trigger44kHzTime = start;
    chan->parms = chanParms;
    chan->triggered = true;
    chan->openalStreamingOffset = 0;
    chan->soundShader = shader;
    chan->triggerChannel = channel;
    // A zero freqShiftTime tells the mixer that no shifted position is stored yet and that it has
    // to measure from trigger44kHzTime.
    chan->freqShiftTime = 0;
    chan->freqShiftPosition = 0.0f;
    chan->freqShiftRate = 1.0f;
    chan->triggerState = true;
    if (chan->decoder == nullptr) chan->decoder = hxSampleDecoder::Alloc();

    playing = true;
    // Needs triggerState and parms set above, because the emitter's reach is taken from its active
    // channels.
    Spatialize(system.listenerPos, system.listenerArea, system.renderWorld);

    const int length = FramesOf(chan->leadinSample);
    // A looping sound starts part-way in by moving its start time back. With length 44100,
    // diversity 0.25 and start 50000, into is 11025; the trigger becomes 38975, rounded down to
    // 38968, and the streaming offset 11024, both multiples of 8.
    if ((chan->parms.soundShaderFlags & SSF_LOOPING) && !(shaderFlags & SSF_NO_RANDOMSTART)) {
        const double into = static_cast<double>(length) * static_cast<double>(diversity);
        const int intoFrames = static_cast<int>(std::clamp(into, -1e9, 1e9));
        chan->trigger44kHzTime = static_cast<int>(static_cast<double>(start) - into) & ~7;
        chan->openalStreamingOffset = intoFrames & ~7;
    }
    // Frames to ms, truncated: 50000 frames are 1133 ms.
    const int result = static_cast<int>(static_cast<float>(length) * 0.022675737f);
    section.reset();
    if (worldId != 0 && CVarInteger("s_drawSounds") > 1 && system.renderWorld != nullptr) {
        const hxBounds box(hxVec3(-8.0f, -8.0f, -8.0f), hxVec3(8.0f, 8.0f, 8.0f));
        system.renderWorld->DrawDebugBounds(hxVec4(0.0f, 1.0f, 0.0f, 1.0f), box, origin, 5000, false);
    }
    return result;
}

// Non-zero fields overwrite those of the matching playing channels, and flags are added. The
// emitter's own parms stay as they are, so a later StartSound does not inherit the change.
void hxSoundEmitterLocal::ModifySound(int channel, const hxSoundParms* newParms) {
    if (newParms == nullptr) {
        if (hxLib::commonService) hxLib::commonService->Error("hxSoundEmitterLocal::ModifySound: NULL parms");
        return;
    }
    // A world-0 emitter (the local sounds) was never allocated in the demo.
    if (hxDemoFile* demo = worldId != 0 ? soundSystemLocal.DemoRecord(6) : nullptr) {
        demo->WriteInt(index);
        demo->WriteInt(channel);
        hxSoundSystemLocal::WriteDemoParms(demo, *newParms);
    }
    SoundSection section;
    for (hxSoundChannel& c : channels) {
        if (c.triggerState && Matches(c, channel)) OverrideParms(&c.parms, newParms, &c.parms);
    }
}

// Goes further than a channel's Stop: the OpenAL source is returned and sample and shader are
// forgotten, so SSF_NO_DUPS no longer sees them. The playing flag is left set; CheckForCompletion
// drops it once it finds no active channel.
void hxSoundEmitterLocal::StopSound(int channel) {
    if (CVarInteger("s_showStartSound") != 0 && hxLib::commonService)
        hxLib::commonService->Printf("StopSound(%i,%i)\n", index, channel);
    // A world-0 emitter (the local sounds) was never allocated in the demo.
    if (hxDemoFile* demo = worldId != 0 ? soundSystemLocal.DemoRecord(7) : nullptr) {
        demo->WriteInt(index);
        demo->WriteInt(channel);
    }
    SoundSection section;
    for (hxSoundChannel& c : channels) {
        if (!c.triggerState || !Matches(c, channel)) continue;
        c.Stop();
        c.ALStop();
        c.leadinSample = nullptr;
        c.soundShader = nullptr;
    }
}

void hxSoundEmitterLocal::FadeSound(int channel, float toDb, float overSeconds) {
    if (CVarInteger("s_showStartSound") != 0 && hxLib::commonService)
        hxLib::commonService->Printf("FadeSound(%i,%i,%f,%f )\n", index, channel, toDb, overSeconds);
    // A world-0 emitter (the local sounds) was never allocated in the demo.
    if (hxDemoFile* demo = worldId != 0 ? soundSystemLocal.DemoRecord(8) : nullptr) {
        demo->WriteInt(index);
        demo->WriteInt(channel);
        demo->WriteFloat(toDb);
        demo->WriteFloat(overSeconds);
    }
    // Emitters of world 0 take no channel fades.
    if (worldId == 0) return;
    const float target = DecibelsToScale(toDb);
    // The fade begins where a sound started now would begin, one block ahead.
    const int start = soundSystemLocal.SoundNow() + MIXBUFFER_SAMPLES;
    // A fade time that is no number (from a save or a script) is a fade at once.
    const float ms = overSeconds == overSeconds ? std::clamp(overSeconds * 1000.0f, -4.0e5f, 4.0e5f) : 0.0f;
    const int length = hxSoundSystemLocal::MillisecondsToSamples(static_cast<int>(ms));
    SoundSection section;
    for (hxSoundChannel& c : channels) {
        if (!c.triggerState || !Matches(c, channel)) continue;
        hxSoundFade& fade = c.channelFade;
        // A repeat of the same request leaves the running fade alone. Restarting it on each call
        // would push its end ahead for as long as the caller kept asking.
        if (fade.fadeEndVolume == target && fade.fadeEnd44kHz - fade.fadeStart44kHz == length) continue;
        // Must be read before the fade's times are replaced, since it is computed from them. A
        // fade from 1 to 0 caught half-way goes on from 0.5 without a jump.
        fade.fadeStartVolume = fade.FadeVolumeAt44kHz(start);
        fade.fadeStart44kHz = start;
        fade.fadeEnd44kHz = start + length;
        fade.fadeEndVolume = target;
    }
}

// Is also true for a sound that is scheduled but has not yet reached its start time.
bool hxSoundEmitterLocal::IsChannelPlaying(int channel) const {
    for (const hxSoundChannel& c : channels)
        if (c.triggerState && Matches(c, channel)) return true;
    return false;
}

// A non-negative s_constantAmplitude overrides everything, even for a free emitter. Otherwise the
// amplitude is computed once per sound time and mask and then reused; ampLocalTime holds that
// mask, despite its name.
float hxSoundEmitterLocal::CurrentAmplitude(int mask, bool withDistance) {
    const float constant = CVarFloat("s_constantAmplitude");
    if (constant >= 0.0f) return constant;
    if (removeStatus > 1) return 0.0f;
    const int now = soundSystemLocal.Current44kHzTime();
    if (now != ampTime || mask != ampLocalTime) {
        amplitude = soundSystemLocal.EmitterAmplitude(this, now, nullptr, 0, false, mask);
        ampTime = now;
        ampLocalTime = mask;
    }
    if (!withDistance) return amplitude;
    // Spatialize leaves maxDistance at 0 when nothing plays, which would divide by zero below. The
    // falloff is linear: amplitude 0.8 at 250 of 1000 units gives 0.6.
    if (distance > maxDistance || maxDistance <= 0.0f) return 0.0f;
    return amplitude * (1.0f - distance / maxDistance);
}

// Derives three results for the mixer: realDistance is the straight line, distance the way through
// the portals, and spatializedOrigin the point the sound seems to come from.
void hxSoundEmitterLocal::Spatialize(const hxVec3& listenerPos, int listenerArea, hxRenderWorld* renderWorld) {
    maxDistance = 0.0f;
    for (const hxSoundChannel& c : channels)
        if (c.triggerState) maxDistance = std::max(maxDistance, c.parms.maxDistance);
    realDistance = FastLength(listenerPos - origin);
    // Out of reach even in a straight line, so the costly flood is skipped. With no active channel
    // maxDistance is 0 and every call ends here.
    if (realDistance >= maxDistance) {
        distance = realDistance;
        return;
    }
    // The ceiling for the flood, which accepts shorter routes only. If none is found the emitter
    // stays at maxDistance, where the volume calculation gives 0 for occluded channels.
    distance = maxDistance;
    if (listenerArea == -1) return;
    if (renderWorld != nullptr) {
        // An origin inside solid geometry has no area; the last good one stands in, checked
        // against the area count because it may stem from another map.
        int area = renderWorld->PointInArea(origin);
        if (area == -1 && lastValidPortalArea >= 0 && lastValidPortalArea < renderWorld->NumAreas())
            area = lastValidPortalArea;
        if (area != -1) {
            lastValidPortalArea = area;
            if (area != listenerArea) {
                soundSystemLocal.FloodPortalDistance(0, nullptr, area, 0.0f, 0, origin, this);
                return;
            }
        }
    }
    // Reached when emitter and listener share an area, or when no render world or area is known:
    // the sound then travels straight.
    distance = realDistance;
    spatializedOrigin = origin;
    closedPortals = 0;
}

// Retires finished channels, refreshes hasShakes and moves a freed emitter on to the free state
// once it is quiet.
void hxSoundEmitterLocal::CheckForCompletion(int current44kHzTime) {
    hasShakes = false;
    if (playing) {
        bool active = false;
        bool activeNonLooping = false;
        for (hxSoundChannel& c : channels) {
            if (!c.triggerState || c.soundShader == nullptr) continue;
            if (!c.Looping()) {
                const int length = FramesOf(c.leadinSample);
                // A sound triggered at 10000 with 44100 frames ends once the time passes 54100.
                // With a pitch shift that sum would be wrong, so the stored playing position is
                // compared instead.
                const bool ended = c.freqShiftTime == 0 ? c.trigger44kHzTime + length < current44kHzTime
                                                        : static_cast<float>(length) < c.freqShiftPosition;
                if (ended) {
                    c.Stop();
                    c.ALStop();
                    continue;
                }
            }
            // The decoder is cleared but stays on the channel, so a sound that becomes audible
            // again can go on decoding.
            if (c.decoder != nullptr && c.decoder->GetLastDecodeTime() < current44kHzTime - DECODER_IDLE_SAMPLES)
                c.decoder->ClearDecoder();
            active = true;
            if (!c.Looping()) activeNonLooping = true;
            if (c.parms.shakes > 0.0f) hasShakes = true;
        }
        // A freed emitter lets its one-shot sounds finish. Loops alone would keep it alive for
        // ever, so they are cut off here.
        if (removeStatus == 1 && !activeNonLooping) {
            for (hxSoundChannel& c : channels) {
                if (!c.triggerState) continue;
                c.Stop();
                c.ALStop();
            }
        } else if (active) {
            return;
        }
    }
    playing = false;
    // Only a freed emitter becomes free; one still in use keeps status 0 and may start sounds
    // again.
    if (removeStatus == 1) removeStatus = 2;
}
