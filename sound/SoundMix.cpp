// The mix: which block is due (by the output's play position or by the clock), the loudest
// emitters first, each channel's volume and speaker gains, and its block added into the mix.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "baselib/simd/Simd.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/session/Session.h"
#include "baselib/geometry/Winding.h"
#include "renderer/world/RenderWorld.h"
#include "sound/AudioHardware.h"
#include "sound/QAL.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sys/Platform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

hxCVar s_volume("s_volume", "0.5", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "volume 0 to 1");
hxCVar s_singleEmitter("s_singleEmitter", "-1", CVF_INTEGER | CVF_SOUND, "mute all sounds but this emitter");
// Added to the route length for each portal that has blocking bit 1 or 4 set; it lengthens the way
// and does not close it.
hxCVar s_doorDistanceAdd("s_doorDistanceAdd", "150", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE,
                         "reduce sound volume with this distance when going through a door");
// When off, a channel whose sample is the default sound gets volume 0.
hxCVar s_playDefaultSound("s_playDefaultSound", "1", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE,
                          "play a beep for missing sounds", CompleteBoolean);
hxCVar s_useOcclusion("s_useOcclusion", "1", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE,
                      "turn sound occlusion by world geometry on/off", CompleteBoolean);
hxCVar s_globalFraction("s_globalFraction", "0.8", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE,
                        "volume to all speakers when not spatialized");
// Has no effect in network games or with OpenAL, and a value below 1 means no limit.
hxCVar s_maxChannelsMixed("s_maxChannelsMixed", "24", CVF_INTEGER | CVF_SOUND | CVF_ARCHIVE,
                          "max number of emitter channels that can be simultaneously mixed");
// The lowest gain of the five directional speakers; s_dotbias6 widens the angle over which each of
// them is heard.
hxCVar s_minVolume6("s_minVolume6", "0", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
hxCVar s_dotbias6("s_dotbias6", "0.8", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
hxCVar s_minVolume2("s_minVolume2", "0.25", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
hxCVar s_dotbias2("s_dotbias2", "1.1", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
// Takes part in the divisor of ear algorithm 1 as a source comes closer than its minimum distance.
hxCVar s_spatializationDecay("s_spatializationDecay", "2", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
hxCVar s_earSeperationAlgo("s_earSeperationAlgo", "0", CVF_INTEGER | CVF_SOUND | CVF_ARCHIVE,
                           "0: default ear seperation algorithm for mp/sp, 1: force legacy algorithm (default in sp), "
                           "2: force new algorithm (default in mp)");
hxCVar s_mp_minVolume("s_mp_minVolume", "0.15", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
hxCVar s_mp_maxWindow("s_mp_maxWindow", "0.4", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "");
hxCVar s_reverse("s_reverse", "0", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE, "", CompleteBoolean);
hxCVar s_subFraction("s_subFraction", "0.5", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "volume to subwoofer in 5.1");
hxCVar s_clipVolumes("s_clipVolumes", "1", CVF_BOOL | CVF_SOUND, "", CompleteBoolean);
hxCVar s_speakerFraction("s_speakerFraction", "0.65", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE,
                         "volume adjust, from 0 to 1, applied to every sound not playing on a voice channel");
hxCVar s_radioChatterFraction("s_radioChatterFraction", "0.9", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE,
                              "volume adjust, from 0 to 1, applied to every sound playing on the radio chatter channel");
hxCVar s_useDeferredSettings("s_useDeferredSettings", "0", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE,
                             "use OpenAL deferred settings", CompleteBoolean);
hxCVar s_frequencyShift("s_frequencyShift", "1", CVF_BOOL | CVF_SOUND,
                        "enable or disable the frequency shift functionality", CompleteBoolean);

constexpr int BLOCK = MIXBUFFER_SAMPLES;
// A voice-over flag: no speaker fraction (and a quieter room send with OpenAL).
constexpr int SSF_NO_SPEAKER_FRACTION = 0x2000;
// Volumes below this, about a thousandth, count as silent.
constexpr float SND_EPSILON = 1.0f / 1024.0f;
// 44.1 / 4096 as the float the block of a millisecond time has always been taken with.
constexpr float BLOCKS_PER_MS = 0.010766602f;

bool CVarBool(const char* name) { return hxLib::cvarService && hxLib::cvarService->GetCVarBool(name); }
int CVarInteger(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0; }
float CVarFloat(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarFloat(name) : 0.0f; }

// Sound time between two points; times wrap as the clock does (a restored save may hold any).
int Since(int time, int from) { return static_cast<int>(static_cast<uint32_t>(time) - static_cast<uint32_t>(from)); }

bool NetworkGame() { return session != nullptr && session->IsNetworkGame(); }

hxSIMDProcessor* Simd() { return activeSIMD != nullptr ? activeSIMD : genericSIMD; }

// 1 / sqrt(x) from the integer estimate with one Newton step, as the mixer's distances are taken.
float FastInvSqrt(float x) {
    const uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1);
    float y = std::bit_cast<float>(bits);
    return y * (1.5f - 0.5f * x * y * y);
}

float FastLength(const hxVec3& v) {
    const float d2 = v * v;
    return d2 > 0.0f ? d2 * FastInvSqrt(d2) : 0.0f;
}

// Algorithm 2's soft window: full volume near the ear's side, a floor elsewhere.
float EarWindow(float x) {
    const float w = CVarFloat("s_mp_maxWindow");
    if (x > 1.0f - w) return 1.0f;
    // With a window of 0.4 and a floor of 0.15, x = 0.3 gives f = 0.5 and a gain of 0.575. At x =
    // 0 the gain is the floor, and at 0.6 it reaches 1, so there is no step.
    const float f = x / (1.0f - w);
    return f + (1.0f - f) * CVarFloat("s_mp_minVolume");
}

}  // namespace

// ---- driving the mix ----

int hxSoundSystemLocal::TickAndWriteSound(int timeMs) {
    if (!isInitialized || shutdown || hardware == nullptr) return 0;
    if (!useOpenAL) hardware->Flush();
    // Block numbers here count on from time zero, unlike the ring positions MixSamples keeps in
    // the same nextWriteBlock. A block lasts about 92.9 ms, so 1000 ms falls in block 10.
    const int block = static_cast<int>(std::clamp(static_cast<double>(static_cast<float>(timeMs) * BLOCKS_PER_MS),
                                                  -2147483648.0, 2147483647.0));
    // -1 marks a fresh start: the count begins at the block that is due, and nothing is reported
    // as missed.
    if (nextWriteBlock == -1) nextWriteBlock = block;
    if (static_cast<uint32_t>(nextWriteBlock) > static_cast<uint32_t>(block)) return 0;
    // Missed blocks are skipped, not mixed late; the time jumps to the current one.
    if (block > nextWriteBlock) Sys_DebugOutput("missed %d sound updates\n", block - nextWriteBlock);
    const int sampleTime = block * BLOCK;
    const int speakers = std::clamp(hardware->GetNumberOfSpeakers(), 2, 6);
    // Channels are added into the buffer, so it has to start at zero. When muted, it is these
    // zeros that reach the output.
    if (!useOpenAL) Simd()->Memset(finalMixBuffer, 0, speakers * BLOCK * static_cast<int>(sizeof(float)));
    const bool deferred = useOpenAL && CVarBool("s_useDeferredSettings") && alContext != nullptr;
    // Suspends the context so that the source changes of this block are applied together when it
    // is processed again below.
    if (deferred) qalcSuspendContext(alContext);
    if (!muted && currentWorld >= 0) MixLoop(sampleTime, speakers, finalMixBuffer);
    if (deferred) qalcProcessContext(alContext);
    if (!useOpenAL) {
        int16_t* out = hardware->GetMixBuffer();
        if (out != nullptr) {
            Simd()->MixedSoundToSamples(out, finalMixBuffer, speakers * BLOCK);
            if (speakers == 2 && CVarBool("s_reverse"))
                for (int i = 0; i < BLOCK; ++i) std::swap(out[i * 2], out[i * 2 + 1]);
            hardware->Write(false);
        } else {
            // An output written only through its ring gets the block at the ring's place for it.
            WriteBlockToRing(block % SOUND_RING_BLOCKS, speakers);
        }
    }
    // Set from the block just written rather than incremented, so the count catches up after a
    // gap.
    nextWriteBlock = block + 1;
    currentSoundTime = sampleTime;
    // Time spent, provided timeMs comes from the same clock as Sys_ElapsedMs.
    return Sys_ElapsedMs() - timeMs;
}

void hxSoundSystemLocal::WriteBlockToRing(int ringBlock, int speakers) {
    void* pointer = nullptr;
    unsigned bytes = 0;
    if (!hardware->Lock(&pointer, &bytes) || pointer == nullptr) return;
    const unsigned blockValues = static_cast<unsigned>(speakers * BLOCK);
    // Positions count 16-bit values. With two speakers a block has 8192 of them, so block 3 starts
    // at value 24576 and needs a ring of at least 65536 bytes; a smaller ring is left untouched by
    // the test below.
    const unsigned first = static_cast<unsigned>(ringBlock) * blockValues;
    if ((first + blockValues) * sizeof(int16_t) <= bytes) {
        int16_t* out = static_cast<int16_t*>(pointer) + first;
        Simd()->MixedSoundToSamples(out, finalMixBuffer, static_cast<int>(blockValues));
        if (speakers == 2 && CVarBool("s_reverse"))
            for (int i = 0; i < BLOCK; ++i) std::swap(out[i * 2], out[i * 2 + 1]);
    }
    hardware->Unlock(pointer, bytes);
}

// Keeps the output one block ahead of what is heard. When the play position enters the awaited
// block 3, the counter moves to 4 and block 4 is mixed and written; until then calls return 0.
int hxSoundSystemLocal::MixSamples(int startMs) {
    if (!isInitialized || shutdown || hardware == nullptr) return 0;
    if (CVarBool("g_stoptime")) return 0;
    int block = 0;
    if (useOpenAL) {
        // OpenAL offers no ring to ask for a position, so the clock stands in for one, wrapped to
        // the same number of blocks.
        const int64_t pos = static_cast<int64_t>(static_cast<double>(Sys_ElapsedMs()) * 44.1) % (SOUND_RING_BLOCKS * BLOCK);
        block = static_cast<int>(pos / BLOCK);
    } else {
        unsigned position = 0;
        if (!hardware->GetCurrentPosition(&position)) return 0;
        const int blockBytes = hardware->GetMixBufferSize();
        if (blockBytes <= 0) return 0;
        // The position is in bytes: 40000 with blocks of 16384 bytes lies in block 2.
        block = static_cast<int>(position / static_cast<unsigned>(blockBytes));
    }
    if (nextWriteBlock == -1) nextWriteBlock = block;
    if (block != nextWriteBlock) return 0;

    soundStats.runs++;
    soundStats.activeSounds = 0;
    const int speakers = std::clamp(hardware->GetNumberOfSpeakers(), 2, 6);
    nextWriteBlock = (nextWriteBlock + 1) % SOUND_RING_BLOCKS;
    const int newPos = nextWriteBlock * BLOCK;
    // A smaller write position than last time means the ring has started over. Counting these laps
    // turns the ring position into a time that keeps growing.
    if (newPos < oldWritePos) bufferWraps++;
    oldWritePos = newPos;
    // In int64: the wrap reset below comes only once the time has passed the limit.
    const int64_t wide = (int64_t{bufferWraps} * SOUND_RING_BLOCKS + nextWriteBlock) * BLOCK;
    const int time = static_cast<int>(std::min<int64_t>(wide, 0x7fffffff));
    if (wide > 0x6fffffff) bufferWraps = 0;
    // Consecutive blocks are exactly BLOCK apart, so a larger step means at least one window went
    // by without a mix.
    if (time - currentSoundTime > BLOCK) soundStats.missedWindows++;

    if (!useOpenAL) Simd()->Memset(finalMixBuffer, 0, speakers * BLOCK * static_cast<int>(sizeof(float)));
    const bool deferred = useOpenAL && CVarBool("s_useDeferredSettings") && alContext != nullptr;
    if (deferred) qalcSuspendContext(alContext);
    if (!muted) {
        MixLoop(time, speakers, finalMixBuffer);
        // Voice chat comes after the game's sounds and goes into the same buffer, so it has to
        // precede the write to the ring.
        MixVoiceChat(finalMixBuffer, speakers, time);
    }
    if (deferred) qalcProcessContext(alContext);
    // nextWriteBlock was advanced above, so this is the block the mixed time belongs to.
    if (!useOpenAL) WriteBlockToRing(nextWriteBlock, speakers);
    currentSoundTime = time;
    soundStats.timeInProcess = Sys_ElapsedMs() - startMs;
    return soundStats.timeInProcess;
}

// Mixes one block for a time the caller picks, leaving the ring and nextWriteBlock alone. The
// block is added to the buffer, so the caller clears it first and provides BLOCK values per
// speaker.
int hxSoundSystemLocal::MixIntoBuffer(int sampleTime, float* buffer) {
    if (buffer == nullptr) return 0;
    const int startMs = Sys_ElapsedMs();
    const int speakers = hardware != nullptr ? std::clamp(hardware->GetNumberOfSpeakers(), 2, 6) : 2;
    MixLoop(sampleTime, speakers, buffer);
    currentSoundTime = sampleTime;
    return Sys_ElapsedMs() - startMs;
}

// Without this the looping output would go on repeating the last blocks written to it.
void hxSoundSystemLocal::ClearOutputBuffer() {
    if (hardware == nullptr) return;
    void* pointer = nullptr;
    unsigned bytes = 0;
    if (!hardware->Lock(&pointer, &bytes)) return;
    if (pointer != nullptr) Simd()->Memset(pointer, 0, static_cast<int>(bytes));
    hardware->Unlock(pointer, bytes);
}

// ---- the loop over emitters ----

void hxSoundSystemLocal::MixLoop(int time, int speakers, float* buffer) {
    // A listener outside every area of world 1 hears nothing: no emitter is visited for this
    // block.
    if (currentWorld == 1 && listenerArea == -1) {
        MixListenerSilent();
        return;
    }
    MixListenerPlace();
    if (useOpenAL) UpdateReverbSlots();

    const int single = CVarInteger("s_singleEmitter");
    // Index 0 and indices past the list switch the solo mode off. In solo mode the other emitters
    // are left out of the block entirely.
    if (single >= 1 && single < emitters.Num()) {
        hxSoundEmitterLocal* e = emitters[single];
        if (e == nullptr || !e->playing) return;
        for (hxSoundChannel& c : e->channels) {
            if (c.triggerState) {
                MixChannel(e, &c, time, speakers, buffer);
            } else {
                c.ALStop();
            }
        }
        return;
    }

    // The limit applies to the software mix of a local game.
    int maxChannels = CVarInteger("s_maxChannelsMixed");
    if (NetworkGame() || useOpenAL || maxChannels < 1) maxChannels = 0x7fffffff;

    // A list rebuilt for each block and linked through mixNext, loudest emitter first, so that the
    // channel limit drops the quietest ones.
    hxSoundEmitterLocal* sorted = nullptr;
    for (int i = 1; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (e == nullptr || !e->playing || !e->BelongsToWorld(currentWorld)) continue;
        float loudest = 0.0f;
        for (hxSoundChannel& c : e->channels) {
            if (c.triggerState) {
                UpdateChannelVolume(e, &c, time);
            } else {
                // Idle channels give back their OpenAL source here, including those ended by Stop
                // alone. The zero volume keeps an old loudness out of the maximum and makes the
                // mixing pass skip the channel.
                c.ALStop();
                c.volume = 0.0f;
            }
            // An emitter ranks by its loudest channel, not by the sum of them.
            loudest = std::max(loudest, c.volume);
        }
        e->mixVolume = loudest;
        e->mixNext = nullptr;
        if (loudest >= SND_EPSILON) {
            // The pointer walks the links themselves, so inserting at the head needs no special
            // case. Equal volumes keep emitter order: 0.5, 0.9, 0.5 becomes 0.9, the first 0.5,
            // the second 0.5.
            hxSoundEmitterLocal** at = &sorted;
            while (*at != nullptr && (*at)->mixVolume >= loudest) at = &(*at)->mixNext;
            e->mixNext = *at;
            *at = e;
        } else {
            for (hxSoundChannel& c : e->channels) AdvanceSilentChannel(&c, time);
        }
    }

    // The counter is not zeroed on every path that leads here, so the limit is measured from its
    // value at entry.
    const int startCount = soundStats.activeSounds;
    bool full = false;
    for (hxSoundEmitterLocal* e = sorted; e != nullptr; e = e->mixNext) {
        for (hxSoundChannel& c : e->channels) {
            // Channels past the limit are not heard, but their streaming position still moves on.
            if (full) {
                AdvanceSilentChannel(&c, time);
                continue;
            }
            MixChannel(e, &c, time, speakers, buffer);
            // Tested after each channel, so the limit can also fall in the middle of an emitter.
            full = soundStats.activeSounds - startCount >= maxChannels;
        }
    }
}

// Sets the channel's volume for this block as a product of the class fade, the channel's fade,
// s_volume and the base volume, then lowers it by distance and speaker fraction. Speaker
// directions come later, in MixChannel.
void hxSoundSystemLocal::UpdateChannelVolume(hxSoundEmitterLocal* emitter, hxSoundChannel* c, int time) {
    const float previous = c->volume;
    const hxSoundSample* leadin = c->leadinSample;
    if (leadin == nullptr || c->soundShader == nullptr ||
        (leadin->defaultSound && !CVarBool("s_playDefaultSound"))) {
        c->volume = 0.0f;
        return;
    }
    float base = c->parms.volume;
    const float leadinVolume = c->soundShader->leadinVolume;
    // A lead-in volume other than 1 replaces the channel's own while the lead-in lasts; 1 means
    // the shader set nothing special.
    if (leadinVolume != 1.0f && Since(time, c->trigger44kHzTime) < leadin->LengthIn44kHzSamples()) base = leadinVolume;
    // Keeps an out-of-range class from indexing past the four fades used here.
    const int soundClass = std::clamp(c->parms.soundClass, 0, 3);
    float v = classFades[soundClass].FadeVolumeAt44kHz(time) * c->channelFade.FadeVolumeAt44kHz(time) *
              CVarFloat("s_volume") * base;

    const int flags = c->parms.soundShaderFlags;
    // Global sounds and those of the listener's own emitter skip both the distance falloff and the
    // speaker fraction.
    if (!(flags & SSF_GLOBAL) && emitter->listenerId != listenerId) {
        const bool noOcclusion = (flags & SSF_NO_OCCLUSION) || !CVarBool("s_useOcclusion");
        // Occluded sounds use the length of the route through the portals, the others the straight
        // line.
        const float d = noOcclusion ? emitter->realDistance : emitter->distance;
        const float mx = c->parms.maxDistance;
        const float mn = c->parms.minDistance;
        if (d >= mx) {
            v = 0.0f;
        } else if (d > mn) {
            // With a range of 100 to 500, a distance of 200 leaves 1 - 100/400 = 0.75, or 0.5625
            // when the falloff is squared. Up to the minimum distance the volume is untouched.
            float f = mx > mn ? std::clamp(1.0f - (d - mn) / (mx - mn), 0.0f, 1.0f) : 0.0f;
            if (CVarBool("s_quadraticFalloff")) f *= f;
            v *= f;
        }
        // Trigger channels 6 and 7, sound class 3 and flagged voice-overs keep their full level;
        // channel 10 takes the radio chatter fraction in place of the speaker fraction.
        if (!(flags & SSF_NO_SPEAKER_FRACTION) && c->triggerChannel != 6 && c->triggerChannel != 7 &&
            c->parms.soundClass != 3)
            v *= c->triggerChannel == 10 ? CVarFloat("s_radioChatterFraction") : CVarFloat("s_speakerFraction");
    }
    // A private sound is heard only by the listener its emitter names, an anti-private one by
    // everybody else.
    if (((flags & SSF_PRIVATE_SOUND) && emitter->listenerId != listenerId) ||
        ((flags & SSF_ANTI_PRIVATE_SOUND) && emitter->listenerId == listenerId))
        v = 0.0f;
    // The first block under the threshold keeps its real small value; the volume becomes exactly 0
    // once two blocks in a row are under it.
    c->volume = v < SND_EPSILON && previous < SND_EPSILON ? 0.0f : v;
}

// Turns the direction to the source into one gain per speaker, before the channel's volume is
// applied. The listener's axes are forward, left and up, and speakers that are not set stay at 0.
void hxSoundSystemLocal::CalcSpeakerGains(int speakers, const hxVec3& source, const hxVec3& listenerPos,
                                          const hxMat3& axis, float gains[6], float nearFactor) {
    const hxVec3 d = source - listenerPos;
    float f = d * axis[0];
    float l = d * axis[1];
    float u = d * axis[2];
    for (int i = 0; i < 6; ++i) gains[i] = 0.0f;
    if (speakers == 6) {
        const float len2 = f * f + l * l + u * u;
        // A source exactly at the listener has no direction: the products stay 0 and all five
        // speakers get bias / (bias + 1), 0.444 with the default bias.
        if (len2 > 0.0f) {
            const float inv = 1.0f / std::sqrt(len2);
            f *= inv;
            l *= inv;
            u *= inv;
        }
        const float bias = CVarFloat("s_dotbias6");
        const float floor = CVarFloat("s_minVolume6");
        // Front left, front right, centre, (low frequency), back left, back right.
        static const float dirs[6][2] = {{0.707f, 0.707f}, {0.707f, -0.707f}, {0.707f, 0.0f},
                                         {0.0f, 0.0f},     {-0.707f, 0.707f}, {-0.707f, -0.707f}};
        for (int i = 0; i < 6; ++i) {
            if (i == 3) continue;
            // With a bias of 0.8 a source at 45 degrees to the front left gives a gain of 1 there,
            // while back right falls below zero and takes the floor. Straight ahead gives 0.837 in
            // the centre and on both front speakers, as the centre's direction is only 0.707 long.
            const float dot = dirs[i][0] * f + dirs[i][1] * l;
            gains[i] = std::max((dot + bias) / (bias + 1.0f), floor);
        }
        gains[3] = CVarFloat("s_subFraction");
        return;
    }
    int algo = CVarInteger("s_earSeperationAlgo");
    // Values past the three defined ones take the game's own choice, as 0 does.
    if (algo < 0 || algo > 2) algo = 0;
    // Network games use the newer algorithm, local ones the older.
    if (algo == 0) algo = NetworkGame() ? 2 : 1;
    if (algo == 1) {
        const float len = std::sqrt(f * f + l * l + u * u);
        if (len != 0.0f) l /= len;
        const float bias = CVarFloat("s_dotbias2");
        // At or beyond the minimum distance nearFactor is 1 and the divisor 2.1 with the defaults:
        // a source fully left gives 1 on the left and 0.048, raised to the floor of 0.25, on the
        // right. Closer in, the divisor grows towards 3.0, which brings that left gain down
        // towards 0.7.
        const float r = 1.0f + bias + (CVarFloat("s_spatializationDecay") - bias) * (1.0f - nearFactor);
        const float floor = CVarFloat("s_minVolume2");
        gains[0] = std::max((l + bias) / r, floor);
        gains[1] = std::max((bias - l) / r, floor);
        return;
    }
    const float d2 = d * d;
    const hxVec3& left = axis[1];
    const float left2 = left * left;
    float c = 0.0f;
    // The cosine between the source's direction and the listener's left. Mapped to 0..1 per ear,
    // fully left gives 1 and 0; straight ahead gives 0.5 for both, which the default window raises
    // to about 0.86. A source at the listener keeps 0 and counts as straight ahead.
    if (d2 > 0.0f && left2 > 0.0f) c = (d * left) * FastInvSqrt(d2) * FastInvSqrt(left2);
    gains[0] = EarWindow((1.0f + c) * 0.5f);
    gains[1] = EarWindow((1.0f - c) * 0.5f);
}

// Works out the channel's place in its sound, fetches a block, fits it to the pitch, computes the
// speaker gains and adds the result to the buffer. It relies on c->volume having been set
// beforehand.
void hxSoundSystemLocal::MixChannel(hxSoundEmitterLocal* emitter, hxSoundChannel* c, int time, int speakers,
                                    float* buffer) {
    if (c->volume < SND_EPSILON) {
        AdvanceSilentChannel(c, time);
        return;
    }
    int flags = c->parms.soundShaderFlags;
    // Works on a local copy of the flags: the listener's own sounds and centred ones get no
    // direction.
    if (emitter->listenerId == listenerId || (flags & SSF_CENTER)) flags |= SSF_GLOBAL;
    // A stereo sample carries its own left and right, so it is sent to the speakers evenly; its
    // volume still falls with distance.
    if (c->leadinSample != nullptr && c->leadinSample->channels == 2) flags |= SSF_OMNIDIRECTIONAL;
    const bool noOcclusion = (flags & SSF_NO_OCCLUSION) || !CVarBool("s_useOcclusion");
    const float dist = noOcclusion ? emitter->realDistance : emitter->distance;
    // An occluded sound appears to come from the last portal it passed, not from its emitter.
    const hxVec3& where = noOcclusion ? emitter->origin : emitter->spatializedOrigin;
    float nearFactor = 1.0f;
    // A source at 30 units with a minimum distance of 120 gives 0.25, so ear algorithm 1 softens
    // the separation close to the listener.
    if (!(flags & SSF_GLOBAL) && c->parms.minDistance > 0.0f && dist < c->parms.minDistance)
        nearFactor = dist / c->parms.minDistance;

    float pitch = CVarBool("s_frequencyShift") ? c->parms.frequencyShift : 1.0f;
    int offset = 0;
    // While a sound has not been shifted, its place follows from the start time alone. Once a
    // shift has stored a position, the other branch stays in use even if the pitch returns to 1,
    // or the sound would jump.
    if (c->freqShiftTime == 0 && pitch == 1.0f) {
        offset = Since(time, c->trigger44kHzTime);
    } else {
        pitch = std::clamp(pitch, 0.25f, 4.0f);
        // The time since the last block is weighted with the rate that was in force during it, so
        // the rate must be replaced only afterwards. At pitch 2 a block of 4096 moves the position
        // on by 8192, and a change of pitch causes no jump.
        const float position = c->freqShiftTime != 0
                                   ? static_cast<float>(Since(time, c->freqShiftTime)) * c->freqShiftRate + c->freqShiftPosition
                                   : static_cast<float>(Since(time, c->trigger44kHzTime)) * pitch;
        c->freqShiftPosition = position;
        c->freqShiftRate = pitch;
        c->freqShiftTime = time;
        offset = static_cast<int>(std::clamp(position, -2.0e9f, 2.0e9f));
    }

    if (useOpenAL) {
        MixChannelOpenAL(emitter, c, time, offset, pitch, flags, where);
        soundStats.activeSounds++;
        return;
    }
    // Without a decoder there is nothing of this channel in the scratch block: it is not mixed.
    if (c->decoder == nullptr || c->leadinSample == nullptr) return;
    const bool stereo = c->leadinSample->channels == 2;
    if (stereo) {
        // Stereo offsets count interleaved values, two per frame. The product is taken unsigned
        // because a very large offset would overflow an int.
        c->GatherChannelSamples(static_cast<int>(static_cast<uint32_t>(offset) * 2u), BLOCK * 2, scratchBuffer);
    } else {
        // A higher pitch uses up more of the sound: pitch 2 needs 8192 values for one block, and
        // the clamp at 4 means up to 4 * BLOCK values go into the scratch buffer.
        const int count = static_cast<int>(std::max(pitch, 1.0f) * BLOCK);
        c->GatherChannelSamples(offset, count, scratchBuffer);
        if (static_cast<int>(pitch * BLOCK) != BLOCK) {
            // The block is resampled in place by picking the nearest earlier value, so the
            // direction matters. Above pitch 1 each read lies at or ahead of the write, and going
            // forward is right.
            if (pitch > 1.0f) {
                for (int i = 0; i < BLOCK; ++i) scratchBuffer[i] = scratchBuffer[static_cast<int>(static_cast<float>(i) * pitch)];
            } else {
                // Below pitch 1 each read lies at or behind the write, so this goes from the end:
                // at 0.5, place 4095 takes value 2047. Going forward would read values already
                // overwritten.
                for (int i = BLOCK - 1; i >= 0; --i)
                    scratchBuffer[i] = scratchBuffer[static_cast<int>(static_cast<float>(i) * pitch)];
            }
        }
    }

    float gains[6];
    const float volume = c->volume;
    if (!(flags & (SSF_GLOBAL | SSF_OMNIDIRECTIONAL))) {
        CalcSpeakerGains(speakers, where, listenerPos, listenerAxis, gains, nearFactor);
        for (float& g : gains) g *= volume;
    } else {
        // Sounds without a direction reach all speakers at the same level, reduced by
        // s_globalFraction.
        const float all = CVarFloat("s_globalFraction") * volume;
        for (float& g : gains) g = all;
        if (flags & SSF_CENTER) {
            for (float& g : gains) g = 0.0f;
            gains[2] = all;
            // Two speakers have no centre: it is heard on both.
            if (speakers == 2) gains[0] = gains[1] = all;
        }
    }
    // Set last so that the low-frequency speaker gets the same share on each path, also for a
    // centred sound that cleared it.
    gains[3] = CVarFloat("s_subFraction") * volume;
    if (CVarBool("s_clipVolumes") && !(flags & SSF_UNCLAMPED))
        for (float& g : gains) g = std::min(g, 1.0f);
    // On the block that begins exactly at the trigger time the old gains may belong to the slot's
    // previous sound; copying the new ones avoids a ramp from those.
    if (time == c->trigger44kHzTime) std::copy(gains, gains + 6, c->lastSpeakerGains);

    hxSIMDProcessor* simd = Simd();
    if (speakers == 6) {
        if (stereo) {
            simd->MixSoundSixSpeakerStereo(buffer, scratchBuffer, BLOCK, c->lastSpeakerGains, gains);
        } else {
            simd->MixSoundSixSpeakerMono(buffer, scratchBuffer, BLOCK, c->lastSpeakerGains, gains);
        }
    } else {
        if (stereo) {
            simd->MixSoundTwoSpeakerStereo(buffer, scratchBuffer, BLOCK, c->lastSpeakerGains, gains);
        } else {
            simd->MixSoundTwoSpeakerMono(buffer, scratchBuffer, BLOCK, c->lastSpeakerGains, gains);
        }
    }
    // Kept for the next block, whose mix takes them as the old gains so that the level does not
    // jump between blocks.
    std::copy(gains, gains + 6, c->lastSpeakerGains);
    soundStats.activeSounds++;
}

// Keeps the streaming offset of an unheard channel moving, so that it can come back at the right
// place. The software mix needs none of this, as it computes its offset from the time at each
// block.
void hxSoundSystemLocal::AdvanceSilentChannel(hxSoundChannel* c, int time) {
    if (!useOpenAL) return;
    float position = 0.0f;
    if (c->freqShiftTime != 0) {
        position = static_cast<float>(Since(time, c->freqShiftTime)) * c->freqShiftRate + c->freqShiftPosition;
        c->freqShiftPosition = position;
        // From here the position advances at normal speed until MixChannel stores a pitch again.
        c->freqShiftRate = 1.0f;
        c->freqShiftTime = time;
    } else {
        position = static_cast<float>(Since(time, c->trigger44kHzTime));
    }
    const uint32_t at = static_cast<uint32_t>(static_cast<int>(std::clamp(position, -2.0e9f, 2.0e9f)));
    c->openalStreamingOffset = static_cast<int32_t>(std::max(static_cast<uint32_t>(c->openalStreamingOffset), at));
}

// ---- the portal flood ----

void hxSoundSystemLocal::FloodPortalDistance(int depth, const hxFloodVisit* visited, int area, float distance,
                                             int closedPortals, const hxVec3& point, hxSoundEmitterLocal* emitter) {
    // Drops a route as soon as it is no shorter than the best one known. The first bound is the
    // maxDistance that Spatialize stored, so routes beyond the emitter's reach end here too.
    if (distance >= emitter->distance) return;
    if (area == listenerArea) {
        // The last leg is a straight line from the last portal crossed. That crossing becomes the
        // apparent origin, which makes the sound come out of the doorway.
        const float total = distance + FastLength(point - listenerPos);
        if (total < emitter->distance) {
            emitter->distance = total;
            emitter->spatializedOrigin = point;
            emitter->closedPortals = closedPortals;
        }
        return;
    }
    // Together with the length test this bounds the recursion; a route through more than ten
    // portals is not followed.
    if (depth == 10) return;
    // Without a usable area there are no portals to follow, so the rest of the way is taken as a
    // straight line.
    if (renderWorld == nullptr || area < 0 || area >= renderWorld->NumAreas()) {
        emitter->distance = distance + FastLength(point - listenerPos);
        emitter->spatializedOrigin = point;
        emitter->closedPortals = closedPortals;
        return;
    }
    const float doorAdd = CVarFloat("s_doorDistanceAdd");
    const int portals = renderWorld->NumPortalsInArea(area);
    for (int p = 0; p < portals; ++p) {
        const hxAreaPortal portal = renderWorld->GetPortalInto(area, p);
        emitter->portalChecks++;
        soundStats.portalChecks++;
        if (portal.w == nullptr) continue;
        float add = 0.0f;
        int closed = closedPortals;
        // A blocked portal still lets sound through, but costs extra: a route of 400 becomes 550
        // with the default of 150.
        if (portal.blockingBits & (1 | 4)) {
            add = doorAdd;
            closed++;
        }
        const int other = portal.areas[0] == area ? portal.areas[1] : portal.areas[0];
        bool seen = false;
        // The visit records form the chain of areas on this one route, so going round in circles
        // is ruled out while another route may still cross the same area.
        for (const hxFloodVisit* v = visited; v != nullptr && !seen; v = v->previous) seen = v->area == other;
        if (seen) continue;

        // Where the sound passes: the segment toward the listener through the portal's plane,
        // kept inside the portal's edges.
        const hxWinding& w = *portal.w;
        hxVec3 normal;
        float planeDist = 0.0f;
        w.GetPlane(normal, planeDist);
        const hxVec3 centre = w.GetCenter();
        const hxVec3 dir = listenerPos - point;
        const float denom = normal * dir;
        hxVec3 through = centre;
        // A line nearly parallel to the portal's plane has no useful crossing, so the centre is
        // kept. Otherwise, with planeDist 10, normal * point 4 and denom 12, t is 0.5 and the
        // crossing lies half-way to the listener.
        if (std::fabs(denom) > 1e-6f) {
            const float t = (planeDist - normal * point) / denom;
            through = point + dir * t;
        }
        const int n = w.GetNumPoints();
        for (int i = 0; i < n; ++i) {
            const hxVec3 a = w[i].ToVec3();
            const hxVec3 b = w[(i + 1) % n].ToVec3();
            // Lies in the portal's plane at right angles to the edge, so a product with it
            // measures the distance from that edge.
            hxVec3 edgeNormal = (b - a).Cross(normal);
            const float len = edgeNormal.Length();
            // Two equal neighbouring points form no edge, and dividing by their length would fail.
            if (len <= 0.0f) continue;
            edgeNormal *= 1.0f / len;
            // The centre tells which side is inside, so the test works whichever way round the
            // points are listed. A crossing 3 units outside an edge is moved those 3 units back
            // onto it.
            const float inside = (centre - a) * edgeNormal;
            const float at = (through - a) * edgeNormal;
            // Outside this edge when on the other side of it from the centre.
            if ((inside >= 0.0f && at < 0.0f) || (inside < 0.0f && at > 0.0f)) through -= edgeNormal * at;
        }
        // Lives on this call's stack and is linked from the deeper calls only while they run, so
        // nothing may keep a pointer to it afterwards.
        const hxFloodVisit next{area, visited};
        FloodPortalDistance(depth + 1, &next, other, distance + FastLength(through - point) + add, closed, through, emitter);
    }
}
