// Voice chat: recording through OpenAL's capture device, the rings between microphone, codec and
// mix, the three playback channels, and the sound system's voice operations that forward here.
#include "sound/VoiceChat.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "baselib/simd/Simd.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/session/Session.h"
#include "sound/QAL.h"
#include "sound/SoundSystemLocal.h"
#include "sys/Platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

hxCVar s_voiceChatSend("s_voiceChatSend", "1", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE,
                       "voice chat send on or off", CompleteBoolean);
hxCVar s_voiceChatReceive("s_voiceChatReceive", "1", CVF_BOOL | CVF_SOUND | CVF_ARCHIVE | CVF_USER_INFO,
                          "voice receive on or off", CompleteBoolean);
hxCVar s_voiceChatTest("s_voiceChatTest", "0", CVF_BOOL | CVF_SOUND | CVF_NOT_CHEAT,
                       "transmit voice data even if not pressing button", CompleteBoolean);
hxCVar s_voiceChatEcho("s_voiceChatEcho", "0", CVF_BOOL | CVF_SOUND | CVF_NOT_CHEAT | CVF_ARCHIVE,
                       "voice echo on or off", CompleteBoolean);
// Used in two places: RefreshMicVolumeFromCvar turns it into the recording gain, which is capped
// at 1, and ProcessMicInput applies it as amplification when voice is not normalised.
hxCVar s_micInputLevel("s_micInputLevel", "6", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "alters the mic input level");
// Milliseconds from the start of a recording during which ReadEncoded hands out nothing, so that
// some sound is in stock before the first packet.
hxCVar s_voiceLatency("s_voiceLatency", "100", CVF_INTEGER | CVF_SOUND | CVF_ARCHIVE, "voice counter lag delay");
hxCVar s_voiceVolume("s_voiceVolume", "1.0", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE, "volume of voice chat", 0.0f, 1.0f);
hxCVar s_normalizeVoice("s_normalizeVoice", "1", CVF_BOOL | CVF_GAME, "", CompleteBoolean);

// 16-bit mono, so 180 samples make 360 bytes. The encoder and decoder work on whole frames of this
// size.
constexpr int FRAME_BYTES = VOICE_FRAME_SAMPLES * 2;
// One decoded frame (180 samples at 7751 Hz) is 1024 samples at 44.1 kHz: 719/4096 per step.
constexpr int OUT_PER_FRAME = 1024;
// The last output sample, 1023, lies at 1023 * 719 = 735537, which is input sample 179 plus
// 2353/4096. Interpolating there needs input sample 180, the first of the next frame.
constexpr int STEP_FIXED = 719;
constexpr int MIX_BLOCK = MIXBUFFER_SAMPLES;

// Without a cvar service these helpers return 0 or false, which turns sending and receiving off.
int CVarInteger(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0; }
float CVarFloat(const char* name) { return hxLib::cvarService ? hxLib::cvarService->GetCVarFloat(name) : 0.0f; }
bool CVarBool(const char* name) { return hxLib::cvarService && hxLib::cvarService->GetCVarBool(name); }

void Warn(const char* text) {
    if (hxLib::commonService) hxLib::commonService->DeveloperWarning("%s", text);
}

ALCdevice* Device(void* p) { return static_cast<ALCdevice*>(p); }

}  // namespace

hxVoiceChat voiceChat;

// ---- rings ----

void hxVoiceRing::Allocate(int bytes) {
    // A negative size becomes 0. A ring of size 0 is valid: it ignores writes and has nothing to
    // read.
    data.assign(static_cast<size_t>(std::max(bytes, 0)), 0);
    Clear();
}

void hxVoiceRing::Free() {
    data.clear();
    data.shrink_to_fit();
    Clear();
}

// Never refuses data: when there is no room, the oldest bytes give way. With size 8, six bytes
// used, read 0 and write 6, four new bytes fill 6, 7, 0 and 1; write becomes 2, used 8, and read
// moves to 2, past the two bytes lost. A caller that must not lose old data has to limit count to
// Room() first.
void hxVoiceRing::Write(const void* bytes, int count) {
    const int size = Size();
    if (size == 0 || count <= 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Only the newest size bytes of a longer write can stay.
    if (count > size) {
        in += count - size;
        count = size;
    }
    for (int done = 0; done < count;) {
        // Copies up to the end of the storage at most; the next pass goes on from the start.
        const int n = std::min(count - done, size - write);
        std::memcpy(data.data() + write, in + done, static_cast<size_t>(n));
        write = (write + n) % size;
        done += n;
    }
    used = std::min(size, used + count);
    // In a full ring the oldest byte is the one the next write would replace.
    if (used == size) read = write;
}

// All or nothing: with fewer than count bytes stored it copies none and returns false. It works on
// a copy of the read position, so the same bytes can be read again.
bool hxVoiceRing::Peek(void* bytes, int count) const {
    if (count < 0 || count > used) return false;
    uint8_t* out = static_cast<uint8_t*>(bytes);
    const int size = Size();
    int at = read;
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, size - at);
        std::memcpy(out + done, data.data() + at, static_cast<size_t>(n));
        at = (at + n) % size;
        done += n;
    }
    return true;
}

bool hxVoiceRing::Read(void* bytes, int count) {
    if (!Peek(bytes, count)) return false;
    // Reading 0 bytes from a ring without storage gets past Peek, and the remainder would then
    // divide by zero.
    read = Size() > 0 ? (read + count) % Size() : 0;
    used -= count;
    return true;
}

// ---- start and stop ----

bool hxVoiceChat::Init(bool openDevice) {
    // The recording state: 0 is idle, 1 records for sending, 2 records only for the level test,
    // and 3 means the microphone has stopped but ReadEncoded still has recorded frames to hand
    // out.
    state = 0;
    levelWanted = false;
    inputLevel = 0.0f;
    recordStart = 0;
    for (int& c : channelClient) c = -1;
    encoder.Reset();
    for (hxVoiceDecoder& d : decoders) d.Reset();
    captureDevice = nullptr;
    sdlCaptureDevice = 0;
    if (openDevice) {
        bool opened = false;
        // Capture follows the output: OpenAL's capture device when the sound system plays through
        // OpenAL, SDL's otherwise. At most one of captureDevice and sdlCaptureDevice is set.
        if (soundSystemLocal.UsingOpenAL()) {
            // The capture entry points are looked up at run time and may be missing, so they are
            // tested before use.
            if (QAL_Loaded() && qalcCaptureOpenDevice != nullptr && qalcCaptureSamples != nullptr)
                captureDevice =
                    qalcCaptureOpenDevice(nullptr, VOICE_SAMPLE_RATE, AL_FORMAT_MONO16, VOICE_MIC_RING_BYTES / 2);
            opened = captureDevice != nullptr;
        } else {
            opened = OpenSDLCapture();
        }
        // Without a microphone the player still hears the others: only sending is off.
        if (!opened) Warn("Error: Failed to open voice recorder");
    }
    // If a device was wanted but did not open, the ring gets no storage here, and ReadEncoded
    // takes a ring of size 0 as having nothing to send.
    if (!openDevice || captureDevice != nullptr || sdlCaptureDevice != 0) micRing.Allocate(VOICE_MIC_RING_BYTES);
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        encodedRing[k].Allocate(VOICE_ENCODED_RING_BYTES);
        pcmRing[k].Allocate(VOICE_PCM_RING_BYTES);
        floatRing[k].Allocate(VOICE_FLOAT_RING_BYTES);
    }
    // The result does not matter to Init: a channel that got no source keeps -1 and StreamToOpenAL
    // passes over it.
    if (soundSystemLocal.UsingOpenAL()) OpenALPlayback();
    if (hxLib::commonService) hxLib::commonService->Printf("... voice chat initialised.\n");
    return true;
}

// SDL converts to the codec's rate and layout, whatever the device records.
bool hxVoiceChat::OpenSDLCapture() {
    // SDL counts these calls, so each success needs one SDL_QuitSubSystem. The failure path below
    // makes it at once, Shutdown makes it for an open device.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = VOICE_SAMPLE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    // The 1 asks for a recording device. The final 0 allows no deviation from want, which is what
    // makes SDL convert. As want has no callback, SDL queues the sound and PollDevice fetches it.
    // The device starts paused until StartCapture.
    sdlCaptureDevice = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (sdlCaptureDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void hxVoiceChat::StartCapture() {
    if (captureDevice) qalcCaptureStart(Device(captureDevice));
    if (sdlCaptureDevice != 0) {
        // Drops what is still queued from an earlier recording before the device runs again.
        SDL_ClearQueuedAudio(sdlCaptureDevice);
        SDL_PauseAudioDevice(sdlCaptureDevice, 0);
    }
}

void hxVoiceChat::StopCapture() {
    if (captureDevice) qalcCaptureStop(Device(captureDevice));
    if (sdlCaptureDevice != 0) SDL_PauseAudioDevice(sdlCaptureDevice, 1);
}

bool hxVoiceChat::OpenALPlayback() {
    Sys_LockSection(0);
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        sources[k] = soundSystemLocal.AllocOpenALSource(nullptr, true, true);
        if (sources[k] == -1) continue;
        const ALuint source = static_cast<ALuint>(sources[k]);
        // A source relative to the listener at position zero stays at the listener's head, so
        // voices do not move or fade as the player walks.
        qalSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        qalSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        qalSourcef(source, AL_GAIN, std::min(CVarFloat("s_voiceVolume"), 1.0f));
        qalSourcef(source, AL_PITCH, 1.0f);
        qalGenBuffers(2, buffers[k]);
    }
    Sys_UnlockSection(0);
    return sources[0] != -1;
}

// Moves at most one block per channel and call from the PCM ring into OpenAL, so it has to be
// called regularly. When a speaker has less than a block left and the source has played out, the
// channel is freed for another client.
void hxVoiceChat::StreamToOpenAL() {
    int16_t mono[VOICE_OPENAL_BLOCK_BYTES / 2];
    int16_t stereo[VOICE_OPENAL_BLOCK_BYTES];
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        if (sources[k] == -1) continue;
        const ALuint source = static_cast<ALuint>(sources[k]);
        if (pcmRing[k].Available() >= VOICE_OPENAL_BLOCK_BYTES) {
            playing[k] = true;
            ALint queued = 0;
            qalGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            ALuint buffer = 0;
            if (queued < 2) {
                // The queue only grows from 0 to 2 and then stays there until the channel is
                // reset, as each later unqueue is followed by a queue. So with none queued buffer
                // 0 is unused, and with one queued it is buffer 1.
                buffer = buffers[k][std::max(queued, 0)];
            } else {
                ALint processed = 0;
                qalGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
                // Both buffers are still waiting or playing. The block stays in the ring for a
                // later call.
                if (processed <= 0) continue;
                qalSourceUnqueueBuffers(source, 1, &buffer);
            }
            // Read again with each block, so a change of volume is heard while someone is talking.
            qalSourcef(source, AL_GAIN, std::min(CVarFloat("s_voiceVolume"), 1.0f));
            pcmRing[k].Read(mono, VOICE_OPENAL_BLOCK_BYTES);
            // Each sample goes to left and right. OpenAL plays stereo buffers without placing them
            // in space.
            for (int i = 0; i < VOICE_OPENAL_BLOCK_BYTES / 2; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
            qalBufferData(buffer, AL_FORMAT_STEREO16, stereo, static_cast<ALsizei>(sizeof(stereo)), VOICE_SAMPLE_RATE);
            qalSourceQueueBuffers(source, 1, &buffer);
            if (queued == 0) qalSourcePlay(source);
        } else if (playing[k]) {
            ALint sourceState = 0;
            qalGetSourcei(source, AL_SOURCE_STATE, &sourceState);
            if (sourceState == AL_STOPPED) {
                channelClient[k] = -1;
                qalSourceStop(source);
                // Detaches the whole queue, so the next voice on this channel finds none queued
                // and starts again with buffer 0.
                qalSourcei(source, AL_BUFFER, 0);
                playing[k] = false;
            }
        }
    }
}

void hxVoiceChat::Shutdown() {
    if (hxLib::commonService) hxLib::commonService->Printf("Shutting down voice chat ...\n");
    levelWanted = false;
    // Must come before the devices are closed, since it stops them and may fetch their last
    // samples.
    StopRecording();
    if (captureDevice != nullptr) {
        qalcCaptureStop(Device(captureDevice));
        qalcCaptureCloseDevice(Device(captureDevice));
        captureDevice = nullptr;
    }
    if (sdlCaptureDevice != 0) {
        SDL_CloseAudioDevice(sdlCaptureDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlCaptureDevice = 0;
    }
    micRing.Free();
    if (QAL_Loaded()) {
        Sys_LockSection(0);
        for (int k = 0; k < VOICE_CHANNELS; ++k) {
            if (sources[k] == -1) continue;
            const ALuint source = static_cast<ALuint>(sources[k]);
            // The source is stopped and its buffers detached before they are deleted, because
            // OpenAL refuses to delete a buffer that a source still uses. The source itself is
            // given back last.
            qalSourceStop(source);
            qalSourcei(source, AL_BUFFER, 0);
            qalDeleteBuffers(2, buffers[k]);
            soundSystemLocal.FreeSourcesOfHandle(source);
        }
        Sys_UnlockSection(0);
    }
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        sources[k] = -1;
        buffers[k][0] = buffers[k][1] = 0;
        playing[k] = false;
        encodedRing[k].Free();
        pcmRing[k].Free();
        floatRing[k].Free();
        channelClient[k] = -1;
    }
    state = 0;
}

// ---- recording ----

void hxVoiceChat::AppendRecorded(const int16_t* samples, int count) {
    if (samples == nullptr || count <= 0) return;
    // Full volume needs no scaling, so the samples go straight into the ring. Below that they are
    // scaled in pieces of 1024: with a gain of 0.75 a sample of 12000 is stored as 9000.
    if (micVolume >= 1.0f) {
        micRing.Write(samples, count * 2);
        return;
    }
    int16_t scaled[1024];
    while (count > 0) {
        const int n = std::min(count, 1024);
        // A gain of at most 1 keeps every sample inside 16 bits.
        for (int i = 0; i < n; ++i) scaled[i] = static_cast<int16_t>(static_cast<float>(samples[i]) * micVolume);
        micRing.Write(scaled, n * 2);
        samples += n;
        count -= n;
    }
}

// Keeps the gain within 0 to 1, which AppendRecorded relies on to stay inside 16 bits. The
// comparison is written so that a NaN also ends up as 0.
void hxVoiceChat::SetMicVolume(float level) { micVolume = level > 0.0f ? std::min(level, 1.0f) : 0.0f; }

// Empties the device into the microphone ring through AppendRecorded. If nobody reads the ring for
// long, its oldest samples are replaced.
void hxVoiceChat::PollDevice() {
    if (sdlCaptureDevice != 0) {
        int16_t samples[1024];
        for (uint32_t got; (got = SDL_DequeueAudio(sdlCaptureDevice, samples, sizeof(samples))) > 0;)
            AppendRecorded(samples, static_cast<int>(got / 2));
        return;
    }
    if (captureDevice == nullptr || qalcGetIntegerv == nullptr) return;
    ALCint ready = 0;
    // OpenAL fails a request for more samples than it holds, so the number ready is asked for
    // first and taken in pieces.
    qalcGetIntegerv(Device(captureDevice), ALC_CAPTURE_SAMPLES, 1, &ready);
    int16_t samples[1024];
    while (ready > 0) {
        const int n = std::min<int>(ready, 1024);
        qalcCaptureSamples(Device(captureDevice), samples, n);
        AppendRecorded(samples, n);
        ready -= n;
    }
}

// After a recording for sending, the rest is still fetched and state 3 lets ReadEncoded finish it;
// after a test it is thrown away. In states 0 and 3 nothing happens, so repeated calls do no harm.
void hxVoiceChat::StopRecording() {
    if (state == 1) {
        StopCapture();
        PollDevice();
        static const uint8_t silence[VOICE_FLUSH_BYTES] = {};
        // Only whole frames are encoded. Silence behind the last samples helps to fill the frame
        // they are in.
        micRing.Write(silence, VOICE_FLUSH_BYTES);
        state = 3;
    } else if (state == 2) {
        StopCapture();
        micRing.Clear();
        state = 0;
    }
}

// Meant to be called again and again with the current wishes: it starts recording when idle and
// stops it when neither flag is set. While state 3 lasts, a new start waits until ReadEncoded has
// handed out the rest.
float hxVoiceChat::UpdateRecording(bool talk, bool test) {
    levelWanted = test;
    if ((talk || test) && state == 0) {
        StartCapture();
        micRing.Clear();
        recordStart = Sys_ElapsedMs();
        state = talk ? 1 : 2;
    }
    // While talking, the frames belong to ReadEncoded, which measures the level as it encodes
    // them. Reading the ring here would take sound away from the transmission.
    if (talk) return test ? inputLevel : 0.0f;
    if (test) {
        // The level comes from what the encoder would take; nothing is sent while testing.
        PollDevice();
        int16_t block[VOICE_FRAME_SAMPLES];
        while (micRing.Read(block, FRAME_BYTES)) ProcessMicInput(block, VOICE_FRAME_SAMPLES);
        return inputLevel;
    }
    StopRecording();
    return 0.0f;
}

// Works on one block in place, before it is encoded or only measured. The gain depends on
// s_normalizeVoice, and the level is taken from the result, so the meter shows what would be sent.
void hxVoiceChat::ProcessMicInput(int16_t* samples, int count) {
    const float level = CVarFloat("s_micInputLevel");
    if (!levelWanted && level <= 1.0f) return;
    // Fixed point with 12 fraction bits: level 6 becomes 24576, and a sample of 1000 becomes 6000.
    // At level 100 the product with a loud sample no longer fits 32 bits, hence the 64-bit type;
    // the result is then clamped to 16 bits.
    const int64_t gain = static_cast<int64_t>(std::clamp(level, 0.0f, 100.0f) * 4096.0f);
    inputLevel = 0.0f;
    if (CVarBool("s_normalizeVoice")) {
        int peak = 1;
        for (int i = 0; i < count; ++i) peak = std::max(peak, samples[i] & 0x7fff);
        // Capped at 1, so this step lowers and never amplifies. A peak of 32000 gives a factor of
        // 3712, which turns 32000 into 29000; a peak of 29000 or less gives 4096, which changes
        // nothing. Starting the peak at 1 keeps the division defined.
        const float norm = std::min(29000.0f / static_cast<float>(peak), 1.0f);
        const int factor = static_cast<int>(norm * 4096.0f);
        for (int i = 0; i < count; ++i)
            if (samples[i] > 100) samples[i] = static_cast<int16_t>((samples[i] * factor) >> 12);
    } else if (level > 1.0f) {
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<int16_t>(std::clamp<int64_t>((samples[i] * gain) >> 12, -32768, 32767));
    }
    // The level is the distance between lowest and highest sample as a share of the 16-bit range:
    // -8192 to 8192 gives 0.25. A flat block leaves the 0 set above.
    if (levelWanted && count > 0) {
        const auto [lo, hi] = std::minmax_element(samples, samples + count);
        const int spread = *hi - *lo;
        if (spread > 0) inputLevel = static_cast<float>(spread) / 65536.0f;
    }
}

// Fills buffer with as many whole encoded frames as are recorded and fit, and returns the bytes
// written. What does not fit stays in the microphone ring for the next call.
int hxVoiceChat::ReadEncoded(void* buffer, int size) {
    if (buffer == nullptr || size <= 0 || micRing.Size() == 0) return 0;
    // Until the delay has passed nothing is fetched; the samples gather in the device.
    if (Sys_ElapsedMs() - recordStart < CVarInteger("s_voiceLatency")) return 0;
    PollDevice();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int produced = 0;
    int16_t block[VOICE_FRAME_SAMPLES];
    while (micRing.Available() >= FRAME_BYTES && produced + VOICE_FRAME_BYTES <= size) {
        micRing.Read(block, FRAME_BYTES);
        ProcessMicInput(block, VOICE_FRAME_SAMPLES);
        encoder.EncodeFrame(block, out + produced);
        produced += VOICE_FRAME_BYTES;
    }
    // The tail after the key was released is out once less than a frame remains. Only then can
    // UpdateRecording start anew.
    if (state == 3 && micRing.Available() < FRAME_BYTES) state = 0;
    return produced;
}

// ---- playback ----

void hxVoiceChat::QueueReceived(int client, const char* data, int size) {
    // A client number is outside input: only the server's client slots are voices.
    if (client < 0 || client >= VOICE_MAX_CLIENTS || data == nullptr || size <= 0) return;
    // A client keeps the channel it already has, so its voice stays in one ring and one decoder.
    // Otherwise the first free channel is taken, and when all are in use by others the data is
    // dropped.
    int channel = -1;
    for (int k = 0; k < VOICE_CHANNELS && channel < 0; ++k)
        if (channelClient[k] == client) channel = k;
    for (int k = 0; k < VOICE_CHANNELS && channel < 0; ++k)
        if (channelClient[k] == -1) channel = k;
    if (channel < 0 || encodedRing[channel].Size() == 0) return;
    channelClient[channel] = client;
    // Only what the ring has room for: old unsent voice is not overwritten by a flood.
    encodedRing[channel].Write(data, std::min(size, encodedRing[channel].Room()));
}

// Each channel has its own encoded ring and decoder, so packets of different speakers never run
// into each other. An incomplete frame stays in the ring until its remaining bytes arrive.
void hxVoiceChat::DecodeReceived() {
    uint8_t frame[VOICE_FRAME_BYTES];
    int16_t samples[VOICE_FRAME_SAMPLES];
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        while (encodedRing[k].Read(frame, VOICE_FRAME_BYTES)) {
            decoders[k].DecodeFrame(frame, samples);
            pcmRing[k].Write(samples, FRAME_BYTES);
        }
    }
}

void hxVoiceChat::ResampleToFloat() {
    int16_t s[VOICE_FRAME_SAMPLES + 1];
    float out[OUT_PER_FRAME];
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        // Asks for 181 samples although a frame has 180, because the last outputs interpolate
        // towards the next frame. Checking for room first means that unplayed sound is not
        // overwritten; the PCM waits instead.
        while (pcmRing[k].Available() >= FRAME_BYTES + 2 && floatRing[k].Room() >= static_cast<int>(sizeof(out))) {
            pcmRing[k].Peek(s, FRAME_BYTES + 2);
            // Takes only 180 of the 181 samples just peeked. The extra one stays in s[180] for
            // this frame and in the ring as the first sample of the next, so the frames join
            // without a step.
            pcmRing[k].Read(s, FRAME_BYTES);
            for (int n = 0; n < OUT_PER_FRAME; ++n) {
                // Position in the input with 12 fraction bits. For n = 1 it is 719: i is 0, f is
                // 719, and the output is (s[0] * 3376 + s[1] * 719) / 4095. Values keep the 16-bit
                // scale.
                const int at = n * STEP_FIXED;
                const int i = at >> 12;
                const int f = at & 4095;
                out[n] = static_cast<float>(s[i] * (4095 - f) + s[i + 1] * f) / 4095.0f;
            }
            floatRing[k].Write(out, static_cast<int>(sizeof(out)));
        }
    }
}

void hxVoiceChat::MixVoice(float* mixBuffer, int speakers) {
    if (mixBuffer == nullptr) return;
    hxSIMDProcessor* simd = activeSIMD != nullptr ? activeSIMD : genericSIMD;
    // Static, so all calls share it and only one may run at a time.
    alignas(16) static float block[MIX_BLOCK];
    for (int k = 0; k < VOICE_CHANNELS; ++k) {
        if (channelClient[k] == -1) continue;
        // Too little sound for a whole mix block counts as the end of speech: the channel is freed
        // and what is left stays in the ring. The client gets a channel again with its next
        // packet.
        if (!floatRing[k].Read(block, static_cast<int>(sizeof(block)))) {
            channelClient[k] = -1;
            continue;
        }
        if (speakers == 6) {
            simd->MixSoundSixSpeakerMonoDirect(mixBuffer, block);
        } else {
            simd->MixSoundTwoSpeakerMonoDirect(mixBuffer, block);
        }
    }
}

// Returns -1 both for a free channel and for a number outside the range, so a caller need not
// check the number first.
int hxVoiceChat::ChannelClient(int channel) const {
    return channel >= 0 && channel < VOICE_CHANNELS ? channelClient[channel] : -1;
}

// ---- the sound system's voice operations ----

void hxSoundSystemLocal::RefreshMicVolumeFromCvar() {
    if (!s_micInputLevel.IsModified()) return;
    // Normalised voice is raised after recording; the microphone itself gets an eighth.
    const float level = s_micInputLevel.FloatValue();
    // With the default of 6, normalised voice is recorded at 0.75. Without normalising,
    // SetMicVolume caps the 6 at 1 and ProcessMicInput applies the amplification later.
    voiceChat.SetMicVolume(s_normalizeVoice.BoolValue() ? level * 0.125f : level);
    s_micInputLevel.ClearModified();
}

void hxSoundSystemLocal::StartVoiceInput() {
    if (voiceChatActive) return;
    // Voice plays through the output: before it starts, neither its kind (OpenAL or the mix) nor
    // its sources are known. Starting the output starts voice input then.
    if (hardware == nullptr) return;
    if (hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) return;
    if (session == nullptr || !session->IsNetworkGame()) return;
    // Set only once Init has returned, since the other voice operations test this flag before they
    // touch the rings.
    voiceChatActive = voiceChat.Init(true);
}

void hxSoundSystemLocal::StopVoiceInput() {
    if (!voiceChatActive) return;
    voiceChat.Shutdown();
    voiceChatActive = false;
}

// Returns whether voice is to be sent, which is talk itself while sending is possible. A mere test
// reports a level but returns false. The level pointer may be null.
bool hxSoundSystemLocal::VoiceInputLevel(bool talk, bool test, float* level) {
    if (voiceChatActive && CVarBool("s_voiceChatSend")) {
        const float value = voiceChat.UpdateRecording(talk, test);
        if (level) *level = value;
        return talk;
    }
    if (level) *level = 0.0f;
    return false;
}

int hxSoundSystemLocal::ReadVoiceData(void* buffer, int size) {
    return voiceChatActive && CVarBool("s_voiceChatSend") ? voiceChat.ReadEncoded(buffer, size) : 0;
}

void hxSoundSystemLocal::PlayVoiceData(int client, const char* data, int size) {
    if (!voiceChatActive || !CVarBool("s_voiceChatReceive")) return;
    // The mixer frees channels on its thread.
    Sys_LockSection(0);
    voiceChat.QueueReceived(client, data, size);
    Sys_UnlockSection(0);
}

// The mixer's way out for voices, used when the sound system mixes itself. With OpenAL, FlushVoice
// feeds the voice sources instead, so a voice is not played twice.
void hxSoundSystemLocal::MixVoiceChat(float* mixBuffer, int speakers, int) {
    if (voiceChatActive && !useOpenAL) voiceChat.MixVoice(mixBuffer, speakers);
}

void hxSoundSystemLocal::FlushVoice() {
    if (voiceChatActive && useOpenAL) voiceChat.StreamToOpenAL();
}

int hxSoundSystemLocal::VoiceChannelValue(int channel) { return voiceChatActive ? voiceChat.ChannelClient(channel) : -1; }

void hxSoundSystemLocal::UpdateVoice() {
    if (!voiceChatActive) return;
    voiceChat.DecodeReceived();
    // The mix needs floats at the output rate. OpenAL takes the decoded PCM as it is and converts
    // the rate itself, so there the samples must stay in the PCM ring for FlushVoice.
    if (!useOpenAL) voiceChat.ResampleToFloat();
}
